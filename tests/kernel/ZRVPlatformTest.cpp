/*
 * Tests the platform layer in three parts. The kernel answers with a backend named "none" until
 * SetPlatform hands in another one. The none backend's restrictions grant only some of the
 * requests. The process launcher gives a reason whenever a program fails to start.
 */
#include "ZRVPlatform.h"

#include "ZRVPlatformNone.h"
#include "posix/ZRVPosix.h"

#include "support/FakePlatform.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(Platform, TheKernelWorksWithNoneUntilABackendIsHandedIn) {
    // Passing null resets to the built-in backend, so the check does not depend on what an earlier
    // test installed.
    SetPlatform(nullptr);
    EXPECT_EQ(Platform().Name(), "none");
    // Ownership of the fake passes in through the unique_ptr, and Platform() answers with it from
    // then on.
    SetPlatform(std::make_unique<TZRVFakePlatform>());
    EXPECT_EQ(Platform().Name(), "fake");
}

TEST(PlatformNone, OnlyLiftingRestrictionsSucceeds) {
    TZRVNoneRestrictions none;
    struct Case {
        const char* Label;
        std::function<bool()> Request;
        bool Expected;
    } cases[] = {
        {"show desktop", [&] { return none.SetDesktopVisible(true); }, false},
        {"hide desktop", [&] { return none.SetDesktopVisible(false); }, true},
        {"show task bar", [&] { return none.SetShellTrayVisible(true); }, false},
        {"start shell", [&] { return none.StartShell("Explorer.exe"); }, false},
        {"block task manager", [&] { return none.SetTaskManagerEnabled(false); }, false},
        {"allow task manager", [&] { return none.SetTaskManagerEnabled(true); }, true},
        {"disable start menu", [&] { return none.SetStartMenuEnabled(false); }, false},
        {"disable task switching", [&] { return none.SetFastTaskSwitchEnabled(false); }, false},
        {"install keyboard filter", [&] { return none.SetKeyboardHookInstalled(true); }, false},
        {"remove keyboard filter", [&] { return none.SetKeyboardHookInstalled(false); }, true},
    };
    // Each case carries its label, so a failing expectation names the request that gave the wrong
    // answer.
    for (const auto& c : cases)
        EXPECT_EQ(c.Request(), c.Expected) << c.Label;
    // After refusing to disable task switching, the none backend still reports it enabled, and
    // after refusing StartShell it reports no shell running.
    EXPECT_TRUE(none.FastTaskSwitchEnabled());
    EXPECT_FALSE(none.ShellRunning());
}

// A program that cannot start says why, in the system's words, for the customer's error message.
TEST(ProcessLauncher, AProgramThatCannotStartSaysWhy) {
    TZRVProcessLauncher launcher;
    // A path that does not exist and an empty program name both fail, and each failure leaves a
    // non-empty LastError.
    EXPECT_FALSE(launcher.Start(QStringLiteral("/nonexistent/zrv-no-such-program"), {}));
    EXPECT_FALSE(launcher.LastError().isEmpty());
    EXPECT_FALSE(launcher.Start(QString(), {}));
    EXPECT_FALSE(launcher.LastError().isEmpty());
    // A program given by bare name starts, so the launcher does not need a full path.
    EXPECT_TRUE(launcher.Start(QStringLiteral("true"), {}));
}

} // namespace

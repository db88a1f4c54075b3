// What the program asks of the customer's desktop: the startup programs of our own session, the
// browsers closed and the start page opened and remembered when a session opens, and the file
// manager windows that show a locked folder closed while the session runs.

#include "ClientTestFixture.h"

#include "ZRVFunctions.h"
#include "support/Files.h"

#include <QComboBox>
#include <QRegularExpression>

using namespace zrvtest;

namespace {

// A visible top-level window of the in-memory desktop.
struct TWindow {
    const char* Class;
    const char* Title;
    bool Closed;
};

class ClientDesktop : public ClientTest {
protected:
    // The windows on the desktop, numbered from 1 in their order.
    template <size_t N> static void ShowWindows(const TWindow (&aWindows)[N]) {
        QList<TZRVWindowInfo> list;
        for (const TWindow& w : aWindows) {
            TZRVWindowInfo info;
            info.Handle = TZRVWindowHandle(list.size() + 1);
            info.ClassName = QLatin1String(w.Class);
            info.Caption = QString::fromUtf8(w.Title);
            info.Visible = true;
            list.append(info);
        }
        FakePlatform().FakeWindows().SetWindows(list);
    }

    // Whether the window numbered aNumber was asked to close.
    static bool AskedToClose(size_t aNumber) {
        return FakePlatform().FakeWindows().Calls().contains(QStringLiteral("RequestClose(%1)").arg(aNumber));
    }

    template <size_t N> static void ExpectClosed(const TWindow (&aWindows)[N]) {
        for (size_t i = 0; i < N; ++i)
            EXPECT_EQ(AskedToClose(i + 1), aWindows[i].Closed)
                << aWindows[i].Class << ' ' << aWindows[i].Title;
    }

    static bool Started(const QString& aProgram) {
        return FakePlatform().FakeLauncher().Calls().contains(QStringLiteral("Start(%1)").arg(aProgram));
    }

    // A ticket logged in on the lock screen, its session not open yet.
    void LogInATicket() {
        StartServer();
        AddTicket(QStringLiteral("TICKET01"), 3600);
        StartClient();
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET01")));
    }

    void WriteAutostartEntry(const QString& aFolder, const QString& aName, const QString& aKeys) {
        ASSERT_TRUE(QDir().mkpath(aFolder));
        ASSERT_TRUE(WriteFile(aFolder + u'/' + aName + QStringLiteral(".desktop"),
                              QStringLiteral("[Desktop Entry]\nType=Application\nExec=%1-program\n%2")
                                  .arg(aName, aKeys)
                                  .toUtf8()));
    }

    QString SystemConfig() const { return fDir.filePath(QStringLiteral("xdg")); }
    QString UserAutostart() const { return fDir.filePath(QStringLiteral("config/autostart")); }
};

TEST_F(ClientDesktop, OurOwnSessionStartsTheAutostartEntriesMeantForIt) {
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", QStringLiteral("ZRV2"));
    ScopedEnv system("XDG_CONFIG_DIRS", SystemConfig());
    struct Case {
        const char* Name;
        const char* Keys;
        bool User;
        bool Started;
    } cases[] = {
        {"plain", "", false, true},
        {"users", "", true, true},
        {"ours-among-others", "OnlyShowIn=XFCE;ZRV2;\n", false, true},
        {"other-desktop", "OnlyShowIn=GNOME;\n", false, false},
        {"not-ours", "NotShowIn=ZRV2;\n", true, false},
        {"missing-program", "TryExec=/nonexistent/program\n", false, false},
        {"present-program", "TryExec=sh\n", true, true},
        {"hidden", "Hidden=true\n", false, false},
    };
    for (const Case& c : cases)
        WriteAutostartEntry(c.User ? UserAutostart() : SystemConfig() + QStringLiteral("/autostart"),
                            QLatin1String(c.Name), QLatin1String(c.Keys));
    // A desktop panel on the screen does not make our session a desktop that starts its own.
    ASSERT_TRUE(FakePlatform().FakeRestrictions().ShellRunning());
    StartClient();
    for (const Case& c : cases)
        EXPECT_EQ(Started(QStringLiteral("%1-program").arg(QLatin1String(c.Name))), c.Started) << c.Name;
}

TEST_F(ClientDesktop, ADesktopSessionStartsItsOwnProgramsEvenWithoutAPanel) {
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", QStringLiteral("XFCE"));
    ScopedEnv system("XDG_CONFIG_DIRS", SystemConfig());
    WriteAutostartEntry(SystemConfig() + QStringLiteral("/autostart"), QStringLiteral("plain"), QString());
    WriteAutostartEntry(UserAutostart(), QStringLiteral("users"), QString());
    FakePlatform().FakeRestrictions().SetShellRunningState(false);
    StartClient();
    EXPECT_TRUE(FakePlatform()
                    .FakeLauncher()
                    .Calls()
                    .filter(QRegularExpression(QStringLiteral("^Start\\(")))
                    .isEmpty())
        << FakePlatform().FakeLauncher().Calls().join(u' ').toStdString();
}

TEST_F(ClientDesktop, OpeningASessionClosesEveryBrowserThenOpensAndRemembersTheStartPage) {
    ASSERT_TRUE(AddIEHistoryUrl(QStringLiteral("http://older.example/")));
    const TWindow windows[] = {
        {"brave-browser", "Brave", true},
        {"vivaldi-stable", "Vivaldi", true},
        {"microsoft-edge", "Microsoft Edge", true},
        {"chromium-browser", "Chromium", true},
        {"konqueror", "Konqueror", true},
        {"librewolf", "LibreWolf", true},
        {"firefox-esr", "Mozilla Firefox", true},
        {"mousepad", "Firefox notes", false},
        {"thunar", "Documents - Gestionnaire de fichiers", false},
    };
    ShowWindows(windows);
    ASSERT_NO_FATAL_FAILURE(LogInATicket());
    ASSERT_EQ(Child<QComboBox>(Lock(), "ComboBoxUrls")->count(), 1);
    EXPECT_EQ(Child<QComboBox>(Lock(), "ComboBoxUrls")->itemText(0), QStringLiteral("http://older.example/"));

    Child<QComboBox>(Lock(), "ComboBoxUrls")->setEditText(QStringLiteral("http://example.org/"));
    ASSERT_TRUE(OpenSession());
    ExpectClosed(windows);
    EXPECT_TRUE(FakePlatform().FakeLauncher().Calls().contains(QStringLiteral("Open(http://example.org/)")));
    QStringList pages;
    ASSERT_TRUE(GetIEHistoryList(&pages));
    EXPECT_EQ(pages,
              QStringList({QStringLiteral("http://example.org/"), QStringLiteral("http://older.example/")}));
}

TEST_F(ClientDesktop, WhileASessionRunsTheFileManagersShowingALockedFolderAreClosed) {
    ASSERT_NO_FATAL_FAILURE(LogInATicket());
    ASSERT_TRUE(OpenSession());
    ASSERT_TRUE(Main().TimerKiller->isActive());
    const TWindow windows[] = {
        {"thunar", "bin - Gestionnaire de fichiers", true}, // the system folder
        {"org.gnome.nautilus", "etc", true},                // the Windows folder
        {"pcmanfm", "/usr/share/doc", true},                // under the program files
        {"thunar", "Cabinet - Gestionnaire de fichiers", false},
        {"nemo", "Documents", false},
        {"cabinetwclass", "Explorateur Windows", false},
        {"mousepad", "bin - Mousepad", false}, // not a file manager
    };
    ShowWindows(windows);
    Main().TimerKiller->setInterval(20);
    // One run judges every window: once the first are asked, the others were passed over.
    EXPECT_TRUE(WaitUntil([] { return AskedToClose(1) && AskedToClose(2) && AskedToClose(3); }));
    ExpectClosed(windows);
}

} // namespace

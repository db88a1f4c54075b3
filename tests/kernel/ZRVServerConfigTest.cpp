/*
 * Exercises the server's registry-backed settings against a temporary registry: the fallbacks of a
 * fresh machine, the throttle settings, setters kept apart from each other, the last-run stamps
 * written by frequency setters, the start-up entry that auto-start writes and removes, and an
 * uninstall that deletes the main key. A second group treats the server's copy of a workstation's
 * settings as a name=value record and exchanges it in both directions with the workstation's own
 * settings object. The last test stores out-of-range values and expects each to read as its
 * default, with exactly one log line however often it is read.
 */
#include "ZRVServerConfig.h"

#include "ZRVErrorLogger.h"
#include "ZRVRegistry.h"

#include "support/TempDirs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

#include <functional>

using namespace ZRVServerConfig;

namespace {

// The start-up entries of the machine root.
QStringList RunEntries() {
    // When OpenKey fails the helper returns an empty list, so an absent start-up key reads the
    // same as a key with no entries.
    TZRVRegistry reg;
    return reg.OpenKey(c_RunAtStartupKey, false) ? reg.GetValueNames() : QStringList();
}

// Gives the command stored under one start-up entry, or an empty string when the key cannot be
// opened.
QString RunEntry(const QString& aName) {
    TZRVRegistry reg;
    return reg.OpenKey(c_RunAtStartupKey, false) ? reg.ReadString(aName) : QString();
}

// fTemp is declared before fConfig, so it is constructed before it and destroyed after it. Any
// registry access fConfig makes during its lifetime therefore falls inside the temporary registry.
class ServerConfig : public ::testing::Test {
protected:
    zrvtest::TempRegistry fTemp;
    TZRVServerConfig fConfig;
};

// On an empty registry each getter returns its built-in fallback, such as port 12345 and a 120000
// ms ping interval. The last bonus date is 0.0, the TDateTime zero.
TEST_F(ServerConfig, ANewMachineReadsTheFallbacks) {
    EXPECT_EQ(fConfig.GetOthers_ServerPort(), 12345);
    EXPECT_EQ(fConfig.GetOthers_MaxPcs(), 10u);
    EXPECT_EQ(fConfig.GetBonus_Percent(), 10);
    EXPECT_EQ(fConfig.GetBonus_DaysInterval(), 30);
    EXPECT_EQ(fConfig.GetDB_EmptyTicketsValue(), 60);
    EXPECT_EQ(fConfig.GetDB_CleanFrequency(), 3);
    EXPECT_TRUE(fConfig.GetDB_AutoClean());
    EXPECT_FALSE(fConfig.GetDB_CleanExpiredAccounts());
    EXPECT_EQ(fConfig.GetServerPingInterval(), 120000);
    EXPECT_EQ(fConfig.GetBonus_LastBonusDate(), 0.0);
}

// The guess throttle defaults to 3 free failures in a 600 s window, with a 1000 ms first delay and
// a 300 s lock-out. Account creation has the same 3 free failures but a 3600 s window.
TEST_F(ServerConfig, TrustSettingsFallBackToTheCafesDefaultsAndFeedTheThrottles) {
    const TZRVThrottleSettings guess = fConfig.GuessThrottleSettings();
    EXPECT_EQ(guess.FreeFailures, 3);
    EXPECT_EQ(guess.WindowSecs, 600);
    EXPECT_EQ(guess.FirstDelayMs, 1000);
    EXPECT_EQ(guess.LockOutSecs, 300);
    EXPECT_EQ(fConfig.AccountCreationThrottleSettings().FreeFailures, 3);
    EXPECT_EQ(fConfig.AccountCreationThrottleSettings().WindowSecs, 3600);
    EXPECT_EQ(fConfig.GetSessionCountTolerance(), 30);

    // Each value is read back through the throttle structure, which shows the structure is built
    // from the current stored values on every call.
    fConfig.SetGuess_FreeFailures(5);
    fConfig.SetGuess_Window(60);
    fConfig.SetAccountCreationWindow(86400);
    EXPECT_EQ(fConfig.GuessThrottleSettings().FreeFailures, 5);
    EXPECT_EQ(fConfig.GuessThrottleSettings().WindowSecs, 60);
    EXPECT_EQ(fConfig.AccountCreationThrottleSettings().WindowSecs, 86400);
    // Kept under "\AdminView\Security".
    EXPECT_EQ(fConfig.ReadInteger(
                  "GuessWindow", "\\Software\\Vantorel\\Tikora Manager\\2.3\\Server\\AdminView\\Security", 0),
              60);
}

TEST_F(ServerConfig, SettersChangeOnlyTheirOwnValue) {
    // The ping interval and timeout are set in one order and read in the other, so a setter
    // writing to its neighbour's value name would show up here.
    fConfig.SetServerPingInterval(90000);
    fConfig.SetServerPingTimeOut(30000);
    EXPECT_EQ(fConfig.GetServerPingTimeOut(), 30000);
    EXPECT_EQ(fConfig.GetServerPingInterval(), 90000);

    // The same value name in the main key and in "\AdminView".
    fConfig.SetProgramLastPageIndex(2);
    fConfig.SetAdminLastPageIndex(5);
    EXPECT_EQ(fConfig.GetProgramLastPageIndex(), 2);
    EXPECT_EQ(fConfig.GetAdminLastPageIndex(), 5);

    // Unsigned settings keep their 32 bits.
    fConfig.SetOthers_CompanyID(3000000000u);
    // 3000000000 is above INT_MAX (2147483647), so a read through a signed 32-bit integer would
    // come back negative.
    EXPECT_EQ(fConfig.GetOthers_CompanyID(), 3000000000u);
}

// Setting a frequency records Now() as that job's last-run date, so the stamp must fall between
// the clock read before the setter and the clock read after it.
TEST_F(ServerConfig, FrequencySettersStampTheirLastRunDate) {
    struct Case {
        const char* Label;
        std::function<void()> Set;
        std::function<TDateTime()> LastRun;
    } cases[] = {
        {"bonus", [&] { fConfig.SetBonus_Frequency(0); }, [&] { return fConfig.GetBonus_LastBonusDate(); }},
        {"cleaning", [&] { fConfig.SetDB_CleanFrequency(1); }, [&] { return fConfig.GetDB_LastCleanDate(); }},
    };
    for (const auto& c : cases) {
        const TDateTime before = Now();
        c.Set();
        const TDateTime stamped = c.LastRun();
        EXPECT_GE(stamped, before) << c.Label;
        EXPECT_LE(stamped, Now()) << c.Label;
    }
    // Frequency 0 is stored as given. Neither setter touches the auto-credit date, which stays
    // 0.0.
    EXPECT_EQ(fConfig.GetBonus_Frequency(), 0);
    EXPECT_EQ(fConfig.GetDB_CleanFrequency(), 1);
    EXPECT_EQ(fConfig.GetLastAutoCreditDate(), 0.0);
}

// Covers a Windows path and a POSIX path. In each case the entry name is the part after the last
// separator, and its value is the full executable path.
TEST_F(ServerConfig, AutoStartWritesAndRemovesTheStartUpEntry) {
    struct Case {
        const char* ExeName;
        const char* Entry;
    } cases[] = {{"C:\\Cafe\\Server.exe", "Server.exe"}, {"/opt/zrv2/bin/zrv2server", "zrv2server"}};
    for (const auto& c : cases) {
        fConfig.SetExeName(c.ExeName);
        fConfig.SetOthers_AutoStart(true);
        EXPECT_TRUE(fConfig.GetOthers_AutoStart());
        EXPECT_EQ(RunEntries(), QStringList{c.Entry});
        EXPECT_EQ(RunEntry(c.Entry), c.ExeName);
        // Turning auto-start off deletes the entry rather than blanking its value, so the key
        // lists no names afterwards.
        fConfig.SetOthers_AutoStart(false);
        EXPECT_FALSE(fConfig.GetOthers_AutoStart());
        EXPECT_TRUE(RunEntries().isEmpty()) << c.Entry;
    }
}

// Without an executable name the flag is still stored and reads back true, but no start-up entry
// is written.
TEST_F(ServerConfig, AutoStartWithoutAProgramWritesNoEntry) {
    fConfig.SetOthers_AutoStart(true);
    EXPECT_TRUE(fConfig.GetOthers_AutoStart());
    EXPECT_TRUE(RunEntries().isEmpty());
}

TEST_F(ServerConfig, UninstallRemovesEverySetting) {
    fConfig.SetOthers_ServerPort(4000);
    fConfig.SetUrl_ZRVUpdatePage("http://elsewhere/zrv/update.php");
    // Uninstall removes the whole main key, so the getters fall back again afterwards: the port to
    // 12345 and the update-page address to empty.
    EXPECT_TRUE(fConfig.Uninstall());
    EXPECT_FALSE(TZRVRegistry().KeyExists(c_MAINKEY));
    EXPECT_EQ(fConfig.GetOthers_ServerPort(), 12345);
    EXPECT_EQ(fConfig.GetUrl_ZRVUpdatePage(), "");
}

// ---------------------------------------------------------------------------------------------
// The server's copy of a workstation's settings

TEST(ServerClientConfig, AClearedObjectWritesTheRecordWithoutTheBootCounter) {
    // A cleared record has 31 name=value lines, from ClC_UIUID first to ClC_LHF last, and leaves
    // out ClC_BootC.
    const TStringList L = TZRVServerClientConfig().SaveToStringList();
    // This is ASSERT rather than EXPECT because L[30] below needs at least 31 lines.
    ASSERT_EQ(L.Count(), 31);
    EXPECT_EQ(L[0], "ClC_UIUID=");
    EXPECT_EQ(L[30], "ClC_LHF=");
    for (const char* line : {"ClC_AL=-1", "ClC_DD=60000", "ClC_SPt=12345", "ClC_WRTME=-1", "ClC_WRLS=0"})
        EXPECT_TRUE(L.Lines().contains(line)) << line;
    // IndexOfName gives -1 for a name that is not in the list.
    EXPECT_EQ(L.IndexOfName("ClC_BootC"), -1);
}

TEST(ServerClientConfig, ExchangesTheRecordWithTheWorkstation) {
    zrvtest::TempRegistry temp;
    TZRVClientConfig workstation;
    workstation.SetBootCount(7);
    workstation.SetServerPort(4000);
    workstation.SetUITown("Dakar");
    workstation.SetWRLockReboot(false);
    // A non-ASCII formula checks that the text survives both directions of the exchange unchanged.
    workstation.SetLockedHourFormula("Soirée");

    TZRVServerClientConfig copy;
    // The workstation's buffer loads straight into the server's copy, so both sides must use the
    // same record names. Values the test never sets on the workstation, such as WRLockShutdown
    // true, come through from the workstation's own defaults.
    copy.LoadFromBuffer(workstation.SaveToBuffer());
    EXPECT_EQ(copy.ServerPort(), 4000);
    EXPECT_EQ(copy.UITown(), "Dakar");
    EXPECT_FALSE(copy.WRTaskMgrEnabled());
    EXPECT_TRUE(copy.WRLockShutdown());
    EXPECT_FALSE(copy.WRLockReboot());
    EXPECT_EQ(copy.LockedHourFormula(), "Soirée");

    // Sent back, the copy changes the workstation's settings.
    copy.SetServerPort(5000);
    copy.SetLockedHourFormula("Matin");
    workstation.LoadFromStringList(copy.SaveToStringList());
    EXPECT_EQ(workstation.ServerPort(), 5000);
    EXPECT_EQ(workstation.LockedHourFormula(), "Matin");
}

TEST(ServerClientConfig, AMalformedValueEndsTheReadingAndKeepsTheRest) {
    TStringList record = TZRVServerClientConfig().SaveToStringList();
    record.SetValues("ClC_UITwn", "Dakar");
    record.SetValues("ClC_SAd", "10.0.0.2");
    record.SetValues("ClC_SPt", "port");
    record.SetValues("ClC_WRLR", "0");

    TZRVServerClientConfig target;
    target.SetServerPort(1);
    target.SetWRLockReboot(true);
    // Reading follows the record's order. The town and address come before ClC_SPt and are taken;
    // the non-numeric port stops the reading. So ServerPort keeps 1, and WRLockReboot, which comes
    // after, keeps true despite the record's 0.
    target.LoadFromStringList(record);
    EXPECT_EQ(target.UITown(), "Dakar");
    EXPECT_EQ(target.ServerAddress(), "10.0.0.2");
    EXPECT_EQ(target.ServerPort(), 1);
    EXPECT_TRUE(target.WRLockReboot());
}

TEST(ServerClientConfig, ClearKeepsTheLockedHourFormula) {
    TZRVServerClientConfig copy;
    copy.SetLockedHourFormula("Soirée");
    copy.SetDiaporamaDelay(5);
    copy.SetWRLockShutdown(true);
    // Clear resets DiaporamaDelay to 60000 and WRLockShutdown to false but leaves
    // LockedHourFormula as it was set.
    copy.Clear();
    EXPECT_EQ(copy.LockedHourFormula(), "Soirée");
    EXPECT_EQ(copy.DiaporamaDelay(), 60000);
    EXPECT_FALSE(copy.WRLockShutdown());
}

// A value stored outside its setting's range (a hand-edited store, another version's value) reads
// as the setting's default, with one line on the log saying what was stored and what applies.
TEST_F(ServerConfig, AbsurdValuesReadAsTheirDefaultsWithALogLine) {
    QTemporaryDir dir;
    TZRVErrorLogger logger;
    logger.SetLogFile(dir.filePath("server.lgf"));
    // Range warnings go through this logger, and its file lies in a temporary directory that is
    // removed when the test ends.
    fConfig.SetErrorLogger(&logger);
    // Each case stores an out-of-range value through a setter, which accepts it, and reads it
    // back. Line is the exact log text expected and Default is what the getter must return.
    const struct {
        const char* Line;
        std::function<void()> Store;
        std::function<qint64()> Read;
        qint64 Default;
    } cases[] = {
        {"ServerPingInterval holds 1, not 1000 to 3600000: its default 120000 applies",
         [&] { fConfig.SetServerPingInterval(1); }, [&] { return fConfig.GetServerPingInterval(); }, 120000},
        {"ServerPingTimeOut holds -1, not 1000 to 3600000: its default 60000 applies",
         [&] { fConfig.SetServerPingTimeOut(-1); }, [&] { return fConfig.GetServerPingTimeOut(); }, 60000},
        {"ServerPort holds 70000, not 1 to 65535: its default 12345 applies",
         [&] { fConfig.SetOthers_ServerPort(70000); }, [&] { return fConfig.GetOthers_ServerPort(); }, 12345},
        {"MaxConnections holds 4294967295, not 1 to 255: its default 10 applies",
         [&] { fConfig.SetOthers_MaxPcs(uint32_t(-1)); }, [&] { return fConfig.GetOthers_MaxPcs(); }, 10},
        {"GuessWindow holds 0, not 1 to 604800: its default 600 applies", [&] { fConfig.SetGuess_Window(0); },
         [&] { return fConfig.GetGuess_Window(); }, 600},
        {"LoginStartLimit holds -2147483648, not 1 to 86400: its default 300 applies",
         [&] { fConfig.SetLoginStartLimit(INT_MIN); }, [&] { return fConfig.GetLoginStartLimit(); }, 300},
        {"SessionCountTolerance holds 2147483647, not 0 to 3600: its default 30 applies",
         [&] { fConfig.SetSessionCountTolerance(INT_MAX); },
         [&] { return fConfig.GetSessionCountTolerance(); }, 30},
        {"AccountCreationsPerAddress holds -1, not 0 to 1000: its default 3 applies",
         [&] { fConfig.SetAccountCreations(-1); }, [&] { return fConfig.GetAccountCreations(); }, 3},
        {"DaysInterval holds -1, not 0 to 3660: its default 30 applies",
         [&] { fConfig.SetBonus_DaysInterval(-1); }, [&] { return fConfig.GetBonus_DaysInterval(); }, 30},
    };
    // For the MaxPcs case, uint32_t(-1) wraps to 4294967295, the number named in that case's log
    // line.
    for (const auto& c : cases) {
        c.Store();
        EXPECT_EQ(c.Read(), c.Default) << c.Line;
        EXPECT_EQ(c.Read(), c.Default) << c.Line; // read again: the log says it once
    }
    QFile log(logger.LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Each exact line must be counted once, which proves the second read of every case added no
    // line.
    for (const auto& c : cases)
        EXPECT_EQ(text.count(QString::fromUtf8(c.Line)), 1) << c.Line << "\n" << text.toStdString();

    // A value within its range reads as stored.
    fConfig.SetServerPingInterval(1000);
    // 1000 is the lower end of 1000 to 3600000, so the bounds are inclusive.
    EXPECT_EQ(fConfig.GetServerPingInterval(), 1000);
    // The addresses of a new machine are secure ones.
    for (const QString& url :
         {c_DefSuggests, c_DefErrorsReport, c_DefLumeraHomePage, c_DefZRVHomePage, c_DefZRVUpdatePage})
        EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
}

} // namespace

/*
 * Checks the workstation settings store by calling TZRVClientConfig setters and getters, then
 * reading the stored values back with StoredText to confirm the section, the value name and the
 * stored kind. It also round-trips the 32-line ClC_ record through LoadFromStringList,
 * SaveToStringList and the buffer forms. Other cases cover fallbacks for absent or wrongly typed
 * values, partial application of a bad record, the loading flag, Uninstall, and out-of-range
 * values that read as defaults and write a log line.
 */
#include "ZRVClientConfig.h"

#include "ZRVErrorLogger.h"
#include "ZRVRegistry.h"
#include "ZRVSwfManager.h"
#include "ZRVSystem.h"

#include "support/TempDirs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace ZRVClientConfig;

namespace {

// A value of the machine root as text ("<missing>" when absent).
QString StoredText(const QString& aKey, const QString& aName) {
    TZRVRegistry reg;
    // A missing key and a missing value both give the marker, so a case that expects a number
    // cannot pass on an absent value.
    if (!reg.OpenKey(aKey, false) || !reg.ValueExists(aName))
        return QStringLiteral("<missing>");
    // Integers are turned into decimal text so that one expected string checks both kinds: a
    // stored BackGroundMode of 2 reads "2", and a stored boolean reads "1" or "0".
    return reg.GetDataType(aName) == TZRVRegDataType::rdInteger ? IntToStr(reg.ReadInteger(aName))
                                                                : reg.ReadString(aName);
}

// Literals are read as UTF-8 so that accented test data such as "Sénégal" and "Soirée" keeps its
// characters through the round trips.
TStringList Lines(std::initializer_list<const char*> aLines) {
    TStringList L;
    for (const char* line : aLines)
        L.Add(QString::fromUtf8(line));
    return L;
}

// A full record whose every value differs from the fallbacks.
TStringList FullRecord() {
    // The pairs are in the order SaveToStringList writes them, because the round-trip test
    // compares whole lists, so moving a line here breaks it. Booleans use 0 and -1, as the saved
    // record does.
    return Lines({"ClC_UIUID=42",     "ClC_UION=Awa Diop", "ClC_UICN=Cyber Awa", "ClC_UIA=12 rue Haute",
                  "ClC_UIPh=+221 33", "ClC_UIPoB=BP 7",    "ClC_UIEm=awa@x.sn",  "ClC_UIGeo=Plateau",
                  "ClC_UITwn=Dakar",  "ClC_UICnt=Sénégal", "ClC_AL=0",           "ClC_SIF=/img/fond.png",
                  "ClC_DD=30000",     "ClC_BM=2",          "ClC_SAd=10.0.0.2",   "ClC_SPt=4000",
                  "ClC_BootC=3",      "ClC_WRFTSE=0",      "ClC_WRTME=-1",       "ClC_WRDV=0",
                  "ClC_WRSME=0",      "ClC_WRSTV=0",       "ClC_WRLPFF=0",       "ClC_WRLSF=0",
                  "ClC_WRLWF=0",      "ClC_WRLCP=0",       "ClC_WRLDS=0",        "ClC_WRLIES=0",
                  "ClC_WRLR=0",       "ClC_WRLL=0",        "ClC_WRLS=0",         "ClC_LHF=Soirée"});
}

// fTemp is declared before fConfig, so the temporary registry is built before the config object
// and destroyed after it.
class ClientConfig : public ::testing::Test {
protected:
    zrvtest::TempRegistry fTemp;
    TZRVClientConfig fConfig;
};

// Numeric and boolean settings read their fallbacks, while text settings read empty. Constructing
// the config object is enough to create the general section key, as the last check shows.
TEST_F(ClientConfig, AFreshMachineReadsTheFallbacksAndGetsItsKey) {
    EXPECT_EQ(fConfig.ServerPort(), 12345);
    EXPECT_TRUE(fConfig.AutoLaunch());
    EXPECT_FALSE(fConfig.WRTaskMgrEnabled());
    EXPECT_TRUE(fConfig.WRLockLogOff());
    EXPECT_EQ(fConfig.DiaporamaDelay(), 600000);
    EXPECT_EQ(fConfig.PingTimeOut(), 60000);
    EXPECT_EQ(fConfig.ServerAddress(), ""); // an absent text reads empty, not as its fallback
    EXPECT_EQ(fConfig.UrlBaseSwf(), "");
    EXPECT_TRUE(TZRVRegistry().KeyExists(c_MAINKEY + c_GSection));
}

// A value stored with the other data type reads as the fallback. The text "4000" gives ServerPort
// 12345, and the integer 7 gives ServerAddress "Serveur", unlike the empty text that an absent
// address yields.
TEST_F(ClientConfig, AValueOfTheWrongKindReadsAsTheFallback) {
    fConfig.WriteString(c_KeyGSServerPort, c_MAINKEY + c_GSection, "4000");
    fConfig.WriteInteger(c_KeyGSServerAddress, c_MAINKEY + c_GSection, 7);
    EXPECT_EQ(fConfig.ServerPort(), 12345);
    EXPECT_EQ(fConfig.ServerAddress(), "Serveur");
}

// A write through one instance is visible to another at once, so the test requires that no value
// is cached per object.
TEST_F(ClientConfig, TwoObjectsSeeEachOthersWrites) {
    TZRVClientConfig other;
    fConfig.SetServerPort(4000);
    EXPECT_EQ(other.ServerPort(), 4000);
    other.setStoredSession("Ssn_Credit=60");
    EXPECT_EQ(fConfig.getStoredSession(), "Ssn_Credit=60");
}

TEST_F(ClientConfig, PropertiesAreStoredUnderTheirSectionAndValueName) {
    // Each case runs its setter and then checks the raw stored value. A wrong section or value
    // name fails with the name in the message. These booleans are stored as 1 and 0, not -1.
    struct Case {
        std::function<void()> Set;
        QString Section;
        const char* Name;
        const char* Expected;
    } cases[] = {
        {[&] { fConfig.SetSingleImageFile("fond.jpg"); }, c_GSection, "BackgroundPicture", "fond.jpg"},
        {[&] { fConfig.SetBackgroundMode(2); }, c_GSection, "BackGroundMode", "2"},
        {[&] { fConfig.setStoredSession("S"); }, c_GSection, "Session", "S"},
        {[&] { fConfig.SetClientPingEnabled(true); }, c_GSection, "ClientPingEnabled", "1"},
        {[&] { fConfig.SetUIUserID("42"); }, c_UISection, "UserID", "42"},
        {[&] { fConfig.SetUIPoBox("BP 7"); }, c_UISection, "PoBox", "BP 7"},
        {[&] { fConfig.SetWRLockLogOff(false); }, c_WRSection, "LockLogoff", "0"},
        {[&] { fConfig.SetWRShellTrayVisible(false); }, c_WRSection, "ShellTrayVisible", "0"},
        {[&] { fConfig.SetUrlBaseSwf("http://a/q.php"); }, c_UrlSection, "BaseSwfUrl", "http://a/q.php"},
        {[&] { fConfig.SetUrlLumeraHomePage("http://a/"); }, c_UrlSection, "LumeraHomePageUrl", "http://a/"},
    };
    for (const auto& c : cases) {
        c.Set();
        EXPECT_EQ(StoredText(c_MAINKEY + c.Section, c.Name), c.Expected) << c.Name;
    }
}

// Even with nothing stored, all 32 names are written, from ClC_UIUID first to ClC_LHF last, with
// fallbacks filled in. Booleans go out as -1 or 0 (AutoLaunch gives -1), and ExeName is not part
// of the record.
TEST_F(ClientConfig, AFreshMachineWritesTheWholeRecord) {
    const TStringList L = fConfig.SaveToStringList();
    ASSERT_EQ(L.Count(), 32);
    EXPECT_EQ(L[0], "ClC_UIUID=");
    EXPECT_EQ(L[31], "ClC_LHF=");
    EXPECT_EQ(L.Values("ClC_AL"), "-1");
    EXPECT_EQ(L.Values("ClC_SPt"), "12345");
    EXPECT_EQ(L.Values("ClC_WRTME"), "0");
    EXPECT_EQ(L.Values("ClC_BootC"), "0");
    EXPECT_EQ(L.IndexOfName("ExeName"), -1);
}

// Loading and saving again gives the identical list, so order and text survive. SaveToBuffer ends
// each line with CRLF and keeps UTF-8 text, and LoadFromBuffer on a second object reads back the
// port 5000 set after loading.
TEST_F(ClientConfig, ARecordIsAppliedAndWrittenBackInTheSameOrder) {
    fConfig.LoadFromStringList(FullRecord());
    EXPECT_EQ(fConfig.SaveToStringList(), FullRecord());
    EXPECT_EQ(fConfig.ServerAddress(), "10.0.0.2");
    EXPECT_FALSE(fConfig.WRLockShutdown());

    TZRVClientConfig other;
    fConfig.SetServerPort(5000);
    other.LoadFromBuffer(fConfig.SaveToBuffer());
    EXPECT_EQ(other.ServerPort(), 5000);
    EXPECT_TRUE(fConfig.SaveToBuffer().endsWith("ClC_LHF=Soirée\r\n"));
}

// A bad integer stores 0 and loading goes on, while a bad or missing boolean stops loading at that
// key. For example, dropping ClC_WRFTSE leaves FastTaskSwitch at its fresh true, and TaskMgr and
// LockedHF at their fresh false and empty values.
TEST_F(ClientConfig, ABadRecordIsAppliedUpToItsFirstMalformedBoolean) {
    struct Case {
        const char* Label;
        const char* Key;
        const char* Value;
        int DiaporamaDelay;
        int ServerPort;
        bool FastTaskSwitch;
        bool TaskMgr;     // fresh: false
        QString LockedHF; // fresh: empty
    } cases[] = {
        {"malformed integer reads 0", "ClC_DD", "abc", 0, 4000, false, true, "Soirée"},
        {"missing integer reads 0", "ClC_SPt", nullptr, 30000, 0, false, true, "Soirée"},
        {"malformed boolean stops", "ClC_WRTME", "maybe", 30000, 4000, false, false, ""},
        {"missing boolean stops", "ClC_WRFTSE", nullptr, 30000, 4000, true, false, ""},
    };
    for (const auto& c : cases) {
        // Each case builds its own temporary registry and config object inside the loop, declared
        // in that order, so no partial load from an earlier case remains.
        zrvtest::TempRegistry fresh;
        TZRVClientConfig config;
        TStringList record = FullRecord();
        // The index is taken before the record changes. Only the missing-value cases use it, to
        // delete that line.
        const int index = record.IndexOfName(c.Key);
        if (c.Value)
            record.SetValues(c.Key, c.Value);
        else
            record.Delete(index);
        config.LoadFromStringList(record);
        // ClC_UICnt comes before every key the cases break, so it is applied in all four cases.
        EXPECT_EQ(config.UICountry(), "Sénégal") << c.Label;
        // What the record stored; a 0, out of its setting's range, reads as the default.
        const QString general = c_MAINKEY + c_GSection;
        EXPECT_EQ(StoredText(general, "DiaporamaDelay"), QString::number(c.DiaporamaDelay)) << c.Label;
        EXPECT_EQ(StoredText(general, "ServerPort"), QString::number(c.ServerPort)) << c.Label;
        // For example, the malformed ClC_DD stores 0, so DiaporamaDelay reads 600000 while
        // ServerPort still reads the record's 4000.
        EXPECT_EQ(config.DiaporamaDelay(), c.DiaporamaDelay == 0 ? 600000 : c.DiaporamaDelay) << c.Label;
        EXPECT_EQ(config.ServerPort(), c.ServerPort == 0 ? 12345 : c.ServerPort) << c.Label;
        EXPECT_EQ(config.WRFastTaskSwitchEnabled(), c.FastTaskSwitch) << c.Label;
        EXPECT_EQ(config.WRTaskMgrEnabled(), c.TaskMgr) << c.Label;
        EXPECT_EQ(config.LockedHourFormula(), c.LockedHF) << c.Label;
    }
}

// An empty record leaves stored values alone. While SetLoading(true) is in effect, both the setter
// and LoadFromStringList are ignored, so the port stays 4000 and the address stays empty even
// though FullRecord carries 10.0.0.2.
TEST_F(ClientConfig, AnEmptyRecordOrALoadingObjectChangesNothing) {
    fConfig.SetServerPort(4000);
    fConfig.LoadFromStringList(TStringList());
    EXPECT_EQ(fConfig.ServerPort(), 4000);
    fConfig.SetLoading(true);
    fConfig.SetServerPort(5000);
    fConfig.LoadFromStringList(FullRecord());
    fConfig.SetLoading(false);
    EXPECT_EQ(fConfig.ServerPort(), 4000);
    EXPECT_EQ(fConfig.ServerAddress(), "");
}

// Uninstall deletes the whole main key and sets DisableTaskMgr under the current user's policy key
// to 0. Afterwards every read falls back, giving ServerPort 12345 and an empty stored session.
TEST_F(ClientConfig, UninstallRemovesEverySettingAndLiftsTheTaskManagerPolicy) {
    fConfig.SetServerPort(4000);
    fConfig.setStoredSession("Ssn_Credit=60");
    TZRVRegistry policy(TZRVRootKey::HKEY_CURRENT_USER);
    ASSERT_TRUE(policy.OpenKey(c_SystemPoliciesKey, true));
    policy.WriteInteger(c_DisableTaskMgr, 1);

    EXPECT_TRUE(fConfig.Uninstall());
    EXPECT_FALSE(TZRVRegistry().KeyExists(c_MAINKEY));
    EXPECT_EQ(policy.ReadInteger(c_DisableTaskMgr), 0);
    EXPECT_EQ(fConfig.ServerPort(), 12345);
    EXPECT_EQ(fConfig.getStoredSession(), "");
}

// A workstation's value stored outside its range reads as the default, with a line on the log: a
// ping every millisecond with a time-out of -1 would drop the link at once.
TEST_F(ClientConfig, AbsurdValuesReadAsTheirDefaultsWithALogLine) {
    // Each value is written through its setter and read back as the default. The exact message is
    // then searched for in the log file, so the wording and the range figures in these strings are
    // part of what is tested.
    QTemporaryDir dir;
    TZRVErrorLogger logger;
    logger.SetLogFile(dir.filePath("client.lgf"));
    // Without this logger the out-of-range messages would not reach the file that is read below.
    fConfig.SetErrorLogger(&logger);
    const struct {
        const char* Line;
        std::function<void()> Store;
        std::function<int()> Read;
        int Default;
    } cases[] = {
        {"PingInterval holds 1, not 1000 to 3600000: its default 120000 applies",
         [&] { fConfig.SetPingInterval(1); }, [&] { return fConfig.PingInterval(); }, 120000},
        {"PingTimeOut holds -1, not 1000 to 3600000: its default 60000 applies",
         [&] { fConfig.SetPingTimeOut(-1); }, [&] { return fConfig.PingTimeOut(); }, 60000},
        {"ServerPort holds 70000, not 1 to 65535: its default 12345 applies",
         [&] { fConfig.SetServerPort(70000); }, [&] { return fConfig.ServerPort(); }, 12345},
        {"DiaporamaDelay holds 0, not 10 to 86400000: its default 600000 applies",
         [&] { fConfig.SetDiaporamaDelay(0); }, [&] { return fConfig.DiaporamaDelay(); }, 600000},
        {"BackGroundMode holds 9, not 0 to 2: its default 1 applies", [&] { fConfig.SetBackgroundMode(9); },
         [&] { return fConfig.BackgroundMode(); }, 1},
        {"BootCount holds -4, not 0 to 1000000: its default 0 applies", [&] { fConfig.SetBootCount(-4); },
         [&] { return fConfig.BootCount(); }, 0},
    };
    for (const auto& c : cases) {
        c.Store();
        EXPECT_EQ(c.Read(), c.Default) << c.Line;
    }
    QFile log(logger.LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    for (const auto& c : cases)
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.Line))) << c.Line << "\n" << text.toStdString();
    // All three default URLs must use https.
    for (const QString& url : {c_DefBaseSwf, c_DefLumeraHomePage, c_DefBaseUrl})
        EXPECT_TRUE(url.startsWith("https://")) << url.toStdString();
}

} // namespace

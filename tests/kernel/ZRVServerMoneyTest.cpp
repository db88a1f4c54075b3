// Not one second of credit lost or given away: a session's use is charged exactly once whatever
// happened in between (a server gone without a word, a replay sent twice), credit sold at the
// counter reaches the running workstation, and a modified workstation cannot keep a record whole
// by logging in and out or by never starting.

#include "ZRVServerTestFixture.h"

#include "support/TestDataBases.h"

#include "ZRVDataBaseWorker.h"
#include "ZRVServerClaims.h"
#include "ZRVSessionSales.h"
#include "ZRVWriteBackJournal.h"

using namespace zrvtest;

namespace {

constexpr uint32_t c_Start = 3600;

// On both engines: the servers of a chain share one PostgreSQL database.
class Money : public ServerTest, public ::testing::WithParamInterface<ZRVSql::TEngine> {
protected:
    void SetUp() override {
        if (!fTestDb.Unavailable().isEmpty())
            GTEST_SKIP() << fTestDb.Unavailable().toStdString();
        ServerTest::SetUp();
        NewTicket(QStringLiteral("MONEY000"));
    }
    QString DataBaseName() const override { return fTestDb.Name(); }
    // The server goes before its database does.
    void TearDown() override {
        fServer.reset();
        fWorker.reset();
        ServerTest::TearDown();
    }
    void NewTicket(const QString& aCode) {
        fCode = aCode;
        fTicket = AddTicket(aCode);
    }

    std::unique_ptr<Workstation> LoggedIn(const QString& aMachine = QStringLiteral("PC01")) {
        auto ws = Join(aMachine);
        ws->User().OpenTicket(fCode);
        EXPECT_EQ(ws->Outcome("Open"), "Open");
        return ws;
    }
    // Once the server's database work in hand has landed.
    uint32_t Stored() { return StoredTicket(fCode)->Credit(); }
    // As the database holds it now, for the waits (which must not wait inside).
    uint32_t StoredNow() { return fDb.ReadTicket(fTicket)->Credit(); }
    // The workstation counted aSeconds more, on the kernel's clock too.
    static void Use(Workstation& aWs, uint32_t aSeconds) {
        TZRVClock::Advance(qint64(aSeconds) * 1000);
        aWs.Session().Credit()->SetCreditValue(aWs.Session().Credit()->CreditValue() - aSeconds);
    }
    // The server ends as under kill -9: nothing more reaches the database.
    void Kill(Workstation& aWs) {
        ASSERT_TRUE(DataBaseSettled());
        fServer->SetDataBase(nullptr);
        fServer.reset();
        ASSERT_TRUE(aWs.WaitFor("Disconnect"));
    }
    // A new server on the same file; the workstation comes back with the session it kept.
    void Restart(Workstation& aWs) {
        StartServer();
        aWs.ClearEvents();
        aWs.Conn().SetServerPort(Port());
        ASSERT_TRUE(aWs.ConnectReady());
        ASSERT_TRUE(WaitUntil([&] { return Slot(1)->UserConnection()->Connected(); }));
    }
    // Credit sold from another connection to the database, as another process sells it.
    void SellElsewhere(uint32_t aSeconds) {
        TZRVDataBase other;
        other.SetDBName(fDb.DBName());
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.AddRecordCredit(stTicket, fTicket, aSeconds));
    }
    void LogOut(Workstation& aWs) {
        aWs.User().Close();
        ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->UserConnection()->Connected(); }));
        ASSERT_TRUE(DataBaseSettled());
    }

    TestDataBase fTestDb{GetParam()};
    QString fCode;
    uint32_t fTicket = 0;
};

// The server goes away at each phase of a session; the workstation counts on alone, comes back
// to a new server and replays what it kept (twice where it says so): the ticket ends with its
// start, plus what was sold, minus what the workstation used, to the second.
TEST_P(Money, UseIsChargedOnceWhateverCrashCameBetween) {
    enum TPhase { BeforeStart, BeforeFirstReport, AfterReports, AfterReload, DuringCounterSale };
    const struct {
        const char* Name;
        TPhase Phase;
        bool ReplayTwice;
    } cases[] = {{"after the login, before the start", BeforeStart, false},
                 {"after the start, before the first report", BeforeFirstReport, false},
                 {"after reports", AfterReports, true},
                 {"after a reload", AfterReload, false},
                 {"during a sale at the counter", DuringCounterSale, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        NewTicket(QStringLiteral("MONEY%1").arg(++n));
        if (!fServer)
            StartServer();
        fServer->Sales()->SetInterval(50);
        uint32_t used = 0;
        uint32_t sold = 0;
        auto ws = LoggedIn();
        ws->Session().SetAutoChangeCredit(false);
        ServerSession(1);
        if (c.Phase != BeforeStart)
            StartSession(*ws, 1);
        if (c.Phase == AfterReports || c.Phase == AfterReload) {
            Use(*ws, 600);
            used += 600;
            ws->User().UpdateSession();
            ASSERT_TRUE(WaitUntil([&] { return StoredNow() == c_Start - used; }));
        }
        if (c.Phase == AfterReload) {
            AddTicket(QStringLiteral("RELOAD%1").arg(n), {.Credit = 900});
            ws->Session().AddCredit(QStringLiteral("RELOAD%1").arg(n));
            ASSERT_EQ(ws->Outcome("AddCredit"), "AddCredit");
            sold += 900;
        }
        if (c.Phase == DuringCounterSale) {
            fServer->Sales()->Stop(); // the server goes before it sees the sale
            SellElsewhere(300);
            sold += 300;
        }
        Kill(*ws);
        if (c.Phase == BeforeStart) {
            ASSERT_TRUE(ws->Session().Open());
        }
        Use(*ws, 2100); // alone, while no server runs
        used += 2100;
        ws->User().UpdateSession();
        Restart(*ws);
        if (c.ReplayTwice) { // the same session kept and replayed to the next server
            Kill(*ws);
            ws->User().UpdateSession();
            Restart(*ws);
        }
        if (c.Phase == DuringCounterSale) { // the new server takes the sale to the workstation
            ASSERT_TRUE(ws->WaitFor("AddCredit"));
        }
        Use(*ws, 60);
        used += 60;
        ws->User().UpdateSession();
        ASSERT_TRUE(
            WaitUntil([&] { return ServerSession(1)->Credit()->CreditValue() == c_Start + sold - used; }));
        LogOut(*ws);
        EXPECT_EQ(Stored(), c_Start + sold - used);
        ws->Conn().ShutDownConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));
    }
}

// Credit sold while the session runs reaches the workstation within the look's interval, and the
// session goes on past its old end.
TEST_P(Money, SaleAtTheCounterReachesTheRunningWorkstation) {
    fServer->Sales()->SetInterval(50);
    auto ws = LoggedIn();
    StartSession(*ws, 1);
    Use(*ws, c_Start - 90);
    ws->User().UpdateSession();
    ASSERT_TRUE(WaitUntil([&] { return StoredNow() == 90; }));

    SellElsewhere(600);
    ASSERT_TRUE(WaitUntil([&] { return ws->Session().Credit()->CreditValue() == 690; }));
    EXPECT_EQ(ServerSession(1)->Credit()->CreditValue(), 690u);
    EXPECT_TRUE(ws->Events().contains("AddCredit"));

    Use(*ws, 120); // past the old end
    ws->User().UpdateSession();
    ASSERT_TRUE(WaitUntil([&] { return ServerSession(1)->Credit()->CreditValue() == 570; }));
    EXPECT_TRUE(ws->User().Connected());
    LogOut(*ws);
    EXPECT_EQ(Stored(), 570u);
}

// Sales from another connection in a loop while the session reports: every sale and every second
// used is in the final credit.
TEST_P(Money, SalesDuringReportsLoseNothing) {
    fServer->Sales()->SetInterval(20);
    auto ws = LoggedIn();
    StartSession(*ws, 1);
    uint32_t used = 0;
    uint32_t sold = 0;
    for (int i = 0; i < 20; ++i) {
        Use(*ws, 10);
        used += 10;
        ws->User().UpdateSession();
        SellElsewhere(7);
        sold += 7;
    }
    ASSERT_TRUE(WaitUntil([&] { return ws->Session().Credit()->CreditValue() == c_Start + sold - used; }));
    LogOut(*ws);
    EXPECT_EQ(Stored(), c_Start + sold - used);
}

// A workstation that logs in and out every 25 s and reports no use pays for the time all the same:
// the tolerance is earned by use, not granted again at every login.
TEST_P(Money, LoggingInAndOutKeepsNoTicketWhole) {
    for (int i = 0; i < 10; ++i) {
        auto ws = LoggedIn();
        StartSession(*ws, 1);
        TZRVClock::Advance(25000);
        LogOut(*ws);
        ws->Conn().ShutDownConnection();
        ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));
    }
    EXPECT_LE(Stored(), c_Start - 220);
}

TEST_P(Money, ALoginNeverStartedEndsAtTheCafesLimit) {
    fServer->SetLoginStartLimit(20);
    auto ws = LoggedIn();
    ASSERT_TRUE(WaitUntil([&] { return !ws->User().Connected(); }));
    EXPECT_FALSE(Slot(1)->UserConnection()->Connected());
    EXPECT_EQ(fServer->DuplicatedTicket(fCode), 0);
    EXPECT_EQ(Stored(), c_Start);
}

// A logout followed at once by the end of the link releases the ticket for every server.
TEST_P(Money, ALogoutAndAnImmediateCloseLeaveNoClaim) {
    auto ws = LoggedIn();
    StartSession(*ws, 1);
    const QString token = Slot(1)->UserConnection()->SessionToken();
    ws->User().Close();
    ws->Conn().ShutDownConnection();
    ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));
    ASSERT_TRUE(DataBaseSettled());
    EXPECT_FALSE(fDb.ReadSession(token).has_value());
    TZRVSessionRow other{.Token = "another", .SessionType = stTicket, .RecordID = fTicket};
    EXPECT_TRUE(fDb.ClaimRecord(other, {.Name = "another server"}, false));
}

// A session whose workstation never comes back (switched off with the server) is ended with the
// use last written once its claim has been silent for the silence.
TEST_P(Money, ASessionThatNeverComesBackIsClosed) {
    auto ws = LoggedIn();
    StartSession(*ws, 1);
    Use(*ws, 500);
    ws->User().UpdateSession();
    ASSERT_TRUE(WaitUntil([&] { return StoredNow() == c_Start - 500; }));
    const QString token = Slot(1)->UserConnection()->SessionToken();
    Kill(*ws);
    ws.reset();

    fServer = std::make_unique<TZRVServerConnection>();
    fServer->SetDataBase(fWorker.get());
    fServer->SetServerPort(0);
    fServer->SetDiscoveryPort(0);
    fServer->Links().SetFolder(fDir.filePath(QStringLiteral("link")));
    fServer->Links().SetClearLinks(ClearLinks());
    fServer->Claims()->SetSilence(1);
    fServer->Claims()->SetRenewInterval(20);
    fServer->Open();
    ASSERT_TRUE(WaitUntil([&] { return !fDb.ReadSession(token).has_value(); }, 10000));
    EXPECT_EQ(Stored(), c_Start - 500);
    TZRVSessionRow other{.Token = "another", .SessionType = stTicket, .RecordID = fTicket};
    EXPECT_TRUE(fDb.ClaimRecord(other, {.Name = "another server"}, false));
}

ZRV_ON_BOTH_ENGINES(Money);

} // namespace

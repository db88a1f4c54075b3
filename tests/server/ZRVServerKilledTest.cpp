// A server killed without warning (kill -9, a power cut) has already written every session report it
// took, and the session's start: the next server charges what the workstation counted meanwhile.

#include "ZRVUserTicket.h"

#include "kernel/ZRVServerTestFixture.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

using namespace zrvtest;

namespace {

// A café's database with one ticket of an hour, and the server as its own process on it.
class ServerKilled : public ::testing::Test {
protected:
    void SetUp() override {
        fFile = fDir.filePath("cafe.db");
        fDb.SetDBName(fFile);
        ASSERT_TRUE(fDb.Open());
        TZRVUserAccount owner;
        owner.SetAccountName("gerant");
        owner.SecretQuestion()->SetQuestion("Ville natale ?");
        owner.Group()->SetGroupID(1);
        ASSERT_TRUE(fDb.AddAccount(&owner));
        TZRVUserTicket ticket;
        ticket.SetCode(c_Code);
        ticket.SetCredit(3600);
        ticket.Group()->SetGroupName("Default");
        ASSERT_TRUE(fDb.AddTicket(&ticket, owner.AccountID(), false));
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        fPort = probe.serverPort();
    }
    void TearDown() override { Kill(); }

    void StartServer() {
        fServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fServer.start(ZRV_SERVER_EXE, {"serve", "--database", fFile, "--port", QString::number(fPort),
                                       "--discovery-port", "0", "--http", "off", "--log",
                                       fDir.filePath("server.lgf"), "--clear-link", "127.0.0.1"});
        ASSERT_TRUE(fServer.waitForStarted());
        ASSERT_TRUE(WaitUntil(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, fPort);
                return socket.waitForConnected(100);
            },
            10000));
    }
    void Kill() {
        if (fServer.state() == QProcess::NotRunning)
            return;
        fServer.kill();
        EXPECT_TRUE(fServer.waitForFinished());
    }
    uint32_t Stored() { return fDb.ReadTicket(uint32_t(fDb.TicketExists(c_Code)))->Credit(); }
    // The workstation reports aCredit and the database has it.
    bool Reported(Workstation& aWs, uint32_t aCredit) {
        aWs.Session().Credit()->SetCreditValue(aCredit);
        aWs.User().UpdateSession();
        return WaitUntil([&] { return Stored() == aCredit; });
    }

    const QString c_Code = "KILL0001";
    TempRegistry fRegistry;
    QTemporaryDir fDir;
    QString fFile;
    TZRVDataBase fDb;
    quint16 fPort = 0;
    QProcess fServer;
};

TEST_F(ServerKilled, EveryReportItTookIsInTheDatabase) {
    StartServer();
    Workstation ws(fPort, "PC01");
    ASSERT_TRUE(ws.ConnectReady());
    ws.User().OpenTicket(c_Code);
    ASSERT_EQ(ws.Outcome("Open"), "Open");
    ws.Session().SetAutoChangeCredit(false);
    ASSERT_TRUE(ws.Session().Open());
    for (const uint32_t credit : {3000u, 2940u})
        ASSERT_TRUE(Reported(ws, credit)) << credit;
    Kill();
    EXPECT_EQ(Stored(), 2940u);
}

// Killed after the start and before the first report: the time the workstation counted alone
// until the next server took its replay is charged, and the session goes on to its logout.
TEST_F(ServerKilled, TheUseBeforeTheFirstReportIsChargedAfterTheReplay) {
    StartServer();
    Workstation ws(fPort, "PC01");
    ASSERT_TRUE(ws.ConnectReady());
    ws.User().OpenTicket(c_Code);
    ASSERT_EQ(ws.Outcome("Open"), "Open");
    const QString token = ws.User().SessionToken();
    ws.Session().SetAutoChangeCredit(false);
    ASSERT_TRUE(ws.Session().Open());
    ASSERT_TRUE(WaitUntil([&] { return fDb.ReadSession(token) && fDb.ReadSession(token)->StartDate != 0; }));
    Kill();
    ASSERT_TRUE(ws.WaitFor("Disconnect"));
    ws.Session().Credit()->SetCreditValue(1500); // counted alone while no server ran
    ws.User().UpdateSession();

    StartServer();
    ws.ClearEvents();
    ASSERT_TRUE(ws.ConnectReady());
    ASSERT_TRUE(WaitUntil([&] { return Stored() == 1500; }));
    ASSERT_TRUE(Reported(ws, 1485));
    ws.User().Close();
    ASSERT_TRUE(WaitUntil([&] { return !fDb.ReadSession(token).has_value(); }));
    EXPECT_EQ(Stored(), 1485u);
}

} // namespace

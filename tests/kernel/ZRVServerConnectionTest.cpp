// The server's listener: the slot table and its look-ups, the events it relays to its host, the
// discovery responder, and starting and stopping, with real workstation connections.

#include "ZRVServerTestFixture.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

using namespace zrvtest;

namespace {

// Reuses ServerTest's running server, worker and helpers unchanged; the subclass only gives these
// tests their own name.
class ServerConnection : public ServerTest {};

TEST_F(ServerConnection, FullTableRefusesTheNextWorkstation) {
    // With a table of two slots, the third workstation is disconnected without ever seeing Ready,
    // and the new-connection callback counts only the two that were accepted.
    fServer->SetMaxConnections(2);
    int accepted = 0;
    fServer->SetOnNewClientConnection([&](QObject*, TZRVServerClientConnection*) { ++accepted; });
    auto first = Join("PC01");
    auto second = Join("PC02");
    Workstation third(Port(), "PC03");
    third.Conn().OpenConnection();
    EXPECT_TRUE(third.WaitFor("Disconnect"));
    EXPECT_FALSE(third.Saw("Ready"));
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(fServer->GetConnectionsCount(), 2);
    EXPECT_TRUE(first->Conn().Connected());
    EXPECT_TRUE(second->Conn().Connected());
}

TEST_F(ServerConnection, FreedSlotIsTakenFirstAndLookUpsFollowTheTable) {
    const uint32_t alice = AddAccount("alice", "pw");
    AddTicket("TICKET01");
    auto first = Join("PC01");
    auto second = Join("PC02");
    second->User().OpenAccount("alice", "pw");
    ASSERT_EQ(second->Outcome("Open"), "Open");
    auto third = Join("PC03");
    third->User().OpenTicket("TICKET01");
    ASSERT_EQ(third->Outcome("Open"), "Open");
    const uint32_t ticket = Slot(3)->UserConnection()->Session()->Ticket()->TicketID();

    // Slot 1 is freed while slot 2 holds alice's account session and slot 3 holds the ticket
    // session.
    first->Conn().ShutDownConnection();
    ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));
    // GetFreeConnection gives the lowest free slot, 1 here. GetActiveConnections counts only
    // connected slots, so position 1 is slot 2 and position 3 lies past the end.
    EXPECT_EQ(fServer->GetFreeConnection(), 1);
    EXPECT_EQ(fServer->GetConnectionsCount(), 2);
    EXPECT_EQ(fServer->GetActiveConnections(1), Slot(2));
    EXPECT_EQ(fServer->GetActiveConnections(2), Slot(3));
    EXPECT_EQ(fServer->GetActiveConnections(3), nullptr);
    // Slots 0 and 11 lie outside the table and give null, and a null socket maps to index 0.
    EXPECT_EQ(fServer->GetConnection(0), nullptr);
    EXPECT_EQ(fServer->GetConnection(11), nullptr);
    EXPECT_EQ(fServer->SocketToConnectionIndex(Slot(3)->WinSocket()), 3);
    EXPECT_EQ(fServer->SocketToConnectionIndex(nullptr), 0);
    // The account and ticket look-ups ignore case: ALICE and ticket01 each find a match.
    EXPECT_EQ(fServer->DuplicatedAccount("ALICE"), 1);
    EXPECT_EQ(fServer->DuplicatedTicket("ticket01"), 1);
    EXPECT_EQ(fServer->DuplicatedSession(Slot(2)->UserConnection()->Session()), 1);
    // Positions among the slots with a workstation, not slot numbers.
    EXPECT_EQ(fServer->AccountSessionRunning(alice), 1);
    // alice's slot 2 is the first connected slot and the ticket's slot 3 is the second. An id of 0
    // matches nothing and gives 0.
    EXPECT_EQ(fServer->TicketSessionRunning(ticket), 2);
    EXPECT_EQ(fServer->AccountSessionRunning(0), 0);
    EXPECT_EQ(fServer->TicketSessionRunning(0), 0);

    // The next workstation takes the freed slot 1, which makes slot 4 the next free one.
    auto fourth = Join("PC04");
    EXPECT_EQ(Slot(1)->RemoteHost(), "PC04");
    EXPECT_EQ(fServer->GetFreeConnection(), 4);
}

TEST_F(ServerConnection, RelaysTheEventsOfAWorkstationToItsHost) {
    AddTicket("TICKET01");
    QStringList events;
    const auto record = [&](const char* aName) {
        // Every relayed event must carry the server as sender and slot 1 as the connection.
        return [this, &events, aName](QObject* Sender, TZRVServerClientConnection* c) {
            EXPECT_EQ(Sender, fServer.get());
            EXPECT_EQ(c, Slot(1));
            events << aName;
        };
    };
    fServer->SetOnNewClientConnection(record("new"));
    fServer->SetOnClientConnectionReady(record("ready"));
    fServer->SetOnUserConnectionOpen(record("open"));
    fServer->SetOnClientSessionStart(record("start"));
    fServer->SetOnClientSessionStop(record("stop"));
    fServer->SetOnUserConnectionClose(record("close"));
    fServer->SetOnClientDisconnection(record("gone"));
    fServer->SetOnClientConnectionInfoMessage(
        [&](QObject*, TZRVServerClientConnection*, const QString& aMsg) { events << "info:" + aMsg; });

    auto ws = Join("PC01");
    ws->Conn().SendServerMessage("Imprimante vide");
    ASSERT_TRUE(WaitUntil([&] { return events.contains("info:Imprimante vide"); }));
    ws->User().OpenTicket("TICKET01");
    ASSERT_EQ(ws->Outcome("Open"), "Open");
    ws->Session().SetAutoChangeCredit(false);
    ASSERT_TRUE(ws->Session().Open());
    ASSERT_TRUE(WaitUntil([&] { return events.contains("start"); }));
    ws->User().Close();
    ASSERT_TRUE(WaitUntil([&] { return events.contains("close"); }));
    ws->Conn().ShutDownConnection();
    ASSERT_TRUE(WaitUntil([&] { return events.contains("gone"); }));
    // The list is compared whole, so both close events must arrive between stop and gone, in this
    // order.
    EXPECT_EQ(events, QStringList({"new", "ready", "info:Imprimante vide", "open", "start", "stop", "close",
                                   "close", "gone"}));
}

TEST_F(ServerConnection, DiscoveryAnswersWithHostNameAndPort) {
    QUdpSocket asker;
    ASSERT_TRUE(asker.bind(QHostAddress::LocalHost, 0));
    for (const QByteArray& question :
         {QByteArray("who is the server?"), QByteArray(), QByteArray(600, '\xff')}) {
        asker.writeDatagram(question, QHostAddress::LocalHost, fServer->DiscoveryPort());
        ASSERT_TRUE(WaitUntil([&] { return asker.hasPendingDatagrams(); }));
        const QNetworkDatagram answer = asker.receiveDatagram();
        EXPECT_EQ(QString::fromUtf8(answer.data()),
                  QStringLiteral("%1:%2").arg(QHostInfo::localHostName()).arg(Port()));
    }
}

TEST_F(ServerConnection, SettingsOfAnActiveServer) {
    const int port = fServer->ServerPort();
    // Changing the port of an active server has no effect: the old port still reads back, and the
    // server stays active.
    fServer->SetServerPort(port + 1);
    EXPECT_EQ(fServer->ServerPort(), port);
    EXPECT_TRUE(fServer->Active());

    // Settings reach the slots that exist when they are made.
    fServer->SetServerPingEnabled(true);
    fServer->SetAutoDBUpdateSession(true);
    fServer->SetServerPingInterval(5000);
    // Growing the table to 20 after the other settings makes slots 11 to 20 new, with their own
    // defaults: ping disabled, interval 120000 and auto-update off. Slot 10 existed earlier and
    // got the 5000 ms setting.
    fServer->SetMaxConnections(20);
    EXPECT_EQ(fServer->MaxConnections(), 20);
    EXPECT_TRUE(Slot(10)->ServerPingEnabled());
    EXPECT_EQ(Slot(10)->ServerPingInterval(), 5000u);
    EXPECT_FALSE(Slot(11)->ServerPingEnabled());
    EXPECT_FALSE(Slot(20)->UserConnection()->AutoDBUpdateSession());
    EXPECT_EQ(Slot(20)->ServerPingInterval(), 120000u);
    EXPECT_TRUE(fServer->AutoDBUpdateSession());
    EXPECT_FALSE(fServer->WatchDogTimer()->isActive());
}

TEST_F(ServerConnection, ShrinkingTheTableShutsDownTheRemovedSlots) {
    AddTicket("TICKET02");
    auto first = Join("PC01");
    auto second = Join("PC02");
    second->User().OpenTicket("TICKET02");
    ASSERT_EQ(second->Outcome("Open"), "Open");
    StartSession(*second, 2);
    second->Session().Credit()->SetCreditValue(1234);
    second->User().UpdateSession();
    ASSERT_TRUE(
        WaitUntil([&] { return Slot(2)->UserConnection()->Session()->Credit()->CreditValue() == 1234; }));

    // Shrinking the table to 1 disconnects PC02 in slot 2, and its last reported credit of 1234
    // still reaches the ticket row.
    fServer->SetMaxConnections(1);
    EXPECT_EQ(fServer->MaxConnections(), 1);
    EXPECT_TRUE(second->WaitFor("Disconnect"));
    // The removed slot's session is written back on the database worker.
    const uint32_t ticket = uint32_t(fDb.TicketExists("TICKET02"));
    EXPECT_TRUE(WaitUntil([&] { return fDb.ReadTicket(ticket)->Credit() == 1234u; }));
    EXPECT_TRUE(first->Conn().Connected());
}

TEST_F(ServerConnection, CloseEndsEveryLinkAndOpenServesAgain) {
    AddTicket("TICKET01");
    int closed = 0;
    fServer->SetOnServerConnectionClosed([&](QObject*) { ++closed; });
    auto ws = Join("PC01");
    ws->User().OpenTicket("TICKET01");
    ASSERT_EQ(ws->Outcome("Open"), "Open");

    // Close fires the closed callback once, drops every workstation and releases the ticket, so
    // DuplicatedTicket gives 0.
    fServer->Close();
    EXPECT_FALSE(fServer->Active());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ws->WaitFor("Disconnect"));
    EXPECT_FALSE(Slot(1)->UserConnection()->Connected());
    EXPECT_EQ(fServer->DuplicatedTicket("TICKET01"), 0);

    fServer->Open();
    ws->ClearEvents();
    // Port() is read again after Open, because the listening port may differ from the one used
    // before Close.
    ws->Conn().SetServerPort(Port());
    ASSERT_TRUE(ws->ConnectReady());
    EXPECT_EQ(fServer->GetConnectionsCount(), 1);
}

TEST_F(ServerConnection, PortInUseIsReported) {
    TZRVServerConnection other;
    // A second server on the same port: Open throws EZRVError and the server stays inactive. Its
    // discovery port is set to 0 so that the clash comes from the listening port.
    other.SetServerPort(Port());
    other.SetDiscoveryPort(0);
    EXPECT_THROW(other.Open(), EZRVError);
    EXPECT_FALSE(other.Active());
}

} // namespace

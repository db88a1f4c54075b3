/*
 * Drives a TZRVClientConnection against a zrvtest::ScriptedPeer that plays the server on the port
 * given to the connection, speaking in clear. The tests cover handshake and readiness, both kinds
 * of ping, server commands and requests, logins by ticket, account and local account, credit
 * changes, session reports and their replay, and the framing of split, garbage and oversized
 * input. The fixture wires each connection event to a recorder that appends the event's name to
 * fEvents. The helpers Connect, MakeReady, Ask and SyncWithWorkstation sequence each exchange, and
 * every wait goes through WaitUntil rather than fixed sleeps.
 */
#include "ZRVClientConnection.h"
#include "ZRVClientConfig.h"
#include "ZRVCrypt.h"
#include "ZRVErrorLogger.h"
#include "ZRVLocalAccount.h"
#include "support/FakePlatform.h"

#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/ScriptedPeer.h"
#include "support/TempDirs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zrvtest::WaitUntil;

namespace {

// The Nfos_ and nfos_ lines have no "=". They become ServerInfos with the prefix stripped in
// either letter case, and SvrDateTime is read day first, as the handshake test checks.
const QStringList c_Handshake = {"MessageID=CLIENT_CONNECTION",
                                 "MessageReason=SERVER_HANDSHAKE",
                                 "SvrVersion=2.3",
                                 "SvrProtocolVersion=0.4",
                                 "SvrDateTime=20/07/2011 14:05:09",
                                 "Nfos_Café du port",
                                 "nfos_Second line"};
// ReadyValue=-1 is the accepted answer. A SERVER_READY without it is treated as a refusal that
// closes the link.
const QStringList c_Ready = {"MessageID=CLIENT_CONNECTION", "MessageReason=SERVER_READY", "ReadyValue=-1"};

// Server-side CLIENT_CONNECTION messages: the two header lines come first, then any extra lines.
QStringList Command(const QString& aReason, const QStringList& aMore = {}) {
    return QStringList{"MessageID=CLIENT_CONNECTION", "MessageReason=" + aReason} + aMore;
}

// Answers to user requests use the USER_CONNECTION message ID instead.
QStringList UserAnswer(const QString& aReason, const QStringList& aMore) {
    return QStringList{"MessageID=USER_CONNECTION", "MessageReason=" + aReason} + aMore;
}

// Ticket ID 7 and code AB12CD34 are what the later checks expect, for example SessionTypeID=7 in
// the replayed report and UTt_Cod in the close report.
QStringList TicketLines(uint32_t aCredit) {
    TZRVUserTicket ticket;
    ticket.SetTicketID(7);
    ticket.SetCode("AB12CD34");
    ticket.SetCredit(aCredit);
    return ticket.SaveToStringList().Lines();
}

// The account's credit and password are what the login test reads back from the opened session.
QStringList AccountLines(const QString& aName, uint32_t aCredit) {
    TZRVUserAccount account;
    account.SetAccountID(5);
    account.SetAccountName(aName);
    account.SetAccountPassword("pw");
    account.SetCredit(aCredit);
    return account.SaveToStringList().Lines();
}

TZRVFakeWindows& FakeWindows() {
    return FakePlatform().FakeWindows();
}

// A workstation connection against a scripted server.
const QString c_Token = QStringLiteral("5eed5eed5eed5eed5eed5eed5eed5eed");

// fConn is declared last, so it is destroyed before the peer, the logger and the event list its
// handlers use.
class ClientLink : public ::testing::Test {
protected:
    zrvtest::TempRegistry fRegistry;
    QTemporaryDir fLogDir;
    TZRVErrorLogger fLogger;
    zrvtest::ScriptedPeer fPeer;
    QStringList fEvents;
    TZRVClientConnection fConn;

    // ReadyDelay and QuietTime are set to 1 so that readiness and message hand-off finish well
    // within the test waits.
    void SetUp() override {
        fLogger.SetLogFile(fLogDir.filePath("client.lgf"));
        fConn.SetErrorLogger(&fLogger);
        fConn.SetServerPort(fPeer.Port());
        fConn.SetClearLink(true); // the scripted server speaks in clear
        fConn.SetReadyDelay(1);
        fConn.Reader()->SetQuietTime(1);
        // record returns, for each name, a handler that appends that name. The handlers capture
        // this, so they stay valid only as long as the fixture.
        auto record = [this](const char* aName) { return [this, aName](QObject*) { fEvents << aName; }; };
        fConn.SetOnReady(record("Ready"));
        fConn.SetOnDisconnect(record("Disconnect"));
        fConn.SetOnUserConnectionOpen(record("Open"));
        fConn.SetOnUserConnectionFail(record("Fail"));
        fConn.SetOnUserConnectionClose(record("Close"));
        fConn.SetOnUserConnectionAddCredit(record("AddCredit"));
        fConn.SetOnUserConnectionFixCredit(record("FixCredit"));
        fConn.SetOnUserSessionStart(record("SessionStart"));
        fConn.SetOnUserSessionStop(record("SessionStop"));
        fConn.SetOnServerPing(record("ServerPing"));
    }

    // The file is read afresh on each call, so WaitUntil can poll it until a line appears.
    QString Log() const { return QString::fromUtf8(zrvtest::ReadFile(fLogger.LogFile())); }
    // Everything the workstation sent before it echoed this ping has reached the peer.
    void SyncWithWorkstation() {
        // The echoes are counted before sending, because an earlier echo already in the list would
        // otherwise satisfy the wait at once.
        const qsizetype echoes = fPeer.ReceivedWithReason("SERVER_PING").size();
        fPeer.Send(Command("SERVER_PING"));
        ASSERT_TRUE(WaitUntil([&] { return fPeer.ReceivedWithReason("SERVER_PING").size() > echoes; }));
    }
    bool Saw(const char* aEvent) const { return fEvents.contains(QLatin1String(aEvent)); }

    // The test waits for both the peer's accept and the connection's own Connected flag, since
    // either side may notice the link first.
    void Connect() {
        fConn.OpenConnection();
        ASSERT_TRUE(fPeer.WaitForClient());
        ASSERT_TRUE(WaitUntil([this] { return fConn.Connected(); }));
    }
    // Ready is sent only after the handshake answer has arrived, so the two server messages are
    // handled one after the other.
    void MakeReady() {
        Connect();
        fPeer.Send(c_Handshake);
        ASSERT_TRUE(fPeer.WaitForReason("CLIENT_HANDSHAKE"));
        fPeer.Send(c_Ready);
        ASSERT_TRUE(WaitUntil([this] { return Saw("Ready"); }));
        ASSERT_TRUE(fConn.Ready());
        // The answer has arrived, so that nothing of the exchange reaches what a test sends next.
        ASSERT_TRUE(fPeer.WaitForReason("CLIENT_READY"));
    }
    // Sends a server message and waits for the answer with that reason.
    TStringList Ask(const QStringList& aLines, const QString& aReason) {
        // Clearing first stops WaitForReason from matching an older answer with the same reason. A
        // missed answer is reported with EXPECT and comes back as an empty list.
        fPeer.ClearReceived();
        fPeer.Send(aLines);
        TStringList answer;
        EXPECT_TRUE(fPeer.WaitForReason(aReason, &answer)) << aReason.toStdString();
        return answer;
    }
    // The GET_TICKET answer carries c_Token as SessionToken, which the report tests later look
    // for.
    void OpenTicketSession(uint32_t aCredit) {
        fConn.UserConnection()->OpenTicket("AB12CD34");
        ASSERT_TRUE(fPeer.WaitForReason("GET_TICKET"));
        fPeer.Send(UserAnswer("GET_TICKET", QStringList{"Found=-1", "Message=", "SessionToken=" + c_Token} +
                                                TicketLines(aCredit)));
        ASSERT_TRUE(WaitUntil([this] { return Saw("Open"); }));
        ASSERT_TRUE(fConn.UserConnection()->Session()->Open());
    }
};

// ----- handshake and readiness

TEST_F(ClientLink, HandshakeSendsTheMachineAndKeepsServerInfosAndClock) {
    // Connects without readiness, because the handshake is what is under test.
    Connect();
    TStringList received;
    fConn.SetOnHandShake([&](QObject*, const TStringList&) {
        received = fPeer.ReceivedWithReason("CLIENT_HANDSHAKE").value(0);
    });
    const TStringList answer = Ask(c_Handshake, "CLIENT_HANDSHAKE");
    // The handler runs before the answer is sent, so at that moment the peer has received no
    // CLIENT_HANDSHAKE.
    EXPECT_TRUE(received.IsEmpty()); // the event comes before the answer is sent
    EXPECT_EQ(answer.Values("MessageID"), "CLIENT_CONNECTION");
    EXPECT_EQ(answer.Values("Mcn_MID"), "1");
    EXPECT_EQ(answer.Values("Mcn_MNm"), fConn.Machine()->MachineName());
    EXPECT_EQ(fConn.ServerInfos().Lines(), QStringList({"Café du port", "Second line"}));
    const TDateTime expected = EncodeDateTime(2011, 7, 20, 14, 5, 9);
    // TDateTime counts days, so 2.0 / 86400 lets both clocks be up to two seconds off the server's
    // time.
    EXPECT_NEAR(fConn.ServerTime()->sDateTime(), expected, 2.0 / 86400);
    EXPECT_NEAR(fConn.UserConnection()->Session()->STimer()->sDateTime(), expected, 2.0 / 86400);
}

// Without SvrDateTime the handshake is logged under the default handler's name, gets no answer,
// and the link stays up.
TEST_F(ClientLink, HandshakeWithoutServerTimeIsLoggedAndNotAnswered) {
    Connect();
    fPeer.Send(Command("SERVER_HANDSHAKE"));
    ASSERT_TRUE(WaitUntil([this] { return Log().contains("ClientConnection_MsgIDDefaultHandler"); }));
    SyncWithWorkstation();
    EXPECT_TRUE(fPeer.ReceivedWithReason("CLIENT_HANDSHAKE").isEmpty());
    EXPECT_TRUE(fConn.Connected());
}

TEST_F(ClientLink, AcceptedReadySendsStateAndConfiguration) {
    Connect();
    // Setting the shut-down flag before readiness makes CLIENT_READY report ShutdownState -1. The
    // 32 ClC_ lines are the whole config record.
    fConn.SetShuttedDown(true);
    fPeer.Send(c_Handshake);
    const TStringList answer = Ask(c_Ready, "CLIENT_READY");
    EXPECT_EQ(answer.Values("ReadyValue"), "-1");
    EXPECT_EQ(answer.Values("ShutdownState"), "-1");
    EXPECT_EQ(CollectPrefixed(answer, "ClC_").Count(), 32);
    ASSERT_TRUE(WaitUntil([this] { return Saw("Ready"); }));
    EXPECT_TRUE(fConn.Ready());
}

// The Ready event still fires on a refusal. The ReadyComment text ends the logged line, and no
// CLIENT_READY is sent back.
TEST_F(ClientLink, ReadyWithoutValueIsARefusalThatClosesTheLink) {
    Connect();
    fPeer.Send(Command("SERVER_READY", {"ReadyComment=Poste inconnu"}));
    ASSERT_TRUE(WaitUntil([this] { return Saw("Ready"); }));
    EXPECT_FALSE(fConn.Ready());
    EXPECT_FALSE(fConn.Connected());
    EXPECT_TRUE(Saw("Disconnect"));
    EXPECT_TRUE(Log().contains("Authentication sequence aborted by server::Poste inconnu"));
    EXPECT_TRUE(fPeer.ReceivedWithReason("CLIENT_READY").isEmpty());
}

// ----- pings

TEST_F(ClientLink, ServerPingIsEchoedByteForByte) {
    MakeReady();
    const QStringList ping = Command("SERVER_PING", {"Stamp=12:00:01", "Extra"});
    fPeer.ClearReceived();
    fPeer.Send(ping);
    ASSERT_TRUE(fPeer.WaitForReason("SERVER_PING"));
    // Received holds exactly one body, equal to the sent one, including the "Extra" line that has
    // no "=".
    EXPECT_EQ(fPeer.Received(), QStringList({zrvtest::Body(ping)}));
    EXPECT_TRUE(Saw("ServerPing"));
}

TEST_F(ClientLink, ClientPingIsAnsweredOrTimesOut) {
    MakeReady();
    // The time-out is long enough that the first ping cannot time out before the test answers it.
    fConn.SetClientPingTimeOut(zrvtest::c_EventTimeoutMs);
    fConn.SetClientPingInterval(20);
    fConn.SetClientPingEnabled(true);
    ASSERT_TRUE(fPeer.WaitForReason("CLIENT_PING"));
    fConn.SetClientPingInterval(zrvtest::c_EventTimeoutMs); // no second ping meanwhile
    EXPECT_TRUE(fConn.ClientPingPending());
    // The answer ends the wait and keeps the link.
    fPeer.Send(Command("CLIENT_PING"));
    ASSERT_TRUE(WaitUntil([this] { return !fConn.ClientPingPending(); }));
    EXPECT_TRUE(fConn.Connected());
    // Unanswered: the link is shut down and the intervals are logged. Each ping restarts the
    // time-out, so it is shorter than the interval.
    fConn.SetClientPingTimeOut(30);
    // The log line reports the values in force when the time-out struck: pi=50 and to=30
    // milliseconds.
    fConn.SetClientPingInterval(50);
    ASSERT_TRUE(WaitUntil([this] { return !fConn.Connected(); }));
    EXPECT_TRUE(Log().contains("Connection shutted down because timeout default handler (pi=50 to=30)"));
}

// The peer never answers CLIENT_PING, so time-outs keep coming. With a handler assigned, they only
// count up and the link stays connected.
TEST_F(ClientLink, AssignedPingTimeOutEventReplacesTheDefault) {
    MakeReady();
    int timeouts = 0;
    fConn.SetOnClientPingTimeOut([&](QObject*) { ++timeouts; });
    fConn.SetClientPingTimeOut(5);
    fConn.SetClientPingInterval(20);
    fConn.SetClientPingEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return timeouts > 0; }));
    EXPECT_TRUE(fConn.Connected());
}

TEST_F(ClientLink, DisabledPingingStopsItsTimerInsteadOfPinging) {
    MakeReady(); // readiness starts the ping timer with pinging disabled
    EXPECT_TRUE(fConn.ClientPingRunning());
    // A 1 ms interval makes the timer fire almost at once. With pinging disabled, that tick stops
    // the timer, and the sync below shows that no CLIENT_PING went out.
    fConn.SetClientPingInterval(1);
    ASSERT_TRUE(WaitUntil([this] { return !fConn.ClientPingRunning(); }));
    SyncWithWorkstation();
    EXPECT_TRUE(fPeer.ReceivedWithReason("CLIENT_PING").isEmpty());
}

// ----- server commands and requests

TEST_F(ClientLink, ServerCommandsRaiseTheirQueries) {
    // The reasons match in any letter case: cmdlaunch_client_module still raises the launch query.
    // Queries are raised in the order the commands arrive.
    MakeReady();
    QStringList queries;
    auto record = [&](const char* aName) { return [&queries, aName](QObject*) { queries << aName; }; };
    fConn.SetOnQueryCloseClientModule(record("close module"));
    fConn.SetOnQueryLaunchClientModule(record("launch module"));
    fConn.SetOnQueryRebootWorkStation(record("reboot"));
    fConn.SetOnQueryShutdownWorkStation(record("shutdown"));
    for (const char* reason : {"cmdCLOSE_CLIENT_MODULE", "cmdlaunch_client_module", "cmdREBOOT_WORKSTATION",
                               "cmdSHUTDOWN_WORKSTATION"})
        fPeer.Send(Command(reason));
    ASSERT_TRUE(WaitUntil([&] { return queries.size() == 4; }));
    EXPECT_EQ(queries, QStringList({"close module", "launch module", "reboot", "shutdown"}));
    // This command closes the link itself rather than raising a query, and leaves a line in the
    // log.
    fPeer.Send(Command("cmdCLOSE_CLIENT_CONNECTION"));
    ASSERT_TRUE(WaitUntil([this] { return !fConn.Connected(); }));
    EXPECT_TRUE(Log().contains("Server sends the command to shutdown connection"));
}

// Closing the session leaves the user connection open. The later close report's UTt_Cdt must equal
// the CreditValue that SESSION_STOPPED carried.
TEST_F(ClientLink, ServerClosesTheSessionThenTheUserConnection) {
    MakeReady();
    OpenTicketSession(600);
    TZRVUserConnection* uc = fConn.UserConnection();
    TStringList stopped;
    fPeer.Send(Command("cmdCLOSE_USER_SESSION"));
    ASSERT_TRUE(fPeer.WaitForReason("SESSION_STOPPED", &stopped));
    EXPECT_FALSE(uc->Session()->Openned());
    EXPECT_TRUE(uc->Connected());
    fPeer.Send(Command("cmdCLOSE_USER_CONNECTION"));
    TStringList closed;
    ASSERT_TRUE(fPeer.WaitForReason("USER_CONNECTION_CLOSED", &closed));
    EXPECT_EQ(closed.Values("UTt_Cdt"), stopped.Values("CreditValue"));
    EXPECT_FALSE(uc->Connected());
    EXPECT_TRUE(Saw("Close"));
}

// The INFOMESSAGE value is passed on, while a custom_message passes its whole body. A
// GENERAL_REQUEST is only logged as not recognized, and SendServerMessage sends an INFOMESSAGE of
// its own.
TEST_F(ClientLink, InfoMessagesAndCustomMessagesReachTheHost) {
    MakeReady();
    QString info, custom;
    fConn.SetOnInfoMessage([&](QObject*, const QString& aMsg) { info = aMsg; });
    fConn.SetOnCustomMessage([&](QObject*, const QString& aMsg) { custom = aMsg; });
    fPeer.Send(Command("INFOMESSAGE", {"INFOMESSAGE=Fermeture à 22h"}));
    const QStringList customLines = {"MessageID=custom_message", "Anything=1"};
    fPeer.Send(customLines);
    fPeer.Send({"MessageID=GENERAL_REQUEST", "MessageReason=CREATE_ACCOUNT"});
    ASSERT_TRUE(WaitUntil([&] { return !info.isEmpty() && !custom.isEmpty(); }));
    EXPECT_EQ(info, "Fermeture à 22h");
    EXPECT_EQ(custom, zrvtest::Body(customLines));
    ASSERT_TRUE(
        WaitUntil([this] { return Log().contains("Message not recognized := MessageID=GENERAL_REQUEST"); }));
    EXPECT_TRUE(fConn.SendServerMessage("Imprimante en panne"));
    TStringList sent;
    ASSERT_TRUE(fPeer.WaitForReason("INFOMESSAGE", &sent));
    EXPECT_EQ(sent.Values("INFOMESSAGE"), "Imprimante en panne");
}

TEST_F(ClientLink, ConfigurationIsSentAndAppliedButAClearLinkNeverMovesTheWorkstation) {
    MakeReady();
    // Sent after readiness, the whole 32-line ClC_ record comes back.
    const TStringList answer = Ask(Command("GET_CONFIG_LIST"), "GET_CONFIG_LIST");
    EXPECT_EQ(CollectPrefixed(answer, "ClC_").Count(), 32);
    TZRVClientConfig config;
    config.SetServerAddress("serveur-du-cafe");
    TStringList push = config.SaveToStringList();
    push.SetValues("ClC_SPt", "4321");
    push.SetValues("ClC_SAd", "pirate.example");
    push.SetValues("ClC_UIPh", "33 821 00 00");
    // The header lines go after the values. The reader finds them by name, so their place in the
    // message does not matter.
    push.Add(c_msgid_ClientConnection);
    push.Add(c_msgreason_SetConfigList);
    fPeer.Send(push.Lines());
    // A separate config object reads the same stored values, so the changed phone number shows
    // that the push was applied.
    ASSERT_TRUE(WaitUntil([&] { return config.UIPhone() == "33 821 00 00"; }));
    // Whoever answers on a clear link proved nothing: the stored server stays.
    EXPECT_EQ(config.ServerAddress(), "serveur-du-cafe");
    EXPECT_EQ(config.ServerPort(), TZRVClientConfig().ServerPort());
    EXPECT_NE(config.ServerPort(), 4321);
}

// After the MessageID and MessageReason lines, every remaining line becomes one question, in
// order.
TEST_F(ClientLink, SecretQuestionListIsTakenFromTheThirdLine) {
    MakeReady();
    bool available = false;
    fConn.SetOnSecretQuestionListAvailable([&](QObject*) { available = true; });
    fConn.RequestSQList();
    ASSERT_TRUE(fPeer.WaitForReason("GET_SECRETQUESTIONS_LIST"));
    fPeer.Send(Command("GET_SECRETQUESTIONS_LIST", {"Nom de votre chien ?", "Ville natale ?"}));
    ASSERT_TRUE(WaitUntil([&] { return available; }));
    EXPECT_EQ(fConn.SecretQuestionList().Lines(), QStringList({"Nom de votre chien ?", "Ville natale ?"}));
}

TEST_F(ClientLink, RunningApplicationsAreListedAndTerminated) {
    // The comments mark which windows count as applications. The hidden one is left out of the
    // list as well.
    FakeWindows().SetWindows({
        {11, "Bloc-notes", "notepad", 501, true, 0, false, false},
        {12, "Palette", "gimp", 502, true, 0, true, false}, // tool window: not an application
        {13, "Hidden", "daemon", 503, false, 0, false, false},
        {14, "Navigateur", "mozillawindowclass", 504, true, 0, false, false},
        {15, "Jeu", "game", 505, true, 0, true, true}, // tool window that asks to be listed
    });
    // Calls are cleared so that only the calls made by the terminate cases are checked.
    FakeWindows().ClearCalls();
    MakeReady();
    const TStringList list = Ask(Command("GET_RUNNING_APPLICATIONS_LIST"), "GET_RUNNING_APPLICATIONS_LIST");
    // mid(2) skips the two header lines. Names and handles are then numbered from 1 in the order
    // the windows were given.
    EXPECT_EQ(list.Lines().mid(2), QStringList({"Name1=Bloc-notes", "Handle1=11", "Name2=Navigateur",
                                                "Handle2=14", "Name3=Jeu", "Handle3=15"}));

    QString info;
    fConn.SetOnInfoMessage([&](QObject*, const QString& aMsg) { info = aMsg; });
    struct Case {
        const char* Handle;
        const char* Notify;
        const char* Success;
        const char* Call;
    } cases[] = {
        {"11", "0", "-1", "TerminateProcess(501)"},
        {"14", "-1", "-1", "RequestClose(14)"}, // a browser is asked to close
        {"99", "-1", "0", nullptr},             // no such application
        {"x", "0", "0", nullptr},               // not a number reads as 0
    };
    // The 501 in the first case is the value the window table gives for handle 11. An unknown
    // handle, or "x" read as 0, gives Success 0 and makes no call.
    for (const auto& c : cases) {
        FakeWindows().ClearCalls();
        const TStringList answer =
            Ask(Command("TERMINATE_APPLICATION",
                        {QStringLiteral("Handle=") + c.Handle, QStringLiteral("Notify=") + c.Notify}),
                "TERMINATE_APPLICATION");
        EXPECT_EQ(answer.Values("Success"), c.Success) << c.Handle;
        EXPECT_EQ(FakeWindows().Calls(), c.Call ? QStringList{c.Call} : QStringList()) << c.Handle;
    }
    EXPECT_EQ(info, "Une application a été fermée sur ordre du serveur !");
}

// ----- logins

TEST_F(ClientLink, TicketLoginOpensTheSessionOrFails) {
    MakeReady();
    TZRVUserConnection* uc = fConn.UserConnection();
    uc->OpenTicket("ZZZZ");
    TStringList request;
    ASSERT_TRUE(fPeer.WaitForReason("GET_TICKET", &request));
    EXPECT_EQ(request.Values("TicketCode"), "ZZZZ");
    EXPECT_THROW(uc->OpenTicket("again"), EZRVError); // busy until the time-out
    fPeer.Send(UserAnswer("GET_TICKET", {"Found=0", "Message=Ticket inexistant"}));
    ASSERT_TRUE(WaitUntil([this] { return Saw("Fail"); }));
    EXPECT_EQ(uc->FailMessage(), "Ticket inexistant");
    EXPECT_FALSE(uc->Connected());

    // A 5 ms TimerBusy with Busy set again lets the busy state end quickly instead of after its
    // usual time-out.
    uc->TimerBusy()->setInterval(5);
    uc->SetBusy(true);
    ASSERT_TRUE(WaitUntil([uc] { return !uc->Busy(); }));
    fPeer.ClearReceived();
    uc->OpenTicket("AB12CD34");
    ASSERT_TRUE(fPeer.WaitForReason("GET_TICKET"));
    fPeer.Send(UserAnswer("GET_TICKET", QStringList{"Found=-1", "Message="} + TicketLines(600)));
    ASSERT_TRUE(WaitUntil([this] { return Saw("Open"); }));
    EXPECT_TRUE(uc->Connected());
    EXPECT_EQ(uc->Session()->SessionType(), stTicket);
    EXPECT_EQ(uc->Session()->Credit()->CreditValue(), 600u);
    EXPECT_EQ(uc->OpenConnectionInfo()->TicketCode(), "AB12CD34");
    EXPECT_FALSE(uc->OpenConnectionInfo()->Active());
}

TEST_F(ClientLink, AccountLoginOpensTheSessionOrFails) {
    MakeReady();
    TZRVUserConnection* uc = fConn.UserConnection();
    // A short busy timer lets the second login follow the refusal without a long wait.
    uc->TimerBusy()->setInterval(5);
    uc->OpenAccount("Bob", "pw");
    TStringList request;
    ASSERT_TRUE(fPeer.WaitForReason("GET_ACCOUNT", &request));
    EXPECT_EQ(request.Values("AccountName"), "Bob");
    EXPECT_EQ(request.Values("AccountPassword"), "pw");
    fPeer.Send(UserAnswer("GET_ACCOUNT", {"Found=0", "Message=Compte inexistant"}));
    ASSERT_TRUE(WaitUntil([this] { return Saw("Fail") && !fConn.UserConnection()->Busy(); }));
    EXPECT_EQ(uc->FailMessage(), "Compte inexistant");

    uc->OpenAccount("Bob", "pw");
    fPeer.Send(UserAnswer("GET_ACCOUNT", QStringList{"Found=-1", "Message="} + AccountLines("Bob", 3600)));
    ASSERT_TRUE(WaitUntil([this] { return Saw("Open"); }));
    EXPECT_EQ(uc->Session()->SessionType(), stAccount);
    EXPECT_EQ(uc->Session()->Account()->AccountName(), "Bob");
    EXPECT_EQ(uc->Session()->Credit()->CreditValue(), 3600u);
    EXPECT_EQ(uc->OpenConnectionInfo()->AccountPassword(), "pw");
    // Once the account session is open, a further OpenAccount throws EZRVError.
    EXPECT_THROW(uc->OpenAccount("Bob", "pw"), EZRVError);
}

// Neither answer matches a pending request. Each one is logged, so the count reaches two, and
// nothing is opened.
TEST_F(ClientLink, ALoginAnswerNobodyAskedForOpensNothing) {
    MakeReady();
    fPeer.Send(UserAnswer("GET_ACCOUNT", {"Found=-1", "UAc_Nam=boss", "UAt_Grp_Aut=536870911"}));
    fPeer.Send(UserAnswer("GET_TICKET", {"Found=-1", "UTt_Cod=AB12CD34"}));
    ASSERT_TRUE(WaitUntil([this] { return Log().count("Login answer without a login asked for") == 2; }));
    EXPECT_FALSE(Saw("Open"));
    EXPECT_FALSE(fConn.UserConnection()->Connected());
}

// A Found value that is not a boolean is logged and raises no Fail. An unknown reason is logged as
// not recognized, and the link stays up.
TEST_F(ClientLink, MalformedAnswerIsLoggedAndTheLinkStays) {
    MakeReady();
    fConn.UserConnection()->OpenTicket("AB12CD34");
    fPeer.Send(UserAnswer("GET_TICKET", {"Found=peut-être"}));
    fPeer.Send(UserAnswer("NO_SUCH_REASON", {}));
    ASSERT_TRUE(WaitUntil([this] { return Log().contains("'peut-être' is not a valid boolean value"); }));
    ASSERT_TRUE(
        WaitUntil([this] { return Log().contains("Message not recognized := MessageID=USER_CONNECTION"); }));
    EXPECT_TRUE(fConn.Connected());
    EXPECT_FALSE(Saw("Fail"));
}

// ----- credit reload and correction

TEST_F(ClientLink, CreditIsReloadedAndCorrected) {
    MakeReady();
    OpenTicketSession(600);
    TZRVUserSession* session = fConn.UserConnection()->Session();
    // An empty reload code throws before anything is sent.
    EXPECT_THROW(session->AddCredit(""), EZRVError);
    session->AddCredit("RELOAD1");
    TStringList request;
    ASSERT_TRUE(fPeer.WaitForReason("ADD_CREDIT", &request));
    EXPECT_EQ(request.Values("ReloadCode"), "RELOAD1");
    const uint32_t before = session->Credit()->CreditValue();
    fPeer.Send(UserAnswer("ADD_CREDIT", {"Found=-1", "Message=", "Seconds=0", "Minutes=30", "Hours=1"}));
    ASSERT_TRUE(WaitUntil([this] { return Saw("AddCredit"); }));
    // One hour and 30 minutes is 5400 seconds. The 2-second slack allows for credit consumed while
    // the session runs during the wait.
    EXPECT_GE(session->Credit()->CreditValue(), before + 5400 - 2);
    EXPECT_FALSE(session->CreditLow());

    fPeer.Send(UserAnswer("FIX_CREDIT", {"Found=-1", "Message=", "Seconds=0", "Minutes=0", "Hours=5"}));
    ASSERT_TRUE(WaitUntil([this] { return Saw("FixCredit"); }));
    EXPECT_EQ(session->Credit()->CreditValue(), 0u);
    EXPECT_TRUE(session->CreditLow());

    // A refused reload raises Fail with the server's message but keeps the user connection open.
    fPeer.Send(UserAnswer("GET_TICKET", {"Found=0", "Message=Code déjà utilisé"})); // a refused reload
    ASSERT_TRUE(WaitUntil([this] { return Saw("Fail"); }));
    EXPECT_EQ(fConn.UserConnection()->FailMessage(), "Code déjà utilisé");
    EXPECT_TRUE(fConn.UserConnection()->Connected());
}

// ----- session reports

TEST_F(ClientLink, SessionIsReportedWhileItRunsAndWhenItCloses) {
    MakeReady();
    TZRVUserConnection* uc = fConn.UserConnection();
    // A 15 ms update interval makes a periodic SESSION_UPDATE arrive soon after the session
    // starts.
    uc->TimerUpdate()->setInterval(15);
    OpenTicketSession(600);
    EXPECT_EQ(uc->SessionToken(), c_Token);
    ASSERT_TRUE(fPeer.WaitForReason("SESSION_STARTED"));
    ASSERT_TRUE(fPeer.WaitForReason("SESSION_UPDATE"));
    EXPECT_EQ(fPeer.ReceivedWithReason("SESSION_UPDATE").last().Values("CreditValue"),
              QString::number(uc->Session()->Credit()->CreditValue()));
    uc->TimerUpdate()->stop();
    fPeer.ClearReceived();
    uc->Close();
    ASSERT_TRUE(fPeer.WaitForReason("USER_CONNECTION_CLOSED"));
    QStringList reasons;
    for (const QString& body : fPeer.Received())
        reasons << TStringList(body.split("\r\n")).Values("MessageReason");
    ASSERT_GE(reasons.size(), 3); // a periodic report may still have been on its way
    // A close sends a final SESSION_UPDATE, then SESSION_STOPPED, then USER_CONNECTION_CLOSED, in
    // that order.
    EXPECT_EQ(reasons.mid(reasons.size() - 3),
              QStringList({"SESSION_UPDATE", "SESSION_STOPPED", "USER_CONNECTION_CLOSED"}));
    const TStringList closed = fPeer.ReceivedWithReason("USER_CONNECTION_CLOSED").last();
    // SessionType 2 is the ticket type in these reports, as the replay check also shows.
    EXPECT_EQ(closed.Values("SessionType"), "2");
    EXPECT_EQ(closed.Values("UTt_Cod"), "AB12CD34");
    EXPECT_EQ(closed.Values("UTt_UFg"), "-1");
    EXPECT_EQ(fEvents.filter("Session"), QStringList({"SessionStart", "SessionStop"}));
    EXPECT_TRUE(Saw("Close"));
    EXPECT_FALSE(uc->Connected());
    EXPECT_EQ(uc->SessionToken(), ""); // the session's token ends with it
}

TEST_F(ClientLink, ReportMadeWhileTheServerIsAwayIsReplayedOnceAfterReady) {
    MakeReady();
    OpenTicketSession(600);
    fPeer.CloseClient();
    ASSERT_TRUE(WaitUntil([this] { return !fConn.Connected(); }));
    TZRVUserConnection* uc = fConn.UserConnection();
    // With the server away, each report is stored in the config instead of being sent. The stored
    // text names the type, the ticket ID and the session token.
    uc->UpdateSession();
    uc->UpdateSession(); // the latest report replaces the first
    const QString stored = TZRVClientConfig().getStoredSession();
    EXPECT_TRUE(stored.contains("SessionType=2\r\nSessionTypeID=7\r\nSessionToken=" + c_Token + "\r\n"));

    fEvents.clear();
    fPeer.ClearReceived();
    // The next ready exchange sends the stored report once as a SESSION_UPDATE and then empties
    // the stored text.
    MakeReady();
    TStringList replay;
    ASSERT_TRUE(fPeer.WaitForReason("SESSION_UPDATE", &replay));
    EXPECT_EQ(replay.Values("SessionOpenned"), "-1");
    EXPECT_EQ(replay.Values("SessionTypeID"), "7");
    EXPECT_EQ(replay.Values("SessionToken"), c_Token);
    EXPECT_EQ(replay[replay.Count() - 2], ""); // the replayed text ends with its own line break
    EXPECT_EQ(TZRVClientConfig().getStoredSession(), "");

    // A later ready exchange has nothing left to replay.
    fPeer.CloseClient();
    ASSERT_TRUE(WaitUntil([this] { return !fConn.Connected(); }));
    fEvents.clear();
    fPeer.ClearReceived();
    MakeReady();
    SyncWithWorkstation();
    EXPECT_TRUE(fPeer.ReceivedWithReason("SESSION_UPDATE").isEmpty());
}

TEST_F(ClientLink, RunningSessionStaysStoredForAProgramStartedAgainUntilTheServerHasItsEnd) {
    MakeReady();
    // With KeepSession set, the stored report outlives the replay and is emptied only when the
    // user connection closes.
    fConn.UserConnection()->SetKeepSession(true);
    OpenTicketSession(600);
    const auto storedToken = [] {
        QString stored = TZRVClientConfig().getStoredSession();
        // The kept report is stored encrypted. A failed Decrypt yields an empty token, which the
        // checks below would reject.
        if (!TZRVCrypt().Decrypt(stored))
            return QString();
        return TStringList(stored.split("\r\n")).Values("SessionToken");
    };
    // Stored from the session's start, while the server is there, and kept up to date by each report.
    EXPECT_EQ(storedToken(), c_Token);
    TZRVUserConnection* uc = fConn.UserConnection();
    uc->Session()->Credit()->SetCreditValue(321);
    uc->UpdateSession();
    QString stored = TZRVClientConfig().getStoredSession();
    ASSERT_TRUE(TZRVCrypt().Decrypt(stored));
    EXPECT_EQ(TStringList(stored.split("\r\n")).Values("CreditValue"), "321");

    // The replay at the next ready exchange leaves the session that goes on kept.
    fPeer.CloseClient();
    ASSERT_TRUE(WaitUntil([this] { return !fConn.Connected(); }));
    fEvents.clear();
    fPeer.ClearReceived();
    MakeReady();
    ASSERT_TRUE(fPeer.WaitForReason("SESSION_UPDATE"));
    EXPECT_EQ(storedToken(), c_Token);

    uc->Close();
    ASSERT_TRUE(fPeer.WaitForReason("USER_CONNECTION_CLOSED"));
    EXPECT_EQ(TZRVClientConfig().getStoredSession(), "");
}

// The account is stored locally, so this login needs no server: a wrong password opens nothing.
// Reports are neither sent nor stored for a local session.
TEST_F(ClientLink, LocalAccountSessionNeverReportsAndEndsWhenTheServerIsBack) {
    TZRVUserAccount account;
    account.SetAccountName("Local");
    account.SetAccountPassword("secret");
    account.SetCredit(900);
    TZRVLocalAccount store;
    ASSERT_EQ(store.AddAccount(&account), 1);

    TZRVUserConnection* uc = fConn.UserConnection();
    EXPECT_FALSE(uc->OpenLocalAccount("Local", "wrong"));
    EXPECT_FALSE(Saw("Open"));
    ASSERT_TRUE(uc->OpenLocalAccount("Local", "secret"));
    EXPECT_EQ(uc->Session()->SessionType(), stLocalAccount);
    EXPECT_EQ(uc->Session()->Credit()->CreditValue(), 900u);
    ASSERT_TRUE(uc->Session()->Open());
    uc->UpdateSession();
    EXPECT_EQ(TZRVClientConfig().getStoredSession(), "");

    // This Connect is the first link in the test, and bringing it up ends the local session at
    // once. The sync below shows that no session report or close report reached the server.
    Connect(); // the link comes up: the local session ends at once, silently for the server
    EXPECT_FALSE(uc->Connected());
    EXPECT_TRUE(Saw("Close"));
    SyncWithWorkstation();
    for (const char* reason : {"SESSION_UPDATE", "SESSION_STOPPED", "USER_CONNECTION_CLOSED"})
        EXPECT_TRUE(fPeer.ReceivedWithReason(reason).isEmpty()) << reason;
}

TEST_F(ClientLink, AccountRequestsNeedAnAccountAndALink) {
    // Without a ready link, a null account is refused, and a real one fails with the
    // server-required message. A user connection not owned by a TZRVClientConnection fails with
    // its own message.
    TZRVUserConnection* uc = fConn.UserConnection();
    TZRVUserAccount account;
    account.SetAccountName("Nouveau");
    EXPECT_THROW(uc->RequestCreateAccount(nullptr), EZRVError);
    try {
        uc->RequestCreateAccount(&account);
        FAIL();
    } catch (const EZRVError& e) {
        EXPECT_EQ(e.Message(), "Server connection required to perform this action");
    }
    TZRVUserConnection orphan;
    try {
        orphan.RequestUpdateAccount(&account);
        FAIL();
    } catch (const EZRVError& e) {
        EXPECT_EQ(e.Message(), "Owner object is not a TZRVClientConnection type");
    }
    MakeReady();
    uc->RequestCreateAccount(&account);
    TStringList request;
    ASSERT_TRUE(fPeer.WaitForReason("CREATE_ACCOUNT", &request));
    EXPECT_EQ(request.Values("UAt_ANm"), "Nouveau");
    // The account fields come first and the header lines last, so the last line is the reason.
    EXPECT_EQ(request[request.Count() - 1], "MessageReason=CREATE_ACCOUNT"); // header lines come last
    bool created = false;
    fConn.SetOnUserConnectionAccountCreated([&](QObject*) { created = true; });
    fPeer.Send(UserAnswer("CREATE_ACCOUNT", {"Success=-1", "Message="}));
    ASSERT_TRUE(WaitUntil([&] { return created; }));
}

// A refusal raises Fail with the server's text. Success stores the returned password without
// opening a user connection.
TEST_F(ClientLink, PasswordRecoveryAsksTheServer) {
    MakeReady();
    TZRVUserConnection* uc = fConn.UserConnection();
    bool retrieved = false;
    fConn.SetOnUserConnectionPasswordRetrieved([&](QObject*) { retrieved = true; });
    uc->RetrievePassword("Bob", "Ville natale ?", "Brest");
    TStringList request;
    ASSERT_TRUE(fPeer.WaitForReason("RETRIEVE_PASSWORD", &request));
    EXPECT_EQ(request.Values("SecretQuestion"), "Ville natale ?");
    EXPECT_EQ(request.Values("SecretAnswer"), "Brest");
    fPeer.Send(UserAnswer("RETRIEVE_PASSWORD", {"Found=0", "Message=Question ou réponse incorrecte !"}));
    ASSERT_TRUE(WaitUntil([this] { return Saw("Fail"); }));
    EXPECT_EQ(uc->FailMessage(), "Question ou réponse incorrecte !");
    fPeer.Send(UserAnswer("RETRIEVE_PASSWORD", {"Found=-1", "Message=", "AccountPassword=pw"}));
    ASSERT_TRUE(WaitUntil([&] { return retrieved; }));
    EXPECT_EQ(uc->RetrievedPassword(), "pw");
    EXPECT_FALSE(uc->Connected());
}

// ----- framing and hostile input

TEST_F(ClientLink, SplitMessageIsHandledWholeAndOnce) {
    MakeReady();
    TZRVMessageReader* reader = fConn.Reader();
    // A long quiet time keeps the first part pending. Pending equal to cut then shows that the
    // bytes were read but not handed on.
    reader->SetQuietTime(zrvtest::c_EventTimeoutMs); // the rest comes in time, however late
    const QByteArray wire =
        EncodeMessage(zrvtest::Body(Command("SERVER_PING", {"Part=one", "Rest=two"})), TZRVCrypt());
    fPeer.ClearReceived();
    // "Part=one\r\n" is 10 characters long, so cut falls just past that line break.
    const qsizetype cut = wire.indexOf("Part=one\r\n") + 10; // right after a line end
    fPeer.SendRaw(wire.left(cut));
    ASSERT_TRUE(WaitUntil([&] { return reader->Buffer().Pending() == cut; })); // read on its own
    reader->SetQuietTime(1); // the whole is handed on once the rest has come
    fPeer.SendRaw(wire.mid(cut));
    ASSERT_TRUE(fPeer.WaitForReason("SERVER_PING"));
    const QString echo = fPeer.Received().value(0);
    SyncWithWorkstation();
    // The split message is echoed once, not once per part, and the sync ping's echo follows it.
    ASSERT_EQ(fPeer.Received().size(), 2); // the split message's echo, then the plain ping's
    EXPECT_TRUE(echo.endsWith("Rest=two\r\n"));
}

TEST_F(ClientLink, GarbageAndHugeMessagesDoNotHurtTheLink) {
    MakeReady();
    // 2 MiB of bytes with no marker, then a marker-led message with a 5 MiB value and a final line
    // break. Both must be dropped with a log line while the buffer's tail stays within
    // c_DefaultMaxTail.
    fPeer.SendRaw(QByteArray(2 * 1024 * 1024, 'z'));
    fPeer.SendRaw("#ZRV2_SC_DATA#Huge=" + QByteArray(5 * 1024 * 1024, 'y'));
    fPeer.SendRaw(QByteArray("\r\n"));
    ASSERT_TRUE(WaitUntil([this] { return Log().contains("dropped"); }, 10000));
    EXPECT_LE(fConn.Reader()->Buffer().Pending(), TZRVReceiveBuffer::c_DefaultMaxTail);
    fPeer.ClearReceived();
    // A normal ping still gets its echo, so the link survived the oversized input.
    fPeer.Send(Command("SERVER_PING"));
    EXPECT_TRUE(fPeer.WaitForReason("SERVER_PING"));
    EXPECT_TRUE(fConn.Connected());
}

TEST_F(ClientLink, ServerAddressRules) {
    // The address starts empty and keeps the exact text it was given. After ShutDownConnection,
    // Send returns false.
    EXPECT_EQ(fConn.ServerAddress(), "");
    fConn.SetServerAddress("127.0.0.1"); // an ordinary address is a host name to resolve
    EXPECT_EQ(fConn.ServerAddress(), "127.0.0.1");
    fConn.SetServerAddress("localhost");
    EXPECT_EQ(fConn.ServerAddress(), "localhost");
    Connect();
    fConn.ShutDownConnection();
    ASSERT_TRUE(WaitUntil([this] { return !fConn.Connected(); }));
    EXPECT_FALSE(fConn.Send("MessageID=CLIENT_CONNECTION\r\n"));
}

// A failed connect raises OnSocketError exactly once, runs the disconnect path that raises
// Disconnect, and logs the handler chain in the form checked below.
TEST_F(ClientLink, ConnectFailureRunsTheDisconnectPathAndIsLogged) {
    fConn.SetServerPort(1); // nothing listens there
    int errors = 0;
    fConn.SetOnSocketError([&](QObject*) { ++errors; });
    fConn.OpenConnection();
    ASSERT_TRUE(WaitUntil([&] { return errors == 1; }));
    EXPECT_TRUE(Saw("Disconnect"));
    EXPECT_TRUE(Log().contains("/Connect;ZRVClientConnection;TZRVClientConnection.SocketErrorHandler;"
                               "Call SocketDisconnectHandler and Exit;"));
}

// While disconnected, a change only raises the event. Once connected, it also sends
// CLIENT_SHUTDOWN_STATE with NewState 0 for false.
TEST_F(ClientLink, ShutdownStateIsReportedWhenConnected) {
    int changes = 0;
    fConn.SetOnShutdownStateChange([&](QObject*) { ++changes; });
    fConn.SetShuttedDown(true); // disconnected: only the event
    EXPECT_EQ(changes, 1);
    Connect();
    fConn.SetShuttedDown(false);
    TStringList state;
    ASSERT_TRUE(fPeer.WaitForReason("CLIENT_SHUTDOWN_STATE", &state));
    EXPECT_EQ(state.Values("NewState"), "0");
    EXPECT_EQ(changes, 2);
}

} // namespace

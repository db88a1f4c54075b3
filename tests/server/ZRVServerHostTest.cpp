// The serve host: its objects, its settings, its lines per workstation event, and its clean stop
// on a signal with every session written back, and the operator's work on its database worker.

#include "ZRVServerHost.h"

#include "ZRVOperatorService.h"
#include "ZRVServerConfig.h"
#include "ZRVUserTicket.h"

#include "kernel/ZRVServerTestFixture.h"
#include "support/Files.h"

#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <sys/resource.h>

using namespace zrvtest;

namespace {

// Each test gets its own temporary folder for the database, the log and the link folder, and reads
// the host's printed lines from fOutput.
class ServerHost : public ::testing::Test {
protected:
    TempRegistry fRegistry;
    QTemporaryDir fDir;
    QString fOutput;
    // The host writes its lines through fOut into fOutput; the stream buffers, so Printed flushes
    // it before every look.
    QTextStream fOut{&fOutput};

    // Port 0 lets the host pick its port, which the tests read back from ServerPort() after Start.
    TZRVServeOptions Options() const {
        TZRVServeOptions options;
        options.DataBase = fDir.filePath("cafe.db");
        options.LogFile = fDir.filePath("server.lgf");
        options.Port = 0;
        options.DiscoveryPort = 0;
        options.LinkFolder = fDir.filePath("link");
        options.ClearLinks = {"127.0.0.1"};
        return options;
    }
    // Polls until the text appears, flushing each time, because the host prints in response to
    // network events that come later.
    bool Printed(const QString& aText) {
        return WaitUntil([&] {
            fOut.flush();
            return fOutput.contains(aText);
        });
    }
};

TEST_F(ServerHost, ServesWithTheServerSettingsAndStopsOnASignalWritingSessionsBack) {
    // Settings written through TZRVServerConfig before Start are the ones the host serves with:
    // MaxPcs 3 shows up as MaxConnections 3.
    TZRVServerConfig config;
    config.SetOthers_MaxPcs(3);
    config.SetOthers_CompanyName("Café du port");
    config.SetAutoDBUpdateSession(false);

    TZRVServerHost host(Options(), fOut);
    bool stopped = false;
    host.SetOnStopped([&] { stopped = true; });
    // Must come before raising SIGTERM below; otherwise the signal would end the test process
    // rather than stop the host.
    host.CatchStopSignals();
    host.Start();
    EXPECT_EQ(host.Server()->MaxConnections(), 3);
    EXPECT_TRUE(host.Jobs().Automatic()); // the hourly credit, bonus and cleaning
    EXPECT_EQ(host.Jobs().DB(), &host.DataBase());
    EXPECT_TRUE(QFile::exists(fDir.filePath("cafe.db")));

    // A ticket to log in with, made on the host's own database.
    TZRVDataBase& db = host.DataBase();
    TZRVUserAccount owner;
    owner.SetAccountName("gerant");
    owner.SecretQuestion()->SetQuestion("Ville natale ?");
    owner.Group()->SetGroupID(1);
    ASSERT_TRUE(db.AddAccount(&owner));
    TZRVUserTicket ticket;
    ticket.SetCode("TICKET01");
    ticket.SetCredit(3600);
    ticket.Group()->SetGroupName("Default");
    ASSERT_TRUE(db.AddTicket(&ticket, owner.AccountID(), false));

    Workstation ws(quint16(host.Server()->ServerPort()), "PC01");
    ASSERT_TRUE(ws.ConnectReady());
    EXPECT_EQ(ws.Conn().ServerInfos().Values("CompanyName"), "Café du port");
    ws.User().OpenTicket("TICKET01");
    ASSERT_EQ(ws.Outcome("Open"), "Open");
    ws.Session().SetAutoChangeCredit(false);
    ASSERT_TRUE(ws.Session().Open());
    // The workstation reports 1800 s left from the 3600 s ticket; the server must store that
    // figure when it stops.
    ws.Session().Credit()->SetCreditValue(1800);
    ws.User().UpdateSession();
    EXPECT_TRUE(Printed("slot 1 127.0.0.1 PC01: logged in with ticket TICKET01"));
    EXPECT_TRUE(Printed("slot 1 127.0.0.1 PC01: session started"));
    TZRVUserSession* copy = host.Server()->GetConnection(1)->UserConnection()->Session();
    // The server-side copy gets a long change interval, so nothing on the server changes the
    // reported 1800 s before the stop.
    copy->SetChangeInterval(3600000);
    ASSERT_TRUE(WaitUntil([&] { return copy->Credit()->CreditValue() == 1800; }));

    // raise delivers SIGTERM to this very process; the host caught it, so the test goes on and
    // waits for the stopped callback.
    std::raise(SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return stopped; }));
    EXPECT_FALSE(host.Server()->Active());
    EXPECT_FALSE(host.Jobs().Automatic());
    EXPECT_TRUE(ws.WaitFor("Disconnect"));
    EXPECT_TRUE(Printed("logged out (ticket TICKET01)"));
    // 1800 s in the database shows the session was written back during the stop; the server log is
    // shown if it was not.
    EXPECT_EQ(db.ReadTicket(uint32_t(db.TicketExists("TICKET01")))->Credit(), 1800u)
        << zrvtest::ReadFile(fDir.filePath("server.lgf")).toStdString();
    for (const char* line :
         {"slot 1 127.0.0.1: connected", "slot 1 127.0.0.1 PC01: ready", "zrv2server: stopping"})
        EXPECT_TRUE(fOutput.contains(line)) << line;
}

TEST_F(ServerHost, LinesTellOnlyWhatHappenedAndTheTrustSettingsApply) {
    TZRVServerConfig config;
    config.SetGuess_FirstDelay(5);
    config.SetGuess_LockOut(60);
    config.SetAccountCreations(7);
    config.SetSessionCountTolerance(12);
    TZRVServerHost host(Options(), fOut);
    host.Start();
    EXPECT_EQ(host.Server()->GuessThrottle()->Settings().FirstDelayMs, 5);
    EXPECT_EQ(host.Server()->GuessThrottle()->Settings().LockOutSecs, 60);
    // FreeFailures was not set, so 3 comes from the host's own default.
    EXPECT_EQ(host.Server()->GuessThrottle()->Settings().FreeFailures, 3);
    // AccountCreations 7 becomes the creation throttle's free count, with a window of 3600 s.
    EXPECT_EQ(host.Server()->AccountCreationThrottle()->Settings().FreeFailures, 7);
    EXPECT_EQ(host.Server()->AccountCreationThrottle()->Settings().WindowSecs, 3600);
    EXPECT_EQ(host.Server()->SessionCountTolerance(), 12u);
    const quint16 port = quint16(host.Server()->ServerPort());
    {
        Workstation ws(port, "PC01");
        ASSERT_TRUE(ws.ConnectReady());
        ws.User().OpenTicket("NOPE");
        ASSERT_EQ(ws.Outcome("Open"), "Fail:Ticket introuvable");
        EXPECT_TRUE(Printed("slot 1 127.0.0.1 PC01: login refused (Ticket introuvable)"));
        ws.Conn().ShutDownConnection();
        ASSERT_TRUE(Printed("slot 1 127.0.0.1 PC01: disconnected"));
    }
    // The output is cleared so the checks below see only what the next peer causes.
    fOutput.clear();
    RawPeer next(port);
    ASSERT_TRUE(next.Connected());
    EXPECT_TRUE(Printed("slot 1 127.0.0.1: connected"));
    // The new peer reuses slot 1, and nothing from the earlier workstation, neither its name nor
    // its login, is carried over.
    EXPECT_FALSE(fOutput.contains("PC01"));
    EXPECT_FALSE(fOutput.contains("logged in"));
}

TEST_F(ServerHost, RefusesADataBaseThatIsNotOne) {
    QFile notADataBase(fDir.filePath("cafe.db"));
    ASSERT_TRUE(notADataBase.open(QIODevice::WriteOnly));
    // The file exists but is not a database, and Start must throw EZRVError rather than serve on
    // it.
    notADataBase.write("this is a letter, not a database");
    notADataBase.close();
    TZRVServerHost host(Options(), fOut);
    EXPECT_THROW(host.Start(), EZRVError);
}

TEST_F(ServerHost, ADiscoveryPortTakenIsAStartUpErrorWithItsReason) {
    QUdpSocket taken;
    // DontShareAddress keeps the port exclusive, so the host's own bind on it has to fail.
    ASSERT_TRUE(taken.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    TZRVServeOptions options = Options();
    options.DiscoveryPort = taken.localPort();
    TZRVServerHost host(options, fOut);
    try {
        host.Start();
        FAIL() << "started without discovery";
    } catch (const EZRVError& e) {
        EXPECT_TRUE(e.Message().startsWith(
            QStringLiteral("Unable to answer workstation discovery on UDP port %1: ").arg(taken.localPort())))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(host.Server()->Active());
    fOut.flush();
    // Start threw before serving, so the server is inactive and no "serving" line was printed.
    EXPECT_FALSE(fOutput.contains("serving")); // no banner for a server that does not serve
}

TEST_F(ServerHost, SignalsThatCannotBeCaughtAreAStartUpErrorWithTheirReason) {
    TZRVServerHost host(Options(), fOut);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit drops to 0 while the hard limit stays, so the limit can be raised back to its
    // old value afterwards.
    const rlimit none{0, limit.rlim_max}; // no descriptor left for the signal pipe
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    QString reason;
    try {
        host.CatchStopSignals();
        // The limit is restored on this path too, so later expectations and teardown run with
        // descriptors available.
        setrlimit(RLIMIT_NOFILE, &limit);
    } catch (const EZRVError& e) {
        setrlimit(RLIMIT_NOFILE, &limit); // first: the sanitizers' checks need descriptors too
        reason = e.Message();
    }
    EXPECT_TRUE(reason.startsWith("Unable to catch SIGINT and SIGTERM")) << reason.toStdString();
    EXPECT_TRUE(reason.contains("open files")) << reason.toStdString();
}

} // namespace

namespace {

TEST_F(ServerHost, RunsTheOperatorServiceOnTheDataBaseWorker) {
    TZRVServerHost host(Options(), fOut);
    host.Start();
    QObject dashboard;
    QThread* ranOn = nullptr;
    std::optional<TZRVDataBaseOutcome<QString>> outcome;
    // dashboard is the context object for the answer; the work lambda runs with the host's
    // database.
    host.RunOnDataBase<QString>(
        &dashboard,
        [&ranOn](TZRVDataBase& aDb) {
            ranOn = QThread::currentThread();
            // Looking up "default" returns the group named "Default".
            return TZRVOperatorService(aDb).FindGroup("default").Name;
        },
        [&](TZRVDataBaseOutcome<QString> aOutcome) { outcome = aOutcome; });
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->Ok()) << outcome->Error.toStdString();
    EXPECT_EQ(*outcome->Value, "Default");
    // The work ran on a thread other than the test's own.
    EXPECT_NE(ranOn, QThread::currentThread());
}

// A machine name is the workstation's own text: its escape sequences (a window title, a cleared
// line) reach the operator's terminal and the log shown, not run.
TEST_F(ServerHost, AMachineNameIsShownWithItsControlCharactersEscaped) {
    TZRVServerHost host(Options(), fOut);
    host.Start();
    Workstation ws(quint16(host.Server()->ServerPort()), "PC\x1b]0;pwned\x07\x1b[2K");
    ASSERT_TRUE(ws.ConnectReady());
    EXPECT_TRUE(Printed("slot 1 127.0.0.1 PC\\x1b]0;pwned\\x07\\x1b[2K: ready")) << fOutput.toStdString();
    EXPECT_FALSE(fOutput.contains(QChar(0x1b)));
    // RemoteHost here holds the workstation's name, so the log file has to escape it just as the
    // printed lines do.
    host.Logger().LogError("The workstation " + host.Server()->GetConnection(1)->RemoteHost() + " is late",
                           "u", "r", "a");
    QFile log(fDir.filePath("server.lgf"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("The workstation PC\\x1b]0;pwned\\x07\\x1b[2K is late")) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x1b)));
}

// A ping every millisecond with a time-out of -1 would drop every workstation: the host serves
// with the defaults instead, and its log says why.
TEST_F(ServerHost, AbsurdSettingsGiveWayToTheirDefaults) {
    TZRVServerConfig config;
    // A 1 ms ping interval, a -1 time-out and 0 machines all fall back to 120000, 60000 and 10.
    config.SetServerPingInterval(1);
    config.SetServerPingTimeOut(-1);
    config.SetOthers_MaxPcs(0);
    TZRVServerHost host(Options(), fOut);
    host.Start();
    EXPECT_EQ(host.Server()->ServerPingInterval(), 120000u);
    EXPECT_EQ(host.Server()->ServerPingTimeOut(), 60000u);
    EXPECT_EQ(host.Server()->MaxConnections(), 10);
    QFile log(fDir.filePath("server.lgf"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log line names the setting, the value it held, the range it must fall in, and the
    // default that applies.
    EXPECT_TRUE(text.contains("ServerPingTimeOut holds -1, not 1000 to 3600000: its default 60000 applies"))
        << text.toStdString();
}

} // namespace

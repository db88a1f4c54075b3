// zrvload: connects N simulated workstations (the real workstation connection) to a running
// zrv2server, logs each in with a ticket of its own, sends session reports, and prints the login
// round trip and the server's resident memory next to a bare TCP echo round trip measured in the
// same run, against an echo child process while the same workstations are connected.

#include "Bench.h"

#include "ZRVClientConnection.h"
#include "ZRVCrypt.h"
#include "ZRVDataBase.h"
#include "ZRVEnrolments.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace {

// Runs a nested event loop that checks the condition every millisecond and stops on success or
// after aTimeoutMs. It returns the final check, so a timeout yields false unless the condition
// came true at the last moment.
bool WaitUntil(const std::function<bool()>& aCondition, int aTimeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (aCondition())
            loop.quit();
    });
    QTimer::singleShot(aTimeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    // A condition that already holds returns without entering the loop.
    if (!aCondition())
        loop.exec();
    return aCondition();
}

// The value at fraction aRank (0.5, 0.99) of the sorted samples.
double Percentile(QList<double> aSamples, double aRank) {
    if (aSamples.isEmpty())
        return 0;
    std::sort(aSamples.begin(), aSamples.end());
    // Nearest rank, rounded. With 5 samples, rank 0.5 gives 0.5*4+0.5 = 2.5, which is index 2 (the
    // median), and rank 0.99 gives 4.46, which is index 4 (the largest). The list is taken by
    // value, so sorting leaves the caller's copy alone.
    return aSamples[qsizetype(aRank * double(aSamples.size() - 1) + 0.5)];
}

// The resident memory of a process in kilobytes, 0 when it cannot be read.
long ResidentKB(qint64 aPid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(aPid));
    // A pid of 0 (no --server-pid) gives 0 without reading, which the report treats as unknown.
    if (aPid <= 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QString TicketCode(int aIndex) {
    // For example, 7 gives LOAD0007, padded to four digits.
    return QStringLiteral("LOAD%1").arg(aIndex, 4, 10, QLatin1Char('0'));
}

// A sold ticket of an hour per workstation, and the employee account that owns them.
void PrepareTickets(const QString& aDataBase, int aCount) {
    TZRVDataBase db;
    db.SetDBName(aDataBase);
    db.Open();
    // A result of 0 means the account is absent; a nonzero result is used as the owner ID passed
    // to AddTicket.
    if (db.AccountExists(QStringLiteral("zrvload")) == 0) {
        TZRVUserAccount owner;
        owner.SetAccountName(QStringLiteral("zrvload"));
        owner.SetAccountPassword(QStringLiteral("zrvload"));
        owner.SecretQuestion()->SetQuestion(QStringLiteral("Quelle est votre ville natale ?"));
        owner.Group()->SetGroupID(1);
        if (!db.AddAccount(&owner))
            throw EZRVError(QStringLiteral("The account zrvload could not be created"));
    }
    // Looked up again so that a just-created account also yields its ID.
    const uint32_t owner = uint32_t(db.AccountExists(QStringLiteral("zrvload")));
    for (int i = 1; i <= aCount; ++i) {
        // Existing tickets are reused, so repeated runs against the same database skip creation.
        if (db.TicketExists(TicketCode(i)) == 0) {
            TZRVUserTicket ticket;
            ticket.SetCode(TicketCode(i));
            ticket.SetCredit(3600);
            ticket.SetDaysAllowed(30);
            ticket.Group()->SetGroupName(QStringLiteral("Default"));
            if (!db.AddTicket(&ticket, owner, false))
                throw EZRVError(QStringLiteral("The ticket %1 could not be created").arg(TicketCode(i)));
        }
        // The result of TicketExists serves as the ID for ReadTicket.
        auto ticket = db.ReadTicket(uint32_t(db.TicketExists(TicketCode(i))));
        if (ticket->Credit() < 3600) // a ticket of an earlier run gets its hour back
            db.AddRecordCredit(stTicket, ticket->TicketID(), 3600 - ticket->Credit());
        // Every ticket, new or reused, is marked active with an activation date of now and written
        // back.
        ticket->SetActive(true);
        ticket->SetActivationDate(Now());
        db.UpdateTicket(ticket.get());
    }
    db.Close();
}

// The bare TCP echo the login is measured against: a child process (this program again, with
// --echo-server) that sends back whatever it receives, so that each round trip crosses two
// processes as a login does.
int ServeEcho() {
    QTcpServer echo;
    // Port 0 lets the system pick a free port, which is printed below for the parent.
    if (!echo.listen(QHostAddress::LocalHost, 0))
        return 1;
    QObject::connect(&echo, &QTcpServer::newConnection, &echo, [&echo] {
        while (QTcpSocket* peer = echo.nextPendingConnection()) {
            // Disables Nagle's algorithm so that small echoes are not held back.
            peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Everything available is written straight back, so one message may return in pieces;
            // the client counts bytes instead of waiting for a single read.
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->write(peer->readAll()); });
            QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    // The parent learns the port from the first line, and ends the echo by closing its input.
    std::printf("%u\n", unsigned(echo.serverPort()));
    std::fflush(stdout);
    // read returns 0 at end of input, once the parent closes its write channel. The notifier is
    // then disabled so it does not fire again, and the event loop ends. Other input is read and
    // dropped.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&input] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

class TEchoChild {
public:
    TEchoChild() {
        // Stderr passes through to ours, while stdout stays readable for the port line.
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--echo-server")});
    }
    ~TEchoChild() {
        // Closing the child's input ends ServeEcho; after 3 s the child is killed instead.
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(3000))
            fProcess.kill();
    }
    // The port it listens on, 0 when it did not start.
    quint16 Port() {
        // Stops waiting at the port line or at the child's exit, whichever comes first, or after
        // 10 s.
        WaitUntil([&] { return fProcess.canReadLine() || fProcess.state() == QProcess::NotRunning; }, 10000);
        return fProcess.canReadLine() ? quint16(fProcess.readLine().trimmed().toUInt()) : 0;
    }

private:
    QProcess fProcess;
};

// Round trips of a message the size of a login request through the echo child on loopback.
QList<double> EchoRoundTrips(quint16 aPort, int aCount) {
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, aPort);
    if (!WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 3000))
        return {};
    SetLinkSocketOptions(client);
    const QByteArray request = EncodeMessage(
        TStringList({c_msgid_UserConnection, c_msgreason_GetTicket, "TicketCode=LOAD0001"}).Text(),
        TZRVCrypt());
    QList<double> samples;
    QEventLoop loop;
    qint64 received = 0;
    // Pieces accumulate until at least as many bytes as were sent have come back; only the count
    // matters, and the content is not parsed.
    QObject::connect(&client, &QTcpSocket::readyRead, &loop, [&] {
        received += client.readAll().size();
        if (received >= request.size())
            loop.quit();
    });
    // A disconnect also ends the wait; the loop condition then stops further sends.
    QObject::connect(&client, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    for (int i = 0; i < aCount && client.state() == QAbstractSocket::ConnectedState; ++i) {
        QElapsedTimer clock;
        clock.start();
        received = 0;
        client.write(request);
        loop.exec();
        // Each sample is one write plus its full echo, in seconds; for example, 45 µs gives
        // 4.5e-5.
        samples << double(clock.nsecsElapsed()) / 1e9;
    }
    return samples;
}

// The defaults match those of the command-line options.
struct TLoad {
    int Count = 255;
    QString Host = QStringLiteral("127.0.0.1");
    quint16 Port = 12345;
    int Reports = 3;
    // 0 leaves the server's memory unknown.
    qint64 ServerPid = 0;
    bool Burst = false;
    // The server's link folder: every link encrypted, each workstation enrolling with a code made
    // there; empty: clear links (the server allowing 127.0.0.1 one).
    QString LinkFolder;
    // Each workstation's own link folder is created under this one, named after its machine.
    QString KeysFolder;
};

class TWorkstation {
public:
    TWorkstation(const TLoad& aLoad, int aIndex) {
        fConn.SetServerAddress(aLoad.Host);
        fConn.SetServerPort(aLoad.Port);
        // Machine names run from LOAD001 to LOAD255 with three digits, apart from the four-digit
        // ticket codes.
        fConn.Machine()->SetMachineName(QStringLiteral("LOAD%1").arg(aIndex, 3, 10, QLatin1Char('0')));
        fConn.SetClearLink(aLoad.LinkFolder.isEmpty());
        // Without a link folder the link stays clear; with one, each workstation gets its own key
        // folder and an enrolment code made in the server's link folder.
        if (!aLoad.LinkFolder.isEmpty()) {
            fConn.SetLinkFolder(aLoad.KeysFolder + u'/' + fConn.Machine()->MachineName());
            fConn.SetEnrolmentCode(TZRVEnrolments(aLoad.LinkFolder).NewCode());
        }
        // The login time runs from LogIn's clock start to this callback and stays -1 until it
        // fires.
        fConn.SetOnUserConnectionOpen(
            [this](QObject*) { fLoginSeconds = double(fClock.nsecsElapsed()) / 1e9; });
        // The secret question list is the answer to the RequestSQList sent at the end of Report.
        fConn.SetOnSecretQuestionListAvailable([this](QObject*) { fAnswered = true; });
    }
    TZRVClientConnection& Conn() { return fConn; }
    void LogIn(const QString& aCode) {
        fClock.start();
        fConn.UserConnection()->OpenTicket(aCode);
    }
    bool LoggedIn() const { return fLoginSeconds >= 0 && fConn.UserConnection()->Connected(); }
    double LoginSeconds() const { return fLoginSeconds; }
    // Session reports, then a request whose answer tells that the server has taken them.
    void Report(int aReports) {
        TZRVUserSession* session = fConn.UserConnection()->Session();
        // With automatic changes off, the credit moves only by the values set below: 3540, 3480
        // and 3420 for three reports.
        session->SetAutoChangeCredit(false);
        session->Open();
        for (int i = 0; i < aReports; ++i) {
            session->Credit()->SetCreditValue(3600 - 60 * uint32_t(i + 1));
            fConn.UserConnection()->UpdateSession();
        }
        // Cleared before the request so that an earlier answer does not count.
        fAnswered = false;
        fConn.RequestSQList();
    }
    bool Answered() const { return fAnswered; }

private:
    TZRVClientConnection fConn;
    QElapsedTimer fClock;
    double fLoginSeconds = -1;
    bool fAnswered = false;
};

// True on an empty vector, but Count is at least 1.
template <class F> bool All(const std::vector<std::unique_ptr<TWorkstation>>& aWs, F&& aTest) {
    return std::all_of(aWs.begin(), aWs.end(), [&](const auto& w) { return aTest(*w); });
}

int Run(const TLoad& aLoad) {
    TEchoChild echoChild;
    const quint16 echoPort = echoChild.Port();
    if (echoPort == 0) {
        std::fprintf(stderr, "zrvload: the echo child did not start\n");
        return 1;
    }
    // Taken before any workstation connects, so the difference covers their connections, logins
    // and sessions.
    const long before = ResidentKB(aLoad.ServerPid);

    std::vector<std::unique_ptr<TWorkstation>> workstations;
    for (int i = 1; i <= aLoad.Count; ++i) {
        workstations.push_back(std::make_unique<TWorkstation>(aLoad, i));
        // All connections are opened first, then readiness is awaited together for up to 60 s.
        workstations.back()->Conn().OpenConnection();
    }
    if (!WaitUntil([&] { return All(workstations, [](TWorkstation& w) { return w.Conn().Ready(); }); },
                   60000)) {
        std::fprintf(stderr, "zrvload: not every workstation got ready (is the table large enough?)\n");
        return 1;
    }
    // The baseline, taken while the same workstations are connected.
    const QList<double> echo = EchoRoundTrips(echoPort, 1000);
    if (echo.isEmpty()) {
        std::fprintf(stderr, "zrvload: the echo child did not answer\n");
        return 1;
    }
    // One login at a time gives the round trip; all at once, how a burst is served.
    for (int i = 0; i < aLoad.Count; ++i) {
        TWorkstation& w = *workstations[size_t(i)];
        w.LogIn(TicketCode(i + 1));
        // A login that misses its 10 s moves on; the overall wait below catches it.
        if (!aLoad.Burst)
            WaitUntil([&] { return w.LoggedIn(); }, 10000);
    }
    if (!WaitUntil([&] { return All(workstations, [](TWorkstation& w) { return w.LoggedIn(); }); }, 60000)) {
        std::fprintf(stderr, "zrvload: not every workstation logged in\n");
        return 1;
    }
    for (auto& w : workstations)
        w->Report(aLoad.Reports);
    // The result is ignored, so memory is read even if some answers are missing.
    WaitUntil([&] { return All(workstations, [](TWorkstation& w) { return w.Answered(); }); }, 60000);
    const long after = ResidentKB(aLoad.ServerPid);

    QList<double> logins;
    for (const auto& w : workstations)
        logins << w->LoginSeconds();
    std::printf("%d workstations logged in with a ticket (%s), %d session reports each, %s links\n",
                aLoad.Count, aLoad.Burst ? "all at once" : "one at a time", aLoad.Reports,
                aLoad.LinkFolder.isEmpty() ? "clear" : "encrypted (TLS, enrolled)");
    std::printf("bare TCP echo: another process, %lld round trips while the workstations are connected\n",
                (long long)echo.size());
    zrvbench::PrintRatio("login round trip p50", Percentile(logins, 0.5), "bare TCP echo p50",
                         Percentile(echo, 0.5));
    zrvbench::PrintRatio("login round trip p99", Percentile(logins, 0.99), "bare TCP echo p99",
                         Percentile(echo, 0.99));
    // For example, 20000 kB before and 40400 kB after with 255 workstations gives 80.0 kB each and
    // a ratio of 2.02.
    if (before > 0)
        std::printf("server resident memory: %ld kB before, %ld kB with %d workstations (%.1f kB each), "
                    "ratio %.2f\n",
                    before, after, aLoad.Count, double(after - before) / aLoad.Count,
                    double(after) / double(before));
    else
        std::printf("server resident memory: unknown (give --server-pid)\n");

    // Closing the user connections sends the logouts, and the wait below gives them up to 3 s to
    // leave the sockets before the workstations are destroyed on return.
    for (auto& w : workstations)
        w->Conn().UserConnection()->Close();
    // The logouts leave before the links go.
    WaitUntil(
        [&] {
            return All(workstations, [](TWorkstation& w) { return w.Conn().Socket()->bytesToWrite() == 0; });
        },
        3000);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zrvload"));
    // The simulated workstations keep their settings apart from any real one.
    QTemporaryDir settings;
    // Set before any workstation connection exists; the folder is removed when main returns.
    qputenv("ZRV_REGISTRY_DIR", settings.path().toUtf8());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Connects simulated workstations to a running zrv2server, logs each in with a ticket, sends session "
        "reports, and prints the login round trip and the server's memory against a bare TCP echo."));
    parser.addHelpOption();
    const QCommandLineOption database(
        QStringLiteral("database"), QStringLiteral("The server's database, where the tickets are prepared."),
        QStringLiteral("file"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Workstations, 1 to 255. Default: 255."),
                                   QStringLiteral("n"), QStringLiteral("255"));
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Server address. Default: 127.0.0.1."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port. Default: 12345."),
                                  QStringLiteral("port"), QStringLiteral("12345"));
    const QCommandLineOption reports(QStringLiteral("reports"),
                                     QStringLiteral("Session reports per workstation. Default: 3."),
                                     QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption pid(QStringLiteral("server-pid"),
                                 QStringLiteral("The server's process, for its resident memory."),
                                 QStringLiteral("pid"));
    // The child mode, checked right after parsing, so the child skips the ticket setup and the
    // --database requirement.
    const QCommandLineOption echoServer(
        QStringLiteral("echo-server"),
        QStringLiteral("Serves the bare TCP echo (started by zrvload itself)."));
    const QCommandLineOption burst(
        QStringLiteral("burst"),
        QStringLiteral("Logs every workstation in at once instead of one at a time."));
    const QCommandLineOption links(
        QStringLiteral("link-folder"),
        QStringLiteral("The server's link folder (beside its database: <folder>/link): every link encrypted, "
                       "each workstation enrolled with a code made there. Without it the links are clear "
                       "(serve --clear-link 127.0.0.1)."),
        QStringLiteral("folder"));
    parser.addOptions({database, count, host, port, reports, pid, burst, echoServer, links});
    parser.process(app);
    if (parser.isSet(echoServer))
        return ServeEcho();

    TLoad load;
    // toInt gives 0 on text that is not a number, which clamps to 1 workstation; reports are
    // clamped to 0 through 100.
    load.Count = std::clamp(parser.value(count).toInt(), 1, 255);
    load.Host = parser.value(host);
    load.Port = quint16(parser.value(port).toUInt());
    load.Reports = std::clamp(parser.value(reports).toInt(), 0, 100);
    load.ServerPid = parser.value(pid).toLongLong();
    load.Burst = parser.isSet(burst);
    load.LinkFolder = parser.value(links);
    // The keys folder lives until main returns, which covers all of Run.
    QTemporaryDir keys;
    load.KeysFolder = keys.path();
    if (!parser.isSet(database)) {
        std::fprintf(stderr, "zrvload: --database is required (the server's database file)\n");
        return 2;
    }
    // An EZRVError from the ticket setup or from the run ends the program with 1.
    try {
        PrepareTickets(parser.value(database), load.Count);
        return Run(load);
    } catch (const EZRVError& e) {
        std::fprintf(stderr, "zrvload: %s\n", qPrintable(e.Message()));
        return 1;
    }
}

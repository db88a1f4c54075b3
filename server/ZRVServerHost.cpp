/*
 * Runs the headless server host. Start opens the database on the host's own connection, hands it
 * to the database worker and builds the listener. It configures the listener from the server
 * settings with the command line's values first, wires each listener event to one printed line,
 * opens it, and then turns on the automatic jobs. Stop closes the listener, waits for its
 * write-backs to settle, then posts an empty job so fOnStopped runs after every earlier piece of
 * database work. fCustomers is filled at login and emptied at logout, and SIGINT and SIGTERM reach
 * Stop through a socket pair watched on the event loop.
 */
#include "ZRVServerHost.h"

#include "ZRVServerClaims.h"
#include "ZRVServerConfig.h"
#include "ZRVUserSession.h"
#include "ZRVWriteBackJournal.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The self-pipe of the stop signals: the handler only writes a byte, the event loop does the rest.
int sSignalPipe[2] = {-1, -1};

// Only write is called here, which may be used inside a signal handler; the byte's value carries
// nothing, and a failed write is ignored because nothing more can be done in a handler.
void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(sSignalPipe[1], &byte, 1);
}

// Whether both signals now go to aHandler.
bool SetStopHandler(void (*aHandler)(int)) {
    // SA_RESTART restarts system calls the signal interrupts instead of failing them with EINTR;
    // if SIGINT succeeds but SIGTERM fails, SIGINT stays installed and false is returned.
    struct sigaction action = {};
    action.sa_handler = aHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// errno is read here, so this must be called right after the failing socketpair or sigaction.
[[noreturn]] void RaiseSignalError() {
    throw EZRVError(QStringLiteral("Unable to catch SIGINT and SIGTERM, so sessions could not be written "
                                   "back on stop: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

TZRVServerHost::TZRVServerHost(TZRVServeOptions aOptions, QTextStream& aOut, QObject* aOwner)
    : QObject(aOwner), fOptions(std::move(aOptions)), fOut(aOut) {}

// Teardown runs from the users to what they use: the listener, then the worker, then the database.
TZRVServerHost::~TZRVServerHost() {
    fServer.reset(); // the listener's last write-backs wait in its journal if the worker cannot land them
    fWorker.Stop();
    fDb.Close();
    // Only a host that caught the signals undoes them, and the default handlers come back before
    // the pair is closed.
    if (fSignalNotifier) {
        SetStopHandler(SIG_DFL);
        ::close(sSignalPipe[0]);
        ::close(sSignalPipe[1]);
        // The descriptors are marked closed again so the pair no longer names numbers the system
        // may hand out anew.
        sSignalPipe[0] = sSignalPipe[1] = -1;
    }
}

// The database is open before the worker gets it, and the worker runs before the listener that
// posts to it. A throw from here leaves the rest to the destructor.
void TZRVServerHost::Start() {
    fLogger.SetLogFile(fOptions.LogFile); // the log's start line; its stop line comes when the host goes
    fDb.SetDBName(fOptions.DataBase);
    fDb.SetPassword(fOptions.DataBasePassword);
    fDb.Open();
    fWorker.SetDataBase(fDb);
    fWorker.Start();
    fServer = std::make_unique<TZRVServerConnection>();
    Configure();
    AttachEvents();
    fServer->Open();
    // A discovery problem does not make Open throw, so it is checked here; the listener is closed
    // before raising.
    if (!fServer->DiscoveryError().isEmpty()) {
        const QString reason = fServer->DiscoveryError();
        fServer->Close();
        throw EZRVError(QStringLiteral("Unable to answer workstation discovery on UDP port %1: %2")
                            .arg(fOptions.DiscoveryPort)
                            .arg(reason));
    }
    fJobs.SetDB(&fDb);
    fJobs.SetWorker(&fWorker);
    fJobs.SetErrorLogger(&fLogger);
    // Zero or a negative interval keeps the jobs' own interval.
    if (fOptions.JobsInterval > 0)
        fJobs.SetInterval(fOptions.JobsInterval);
    // The jobs start only after the listener opened, so a start that throws never runs them.
    fJobs.SetAutomatic(true);
    fOut << QStringLiteral("zrv2server: serving %1 on port %2 (discovery on UDP %3), %4 workstations at most")
                .arg(fOptions.DataBase)
                .arg(fServer->ServerPort())
                .arg(fServer->DiscoveryPort())
                .arg(fServer->MaxConnections())
         << Qt::endl;
}

// The listener takes the server settings, the command line's choices first.
void TZRVServerHost::Configure() {
    TZRVServerConfig config;
    config.SetErrorLogger(&fLogger); // a setting out of its range is logged
    fServer->SetDataBase(&fWorker);
    fServer->SetErrorLogger(&fLogger);
    // A negative option takes Others_MaxPcs; the count must fit the uint8_t slot number, so 300
    // becomes 255.
    const int slotCount =
        fOptions.MaxConnections >= 0 ? fOptions.MaxConnections : int(config.GetOthers_MaxPcs());
    fServer->SetMaxConnections(uint8_t(std::clamp(slotCount, 0, 255)));
    // The numeric settings read within their ranges.
    fServer->SetServerPingInterval(uint32_t(config.GetServerPingInterval()));
    fServer->SetServerPingTimeOut(uint32_t(config.GetServerPingTimeOut()));
    fServer->SetServerPingEnabled(config.GetServerPingEnabled());
    fServer->SetAutoDBUpdateSession(config.GetAutoDBUpdateSession());
    fServer->GuessThrottle()->SetSettings(config.GuessThrottleSettings());
    fServer->AccountCreationThrottle()->SetSettings(config.AccountCreationThrottleSettings());
    fServer->SetSessionCountTolerance(uint32_t(config.GetSessionCountTolerance()));
    // Multiplied by 1000, so a setting of 30 is passed as 30000.
    fServer->SetLoginStartLimit(config.GetLoginStartLimit() * 1000);
    fServer->SetServerPort(fOptions.Port >= 0 ? fOptions.Port : config.GetOthers_ServerPort());
    fServer->SetDiscoveryPort(quint16(fOptions.DiscoveryPort));
    fServer->Claims()->SetName(fOptions.ServerName);
    fServer->Links().SetFolder(fOptions.LinkFolder);
    fServer->Links().SetClearLinks(fOptions.ClearLinks);
    // The café's details, which the workstations show and keep.
    const std::pair<const char*, QString> infos[] = {
        {"UserID", QString::number(config.GetOthers_CompanyID())},
        {"OwnerName", config.GetOthers_CompanyOwner()},
        {"CompanyName", config.GetOthers_CompanyName()},
        {"Address", config.GetOthers_CompanyAddress()},
        {"Phone", config.GetOthers_CompanyPhone()},
        {"PoBox", config.GetOthers_CompanyBP()},
        {"Email", config.GetOthers_CompanyEmail()},
        {"Geography", config.GetOthers_CompanyGeography()},
        {"Town", config.GetOthers_CompanyTown()},
        {"Country", config.GetOthers_CompanyCountry()},
    };
    // Each detail is added under its Latin-1 name, in the array's order.
    for (const auto& [name, value] : infos)
        fServer->ServerInfos().Add(QString::fromLatin1(name), value);
}

void TZRVServerHost::AttachEvents() {
    // aWhat is captured as a pointer, so it must outlive the handler; every caller passes a string
    // literal.
    const auto line = [this](const char* aWhat) {
        return [this, aWhat](QObject*, TZRVServerClientConnection* c) { Print(c, QString::fromUtf8(aWhat)); };
    };
    fServer->SetOnNewClientConnection(line("connected"));
    fServer->SetOnClientConnectionReady(
        [this](QObject*, TZRVServerClientConnection* c) { Print(c, c->Ready() ? "ready" : "not ready"); });
    fServer->SetOnClientDisconnection(line("disconnected"));
    fServer->SetOnClientSessionStart(line("session started"));
    fServer->SetOnClientSessionStop(line("session stopped"));
    fServer->SetOnClientShutdownStateChange([this](QObject*, TZRVServerClientConnection* c) {
        Print(c, c->ShuttedDown() ? "client module asleep" : "client module awake");
    });
    // Logins and logouts go through fCustomers instead of printing directly, so a logout line can
    // name who left.
    fServer->SetOnUserConnectionOpen(
        [this](QObject*, TZRVServerClientConnection* c) { UserConnectionOpen(c); });
    fServer->SetOnUserConnectionClose(
        [this](QObject*, TZRVServerClientConnection* c) { UserConnectionStop(c); });
    fServer->SetOnClientTicketAddCredit([this](QObject*, TZRVServerClientConnection* c, TZRVUserTicket* t) {
        Print(c, QStringLiteral("credit %1 added with code %2").arg(FormatCredit(t->Credit()), t->Code()));
    });
    fServer->SetOnClientConnectionInfoMessage([this](QObject*, TZRVServerClientConnection* c,
                                                     const QString& aMsg) { Print(c, "message: " + aMsg); });
}

// Expects a user connection with a session; a session that is neither an account nor a ticket gets
// the plain wording.
QString TZRVServerHost::Customer(const TZRVServerClientConnection* aConnection) {
    const TZRVUserSession* session = aConnection->UserConnection()->Session();
    switch (session->SessionType()) {
    case stAccount:
        return QStringLiteral("account ") + session->Account()->AccountName();
    case stTicket:
        return QStringLiteral("ticket ") + session->Ticket()->Code();
    default:
        return QStringLiteral("a customer");
    }
}

void TZRVServerHost::UserConnectionOpen(TZRVServerClientConnection* aConnection) {
    // A refused login leaves any customer already logged in on the slot as he was.
    if (const QString refusal = aConnection->UserConnection()->LoginRefusal(); !refusal.isEmpty()) {
        Print(aConnection, QStringLiteral("login refused (") + refusal + u')');
        return;
    }
    // Nothing is recorded unless the login connected, so UserConnectionStop stays silent for it.
    if (!aConnection->UserConnection()->Connected())
        return;
    // A new login on the same connection replaces the name kept for it.
    fCustomers.insert(aConnection, Customer(aConnection));
    Print(aConnection, QStringLiteral("logged in with ") + fCustomers.value(aConnection));
}

void TZRVServerHost::UserConnectionStop(TZRVServerClientConnection* aConnection) {
    // Every end of a link closes the user connection; only a real logout makes a line.
    if (const QString customer = fCustomers.take(aConnection); !customer.isEmpty())
        Print(aConnection, QStringLiteral("logged out (") + customer + u')');
}

void TZRVServerHost::Print(TZRVServerClientConnection* aConnection, const QString& aWhat) {
    if (!fServer)
        return; // the listener is going: its last events tell nothing new
    // Walks the slots from 1 while a slot holds another connection and stops at this one or at the
    // first empty slot. With A and B in slots 1 and 2, B prints slot 2 and a connection in no slot
    // prints 3.
    int slot = 1;
    while (fServer->GetConnection(uint8_t(slot)) && fServer->GetConnection(uint8_t(slot)) != aConnection)
        ++slot;
    QString who = QStringLiteral("slot %1 %2").arg(slot).arg(aConnection->RemoteAddress());
    if (!aConnection->RemoteHost().isEmpty())
        who += u' ' + aConnection->RemoteHost();
    // The machine's name, the customer's and his messages come from the network.
    fOut << DateTimeToQDateTime(Now()).toString(QStringLiteral("HH:mm:ss ")) << ShowControls(who)
         << QStringLiteral(": ") << ShowControls(aWhat) << Qt::endl;
}

void TZRVServerHost::Stop() {
    // The automatic jobs go off first, so none starts while the logouts write back.
    fJobs.SetAutomatic(false);
    // Closing the listener logs its customers out, which queues their write-backs; a listener
    // already closed is neither announced nor closed again.
    if (fServer && fServer->Active()) {
        fOut << QStringLiteral("zrv2server: stopping, %1 workstations connected")
                    .arg(fServer->GetConnectionsCount())
             << Qt::endl;
        fServer->Close();
    }
    // The logouts' write-backs go one after another: the host stops once the last has landed (or
    // waits in the journal's file for a retry), and the work posted before it is through.
    const auto finish = [this] {
        // The posted work does nothing; because the worker runs its posts in order, its completion
        // comes only after all work posted before it.
        fWorker.Post(
            this, [](TZRVDataBase&) { return true; },
            [this](const TZRVDataBaseOutcome<bool>&) {
                if (fOnStopped)
                    fOnStopped();
            });
    };
    // Without a listener there are no write-backs to wait for.
    if (fServer)
        fServer->WriteBacks()->WhenSettled(finish);
    else
        finish();
}

void TZRVServerHost::CatchStopSignals() {
    if (fSignalNotifier)
        return;
    // SOCK_CLOEXEC keeps both ends out of any program this process starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sSignalPipe) != 0)
        RaiseSignalError();
    fSignalNotifier = new QSocketNotifier(sSignalPipe[0], QSocketNotifier::Read, this);
    connect(fSignalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Each activation reads one byte and calls Stop, so every signal received leads to a Stop
        // call.
        [[maybe_unused]] const auto read = ::read(sSignalPipe[0], &byte, 1);
        Stop();
    });
    // The handlers go in only once the notifier watches the pair, so no byte is written before
    // anything reads it.
    if (!SetStopHandler(OnStopSignal))
        RaiseSignalError();
}

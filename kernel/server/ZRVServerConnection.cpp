/*
 * Runs the workstation server: a TCP listener that hands each accepted socket to the first idle
 * slot in a table of client connections, and a UDP socket that answers every discovery datagram
 * with "host:port". Slots are numbered from 1, and 0 means "none". Socket signals are routed back
 * to the slot whose socket matches. Slot events go through relays to optional host callbacks. Open
 * binds discovery, then listens, then starts the write-back, claims and sales helpers; Close shuts
 * down connected slots before closing both sockets. Session lookups count only connected slots, so
 * their positions differ from table indexes.
 */
#include "ZRVServerConnection.h"

#include "ZRVErrorLogger.h"
#include "ZRVServerClaims.h"
#include "ZRVSessionSales.h"
#include "ZRVUserAccount.h"
#include "ZRVUserSession.h"
#include "ZRVUserTicket.h"
#include "ZRVWriteBackJournal.h"

#include <QHostInfo>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace {

const QString c_Unit = QStringLiteral("ZRVServerConnection");
// Enough for every workstation of a full table connecting at once.
constexpr int c_ListenBacklog = 256;
// Watchdog tick in milliseconds, as QTimer takes it.
constexpr int c_DefaultWatchDogInterval = 10000;
// Returned by ServerPingInterval while the table has no slots.
constexpr uint32_t c_DefaultPingInterval = 120000;
// Returned by ServerPingTimeOut while the table has no slots.
constexpr uint32_t c_DefaultPingTimeOut = 60000;
// Three account creations per address and hour.
constexpr TZRVThrottleSettings c_DefaultAccountCreations{.FreeFailures = 3, .WindowSecs = 3600};

// Every workstation's socket can take the link's encryption once it is accepted.
class TLinkServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // Wraps each descriptor in a QSslSocket rather than a plain QTcpSocket, so a slot can start
    // encryption on it later. If the socket cannot take the descriptor, the object is deleted and
    // nothing is queued, so nextPendingConnection never sees it.
    void incomingConnection(qintptr aDescriptor) override {
        auto* socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(aDescriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

// Checks the session type before dereferencing, so Account() is only used on account sessions.
// Callers first check that the user connection is connected.
bool AccountSessionOf(const TZRVServerClientConnection* aConnection, uint32_t aAccountID) {
    const TZRVUserSession* session = aConnection->UserConnection()->Session();
    return session->SessionType() == stAccount && session->Account()->AccountID() == aAccountID;
}

// Same as AccountSessionOf, but only calls Ticket() on ticket sessions.
bool TicketSessionOf(const TZRVServerClientConnection* aConnection, uint32_t aTicketID) {
    const TZRVUserSession* session = aConnection->UserConnection()->Session();
    return session->SessionType() == stTicket && session->Ticket()->TicketID() == aTicketID;
}

} // namespace

// fContext holds references to the throttles, journal and claims created earlier in this list, so
// those members must be declared before it: C++ builds members in declaration order, not in the
// order written here.
TZRVCustomServerConnection::TZRVCustomServerConnection(QObject* aOwner)
    : QObject(aOwner), fServerSocket(new TLinkServer(this)), fWatchDogTimer(new QTimer(this)),
      FDhcpUDPServer(new QUdpSocket(this)), fGuessThrottle(new TZRVThrottle(this)),
      fAccountCreationThrottle(new TZRVThrottle(this)), fWriteBacks(new TZRVWriteBackJournal(this)),
      fClaims(new TZRVServerClaims([this] { return RunningSessions(); }, this)),
      fSales(new TZRVSessionSales([this] { return RunningSessions(); },
                                  [this](const TZRVSessionSale& aSale) {
                                      // A sale whose token no connected slot holds is dropped with
                                      // no log entry.
                                      if (TZRVServerClientConnection* holder = SessionHolder(aSale.Token))
                                          holder->UserConnection()->Sold(aSale.Token, aSale.Seconds);
                                  },
                                  this)),
      fContext{.Sessions = *this,
               .WriteBacks = *fWriteBacks,
               .Identity = fClaims->Identity(),
               .GuessThrottle = *fGuessThrottle,
               .AccountCreationThrottle = *fAccountCreationThrottle,
               .Links = fLinks,
               .ServerInfos = fServerInfos,
               .SessionCountTolerance = c_DefaultSessionCountTolerance,
               .LoginStartLimit = c_DefaultLoginStartLimit,
               .MachineRegistrationDelay = c_DefaultMachineRegistrationDelay} {
    fAccountCreationThrottle->SetSettings(c_DefaultAccountCreations);
    // Each helper reports failures through this server's logger, with an action text telling the
    // reader what the helper does next.
    fWriteBacks->SetOnError([this](const QString& aMessage) {
        LogError(aMessage, c_Unit, QStringLiteral("TZRVCustomServerConnection.WriteBacks"),
                 QStringLiteral("keep and try again"));
    });
    fClaims->SetOnError([this](const QString& aMessage) {
        LogError(aMessage, QStringLiteral("ZRVServerClaims"), QStringLiteral("TZRVServerClaims.Renew"),
                 QStringLiteral("try again later"));
    });
    fSales->SetOnError([this](const QString& aMessage) {
        LogError(aMessage, QStringLiteral("ZRVSessionSales"), QStringLiteral("TZRVSessionSales.Look"),
                 QStringLiteral("try again later"));
    });
    // Qt only applies the backlog if it is set before listen, which is why it is set in the
    // constructor.
    fServerSocket->setListenBacklogSize(c_ListenBacklog);
    connect(fServerSocket, &QTcpServer::newConnection, this,
            &TZRVCustomServerConnection::Handler_OnClientConnect);
    // The table starts with 10 idle slots built through AddSlot, so they already carry relays and
    // the logger before any socket arrives.
    SetMaxConnections(10);
    fWatchDogTimer->setInterval(c_DefaultWatchDogInterval);
    // The tick hands the timer itself to the host callback, which can retime or stop it.
    connect(fWatchDogTimer, &QTimer::timeout, this, [this] {
        if (fOnWatchDog)
            fOnWatchDog(fWatchDogTimer);
    });
    connect(FDhcpUDPServer, &QUdpSocket::readyRead, this, &TZRVCustomServerConnection::OnUDPServerRead);
}

// fDestroying is set first so that no disconnection callback reaches the host during teardown.
// SetMaxConnections(0) then deletes every slot and aborts any that are still connected.
TZRVCustomServerConnection::~TZRVCustomServerConnection() {
    fDestroying = true;
    fWatchDogTimer->stop();
    Close();
    SetMaxConnections(0);
}

// =============================================================================================
// Listening

void TZRVCustomServerConnection::Open() {
    // Discovery is optional: the listener opens without it, and the host asks DiscoveryError.
    if (FDhcpUDPServer->state() != QAbstractSocket::BoundState)
        fDiscoveryError =
            FDhcpUDPServer->bind(QHostAddress::AnyIPv4, fDiscoveryPort, QUdpSocket::DontShareAddress)
                ? QString()
                : FDhcpUDPServer->errorString();
    // Discovery may be rebound above even when the listener is already open; the helpers are not
    // started a second time.
    if (fServerSocket->isListening())
        return;
    // The range check comes before the quint16 cast, so -1 or 70000 fail instead of wrapping to
    // another port. Port 0 lets the system choose one. On failure the discovery socket bound above
    // is closed, none of the helpers start, and EZRVError is thrown.
    if (fServerPort < 0 || fServerPort > 65535 ||
        !fServerSocket->listen(QHostAddress::Any, quint16(fServerPort))) {
        FDhcpUDPServer->close();
        throw EZRVError(QStringLiteral("Unable to listen on port %1: %2")
                            .arg(fServerPort)
                            .arg(fServerSocket->errorString()));
    }
    // The helpers only start once listening has succeeded. Claims receives ServerPort(), which is
    // now the port actually bound: with fServerPort 0 it is the port the system picked.
    fWriteBacks->Start();
    fClaims->Start(ServerPort());
    fSales->Start();
    DoListen();
}

// Does nothing unless the listener is open. Connected slots are told to shut down while their
// sockets still exist.
void TZRVCustomServerConnection::Close() {
    if (!Active())
        return;
    ForEachConnected([](TZRVServerClientConnection* c) { c->ShutDownConnection(); });
    fServerSocket->close();
    FDhcpUDPServer->close();
    fClaims->Stop();
    fSales->Stop();
    DoServerConnectionClosed();
}

bool TZRVCustomServerConnection::Active() const {
    return fServerSocket->isListening();
}

// Calling SetActive with the current state does nothing, so Open's exception can only come from a
// real switch on.
void TZRVCustomServerConnection::SetActive(bool aValue) {
    if (aValue == Active())
        return;
    if (aValue)
        Open();
    else
        Close();
}

// While listening, this returns the bound port, which differs from fServerPort when that was 0.
// Otherwise it returns the configured value unchecked.
int TZRVCustomServerConnection::ServerPort() const {
    return Active() ? fServerSocket->serverPort() : fServerPort;
}

// Ignored while listening; the value takes effect at the next Open.
void TZRVCustomServerConnection::SetServerPort(int aValue) {
    if (!Active())
        fServerPort = aValue;
}

// While bound, this returns the real local port; otherwise it returns the configured port.
quint16 TZRVCustomServerConnection::DiscoveryPort() const {
    return FDhcpUDPServer->state() == QAbstractSocket::BoundState ? FDhcpUDPServer->localPort()
                                                                  : fDiscoveryPort;
}

// Passing the same pointer again does nothing. Otherwise every existing slot gets the new logger,
// and AddSlot gives it to later slots.
void TZRVCustomServerConnection::SetErrorLogger(TZRVErrorLogger* aValue) {
    if (aValue == fErrorLogger)
        return;
    fErrorLogger = aValue;
    for (TZRVServerClientConnection* c : fServerClientConnection)
        c->SetErrorLogger(aValue);
}

// The reply is built once for the whole batch. Datagrams are read with a null buffer of size 0,
// which discards their content but still yields the sender. Senders reporting port 0 get no reply.
// The loop drains every pending datagram so readyRead can fire again.
void TZRVCustomServerConnection::OnUDPServerRead() {
    // Whatever a datagram holds, the answer is where to connect.
    const QByteArray answer =
        QStringLiteral("%1:%2").arg(QHostInfo::localHostName()).arg(ServerPort()).toUtf8();
    while (FDhcpUDPServer->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 port = 0;
        if (FDhcpUDPServer->readDatagram(nullptr, 0, &sender, &port) >= 0 && port != 0)
            FDhcpUDPServer->writeDatagram(answer, sender, port);
    }
}

// =============================================================================================
// Accepted sockets

void TZRVCustomServerConnection::Handler_OnClientConnect() {
    // One newConnection signal may stand for several queued sockets, so the queue is drained.
    while (fServerSocket->hasPendingConnections())
        Accept(fServerSocket->nextPendingConnection());
}

// Slot 0 means every slot is busy: the socket is aborted at once and deleted later. The signals
// are connected with this as context, so they are dropped when the server is destroyed. They
// capture the raw socket, which ConnectionOf maps back to its slot.
void TZRVCustomServerConnection::Accept(QTcpSocket* aSocket) {
    const uint8_t slot = GetFreeConnection();
    if (slot == 0) {
        aSocket->abort();
        aSocket->deleteLater();
        return;
    }
    connect(aSocket, &QTcpSocket::disconnected, this,
            [this, aSocket] { Handler_OnClientDisconnect(aSocket); });
    connect(aSocket, &QTcpSocket::readyRead, this, [this, aSocket] { Handler_OnClientRead(aSocket); });
    connect(aSocket, &QTcpSocket::errorOccurred, this,
            [this, aSocket](QAbstractSocket::SocketError e) { Handler_OnClientError(aSocket, e); });
    // Slot numbers start at 1, so slot 1 is table entry 0.
    TZRVServerClientConnection* connection = GetConnection(slot);
    connection->AttachSocket(aSocket);
    connection->Handler_OnClientConnect();
    DoNewClientConnection(connection);
}

// Only connected slots match a socket, so a socket whose slot no longer counts as connected is
// logged and yields null.
TZRVServerClientConnection* TZRVCustomServerConnection::ConnectionOf(QTcpSocket* aSocket,
                                                                     const char* aRoutine) const {
    if (const uint8_t slot = SocketToConnectionIndex(aSocket))
        return GetConnection(slot);
    LogError(QStringLiteral("SocketToConnectionIndex not found (scc not assigned)"), c_Unit,
             QString::fromLatin1(aRoutine), QStringLiteral("Nothing"));
    return nullptr;
}

void TZRVCustomServerConnection::Handler_OnClientDisconnect(QTcpSocket* aSocket) {
    // deleteLater is called before the lookup so the socket goes away even when no slot claims it;
    // it stays valid until control returns to the event loop.
    aSocket->deleteLater();
    TZRVServerClientConnection* connection =
        ConnectionOf(aSocket, "TZRVCustomServerConnection.Handler_OnClientDisconnect");
    if (!connection)
        return;
    connection->Handler_OnClientDisconnect();
    DoClientDisconnection(connection);
}

// Data from a socket that no slot owns is read and discarded, so it does not stay buffered.
void TZRVCustomServerConnection::Handler_OnClientRead(QTcpSocket* aSocket) {
    if (TZRVServerClientConnection* c =
            ConnectionOf(aSocket, "TZRVCustomServerConnection.Handler_OnClientRead"))
        c->Handler_OnClientRead();
    else
        aSocket->readAll(); // nobody will read it
}

void TZRVCustomServerConnection::Handler_OnClientError(QTcpSocket* aSocket,
                                                       QAbstractSocket::SocketError aError) {
    // Other errors go to the owning slot; an unknown socket is only logged by ConnectionOf.
    if (aError == QAbstractSocket::RemoteHostClosedError)
        return; // a workstation leaving is not an error: its disconnect follows
    if (TZRVServerClientConnection* c =
            ConnectionOf(aSocket, "TZRVCustomServerConnection.Handler_OnClientError"))
        c->Handler_OnClientError(aError);
}

// =============================================================================================
// The table

void TZRVCustomServerConnection::SetMaxConnections(uint8_t aValue) {
    // The uint8_t argument caps the table at 255 slots. Shrinking removes slots from the end. If a
    // slot cannot be created, the error is logged and fMaxConnections records the size actually
    // reached. Example: going from 10 to 4 removes slots 10 down to 5.
    try {
        while (fServerClientConnection.size() > aValue)
            RemoveLastSlot();
        while (fServerClientConnection.size() < aValue)
            AddSlot();
    } catch (const std::exception& e) {
        LogError(QString::fromUtf8(e.what()), c_Unit,
                 QStringLiteral("TZRVCustomServerConnection.SetMaxConnections"), QStringLiteral("Nothing"));
    }
    fMaxConnections = uint8_t(fServerClientConnection.size());
}

void TZRVCustomServerConnection::AddSlot() {
    // A new slot gets its relays, the current logger and the stored handshake deadline before it
    // can be handed a socket.
    auto* connection = new TZRVServerClientConnection(fContext, this);
    fServerClientConnection.push_back(connection);
    AttachRelays(connection);
    connection->SetErrorLogger(fErrorLogger);
    connection->SetHandshakeDeadline(fHandshakeDeadline);
}

void TZRVCustomServerConnection::RemoveLastSlot() {
    TZRVServerClientConnection* connection = fServerClientConnection.back();
    // A connected slot is shut down and then aborted, so its socket is gone before the object is
    // deleted.
    if (connection->Connected()) {
        connection->ShutDownConnection();
        connection->AbortConnection(); // the slot goes now: no waiting for the workstation to read
    }
    fServerClientConnection.pop_back();
    delete connection;
}

void TZRVCustomServerConnection::AttachRelays(TZRVServerClientConnection* aConnection) {
    using Operation = void (TZRVCustomServerConnection::*)(TZRVServerClientConnection*);
    // Builds a TNotifyEvent that ignores its QObject argument and calls the given member with the
    // captured slot, so every host callback learns which slot fired.
    const auto relay = [this, aConnection](Operation aDo) -> TNotifyEvent {
        return [this, aConnection, aDo](QObject*) { (this->*aDo)(aConnection); };
    };
    aConnection->SetOnReady(relay(&TZRVCustomServerConnection::DoClientConnectionReady));
    aConnection->SetOnSessionStart(relay(&TZRVCustomServerConnection::DoClientSessionStart));
    aConnection->SetOnSessionStop(relay(&TZRVCustomServerConnection::DoClientSessionStop));
    aConnection->SetOnUserConnectionOpen(relay(&TZRVCustomServerConnection::DoUserConnectionOpen));
    aConnection->SetOnUserConnectionClose(relay(&TZRVCustomServerConnection::DoUserConnectionClose));
    aConnection->SetOnShutdownStateChange(relay(&TZRVCustomServerConnection::DoClientShutdownStateChange));
    aConnection->SetOnClientAppsListAvailable(relay(&TZRVCustomServerConnection::DoClientAppsListAvailable));
    aConnection->SetOnClientAppKillResult(relay(&TZRVCustomServerConnection::DoClientAppKillResult));
    aConnection->SetOnClientPing(relay(&TZRVCustomServerConnection::DoClientPing));
    aConnection->SetOnServerPingTimeOut(relay(&TZRVCustomServerConnection::DoServerPingTimeOut));
    aConnection->SetOnInfoMessage([this, aConnection](QObject*, const QString& aMsg) {
        DoClientConnectionInfoMessage(aConnection, aMsg);
    });
    aConnection->SetOnClientConfigListAvailable([this, aConnection](QObject*, const TStringList& aList) {
        DoClientConfigListAvailable(aConnection, aList);
    });
    aConnection->SetOnTicketAddCredit([this, aConnection](QObject*, TZRVUserTicket* aTicket) {
        DoClientTicketAddCredit(aConnection, aTicket);
    });
}

// Visits connected slots in table order and skips idle ones.
template <class F> void TZRVCustomServerConnection::ForEachConnected(F&& aWork) const {
    for (TZRVServerClientConnection* c : fServerClientConnection)
        if (c->Connected())
            aWork(c);
}

// Counts the connected slots for which aTest is true.
template <class F> int TZRVCustomServerConnection::CountConnected(F&& aTest) const {
    int count = 0;
    ForEachConnected([&](const TZRVServerClientConnection* c) { count += aTest(c) ? 1 : 0; });
    return count;
}

// Takes a 1-based index; 0 or anything past the end yields null.
TZRVServerClientConnection* TZRVCustomServerConnection::GetConnection(uint8_t aIndex) const {
    if (aIndex == 0 || aIndex > fServerClientConnection.size())
        return nullptr;
    return fServerClientConnection[aIndex - 1];
}

uint8_t TZRVCustomServerConnection::GetConnectionsCount() const {
    return uint8_t(CountConnected([](const TZRVServerClientConnection*) { return true; }));
}

// Returns the first idle slot. Example: slots 1 and 2 connected and slot 3 idle gives 3; when all
// are busy it gives 0.
uint8_t TZRVCustomServerConnection::GetFreeConnection() const {
    for (size_t i = 0; i < fServerClientConnection.size(); ++i)
        if (!fServerClientConnection[i]->Connected())
            return uint8_t(i + 1);
    return 0;
}

// aIndex counts connected slots only. Example: with slots 1 and 3 connected, index 2 returns slot
// 3. Index 0 never matches, because position is already 1 when it is first compared.
TZRVServerClientConnection* TZRVCustomServerConnection::GetActiveConnections(uint8_t aIndex) const {
    int position = 0;
    for (TZRVServerClientConnection* c : fServerClientConnection)
        if (c->Connected() && ++position == aIndex)
            return c;
    return nullptr;
}

// Returns the table index, not the position among connected slots, and only for connected slots; a
// null socket gives 0.
uint8_t TZRVCustomServerConnection::SocketToConnectionIndex(const QTcpSocket* aSocket) const {
    if (!aSocket)
        return 0;
    for (size_t i = 0; i < fServerClientConnection.size(); ++i) {
        const TZRVServerClientConnection* c = fServerClientConnection[i];
        if (c->Connected() && c->WinSocket() == aSocket)
            return uint8_t(i + 1);
    }
    return 0;
}

// Returns the position among connected slots, numbered as in GetActiveConnections, of the first
// ready slot running this account. It returns 0 when none does or when the ID is 0.
int32_t TZRVCustomServerConnection::AccountSessionRunning(uint32_t aAccountID) const {
    if (aAccountID == 0)
        return 0;
    int position = 0;
    for (const TZRVServerClientConnection* c : fServerClientConnection) {
        if (!c->Connected())
            continue;
        ++position;
        if (c->Ready() && c->UserConnection()->Connected() && AccountSessionOf(c, aAccountID))
            return position;
    }
    return 0;
}

// Same numbering and zero rules as AccountSessionRunning, applied to ticket sessions.
int32_t TZRVCustomServerConnection::TicketSessionRunning(uint32_t aTicketID) const {
    if (aTicketID == 0)
        return 0;
    int position = 0;
    for (const TZRVServerClientConnection* c : fServerClientConnection) {
        if (!c->Connected())
            continue;
        ++position;
        if (c->Ready() && c->UserConnection()->Connected() && TicketSessionOf(c, aTicketID))
            return position;
    }
    return 0;
}

// Claims are counted per case-folded key; the entry goes when its count reaches 0, and an unknown
// key is left alone.
void TZRVCustomServerConnection::Release(QHash<QString, int>& aClaims, const QString& aKey) {
    const auto claim = aClaims.find(aKey.toCaseFolded());
    if (claim != aClaims.end() && --claim.value() <= 0)
        aClaims.erase(claim);
}

// Adds pending claims to running account sessions, both matched without regard to case. Example:
// one claim on "bob" and a running "BOB" give 2.
int TZRVCustomServerConnection::DuplicatedAccount(const QString& aName) const {
    return fAccountClaims.value(aName.toCaseFolded()) +
           CountConnected([&](const TZRVServerClientConnection* c) {
               const TZRVUserSession* s = c->UserConnection()->Session();
               return c->UserConnection()->Connected() && s->SessionType() == stAccount &&
                      s->Account()->AccountName().compare(aName, Qt::CaseInsensitive) == 0;
           });
}

int TZRVCustomServerConnection::DuplicatedTicket(const QString& aCode) const {
    return fTicketClaims.value(aCode.toCaseFolded()) +
           CountConnected([&](const TZRVServerClientConnection* c) {
               const TZRVUserSession* s = c->UserConnection()->Session();
               return c->UserConnection()->Connected() && s->SessionType() == stTicket &&
                      s->Ticket()->Code().compare(aCode, Qt::CaseInsensitive) == 0;
           });
}

// The count includes aSession's own slot if it is running. Sessions that are neither account nor
// ticket have ID 0 and are never counted as duplicates.
int TZRVCustomServerConnection::DuplicatedSession(const TZRVUserSession* aSession) const {
    if (!aSession)
        return 0;
    const auto id = [](const TZRVUserSession* s) -> uint32_t {
        switch (s->SessionType()) {
        case stAccount:
            return s->Account()->AccountID();
        case stTicket:
            return s->Ticket()->TicketID();
        default:
            return 0;
        }
    };
    const uint32_t wanted = id(aSession);
    if (wanted == 0)
        return 0;
    return CountConnected([&](const TZRVServerClientConnection* c) {
        const TZRVUserSession* s = c->UserConnection()->Session();
        return c->UserConnection()->Connected() && s->SessionType() == aSession->SessionType() &&
               id(s) == wanted;
    });
}

// These tokens are what the claims and sales helpers receive through the lambdas passed in the
// constructor.
QStringList TZRVCustomServerConnection::RunningSessions() const {
    QStringList tokens;
    ForEachConnected([&](const TZRVServerClientConnection* c) {
        if (c->UserConnection()->Connected())
            tokens << c->UserConnection()->SessionToken();
    });
    return tokens;
}

TZRVServerClientConnection* TZRVCustomServerConnection::SessionHolder(const QString& aToken) const {
    // An empty token returns null, so slots whose token is empty can never match.
    if (aToken.isEmpty())
        return nullptr;
    for (TZRVServerClientConnection* c : fServerClientConnection)
        if (c->Connected() && c->UserConnection()->Connected() &&
            c->UserConnection()->SessionToken() == aToken)
            return c;
    return nullptr;
}

// =============================================================================================
// Settings passed on to the slots

uint32_t TZRVCustomServerConnection::ServerPingTimeOut() const {
    // The setters push the same value to every slot, so slot 1 stands for all of them; an empty
    // table falls back to the default.
    return fServerClientConnection.empty() ? c_DefaultPingTimeOut
                                           : fServerClientConnection[0]->ServerPingTimeOut();
}

void TZRVCustomServerConnection::SetServerPingTimeOut(uint32_t aValue) {
    for (TZRVServerClientConnection* c : fServerClientConnection)
        c->SetServerPingTimeOut(aValue);
}

uint32_t TZRVCustomServerConnection::ServerPingInterval() const {
    return fServerClientConnection.empty() ? c_DefaultPingInterval
                                           : fServerClientConnection[0]->ServerPingInterval();
}

void TZRVCustomServerConnection::SetServerPingInterval(uint32_t aValue) {
    for (TZRVServerClientConnection* c : fServerClientConnection)
        c->SetServerPingInterval(aValue);
}

bool TZRVCustomServerConnection::ServerPingEnabled() const {
    // Reports false while the table has no slots.
    return !fServerClientConnection.empty() && fServerClientConnection[0]->ServerPingEnabled();
}

void TZRVCustomServerConnection::SetServerPingEnabled(bool aValue) {
    for (TZRVServerClientConnection* c : fServerClientConnection)
        c->SetServerPingEnabled(aValue);
}

bool TZRVCustomServerConnection::AutoDBUpdateSession() const {
    return !fServerClientConnection.empty() &&
           fServerClientConnection[0]->UserConnection()->AutoDBUpdateSession();
}

void TZRVCustomServerConnection::SetAutoDBUpdateSession(bool aValue) {
    for (TZRVServerClientConnection* c : fServerClientConnection)
        c->UserConnection()->SetAutoDBUpdateSession(aValue);
}

// The deadline is stored as well as pushed, so AddSlot can give it to slots created later.
void TZRVCustomServerConnection::SetHandshakeDeadline(int aMSecs) {
    fHandshakeDeadline = aMSecs;
    for (TZRVServerClientConnection* c : fServerClientConnection)
        c->SetHandshakeDeadline(aMSecs);
}

uint32_t TZRVCustomServerConnection::WatchDogInterval() const {
    return uint32_t(fWatchDogTimer->interval());
}

void TZRVCustomServerConnection::SetWatchDogInterval(uint32_t aValue) {
    // QTimer takes an int, so larger values are clamped: 0xFFFFFFFF becomes 2147483647.
    fWatchDogTimer->setInterval(int(std::min<uint32_t>(aValue, INT_MAX)));
}

void TZRVCustomServerConnection::SetDataBase(TZRVDataBaseWorker* aValue) {
    // The context and all three helpers share one database worker.
    fContext.DataBase = aValue;
    fWriteBacks->SetDataBase(aValue);
    fClaims->SetDataBase(aValue);
    fSales->SetDataBase(aValue);
}

void TZRVCustomServerConnection::LogError(const QString& aMessage, const QString& aUnitName,
                                          const QString& aRoutineName, const QString& aAction) const {
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

// =============================================================================================
// Events

void TZRVCustomServerConnection::DoServerConnectionClosed() {
    // Each Do method calls its host callback only when one is set; with none set the event is
    // dropped.
    if (fOnServerConnectionClosed)
        fOnServerConnectionClosed(this);
}

void TZRVCustomServerConnection::DoListen() {
    if (fOnListen)
        fOnListen(this);
}

void TZRVCustomServerConnection::DoNewClientConnection(TZRVServerClientConnection* aConnection) {
    if (fOnNewClientConnection)
        fOnNewClientConnection(this, aConnection);
}

void TZRVCustomServerConnection::DoClientConnectionReady(TZRVServerClientConnection* aConnection) {
    if (fOnClientConnectionReady)
        fOnClientConnectionReady(this, aConnection);
}

void TZRVCustomServerConnection::DoClientConnectionInfoMessage(TZRVServerClientConnection* aConnection,
                                                               const QString& aMsg) {
    if (fOnClientConnectionInfoMessage)
        fOnClientConnectionInfoMessage(this, aConnection, aMsg);
}

void TZRVCustomServerConnection::DoClientDisconnection(TZRVServerClientConnection* aConnection) {
    // Suppressed while the destructor runs, so the host never hears about slots being torn down.
    if (fOnClientDisconnection && !fDestroying)
        fOnClientDisconnection(this, aConnection);
}

void TZRVCustomServerConnection::DoUserConnectionOpen(TZRVServerClientConnection* aConnection) {
    if (fOnUserConnectionOpen)
        fOnUserConnectionOpen(this, aConnection);
}

void TZRVCustomServerConnection::DoUserConnectionClose(TZRVServerClientConnection* aConnection) {
    if (fOnUserConnectionClose)
        fOnUserConnectionClose(this, aConnection);
}

void TZRVCustomServerConnection::DoClientSessionStart(TZRVServerClientConnection* aConnection) {
    if (fOnClientSessionStart)
        fOnClientSessionStart(this, aConnection);
}

void TZRVCustomServerConnection::DoClientSessionStop(TZRVServerClientConnection* aConnection) {
    if (fOnClientSessionStop)
        fOnClientSessionStop(this, aConnection);
}

void TZRVCustomServerConnection::DoClientShutdownStateChange(TZRVServerClientConnection* aConnection) {
    if (fOnClientShutdownStateChange)
        fOnClientShutdownStateChange(this, aConnection);
}

void TZRVCustomServerConnection::DoClientConfigListAvailable(TZRVServerClientConnection* aConnection,
                                                             const TStringList& aList) {
    if (fOnClientConfigListAvailable)
        fOnClientConfigListAvailable(this, aConnection, aList);
}

void TZRVCustomServerConnection::DoClientAppsListAvailable(TZRVServerClientConnection* aConnection) {
    if (fOnClientAppsListAvailable)
        fOnClientAppsListAvailable(this, aConnection);
}

void TZRVCustomServerConnection::DoClientAppKillResult(TZRVServerClientConnection* aConnection) {
    if (fOnClientAppKillResult)
        fOnClientAppKillResult(this, aConnection);
}

void TZRVCustomServerConnection::DoClientPing(TZRVServerClientConnection* aConnection) {
    if (fOnClientPing)
        fOnClientPing(this, aConnection);
}

void TZRVCustomServerConnection::DoServerPingTimeOut(TZRVServerClientConnection* aConnection) {
    // A host callback replaces the default handling entirely. Without one, the slot is shut down
    // and the timeout is logged with the current interval and timeout values.
    if (fOnServerPingTimeOut) {
        fOnServerPingTimeOut(this, aConnection);
        return;
    }
    aConnection->ShutDownConnection();
    LogError(aConnection->PingTimeOutMessage(ServerPingInterval(), ServerPingTimeOut()), c_Unit,
             QStringLiteral("TZRVCustomServerConnection.DoServerPingTimeOut"),
             QStringLiteral("LOG-CONTINUE"));
}

void TZRVCustomServerConnection::DoClientTicketAddCredit(TZRVServerClientConnection* aConnection,
                                                         TZRVUserTicket* aTicket) {
    if (fOnClientTicketAddCredit)
        fOnClientTicketAddCredit(this, aConnection, aTicket);
}

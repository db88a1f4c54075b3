/*
 * The workstation end of the server link: it opens a plain or TLS socket, runs a code-based
 * enrolment that pins the server's certificate fingerprint, then answers the server's handshake
 * and ready messages before replaying a stored session and starting client pings. Bytes from the
 * socket go to fReader, which calls Dispatch once per complete body; Dispatch decrypts it, treats
 * it as an enrolment answer while fConnected is false, and otherwise routes it by its id. The
 * default handler answers configuration, running-application and termination requests through the
 * task list fSystem and passes unknown reasons to the user connection. Socket errors and
 * disconnects clear fConnected and fReady and report through the On... callbacks, most of which
 * are skipped once fDestroying is set.
 */
#include "ZRVClientConnection.h"

#include "ZRVClientConfig.h"
#include "ZRVCrypt.h"
#include "ZRVErrorLogger.h"
#include "ZRVFunctions.h"
#include "ZRVSystem.h"

namespace {
const QString c_Unit = QStringLiteral("ZRVClientConnection");
// Routine name given to the log entries written from the default handler.
const QString c_HandlerRoutine =
    QStringLiteral("TZRVCustomClientConnection.DefaultHandler_ClientConnection_msgid");

// Every client-connection message starts with the message id line, then the reason line, e.g.
// c_msgreason_ClientPing; callers only append key=value lines after these two.
TStringList Message(const QString& aReasonLine) {
    TStringList L;
    L.Add(c_msgid_ClientConnection);
    L.Add(aReasonLine);
    return L;
}

// Reasons match whatever their case, so "server_ready" matches c_SERVER_READY.
bool IsReason(const QString& aReason, const QString& aExpected) {
    return aReason.compare(aExpected, Qt::CaseInsensitive) == 0;
}

// A configuration from a server that proved nothing (a clear link) never moves the workstation to
// another server: its address and port stay those stored.
TStringList WithStoredServer(TStringList aConfig) {
    // The address and port of a freshly made configuration overwrite those in the incoming list,
    // so LoadFromStringList writes back the same server.
    const TZRVClientConfig stored;
    aConfig.SetValues(ZRVClientConfig::c_ClC_SAd, stored.ServerAddress());
    aConfig.SetValues(ZRVClientConfig::c_ClC_SPt, QString::number(stored.ServerPort()));
    return aConfig;
}
} // namespace

// The crypt, reader, server clock, timers and socket are children of this object; fMachine and
// fSystem are held by unique_ptr, and fSystem lists windows through the process's platform
// backend.
TZRVCustomClientConnection::TZRVCustomClientConnection(QObject* aOwner)
    : QObject(aOwner), fCrypt(new TZRVCrypt(this)), fReader(new TZRVMessageReader(this)),
      fServerTime(new TZRVServerTimerSync(this)), fMachine(std::make_unique<TZRVMachine>()),
      fPingTimer(new QTimer(this)), fPingTimeOutTimer(new QTimer(this)) {
    // The socket must exist before SetupSocket, which wires its signals to the handlers below.
    fSocket = new QSslSocket(this);
    SetupSocket();
    // Wires every user-connection event to this object's relays; the destructor deletes this user
    // connection.
    SetUserConnection(new TZRVUserConnection(this));
    fSystem = std::make_unique<TZRVSystemEx>();
    fPingTimer->setInterval(c_DefaultPingInterval);
    fPingTimeOutTimer->setInterval(c_DefaultPingTimeOut);
    connect(fPingTimer, &QTimer::timeout, this, &TZRVCustomClientConnection::SendClientPing);
    connect(fPingTimeOutTimer, &QTimer::timeout, this, &TZRVCustomClientConnection::DoClientPingTimeOut);
    // Each complete body is dispatched at once, inside the same readyRead handler.
    fReader->SetOnBody([this](const QString& aBody) { Dispatch(aBody); });
    // An incomplete message the buffer drops is only logged; the link stays open.
    fReader->Buffer().SetOnTailDropped([this](qsizetype aBytes) {
        LogError(QStringLiteral("Incomplete message of %1 bytes dropped").arg(aBytes), c_Unit,
                 QStringLiteral("TZRVCustomClientConnection.Handler_SocketRead"),
                 QStringLiteral("LOG-CONTINUE"));
    });
}

// fDestroying is set first so that signals emitted by the abort in ShutDownConnection raise no
// skippable callbacks and HandleSocketError returns at once; the socket is then disconnected from
// this object so no handler runs on it later.
TZRVCustomClientConnection::~TZRVCustomClientConnection() {
    fDestroying = true;
    if (fConnected)
        ShutDownConnection();
    delete fPingTimer;
    delete fPingTimeOutTimer;
    delete fUserConnection;
    if (fSocket)
        fSocket->disconnect(this);
}

// ---------------------------------------------------------------------------------------------
// Properties

void TZRVCustomClientConnection::SetServerAddress(const QString& aValue) {
    // A value of 7 to 15 characters with four dots is kept as fAddress; anything else, e.g.
    // "server.local", becomes fHostName, which OpenConnection prefers whenever it is not empty.
    if (aValue.size() >= 7 && aValue.size() <= 15 && aValue.count(u'.') == 4)
        fAddress = aValue;
    else
        fHostName = aValue;
}

void TZRVCustomClientConnection::SetLinkFolder(const QString& aFolder) {
    // A different folder drops the cached identity, so the next TLS connect loads the one from the
    // new folder.
    if (aFolder != fLinkFolder)
        fIdentity.reset();
    fLinkFolder = aFolder;
}

void TZRVCustomClientConnection::SetClientPingEnabled(bool aValue) {
    // Disabling is also checked by SendClientPing, which stops the timer should it fire again.
    f_ClientPingEnabled = aValue;
    if (aValue)
        fPingTimer->start();
    else
        fPingTimer->stop();
}

// The new state goes to the server at once; when not connected Send returns false and the server
// learns it from the ShutdownState line of the next ready answer. The change callback is raised
// even during destruction.
void TZRVCustomClientConnection::SetShuttedDown(bool aValue) {
    fShuttedDown = aValue;
    TStringList L = Message(c_msgreason_ClientShutdownState);
    L.Add(QStringLiteral("NewState"), BoolToStr(aValue));
    Send(L.Text());
    DoShutdownStateChange();
}

// The user connection is given the same logger so both write to one place.
void TZRVCustomClientConnection::SetErrorLogger(TZRVErrorLogger* aValue) {
    fErrorLogger = aValue;
    if (fUserConnection)
        fUserConnection->SetErrorLogger(aValue);
}

// A null value leaves nothing wired; otherwise the user connection gets this object's logger and a
// reference back to it.
void TZRVCustomClientConnection::SetUserConnection(TZRVUserConnection* aValue) {
    fUserConnection = aValue;
    if (!fUserConnection)
        return;
    fUserConnection->SetErrorLogger(fErrorLogger);
    fUserConnection->SetClientConnection(this);
    AttachUserConnection();
}

// Each user-connection event is forwarded to the matching On... callback of this object. Session
// start and stop pass the session rather than the sender, and the credit warning is raised with
// this object as sender even during destruction.
void TZRVCustomClientConnection::AttachUserConnection() {
    TZRVUserConnection* uc = fUserConnection;
    uc->SetOnAccountCreated([this](QObject* s) { Relay(fOnUserConnectionAccountCreated, s); });
    uc->SetOnAccountUpdated([this](QObject* s) { Relay(fOnUserConnectionAccountUpdated, s); });
    uc->SetOnAddCredit([this](QObject* s) { Relay(fOnUserConnectionAddCredit, s); });
    uc->SetOnFixCredit([this](QObject* s) { Relay(fOnUserConnectionFixCredit, s); });
    uc->SetOnOpen([this](QObject* s) { Relay(fOnUserConnectionOpen, s); });
    uc->SetOnClose([this](QObject* s) { Relay(fOnUserConnectionClose, s); });
    uc->SetOnFail([this](QObject* s) { Relay(fOnUserConnectionFail, s); });
    uc->SetOnPasswordRetrieved([this](QObject* s) { Relay(fOnUserConnectionPasswordRetrieved, s); });
    uc->SetOnSessionStart([this](QObject*) { Relay(fOnUserSessionStart, fUserConnection->Session()); });
    uc->SetOnSessionStop([this](QObject*) { Relay(fOnUserSessionStop, fUserConnection->Session()); });
    uc->SetOnSessionWarnCredit([this](QObject*) { Raise(fOnUserSessionWarnCredit, false); });
    uc->Session()->SetOnCreditChange([this](QObject* s) { Relay(fOnUserSessionCreditChange, s); });
    uc->Session()->SetOnCreditEmpty([this](QObject* s) { Relay(fOnUserSessionCreditEmpty, s); });
}

// The session's clock is replaced too, so session and link follow the same server time.
void TZRVCustomClientConnection::SetServerTime(TZRVServerTimerSync* aValue) {
    fServerTime = aValue;
    if (fUserConnection)
        fUserConnection->Session()->SetSTimer(aValue);
}

// On a clear link the connected signal marks the usable link; on a TLS link connected fires before
// the handshake and is ignored, and encrypted leads to Handler_SocketEncrypted instead.
void TZRVCustomClientConnection::SetupSocket() {
    connect(fSocket, &QAbstractSocket::stateChanged, this, &TZRVCustomClientConnection::Handler_SocketState);
    connect(fSocket, &QAbstractSocket::connected, this, [this] {
        if (fClearLink)
            Handler_SocketConnect();
    });
    connect(fSocket, &QSslSocket::encrypted, this, &TZRVCustomClientConnection::Handler_SocketEncrypted);
    connect(fSocket, &QAbstractSocket::disconnected, this,
            &TZRVCustomClientConnection::Handler_SocketDisconnect);
    connect(fSocket, &QIODevice::readyRead, this, &TZRVCustomClientConnection::Handler_SocketRead);
    connect(fSocket, &QAbstractSocket::errorOccurred, this, &TZRVCustomClientConnection::Handler_SocketError);
}

// ---------------------------------------------------------------------------------------------
// Link operations

void TZRVCustomClientConnection::OpenConnection() {
    // Only an unconnected socket starts a new attempt; calls made while looking up, connecting or
    // connected do nothing.
    if (fConnected || !fSocket || fSocket->state() != QAbstractSocket::UnconnectedState)
        return;
    // Leftover bytes and the reason of any earlier refusal are dropped before a new attempt.
    fReader->Clear();
    fLinkRefusal.clear();
    const QString host = fHostName.isEmpty() ? fAddress : fHostName;
    // A clear link is plain TCP: no identity, no certificate check and no enrolment.
    if (fClearLink) {
        fSocket->connectToHost(host, fServerPort);
        return;
    }
    try {
        // The identity is loaded once per folder and reused; a failure to load it or build the TLS
        // configuration refuses the link with the error's message and no connection is tried.
        if (!fIdentity)
            fIdentity =
                ZRVLinkIdentity(fLinkFolder, QStringLiteral("zrv2 workstation ") + fMachine->MachineName());
        fSocket->setSslConfiguration(ZRVLinkConfiguration(*fIdentity));
    } catch (const EZRVError& e) {
        RefuseLink(e.Message());
        return;
    }
    // Whether this server is accepted is decided in Handler_SocketEncrypted once the handshake is
    // done.
    fSocket->connectToHostEncrypted(host, fServerPort);
}

// abort closes at once and drops unsent data; the disconnect handling follows from the socket's
// signals.
void TZRVCustomClientConnection::ShutDownConnection() {
    if (fSocket && fSocket->state() != QAbstractSocket::UnconnectedState)
        fSocket->abort();
}

// fConnected is set only once the server is accepted, so nothing goes through Send during
// enrolment; SendEnrolment writes to the socket itself. Each message is encoded with fCrypt.
bool TZRVCustomClientConnection::Send(const QString& aData) {
    if (!fConnected || !fSocket || fSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Handed to the system at once rather than at the event loop's next turn.
    if (fSocket->write(EncodeMessage(aData, *fCrypt)) < 0)
        return false;
    fSocket->flush();
    return true;
}

// Info messages go out only after the server has declared the workstation ready.
bool TZRVCustomClientConnection::SendServerMessage(const QString& aMsg) {
    if (!fReady)
        return false;
    TStringList L = Message(c_msgreason_InfoMessage);
    L.Add(c_INFOMESSAGE, aMsg);
    return Send(L.Text());
}

void TZRVCustomClientConnection::RequestSQList() {
    if (fReady)
        Send(Message(c_msgreason_GetSecretQuestionsList).Text());
}

// Without an account nothing is sent; otherwise the message is the request id, the reason and the
// account's saved lines.
void TZRVCustomClientConnection::SendGeneralRequest(const QString& aReasonLine,
                                                    const TZRVCustomUserAccount* aAccount) {
    if (!aAccount)
        return;
    TStringList L;
    L.Add(c_msgid_GeneralRequest);
    L.Add(aReasonLine);
    L.AddStrings(aAccount->SaveToStringList());
    Send(L.Text());
}

void TZRVCustomClientConnection::RequestCreateAccount(const TZRVCustomUserAccount* aAccount) {
    SendGeneralRequest(c_msgreason_CreateAccount, aAccount);
}

void TZRVCustomClientConnection::RequestUpdateAccount(const TZRVCustomUserAccount* aAccount) {
    SendGeneralRequest(c_msgreason_UpdateAccount, aAccount);
}

// ---------------------------------------------------------------------------------------------
// Receiving and the default handler

void TZRVCustomClientConnection::Handler_SocketRead() {
    // All available bytes go to the reader, which may call Dispatch zero, one or several times.
    fReader->Feed(fSocket->readAll());
}

// The piece is taken by value because Decrypt changes it in place. Until the link is accepted
// every body is an enrolment answer; afterwards the body is routed by its id. An exception is
// logged and the next body is still read.
void TZRVCustomClientConnection::Dispatch(QString aPiece) {
    try {
        fCrypt->Decrypt(aPiece);
        if (!fConnected) {
            EnrolmentAnswer(aPiece);
            return;
        }
        TStringList message;
        // The handlers receive the decrypted text, not the parsed list.
        switch (LoadMessage(aPiece, message)) {
        case mkClientConnection:
            DoClientConnection_msgid(aPiece);
            break;
        case mkUserConnection:
            DoUserConnection_msgid(aPiece);
            break;
        case mkCustomMessage:
            DoCustomMessage(aPiece);
            break;
        // An unrecognized body is logged and skipped.
        case mkUnknown:
            LogError(QStringLiteral("Message not recognized := ") + aPiece, c_Unit,
                     QStringLiteral("TZRVCustomClientConnection.Handler_SocketRead"),
                     QStringLiteral("Log and continue messages loop"));
            break;
        }
    } catch (const std::exception& e) {
        LogError(QString::fromStdString(e.what()), c_Unit,
                 QStringLiteral("TZRVClientConnection.SocketReadHandler"),
                 QStringLiteral("free objects and exit"));
    }
}

// A set callback replaces the default handler entirely.
void TZRVCustomClientConnection::DoClientConnection_msgid(const QString& aData) {
    if (fOnClientConnection_msgid)
        fOnClientConnection_msgid(this, aData);
    else
        DefaultHandler_ClientConnection_msgid(this, aData);
}

// Without its own callback a user-connection message also goes to the default handler, whose last
// branch passes reasons it does not know to fUserConnection->ProcessMessage.
void TZRVCustomClientConnection::DoUserConnection_msgid(const QString& aData) {
    if (fOnUserConnection_msgid)
        fOnUserConnection_msgid(this, aData);
    else
        DefaultHandler_ClientConnection_msgid(this, aData);
}

// The answer starts with the message id; each branch that replies appends its own reason. An
// exception in a branch is logged and only that message is lost.
void TZRVCustomClientConnection::DefaultHandler_ClientConnection_msgid(QObject* Sender,
                                                                       const QString& aData) {
    TStringList L;
    L.SetText(aData);
    TStringList answer;
    answer.Add(c_msgid_ClientConnection);
    const QString reason = L.Values(c_MessageReason);
    auto is = [&reason](const QString& aReason) { return IsReason(reason, aReason); };
    try {
        if (is(c_SERVER_HANDSHAKE)) {
            AnswerHandShake(L, answer);
        } else if (is(c_SERVER_READY)) {
            AnswerReady(L, answer);
        } else if (is(c_cmdCLOSE_CLIENT_CONNECTION)) {
            ShutDownConnection();
            LogError(QStringLiteral("Server sends the command to shutdown connection"), c_Unit,
                     c_HandlerRoutine, QStringLiteral("Log"));
        } else if (is(c_cmdCLOSE_CLIENT_MODULE)) {
            DoQueryCloseClientModule();
        } else if (is(c_cmdLAUNCH_CLIENT_MODULE)) {
            DoQueryLaunchClientModule();
        } else if (is(c_cmdCLOSE_USER_CONNECTION)) {
            fUserConnection->Close();
        } else if (is(c_cmdCLOSE_USER_SESSION)) {
            fUserConnection->Session()->Close();
        } else if (is(c_cmdREBOOT_WORKSTATION)) {
            DoQueryRebootWorkStation();
        } else if (is(c_cmdSHUTDOWN_WORKSTATION)) {
            DoQueryShutdownWorkStation();
        } else if (is(c_GET_CONFIG_LIST)) {
            // The reply carries the whole stored client configuration.
            answer.Add(c_msgreason_GetConfigList);
            answer.AddStrings(TZRVClientConfig().SaveToStringList());
            Send(answer.Text());
        } else if (is(c_SET_CONFIG_LIST)) {
            // On a clear link the server fields are kept as stored, see WithStoredServer.
            TZRVClientConfig().LoadFromStringList(fClearLink ? WithStoredServer(L) : L);
        } else if (is(c_GET_SECRETQUESTIONS_LIST)) {
            ReplaceSecretQuestions(L);
        } else if (is(c_INFOMESSAGE)) {
            DoInfoMessage(L.Values(c_INFOMESSAGE));
        } else if (is(c_GET_RUNNING_APPLICATIONS_LIST)) {
            AnswerRunningApplications(answer);
        } else if (is(c_TERMINATE_APPLICATION)) {
            TerminateApplication(L);
        } else if (is(c_CLIENT_PING)) {
            // The server's echo of our ping clears the pending timeout.
            fPingTimeOutTimer->stop();
        } else if (is(c_SERVER_PING)) {
            // A server ping is echoed back unchanged before the callback runs.
            Send(aData);
            DoServerPing();
        } else {
            // Any other reason belongs to the user connection.
            fUserConnection->ProcessMessage(Sender, aData);
        }
    } catch (const std::exception& e) {
        LogError(QString::fromStdString(e.what()), c_Unit,
                 QStringLiteral("ClientConnection_MsgIDDefaultHandler"),
                 QStringLiteral("free objects and exit"));
    }
}

// The server time read from "SvrDateTime" sets both the link clock and the session's clock when
// the session has one; lines with the "Nfos_" prefix are kept as fServerInfos. fOnHandShake gets
// fClientInfos before the answer, which carries this machine's description, is sent.
void TZRVCustomClientConnection::AnswerHandShake(const TStringList& aMessage, TStringList& aAnswer) {
    aAnswer.Add(c_msgreason_ClientHandshake);
    const TDateTime serverTime = ReadDateTime(aMessage, QStringLiteral("SvrDateTime"));
    fServerTime->SetsDateTime(serverTime);
    if (TZRVServerTimerSync* sessionClock = fUserConnection->Session()->STimer())
        sessionClock->SetsDateTime(serverTime);
    fServerInfos = CollectPrefixed(aMessage, QStringLiteral("Nfos_"));
    aAnswer.AddStrings(fMachine->SaveToStringList());
    DoHandShake(fClientInfos);
    Send(aAnswer.Text());
}

// A missing ready value counts as "0", a refusal. When ready, the answer carries the ready flag,
// the shutdown state and the stored configuration; when refused, no answer is sent, the link is
// aborted and the server's comment is logged. Either way FinishReady is scheduled.
void TZRVCustomClientConnection::AnswerReady(const TStringList& aMessage, TStringList& aAnswer) {
    aAnswer.Add(c_msgreason_ClientReady);
    QString value = aMessage.Values(c_ReadyValue);
    if (value.isEmpty())
        value = QStringLiteral("0");
    if (StrToBool(value)) {
        fReady = true;
        aAnswer.Add(c_ReadyValue, BoolToStr(true));
        aAnswer.Add(QStringLiteral("ShutdownState"), BoolToStr(fShuttedDown));
        aAnswer.AddStrings(TZRVClientConfig().SaveToStringList());
        Send(aAnswer.Text());
    } else {
        fReady = false;
        const QString comment = aMessage.Values(c_ReadyComment);
        ShutDownConnection();
        LogError(QStringLiteral("Authentication sequence aborted by server::") + comment, c_Unit,
                 c_HandlerRoutine, QStringLiteral("Log"));
    }
    DoReady();
}

// Questions start at index 2 because the first two lines are the id and the reason; a five-line
// message gives three questions.
void TZRVCustomClientConnection::ReplaceSecretQuestions(const TStringList& aMessage) {
    fSecretQuestionList.Clear();
    for (int i = 2; i < aMessage.Count(); ++i)
        fSecretQuestionList.Add(aMessage[i]);
    DoSecretQuestionListAvailable();
}

// Entries are numbered from 1: the first task gives "Name1=<caption>" and "Handle1=<handle>", the
// second "Name2" and "Handle2".
void TZRVCustomClientConnection::AnswerRunningApplications(TStringList& aAnswer) {
    aAnswer.Add(c_msgreason_GetRunningApplicationsList);
    fSystem->Refresh();
    for (int i = 0; i < fSystem->Count(); ++i) {
        const TZRVTaskEx* task = fSystem->Tasks(i);
        aAnswer.Add(QStringLiteral("Name%1=%2").arg(i + 1).arg(task->Caption()));
        aAnswer.Add(QStringLiteral("Handle%1=%2").arg(i + 1).arg(task->WindowHandle()));
    }
    Send(aAnswer.Text());
}

// The answer may run later on the event loop, with this object as context; a success with a
// non-zero Notify also shows a local info message.
void TZRVCustomClientConnection::TerminateApplication(const TStringList& aMessage) {
    const int handle = NValue(aMessage.Values(QStringLiteral("Handle")));
    const bool notify = NValue(aMessage.Values(QStringLiteral("Notify"))) != 0;
    auto answer = [this, notify](bool aSuccess) {
        TStringList L = Message(c_msgreason_TerminateApplication);
        L.Add(QStringLiteral("Success"), BoolToStr(aSuccess));
        if (aSuccess && notify)
            DoInfoMessage(QStringLiteral("Une application a été fermée sur ordre du serveur !"));
        Send(L.Text());
    };
    // Browsers and file managers are asked to close; other applications are ended.
    static const QStringList c_CloseOnRequest = {c_IEFrame, c_CabinetWClass, QStringLiteral("cconvwndbase"),
                                                 c_MozillaClass};
    TZRVWindowInfo window;
    fSystem->Windows().WindowInfo(TZRVWindowHandle(handle), window);
    // Windows of these classes only get a close request, answered with its immediate result; any
    // other window's application goes through the task list's termination, which may end its
    // process.
    if (c_CloseOnRequest.contains(window.ClassName))
        answer(fSystem->Windows().RequestClose(TZRVWindowHandle(handle)));
    else
        fSystem->TerminateByWindowHandle(TZRVWindowHandle(handle), this, answer);
}

// ---------------------------------------------------------------------------------------------
// Ready, pings

void TZRVCustomClientConnection::DoReady() {
    // The workstation gives the server a moment to take its ready answer before the replay.
    QTimer::singleShot(fReadyDelay, this, &TZRVCustomClientConnection::FinishReady);
}

// The ping timer starts even when not ready; SendClientPing skips until fReady is set. A stored
// session is decrypted, replayed once and cleared, so a later reconnect does not replay it again.
// fOnReady is raised in both cases.
void TZRVCustomClientConnection::FinishReady() {
    fPingTimer->start();
    if (fReady) {
        TZRVClientConfig config;
        QString stored = config.getStoredSession();
        if (!stored.isEmpty()) {
            fCrypt->Decrypt(stored);
            // The line gets its own line end, so that the replay reads as a complete body.
            Send(stored + QStringLiteral("\r\nSessionOpenned=") + BoolToStr(fUserConnection->Connected()) +
                 QStringLiteral("\r\n"));
            config.setStoredSession(QString());
            // A session that goes on stays kept for a program started again.
            fUserConnection->KeepRunningSession();
        }
    }
    Raise(fOnReady);
}

// Each ping starts the timeout timer; the server's c_CLIENT_PING echo stops it, and without one
// DoClientPingTimeOut runs after the timeout interval.
void TZRVCustomClientConnection::SendClientPing() {
    if (!f_ClientPingEnabled) {
        fPingTimer->stop();
        return;
    }
    if (!fReady)
        return;
    Send(Message(c_msgreason_ClientPing).Text());
    fPingTimeOutTimer->start();
}

// A set callback replaces the default, which aborts the link and logs the ping interval and
// timeout.
void TZRVCustomClientConnection::DoClientPingTimeOut() {
    fPingTimeOutTimer->stop();
    if (fOnClientPingTimeOut) {
        fOnClientPingTimeOut(this);
        return;
    }
    ShutDownConnection();
    LogError(QStringLiteral("Connection shutted down because timeout default handler (pi=%1 to=%2)")
                 .arg(ClientPingInterval())
                 .arg(ClientPingTimeOut()),
             QStringLiteral("ZRVCLientConnection"),
             QStringLiteral("TZRVCustomClientConnection.DoClientPingTimeOut"), QStringLiteral("Log"));
}

// ---------------------------------------------------------------------------------------------
// Socket handlers

void TZRVCustomClientConnection::Handler_SocketState(QAbstractSocket::SocketState aState) {
    // Both states raise OnLookUp, so one attempt with a name lookup raises it twice.
    if (aState == QAbstractSocket::HostLookupState || aState == QAbstractSocket::ConnectingState)
        DoLookUp();
}

// Reached after a plain connect, a pinned server matching, or a successful enrolment. fReady stays
// false until the server's ready message.
void TZRVCustomClientConnection::Handler_SocketConnect() {
    SetLinkSocketOptions(*fSocket);
    fConnected = true;
    fReady = false;
    // A local-account session ends as soon as the server can be reached again.
    if (fUserConnection->Connected() && fUserConnection->Session()->SessionType() == stLocalAccount)
        fUserConnection->Close();
    DoConnect();
}

// Three cases: the pinned fingerprint matches and the link is accepted; no pin yet or a code typed
// gives an enrolment; a pin with another server and no code refuses the link.
void TZRVCustomClientConnection::Handler_SocketEncrypted() {
    const QByteArray server = ZRVFingerprint(fSocket->peerCertificate());
    if (!fPinnedServer.isEmpty() && server == fPinnedServer)
        Handler_SocketConnect();
    else if (fPinnedServer.isEmpty() || !fEnrolmentCode.isEmpty())
        SendEnrolment(server); // a code typed here enrols anew, once the server proves it knows it
    else
        RefuseLink(
            QStringLiteral("Le serveur joint n'est pas celui auquel ce poste est enrôlé : liaison refusée"));
}

// The proof binds the code, the workstation role, the server's fingerprint and our own
// certificate's fingerprint. It is written to the socket directly because Send needs fConnected.
// The machine name is cut to 64 characters and its whitespace simplified.
void TZRVCustomClientConnection::SendEnrolment(const QByteArray& aServer) {
    if (fEnrolmentCode.isEmpty()) {
        RefuseLink(QStringLiteral("Poste non enrôlé : saisissez le code d'enrôlement donné par le serveur"));
        return;
    }
    fEnrollingServer = aServer;
    const QByteArray proof = ZRVEnrolmentProof(fEnrolmentCode, TZRVLinkRole::Workstation, aServer,
                                               ZRVFingerprint(fSocket->localCertificate()));
    TStringList L = Message(c_msgreason_LinkEnrol);
    L.Add(QStringLiteral("MachineName"), fMachine->MachineName().left(64).simplified());
    L.Add(QStringLiteral("Proof"), QString::fromLatin1(proof));
    fSocket->write(EncodeMessage(L.Text(), *fCrypt));
}

// Only a LINK_ENROLLED answer during an enrolment is accepted, and the server must send the proof
// made with the server role from the same code and fingerprints. On success the server's
// fingerprint is pinned and the code cleared, so it serves once, and fOnEnrolled runs before the
// link counts as connected.
void TZRVCustomClientConnection::EnrolmentAnswer(const QString& aBody) {
    TStringList L;
    L.SetText(aBody);
    if (fEnrollingServer.isEmpty() || !IsReason(L.Values(c_MessageReason), c_LINK_ENROLLED)) {
        RefuseLink(QStringLiteral("Code d'enrôlement refusé par le serveur"));
        return;
    }
    const QByteArray expected = ZRVEnrolmentProof(fEnrolmentCode, TZRVLinkRole::Server, fEnrollingServer,
                                                  ZRVFingerprint(fSocket->localCertificate()));
    if (!ZRVSameProof(L.Values(QStringLiteral("Proof")).toLatin1(), expected)) {
        RefuseLink(
            QStringLiteral("Le serveur n'a pas prouvé qu'il connaît le code d'enrôlement : liaison refusée"));
        return;
    }
    fPinnedServer = std::exchange(fEnrollingServer, QByteArray());
    fEnrolmentCode.clear();
    Raise(fOnEnrolled);
    Handler_SocketConnect();
}

// The reason stays readable until the next OpenConnection; the enrolling fingerprint is cleared so
// the disconnect that follows does not refuse a second time. The callback runs before the abort.
void TZRVCustomClientConnection::RefuseLink(const QString& aWhy) {
    fLinkRefusal = aWhy;
    fEnrollingServer.clear();
    LogError(aWhy, c_Unit, QStringLiteral("TZRVCustomClientConnection.RefuseLink"),
             QStringLiteral("link dropped"));
    Raise(fOnLinkRefused);
    ShutDownConnection();
}

// Every disconnect clears both flags and the reader's leftovers, and stops the ping timer in
// DoDisconnect.
void TZRVCustomClientConnection::Handler_SocketDisconnect() {
    // A server that drops the link during the enrolment refused the code, whether or not its last
    // words were read.
    if (!fConnected && !fEnrollingServer.isEmpty())
        RefuseLink(QStringLiteral("Code d'enrôlement refusé par le serveur"));
    fConnected = false;
    fReady = false;
    fReader->Clear();
    DoDisconnect();
}

void TZRVCustomClientConnection::Handler_SocketError(QAbstractSocket::SocketError aError) {
    // The peer closing is an ordinary disconnect, reported by the disconnected signal.
    if (aError == QAbstractSocket::RemoteHostClosedError)
        return;
    // An error before the link is accepted counts as a connect error, whose row also runs the
    // disconnect handler.
    const bool connecting = !fConnected;
    HandleSocketError(connecting ? sekConnect : sekGeneral, int(aError));
}

// kinds is indexed by aKind, so its rows must stay in the enum's order up to sekDisconnect; e.g. a
// refused connection (SocketError 0) while connecting logs "0/Connect". The user connection is no
// longer busy and fOnSocketError is raised.
void TZRVCustomClientConnection::HandleSocketError(TZRVSocketErrorKind aKind, int aCode) {
    if (fDestroying)
        return;
    static const struct {
        const char* Suffix;
        const char* Action;
        bool Disconnect;
    } kinds[] = {
        {"/General", "Exit", false},
        {"/Send", "Exit", false},
        {"/Receive", "Exit", false},
        {"/Connect", "Call SocketDisconnectHandler and Exit", true},
        {"/Disconnect", "Call SocketDisconnectHandler and Exit", true},
    };
    const QString routine = QStringLiteral("TZRVClientConnection.SocketErrorHandler");
    if (aKind <= sekDisconnect) {
        const auto& k = kinds[aKind];
        if (k.Disconnect)
            Handler_SocketDisconnect();
        LogError(QString::number(aCode) + QLatin1String(k.Suffix), c_Unit, routine, QLatin1String(k.Action));
    } else {
        LogError(QStringLiteral("Unknow socket error"), c_Unit, routine, QStringLiteral("Log and exit"));
    }
    fUserConnection->SetBusy(false);
    DoSocketError();
}

// ---------------------------------------------------------------------------------------------
// Events

void TZRVCustomClientConnection::LogError(const QString& aMessage, const QString& aUnitName,
                                          const QString& aRoutineName, const QString& aAction) const {
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

// With aSkipWhileDestroying false the event is raised even during destruction.
void TZRVCustomClientConnection::Raise(const TNotifyEvent& aEvent, bool aSkipWhileDestroying) {
    if (aEvent && !(aSkipWhileDestroying && fDestroying))
        aEvent(this);
}

// The user connection's own sender is passed on; nothing is relayed during destruction.
void TZRVCustomClientConnection::Relay(const TNotifyEvent& aEvent, QObject* aSender) {
    if (aEvent && !fDestroying)
        aEvent(aSender);
}

void TZRVCustomClientConnection::DoLookUp() {
    Raise(fOnLookUp);
}
void TZRVCustomClientConnection::DoConnect() {
    Raise(fOnConnect);
}

void TZRVCustomClientConnection::DoDisconnect() {
    fPingTimer->stop();
    if (fUserConnection)
        fUserConnection->SetBusy(false);
    Raise(fOnDisconnect);
}

// Events that carry data are skipped during destruction.
void TZRVCustomClientConnection::DoHandShake(TStringList& aInfos) {
    if (fOnHandShake && !fDestroying)
        fOnHandShake(this, aInfos);
}

void TZRVCustomClientConnection::DoCustomMessage(const QString& aMsg) {
    if (fOnCustomMessage && !fDestroying)
        fOnCustomMessage(this, aMsg);
}

void TZRVCustomClientConnection::DoInfoMessage(const QString& aMsg) {
    if (fOnInfoMessage && !fDestroying)
        fOnInfoMessage(this, aMsg);
}

// Socket errors, shutdown state changes, question lists and server pings are reported even during
// destruction.
void TZRVCustomClientConnection::DoSocketError() {
    Raise(fOnSocketError, false);
}
void TZRVCustomClientConnection::DoQueryCloseClientModule() {
    Raise(fOnQueryCloseClientModule);
}
void TZRVCustomClientConnection::DoQueryLaunchClientModule() {
    Raise(fOnQueryLaunchClientModule);
}
void TZRVCustomClientConnection::DoQueryRebootWorkStation() {
    Raise(fOnQueryRebootWorkStation);
}
void TZRVCustomClientConnection::DoQueryShutdownWorkStation() {
    Raise(fOnQueryShutdownWorkStation);
}
void TZRVCustomClientConnection::DoShutdownStateChange() {
    Raise(fOnShutdownStateChange, false);
}
void TZRVCustomClientConnection::DoSecretQuestionListAvailable() {
    Raise(fOnSecretQuestionListAvailable, false);
}
void TZRVCustomClientConnection::DoServerPing() {
    Raise(fOnServerPing, false);
}

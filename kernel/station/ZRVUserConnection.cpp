/*
 * Handles a user's login on this workstation. Account and ticket logins are asked of the server
 * through the client connection, and local accounts are read from the local store. On a found
 * answer it opens a session, follows the credit the server adds or fixes, reports the session to
 * the server, can keep an encrypted copy of that report in the client config, and closes the
 * session. Server answers come in through ProcessMessage, which dispatches on the message reason;
 * the session's own hooks are wired back into this class in the constructor. A login opens in this
 * order: OpenAccount or OpenTicket, then ProcessMessage, LoginAnswer, AccountFound or TicketFound,
 * StartSession and finally DoOpen.
 */
#include "ZRVUserConnection.h"

#include "ZRVClientConfig.h"
#include "ZRVClientConnection.h"
#include "ZRVCrypt.h"
#include "ZRVErrorLogger.h"
#include "ZRVLocalAccount.h"

namespace {
// Unit name written into this class's error log entries.
const QString c_Unit = QStringLiteral("ZRVUserConnection");
// Routine name for errors met while handling server messages.
const QString c_MessageRoutine = QStringLiteral("MessageID_UserConnection");
} // namespace

// ---------------------------------------------------------------------------------------------
// TZRVOpenConnectionInfo

void TZRVOpenConnectionInfo::SetAccountName(const QString& aValue) {
    fAccountName = aValue;
    // Active needs both the name and the password: with name "a" and an empty password it stays
    // false.
    fActive = !fAccountName.isEmpty() && !fAccountPassword.isEmpty();
}

void TZRVOpenConnectionInfo::SetAccountPassword(const QString& aValue) {
    fAccountPassword = aValue;
    fActive = !fAccountName.isEmpty() && !fAccountPassword.isEmpty();
}

void TZRVOpenConnectionInfo::SetTicketCode(const QString& aValue) {
    fTicketCode = aValue;
    // The ticket code alone decides Active here, whatever the account fields hold.
    fActive = !fTicketCode.isEmpty();
}

void TZRVOpenConnectionInfo::SetSecretQuestion(const QString& aValue) {
    fSecretQuestion = aValue;
    // Active follows only whether the question is non-empty, whatever the other fields hold.
    fActive = !fSecretQuestion.isEmpty();
}

// Leaves the secret question and answer as they were.
void TZRVOpenConnectionInfo::Clear() {
    fAccountName.clear();
    fTicketCode.clear();
    fAccountPassword.clear();
    fActive = false;
}

// Keeps the opened account's login details; the account must have a SecretQuestion object, since
// it is dereferenced.
void TZRVOpenConnectionInfo::SetOpenedAccount(const TZRVCustomUserAccount& aAccount) {
    Clear();
    fAccountName = aAccount.AccountName();
    fAccountPassword = aAccount.AccountPassword();
    fSecretAnswer = aAccount.SecretAnswer();
    fSecretQuestion = aAccount.SecretQuestion()->Question();
}

// Account name and password are emptied, so only the ticket code remains.
void TZRVOpenConnectionInfo::SetOpenedTicket(const QString& aCode) {
    Clear();
    fTicketCode = aCode;
}

// ---------------------------------------------------------------------------------------------
// TZRVCustomUserConnection

TZRVCustomUserConnection::TZRVCustomUserConnection(QObject* aOwner)
    : QObject(aOwner), fCrypt(new TZRVCrypt(this)), fOpenConnectionInfo(new TZRVOpenConnectionInfo(this)),
      fSession(new TZRVUserSession(this)), fTimerUpdate(new QTimer(this)), fTimerBusy(new QTimer(this)) {
    fSession->SetOnStart([this](QObject*) { Handler_SessionStart(); });
    fSession->SetOnStop([this](QObject*) { Handler_SessionStop(); });
    fSession->SetOnCreditEmpty([this](QObject*) { DoSessionCreditEmpty(); });
    fSession->SetOnWarnCredit([this](QObject*) { DoSessionWarnCredit(); });
    fSession->SetOnClosing([this](QObject*) { UpdateSession(); });
    // Returns false when nothing could be sent, so the session knows its request did not leave.
    fSession->SetOnSendRequest([this](const TStringList& aRequest) {
        // Connected() here is this object's login state, not the client link's.
        if (!Connected() || !ClientConnection())
            return false;
        ClientConnection()->Send(aRequest.Text());
        return true;
    });
    // Each timeout sends or stores a session report.
    connect(fTimerUpdate, &QTimer::timeout, this, &TZRVCustomUserConnection::UpdateSession);
    // Starts the periodic report timer at its default interval.
    SetSessionUpdateInterval(c_DefaultSessionUpdateInterval);
    // The busy timer bounds how long Busy lasts: when it fires, Busy drops even if no answer came.
    connect(fTimerBusy, &QTimer::timeout, this, [this] { SetBusy(false); });
    SetBusyTimeOut(c_DefaultBusyTimeOut);
}

TZRVCustomUserConnection::~TZRVCustomUserConnection() {
    // Close is run only for an opened login, so destroying an unopened object sends nothing.
    if (fConnected)
        Close();
}

bool TZRVCustomUserConnection::ClientReady() const {
    // Needs a client connection that also reports Ready, which is stricter than existing or being
    // connected.
    return ClientConnection() && ClientConnection()->Ready();
}

void TZRVCustomUserConnection::SetErrorLogger(TZRVErrorLogger* aValue) {
    fErrorLogger = aValue;
    // The session logs to the same logger.
    fSession->SetErrorLogger(aValue);
}

void TZRVCustomUserConnection::SetBusy(bool aValue) {
    fBusy = aValue;
    if (aValue)
        fTimerBusy->start();
    else
        fTimerBusy->stop();
}

void TZRVCustomUserConnection::SetBusyTimeOut(int aSeconds) {
    if (aSeconds == fBusyTimeOut)
        return;
    // Kept between 1 and 30 seconds: 45 becomes 30, and 0 becomes 1.
    fBusyTimeOut = std::clamp(aSeconds, 1, 30);
    fTimerBusy->setInterval(fBusyTimeOut * 1000);
}

void TZRVCustomUserConnection::SetSessionUpdateInterval(uint32_t aMinutes) {
    // Valid values are 0 to 15 minutes; a larger value throws and leaves the timer as it was.
    if (aMinutes >= 16)
        throw EZRVError(QStringLiteral("Out of range interval value (0->15)"));
    fSessionUpdateInterval = aMinutes;
    // 0 turns periodic reports off.
    if (aMinutes == 0) {
        fTimerUpdate->stop();
        return;
    }
    // For example, 5 minutes gives a 300000 ms timer.
    fTimerUpdate->start(int(aMinutes) * 60000);
}

// ----- requests

void TZRVCustomUserConnection::CheckCanOpen() const {
    // Opening needs no pending request and no opened login.
    if (fBusy)
        throw EZRVError(QStringLiteral("Busy"));
    if (fConnected)
        throw EZRVError(QStringLiteral("Already connected"));
}

void TZRVCustomUserConnection::SendRequest(const TStringList& aMessage) {
    // Without a client connection nothing is sent and Busy is not set, with no error raised.
    if (auto* connection = ClientConnection()) {
        connection->Send(aMessage.Text());
        SetBusy(true);
    }
}

void TZRVCustomUserConnection::OpenAccount(const QString& aAccountName, const QString& aAccountPassword) {
    CheckCanOpen();
    TStringList L;
    L.Add(c_msgid_UserConnection);
    L.Add(c_msgreason_GetAccount);
    L.Add(QStringLiteral("AccountName"), aAccountName);
    L.Add(QStringLiteral("AccountPassword"), aAccountPassword);
    SendRequest(L);
    // Set after sending so LoginAnswer accepts the reply; when CheckCanOpen throws, nothing is
    // sent and the flag is untouched.
    fLoginAsked = true;
}

void TZRVCustomUserConnection::OpenTicket(const QString& aTicketCode) {
    CheckCanOpen();
    TStringList L;
    L.Add(c_msgid_UserConnection);
    L.Add(c_msgreason_GetTicket);
    L.Add(QStringLiteral("TicketCode"), aTicketCode);
    SendRequest(L);
    fLoginAsked = true;
}

bool TZRVCustomUserConnection::OpenLocalAccount(const QString& aAccountName,
                                                const QString& aAccountPassword) {
    // Works without the server, and Busy is not checked here.
    if (fConnected)
        throw EZRVError(QStringLiteral("Already connected"));
    TZRVLocalAccount store;
    store.SetErrorLogger(fErrorLogger);
    const int index = store.FindAccount(aAccountName, aAccountPassword);
    // Index 0 means no matching account in the local store.
    if (index == 0)
        return false;
    // The previous session data is dropped before the stored account is loaded.
    fSession->Clear();
    fSession->Account()->LoadFromBuffer(store.GetAccount(index));
    const TZRVUserAccount* account = fSession->Account();
    StartSession(stLocalAccount, account->Credit(),
                 account->Group()->Authorisations().Contains(urInfiniteCredit));
    return true;
}

void TZRVCustomUserConnection::CheckCanRequest(const TZRVCustomUserAccount* aAccount) const {
    // Checks run in this order: account object, client connection, then a live server link.
    if (!aAccount)
        throw EZRVError(QStringLiteral("Invalid account object parameter"));
    if (!ClientConnection())
        throw EZRVError(QStringLiteral("Owner object is not a TZRVClientConnection type"));
    if (!ClientConnection()->Connected())
        throw EZRVError(QStringLiteral("Server connection required to perform this action"));
}

void TZRVCustomUserConnection::SendAccountRequest(const TZRVCustomUserAccount* aAccount,
                                                  const QString& aReason) {
    CheckCanRequest(aAccount);
    // The account's fields come first, followed by the message id and reason.
    TStringList L = aAccount->SaveToStringList();
    L.Add(c_msgid_UserConnection);
    L.Add(aReason);
    ClientConnection()->Send(L.Text());
}

void TZRVCustomUserConnection::RequestCreateAccount(const TZRVCustomUserAccount* aAccount) {
    SendAccountRequest(aAccount, c_msgreason_CreateAccount);
}

void TZRVCustomUserConnection::RequestUpdateAccount(const TZRVCustomUserAccount* aAccount) {
    SendAccountRequest(aAccount, c_msgreason_UpdateAccount);
}

void TZRVCustomUserConnection::RetrievePassword(const QString& aAccountName, const QString& aSecretQuestion,
                                                const QString& aSecretAnswer) {
    // A blank account is passed only to get past the account check; the connection checks are what
    // matter here.
    const TZRVUserAccount anyAccount;
    CheckCanRequest(&anyAccount);
    TStringList L;
    L.Add(c_msgid_UserConnection);
    L.Add(c_msgreason_RetrievePassword);
    L.Add(QStringLiteral("AccountName"), aAccountName);
    L.Add(QStringLiteral("SecretQuestion"), aSecretQuestion);
    L.Add(QStringLiteral("SecretAnswer"), aSecretAnswer);
    ClientConnection()->Send(L.Text());
}

// ----- closing and reports

void TZRVCustomUserConnection::Close() {
    // Busy is held during closing so no login can start; it is released at the end even when
    // nothing was opened or an error was logged.
    SetBusy(true);
    if (fConnected) {
        try {
            if (fSession->Openned())
                fSession->Close();
            // The type is read before the session is cleared below.
            const TZRVSessionType type = fSession->SessionType();
            // Local account sessions are never reported to the server.
            if (ClientReady() && type != stLocalAccount) {
                TStringList L;
                L.Add(c_msgid_UserConnection);
                L.Add(c_msgreason_UserConnectionClosed);
                L.Add(QStringLiteral("SessionType"), IntToStr(type));
                // Account or ticket details go with the message so the server can tell which
                // session ended.
                if (type == stAccount)
                    L.AddStrings(fSession->Account()->SaveToStringList());
                else if (type == stTicket)
                    L.AddStrings(fSession->Ticket()->SaveToStringList());
                ClientConnection()->Send(L.Text());
                // The server has the session's end: nothing is left to replay.
                if (fKeepSession)
                    TZRVClientConfig().setStoredSession(QString());
            }
            fSession->Clear();
            fSessionToken.clear();
            fConnected = false;
            // State is reset before OnClose, so its handlers see the login as closed; if an
            // exception came earlier, fConnected stays as it was.
            DoClose();
        } catch (const std::exception& e) {
            // The error is logged and not rethrown.
            LogError(QString::fromStdString(e.what()), c_Unit,
                     QStringLiteral("TZRVCustomUserConnection.Close"), QStringLiteral("free and exit"));
        }
    }
    SetBusy(false);
}

void TZRVCustomUserConnection::UpdateSession() {
    // Only opened, non-local sessions with a client connection are reported.
    if (!Reports())
        return;
    const TStringList L = Report();
    // When the client is not ready, the report is stored locally whatever fKeepSession says.
    if (ClientReady()) {
        ClientConnection()->Send(L.Text());
        // Once the report is sent, it is stored too only when sessions are kept.
        if (!fKeepSession)
            return;
    }
    StoreSession(L);
}

TStringList TZRVCustomUserConnection::Report() const {
    TStringList L;
    L.Add(c_msgid_UserConnection);
    L.Add(c_msgreason_SessionUpdate);
    L.Add(QStringLiteral("CreditValue"), IntToStr(fSession->Credit()->CreditValue()));
    // What the server gave the session so far as this workstation saw it: a report sent before
    // the news of a grant reached it is not taken for use.
    L.Add(QStringLiteral("Granted"), IntToStr(fGranted));
    return L;
}

bool TZRVCustomUserConnection::Reports() const {
    // Needs a client connection, though that connection need not be ready.
    return fSession->Openned() && fSession->SessionType() != stLocalAccount && ClientConnection();
}

void TZRVCustomUserConnection::KeepRunningSession() const {
    if (fKeepSession && Reports())
        StoreSession(Report());
}

// aReport is taken by value, so the caller's list is unchanged by the fields added here.
void TZRVCustomUserConnection::StoreSession(TStringList aReport) const {
    const TZRVSessionType type = fSession->SessionType();
    // Sessions that are neither account nor ticket store ID 0.
    const uint32_t id = type == stAccount  ? fSession->Account()->AccountID()
                        : type == stTicket ? fSession->Ticket()->TicketID()
                                           : 0;
    aReport.Add(QStringLiteral("SessionType"), IntToStr(type));
    aReport.Add(QStringLiteral("SessionTypeID"), IntToStr(id));
    aReport.Add(QStringLiteral("SessionToken"), fSessionToken);
    QString text = aReport.Text();
    TZRVCrypt().Encrypt(text);
    TZRVClientConfig config;
    // Replaces any stored session with this encrypted report.
    config.setStoredSession(text);
}

// ----- answers from the server

void TZRVCustomUserConnection::StartSession(TZRVSessionType aType, uint32_t aCredit, bool aIncremental) {
    // Type and credit are set before fConnected and DoOpen, so OnOpen handlers see a complete
    // session.
    fSession->SetSessionType(aType);
    fSession->Credit()->SetCreditValue(aCredit);
    fSession->Credit()->SetIncremental(aIncremental);
    fConnected = true;
    DoOpen();
}

void TZRVCustomUserConnection::Fail(const QString& aMessage, bool aClearInfo) {
    // Kept for the OnFail handlers to read.
    fFailMessage = aMessage;
    if (aClearInfo)
        fOpenConnectionInfo->Clear();
    DoFail();
}

void TZRVCustomUserConnection::AccountFound(const TStringList& aMessage) {
    fSessionToken = aMessage.Values(QStringLiteral("SessionToken"));
    // A new session counts its grants from zero.
    fGranted = 0;
    TZRVUserAccount* account = fSession->Account();
    account->LoadFromStringList(aMessage);
    fOpenConnectionInfo->SetOpenedAccount(*account);
    StartSession(stAccount, account->Credit(), account->Group()->Authorisations().Contains(urInfiniteCredit));
}

void TZRVCustomUserConnection::TicketFound(const TStringList& aMessage) {
    fSessionToken = aMessage.Values(QStringLiteral("SessionToken"));
    fGranted = 0;
    TZRVUserTicket* ticket = fSession->Ticket();
    ticket->LoadFromStringList(aMessage);
    fOpenConnectionInfo->SetOpenedTicket(ticket->Code());
    // For tickets, incremental credit comes from the ticket group's setting.
    StartSession(stTicket, ticket->Credit(), ticket->Group()->IncrementalCredit());
}

void TZRVCustomUserConnection::ChangeCredit(const TStringList& aMessage, bool aAdd) {
    const int seconds = ReadInt(aMessage, QStringLiteral("Seconds"));
    const int minutes = ReadInt(aMessage, QStringLiteral("Minutes"));
    const int hours = ReadInt(aMessage, QStringLiteral("Hours"));
    TZRVCredit* credit = fSession->Credit();
    const uint32_t before = credit->CreditValue();
    if (aAdd)
        credit->Add(seconds, minutes, hours);
    else
        credit->Remove(seconds, minutes, hours);
    // Only a rise is recorded: credit going from 100 to 160 gives 60, while a removal or no change
    // gives 0.
    fLastCreditAdded = credit->CreditValue() > before ? credit->CreditValue() - before : 0;
    if (aAdd)
        fGranted = uint32_t(std::min<quint64>(quint64(fGranted) + fLastCreditAdded, UINT32_MAX));
    // Credit is low when it is at or under the warning level.
    fSession->SetCreditLow(credit->CreditValue() <= fSession->WarnCreditLevel());
    if (aAdd)
        DoAddCredit();
    else
        DoFixCredit();
}

void TZRVCustomUserConnection::ProcessMessage(QObject* Sender, const QString& aData) {
    Q_UNUSED(Sender);
    TStringList L;
    L.SetText(aData);
    const QString reason = L.Values(c_MessageReason);
    // Reasons are matched without regard to case.
    auto is = [&reason](const QString& aReason) { return reason.compare(aReason, Qt::CaseInsensitive) == 0; };
    auto flag = [&L](const char* aKey) { return ReadBool(L, QString::fromLatin1(aKey)); };
    const QString message = L.Values(QStringLiteral("Message"));
    try {
        if (is(c_CLOSE_USER_CONNECTION)) {
            Close();
        } else if (is(c_CLOSE_USER_SESSION)) {
            fSession->Close();
        } else if (is(c_GET_ACCOUNT) || is(c_GET_TICKET)) {
            LoginAnswer(L, is(c_GET_ACCOUNT), message);
        } else if (is(c_ADD_CREDIT)) {
            // Add and fix answers change credit only when Found is set; otherwise they report a
            // failure and keep the login info.
            flag("Found") ? ChangeCredit(L, true) : Fail(message, false);
        } else if (is(c_FIX_CREDIT)) {
            flag("Found") ? ChangeCredit(L, false) : Fail(message, false);
        } else if (is(c_CREATE_ACCOUNT)) {
            flag("Success") ? DoAccountCreated() : Fail(message, false);
        } else if (is(c_UPDATE_ACCOUNT)) {
            flag("Success") ? DoAccountUpdated() : Fail(message, false);
        } else if (is(c_RETRIEVE_PASSWORD)) {
            if (flag("Found")) {
                fRetrievedPassword = L.Values(QStringLiteral("AccountPassword"));
                DoPasswordRetrieved();
            } else {
                Fail(message, false);
            }
        } else {
            // Unknown reasons are logged with the whole message and otherwise ignored.
            LogError(QStringLiteral("Message not recognized := ") + aData, QStringLiteral("uUserConnection"),
                     c_MessageRoutine, QStringLiteral("log and exit"));
        }
    } catch (const std::exception& e) {
        // Errors from any branch, or from the handlers it raised, are logged and not passed on to
        // the caller.
        LogError(QString::fromStdString(e.what()), c_Unit, c_MessageRoutine,
                 QStringLiteral("handle, free and exit"));
    }
}

// A login opens only on the answer to the login asked for, however late; a refusal (of a login
// or of a reload code) opens nothing and is shown whenever it comes.
void TZRVCustomUserConnection::LoginAnswer(const TStringList& aAnswer, bool aAccount,
                                           const QString& aMessage) {
    // The flag is consumed by any login answer, so a second answer to one request is ignored.
    const bool asked = std::exchange(fLoginAsked, false);
    // A refusal is checked before the flag, so it fails even when unasked.
    if (!ReadBool(aAnswer, QStringLiteral("Found"))) {
        Fail(aMessage, true);
    } else if (!asked) {
        LogError(QStringLiteral("Login answer without a login asked for, ignored"), c_Unit, c_MessageRoutine,
                 QStringLiteral("log and exit"));
    } else if (aAccount) {
        AccountFound(aAnswer);
    } else {
        TicketFound(aAnswer);
    }
}

// ----- session hooks

void TZRVCustomUserConnection::Handler_SessionStart() {
    DoSessionStart();
    // Tells the server only over a connected link, then keeps the report when sessions are kept.
    if (ClientConnection() && ClientConnection()->Connected()) {
        TStringList L;
        L.Add(c_msgid_UserConnection);
        L.Add(c_msgreason_SessionStarted);
        ClientConnection()->Send(L.Text());
    }
    KeepRunningSession();
}

void TZRVCustomUserConnection::Handler_SessionStop() {
    DoSessionStop();
    // The stop report carries the final credit and the total granted, so the server can settle the
    // session.
    if (ClientReady() && fSession->SessionType() != stLocalAccount) {
        TStringList L;
        L.Add(c_msgid_UserConnection);
        L.Add(c_msgreason_SessionStopped);
        L.Add(QStringLiteral("CreditValue"), IntToStr(fSession->Credit()->CreditValue()));
        L.Add(QStringLiteral("Granted"), IntToStr(fGranted));
        ClientConnection()->Send(L.Text());
    }
}

// ----- events

void TZRVCustomUserConnection::LogError(const QString& aMessage, const QString& aUnitName,
                                        const QString& aRoutineName, const QString& aAction) const {
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

void TZRVCustomUserConnection::Raise(const TNotifyEvent& aEvent) {
    // An unassigned event is skipped.
    if (aEvent)
        aEvent(this);
}

// Each Do method below raises its matching event through Raise.
void TZRVCustomUserConnection::DoAddCredit() {
    Raise(fOnAddCredit);
}
void TZRVCustomUserConnection::DoAccountCreated() {
    Raise(fOnAccountCreated);
}
void TZRVCustomUserConnection::DoAccountUpdated() {
    Raise(fOnAccountUpdated);
}
void TZRVCustomUserConnection::DoOpen() {
    Raise(fOnOpen);
}
void TZRVCustomUserConnection::DoClose() {
    Raise(fOnClose);
}
void TZRVCustomUserConnection::DoFail() {
    Raise(fOnFail);
}
void TZRVCustomUserConnection::DoSessionCreditEmpty() {
    Raise(fOnSessionCreditEmpty);
}
void TZRVCustomUserConnection::DoSessionStart() {
    Raise(fOnSessionStart);
}
void TZRVCustomUserConnection::DoSessionStop() {
    Raise(fOnSessionStop);
}
void TZRVCustomUserConnection::DoSessionWarnCredit() {
    Raise(fOnSessionWarnCredit);
}
void TZRVCustomUserConnection::DoFixCredit() {
    Raise(fOnFixCredit);
}
void TZRVCustomUserConnection::DoPasswordRetrieved() {
    Raise(fOnPasswordRetrieved);
}

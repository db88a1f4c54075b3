/*
 * Serves the user-level side of one workstation slot: ProcessMessage splits each message into
 * name/value lines, handles session start, stop, update and log-out itself, and passes request
 * reasons to TZRVSvrTasks. The session's time is kept in fCount; each report folds the
 * workstation's credit into that count, and WriteBack sends the change since the last write to the
 * write-back journal. Restores of a session the workstation kept go through QueueRequest, which
 * runs one request at a time for the current connection serial, reads the database on the worker
 * and applies the answer only if the same link is still there. fConnected is set only by LogIn and
 * cleared by EndSession, and fStartLimit logs out a customer whose session does not start in time.
 */
#include "ZRVServerUserConnection.h"

#include "ZRVDataBase.h"
#include "ZRVDataBaseWorker.h"
#include "ZRVErrorLogger.h"
#include "ZRVMachine.h"
#include "ZRVServerClientConnection.h"
#include "ZRVServerContext.h"
#include "ZRVSvrSessionRequests.h"
#include "ZRVSvrTasks.h"
#include "ZRVThrottle.h"
#include "ZRVUserAccount.h"
#include "ZRVUserSession.h"
#include "ZRVUserTicket.h"
#include "ZRVWriteBackJournal.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

const QString c_Unit = QStringLiteral("ZRVServerConnection");
// Logged messages are cut here: a log line is not a place for a whole hostile message.
constexpr qsizetype c_MaxLoggedText = 1024;
// Requests a workstation may have waiting; one that sends more is not a workstation.
constexpr size_t c_MaxQueuedRequests = 16;

// The sum is taken in 64 bits and then capped, so it cannot wrap: 4294967000 + 1000 gives
// UINT32_MAX rather than a small number.
uint32_t AddClamped(uint32_t aValue, uint32_t aAmount) {
    return uint32_t(std::min<uint64_t>(uint64_t(aValue) + aAmount, UINT32_MAX));
}

// The request a message of the workstation makes, when it makes one.
std::optional<TZRVSvrTasksEnum> RequestTask(const QString& aReason) {
    // Each pair refers to the shared reason constant rather than copying it; the reasons are
    // compared without regard to case, and the first match wins.
    const std::pair<const QString&, TZRVSvrTasksEnum> tasks[] = {
        {c_GET_ACCOUNT, steGetAccount},       {c_GET_TICKET, steGetTicket},
        {c_ADD_CREDIT, steAddCredit},         {c_CREATE_ACCOUNT, steCreateAccount},
        {c_UPDATE_ACCOUNT, steUpdateAccount}, {c_RETRIEVE_PASSWORD, steRetrievePassword}};
    for (const auto& [reason, task] : tasks)
        if (aReason.compare(reason, Qt::CaseInsensitive) == 0)
            return task;
    // An unknown reason gives no task, and ProcessMessage then logs the message.
    return std::nullopt;
}

// How a restored session finds and checks its account or ticket.
struct TAccountRecord {
    using Record = TZRVUserAccount;
    // Restore checks this against the type of the session row read by token, so an account's token
    // cannot restore a ticket.
    static constexpr TZRVSessionType Type = stAccount;
    static std::unique_ptr<Record> Read(TZRVDataBase& aDb, uint32_t aID) { return aDb.ReadAccount(aID); }
    // Nonzero means the registry already has a session for this account name; Restore refuses the
    // restore then.
    static int InUse(const IZRVSessionRegistry& aSessions, const Record& aRecord) {
        return aSessions.DuplicatedAccount(aRecord.AccountName());
    }
};

// Does for tickets what TAccountRecord does for accounts, matching in-use sessions by ticket code
// instead of account name.
struct TTicketRecord {
    using Record = TZRVUserTicket;
    static constexpr TZRVSessionType Type = stTicket;
    static std::unique_ptr<Record> Read(TZRVDataBase& aDb, uint32_t aID) { return aDb.ReadTicket(aID); }
    static int InUse(const IZRVSessionRegistry& aSessions, const Record& aRecord) {
        return aSessions.DuplicatedTicket(aRecord.Code());
    }
};

} // namespace

// =============================================================================================
// The user connection

TZRVServerUserConnection::TZRVServerUserConnection(TZRVServerClientConnection& aSlot,
                                                   const TZRVServerContext& aContext, QObject* aOwner)
    : QObject(aOwner), fSlot(aSlot), fContext(aContext), fSession(new TZRVUserSession(this)),
      fStartLimit(new QTimer(this)) {
    // One timeout for each call of WaitForStart; starting the timer again replaces the pending
    // timeout.
    fStartLimit->setSingleShot(true);
    connect(fStartLimit, &QTimer::timeout, this, &TZRVServerUserConnection::StartOverdue);
}

TZRVServerUserConnection::~TZRVServerUserConnection() {
    // Nothing is written back unless a customer is logged in; EndSession still fires the Close
    // event from here.
    if (fConnected)
        Suspend(); // the server stops: the customer may carry on with the next one
}

void TZRVServerUserConnection::SetErrorLogger(TZRVErrorLogger* aValue) {
    fErrorLogger = aValue;
    // The session gets the same logger, so its errors land in the same log.
    fSession->SetErrorLogger(aValue);
}

// Any exception thrown by a handler or a task is logged here, and the message is dropped.
void TZRVServerUserConnection::ProcessMessage(QObject* /*Sender*/, const QString& aData) {
    try {
        TStringList m;
        m.SetText(aData);
        const QString reason = m.Values(c_MessageReason);
        const auto is = [&](const QString& aReason) {
            return reason.compare(aReason, Qt::CaseInsensitive) == 0;
        };
        if (is(c_USER_CONNECTION_CLOSED)) {
            // A second close message finds fConnected false and writes nothing back twice.
            if (fConnected)
                Close();
        } else if (is(c_SESSION_STARTED)) {
            SessionStarted();
        } else if (is(c_SESSION_STOPPED)) {
            SessionStopped(m);
        } else if (is(c_SESSION_UPDATE)) {
            SessionUpdate(m);
        } else if (const auto task = RequestTask(reason)) {
            // The task receives the whole parsed message and the slot, and it sends any answer
            // itself.
            TZRVSvrTasks::Create(&fSlot, *task, m);
        } else {
            LogError(QStringLiteral("Message not recognized : ") + aData.left(c_MaxLoggedText),
                     QStringLiteral("ZRVServerConnection::ZRVServerUserConnection"),
                     QStringLiteral("MessageID_UserConnection"), QStringLiteral("log and exit"));
        }
    } catch (const std::exception& e) {
        LogError(QString::fromUtf8(e.what()), c_Unit,
                 QStringLiteral("TZRVServerUserConnection.ProcessMessage"),
                 QStringLiteral("handle, free and exit"));
    }
}

// Start does nothing if the count is already running, but a repeated start message still reopens
// the session and writes a row again.
void TZRVServerUserConnection::SessionStarted() {
    if (!fConnected)
        return; // nobody pays for a session before a login
    fStartLimit->stop();
    fSession->Open();
    fCount.Start();
    WriteBack(false); // the start is in the database when it happens
}

void TZRVServerUserConnection::WaitForStart() {
    // A zero or negative setting is raised to 1 ms, so the timer is still armed.
    fStartLimit->start(std::max(fContext.LoginStartLimit, 1));
}

void TZRVServerUserConnection::StartOverdue() {
    // If the session started after the timer was armed, the timeout is ignored.
    if (!fConnected || fCount.Running())
        return;
    LogError(QStringLiteral("Login at %1 never started: logged out").arg(fSlot.RemoteAddress()), c_Unit,
             QStringLiteral("TZRVServerUserConnection.StartOverdue"), QStringLiteral("Log"));
    // The workstation is told first; Close then writes the use with the log-out flag.
    fSlot.CommandCloseUserConnection();
    Close();
}

void TZRVServerUserConnection::SessionStopped(const TStringList& aMessage) {
    // A stop with no running count changes nothing, so a repeated stop cannot charge the session
    // twice.
    if (!fCount.Running())
        return;
    SessionReport(ReadUInt(aMessage, QStringLiteral("CreditValue")), ReadGranted(aMessage));
    fCount.Stop();
    fSession->Close();
    WriteBack(false);
    // The customer stays logged in between sessions, but must start again within the limit.
    WaitForStart();
}

void TZRVServerUserConnection::SessionUpdate(const TStringList& aMessage) {
    // A message that names SessionType is a restore request; any other update is a credit report.
    if (aMessage.IndexOfName(QStringLiteral("SessionType")) >= 0) {
        if (!fContext.DataBase)
            return RefuseRestore(QStringLiteral("no database"));
        // Read now, where a malformed message is refused; the restore itself runs later.
        const int type = ReadInt(aMessage, QStringLiteral("SessionType"));
        const TRestoreRequest request = ReadRestoreRequest(aMessage);
        switch (type) {
        case stAccount:
            // The request is captured by value, so it outlives the message. Restores are not
            // guesses, so they skip the throttle.
            return QueueRequest(false, [this, request](std::function<void()> aFinished) {
                RestoreSession<TAccountRecord>(request, std::move(aFinished));
            });
        case stTicket:
            return QueueRequest(false, [this, request](std::function<void()> aFinished) {
                RestoreSession<TTicketRecord>(request, std::move(aFinished));
            });
        default:
            return RefuseRestore(QStringLiteral("no such session type"));
        }
    }
    if (!fCount.Running()) {
        LogError(QStringLiteral("Session report without a running session ignored"), c_Unit,
                 QStringLiteral("TZRVServerUserConnection.ProcessMessage"), QStringLiteral("Log and ignore"));
        return;
    }
    // Like a stop, but the count keeps running; every report is written as soon as it arrives.
    SessionReport(ReadUInt(aMessage, QStringLiteral("CreditValue")), ReadGranted(aMessage));
    WriteBack(false);
}

void TZRVServerUserConnection::SessionReport(std::optional<uint32_t> aReported,
                                             std::optional<uint32_t> aGranted) {
    // The count decides what the reported figure is worth; the workstation's figure is not taken
    // as it stands.
    fSession->Credit()->SetCreditValue(fCount.Report(aReported, fContext.SessionCountTolerance, aGranted));
}

std::optional<uint32_t> TZRVServerUserConnection::ReadGranted(const TStringList& aMessage) {
    const QString granted = QStringLiteral("Granted");
    // With no Granted field the result is empty, and Unseen then counts nothing.
    return aMessage.IndexOfName(granted) >= 0 ? std::optional(ReadUInt(aMessage, granted)) : std::nullopt;
}

void TZRVServerUserConnection::WriteBack(bool aEndSession) {
    // With no database the count is not marked written, so the change builds up and a later write
    // carries all of it.
    if (!fContext.DataBase)
        return;
    TZRVWriteBack work;
    // Pending fills Change (signed) and Used (its size) and returns the row as it should become.
    work.Row = fCount.Pending(work.Change, work.Used);
    // The workstation's key in the database, once the server registered it; 0 before.
    work.MachineID = fSlot.ClientMachine()->MachineID();
    work.EndSession = aEndSession;
    // Counted as written: the journal keeps it until the database has it.
    fContext.WriteBacks.Write(work);
    // The row just sent becomes the base, so the next Pending carries only later use.
    fCount.Written(work.Row);
}

void TZRVServerUserConnection::Sold(const QString& aToken, uint32_t aSeconds) {
    // The workstation hears of the reload only when this slot still holds that session.
    if (Granted(aToken, aSeconds))
        fSlot.Send(TZRVSvrAddCredit::Message(aSeconds).Text());
}

bool TZRVServerUserConnection::Granted(const QString& aToken, uint32_t aSeconds) {
    if (!fConnected || fCount.Token() != aToken)
        return false; // the customer logged out meanwhile: the database has the credit all the same
    // Grant raises the row's credit and the count's credit by the same amount, so Pending shows no
    // use for the grant itself: with credit 500 and a row credit of 500, a grant of 300 leaves the
    // change at 0.
    fCount.Grant(aSeconds);
    fSession->Credit()->SetCreditValue(AddClamped(fSession->Credit()->CreditValue(), aSeconds));
    // Buying credit reactivates an account; a ticket has no such flag.
    if (fSession->SessionType() == stAccount)
        fSession->Account()->SetActive(true);
    return true;
}

void TZRVServerUserConnection::RefuseRestore(const QString& aWhy) const {
    LogError(QStringLiteral("Restored session refused (%1): %2").arg(fSlot.RemoteAddress(), aWhy), c_Unit,
             QStringLiteral("TZRVServerUserConnection.ProcessMessage"), QStringLiteral("Log and ignore"));
}

TZRVServerUserConnection::TRestoreRequest
TZRVServerUserConnection::ReadRestoreRequest(const TStringList& aMessage) {
    // Only ID, Reported and Granted are read as numbers, so a malformed field throws before
    // anything is queued.
    TRestoreRequest request;
    request.Token = aMessage.Values(QStringLiteral("SessionToken"));
    request.ID = ReadUInt(aMessage, QStringLiteral("SessionTypeID"));
    request.Reported = ReadUInt(aMessage, QStringLiteral("CreditValue"));
    request.Granted = ReadGranted(aMessage);
    const QString openned = QStringLiteral("SessionOpenned");
    // Told records whether the field is present at all; without it, Openned stays false and
    // Restore writes the use but leaves the row open.
    request.Told = aMessage.IndexOfName(openned) >= 0;
    request.Openned = request.Told && ReadBool(aMessage, openned);
    return request;
}

template <class Kind>
void TZRVServerUserConnection::RestoreSession(const TRestoreRequest& aRequest,
                                              std::function<void()> aFinished) {
    // The database is checked again because the request may have waited in the queue.
    TZRVDataBaseWorker* db = fContext.DataBase;
    if (!db) {
        RefuseRestore(QStringLiteral("no database"));
        return aFinished();
    }
    const QString token = aRequest.Token;
    const uint32_t id = aRequest.ID;
    // The workstation came back on a new link before the server saw the old one go: that one's
    // write-back goes to the database before the session is read.
    if (TZRVServerClientConnection* holder = fContext.Sessions.SessionHolder(token)) {
        const TZRVSessionRow& held = holder->UserConnection()->fCount.Row();
        // Only when no customer is logged in here and the held session is the same kind and record
        // does the old link shut down.
        if (!fConnected && held.SessionType == Kind::Type && held.RecordID == id)
            holder->ShutDownConnection();
    }
    // The link's serial at posting time lets the answer be dropped if the slot now serves another
    // link.
    const quint64 serial = fSlot.ConnectionSerial();
    // The first function runs with the database on the worker; the second receives its outcome
    // back on this object.
    db->Post(
        this,
        [token, id, openned = aRequest.Openned, server = fContext.Identity](TZRVDataBase& aDb) {
            // An unknown token gives an empty row, which Restore refuses.
            std::optional<TZRVSessionRow> row = aDb.ReadSession(token);
            // Carrying the session on takes its claim back, unless another server's session has it.
            const bool elsewhere = openned && row && row->SessionType == Kind::Type && row->RecordID == id &&
                                   !aDb.ClaimRecord(*row, server, false);
            // The record is read by ID even when the row does not match; Restore checks both.
            return std::make_tuple(row, std::shared_ptr(Kind::Read(aDb, id)), elsewhere);
        },
        [this, aRequest, serial, aFinished](auto aOutcome) {
            // A stale answer still calls aFinished, so the queue is not left stuck.
            if (serial != fSlot.ConnectionSerial())
                return aFinished();
            if (!aOutcome.Ok())
                RefuseRestore(aOutcome.Error);
            else
                Restore<Kind>(aRequest, std::get<0>(*aOutcome.Value), std::get<1>(*aOutcome.Value),
                              std::get<2>(*aOutcome.Value));
            // Called after Restore, so the next queued request starts only once this restore's
            // effects are in place.
            aFinished();
        });
}

template <class Kind>
void TZRVServerUserConnection::Restore(const TRestoreRequest& aRequest,
                                       const std::optional<TZRVSessionRow>& aRow,
                                       const std::shared_ptr<typename Kind::Record>& aRecord,
                                       bool aClaimedElsewhere) {
    // The checks run in order and the first failure refuses the restore; a refused restore writes
    // nothing.
    const uint32_t id = aRequest.ID;
    const uint32_t reported = aRequest.Reported;
    if (fConnected)
        return RefuseRestore(QStringLiteral("a customer is logged in here"));
    if (!aRow || aRow->SessionType != Kind::Type || aRow->RecordID != id)
        return RefuseRestore(QStringLiteral("no open session with that token"));
    // Another slot holds the token, so it cannot become this slot's session as well.
    if (fContext.Sessions.SessionHolder(aRow->Token))
        return RefuseRestore(QStringLiteral("its session is held by another workstation"));
    if (!aRecord)
        return RefuseRestore(QStringLiteral("its account or ticket is gone"));
    if (Kind::InUse(fContext.Sessions, *aRecord) != 0)
        return RefuseRestore(QStringLiteral("its account or ticket is in use"));
    if (aClaimedElsewhere)
        return RefuseRestore(QStringLiteral("its account or ticket is in use at another server"));
    // Credit a server gave and the workstation never saw (the server went before telling it) is
    // no use: the workstation is told now.
    TZRVSessionCount count;
    // A local count holding the row works out the credit without touching fCount.
    count.Hold(*aRow);
    const uint32_t unseen = count.Unseen(aRequest.Granted);
    // Example: row Granted 600, workstation Granted 300 and not incremental gives unseen 300; with
    // reported 1200, seen is 1500. The sum is capped at INT32_MAX.
    const uint32_t seen = uint32_t(std::min<quint64>(quint64(reported) + unseen, INT32_MAX));
    if (aRequest.Openned) {
        LogIn(*aRecord, *aRow);
        // ReportUncounted keeps the row's credit when the workstation claims more: row credit 1000
        // and seen 1500 leave 1000, so a restore can only lower the credit.
        fSession->Credit()->SetCreditValue(fCount.ReportUncounted(seen));
        DoOpen();
        // It stops the start limit armed by LogIn and starts the count.
        SessionStarted(); // writes what the workstation counted alone
        if (unseen > 0)
            fSlot.Send(TZRVSvrAddCredit::Message(unseen).Text());
        return;
    }
    // The customer left while the server was away: the session ends with what it used.
    count.ReportUncounted(seen);
    TZRVWriteBack work;
    work.Row = count.Pending(work.Change, work.Used);
    // The row is closed only when the workstation said the customer left; without that field it
    // stays open.
    work.EndSession = aRequest.Told;
    fContext.WriteBacks.Write(work);
}

void TZRVServerUserConnection::PrepareLogIn(const TZRVSessionRow& aRow) {
    // A customer still logged in is logged out first, with its use written back.
    if (fConnected)
        Close();
    fSession->Clear();
    fCount.Hold(aRow);
    // LogIn sets fConnected after this, so PrepareLogIn sees the old state.
    fLoginRefusal.clear();
    WaitForStart();
}

void TZRVServerUserConnection::LogIn(const TZRVUserAccount& aAccount, const TZRVSessionRow& aRow) {
    PrepareLogIn(aRow);
    fSession->Account()->Copy(&aAccount);
    fSession->SetSessionType(stAccount);
    // The session's credit comes from the row the count now holds.
    fSession->Credit()->SetCreditValue(fCount.Credit());
    fSession->Credit()->SetIncremental(aRow.Incremental);
    fConnected = true;
}

// Does for a ticket what the account overload does.
void TZRVServerUserConnection::LogIn(const TZRVUserTicket& aTicket, const TZRVSessionRow& aRow) {
    PrepareLogIn(aRow);
    fSession->Ticket()->Copy(&aTicket);
    fSession->SetSessionType(stTicket);
    fSession->Credit()->SetCreditValue(fCount.Credit());
    fSession->Credit()->SetIncremental(aRow.Incremental);
    fConnected = true;
}

void TZRVServerUserConnection::Close() {
    // Writes with EndSession set, so the session's row ends.
    EndSession(true);
}

void TZRVServerUserConnection::Suspend() {
    // Writes without EndSession, so the row and its token stay for a restore.
    EndSession(false);
}

void TZRVServerUserConnection::EndSession(bool aLogOut) {
    if (fConnected) {
        try {
            if (fSession->Openned())
                fSession->Close();
            // No reported credit: only the server's count is charged. Example: slack 30, nothing
            // earned, tolerance 60, 100 s counted gives a balance of −70, so 70 s is used and the
            // slack drops to 0.
            SessionReport(std::nullopt);
            fCount.Stop();
            // The count ends here: what the database refuses waits in the server's journal.
            WriteBack(aLogOut);
        } catch (const std::exception& e) {
            LogError(QString::fromUtf8(e.what()), QStringLiteral("UserConnection"),
                     QStringLiteral("TZRVCustomUserConnection.Close"), QStringLiteral("free and exit"));
        }
        // These run even if the write-back threw, so the slot is left without a customer.
        fSession->Clear();
        fCount.Release();
    }
    // Runs even with no customer logged in, so each call raises the Close event.
    fStartLimit->stop();
    fConnected = false;
    DoClose();
}

void TZRVServerUserConnection::QueueRequest(bool aGuess, std::function<void(std::function<void()>)> aRun) {
    // A dead link's requests are dropped rather than queued.
    if (!fSlot.Connected())
        return;
    // A socket that is closing: the link is going and nobody would read the answer. A slot fed its
    // bytes without a socket (the fuzzing of the server) runs its requests all the same.
    const QTcpSocket* socket = fSlot.WinSocket();
    if (socket && socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Example: requests from serial 4 are queued and serial 5 connects; its first request clears
    // them, so the old link's answers never run.
    if (fSlot.ConnectionSerial() != fRequestsSerial) { // a new workstation: the last one's requests go
        fRequests.clear();
        fRequestRunning = false;
        fRequestsSerial = fSlot.ConnectionSerial();
    }
    // Only requests still in the deque count; one whose run has begun has already been popped.
    if (fRequests.size() >= c_MaxQueuedRequests) {
        LogError(
            QStringLiteral("The workstation %1 sends requests faster than they are answered: link dropped")
                .arg(fSlot.RemoteAddress()),
            c_Unit, QStringLiteral("TZRVServerUserConnection.QueueRequest"), QStringLiteral("Log"));
        fSlot.ShutDownConnection();
        return;
    }
    fRequests.push_back({aGuess, std::move(aRun)});
    // When a request is running, its finish callback starts the next one.
    if (!fRequestRunning)
        RunNextRequest();
}

void TZRVServerUserConnection::RunNextRequest() {
    // The flag stays true while a request waits or runs, so QueueRequest does not start a second
    // one.
    fRequestRunning = !fRequests.empty();
    if (!fRequestRunning)
        return;
    const quint64 serial = fRequestsSerial;
    const auto run = [this, serial] {
        // The queue may have been cleared for a new link between scheduling and running.
        if (serial != fRequestsSerial || fRequests.empty())
            return; // the workstation that asked has gone
        // Popped before running, so a request queued from inside Run counts against the limit only
        // while it waits.
        const TRequest request = std::move(fRequests.front());
        fRequests.pop_front();
        // The next one starts once this one has answered.
        request.Run([this, serial] {
            // Without this check, a late finish from an old link could start a second request
            // beside the new link's running one.
            if (serial == fRequestsSerial)
                RunNextRequest();
        });
    };
    // Either way the run is deferred to the event loop, so aRun is not called from inside
    // QueueRequest.
    if (fRequests.front().Guess)
        fContext.GuessThrottle.Answer(fSlot.RemoteAddress(), this, run);
    else
        QTimer::singleShot(0, this, run);
}

void TZRVServerUserConnection::LogError(const QString& aMessage, const QString& aUnitName,
                                        const QString& aRoutineName, const QString& aAction) const {
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

void TZRVServerUserConnection::DoOpen() {
    // Each event fires only when a handler is set.
    if (fOnOpen)
        fOnOpen(this);
}

void TZRVServerUserConnection::DoClose() {
    if (fOnClose)
        fOnClose(this);
}

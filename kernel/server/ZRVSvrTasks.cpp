/*
 * Builds and runs one workstation request. Create picks the request class for the kind through
 * NewTask, then either starts it on a single-shot timer owned by the client connection or hands it
 * to the user connection's QueueRequest along with IsGuess. Execute keeps the finish callback,
 * drops the request when the connection serial no longer matches, and otherwise calls Run with the
 * context's database worker. The helpers read fields, hold and release session claims, count
 * guesses, and build and send replies. Fail and Finished call the finish callback at most once,
 * because Finished clears it before calling.
 */
#include "ZRVSvrTasks.h"

#include "ZRVServerClientConnection.h"
#include "ZRVServerContext.h"
#include "ZRVSvrAccountRequests.h"
#include "ZRVSvrMachineRequest.h"
#include "ZRVSvrSessionRequests.h"
#include "ZRVThrottle.h"
#include "ZRVUserAccount.h"

#include <QTimer>

namespace {

const QString c_Unit = QStringLiteral("ZRVServerConnection");
const QString c_NotAssigned = QStringLiteral("Objet base de données non assigné");
const QString c_InvalidRequest = QStringLiteral("Requête invalide");

// Each enum value maps to exactly one request class; a value outside the enum falls past the
// switch and raises c_InvalidRequest.
std::shared_ptr<TZRVSvrTasks> NewTask(TZRVServerClientConnection& aClient, TZRVSvrTasksEnum aTask,
                                      const TStringList& aData) {
    switch (aTask) {
    case steGetList:
        return std::make_shared<TZRVSvrSQList>(aClient, aData);
    case steGetAccount:
        return std::make_shared<TZRVSvrGetAccount>(aClient, aData);
    case steGetTicket:
        return std::make_shared<TZRVSvrGetTicket>(aClient, aData);
    case steAddCredit:
        return std::make_shared<TZRVSvrAddCredit>(aClient, aData);
    case steCreateAccount:
        return std::make_shared<TZRVSvrCreateAccount>(aClient, aData);
    case steAddUpdateMachine:
        return std::make_shared<TZRVSvrAddUpdateMachine>(aClient, aData);
    case steUpdateAccount:
        return std::make_shared<TZRVSvrUpdateAccount>(aClient, aData);
    case steRetrievePassword:
        return std::make_shared<TZRVSvrRetrievePassword>(aClient, aData);
    }
    throw EZRVError(c_InvalidRequest);
}

} // namespace

const QString TZRVSvrTasks::c_Found = QStringLiteral("Found");
const QString TZRVSvrTasks::c_Success = QStringLiteral("Success");
const QString TZRVSvrTasks::c_NotOpen = QStringLiteral("Base de données non ouverte");

void TZRVSvrTasks::Create(TZRVServerClientConnection* aClient, TZRVSvrTasksEnum aTask,
                          const TStringList& aData, int aDelayMs) {
    if (!aClient)
        throw EZRVError(QStringLiteral("Objet client invalide"));
    // NewTask may throw here, before anything is scheduled, so an unknown kind reaches the caller
    // of Create as an exception.
    std::shared_ptr<TZRVSvrTasks> task = NewTask(*aClient, aTask, aData);
    // On the delayed path the timer's context is aClient, so the call is dropped if that object is
    // destroyed first. Execute gets an empty callback, so Finished does nothing, and the request
    // does not pass through QueueRequest.
    if (aDelayMs > 0)
        QTimer::singleShot(aDelayMs, aClient, [task] { task->Execute({}); });
    else
        aClient->UserConnection()->QueueRequest(task->IsGuess(), [task](std::function<void()> aFinished) {
            // The lambda holds a copy of the shared pointer, which keeps the task alive until the
            // queue runs it. Execute stores the callback the queue supplies, to be called by
            // Finished.
            task->Execute(std::move(aFinished));
        });
}

// The serial is taken at construction so that Current can tell this connection apart from a later
// one in the same slot.
TZRVSvrTasks::TZRVSvrTasks(TZRVServerClientConnection& aClient, const TStringList& aData)
    : fSCCnn(&aClient), fData(aData), fSerial(aClient.ConnectionSerial()) {}

bool TZRVSvrTasks::Current() const {
    // The QPointer turns null once the connection object is destroyed. The serial check catches a
    // slot that has since been reused by another workstation.
    return fSCCnn && fSCCnn->Connected() && fSCCnn->ConnectionSerial() == fSerial;
}

void TZRVSvrTasks::Execute(std::function<void()> aFinished) {
    fFinished = std::move(aFinished);
    if (!Current())
        return Finished(); // the workstation that asked has gone
    // The worker pointer may be null, and Run must handle that. Context() dereferences fSCCnn,
    // which Current has just checked.
    Run(Context().DataBase);
}

void TZRVSvrTasks::Fail(const QString& aError) {
    if (Current()) {
        // The error is logged with the request's reason value, for example "Requête invalide
        // (GetTicket)".
        fSCCnn->LogError(QStringLiteral("%1 (%2)").arg(aError, fData.Values(c_MessageReason)), c_Unit,
                         QStringLiteral("TZRVSvrTasks.Execute"), QStringLiteral("Answer and exit"));
        AnswerInvalid();
    }
    Finished();
}

void TZRVSvrTasks::Finished() {
    // std::exchange empties fFinished before the call, so a second or reentrant Finished does
    // nothing.
    if (fFinished)
        std::exchange(fFinished, nullptr)();
}

QString TZRVSvrTasks::NotAssigned() const {
    return c_NotAssigned;
}

TZRVServerUserConnection& TZRVSvrTasks::User() const {
    return *fSCCnn->UserConnection();
}

const TZRVServerContext& TZRVSvrTasks::Context() const {
    return fSCCnn->Context();
}

// Unlike Context(), this tolerates a connection that has gone and returns null.
TZRVDataBaseWorker* TZRVSvrTasks::DataBase() const {
    return fSCCnn ? fSCCnn->Context().DataBase : nullptr;
}

void TZRVSvrTasks::Claim(bool aTicket, const QString& aKey) {
    IZRVSessionRegistry& sessions = Context().Sessions;
    if (aTicket)
        sessions.ClaimTicket(aKey);
    else
        sessions.ClaimAccount(aKey);
    // The claim is recorded so that Release can undo it with the matching registry call.
    fClaim = {aTicket, aKey};
}

void TZRVSvrTasks::Release() {
    if (!fClaim)
        return;
    // Once the connection is gone the registry can no longer be reached, and the claim is only
    // forgotten.
    if (fSCCnn) {
        IZRVSessionRegistry& sessions = Context().Sessions;
        if (fClaim->first)
            sessions.ReleaseTicket(fClaim->second);
        else
            sessions.ReleaseAccount(fClaim->second);
    }
    fClaim.reset();
}

QString TZRVSvrTasks::Field(const QString& aName) const {
    // IndexOfName separates a missing line from an empty value. An empty value returns an empty
    // string; only a missing line throws.
    if (fData.IndexOfName(aName) < 0)
        throw EZRVError(QStringLiteral("Request without ") + aName);
    return fData.Values(aName);
}

std::shared_ptr<TZRVUserAccount> TZRVSvrTasks::RequestAccount() const {
    auto account = std::make_shared<TZRVUserAccount>();
    account->LoadFromStringList(fData);
    // Only the name is checked here; other fields keep whatever LoadFromStringList set.
    if (account->AccountName().isEmpty())
        throw EZRVError(QStringLiteral("Account request without a name"));
    return account;
}

void TZRVSvrTasks::NoteGuess() const {
    // The count is keyed by remote address, so every connection from one address adds to the same
    // tally.
    Context().GuessThrottle.Note(fSCCnn->RemoteAddress());
}

TStringList TZRVSvrTasks::Reply(const QString& aIdentifierLine, const QString& aReasonLine) {
    return TStringList({aIdentifierLine, aReasonLine});
}

void TZRVSvrTasks::AddOutcome(TStringList& aReply, const QString& aFlag, const QString& aRefusal,
                              const QString& aSuccess) {
    // The flag is BoolToStr(true) exactly when the refusal is empty. For example, AddOutcome(r,
    // "Found", "", "ok") adds Found true and Message "ok".
    aReply.Add(aFlag, BoolToStr(aRefusal.isEmpty()));
    aReply.Add(QStringLiteral("Message"), aRefusal.isEmpty() ? aSuccess : aRefusal);
}

void TZRVSvrTasks::SendReply(const TStringList& aReply) const {
    if (!aReply.CarriesProtocol()) {
        fSCCnn->Send(aReply.Text());
        return;
    }
    // A stored value with a line break or the marker (written before such values were refused)
    // would become lines or messages of its own: the workstation gets a refusal instead.
    fSCCnn->LogError(QStringLiteral("Answer refused: a value holds a line break or the message marker"),
                     QStringLiteral("ZRVSvrTasks"), QStringLiteral("TZRVSvrTasks.SendReply"),
                     QStringLiteral("Log and refuse"));
    // This keeps the first two lines, the identifier and the reason, so every reply must hold at
    // least those two; Reply always builds them.
    TStringList refusal({aReply[0], aReply[1]});
    AddOutcome(refusal, c_Found, c_InvalidRequest, QString());
    // Success is also set false, so a workstation that reads either flag sees a failure.
    refusal.Add(c_Success, BoolToStr(false));
    fSCCnn->Send(refusal.Text());
}

void TZRVSvrTasks::SendInvalid(const QString& aReasonLine, const QString& aFlag) const {
    // The identifier line is always c_msgid_UserConnection, whatever the kind of request.
    TStringList reply = Reply(c_msgid_UserConnection, aReasonLine);
    AddOutcome(reply, aFlag, c_InvalidRequest, QString());
    SendReply(reply);
}

void TZRVSvrTasks::TicketAddCredit(TZRVUserTicket* aTicket) const {
    fSCCnn->DoTicketAddCredit(aTicket);
}

#pragma once
// The server's side of the customer logged in at one workstation: it answers the workstation's
// user-level requests (account and ticket logins, credit reloads, account creation and update,
// password recovery) and keeps the server's copy of the running session. A request's database
// work runs on the database worker, one request of a workstation after the other, and only for the
// workstation that asked; its answer goes when the work is done. Guesses wait as the listener's
// throttle says.
//
// The server trusts nothing a workstation says about credit: it counts the session's time itself,
// accepts a reported credit only as far as that count allows, and writes back only the time used
// since its previous write. A login hands the workstation a session token, which alone lets a
// workstation carry a session on after the link (or the server) went away.

#include "ZRVCommon.h"
#include "ZRVDataBase.h"
#include "ZRVSessionCount.h"

#include <QObject>

#include <deque>
#include <functional>
#include <optional>

class QTimer;
class TZRVErrorLogger;
class TZRVServerClientConnection;
class TZRVUserAccount;
class TZRVUserSession;
class TZRVUserTicket;
struct TZRVServerContext;

class TZRVServerUserConnection : public QObject {
    Q_OBJECT
public:
    // The customer's connection of aSlot, in the server of aContext.
    TZRVServerUserConnection(TZRVServerClientConnection& aSlot, const TZRVServerContext& aContext,
                             QObject* aOwner = nullptr);
    ~TZRVServerUserConnection() override;

    // A customer (account or ticket) is logged in on this slot.
    bool Connected() const { return fConnected; }
    // The server's copy of the workstation's session: type, account or ticket, credit. Its start
    // and stop are the slot's events.
    TZRVUserSession* Session() const { return fSession; }
    // Kept for the settings and the host: every report is written when it arrives whatever it says,
    // so that a server stopped by force (or a power cut) loses no session's use.
    bool AutoDBUpdateSession() const { return f_AutoDBUpdateSession; }
    void SetAutoDBUpdateSession(bool aValue) { f_AutoDBUpdateSession = aValue; }
    TZRVErrorLogger* ErrorLogger() const { return fErrorLogger; }
    void SetErrorLogger(TZRVErrorLogger* aValue);

    // The token of the session held for the workstation; empty when none.
    const QString& SessionToken() const { return fCount.Token(); }
    // The session's row as last written; empty when none is held.
    const TZRVSessionRow& SessionRow() const { return fCount.Row(); }
    // The refusal of the last login request, empty when it succeeded.
    const QString& LoginRefusal() const { return fLoginRefusal; }
    void SetLoginRefusal(const QString& aRefusal) { fLoginRefusal = aRefusal; }

    // Handles one user-level message of the workstation (any reason the link level does not know).
    void ProcessMessage(QObject* Sender, const QString& aData);
    // The customer logged out: the session's use is written back and its token ends.
    void Close();
    // The link went (or the server stops): the session's use is written back and the slot lets the
    // customer go, but the token stays valid so that the workstation can carry the session on.
    void Suspend();
    // Runs aRun after the requests queued before it have been answered (and, for a guess, after
    // the throttle's wait); aRun calls what it is given once it has answered.
    void QueueRequest(bool aGuess, std::function<void(std::function<void()>)> aRun);

    // Makes the record the session's payer, holding aRow, and marks the customer logged in. A
    // customer still logged in on the slot is logged out first.
    void LogIn(const TZRVUserAccount& aAccount, const TZRVSessionRow& aRow);
    void LogIn(const TZRVUserTicket& aTicket, const TZRVSessionRow& aRow);
    // A reload of aSeconds was written to the session of aToken; false when that session is no
    // longer this slot's.
    bool Granted(const QString& aToken, uint32_t aSeconds);
    // Credit of aSeconds sold at the counter to the record of the session of aToken, taken into
    // its row: granted, and the workstation is told.
    void Sold(const QString& aToken, uint32_t aSeconds);

    void LogError(const QString& aMessage, const QString& aUnitName, const QString& aRoutineName,
                  const QString& aAction) const;

    ZRV_EVENT_PROPERTY(TNotifyEvent, Open)
    ZRV_EVENT_PROPERTY(TNotifyEvent, Close)

    // Raises the Open event: a login was answered.
    virtual void DoOpen();

protected:
    virtual void DoClose();

private:
    void SessionStarted();
    // A customer logged in and not counting is logged out after the café's limit.
    void WaitForStart();
    void StartOverdue();
    void SessionStopped(const TStringList& aMessage);
    void SessionUpdate(const TStringList& aMessage);
    void SessionReport(std::optional<uint32_t> aReported, std::optional<uint32_t> aGranted = std::nullopt);
    // The credit the workstation says it was given, when it says.
    static std::optional<uint32_t> ReadGranted(const TStringList& aMessage);
    // Sends the session's use since the last write to the database; aEndSession: its row goes.
    void WriteBack(bool aEndSession);
    void EndSession(bool aLogOut);
    // A session the workstation kept while the server could not be reached: accepted only with the
    // token of a session still open and for its own record, and only to lower the credit; when
    // the workstation carries on with it, it becomes this slot's session.
    // What the workstation tells of the session it kept, read as its message arrives.
    struct TRestoreRequest {
        QString Token;
        uint32_t ID = 0;
        uint32_t Reported = 0;
        std::optional<uint32_t> Granted;
        // Whether it says if the customer carries on, and what it says.
        bool Told = false;
        bool Openned = false;
    };
    static TRestoreRequest ReadRestoreRequest(const TStringList& aMessage);
    template <class Kind>
    void RestoreSession(const TRestoreRequest& aRequest, std::function<void()> aFinished);
    template <class Kind>
    void Restore(const TRestoreRequest& aRequest, const std::optional<TZRVSessionRow>& aRow,
                 const std::shared_ptr<typename Kind::Record>& aRecord, bool aClaimedElsewhere);
    void RefuseRestore(const QString& aWhy) const;

    void PrepareLogIn(const TZRVSessionRow& aRow);
    void RunNextRequest();

    TZRVServerClientConnection& fSlot;
    const TZRVServerContext& fContext;
    TZRVErrorLogger* fErrorLogger = nullptr;
    bool fConnected = false;
    TZRVUserSession* fSession;
    TNotifyEvent fOnOpen;
    TNotifyEvent fOnClose;
    bool f_AutoDBUpdateSession = false;
    TZRVSessionCount fCount;
    QString fLoginRefusal;
    QTimer* fStartLimit;

    struct TRequest {
        bool Guess;
        std::function<void(std::function<void()>)> Run;
    };
    std::deque<TRequest> fRequests;
    // The workstation the queued requests came from.
    quint64 fRequestsSerial = 0;
    bool fRequestRunning = false;
};

#pragma once
// The server's requests of one workstation, run later on the event loop in the order they were
// made. A request is dropped when the workstation that made it has gone by the time it runs, even
// if another workstation has taken the slot since.
//
// Each kind of request is a class of its own, in three steps: before, on the event loop, it reads
// what it needs of the server's memory into its database work; the work runs on the database
// worker and touches nothing of the server's memory; after, on the event loop, the request
// answers and changes what the answer changes in the server's memory.

#include "ZRVCommon.h"
#include "ZRVDataBaseWorker.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class TZRVServerClientConnection;
class TZRVServerUserConnection;
class TZRVUserAccount;
class TZRVUserTicket;
struct TZRVServerContext;

enum TZRVSvrTasksEnum {
    steGetList,
    steGetAccount,
    steGetTicket,
    steAddCredit,
    steCreateAccount,
    steAddUpdateMachine,
    steUpdateAccount,
    steRetrievePassword
};

// What a request's database work says: the refusal (empty when the request may go on), and
// whether the refusal tells a guesser something. Each kind adds what it read.
struct TZRVSvrResult {
    QString Refusal;
    bool Guess = false;
};

class TZRVSvrTasks : public std::enable_shared_from_this<TZRVSvrTasks> {
public:
    // Queues aTask for aClient with a copy of the request; aDelayMs postpones it instead (machine
    // registration). Raises "Objet client invalide" without a client.
    static void Create(TZRVServerClientConnection* aClient, TZRVSvrTasksEnum aTask,
                       const TStringList& aData = TStringList(), int aDelayMs = 0);
    // The request aData of the workstation on aClient.
    TZRVSvrTasks(TZRVServerClientConnection& aClient, const TStringList& aData);
    virtual ~TZRVSvrTasks() = default;

protected:
    static const QString c_Found;
    static const QString c_Success;
    static const QString c_NotOpen;

    // ----- what a kind of request says of itself
    // Its refusals tell a guesser something: it waits when guessing is slowed.
    virtual bool IsGuess() const { return false; }
    // The refusal when the server has no database.
    virtual QString NotAssigned() const;
    // The answer to a request that could not be read (or failed); none by default.
    virtual void AnswerInvalid() const {}
    // Reads the request, posts its work to aWorker (nothing: no database) and answers once done.
    virtual void Run(TZRVDataBaseWorker* aWorker) = 0;

    // ----- for the requests, on the event loop
    // The workstation that asked is still there.
    bool Current() const;
    TZRVServerClientConnection& Slot() const { return *fSCCnn; }
    TZRVServerUserConnection& User() const;
    const TZRVServerContext& Context() const;
    const TStringList& Data() const { return fData; }
    // The request's value of aName; a missing line makes the request unreadable.
    QString Field(const QString& aName) const;
    // The account the request carries; an unreadable or nameless one makes it unreadable.
    std::shared_ptr<TZRVUserAccount> RequestAccount() const;
    // Holds the ticket code (account name) until the answer.
    void Claim(bool aTicket, const QString& aKey);
    void Release();
    // Counts a wrong guess of the workstation's address.
    void NoteGuess() const;
    // The database worker of the slot, while the slot is there.
    TZRVDataBaseWorker* DataBase() const;
    static TStringList Reply(const QString& aIdentifierLine, const QString& aReasonLine);
    // The flag line (true when there is no refusal) and the message line.
    static void AddOutcome(TStringList& aReply, const QString& aFlag, const QString& aRefusal,
                           const QString& aSuccess);
    void SendReply(const TStringList& aReply) const;
    // The answer to an unreadable request: aFlag false and "Requête invalide".
    void SendInvalid(const QString& aReasonLine, const QString& aFlag) const;
    // The slot's event of a reload spent for its customer.
    void TicketAddCredit(TZRVUserTicket* aTicket) const;
    // A request that could not be read (or failed) still gets its answer.
    void Fail(const QString& aError);
    void Finished();

private:
    // Runs the request; aFinished once its answer is sent (or the workstation has gone).
    void Execute(std::function<void()> aFinished);

    QPointer<TZRVServerClientConnection> fSCCnn;
    TStringList fData;
    // The connection of the slot that made the request.
    quint64 fSerial;
    std::function<void()> fFinished;
    // The ticket code (true) or account name held by this request.
    std::optional<std::pair<bool, QString>> fClaim;
};

// A kind of request whose database work gives an Output (a TZRVSvrResult with what it read).
template <class Output> class TZRVSvrRequest : public TZRVSvrTasks {
protected:
    using TOutput = Output;
    // The work on the database: a copy of what it takes from the server's memory, nothing more.
    using TWork = std::function<Output(TZRVDataBase&)>;

    using TZRVSvrTasks::TZRVSvrTasks;

    // Before, on the event loop: the work, with what it takes from the server's memory; raises
    // for a request that does not read.
    virtual TWork Prepare() = 0;
    // After, on the event loop: the answer, and what it changes in the server's memory.
    virtual void Apply(Output& aResult) = 0;
    // The workstation went before the answer: what the work left for it goes.
    virtual void Forget(const Output& /*aResult*/) {}

private:
    void Run(TZRVDataBaseWorker* aWorker) final;
    void Answer(TZRVDataBaseOutcome<Output>& aOutcome);
    void Finish(Output& aResult);
    static Output Refused(const QString& aRefusal);
};

template <class Output> void TZRVSvrRequest<Output>::Run(TZRVDataBaseWorker* aWorker) {
    TWork work;
    try {
        work = Prepare();
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    if (!aWorker) {
        Output none = Refused(NotAssigned());
        return Finish(none);
    }
    aWorker->Post(
        &User(),
        [work = std::move(work)](TZRVDataBase& aDb) {
            return aDb.GetOpenned() ? work(aDb) : Refused(c_NotOpen);
        },
        [self = shared_from_this(), this](TZRVDataBaseOutcome<Output> aOutcome) { Answer(aOutcome); });
}

template <class Output> void TZRVSvrRequest<Output>::Answer(TZRVDataBaseOutcome<Output>& aOutcome) {
    if (aOutcome.Ok())
        return Finish(*aOutcome.Value);
    if (!aOutcome.Late) {
        Release();
        return Fail(aOutcome.Error);
    }
    // The database is held elsewhere for longer than the workstation should wait.
    Output late = Refused(c_NotOpen);
    Finish(late);
}

template <class Output> void TZRVSvrRequest<Output>::Finish(Output& aResult) {
    Release();
    if (!Current()) {
        Forget(aResult);
        return Finished();
    }
    try {
        if (aResult.Guess)
            NoteGuess();
        Apply(aResult);
    } catch (const std::exception& e) {
        return Fail(QString::fromUtf8(e.what()));
    }
    Finished();
}

template <class Output> Output TZRVSvrRequest<Output>::Refused(const QString& aRefusal) {
    Output refused;
    refused.Refusal = aRefusal;
    return refused;
}

#pragma once
// The requests that open a session or add to it: the logins with an account or a ticket, which
// open the session's row and hand the workstation its token, and the reload of the running
// session with a ticket's code.

#include "ZRVDataBase.h"
#include "ZRVSvrTasks.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

// What a login takes to the database: the account name (ticket code) and password, whether
// another workstation (or a login under way) holds the record, and the server claiming it.
struct TZRVSvrLogInInput {
    QString Name;
    QString Secret;
    bool InUse = false;
    // The server claiming the record among those sharing the database.
    TZRVServerIdentity Server;
};

// What a login (a reload) read: the account or ticket, and the new session's row.
struct TZRVSvrSessionResult : TZRVSvrResult {
    std::unique_ptr<TZRVUserAccount> Account;
    std::unique_ptr<TZRVUserTicket> Ticket;
    TZRVSessionRow Row;
};

// What the logins share: the record becomes the slot's customer and the workstation gets the
// session's token.
class TZRVSvrLogIn : public TZRVSvrRequest<TZRVSvrSessionResult> {
protected:
    using TZRVSvrRequest::TZRVSvrRequest;

    bool IsGuess() const override { return true; }
    // Before: whether another workstation holds aName, with what the session's row needs; a login
    // that may go on holds the name until its answer.
    TZRVSvrLogInInput Read(const QString& aName, const QString& aSecret, bool aTicket);
    // On the database worker: the session's row; nothing when a session of another server holds
    // the record.
    static std::optional<TZRVSessionRow> NewSession(TZRVDataBase& aDb, const TZRVSvrLogInInput& aIn,
                                                    TZRVSessionType aType, uint32_t aID, uint32_t aCredit,
                                                    bool aIncremental);
    // After: the answer of aReasonLine; aLogIn makes the record the slot's customer and gives the
    // record's lines of the answer.
    void Answer(const TOutput& aResult, const QString& aReasonLine, const QString& aFound,
                const std::function<TStringList()>& aLogIn);

private:
    void Forget(const TOutput& aResult) override;
};

class TZRVSvrGetAccount : public TZRVSvrLogIn {
public:
    using TZRVSvrLogIn::TZRVSvrLogIn;

private:
    void AnswerInvalid() const override;
    TWork Prepare() override;
    static TOutput Query(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb);
    static QString Refusal(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb, TOutput& aOut);
    void Apply(TOutput& aResult) override;
};

class TZRVSvrGetTicket : public TZRVSvrLogIn {
public:
    using TZRVSvrLogIn::TZRVSvrLogIn;

private:
    void AnswerInvalid() const override;
    TWork Prepare() override;
    static TOutput Query(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb);
    static QString Refusal(const TZRVSvrLogInInput& aIn, TZRVDataBase& aDb, TOutput& aOut);
    void Apply(TOutput& aResult) override;
};

// A reload: the code's credit goes to the session running on the slot, and the code is spent.
class TZRVSvrAddCredit : public TZRVSvrRequest<TZRVSvrSessionResult> {
public:
    using TZRVSvrRequest::TZRVSvrRequest;
    // The workstation's news of aCredit seconds added to its running session.
    static TStringList Message(uint32_t aCredit);

private:
    // What the reload takes to the database.
    struct TInput {
        QString Code;
        bool InUse = false;
        // A customer is logged in on the slot.
        bool Allowed = false;
        // The session the reload goes to.
        TZRVSessionRow Payer;
        TZRVServerIdentity Server;
    };

    bool IsGuess() const override { return true; }
    QString NotAssigned() const override;
    void AnswerInvalid() const override;
    TWork Prepare() override;
    static TOutput Query(const TInput& aIn, TZRVDataBase& aDb);
    static QString Refusal(const TInput& aIn, TZRVDataBase& aDb, TOutput& aOut);
    void Apply(TOutput& aResult) override;

    QString fPayerToken;
};

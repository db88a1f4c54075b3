#pragma once
// The requests about a customer's account from the lock screen: the list of secret questions to
// choose from, the creation of an account, the change of the logged-in customer's own account, and
// the recovery of a password by the secret answer.

#include "ZRVSvrTasks.h"
#include "ZRVUserAccount.h"

// The secret-question list request, run like the other requests.
struct TZRVSvrListResult : TZRVSvrResult {
    QStringList List;
};

class TZRVSvrSQList : public TZRVSvrRequest<TZRVSvrListResult> {
public:
    using TZRVSvrRequest::TZRVSvrRequest;
    static void Create(TZRVServerClientConnection* aClient);

private:
    TWork Prepare() override;
    void Apply(TOutput& aResult) override;
};

// What an account request read: the account as stored.
struct TZRVSvrAccountResult : TZRVSvrResult {
    std::unique_ptr<TZRVUserAccount> Account;
};

// What the requests that write an account share.
class TZRVSvrAccountWrite : public TZRVSvrRequest<TZRVSvrAccountResult> {
protected:
    using TZRVSvrRequest::TZRVSvrRequest;
    // The account the request carries, and whether the slot lets it go on.
    struct TInput {
        std::shared_ptr<TZRVUserAccount> Account;
        bool Allowed = false;
    };

    QString NotAssigned() const override;
};

class TZRVSvrCreateAccount : public TZRVSvrAccountWrite {
public:
    using TZRVSvrAccountWrite::TZRVSvrAccountWrite;

private:
    void AnswerInvalid() const override;
    TWork Prepare() override;
    static QString Refusal(const TInput& aIn, TZRVDataBase& aDb);
    void Apply(TOutput& aResult) override;
};

class TZRVSvrUpdateAccount : public TZRVSvrAccountWrite {
public:
    using TZRVSvrAccountWrite::TZRVSvrAccountWrite;

private:
    void AnswerInvalid() const override;
    TWork Prepare() override;
    static QString Refusal(const TInput& aIn, TZRVDataBase& aDb, TOutput& aOut);
    void Apply(TOutput& aResult) override;
};

class TZRVSvrRetrievePassword : public TZRVSvrRequest<TZRVSvrAccountResult> {
public:
    using TZRVSvrRequest::TZRVSvrRequest;

private:
    // The account name, its secret question and the answer the customer gave.
    struct TInput {
        QString Name;
        QString Question;
        QString Answer;
    };

    bool IsGuess() const override { return true; }
    void AnswerInvalid() const override;
    TWork Prepare() override;
    static TOutput Query(const TInput& aIn, TZRVDataBase& aDb);
    void Apply(TOutput& aResult) override;
};

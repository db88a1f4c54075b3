/*
 * Serves the lock screen's account requests. Each one splits into Prepare, which gathers what it
 * needs from the slot into a lambda run against the database, and Apply, which builds the reply
 * from that lambda's output. Refusal returns an empty string for success or the text sent back to
 * the workstation. Creation and change share the helpers that copy the customer's fields and give
 * the secret question its key. Creation also forces the fields a customer may not choose.
 */
#include "ZRVSvrAccountRequests.h"

#include "ZRVServerClientConnection.h"
#include "ZRVServerContext.h"
#include "ZRVServerUserConnection.h"
#include "ZRVThrottle.h"
#include "ZRVUserSession.h"

namespace {

// The text TZRVSvrAccountWrite::NotAssigned gives for both account writes.
const QString c_NotAssignedAccount = QStringLiteral("Objet base de données non assignée");
const QString c_AccountNotFound = QStringLiteral("Compte introuvable dans la base de données");
const QString c_WrongSecret = QStringLiteral("Question ou réponse incorrecte !");
const QString c_TooManyAccounts =
    QStringLiteral("Trop de comptes créés depuis ce poste, veuillez réessayer plus tard");
const QString c_QuestionTooLong = QStringLiteral("Question secrète trop longue (50 caractères au plus)");
// The lock screen's own limit for a secret question.
constexpr qsizetype c_MaxQuestionLength = 50;
// What the secret-question list may hold, so that it always reaches the workstation whole.
constexpr int c_MaxListedQuestions = 100;
// Counted in characters summed over the listed questions, while the query itself caps the count.
constexpr qsizetype c_MaxListedQuestionsSize = 16 * 1024;

// What a customer may change of the account: password, names, contact, age, sex, description,
// secret question and answer.
void CopyCustomerFields(const TZRVUserAccount& aFrom, TZRVUserAccount& aTo) {
    // Each field below is overwritten from aFrom, so a field sent empty is stored empty, except
    // the answer.
    aTo.SetAccountPassword(aFrom.AccountPassword());
    aTo.SetFirstName(aFrom.FirstName());
    aTo.SetSecondName(aFrom.SecondName());
    aTo.SetPseudo(aFrom.Pseudo());
    aTo.SetEmail(aFrom.Email());
    aTo.SetPhone(aFrom.Phone());
    aTo.SetOld(aFrom.Old());
    aTo.SetSex(aFrom.Sex());
    aTo.SetDescription(aFrom.Description());
    // The workstation never learns the stored answer: an empty one keeps it.
    if (!aFrom.SecretAnswer().isEmpty())
        aTo.SetSecretAnswer(aFrom.SecretAnswer());
    // The question's key is copied too, so ResolveSecretQuestion must run on aFrom first for the
    // key to match the text.
    aTo.SecretQuestion()->Copy(aFrom.SecretQuestion());
}

// Gives the account's secret question its key, adding it as a customer's question; false for an
// empty one.
bool ResolveSecretQuestion(TZRVDataBase& aDb, TZRVUserAccount& aAccount) {
    TZRVSecretQuestion* question = aAccount.SecretQuestion();
    // An empty question leaves the key untouched and returns false. The change of an account then
    // keeps the stored question.
    if (question->Question().isEmpty())
        return false;
    // A question already stored with the same text reuses its key, so no duplicate row is added.
    if (const int key = aDb.SecretQuestionExists(question->Question())) {
        question->SetSecretQuestionID(uint32_t(key));
        return true;
    }
    // Otherwise the question is added as a new one, and its success is the result.
    return aDb.AddCustomerSecretQuestion(question);
}

// An account as the lock screen creates it, whatever the workstation sent for the rest.
void MakeCustomerAccount(TZRVDataBase& aDb, TZRVUserAccount& aAccount) {
    const TDateTime now = Now();
    // The key, group, last machine, credit, activity and dates the workstation sent are all
    // replaced. The account starts inactive, so a login with it is refused until it is activated.
    aAccount.SetAccountID(0);
    aAccount.SetGroup(aDb.ReadGroup(1));
    aAccount.SetLastUsePC(aDb.ReadMachine(1));
    aAccount.SetCredit(0);
    aAccount.SetCreditTotal(0);
    aAccount.SetActive(false);
    aAccount.SetDeletedFlag(false);
    aAccount.SetDaysAllowed(-1);
    aAccount.SetLastUseDate(0);
    aAccount.SetLastUseTime(0);
    aAccount.SetCreationDate(now);
    aAccount.SetLastUpdateDate(now);
}

} // namespace

// =============================================================================================
// The secret-question list

void TZRVSvrSQList::Create(TZRVServerClientConnection* aClient) {
    TZRVSvrTasks::Create(aClient, steGetList);
}

TZRVSvrSQList::TWork TZRVSvrSQList::Prepare() {
    return [](TZRVDataBase& aDb) {
        TOutput out;
        // The database returns at most c_MaxListedQuestions rows.
        out.List = aDb.SecretQuestionList(c_MaxListedQuestions);
        return out;
    };
}

void TZRVSvrSQList::Apply(TOutput& aResult) {
    TStringList reply = Reply(c_msgid_ClientConnection, c_msgreason_GetSecretQuestionsList);
    qsizetype size = 0;
    // The loop stops at the first question that pushes the total past the limit, and later ones
    // are dropped too. For example, with lengths 10000, 7000 and 10, only the first is sent, since
    // 17000 exceeds 16384.
    for (const QString& question : aResult.List) {
        size += question.size();
        if (size > c_MaxListedQuestionsSize)
            break;
        reply.Add(question);
    }
    SendReply(reply);
}

// =============================================================================================
// The writes of an account

QString TZRVSvrAccountWrite::NotAssigned() const {
    return c_NotAssignedAccount;
}

// ----- the creation

void TZRVSvrCreateAccount::AnswerInvalid() const {
    SendInvalid(c_msgreason_CreateAccount, c_Success);
}

TZRVSvrCreateAccount::TWork TZRVSvrCreateAccount::Prepare() {
    TInput in;
    in.Account = RequestAccount();
    // The throttle is read before the database work and only noted in Apply, so refused creations
    // do not count against the address.
    in.Allowed = !Context().AccountCreationThrottle.Exhausted(Slot().RemoteAddress());
    return [in](TZRVDataBase& aDb) {
        TOutput out;
        out.Refusal = Refusal(in, aDb);
        return out;
    };
}

QString TZRVSvrCreateAccount::Refusal(const TInput& aIn, TZRVDataBase& aDb) {
    TZRVUserAccount& account = *aIn.Account;
    // The checks run before any write: throttle, question length, then a free name.
    if (!aIn.Allowed)
        return c_TooManyAccounts;
    if (account.SecretQuestion()->Question().size() > c_MaxQuestionLength)
        return c_QuestionTooLong;
    if (aDb.AccountExists(account.AccountName()) != 0)
        return QStringLiteral("Nom de compte déjà existant");
    // The workstation's key and credit are replaced only once the checks have passed.
    MakeCustomerAccount(aDb, account);
    // The result is not checked: an empty question does not stop the creation.
    ResolveSecretQuestion(aDb, account);
    if (!aDb.AddAccount(&account))
        return QStringLiteral("Erreur lors de la création du compte utilisateur");
    return QString();
}

void TZRVSvrCreateAccount::Apply(TOutput& aResult) {
    // Only a successful creation counts against the workstation's address.
    if (aResult.Refusal.isEmpty())
        Context().AccountCreationThrottle.Note(Slot().RemoteAddress());
    TStringList reply = Reply(c_msgid_UserConnection, c_msgreason_CreateAccount);
    AddOutcome(reply, c_Success, aResult.Refusal, QStringLiteral("Compte utilisateur crée avec succès"));
    SendReply(reply);
}

// ----- the change of the customer's own account

void TZRVSvrUpdateAccount::AnswerInvalid() const {
    SendInvalid(c_msgreason_UpdateAccount, c_Success);
}

TZRVSvrUpdateAccount::TWork TZRVSvrUpdateAccount::Prepare() {
    TInput in;
    in.Account = RequestAccount();
    // Only the account logged in on this slot may be changed from it.
    const TZRVServerUserConnection& user = User();
    const TZRVUserSession* session = user.Session();
    const uint32_t id = in.Account->AccountID();
    // The && chain reads the session only when the user is connected, and a key of 0 is never
    // allowed.
    in.Allowed = user.Connected() && session->SessionType() == stAccount && id != 0 &&
                 session->Account()->AccountID() == id;
    return [in](TZRVDataBase& aDb) {
        TOutput out;
        out.Refusal = Refusal(in, aDb, out);
        return out;
    };
}

QString TZRVSvrUpdateAccount::Refusal(const TInput& aIn, TZRVDataBase& aDb, TOutput& aOut) {
    TZRVUserAccount& request = *aIn.Account;
    // A refused slot gets the same text as an unknown account.
    if (!aIn.Allowed)
        return c_AccountNotFound;
    if (request.SecretQuestion()->Question().size() > c_MaxQuestionLength)
        return c_QuestionTooLong;
    // The stored account is the base, so credit, group and activity stay as stored. Only the
    // fields CopyCustomerFields names come from the request.
    aOut.Account = aDb.ReadAccount(request.AccountID());
    if (!aOut.Account)
        return c_AccountNotFound;
    // With no question sent, the stored question and its key are kept.
    if (!ResolveSecretQuestion(aDb, request))
        request.SecretQuestion()->Copy(aOut.Account->SecretQuestion());
    CopyCustomerFields(request, *aOut.Account);
    // aOut.Account then holds the account as written, for Apply.
    if (!aDb.UpdateAccount(aOut.Account.get()))
        return QStringLiteral("Erreur lors de la mise à jour du compte utilisateur");
    return QString();
}

void TZRVSvrUpdateAccount::Apply(TOutput& aResult) {
    // aResult.Account is used only after an empty refusal, which Refusal gives only when the
    // account was read.
    TZRVServerUserConnection& user = User();
    // The customer may have logged out meanwhile: only his own session takes the change.
    if (aResult.Refusal.isEmpty() && user.Connected() && user.Session()->SessionType() == stAccount &&
        user.Session()->Account()->AccountID() == aResult.Account->AccountID())
        CopyCustomerFields(*aResult.Account, *user.Session()->Account());
    TStringList reply = Reply(c_msgid_UserConnection, c_msgreason_UpdateAccount);
    AddOutcome(reply, c_Success, aResult.Refusal,
               QStringLiteral("Compte utilisateur mis à jour avec succès"));
    SendReply(reply);
}

// =============================================================================================
// The recovery of a password

void TZRVSvrRetrievePassword::AnswerInvalid() const {
    SendInvalid(c_msgreason_RetrievePassword, c_Found);
}

TZRVSvrRetrievePassword::TWork TZRVSvrRetrievePassword::Prepare() {
    TInput in;
    // The fields are read here and compared on the database worker.
    in.Name = Field(QStringLiteral("AccountName"));
    in.Question = Field(QStringLiteral("SecretQuestion"));
    in.Answer = Field(QStringLiteral("SecretAnswer"));
    return [in](TZRVDataBase& aDb) { return Query(in, aDb); };
}

TZRVSvrRetrievePassword::TOutput TZRVSvrRetrievePassword::Query(const TInput& aIn, TZRVDataBase& aDb) {
    TOutput out;
    // An unknown name or a failed read leaves the account null, so the match below fails.
    const int id = aDb.AccountExists(aIn.Name);
    out.Account = id ? aDb.ReadAccount(uint32_t(id)) : nullptr;
    const TZRVUserAccount* account = out.Account.get();
    // An account without a secret answer cannot be recovered this way.
    const bool match = account && !account->SecretAnswer().isEmpty() &&
                       account->SecretQuestion()->Question() == aIn.Question &&
                       account->SecretAnswer() == aIn.Answer;
    // An unknown name, a wrong question and a wrong answer get the same refusal, so the reply does
    // not tell which one failed.
    if (!match) {
        out.Guess = true;
        out.Refusal = c_WrongSecret;
    }
    return out;
}

void TZRVSvrRetrievePassword::Apply(TOutput& aResult) {
    TStringList reply = Reply(c_msgid_UserConnection, c_msgreason_RetrievePassword);
    AddOutcome(reply, c_Found, aResult.Refusal, QString());
    // The password is sent only on a match, when the account is known to be read.
    if (aResult.Refusal.isEmpty())
        reply.Add(QStringLiteral("AccountPassword"), aResult.Account->AccountPassword());
    SendReply(reply);
}

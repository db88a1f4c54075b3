/*
 * Stores and loads customer accounts and the secret questions attached to them, through the shared
 * row helper fRows and, for groups and machines, the database that helper belongs to. A read fills
 * an account from its row, then resolves its group, last-used machine and secret question by the
 * keys that row held. Add resolves the group key first, then inserts the question if needed and
 * the account in one atomic run, and finally brings the caller's record in line with what was
 * written. Update rewrites the shared columns plus the deletion flag, group and update time; it
 * never writes the name, creation date, credit or credit total.
 */
#include "ZRVDataBaseAccounts.h"

#include "ZRVDataBaseRows.h"
#include "ZRVGroup.h"
#include "ZRVMachine.h"
#include "ZRVUserAccount.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

namespace {

// Copies one account row into the record; the foreign-key columns Group, LastUsePC and
// SecretQuestion are left to the caller.
void FillAccount(const TZRVStatementRun& q, TZRVUserAccount& a) {
    a.SetAccountID(UInt32(q, u"Account_ID"_s));
    a.SetAccountName(Text(q, u"AccountName"_s));
    a.SetAccountPassword(Text(q, u"AccountPassword"_s));
    a.SetActive(Flag(q, u"Active"_s));
    a.SetCreationDate(DateTimeOf(q, u"CreationDate"_s));
    a.SetCredit(UInt32(q, u"Credit"_s));
    a.SetCreditTotal(UInt32(q, u"CreditTotal"_s));
    a.SetDaysAllowed(Int32(q, u"DaysAllowed"_s));
    a.SetDeletedFlag(Flag(q, u"DeletedFlag"_s));
    a.SetDescription(Text(q, u"Description"_s));
    a.SetEmail(Text(q, u"Email"_s));
    a.SetFirstName(Text(q, u"FirstName"_s));
    a.SetSecondName(Text(q, u"SecondName"_s));
    a.SetPseudo(Text(q, u"Pseudo"_s));
    a.SetPhone(Text(q, u"Phone"_s));
    a.SetSecretAnswer(Text(q, u"SecretAnswer"_s));
    a.SetLastUpdateDate(DateTimeOf(q, u"LastUpdateDate"_s));
    a.SetLastUseDate(DateTimeOf(q, u"LastUseDate"_s));
    a.SetLastUseTime(UInt32(q, u"LastUseTime"_s));
    a.SetOld(Int32(q, u"Old"_s));
    // A stored sex outside sNone..sCouple is clamped to the nearer end of that range rather than
    // cast unchecked.
    a.SetSex(TZRVSex(std::clamp<int32_t>(Int32(q, u"Sex"_s), sNone, sCouple)));
}

void FillSecretQuestion(const TZRVStatementRun& q, TZRVSecretQuestion& s) {
    s.SetSecretQuestionID(UInt32(q, u"SecretQuestion_ID"_s));
    s.SetQuestion(Text(q, u"Question"_s));
}

// The columns that inserts and updates of an account both write as the record holds them. The
// credit is not among them: once the account exists, only relative changes reach it.
TColumns AccountColumns(const TZRVUserAccount& a) {
    // Both LastUsePC() and SecretQuestion() are dereferenced, so the account must carry a machine
    // and a question before any insert or update.
    return {{u"AccountPassword"_s, a.AccountPassword()},
            {u"Active"_s, a.Active()},
            {u"DaysAllowed"_s, a.DaysAllowed()},
            {u"Description"_s, a.Description()},
            {u"Email"_s, a.Email()},
            {u"FirstName"_s, a.FirstName()},
            {u"LastUseDate"_s, a.LastUseDate()},
            {u"LastUseTime"_s, a.LastUseTime()},
            {u"Old"_s, a.Old()},
            {u"Phone"_s, a.Phone()},
            {u"Pseudo"_s, a.Pseudo()},
            {u"SecondName"_s, a.SecondName()},
            {u"SecretAnswer"_s, a.SecretAnswer()},
            {u"Sex"_s, int(a.Sex())},
            {u"LastUsePC"_s, a.LastUsePC()->MachineID()},
            {u"SecretQuestion"_s, a.SecretQuestion()->SecretQuestionID()}};
}

// An account whose last use lies on an earlier day than its creation (or that was never used)
// takes today as its last use.
void ApplyLastUseRule(TZRVUserAccount& a) {
    if (DateOf(a.CreationDate()) > DateOf(a.LastUseDate()))
        a.SetLastUseDate(Date());
}

} // namespace

int TZRVDataBaseAccounts::Exists(const QString& aName) const {
    return fRows.KeyByColumns(ZRVSql::Accounts, {{u"AccountName"_s, aName}});
}

bool TZRVDataBaseAccounts::Exists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Accounts, aID);
}

std::unique_ptr<TZRVUserAccount> TZRVDataBaseAccounts::Read(uint32_t aID) const {
    // Key 0 is never a stored account, so it returns null without running a query.
    if (aID == 0)
        return nullptr;
    uint32_t groupID = 0;
    uint32_t machineID = 0;
    uint32_t questionID = 0;
    // The three foreign keys are only captured during the row read; the sub-records are read after
    // ReadByKey has returned.
    auto account = fRows.ReadByKey<TZRVUserAccount>(ZRVSql::Accounts, aID,
                                                    [&](const TZRVStatementRun& q, TZRVUserAccount& a) {
                                                        FillAccount(q, a);
                                                        groupID = UInt32(q, u"Group"_s);
                                                        machineID = UInt32(q, u"LastUsePC"_s);
                                                        questionID = UInt32(q, u"SecretQuestion"_s);
                                                    });
    // Sub-records are attached only when the row was found; a missing account yields null.
    if (account)
        AttachSubRecords(account.get(), groupID, machineID, questionID);
    return account;
}

void TZRVDataBaseAccounts::AttachSubRecords(TZRVUserAccount* Account, uint32_t aGroupID, uint32_t aMachineID,
                                            uint32_t aQuestionID) const {
    // Each sub-record is replaced by a fresh read by key, discarding whatever group, machine or
    // question the account held before.
    Account->SetGroup(fRows.Db().ReadGroup(aGroupID));
    Account->SetLastUsePC(fRows.Db().ReadMachine(aMachineID));
    Account->SetSecretQuestion(ReadQuestion(aQuestionID));
}

int TZRVDataBaseAccounts::GroupKey(const TZRVUserAccount* Account) const {
    const TZRVGroup* group = Account->Group();
    TZRVCustomDataBase& db = fRows.Db();
    // The name wins over the key: if the record's group name is stored under key 7, then 7 is
    // returned even when the record says 3. Only when no name matches is the record's own key
    // checked.
    if (const int byName = db.GroupExists(group->GroupName()))
        return byName;
    return db.GroupExists(group->GroupID()) ? int(group->GroupID()) : 0;
}

int TZRVDataBaseAccounts::SecretQuestionKey(TZRVUserAccount* Account) const {
    TZRVSecretQuestion* question = Account->SecretQuestion();
    if (const int key = QuestionExists(question->Question())) {
        // When the text is already stored under another key, the record's question is swapped for
        // the stored one so its ID agrees with the key written to the row.
        if (uint32_t(key) != question->SecretQuestionID())
            Account->SetSecretQuestion(ReadQuestion(uint32_t(key)));
        return key;
    }
    // A question not yet stored is inserted as the café's own, not one from a workstation; its new
    // key is read back from the record.
    return AddQuestion(question, false) ? int(question->SecretQuestionID()) : 0;
}

bool TZRVDataBaseAccounts::Add(TZRVUserAccount* Account) const {
    // An empty name, or one already in use, refuses the add before anything is written.
    if (!fRows.Open() || !Account || Account->AccountName().isEmpty() || Exists(Account->AccountName()) != 0)
        return false;
    // The group is resolved outside the atomic run; if no group is known, nothing is written.
    const int groupKey = GroupKey(Account);
    if (groupKey == 0)
        return false;
    // Applied to the caller's record before the write, so the change stays even if the insert then
    // fails.
    ApplyLastUseRule(*Account);
    // Taken once so the row and the record hold the same creation time.
    const TDateTime created = Now();
    int questionKey = 0;
    // A zero question key makes the lambda return 0 without inserting the account.
    const int key = fRows.Db().RunAtomically([&] {
        questionKey = SecretQuestionKey(Account);
        if (questionKey == 0)
            return 0;
        TColumns columns = AccountColumns(*Account);
        // The name, the starting credit, the creation date and a zero credit total are written
        // only here, at creation.
        columns.insert(columns.end(), {{u"AccountName"_s, Account->AccountName()},
                                       {u"Credit"_s, Account->Credit()},
                                       {u"CreationDate"_s, created},
                                       {u"CreditTotal"_s, 0},
                                       {u"DeletedFlag"_s, false},
                                       {u"LastUpdateDate"_s, Account->LastUpdateDate()},
                                       {u"Group"_s, groupKey}});
        return fRows.InsertRow(ZRVSql::Accounts.Name, columns);
    });
    if (key == 0)
        return false;
    // On success the record is brought in line with the row, and its sub-records are re-read by
    // the keys just written.
    Account->SetAccountID(uint32_t(key));
    Account->SetCreationDate(created);
    Account->SetCreditTotal(0);
    Account->SetDeletedFlag(false);
    AttachSubRecords(Account, uint32_t(groupKey), Account->LastUsePC()->MachineID(), uint32_t(questionKey));
    return true;
}

bool TZRVDataBaseAccounts::Update(TZRVUserAccount* Account) const {
    // A record with key 0 has never been added, so there is no row to update.
    if (!fRows.Open() || !Account || Account->AccountID() == 0)
        return false;
    ApplyLastUseRule(*Account);
    const TDateTime updated = Now();
    TColumns columns = AccountColumns(*Account);
    // Unlike Add, the group key is taken straight from the record's group, without a lookup by
    // name.
    columns.insert(columns.end(), {{u"DeletedFlag"_s, Account->DeletedFlag()},
                                   {u"LastUpdateDate"_s, updated},
                                   {u"Group"_s, Account->Group()->GroupID()}});
    // If no row has that key, zero rows change and the record keeps its old update time.
    if (fRows.UpdateRows(ZRVSql::Accounts.Name, columns, {{ZRVSql::Accounts.Key, Account->AccountID()}}) == 0)
        return false;
    Account->SetLastUpdateDate(updated);
    return true;
}

bool TZRVDataBaseAccounts::Delete(uint32_t aID, bool aSoft) const {
    // aSoft is passed on to DeleteByKey, which chooses between removing the row and marking it.
    return fRows.DeleteByKey(ZRVSql::Accounts, aID, aSoft);
}

// =============================================================================================
// Secret questions

int TZRVDataBaseAccounts::QuestionExists(const QString& aQuestion) const {
    return fRows.KeyByColumns(ZRVSql::SecretQuestions, {{u"Question"_s, aQuestion}});
}

bool TZRVDataBaseAccounts::QuestionExists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::SecretQuestions, aID);
}

std::unique_ptr<TZRVSecretQuestion> TZRVDataBaseAccounts::ReadQuestion(uint32_t aID) const {
    return fRows.ReadByKey<TZRVSecretQuestion>(ZRVSql::SecretQuestions, aID, FillSecretQuestion);
}

bool TZRVDataBaseAccounts::AddQuestion(TZRVSecretQuestion* Question, bool aFromWorkstation) const {
    if (!fRows.Open() || !Question || Question->Question().isEmpty())
        return false;
    // A question already stored is not inserted again: the record takes the existing key, but the
    // call still returns false.
    if (const int existing = QuestionExists(Question->Question())) {
        Question->SetSecretQuestionID(uint32_t(existing));
        return false;
    }
    Question->SetSecretQuestionID(uint32_t(
        fRows.InsertRow(ZRVSql::SecretQuestions.Name, {{u"Question"_s, Question->Question()},
                                                       {u"FromWorkstation"_s, int(aFromWorkstation)}})));
    return true;
}

QStringList TZRVDataBaseAccounts::QuestionList(int aMaxCount) const {
    fRows.CheckOpen();
    QStringList questions;
    // aMaxCount is bound into the statement, and each row's first column is taken as the question
    // text.
    TZRVStatementRun q = fRows.Run(ZRVSql::c_SecretQuestionList, {aMaxCount});
    while (q.Next())
        questions << q.Text(0);
    return questions;
}

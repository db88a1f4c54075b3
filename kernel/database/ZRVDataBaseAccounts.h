#pragma once
// The customer accounts (tblAccounts) and the secret questions their owners answer
// (tblSecretQuestions).

#include "ZRVCommon.h"

#include <QStringList>

#include <memory>

class TZRVDataBaseRows;
class TZRVUserAccount;

class TZRVDataBaseAccounts {
public:
    explicit TZRVDataBaseAccounts(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The key of exactly one account of that name, or 0.
    int Exists(const QString& aName) const;
    bool Exists(uint32_t aID) const;
    std::unique_ptr<TZRVUserAccount> Read(uint32_t aID) const;
    bool Add(TZRVUserAccount* Account) const;
    bool Update(TZRVUserAccount* Account) const;
    // True when a row was deleted (or marked, when aSoft).
    bool Delete(uint32_t aID, bool aSoft) const;

    // ----- secret questions
    int QuestionExists(const QString& aQuestion) const;
    bool QuestionExists(uint32_t aID) const;
    std::unique_ptr<TZRVSecretQuestion> ReadQuestion(uint32_t aID) const;
    // Adds a question of the café's own, or one a customer wrote on a workstation.
    bool AddQuestion(TZRVSecretQuestion* Question, bool aFromWorkstation) const;
    // At most aMaxCount questions: the café's own first, then those customers wrote.
    QStringList QuestionList(int aMaxCount) const;

private:
    // The key written for the account's group: by its name first, then by its own key; 0 for none.
    int GroupKey(const TZRVUserAccount* Account) const;
    // The key of the account's secret question, inserting a new question; 0 when refused.
    int SecretQuestionKey(TZRVUserAccount* Account) const;
    void AttachSubRecords(TZRVUserAccount* Account, uint32_t aGroupID, uint32_t aMachineID,
                          uint32_t aQuestionID) const;

    TZRVDataBaseRows& fRows;
};

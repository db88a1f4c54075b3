#pragma once
// The cashier's till: the tills opened and closed by cashiers (tblCaisses), the budget they count
// on (tblBudgets), the money movements they write (tblOperations) and the bonus credit they give
// away (tblBonus).

#include "ZRVCommon.h"

#include <optional>
#include <vector>

class TZRVDataBaseRows;

// One operation of a cashier as the till wrote it: Rubric is the CodeRubrique ("0001"), Amount
// the effect on the cashier's balance (its Recette and Solde).
struct TZRVTillOperation {
    TDateTime Date = 0;
    QString Rubric;
    QString Title;
    int64_t Amount = 0;
};

// Reads and inserts raise EZRVError when the database is closed or refuses; updates and deletions
// change nothing on a closed database.
class TZRVDataBaseTill {
public:
    explicit TZRVDataBaseTill(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The cashier's most recent till without an end, or 0.
    uint32_t LastOpen(uint32_t aCashierID) const;
    // The most recent budget, or 0.
    uint32_t CurrentBudget() const;
    // A new till of the cashier started at aStart; its key.
    uint32_t Open(uint32_t aCashierID, TDateTime aStart) const;
    // When the till started; nothing when there is no such till.
    std::optional<TDateTime> Start(uint32_t aTillID) const;
    // Stamps the till's end; whether a till was stamped.
    bool Close(uint32_t aTillID, TDateTime aEnd) const;
    void AddOperation(const TZRVTillOperation& aOperation, uint32_t aBudgetID, uint32_t aCashierID) const;
    // Removes the operations of that title and rubric; whether any was removed.
    bool DeleteOperations(const QString& aTitle, const QString& aRubric) const;
    // aCredit seconds given to aBeneficiary, an account's name when aAccount, else a ticket's number.
    void AddBonus(TDateTime aDate, uint32_t aCredit, const QString& aBeneficiary, bool aAccount,
                  uint32_t aCashierID) const;
    // Removes the operations of that title written within one second of aAt; whether any was.
    bool DeleteRefillRecord(const QString& aTitle, TDateTime aAt) const;
    // What the cashier's operations since aSince add up to.
    int64_t Balance(uint32_t aCashierID, TDateTime aSince) const;
    // The cashier's operations since aSince, in the order they were written.
    std::vector<TZRVTillOperation> Operations(uint32_t aCashierID, TDateTime aSince) const;

private:
    // The first value of the selection's first row as a key; 0 when there is none or it is below 1.
    uint32_t Key(const QString& aSql, const QVariantList& aValues) const;

    TZRVDataBaseRows& fRows;
};

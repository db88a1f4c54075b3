/*
 * Reads and writes the till's rows through TZRVDataBaseRows: opening and closing a cashier's till,
 * reading its start, recording operations and bonuses, and summing or listing a cashier's
 * operations since a date. The methods that read call CheckOpen before running their query, and
 * each reading run lives only within its own method.
 */
#include "ZRVDataBaseTill.h"

#include "ZRVDataBaseRows.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
using namespace ZRVRow;

// Reads the first column of the first row, or 0 when there is none; the value is clamped into the
// uint32 range, so -5 reads as 0 and anything above 4294967295 reads as that maximum.
uint32_t TZRVDataBaseTill::Key(const QString& aSql, const QVariantList& aValues) const {
    fRows.CheckOpen();
    TZRVStatementRun q = fRows.Run(aSql, aValues);
    return q.Next() ? uint32_t(std::clamp<qint64>(q.Number(0), 0, std::numeric_limits<uint32_t>::max())) : 0;
}

uint32_t TZRVDataBaseTill::LastOpen(uint32_t aCashierID) const {
    return Key(ZRVSql::c_LastOpenTill, {aCashierID});
}

uint32_t TZRVDataBaseTill::CurrentBudget() const {
    return Key(ZRVSql::c_CurrentBudget, {});
}

uint32_t TZRVDataBaseTill::Open(uint32_t aCashierID, TDateTime aStart) const {
    // The insert's key becomes the new till's ID.
    return uint32_t(
        fRows.InsertRow(ZRVSql::Tills.Name, {{u"Caissier_id"_s, aCashierID}, {u"DateDebut"_s, aStart}}));
}

std::optional<TDateTime> TZRVDataBaseTill::Start(uint32_t aTillID) const {
    fRows.CheckOpen();
    const auto& t = ZRVSql::Tills;
    TZRVStatementRun q = fRows.Run(SelectColumn(u"DateDebut"_s, t.Name, {t.Key}), {aTillID});
    if (!q.Next())
        return std::nullopt;
    // The start date is stored as a number, so it is read back as a real and turned into a
    // TDateTime.
    return q.Real(0);
}

bool TZRVDataBaseTill::Close(uint32_t aTillID, TDateTime aEnd) const {
    return fRows.Open() &&
           fRows.UpdateRows(ZRVSql::Tills.Name, {{u"DateFin"_s, aEnd}}, {{ZRVSql::Tills.Key, aTillID}}) > 0;
}

void TZRVDataBaseTill::AddOperation(const TZRVTillOperation& aOperation, uint32_t aBudgetID,
                                    uint32_t aCashierID) const {
    // The amount goes into both the receipt and the balance columns.
    fRows.InsertRow(ZRVSql::Operations.Name, {{u"DateOperation"_s, aOperation.Date},
                                              {u"CodeRubrique"_s, aOperation.Rubric},
                                              {u"Intitule"_s, aOperation.Title},
                                              {u"CodeBudget"_s, aBudgetID},
                                              {u"Recette"_s, qint64(aOperation.Amount)},
                                              {u"Solde"_s, qint64(aOperation.Amount)},
                                              {u"Employe"_s, aCashierID}});
}

bool TZRVDataBaseTill::DeleteOperations(const QString& aTitle, const QString& aRubric) const {
    return fRows.DeleteRows(ZRVSql::Operations.Name, {{u"Intitule"_s, aTitle}, {u"CodeRubrique"_s, aRubric}});
}

void TZRVDataBaseTill::AddBonus(TDateTime aDate, uint32_t aCredit, const QString& aBeneficiary, bool aAccount,
                                uint32_t aCashierID) const {
    fRows.InsertRow(ZRVSql::Bonuses.Name, {{u"DateBonus"_s, aDate},
                                           {u"ValeurCredit"_s, aCredit},
                                           {u"Beneficiaire"_s, aBeneficiary},
                                           {u"TypeCompte"_s, int(aAccount)},
                                           {u"Employe"_s, aCashierID}});
}

bool TZRVDataBaseTill::DeleteRefillRecord(const QString& aTitle, TDateTime aAt) const {
    // The run is a temporary whose changes are read before it goes at the end of the statement;
    // the result is true when at least one record was deleted.
    return fRows.Open() && fRows.Run(ZRVSql::c_DeleteRefillRecord, {aTitle, aAt}).Changes() > 0;
}

int64_t TZRVDataBaseTill::Balance(uint32_t aCashierID, TDateTime aSince) const {
    fRows.CheckOpen();
    // The values follow the order of the query's placeholders: the start date first, then the
    // cashier. Operations binds them the other way round, matching its own query.
    TZRVStatementRun q = fRows.Run(ZRVSql::c_CashierBalance, {aSince, aCashierID});
    return q.Next() ? q.Number(0) : 0;
}

std::vector<TZRVTillOperation> TZRVDataBaseTill::Operations(uint32_t aCashierID, TDateTime aSince) const {
    fRows.CheckOpen();
    std::vector<TZRVTillOperation> operations;
    TZRVStatementRun q = fRows.Run(ZRVSql::c_CashierOperations, {aCashierID, aSince});
    // Each row is copied out while the run is positioned on it; no matching rows give an empty
    // list.
    while (q.Next())
        operations.push_back({DateTimeOf(q, u"DateOperation"_s), Text(q, u"CodeRubrique"_s),
                              Text(q, u"Intitule"_s), Number(q, u"Solde"_s)});
    return operations;
}

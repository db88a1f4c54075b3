/*
 * Reads and writes product rows, found by key or by name. Read fills its out-parameters only when
 * a row is found. Add and Update require a name that ValidName accepts.
 */
#include "ZRVDataBaseProducts.h"

#include "ZRVDataBaseRows.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

int TZRVDataBaseProducts::Exists(const QString& aName) const {
    const auto& t = ZRVSql::Products;
    return fRows.FirstKey(SelectColumn(t.Key, t.Name, {u"Name"_s}, t.Key, 1), {aName});
}

bool TZRVDataBaseProducts::Read(int aID, QString& aName, int& aQuantityPerUnit, int& aUnitCost) const {
    if (!fRows.Open())
        return false;
    const auto& t = ZRVSql::Products;
    TZRVStatementRun q = fRows.Run(Select(u"*"_s, t.Name, {t.Key}, QString(), 1), {aID});
    // Nothing is written to the out-parameters when false is returned.
    if (!q.Next())
        return false;
    aName = Text(q, u"Name"_s);
    aQuantityPerUnit = Int32(q, u"QuantityPerUnit"_s);
    aUnitCost = Int32(q, u"UnitCost"_s);
    return true;
}

bool TZRVDataBaseProducts::Read(const QString& aName, int& aID, int& aQuantityPerUnit, int& aUnitCost) const {
    if (!fRows.Open())
        return false;
    const auto& t = ZRVSql::Products;
    // Ordered by key with limit 1, so of duplicate names the row with the lowest key is read.
    TZRVStatementRun q = fRows.Run(Select(u"*"_s, t.Name, {u"Name"_s}, t.Key, 1), {aName});
    if (!q.Next())
        return false;
    aID = Int32(q, t.Key);
    aQuantityPerUnit = Int32(q, u"QuantityPerUnit"_s);
    aUnitCost = Int32(q, u"UnitCost"_s);
    return true;
}

int TZRVDataBaseProducts::Add(const QString& aName, int aQuantityPerUnit, int aUnitCost) const {
    // A 21-character name is refused, as is a name already present; 0 is returned then.
    if (!fRows.Open() || !ValidName(aName) || Exists(aName) != 0)
        return 0;
    return fRows.InsertRow(
        ZRVSql::Products.Name,
        {{u"Name"_s, aName}, {u"QuantityPerUnit"_s, aQuantityPerUnit}, {u"UnitCost"_s, aUnitCost}});
}

bool TZRVDataBaseProducts::Update(const QString& aName, int aQuantityPerUnit, int aUnitCost) const {
    if (!fRows.Open() || !ValidName(aName))
        return false;
    // Every row of that name gets the new quantity and cost; the name itself is never changed
    // here.
    return fRows.UpdateRows(ZRVSql::Products.Name,
                            {{u"QuantityPerUnit"_s, aQuantityPerUnit}, {u"UnitCost"_s, aUnitCost}},
                            {{u"Name"_s, aName}}) > 0;
}

bool TZRVDataBaseProducts::Delete(int aID) const {
    // False when the database is closed or when no row matched.
    return fRows.DeleteRows(ZRVSql::Products.Name, {{ZRVSql::Products.Key, aID}});
}

bool TZRVDataBaseProducts::Delete(const QString& aName) const {
    return fRows.DeleteRows(ZRVSql::Products.Name, {{u"Name"_s, aName}});
}

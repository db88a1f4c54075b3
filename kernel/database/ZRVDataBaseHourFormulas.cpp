/*
 * Stores named day-and-hour ranges (start day and hour, end day and hour) under the name column
 * Intitule, and returns them packed into one int by TZRVHourFormulaData. Adds and updates are
 * validated first, and lookups by name take the first row in key order.
 */
#include "ZRVDataBaseHourFormulas.h"

#include "ZRVDataBaseRows.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

namespace {

// Days must be 1 to 7 and hours 0 to 23, and the name must also pass ZRVRow::ValidName.
bool Valid(const QString& aName, int aStartDay, int aStartHour, int aEndDay, int aEndHour) {
    const auto day = [](int d) { return d >= 1 && d <= 7; };
    const auto hour = [](int h) { return h >= 0 && h <= 23; };
    return ZRVRow::ValidName(aName) && day(aStartDay) && day(aEndDay) && hour(aStartHour) && hour(aEndHour);
}

TColumns Columns(int aStartDay, int aStartHour, int aEndDay, int aEndHour) {
    return {{u"StartDay"_s, aStartDay},
            {u"StartHour"_s, aStartHour},
            {u"EndDay"_s, aEndDay},
            {u"EndHour"_s, aEndHour}};
}

} // namespace

int TZRVDataBaseHourFormulas::Packed(const TZRVStatementRun& q) {
    TZRVHourFormulaData formula;
    // Each value is masked to its width before packing, 3 bits for days and 5 for hours: a stored
    // day 7 stays 7, but an out-of-range 8 becomes 0.
    formula.SetStartDay(int16_t(Int32(q, u"StartDay"_s) & 0x7));
    formula.SetStartHour(int16_t(Int32(q, u"StartHour"_s) & 0x1F));
    formula.SetEndDay(int16_t(Int32(q, u"EndDay"_s) & 0x7));
    formula.SetEndHour(int16_t(Int32(q, u"EndHour"_s) & 0x1F));
    return formula.GetValue();
}

int TZRVDataBaseHourFormulas::Exists(const QString& aName) const {
    const auto& t = ZRVSql::HourFormulas;
    // When names repeat, the first key in key order is returned; 0 when there is none.
    return fRows.FirstKey(SelectColumn(t.Key, t.Name, {u"Intitule"_s}, t.Key, 1), {aName});
}

bool TZRVDataBaseHourFormulas::Read(const QString& aName, int& aID, int& aPacked) const {
    if (!fRows.Open())
        return false;
    const auto& t = ZRVSql::HourFormulas;
    TZRVStatementRun q = fRows.Run(Select(u"*"_s, t.Name, {u"Intitule"_s}, t.Key, 1), {aName});
    if (!q.Next())
        return false;
    // aID and aPacked are written only when a row was found.
    aID = Int32(q, t.Key);
    aPacked = Packed(q);
    return true;
}

bool TZRVDataBaseHourFormulas::Read(int aID, QString& aName, int& aPacked) const {
    if (!fRows.Open())
        return false;
    const auto& t = ZRVSql::HourFormulas;
    TZRVStatementRun q = fRows.Run(Select(u"*"_s, t.Name, {t.Key}, QString(), 1), {aID});
    if (!q.Next())
        return false;
    aName = Text(q, u"Intitule"_s);
    aPacked = Packed(q);
    return true;
}

int TZRVDataBaseHourFormulas::Add(const QString& aName, int aStartDay, int aStartHour, int aEndDay,
                                  int aEndHour) const {
    if (!fRows.Open() || !Valid(aName, aStartDay, aStartHour, aEndDay, aEndHour) || Exists(aName) != 0)
        return 0;
    TColumns columns = Columns(aStartDay, aStartHour, aEndDay, aEndHour);
    // The name goes first, ahead of the four range columns.
    columns.insert(columns.begin(), {u"Intitule"_s, aName});
    return fRows.InsertRow(ZRVSql::HourFormulas.Name, columns);
}

bool TZRVDataBaseHourFormulas::Update(const QString& aName, int aStartDay, int aStartHour, int aEndDay,
                                      int aEndHour) const {
    if (!fRows.Open() || !Valid(aName, aStartDay, aStartHour, aEndDay, aEndHour))
        return false;
    // The name selects the rows, so it cannot be changed here, and every row with that name is
    // updated.
    return fRows.UpdateRows(ZRVSql::HourFormulas.Name, Columns(aStartDay, aStartHour, aEndDay, aEndHour),
                            {{u"Intitule"_s, aName}}) > 0;
}

bool TZRVDataBaseHourFormulas::Delete(int aID) const {
    return fRows.DeleteRows(ZRVSql::HourFormulas.Name, {{ZRVSql::HourFormulas.Key, aID}});
}

bool TZRVDataBaseHourFormulas::Delete(const QString& aName) const {
    // Removes every row carrying that name.
    return fRows.DeleteRows(ZRVSql::HourFormulas.Name, {{u"Intitule"_s, aName}});
}

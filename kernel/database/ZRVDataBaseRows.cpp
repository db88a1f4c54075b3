/*
 * Provides the row operations the table classes share. Statement texts are built once per thread
 * and looked up by their parts, so repeated selections and inserts reuse the same string. The
 * column readers convert one column of the current row, clamping it to the record's field type.
 * TZRVDataBaseRows runs everything on its database: key lookups, inserts, updates, deletes, and
 * the link tables joining groups or machines to applications and games.
 */
#include "ZRVDataBaseRows.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <unordered_map>

using namespace Qt::StringLiterals;
using ZRVSql::Name;

namespace {

// The parts of a statement text's key, looked up without copying them.
using TTextKey = QVarLengthArray<QStringView, 8>;

// Hashes and compares keys kept as string lists with keys given as parts, alike.
struct TTextKeyHash : TZRVTextHash {
    using is_transparent = void;
    using TZRVTextHash::operator();
    // Order matters: for parts a and b the hash is H(a)*31 + H(b), so a, b and b, a usually hash
    // differently.
    std::size_t operator()(const TTextKey& aParts) const noexcept {
        std::size_t hash = 0;
        for (QStringView part : aParts)
            hash = hash * 31 + (*this)(part);
        return hash;
    }
};
struct TTextKeyEqual {
    using is_transparent = void;
    // With is_transparent, a lookup can compare a stored QStringList against the parts directly:
    // sizes first, then each string in order.
    bool operator()(const QStringList& aKept, const TTextKey& aParts) const noexcept {
        return aKept.size() == aParts.size() && std::equal(aKept.begin(), aKept.end(), aParts.begin());
    }
    bool operator()(const TTextKey& aParts, const QStringList& aKept) const noexcept {
        return (*this)(aKept, aParts);
    }
    bool operator()(const QStringList& aLeft, const QStringList& aRight) const noexcept {
        return aLeft == aRight;
    }
};

// The text of a statement built from aKey's parts by aBuild, built once per thread.
template <class B> QString KeptText(const TTextKey& aKey, B&& aBuild) {
    // Each thread has its own cache, so no locking is needed; entries are never removed, so it
    // grows with every distinct key.
    thread_local std::unordered_map<QStringList, QString, TTextKeyHash, TTextKeyEqual> texts;
    auto found = texts.find(aKey);
    if (found == texts.end()) {
        // Only on a miss are the views copied into owned strings, since they point into the
        // caller's strings.
        QStringList key;
        for (QStringView part : aKey)
            key << part.toString();
        found = texts.emplace(std::move(key), aBuild()).first;
    }
    return found->second;
}

// The selection of aWhat (a column's name when aColumn, else the text as written).
QString SelectText(bool aColumn, const QString& aWhat, const QString& aTable, std::span<const QString> aWhere,
                   const QString& aOrderBy, int aLimit) {
    // The limit is split into two UTF-16 units so it can sit in the key as a view: 1 becomes {1,
    // 0} and 65536 becomes {0, 1}.
    const char16_t limit[2] = {char16_t(aLimit & 0xFFFF), char16_t(unsigned(aLimit) >> 16)};
    // The mode tag keeps a column name and the same text written as-is from sharing one entry.
    TTextKey key{aColumn ? u"column" : u"text", aWhat, aTable, aOrderBy, QStringView(limit, 2)};
    for (const QString& column : aWhere)
        key.append(column);
    return KeptText(key, [&] {
        // Column mode passes aWhat through Name; text mode uses it as given, such as * or 1.
        return ZRVSql::Select(aColumn ? Name(aWhat) : aWhat, aTable,
                              QStringList(aWhere.begin(), aWhere.end()), aOrderBy, aLimit);
    });
}

} // namespace

// =============================================================================================
// Statement texts and columns

bool ZRVRow::IsPostgreSql(const QSqlDatabase& aDb) {
    return aDb.driverName() == ZRVSql::c_PostgreSql.Driver;
}

QString ZRVRow::Select(const QString& aWhat, const QString& aTable, std::initializer_list<QString> aWhere,
                       const QString& aOrderBy, int aLimit) {
    return SelectText(false, aWhat, aTable, aWhere, aOrderBy, aLimit);
}

QString ZRVRow::SelectColumn(const QString& aColumn, const QString& aTable, std::span<const QString> aWhere,
                             const QString& aOrderBy, int aLimit) {
    return SelectText(true, aColumn, aTable, aWhere, aOrderBy, aLimit);
}

QString ZRVRow::SelectColumn(const QString& aColumn, const QString& aTable,
                             std::initializer_list<QString> aWhere, const QString& aOrderBy, int aLimit) {
    return SelectText(true, aColumn, aTable, aWhere, aOrderBy, aLimit);
}

QString ZRVRow::InsertText(bool aPostgreSql, const QString& aTable, const QStringList& aColumns) {
    // The tag keeps PostgreSQL inserts apart from plain ones on the same table and columns.
    TTextKey parts{aPostgreSql ? u"INSERT RETURNING" : u"INSERT", aTable};
    for (const QString& column : aColumns)
        parts.append(column);
    return KeptText(parts, [&] {
        // RETURNING is added only on PostgreSQL, and only when AssignedKey names a key column.
        const QString key = aPostgreSql ? ZRVSql::AssignedKey(aTable) : QString();
        return ZRVSql::Insert(aTable, aColumns) + (key.isEmpty() ? QString() : u" RETURNING "_s + Name(key));
    });
}

// Appends rather than clears, so UpdateRows can put the SET values and then the WHERE values in
// one list.
void ZRVRow::Split(const TColumns& aColumns, QStringList& aNames, TValues& aValues) {
    for (const auto& [column, value] : aColumns) {
        aNames << column;
        aValues << value;
    }
}

qint64 ZRVRow::InsertedKey(bool aPostgreSql, TZRVStatementRun& q) {
    // Without RETURNING the key comes from the last inserted row; with it, from the first column
    // of the returned row, or 0 when no row came back.
    if (!aPostgreSql)
        return q.LastInsertId();
    return q.Next() ? q.Number(0) : 0;
}

int ZRVRow::InsertOn(const QSqlDatabase& aDb, const QString& aTable, const TColumns& aColumns) {
    QStringList names;
    TValues values;
    Split(aColumns, names, values);
    const bool postgres = IsPostgreSql(aDb);
    // Runs once on aDb itself rather than through the database's kept statements.
    TZRVStatementRun q = TZRVStatementRun::Once(aDb, InsertText(postgres, aTable, names), values);
    return int(InsertedKey(postgres, q));
}

bool ZRVRow::ValidName(const QString& aName) {
    constexpr int c_MaxNameLength = 20;
    // Counts UTF-16 units: a 20-unit name passes, a 21-unit name fails, and an empty name fails.
    return !aName.isEmpty() && aName.size() <= c_MaxNameLength;
}

qint64 ZRVRow::Number(const TZRVStatementRun& q, const QString& aColumn) {
    return q.Number(q.Column(aColumn));
}

int32_t ZRVRow::Int32(const TZRVStatementRun& q, const QString& aColumn) {
    // E.g. 3000000000 becomes 2147483647, and -3000000000 becomes -2147483648.
    return int32_t(std::clamp<qint64>(Number(q, aColumn), std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
}

uint32_t ZRVRow::UInt32(const TZRVStatementRun& q, const QString& aColumn) {
    // The upper bound is the int32 maximum, not the uint32 one: -5 becomes 0 and 3000000000
    // becomes 2147483647.
    return uint32_t(std::clamp<qint64>(Number(q, aColumn), 0, std::numeric_limits<int32_t>::max()));
}

bool ZRVRow::Flag(const TZRVStatementRun& q, const QString& aColumn) {
    // Any nonzero number is true.
    return Number(q, aColumn) != 0;
}

TDateTime ZRVRow::DateTimeOf(const TZRVStatementRun& q, const QString& aColumn) {
    // Read as a real number.
    return q.Real(q.Column(aColumn));
}

QString ZRVRow::Text(const TZRVStatementRun& q, const QString& aColumn) {
    return q.Text(q.Column(aColumn));
}

// =============================================================================================
// Rows

bool TZRVDataBaseRows::Open() const {
    return fDb.GetOpenned();
}

void TZRVDataBaseRows::CheckOpen() const {
    if (!Open())
        ZRVDataBaseFail(u"The database is not open"_s);
}

bool TZRVDataBaseRows::PostgreSql() const {
    return ZRVRow::IsPostgreSql(fDb.Connection());
}

TZRVStatementRun TZRVDataBaseRows::Run(const QString& aSql, const TValues& aValues) const {
    return fDb.RunPrepared(aSql, aValues);
}

int TZRVDataBaseRows::SingleKey(const QString& aSql, const TValues& aValues) const {
    if (!Open())
        return 0;
    TZRVStatementRun q = Run(aSql, aValues);
    int key = 0;
    int rows = 0;
    // Stops after a second row. One row leaves rows at 1 and keeps its key; two rows leave rows at
    // 2 and give 0.
    while (q.Next() && ++rows < 2)
        key = int(q.Number(0));
    return rows == 1 ? key : 0;
}

int TZRVDataBaseRows::FirstKey(const QString& aSql, const TValues& aValues) const {
    if (!Open())
        return 0;
    TZRVStatementRun q = Run(aSql, aValues);
    // The first column of the first row, or 0 when there is no row or the database is closed.
    return q.Next() ? int(q.Number(0)) : 0;
}

bool TZRVDataBaseRows::AnyRow(const QString& aSql, const TValues& aValues) const {
    if (!Open())
        return false;
    // True when the selection yields at least one row.
    return Run(aSql, aValues).Next();
}

int TZRVDataBaseRows::KeyByColumns(const ZRVSql::Table& aTable, const TColumns& aWhere) const {
    QStringList columns;
    TValues values;
    ZRVRow::Split(aWhere, columns, values);
    // A limit of 2 is enough for SingleKey to tell one match from several.
    return SingleKey(ZRVRow::SelectColumn(aTable.Key, aTable.Name, columns, QString(), 2), values);
}

bool TZRVDataBaseRows::KeyExists(const ZRVSql::Table& aTable, uint32_t aID) const {
    // False for a closed database too, since SingleKey returns 0 then.
    return KeyByColumns(aTable, {{aTable.Key, aID}}) != 0;
}

int TZRVDataBaseRows::InsertRow(const QString& aTable, const TColumns& aColumns) const {
    QStringList names;
    TValues values;
    ZRVRow::Split(aColumns, names, values);
    // No open check here; callers check first.
    return int(fDb.InsertInto(aTable, names, values));
}

int TZRVDataBaseRows::UpdateRows(const QString& aTable, const TColumns& aColumns,
                                 const TColumns& aWhere) const {
    QStringList set;
    QStringList where;
    TValues values;
    ZRVRow::Split(aColumns, set, values);
    // Bound in that order: the SET values first, then the WHERE values.
    ZRVRow::Split(aWhere, where, values);
    return Run(ZRVSql::Update(aTable, set, where), values).Changes();
}

bool TZRVDataBaseRows::DeleteRows(const QString& aTable, const TColumns& aWhere) const {
    if (!Open())
        return false;
    QStringList where;
    TValues values;
    ZRVRow::Split(aWhere, where, values);
    // False when the database is closed or when nothing matched.
    return Run(ZRVSql::Delete(aTable, where), values).Changes() > 0;
}

bool TZRVDataBaseRows::DeleteByKey(const ZRVSql::Table& aTable, uint32_t aID, bool aSoft) const {
    const TColumns key{{aTable.Key, aID}};
    if (!aSoft)
        return DeleteRows(aTable.Name, key);
    // A soft delete only sets DeletedFlag, so the row stays and still counts for KeyExists.
    return Open() && UpdateRows(aTable.Name, {{u"DeletedFlag"_s, true}}, key) > 0;
}

// =============================================================================================
// Links

void TZRVDataBaseRows::WriteLinks(const QString& aApplicationLinks, const QString& aGameLinks,
                                  const ZRVSql::Table& aOwner, uint32_t aOwnerID,
                                  const TZRVApplications* aApplications, const TZRVGames* aGames) const {
    // All of the owner's links are deleted first and then rewritten from the lists; both list
    // pointers are dereferenced, so neither may be null.
    DeleteRows(aApplicationLinks, {{aOwner.Key, aOwnerID}});
    DeleteRows(aGameLinks, {{aOwner.Key, aOwnerID}});
    std::vector<uint32_t> applications, games;
    for (int i = 0; i < aApplications->Count(); ++i)
        applications.push_back(aApplications->Item(i)->ApplicationID());
    for (int i = 0; i < aGames->Count(); ++i)
        games.push_back(aGames->Item(i)->GameID());
    InsertLinks(aApplicationLinks, aOwner, aOwnerID, ZRVSql::Applications, std::move(applications));
    InsertLinks(aGameLinks, aOwner, aOwnerID, ZRVSql::Games, std::move(games));
}

void TZRVDataBaseRows::InsertLinks(const QString& aLinkTable, const ZRVSql::Table& aOwner, uint32_t aOwnerID,
                                   const ZRVSql::Table& aItems, std::vector<uint32_t> aIDs) const {
    std::sort(aIDs.begin(), aIDs.end());
    // Sorting and dropping repeats turns {5, 3, 5} into {3, 5}.
    aIDs.erase(std::unique(aIDs.begin(), aIDs.end()), aIDs.end());
    if (aIDs.empty())
        return;
    // A workstation names what it likes; the café's rows are few, so they are read once.
    std::vector<uint32_t> existing;
    // Every key of the item table is read in one selection; each wanted ID is then found by binary
    // search, and unknown IDs are skipped.
    TZRVStatementRun q = Run(ZRVRow::SelectColumn(aItems.Key, aItems.Name, {}), {});
    while (q.Next())
        existing.push_back(uint32_t(q.Number(0)));
    std::sort(existing.begin(), existing.end());
    for (uint32_t id : aIDs)
        if (std::binary_search(existing.begin(), existing.end(), id))
            InsertRow(aLinkTable, {{aOwner.Key, aOwnerID}, {aItems.Key, id}});
}

bool TZRVDataBaseRows::LinkExists(const QString& aLinkTable, const ZRVSql::Table& aLeft, uint32_t aLeftID,
                                  const ZRVSql::Table& aRight, uint32_t aRightID) const {
    // Selects the constant 1 with both keys bound and limit 1; any row means the two are linked.
    return AnyRow(ZRVRow::Select(u"1"_s, aLinkTable, {aLeft.Key, aRight.Key}, QString(), 1),
                  {aLeftID, aRightID});
}

bool TZRVDataBaseRows::AddLink(const QString& aLinkTable, const ZRVSql::Table& aLeft, uint32_t aLeftID,
                               const ZRVSql::Table& aRight, uint32_t aRightID,
                               const TColumns& aValues) const {
    // The cheap checks come before the selections; a link already present is refused, so none is
    // stored twice.
    if (!Open() || aLeftID == 0 || aRightID == 0 ||
        LinkExists(aLinkTable, aLeft, aLeftID, aRight, aRightID) || !KeyExists(aLeft, aLeftID) ||
        !KeyExists(aRight, aRightID))
        return false;
    TColumns columns{{aLeft.Key, aLeftID}, {aRight.Key, aRightID}};
    // Extra columns given in aValues go after the two keys.
    columns.insert(columns.end(), aValues.begin(), aValues.end());
    InsertRow(aLinkTable, columns);
    return true;
}

bool TZRVDataBaseRows::DeleteLink(const QString& aLinkTable, const ZRVSql::Table& aLeft, uint32_t aLeftID,
                                  const ZRVSql::Table& aRight, uint32_t aRightID) const {
    // True only when a row was removed.
    return DeleteRows(aLinkTable, {{aLeft.Key, aLeftID}, {aRight.Key, aRightID}});
}

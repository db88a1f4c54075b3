#pragma once
// What the database's tables share: their statements run on the database's connection (kept
// prepared on its own), the texts of the selections, inserts, updates and deletions they are made
// of, the links between rows, and the reading of a row's columns into a record's fields.

#include "ZRVCommon.h"
#include "ZRVDataBase.h"
#include "ZRVDataBaseSql.h"
#include "ZRVDataBaseStatements.h"

#include <QSqlDatabase>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ZRVRow {

using TValues = QVariantList;
using TColumns = std::vector<std::pair<QString, QVariant>>;

bool IsPostgreSql(const QSqlDatabase& aDb);

// The selection of aWhat (the text as written) from aTable's rows where each of aWhere equals its
// bound value; built once per thread, as the texts below: the database runs the same few
// selections and inserts over and over.
QString Select(const QString& aWhat, const QString& aTable, std::initializer_list<QString> aWhere,
               const QString& aOrderBy = QString(), int aLimit = 0);
// The selection of the column aColumn; see Select.
QString SelectColumn(const QString& aColumn, const QString& aTable, std::span<const QString> aWhere,
                     const QString& aOrderBy = QString(), int aLimit = 0);
QString SelectColumn(const QString& aColumn, const QString& aTable, std::initializer_list<QString> aWhere,
                     const QString& aOrderBy = QString(), int aLimit = 0);
// The insert of a row into aTable; on PostgreSQL it returns the key the database assigns.
QString InsertText(bool aPostgreSql, const QString& aTable, const QStringList& aColumns);
// Splits column-value pairs into the names and the values to bind, appending to both.
void Split(const TColumns& aColumns, QStringList& aNames, TValues& aValues);
// The key the database gave the row an insert run added (0 for a table without one). PostgreSQL
// tells it through RETURNING; SQLite through the last inserted row.
qint64 InsertedKey(bool aPostgreSql, TZRVStatementRun& q);
// Inserts one row on aDb, a connection the database is opening; its new key.
int InsertOn(const QSqlDatabase& aDb, const QString& aTable, const TColumns& aColumns);

// A name of a product or hour formula: not empty, and short enough for its column.
bool ValidName(const QString& aName);

// ----- reading columns; values out of range of the record's field are clamped
qint64 Number(const TZRVStatementRun& q, const QString& aColumn);
int32_t Int32(const TZRVStatementRun& q, const QString& aColumn);
uint32_t UInt32(const TZRVStatementRun& q, const QString& aColumn);
bool Flag(const TZRVStatementRun& q, const QString& aColumn);
TDateTime DateTimeOf(const TZRVStatementRun& q, const QString& aColumn);
QString Text(const TZRVStatementRun& q, const QString& aColumn);

} // namespace ZRVRow

// The rows of the database's tables, read and written through its connection.
class TZRVDataBaseRows {
public:
    using TValues = ZRVRow::TValues;
    using TColumns = ZRVRow::TColumns;

    explicit TZRVDataBaseRows(TZRVCustomDataBase& aDb) : fDb(aDb) {}

    TZRVCustomDataBase& Db() const { return fDb; }
    bool Open() const;
    // Raises "The database is not open" when it is not.
    void CheckOpen() const;
    bool PostgreSql() const;
    // Runs one statement with its values bound; raises EZRVError when it fails.
    TZRVStatementRun Run(const QString& aSql, const TValues& aValues) const;

    // The key of the one row a selection yields; 0 for none or several.
    int SingleKey(const QString& aSql, const TValues& aValues) const;
    int FirstKey(const QString& aSql, const TValues& aValues) const;
    bool AnyRow(const QString& aSql, const TValues& aValues) const;
    int KeyByColumns(const ZRVSql::Table& aTable, const TColumns& aWhere) const;
    bool KeyExists(const ZRVSql::Table& aTable, uint32_t aID) const;
    // Inserts one row and returns its new key.
    int InsertRow(const QString& aTable, const TColumns& aColumns) const;
    // The number of rows changed.
    int UpdateRows(const QString& aTable, const TColumns& aColumns, const TColumns& aWhere) const;
    bool DeleteRows(const QString& aTable, const TColumns& aWhere) const;
    // Deletes the row of key aID, or marks it as deleted when aSoft; whether a row changed.
    bool DeleteByKey(const ZRVSql::Table& aTable, uint32_t aID, bool aSoft) const;
    // The row of aTable with key aID filled into a new record by aFill, or nothing.
    template <class T, class Fill>
    std::unique_ptr<T> ReadByKey(const ZRVSql::Table& aTable, uint32_t aID, Fill&& aFill) const;
    // Runs aWork, which reads with several statements, in one transaction on SQLite: one lock for
    // all of them rather than one each, and one state of the file. PostgreSQL's statements need none.
    template <class F> auto ReadAtOnce(F&& aWork) const;

    // ----- links between rows of two tables
    // Inserts a link (with aValues) between two existing rows that are not linked yet.
    bool AddLink(const QString& aLinkTable, const ZRVSql::Table& aLeft, uint32_t aLeftID,
                 const ZRVSql::Table& aRight, uint32_t aRightID, const TColumns& aValues = {}) const;
    bool LinkExists(const QString& aLinkTable, const ZRVSql::Table& aLeft, uint32_t aLeftID,
                    const ZRVSql::Table& aRight, uint32_t aRightID) const;
    bool DeleteLink(const QString& aLinkTable, const ZRVSql::Table& aLeft, uint32_t aLeftID,
                    const ZRVSql::Table& aRight, uint32_t aRightID) const;
    // Adds to aList the record aRead reads for each row of aItem linked to the owner.
    template <class R, class L>
    void ReadLinked(const QString& aLinkTable, const ZRVSql::Table& aOwner, uint32_t aOwnerID,
                    const ZRVSql::Table& aItem, R&& aRead, L* aList) const;
    // Replaces the application and game links of a group or machine by those of its lists.
    void WriteLinks(const QString& aApplicationLinks, const QString& aGameLinks, const ZRVSql::Table& aOwner,
                    uint32_t aOwnerID, const TZRVApplications* aApplications, const TZRVGames* aGames) const;

private:
    // Links the owner to each row of aItems among aIDs, once however often it is named; IDs of rows
    // that do not exist get no link.
    void InsertLinks(const QString& aLinkTable, const ZRVSql::Table& aOwner, uint32_t aOwnerID,
                     const ZRVSql::Table& aItems, std::vector<uint32_t> aIDs) const;
    TZRVCustomDataBase& fDb;
};

template <class T, class Fill>
std::unique_ptr<T> TZRVDataBaseRows::ReadByKey(const ZRVSql::Table& aTable, uint32_t aID,
                                               Fill&& aFill) const {
    if (!Open())
        return nullptr;
    TZRVStatementRun q =
        Run(ZRVRow::Select(QStringLiteral("*"), aTable.Name, {aTable.Key}, QString(), 1), {aID});
    if (!q.Next())
        return nullptr;
    auto record = std::make_unique<T>();
    aFill(q, *record);
    return record;
}

template <class R, class L>
void TZRVDataBaseRows::ReadLinked(const QString& aLinkTable, const ZRVSql::Table& aOwner, uint32_t aOwnerID,
                                  const ZRVSql::Table& aItem, R&& aRead, L* aList) const {
    std::vector<uint32_t> ids;
    {
        TZRVStatementRun q = Run(ZRVRow::SelectColumn(aItem.Key, aLinkTable, {aOwner.Key}), {aOwnerID});
        while (q.Next())
            ids.push_back(uint32_t(q.Number(0)));
    }
    for (uint32_t id : ids)
        aList->Add(aRead(id));
}

template <class F> auto TZRVDataBaseRows::ReadAtOnce(F&& aWork) const {
    if (PostgreSql())
        return aWork();
    return fDb.ReadAtomically(std::forward<F>(aWork));
}

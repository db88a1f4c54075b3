/*
 * Runs SQL statements on a Qt connection: on SQLite it goes straight to the C interface under Qt's
 * connection, and on PostgreSQL it goes through QSqlQuery. Every failure becomes an
 * EZRVDataBaseError carrying Qt's wording and the engine's code. TZRVStatements keeps prepared
 * statements by their text for one engine connection, which it tracks by its native handle. Run
 * hands out a TZRVStatementRun that marks the statement busy, binds the values and steps to the
 * first row. Rows are then read through Next and the typed getters, with column names resolved
 * once per statement into a cache. When a run goes, it resets its statement and clears the busy
 * mark, so the next Run of the same text can reuse it.
 */
#include "ZRVDataBaseStatements.h"

#include "ZRVCommon.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

EZRVDataBaseError::EZRVDataBaseError(const QString& aReason, const QString& aNativeCode)
    : EZRVError(u"ZRVDatabase error:\r\n"_s + aReason), fReason(aReason), fNativeCode(aNativeCode) {}

bool EZRVDataBaseError::Busy() const {
    // SQLite's codes are numbers of at most four digits, a primary code and its extension;
    // PostgreSQL's states are five characters.
    bool number = false;
    // toInt fails on any state containing letters, and the size test keeps out a five-character
    // state made only of digits.
    const int code = fNativeCode.toInt(&number);
    // SQLite's extended codes keep their primary code in the low eight bits, so masking lets one
    // comparison match both SQLITE_BUSY and every extended variant of it.
    const int primary = code & 0xFF;
    return number && fNativeCode.size() < 5 && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

void ZRVDataBaseFail(const QString& aText, const QString& aNativeCode) {
    throw EZRVDataBaseError(aText, aNativeCode);
}

QVariant ZRVBindable(const QVariant& aValue) {
    if (aValue.typeId() == QMetaType::QString && aValue.toString().isNull())
        return QVariant(u""_s);
    if (aValue.typeId() == QMetaType::Bool)
        return QVariant(int(aValue.toBool()));
    return aValue;
}

namespace {

// Decides the engine by the driver's name, so every connection that is not QPSQL takes the SQLite
// path.
bool IsPostgreSql(const QSqlDatabase& aDb) {
    return aDb.driverName() == u"QPSQL"_s;
}

// The engine's own connection under an open connection of Qt's.
const void* HandleOf(const QSqlDatabase& aDb) {
    const QVariant handle = aDb.driver()->handle();
    // Reads the pointer stored in the variant whatever type Qt registered it under, so the same
    // code yields both sqlite3* and PGconn*; a driver without a handle gives null.
    return handle.isValid() ? *static_cast<const void* const*>(handle.constData()) : nullptr;
}

// SQLite's reason with what failed, worded as Qt's driver words them.
[[noreturn]] void FailOn(sqlite3* aDb, const QString& aWhat) {
    ZRVDataBaseFail(QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(aDb))) + u' ' + aWhat,
                    QString::number(sqlite3_extended_errcode(aDb)));
}

// Qt's driver's reason and code for its last failure.
[[noreturn]] void FailOn(const QSqlError& aError) {
    ZRVDataBaseFail(aError.text(), aError.nativeErrorCode());
}

sqlite3_stmt* Prepare(sqlite3* aDb, const QString& aSql) {
    sqlite3_stmt* statement = nullptr;
    const void* tail = nullptr;
    // The byte length counts the terminating zero, hence size + 1 characters of two bytes each.
    if (sqlite3_prepare16_v2(aDb, aSql.utf16(), int((aSql.size() + 1) * qsizetype(sizeof(QChar))), &statement,
                             &tail) != SQLITE_OK) {
        // On failure SQLite leaves the statement null, and finalizing null does nothing.
        sqlite3_finalize(statement);
        FailOn(aDb, u"Unable to execute statement"_s);
    }
    // Only blanks may follow the first statement; any further SQL would otherwise be silently
    // dropped.
    if (tail && !QString::fromUtf16(static_cast<const char16_t*>(tail)).trimmed().isEmpty()) {
        sqlite3_finalize(statement);
        FailOn(aDb, u"Unable to execute multiple statements at a time"_s);
    }
    return statement;
}

// Qt's driver takes a QString, a QByteArray or a date and time that is null for NULL.
bool IsNull(const QVariant& aValue) {
    // In Qt 6, QVariant::isNull does not look inside the held value, so a null QString or null
    // date held in a valid variant must be checked type by type below.
    if (aValue.isNull())
        return true;
    switch (aValue.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(aValue.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(aValue.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime*>(aValue.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate*>(aValue.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime*>(aValue.constData())->isNull();
    default:
        return false;
    }
}

int BindText(sqlite3_stmt* aStatement, int aIndex, const QString& aText) {
    // SQLITE_TRANSIENT makes SQLite copy the text, which matters because Bind often passes a
    // temporary, such as the result of toString, that dies when the call returns.
    return sqlite3_bind_text16(aStatement, aIndex, aText.utf16(),
                               int(aText.size() * qsizetype(sizeof(QChar))), SQLITE_TRANSIENT);
}

// Binds a value with the type Qt's driver gives it.
int Bind(sqlite3_stmt* aStatement, int aIndex, const QVariant& aValue) {
    // A null text never reaches this point from Start, because ZRVBindable has already turned it
    // into an empty one.
    if (IsNull(aValue))
        return sqlite3_bind_null(aStatement, aIndex);
    switch (aValue.typeId()) {
    case QMetaType::QByteArray: {
        const auto* bytes = static_cast<const QByteArray*>(aValue.constData());
        return sqlite3_bind_blob(aStatement, aIndex, bytes->constData(), int(bytes->size()),
                                 SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(aStatement, aIndex, aValue.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(aStatement, aIndex, aValue.toDouble());
    // Unsigned values go in as 64-bit integers, since a value like 4000000000 would wrap to a
    // negative number through sqlite3_bind_int.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(aStatement, aIndex, aValue.toLongLong());
    case QMetaType::QDateTime:
        return BindText(aStatement, aIndex, aValue.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return BindText(aStatement, aIndex, aValue.toTime().toString(u"hh:mm:ss.zzz"_s));
    case QMetaType::QString:
        return BindText(aStatement, aIndex, *static_cast<const QString*>(aValue.constData()));
    default:
        return BindText(aStatement, aIndex, aValue.toString());
    }
}

} // namespace

bool ZRVSqliteInTransaction(const QSqlDatabase& aDb) {
    // Reports false for a closed connection without touching the driver's handle.
    auto* handle = static_cast<sqlite3*>(const_cast<void*>(aDb.isOpen() ? HandleOf(aDb) : nullptr));
    // SQLite leaves autocommit mode while a BEGIN is open, so 0 means a transaction is open.
    return handle && sqlite3_get_autocommit(handle) == 0;
}

QSqlQuery ZRVRunQuery(const QSqlDatabase& aDb, const QString& aSql, const QVariantList& aValues) {
    QSqlQuery q(aDb);
    // Forward-only keeps Qt from caching rows that have already been read.
    q.setForwardOnly(true);
    // PostgreSQL prepares only queries and row changes, not the schema's statements nor savepoints.
    if (aValues.isEmpty() && IsPostgreSql(aDb)) {
        if (!q.exec(aSql))
            FailOn(q.lastError());
        return q;
    }
    if (!q.prepare(aSql))
        FailOn(q.lastError());
    for (const QVariant& v : aValues)
        q.addBindValue(ZRVBindable(v));
    if (!q.exec())
        FailOn(q.lastError());
    return q;
}

// =============================================================================================
// Statements and their runs

TZRVStatement::~TZRVStatement() {
    // The handle is null for PostgreSQL statements, and finalizing null does nothing; the optional
    // query is destroyed along with the struct.
    sqlite3_finalize(Handle);
}

TZRVStatementRun::TZRVStatementRun(TZRVStatement* aStatement, std::unique_ptr<TZRVStatement> aOwned)
    : fStatement(aStatement), fOwned(std::move(aOwned)) {
    // While Busy is set, TZRVStatements::Kept refuses to hand the statement out, so a nested Run
    // of the same text gets a statement prepared for itself alone.
    fStatement->Busy = true;
}

// Nulling the source's statement makes the moved-from run's destructor return at once, so the
// statement is reset and released only once.
TZRVStatementRun::TZRVStatementRun(TZRVStatementRun&& aOther) noexcept
    : fStatement(std::exchange(aOther.fStatement, nullptr)), fOwned(std::move(aOther.fOwned)),
      fFirstRow(aOther.fFirstRow), fOnRow(aOther.fOnRow), fDone(aOther.fDone) {}

// The body runs before fOwned is destroyed, so an owned statement is still valid here while it is
// reset.
TZRVStatementRun::~TZRVStatementRun() {
    if (!fStatement)
        return;
    if (fStatement->Handle) {
        // Resetting ends the run and releases SQLite's read lock, and clearing the bindings keeps
        // a kept statement from holding the old values until its next run.
        sqlite3_reset(fStatement->Handle);
        sqlite3_clear_bindings(fStatement->Handle);
    } else {
        fStatement->Query->finish();
    }
    fStatement->Busy = false;
}

TZRVStatementRun TZRVStatementRun::Once(const QSqlDatabase& aDb, const QString& aSql,
                                        const QVariantList& aValues) {
    auto statement = std::make_unique<TZRVStatement>();
    // ZRVRunQuery has already executed the statement, so Start is called only for a SQLite handle;
    // on a closed connection the query's failure is raised there.
    if (IsPostgreSql(aDb) || !aDb.isOpen())
        statement->Query = ZRVRunQuery(aDb, aSql, aValues);
    else
        statement->Handle = Prepare(static_cast<sqlite3*>(const_cast<void*>(HandleOf(aDb))), aSql);
    TZRVStatement* raw = statement.get();
    // The run owns the statement, so if Start throws, the run's destructor resets it and fOwned
    // then finalizes it.
    TZRVStatementRun run(raw, std::move(statement));
    if (raw->Handle)
        run.Start(aValues);
    return run;
}

void TZRVStatementRun::Start(const QVariantList& aValues) {
    if (!fStatement->Handle) {
        QSqlQuery& q = *fStatement->Query;
        // Placeholder positions start at 0 in QSqlQuery::bindValue, unlike SQLite's, which start
        // at 1.
        for (qsizetype i = 0; i < aValues.size(); ++i)
            q.bindValue(int(i), ZRVBindable(aValues[i]));
        if (!q.exec())
            FailOn(q.lastError());
        return;
    }
    sqlite3_stmt* statement = fStatement->Handle;
    // Checked up front so that missing or extra values fail here with Qt's wording, instead of
    // running with NULLs.
    if (aValues.size() != sqlite3_bind_parameter_count(statement))
        ZRVDataBaseFail(u"Parameter count mismatch"_s);
    for (qsizetype i = 0; i < aValues.size(); ++i)
        if (Bind(statement, int(i + 1), ZRVBindable(aValues[i])) != SQLITE_OK)
            FailOn(sqlite3_db_handle(statement), u"Unable to bind parameters"_s);
    const int result = sqlite3_step(statement);
    // The row stays pending for the first Next, so Start can report failures before any row is
    // read.
    if (result == SQLITE_ROW) {
        fFirstRow = true;
        return;
    }
    if (result == SQLITE_DONE) {
        // A statement with no rows, such as an insert, is reset at once, which releases its locks;
        // Changes and LastInsertId still work because SQLite keeps them per connection.
        sqlite3_reset(statement);
        fDone = true;
        return;
    }
    // As Qt's driver: a generic error tells its reason once the statement is reset.
    sqlite3* db = sqlite3_db_handle(statement);
    // With these codes, the detailed message and the extended code appear only after the reset, so
    // FailOn reads them afterwards.
    if (result == SQLITE_ERROR || result == SQLITE_CONSTRAINT) {
        sqlite3_reset(statement);
        FailOn(db, u"Unable to fetch row"_s);
    }
    // For other results the message is taken before the reset, which could replace it, and the
    // code reported is step's own result.
    const QString reason = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db)));
    sqlite3_reset(statement);
    ZRVDataBaseFail(reason + u" Unable to fetch row"_s, QString::number(result));
}

bool TZRVStatementRun::Step() {
    // As with Qt's driver, a failure past the first row ends the rows.
    if (sqlite3_step(fStatement->Handle) == SQLITE_ROW)
        return true;
    sqlite3_reset(fStatement->Handle);
    // fDone stops Next from stepping again, since stepping a statement that has been reset would
    // run it over from the start.
    fDone = true;
    return false;
}

bool TZRVStatementRun::Next() {
    if (!fStatement->Handle)
        return fStatement->Query->next();
    // The first call only consumes the row Start already reached, so no row is skipped.
    if (fFirstRow) {
        fFirstRow = false;
        fOnRow = true;
    } else {
        // After the end, Next keeps returning false without stepping.
        fOnRow = !fDone && Step();
    }
    return fOnRow;
}

// Runs once per statement, and its cache is shared by every later run of a kept statement; it is
// const because it changes only the statement.
void TZRVStatementRun::KnowColumns() const {
    if (fStatement->ColumnsKnown)
        return;
    QStringList names;
    if (fStatement->Handle) {
        for (int i = 0; i < sqlite3_column_count(fStatement->Handle); ++i)
            names << QString::fromUtf16(
                static_cast<const char16_t*>(sqlite3_column_name16(fStatement->Handle, i)));
    } else {
        const QSqlRecord record = fStatement->Query->record();
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
    }
    // Each name leads to the first column of that name, whatever its letter case.
    for (int i = 0; i < names.size(); ++i) {
        int first = 0;
        // The loop always stops, at i itself at the latest; for example names id, ID and name map
        // id to 0, ID to 0 and name to 2.
        while (names[first].compare(names[i], Qt::CaseInsensitive) != 0)
            ++first;
        // emplace keeps the first entry of a name that is repeated exactly, so the first position
        // wins.
        fStatement->Columns.emplace(names[i], first);
    }
    fStatement->ColumnsKnown = true;
}

int TZRVStatementRun::Column(const QString& aName) const {
    KnowColumns();
    auto& columns = fStatement->Columns;
    const auto found = columns.find(aName);
    if (found != columns.end())
        return found->second;
    int position = -1;
    // Every key that equals aName without regard to case maps to the same position, so the first
    // one found in the unordered map gives the right answer.
    for (const auto& [name, at] : columns)
        if (name.compare(aName, Qt::CaseInsensitive) == 0) {
            position = at;
            break;
        }
    // The name as written is kept too, found at once the next time; a few such names at most.
    if (columns.size() < TZRVStatement::c_MaxColumnNames)
        columns.emplace(aName, position);
    return position;
}

bool TZRVStatementRun::HasValue(int aColumn) const {
    // For a QSqlQuery, isValid means it is positioned on a row.
    if (!fStatement->Handle)
        return aColumn >= 0 && fStatement->Query->isValid();
    return fOnRow && aColumn >= 0 && aColumn < sqlite3_column_count(fStatement->Handle);
}

QVariant TZRVStatementRun::Value(int aColumn) const {
    if (!HasValue(aColumn))
        return QVariant();
    if (!fStatement->Handle)
        return fStatement->Query->value(aColumn);
    sqlite3_stmt* statement = fStatement->Handle;
    switch (sqlite3_column_type(statement, aColumn)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, aColumn)),
                          sqlite3_column_bytes(statement, aColumn));
    case SQLITE_INTEGER:
        // Integers come back as qint64 and NULL as a null QString variant, mirroring Qt's SQLite
        // driver.
        return qint64(sqlite3_column_int64(statement, aColumn));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, aColumn);
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default:
        // sqlite3_column_bytes16 counts bytes, so dividing by the size of a QChar gives the
        // length; for example, 10 bytes give 5 characters.
        return QString(static_cast<const QChar*>(sqlite3_column_text16(statement, aColumn)),
                       sqlite3_column_bytes16(statement, aColumn) / qsizetype(sizeof(QChar)));
    }
}

qint64 TZRVStatementRun::Number(int aColumn) const {
    // Reads SQLite integers directly without building a QVariant; any other case goes through
    // Value, which gives 0 off a row or on a missing column.
    if (HasValue(aColumn) && fStatement->Handle &&
        sqlite3_column_type(fStatement->Handle, aColumn) == SQLITE_INTEGER)
        return sqlite3_column_int64(fStatement->Handle, aColumn);
    return Value(aColumn).toLongLong();
}

double TZRVStatementRun::Real(int aColumn) const {
    if (HasValue(aColumn) && fStatement->Handle) {
        const int type = sqlite3_column_type(fStatement->Handle, aColumn);
        if (type == SQLITE_FLOAT)
            return sqlite3_column_double(fStatement->Handle, aColumn);
        // An integer column is widened to double, so a value stored as 3 reads as 3.0.
        if (type == SQLITE_INTEGER)
            return double(sqlite3_column_int64(fStatement->Handle, aColumn));
    }
    return Value(aColumn).toDouble();
}

QString TZRVStatementRun::Text(int aColumn) const {
    // SQLite keeps texts in UTF-8: read as such, they need no conversion of SQLite's own.
    if (HasValue(aColumn) && fStatement->Handle &&
        sqlite3_column_type(fStatement->Handle, aColumn) == SQLITE_TEXT)
        return QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(fStatement->Handle, aColumn)),
            sqlite3_column_bytes(fStatement->Handle, aColumn));
    // Off a row, on a missing column or on NULL, this gives an empty text.
    return Value(aColumn).toString();
}

int TZRVStatementRun::Changes() const {
    if (!fStatement->Handle)
        return fStatement->Query->numRowsAffected();
    // SQLite counts the changes per connection, so this must be read before another statement
    // changes rows on the same connection.
    return sqlite3_changes(sqlite3_db_handle(fStatement->Handle));
}

qint64 TZRVStatementRun::LastInsertId() const {
    if (!fStatement->Handle)
        return fStatement->Query->lastInsertId().toLongLong();
    // The rowid is also per connection, so it reflects the last insert made by any statement on
    // it.
    return sqlite3_last_insert_rowid(sqlite3_db_handle(fStatement->Handle));
}

// =============================================================================================
// The statements of a connection

TZRVStatements::~TZRVStatements() {
    Forget();
}

void TZRVStatements::Forget() {
    // Destroying the kept statements finalizes their handles; no run of a kept statement may still
    // be alive, because each run holds a raw pointer into this map.
    fKept.clear();
    fOn = nullptr;
}

TZRVStatementRun TZRVStatements::Run(const QSqlDatabase& aDb, const QString& aSql,
                                     const QVariantList& aValues) {
    Follow(aDb);
    // The same PostgreSQL case as in ZRVRunQuery: without values, the statement runs directly and
    // is not prepared or kept.
    if (aValues.isEmpty() && fPostgreSql)
        return TZRVStatementRun::Once(aDb, aSql, aValues);
    TZRVStatement* statement = Kept(aDb, aSql);
    if (!statement)
        return TZRVStatementRun::Once(aDb, aSql, aValues);
    // A kept statement stays owned by fKept, so the run gets no ownership and only marks it busy.
    TZRVStatementRun run(statement, nullptr);
    run.Start(aValues);
    return run;
}

void TZRVStatements::Follow(const QSqlDatabase& aDb) {
    // A different native handle means Qt's connection was reopened or switched, so the statements
    // prepared on the earlier one are dropped.
    const void* on = HandleOf(aDb);
    if (on == fOn)
        return;
    Forget();
    fOn = on;
    fPostgreSql = IsPostgreSql(aDb);
}

TZRVStatement* TZRVStatements::Kept(const QSqlDatabase& aDb, const QString& aSql) {
    const auto found = fKept.find(aSql);
    if (found != fKept.end())
        return found->second->Busy ? nullptr : found->second.get();
    // At the limit new texts are not kept, and every run of them prepares afresh.
    if (fKept.size() >= c_MaxKept)
        return nullptr;
    auto statement = std::make_unique<TZRVStatement>();
    if (fPostgreSql) {
        QSqlQuery& q = statement->Query.emplace(aDb);
        q.setForwardOnly(true);
        // A failed prepare throws before anything is stored, so a failing text is never kept.
        if (!q.prepare(aSql))
            FailOn(q.lastError());
    } else {
        statement->Handle = Prepare(static_cast<sqlite3*>(const_cast<void*>(fOn)), aSql);
    }
    // The statement is only prepared here; Run binds and starts it.
    return fKept.emplace(aSql, std::move(statement)).first->second.get();
}

/*
 * Owns one database connection, or borrows another by its connection name, and runs every
 * statement through RunPrepared. RunPrepared keeps prepared statements only on the own open
 * connection. Open picks the driver from the configured name (an SQLite file or a PostgreSQL
 * address), then opens, creates or upgrades the schema. BeginAtomic and EndAtomic nest with
 * savepoints inside an open transaction. Compact and Save copy or dump the data. The record
 * methods forward to per-table helpers that all share one fRows object, and fRows in turn works on
 * this connection. Close, SetADOConnection and the destructor drop the cached statements before
 * the connection changes.
 */
#include "ZRVDataBase.h"

#include "ZRVDataBaseAccounts.h"
#include "ZRVDataBaseGroups.h"
#include "ZRVDataBaseHourFormulas.h"
#include "ZRVDataBaseMachines.h"
#include "ZRVDataBaseProducts.h"
#include "ZRVDataBasePrograms.h"
#include "ZRVDataBaseRows.h"
#include "ZRVDataBaseSchema.h"
#include "ZRVDataBaseTickets.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

// These two statements run in Compact, before the file copy or the server maintenance.
const QString c_SqlDeleteTickets = ZRVSql::c_DeleteDeletedTickets;
const QString c_SqlDeleteAccounts = ZRVSql::c_DeleteDeletedAccounts;

namespace {

// Declared noreturn, so callers can treat a call to Fail as the end of the method and need no
// return after it.
[[noreturn]] void Fail(const QString& aText) {
    ZRVDataBaseFail(aText);
}

// QSqlDatabase keys its connections by name, so each instance and each temporary connection needs
// its own name, or one would replace another. The atomic counter keeps names distinct across
// threads: "ZRVDataBase-1", then "ZRVDataBase-2", and a number is never reused.
QString NewConnectionName() {
    static std::atomic<quint64> counter{0};
    return u"ZRVDataBase-"_s + QString::number(++counter);
}

// The address as it may be shown: without a password, should it carry one.
QString Shown(const QString& aDBName) {
    if (ZRVSql::EngineOf(aDBName) == ZRVSql::TEngine::Sqlite)
        return aDBName;
    return QUrl(aDBName).toString(QUrl::RemovePassword);
}

// Points a PostgreSQL connection at postgresql://user@host:port/dbname. The password is never
// part of the address: libpq reads it from PostgreSQL's password file (PGPASSFILE, ~/.pgpass) or
// the environment (PGPASSWORD), so that it shows in no process list, unit file or log.
void UsePostgreSqlAddress(QSqlDatabase& aDb, const QString& aAddress) {
    // The path "/dbname" loses its leading slash through mid(1). A path such as "/a/b" leaves
    // "a/b", which the slash test rejects.
    const QUrl url(aAddress, QUrl::StrictMode);
    const QString database = url.path().mid(1);
    // Tested before the form check, so any address carrying a password gets this message, even
    // when it is malformed in other ways.
    if (!url.password().isEmpty())
        Fail(u"The database address "_s + Shown(aAddress) +
             u" carries a password; PostgreSQL's password file (PGPASSFILE) or the environment (PGPASSWORD) "
             "gives it"_s);
    if (!url.isValid() || url.scheme().compare(ZRVSql::c_PostgreSqlScheme, Qt::CaseInsensitive) != 0 ||
        database.isEmpty() || database.contains(u'/') || url.hasQuery() || url.hasFragment())
        Fail(u"The database address "_s + Shown(aAddress) +
             u" is not of the form postgresql://user@host:port/dbname"_s);
    aDb.setDatabaseName(database);
    aDb.setHostName(url.host());
    // An address without a port gives -1, which leaves the driver's default port in place.
    aDb.setPort(url.port(-1));
    aDb.setUserName(url.userName());
    // Clears any password an earlier use of this connection may have set.
    aDb.setPassword(QString());
    aDb.setConnectOptions(ZRVSql::c_PostgreSqlConnectOptions);
}

// Closes and forgets a connection of its own when it goes.
class TTemporaryConnection {
public:
    // Always an SQLite connection. Declare it before any QSqlDatabase copy taken from Database(),
    // so that the copies are destroyed first; Qt warns when a connection is removed while a copy
    // is still alive.
    TTemporaryConnection() : fName(NewConnectionName()) { QSqlDatabase::addDatabase(u"QSQLITE"_s, fName); }
    ~TTemporaryConnection() {
        // Passing false looks the connection up without opening it just to close it.
        QSqlDatabase::database(fName, false).close();
        QSqlDatabase::removeDatabase(fName);
    }
    TTemporaryConnection(const TTemporaryConnection&) = delete;
    TTemporaryConnection& operator=(const TTemporaryConnection&) = delete;
    QSqlDatabase Database() const { return QSqlDatabase::database(fName, false); }

private:
    QString fName;
};

} // namespace

// =============================================================================================
// Connection, compaction and backups

TZRVCustomDataBase::TZRVCustomDataBase(QObject* aOwner)
    : QObject(aOwner), fOwnConnection(NewConnectionName()), fRows(std::make_unique<TZRVDataBaseRows>(*this)),
      fAccounts(std::make_unique<TZRVDataBaseAccounts>(*fRows)),
      fTickets(std::make_unique<TZRVDataBaseTickets>(*fRows)),
      fGroups(std::make_unique<TZRVDataBaseGroups>(*fRows)),
      fMachines(std::make_unique<TZRVDataBaseMachines>(*fRows)),
      fPrograms(std::make_unique<TZRVDataBasePrograms>(*fRows)),
      fHourFormulas(std::make_unique<TZRVDataBaseHourFormulas>(*fRows)),
      fProducts(std::make_unique<TZRVDataBaseProducts>(*fRows)),
      fSessions(std::make_unique<TZRVDataBaseSessions>(*fRows)),
      fJobs(std::make_unique<TZRVDataBaseJobs>(*fRows)), fTill(std::make_unique<TZRVDataBaseTill>(*fRows)) {
    // Opens nothing yet; Open later sets the name and may switch the driver. The table helpers
    // receive *fRows, so fRows must be built before them.
    fOwn = QSqlDatabase::addDatabase(u"QSQLITE"_s, fOwnConnection);
    // Pointing the borrowed name at the own one is what makes Borrowed() false.
    fADOCOnnection = fOwnConnection;
}

// Prepared statements and the fOwn handle are dropped before removeDatabase, so that no query or
// copy still uses the connection when it is removed.
TZRVCustomDataBase::~TZRVCustomDataBase() {
    fStatements.Forget();
    fOwn.close();
    fOwn = QSqlDatabase();
    QSqlDatabase::removeDatabase(fOwnConnection);
}

// Cached statements belong to the previous connection, so they go first. An empty name returns to
// the own connection.
void TZRVCustomDataBase::SetADOConnection(const QString& aConnectionName) {
    fStatements.Forget();
    fADOCOnnection = aConnectionName.isEmpty() ? fOwnConnection : aConnectionName;
}

QSqlDatabase TZRVCustomDataBase::Connection() const {
    // With false, the lookup does not open the borrowed connection. An unknown name gives an
    // invalid handle, which Open reports.
    return Borrowed() ? QSqlDatabase::database(fADOCOnnection, false) : fOwn;
}

bool TZRVCustomDataBase::Borrowed() const {
    return fADOCOnnection != fOwnConnection;
}

const ZRVSql::TDialect& TZRVCustomDataBase::Sql() const {
    // Decided on each call from the current connection's driver, so it follows SetADOConnection
    // and UseDriver.
    return ZRVRow::IsPostgreSql(Connection()) ? ZRVSql::c_PostgreSql : ZRVSql::c_Sqlite;
}

// Only the own connection's driver can change. The handle has to be emptied before removeDatabase,
// and the connection is then re-added under the same name. Open calls Close first, which has
// already forgotten the statements prepared on the old driver.
void TZRVCustomDataBase::UseDriver(const QString& aDriver) {
    if (Borrowed() || fOwn.driverName() == aDriver)
        return;
    fOwn = QSqlDatabase();
    QSqlDatabase::removeDatabase(fOwnConnection);
    fOwn = QSqlDatabase::addDatabase(aDriver, fOwnConnection);
}

bool TZRVCustomDataBase::GetOpenned() const {
    const QSqlDatabase db = Connection();
    return db.isValid() && db.isOpen();
}

bool TZRVCustomDataBase::Open() {
    // Closing first also forgets cached statements, so reopening never reuses a query prepared on
    // an earlier connection.
    Close();
    if (fDBName.isEmpty())
        Fail(u"The database file name is not set"_s);
    const bool postgres = Engine() == ZRVSql::TEngine::PostgreSql;
    const QString driver = ZRVSql::DialectOf(Engine()).Driver;
    if (!QSqlDatabase::isDriverAvailable(driver))
        Fail(u"The database driver "_s + driver + u" is not installed"_s);
    UseDriver(driver);
    QSqlDatabase db = Connection();
    if (!db.isValid())
        Fail(u"The database connection "_s + fADOCOnnection + u" does not exist"_s);
    const QFileInfo file(fDBName);
    if (postgres) {
        UsePostgreSqlAddress(db, fDBName);
    } else {
        db.setDatabaseName(fDBName);
        db.setConnectOptions(ZRVSql::ConnectOptions(fBusyTimeout, false));
    }
    // A missing or zero-byte SQLite file counts as new: the schema creates it and Upgrade is
    // skipped. A PostgreSQL database is never new here, so it is always checked for upgrade.
    const bool isNew = !postgres && (!file.exists() || file.size() == 0);
    TZRVDataBaseSchema schema(db, fPassword);
    // The PostgreSQL address is given without its password, so messages built from this name
    // cannot show one.
    schema.Open(isNew, postgres ? Shown(fDBName) : db.databaseName());
    if (!postgres)
        schema.UseWriteAheadLog();
    if (!isNew)
        schema.Upgrade();
    return db.isOpen();
}

// Returns true when the connection ends up closed, including when it was not open.
bool TZRVCustomDataBase::Close() {
    fStatements.Forget();
    QSqlDatabase db = Connection();
    if (db.isOpen())
        db.close();
    return !db.isOpen();
}

int TZRVCustomDataBase::ExecuteSQLAction(const QString& aSql) {
    return ExecuteSQLAction(aSql, {});
}

// Returns 0 when the connection is closed or the text is empty. On SQLite the count is the change
// in the connection's running total of changed rows: for example, 120 before and 123 after gives
// 3, and rows changed by triggers are included.
int TZRVCustomDataBase::ExecuteSQLAction(const QString& aSql, const QVariantList& aValues) {
    if (!GetOpenned() || aSql.isEmpty())
        return 0;
    const auto total = [this] {
        TZRVStatementRun q = RunPrepared(ZRVSql::c_TotalChanges, {});
        return q.Next() ? q.Number(0) : 0;
    };
    if (ZRVRow::IsPostgreSql(Connection())) // its count includes the rows the views' triggers changed
        return std::max(RunPrepared(aSql, aValues).Changes(), 0);
    const qint64 before = total();
    RunPrepared(aSql, aValues);
    return int(total() - before);
}

// An empty list when the connection is closed. Each key is cast to uint32_t.
std::vector<uint32_t> TZRVCustomDataBase::Keys(const ZRVSql::Table& aTable) {
    std::vector<uint32_t> keys;
    if (!GetOpenned())
        return keys;
    TZRVStatementRun q = RunPrepared(ZRVRow::SelectColumn(aTable.Key, aTable.Name, {}, aTable.Key), {});
    while (q.Next())
        keys.push_back(uint32_t(q.Number(0)));
    return keys;
}

// Throws through CheckOpen when closed. Each call runs a fresh query and uses no cached statement.
QSqlQuery TZRVCustomDataBase::OpenQuery(const QString& aSql, const QVariantList& aValues) const {
    fRows->CheckOpen();
    return ZRVRunQuery(Connection(), aSql, aValues);
}

// The insert text and the way the new key is read back both depend on the engine, so the two must
// be chosen from the same flag.
qint64 TZRVCustomDataBase::InsertInto(const QString& aTable, const QStringList& aColumns,
                                      const QVariantList& aValues) {
    fRows->CheckOpen();
    const bool postgres = ZRVRow::IsPostgreSql(Connection());
    TZRVStatementRun q = RunPrepared(ZRVRow::InsertText(postgres, aTable, aColumns), aValues);
    return ZRVRow::InsertedKey(postgres, q);
}

// Returns true when it began a transaction and false when it only set a savepoint inside one
// already open. The caller passes that value to EndAtomic, so blocks can nest. On PostgreSQL, a
// savepoint that succeeds means a transaction was already open. The no-transaction error means
// none was open, so one is begun. Any other error is rethrown.
bool TZRVCustomDataBase::BeginAtomic(bool aWrites) {
    const QSqlDatabase db = Connection();
    if (ZRVRow::IsPostgreSql(db)) {
        // PostgreSQL tells whether a transaction is open by refusing a savepoint outside one.
        try {
            RunPrepared(ZRVSql::c_Savepoint, {});
            return false;
        } catch (const EZRVDataBaseError& e) {
            if (e.NativeCode() != ZRVSql::c_PostgreSqlNoTransaction)
                throw;
        }
        RunPrepared(ZRVSql::c_Begin, {});
        return true;
    }
    // A savepoint outside a transaction would begin one that takes the write lock only at its
    // first write.
    if (ZRVSqliteInTransaction(db)) {
        RunPrepared(ZRVSql::c_Savepoint, {});
        return false;
    }
    RunPrepared(aWrites ? ZRVSql::c_Sqlite.BeginWrite : ZRVSql::c_Begin, {});
    return true;
}

// A savepoint is rolled back to and then always released, because a rollback to a savepoint leaves
// the savepoint in place. Without the release, the nesting would be left unbalanced.
void TZRVCustomDataBase::EndAtomic(bool aTransaction, bool aKeep) {
    if (aTransaction) {
        RunPrepared(aKeep ? ZRVSql::c_Commit : ZRVSql::c_Rollback, {});
        return;
    }
    if (!aKeep)
        RunPrepared(ZRVSql::c_RollbackSavepoint, {});
    RunPrepared(ZRVSql::c_ReleaseSavepoint, {});
}

// Any old target is removed first, so the copy starts with nothing in its place. An open
// connection copies itself. Otherwise the file is opened on a temporary SQLite connection with the
// stored password, copied once, and the connection is dropped when the method returns.
void TZRVCustomDataBase::CopyInto(const QString& aTarget) {
    QFile::remove(aTarget);
    if (GetOpenned()) {
        RunPrepared(ZRVSql::c_CopyInto, {aTarget});
        return;
    }
    const TTemporaryConnection temporary;
    QSqlDatabase db = temporary.Database();
    db.setDatabaseName(fDBName);
    db.setConnectOptions(ZRVSql::ConnectOptions(fBusyTimeout, true));
    TZRVDataBaseSchema(db, fPassword).Open(false, db.databaseName());
    TZRVStatementRun::Once(db, ZRVSql::c_CopyInto, {aTarget});
}

// The marker goes before the last suffix: "/data/zrv.db" gives "/data/zrvCOMPACTED.db",
// "/data/a.b.db" gives "/data/a.bCOMPACTED.db", and "/data/zrv" gives "/data/zrvCOMPACTED".
QString TZRVCustomDataBase::CompactedFileName(const QString& aDBName) {
    const QFileInfo file(aDBName);
    const QString suffix = file.suffix().isEmpty() ? QString() : u'.' + file.suffix();
    return file.dir().filePath(file.completeBaseName() + u"COMPACTED"_s + suffix);
}

// The name is the time in the form day-month-year-hour-minute-second plus ".bak". A slash is added
// only when the folder lacks one, so "/bak" and "/bak/" give the same path.
QString TZRVCustomDataBase::BackupFileName(const QString& aDirectory, const QDateTime& aWhen) {
    const QString separator = aDirectory.endsWith(u'/') ? QString() : u"/"_s;
    return aDirectory + separator + aWhen.toString(u"dd-MM-yyyy-HH-mm-ss"_s) + u".bak"_s;
}

bool TZRVCustomDataBase::Compact() {
    // On PostgreSQL the scope guard closes the connection on every way out, including a throw, and
    // it closes even a connection that was already open.
    if (Engine() == ZRVSql::TEngine::PostgreSql) {
        // The server keeps its own files compact: removing the marked rows and its maintenance do.
        if (!GetOpenned())
            Open();
        const auto close = qScopeGuard([this] { Close(); });
        ExecuteSQLAction(c_SqlDeleteTickets);
        ExecuteSQLAction(c_SqlDeleteAccounts);
        RunPrepared(ZRVSql::c_Maintain, {});
        return true;
    }
    // On SQLite the rows are deleted only when the connection is open. A failed delete is ignored.
    if (GetOpenned()) {
        for (const QString& statement : {c_SqlDeleteTickets, c_SqlDeleteAccounts}) {
            try {
                ExecuteSQLAction(statement);
            } catch (const EZRVError&) {
                // The rows stay; the copy is compacted all the same.
            }
        }
    }
    const QString target = CompactedFileName(fDBName);
    // A failure closes the connection, removes any partial copy and rethrows. In every case the
    // connection is closed afterwards, and the compacted copy is left beside the database.
    try {
        if (!QFileInfo::exists(fDBName))
            Fail(u"Unable to copy database for compact operation"_s);
        CopyInto(target);
    } catch (...) {
        Close();
        QFile::remove(target);
        throw;
    }
    Close();
    return true;
}

bool TZRVCustomDataBase::Save(const QString& aDirectory) {
    const bool postgres = Engine() == ZRVSql::TEngine::PostgreSql;
    fLastSaveError.clear();
    // Checks in order: a backup folder is set; the SQLite file exists (PostgreSQL skips this); the
    // folder exists or can be created. Only the first failure is kept. mkpath also succeeds for a
    // folder that already exists.
    if (aDirectory.isEmpty())
        fLastSaveError = u"No backup folder is set"_s;
    else if (!postgres && !QFileInfo::exists(fDBName))
        fLastSaveError = u"The database file "_s + fDBName + u" does not exist"_s;
    else if (!QDir().mkpath(aDirectory))
        fLastSaveError = u"Unable to create the backup folder "_s + aDirectory;
    if (!fLastSaveError.isEmpty())
        return false;
    const QString target = BackupFileName(aDirectory, DateTimeToQDateTime(Now()));
    try {
        if (postgres)
            DumpInto(target);
        else
            CopyInto(target);
        return true;
    } catch (const EZRVError& e) {
        QFile::remove(target);
        fLastSaveError = e.Message();
        return false;
    }
}

// pg_dump is looked up on the PATH. With --no-password it fails instead of waiting for a prompt,
// so the password must come from PostgreSQL's password file or the environment, and the address it
// receives carries none.
void TZRVCustomDataBase::DumpInto(const QString& aTarget) const {
    const QString program = QStandardPaths::findExecutable(u"pg_dump"_s);
    if (program.isEmpty())
        Fail(u"No backup was made: pg_dump, PostgreSQL's backup program, is not installed"_s);
    // A failed or hung dump must not stop the server for ever.
    constexpr int c_DumpTimeoutMs = 30 * 60 * 1000;
    QProcess dump;
    dump.setProgram(program);
    dump.setArguments(
        {u"--format=custom"_s, u"--no-password"_s, u"--file="_s + aTarget, u"--dbname="_s + Shown(fDBName)});
    dump.start();
    if (!dump.waitForFinished(c_DumpTimeoutMs)) {
        dump.kill();
        // After kill, this wait collects the ended process before the failure is raised.
        dump.waitForFinished();
        Fail(u"No backup was made: pg_dump did not finish"_s);
    }
    // A crash or a non-zero exit both fail. At most 1000 characters of pg_dump's trimmed error
    // output go into the message.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        Fail(u"No backup was made: pg_dump failed: "_s +
             QString::fromLocal8Bit(dump.readAllStandardError()).trimmed().left(1000));
}

bool TZRVCustomDataBase::Restore(TDateTime, TDateTime, const QString&) {
    return false;
}

// Copies only the settings: the connection, its open state and the cached statements stay this
// object's own.
void TZRVCustomDataBase::Assign(const TZRVCustomDataBase& Source) {
    fDBBackupPath = Source.fDBBackupPath;
    fDBName = Source.fDBName;
    fPassword = Source.fPassword;
    fBusyTimeout = Source.fBusyTimeout;
}

// =============================================================================================
// Statements

TZRVStatementRun TZRVCustomDataBase::RunPrepared(const QString& aSql, const QVariantList& aValues) const {
    // A borrowed connection may close under the borrower, which keeps nothing on it.
    if (Borrowed() || !fOwn.isOpen())
        return TZRVStatementRun::Once(Connection(), aSql, aValues);
    // Only the own open connection keeps prepared statements; Close, SetADOConnection and the
    // destructor forget them.
    return fStatements.Run(fOwn, aSql, aValues);
}

// =============================================================================================
// The tables

namespace {
// The old content of aVariable is always replaced, even by null, so a failed read leaves it empty.
// Returns whether a record was found.
template <class T> bool Assigned(std::unique_ptr<T> aRecord, std::unique_ptr<T>& aVariable) {
    aVariable = std::move(aRecord);
    return aVariable != nullptr;
}
} // namespace

// Each record method below forwards to its table helper. The helpers all work through fRows on
// this object's connection.
int TZRVCustomDataBase::AccountExists(const QString& aName) {
    return fAccounts->Exists(aName);
}
bool TZRVCustomDataBase::AccountExists(uint32_t aID) {
    return fAccounts->Exists(aID);
}
std::unique_ptr<TZRVUserAccount> TZRVCustomDataBase::ReadAccount(uint32_t aID) {
    return fAccounts->Read(aID);
}
bool TZRVCustomDataBase::ReadAccount(uint32_t aID, std::unique_ptr<TZRVUserAccount>& Account) {
    return Assigned(ReadAccount(aID), Account);
}
bool TZRVCustomDataBase::AddAccount(TZRVUserAccount* Account) {
    return fAccounts->Add(Account);
}
bool TZRVCustomDataBase::UpdateAccount(TZRVUserAccount* Account) {
    return fAccounts->Update(Account);
}
bool TZRVCustomDataBase::DeleteAccount(uint32_t aID, bool aSoft) {
    return fAccounts->Delete(aID, aSoft);
}

int TZRVCustomDataBase::SecretQuestionExists(const QString& aQuestion) {
    return fAccounts->QuestionExists(aQuestion);
}
bool TZRVCustomDataBase::SecretQuestionExists(uint32_t aID) {
    return fAccounts->QuestionExists(aID);
}
std::unique_ptr<TZRVSecretQuestion> TZRVCustomDataBase::ReadSecretQuestion(uint32_t aID) {
    return fAccounts->ReadQuestion(aID);
}
bool TZRVCustomDataBase::ReadSecretQuestion(uint32_t aID, std::unique_ptr<TZRVSecretQuestion>& Question) {
    return Assigned(ReadSecretQuestion(aID), Question);
}
bool TZRVCustomDataBase::AddSecretQuestion(TZRVSecretQuestion* Question) {
    // Both question adds use the same helper method; the flag passed is false here and true for a
    // customer question.
    return fAccounts->AddQuestion(Question, false);
}
bool TZRVCustomDataBase::AddCustomerSecretQuestion(TZRVSecretQuestion* Question) {
    return fAccounts->AddQuestion(Question, true);
}
QStringList TZRVCustomDataBase::SecretQuestionList(int aMaxCount) {
    return fAccounts->QuestionList(aMaxCount);
}

int TZRVCustomDataBase::TicketExists(const QString& aCode) {
    return fTickets->Exists(aCode);
}
bool TZRVCustomDataBase::TicketExists(uint32_t aID) {
    return fTickets->Exists(aID);
}
std::unique_ptr<TZRVUserTicket> TZRVCustomDataBase::ReadTicket(uint32_t aID) {
    return fTickets->Read(aID);
}
bool TZRVCustomDataBase::ReadTicket(uint32_t aID, std::unique_ptr<TZRVUserTicket>& Ticket) {
    return Assigned(ReadTicket(aID), Ticket);
}
// aFlag is not passed on; only the ticket and its owner reach the helper.
bool TZRVCustomDataBase::AddTicket(TZRVUserTicket* Ticket, uint32_t aOwnerID, bool /*aFlag*/) {
    return fTickets->Add(Ticket, aOwnerID);
}
bool TZRVCustomDataBase::UpdateTicket(TZRVUserTicket* Ticket) {
    return fTickets->Update(Ticket);
}
bool TZRVCustomDataBase::SetTicketSold(uint32_t aID, bool aSold) {
    return fTickets->SetSold(aID, aSold);
}
bool TZRVCustomDataBase::DeleteTicket(uint32_t aID, bool aSoft) {
    return fTickets->Delete(aID, aSoft);
}

int TZRVCustomDataBase::GroupExists(const QString& aName) {
    return fGroups->Exists(aName);
}
bool TZRVCustomDataBase::GroupExists(uint32_t aID) {
    return fGroups->Exists(aID);
}
std::unique_ptr<TZRVGroup> TZRVCustomDataBase::ReadGroup(uint32_t aID) {
    return fGroups->Read(aID);
}
bool TZRVCustomDataBase::ReadGroup(uint32_t aID, std::unique_ptr<TZRVGroup>& Group) {
    return Assigned(ReadGroup(aID), Group);
}
bool TZRVCustomDataBase::AddGroup(std::unique_ptr<TZRVGroup>& Group) {
    return fGroups->Add(Group);
}
bool TZRVCustomDataBase::UpdateGroup(TZRVGroup* Group) {
    return fGroups->Update(Group);
}
bool TZRVCustomDataBase::DeleteGroup(uint32_t aID) {
    return fGroups->Delete(aID);
}
bool TZRVCustomDataBase::GroupApplicationExists(uint32_t aGroupID, uint32_t aApplicationID) {
    return fGroups->ApplicationExists(aGroupID, aApplicationID);
}
bool TZRVCustomDataBase::GroupGameExists(uint32_t aGroupID, uint32_t aGameID) {
    return fGroups->GameExists(aGroupID, aGameID);
}
bool TZRVCustomDataBase::AddGroupApplication(uint32_t aGroupID, uint32_t aApplicationID) {
    return fGroups->AddApplication(aGroupID, aApplicationID);
}
bool TZRVCustomDataBase::AddGroupGame(uint32_t aGroupID, uint32_t aGameID) {
    return fGroups->AddGame(aGroupID, aGameID);
}
bool TZRVCustomDataBase::DeleteGroupApplication(uint32_t aGroupID, uint32_t aApplicationID) {
    return fGroups->DeleteApplication(aGroupID, aApplicationID);
}
bool TZRVCustomDataBase::DeleteGroupGame(uint32_t aGroupID, uint32_t aGameID) {
    return fGroups->DeleteGame(aGroupID, aGameID);
}

int TZRVCustomDataBase::AuthorisationExists(const QString& aName) {
    return fGroups->AuthorisationExists(aName);
}
bool TZRVCustomDataBase::AuthorisationExists(uint32_t aID) {
    return fGroups->AuthorisationExists(aID);
}
std::unique_ptr<TZRVAuthorisation> TZRVCustomDataBase::ReadAuthorisation(uint32_t aID) {
    return fGroups->ReadAuthorisation(aID);
}
bool TZRVCustomDataBase::ReadAuthorisation(uint32_t aID, std::unique_ptr<TZRVAuthorisation>& Authorisation) {
    return Assigned(ReadAuthorisation(aID), Authorisation);
}
bool TZRVCustomDataBase::AddAuthorisation(TZRVAuthorisation* Authorisation) {
    return fGroups->AddAuthorisation(Authorisation);
}
bool TZRVCustomDataBase::GroupAuthorisationExists(uint32_t aGroupID, uint32_t aAuthorisationID) {
    return fGroups->GroupAuthorisationExists(aGroupID, aAuthorisationID);
}
std::unique_ptr<TZRVGroupAuthorisation> TZRVCustomDataBase::ReadGroupAuthorisation(uint32_t aAuthorisationID,
                                                                                   uint32_t aGroupID) {
    return fGroups->ReadGroupAuthorisation(aAuthorisationID, aGroupID);
}
bool TZRVCustomDataBase::AddGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation) {
    return fGroups->AddGroupAuthorisation(GroupAuthorisation);
}
bool TZRVCustomDataBase::UpdateGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation) {
    return fGroups->UpdateGroupAuthorisation(GroupAuthorisation);
}
bool TZRVCustomDataBase::DeleteGroupAuthorisation(uint32_t aGroupID, uint32_t aAuthorisationID) {
    return fGroups->DeleteGroupAuthorisation(aGroupID, aAuthorisationID);
}

int TZRVCustomDataBase::MachineExists(const QString& aName) {
    return fMachines->Exists(aName);
}
bool TZRVCustomDataBase::MachineExists(uint32_t aID) {
    return fMachines->Exists(aID);
}
std::unique_ptr<TZRVMachine> TZRVCustomDataBase::ReadMachine(uint32_t aID) {
    return fMachines->Read(aID);
}
bool TZRVCustomDataBase::ReadMachine(uint32_t aID, std::unique_ptr<TZRVMachine>& Machine) {
    return Assigned(ReadMachine(aID), Machine);
}
bool TZRVCustomDataBase::AddMachine(std::unique_ptr<TZRVMachine>& Machine) {
    return fMachines->Add(Machine);
}
bool TZRVCustomDataBase::UpdateMachine(TZRVMachine* Machine) {
    return fMachines->Update(Machine);
}
bool TZRVCustomDataBase::MachineApplicationExists(uint32_t aMachineID, uint32_t aApplicationID) {
    return fMachines->ApplicationExists(aMachineID, aApplicationID);
}
bool TZRVCustomDataBase::MachineGameExists(uint32_t aMachineID, uint32_t aGameID) {
    return fMachines->GameExists(aMachineID, aGameID);
}
bool TZRVCustomDataBase::AddMachineApplication(uint32_t aMachineID, uint32_t aApplicationID) {
    return fMachines->AddApplication(aMachineID, aApplicationID);
}
bool TZRVCustomDataBase::AddMachineGame(uint32_t aMachineID, uint32_t aGameID) {
    return fMachines->AddGame(aMachineID, aGameID);
}
bool TZRVCustomDataBase::DeleteMachineApplication(uint32_t aMachineID, uint32_t aApplicationID) {
    return fMachines->DeleteApplication(aMachineID, aApplicationID);
}
bool TZRVCustomDataBase::DeleteMachineGame(uint32_t aMachineID, uint32_t aGameID) {
    return fMachines->DeleteGame(aMachineID, aGameID);
}

int TZRVCustomDataBase::ApplicationExists(const QString& aName, const QString& aCommandLine) {
    return fPrograms->ApplicationExists(aName, aCommandLine);
}
bool TZRVCustomDataBase::ApplicationExists(uint32_t aID) {
    return fPrograms->ApplicationExists(aID);
}
std::unique_ptr<TZRVApplication> TZRVCustomDataBase::ReadApplication(uint32_t aID) {
    return fPrograms->ReadApplication(aID);
}
bool TZRVCustomDataBase::ReadApplication(uint32_t aID, std::unique_ptr<TZRVApplication>& Application) {
    return Assigned(ReadApplication(aID), Application);
}
bool TZRVCustomDataBase::AddApplication(TZRVApplication* Application) {
    return fPrograms->AddApplication(Application);
}
bool TZRVCustomDataBase::UpdateApplication(TZRVApplication* Application) {
    return fPrograms->UpdateApplication(Application);
}
int TZRVCustomDataBase::GameExists(const QString& aName, const QString& aCommandLine) {
    return fPrograms->GameExists(aName, aCommandLine);
}
bool TZRVCustomDataBase::GameExists(uint32_t aID) {
    return fPrograms->GameExists(aID);
}
std::unique_ptr<TZRVGame> TZRVCustomDataBase::ReadGame(uint32_t aID) {
    return fPrograms->ReadGame(aID);
}
bool TZRVCustomDataBase::ReadGame(uint32_t aID, std::unique_ptr<TZRVGame>& Game) {
    return Assigned(ReadGame(aID), Game);
}
bool TZRVCustomDataBase::AddGame(TZRVGame* Game) {
    return fPrograms->AddGame(Game);
}
bool TZRVCustomDataBase::UpdateGame(TZRVGame* Game) {
    return fPrograms->UpdateGame(Game);
}

int TZRVCustomDataBase::HourFormulaExists(const QString& aName) {
    return fHourFormulas->Exists(aName);
}
bool TZRVCustomDataBase::ReadHourFormula(const QString& aName, int& aID, int& aPacked) {
    return fHourFormulas->Read(aName, aID, aPacked);
}
bool TZRVCustomDataBase::ReadHourFormula(int aID, QString& aName, int& aPacked) {
    return fHourFormulas->Read(aID, aName, aPacked);
}
int TZRVCustomDataBase::AddHourFormula(const QString& aName, int aStartDay, int aStartHour, int aEndDay,
                                       int aEndHour) {
    return fHourFormulas->Add(aName, aStartDay, aStartHour, aEndDay, aEndHour);
}
bool TZRVCustomDataBase::UpdateHourFormula(const QString& aName, int aStartDay, int aStartHour, int aEndDay,
                                           int aEndHour) {
    return fHourFormulas->Update(aName, aStartDay, aStartHour, aEndDay, aEndHour);
}
bool TZRVCustomDataBase::DeleteHourFormula(int aID) {
    return fHourFormulas->Delete(aID);
}
bool TZRVCustomDataBase::DeleteHourFormula(const QString& aName) {
    return fHourFormulas->Delete(aName);
}

int TZRVCustomDataBase::ProductExists(const QString& aName) {
    return fProducts->Exists(aName);
}
bool TZRVCustomDataBase::ReadProduct(int aID, QString& aName, int& aQuantityPerUnit, int& aUnitCost) {
    return fProducts->Read(aID, aName, aQuantityPerUnit, aUnitCost);
}
bool TZRVCustomDataBase::ReadProduct(const QString& aName, int& aID, int& aQuantityPerUnit, int& aUnitCost) {
    return fProducts->Read(aName, aID, aQuantityPerUnit, aUnitCost);
}
int TZRVCustomDataBase::AddProduct(const QString& aName, int aQuantityPerUnit, int aUnitCost) {
    return fProducts->Add(aName, aQuantityPerUnit, aUnitCost);
}
bool TZRVCustomDataBase::UpdateProduct(const QString& aName, int aQuantityPerUnit, int aUnitCost) {
    return fProducts->Update(aName, aQuantityPerUnit, aUnitCost);
}
bool TZRVCustomDataBase::DeleteProduct(int aID) {
    return fProducts->Delete(aID);
}
bool TZRVCustomDataBase::DeleteProduct(const QString& aName) {
    return fProducts->Delete(aName);
}

// The session, reload-code and claim calls below all go to the same sessions helper.
std::optional<TZRVSessionRow> TZRVCustomDataBase::ReadSession(const QString& aToken) {
    return fSessions->Read(aToken);
}
bool TZRVCustomDataBase::DeleteSession(const QString& aToken) {
    return fSessions->Delete(aToken);
}
bool TZRVCustomDataBase::SpendReloadCode(uint32_t aTicketID, uint32_t aCredit, const TZRVSessionRow& aPayer) {
    return fSessions->SpendReloadCode(aTicketID, aCredit, aPayer);
}
bool TZRVCustomDataBase::OpenSession(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer) {
    return fSessions->Open(aRow, aServer);
}
bool TZRVCustomDataBase::ClaimRecord(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer,
                                     bool aTakeOwn) {
    return fSessions->Claim(aRow, aServer, aTakeOwn);
}
int TZRVCustomDataBase::RenewClaims(const QString& aServer, const QStringList& aTokens) {
    return fSessions->RenewClaims(aServer, aTokens);
}

int TZRVCustomDataBase::CloseSilentSessions(int aSilence) {
    return fSessions->CloseSilent(aSilence);
}

// The job, till and cashier calls below forward to their helpers unchanged.
TZRVJobRun TZRVCustomDataBase::ClaimJob(const QString& aJob, qint64 aLastKnown, qint64 aDay) {
    return fJobs->Claim(aJob, aLastKnown, aDay);
}

uint32_t TZRVCustomDataBase::LastOpenTill(uint32_t aCashierID) {
    return fTill->LastOpen(aCashierID);
}
uint32_t TZRVCustomDataBase::CurrentBudget() {
    return fTill->CurrentBudget();
}
uint32_t TZRVCustomDataBase::OpenTill(uint32_t aCashierID, TDateTime aStart) {
    return fTill->Open(aCashierID, aStart);
}
std::optional<TDateTime> TZRVCustomDataBase::TillStart(uint32_t aTillID) {
    return fTill->Start(aTillID);
}
bool TZRVCustomDataBase::CloseTill(uint32_t aTillID, TDateTime aEnd) {
    return fTill->Close(aTillID, aEnd);
}
void TZRVCustomDataBase::AddTillOperation(const TZRVTillOperation& aOperation, uint32_t aBudgetID,
                                          uint32_t aCashierID) {
    fTill->AddOperation(aOperation, aBudgetID, aCashierID);
}
bool TZRVCustomDataBase::DeleteTillOperations(const QString& aTitle, const QString& aRubric) {
    return fTill->DeleteOperations(aTitle, aRubric);
}
void TZRVCustomDataBase::AddBonus(TDateTime aDate, uint32_t aCredit, const QString& aBeneficiary,
                                  bool aAccount, uint32_t aCashierID) {
    fTill->AddBonus(aDate, aCredit, aBeneficiary, aAccount, aCashierID);
}
bool TZRVCustomDataBase::DeleteRefillRecord(const QString& aTitle, TDateTime aAt) {
    return fTill->DeleteRefillRecord(aTitle, aAt);
}
int64_t TZRVCustomDataBase::CashierBalance(uint32_t aCashierID, TDateTime aSince) {
    return fTill->Balance(aCashierID, aSince);
}
std::vector<TZRVTillOperation> TZRVCustomDataBase::CashierOperations(uint32_t aCashierID, TDateTime aSince) {
    return fTill->Operations(aCashierID, aSince);
}

void TZRVCustomDataBase::AddSession(const TZRVSessionRow& aRow) {
    fSessions->Add(aRow);
}

bool TZRVCustomDataBase::WriteSessionUse(const TZRVSessionRow& aRow, qint64 aChange, uint32_t aUsed,
                                         uint32_t aMachineID) {
    return fSessions->WriteUse(aRow, aChange, aUsed, aMachineID);
}

bool TZRVCustomDataBase::AddRecordCredit(TZRVSessionType aType, uint32_t aID, uint32_t aSeconds) {
    return fSessions->AddCredit(aType, aID, aSeconds);
}

QList<TZRVSessionSale> TZRVCustomDataBase::TakeSessionSales(const QStringList& aTokens) {
    return fSessions->TakeSales(aTokens);
}

// A null account or a failed delete returns false and leaves the object untouched. The object is
// cleared only after a successful delete, and only when aClear is set.
bool TZRVCustomDataBase::DeleteAccount(TZRVUserAccount* Account, bool aClear, bool aSoft) {
    if (!Account || !DeleteAccount(Account->AccountID(), aSoft))
        return false;
    if (aClear)
        Account->Clear();
    return true;
}

// Same rules as for accounts: null or a failed delete returns false, and Clear runs only after
// success when aClear is set.
bool TZRVCustomDataBase::DeleteTicket(TZRVUserTicket* Ticket, bool aClear, bool aSoft) {
    if (!Ticket || !DeleteTicket(Ticket->TicketID(), aSoft))
        return false;
    if (aClear)
        Ticket->Clear();
    return true;
}

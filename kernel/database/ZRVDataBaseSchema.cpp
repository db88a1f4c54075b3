/*
 * Opens a database connection and either builds the full schema with its seed rows or checks an
 * existing database before use. Open picks Create or CheckExisting. Create writes the dialect's
 * schema, a salted SHA-256 of the password, the default group, machine, hour formula and budget,
 * and one row per user right, all in one write transaction. CheckExisting requires tblDatabaseInfo
 * and a stored hash that matches fPassword. Upgrade brings an older version forward under the same
 * lock, and UseWriteAheadLog sets SQLite's journal and sync modes; Open, Upgrade and
 * UseWriteAheadLog close the connection when they fail.
 */
#include "ZRVDataBaseSchema.h"

#include "ZRVDataBaseRows.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlError>

using namespace Qt::StringLiterals;

namespace {

// Key of the tblDatabaseInfo row holding the schema version: Create writes it, Version reads it
// and Upgrade rewrites it.
const QString c_SchemaVersionName = u"SchemaVersion"_s;
// Name shared by the default group, machine and hour formula that Create inserts.
const QString c_DefaultName = u"Default"_s;

// The authorisations a new database lists, one per group right, in the order of the rights.
struct TAuthorisationRow {
    const char* Name;
    const char* Description;
};
// Sized by c_UserRightCount, so listing more rows than rights does not compile; Create inserts the
// rows in this order, so on a new database their assigned keys follow the order of the rights.
const TAuthorisationRow c_Authorisations[c_UserRightCount] = {
    {"urNone", "Aucun droit particulier"},
    {"urOpenServer", "Ouvrir le serveur"},
    {"urSeeClientApplications", "Voir les applications des postes"},
    {"urStopSession", "Arrêter une session"},
    {"urShutdownClientModule", "Arrêter le module client"},
    {"urRebootWorkstation", "Redémarrer un poste"},
    {"urShutdownWorkStation", "Éteindre un poste"},
    {"urCloseClientConnection", "Fermer la connexion d'un poste"},
    {"urSellsView", "Ouvrir la caisse"},
    {"urGenerateTickets", "Générer des tickets"},
    {"urCreateAccounts", "Créer des comptes"},
    {"urDeleteAccounts", "Supprimer des comptes"},
    {"urGetMails", "Relever les courriels"},
    {"urDeleteTicket", "Supprimer des tickets"},
    {"urPrintTickets", "Imprimer des tickets"},
    {"urAdministrationView", "Ouvrir l'administration"},
    {"urGroupsConfig", "Configurer les groupes"},
    {"urBonus", "Donner des bonus"},
    {"urBonusConfig", "Configurer les bonus"},
    {"urClientModuleConfig", "Configurer les modules clients"},
    {"urDbCleanConfig", "Configurer le nettoyage de la base"},
    {"urDbRestore", "Restaurer la base"},
    {"urPersonalData", "Voir les données personnelles"},
    {"urTarificationsConfig", "Configurer les tarifs"},
    {"urSellsConfig", "Configurer les ventes"},
    {"urInfiniteCredit", "Crédit illimité"},
    {"urGamesAll", "Lancer tous les jeux"},
    {"urApplicationsAll", "Lancer toutes les applications"},
    {"urCanAddUserCredit", "Ajouter du crédit aux comptes"},
};

// Any connection that is not PostgreSQL uses the SQLite texts.
const ZRVSql::TDialect& DialectOf(const QSqlDatabase& aDb) {
    return ZRVRow::IsPostgreSql(aDb) ? ZRVSql::c_PostgreSql : ZRVSql::c_Sqlite;
}

// Hex of the SHA-256 of the salt followed by the password, in UTF-8: always 64 characters,
// whatever the password's length.
QString PasswordHash(const QString& aSalt, const QString& aPassword) {
    return QString::fromLatin1(
        QCryptographicHash::hash((aSalt + aPassword).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The engine's primary result code of a failure.
int PrimaryCode(const EZRVDataBaseError& aError) {
    // The low byte of an extended code is its primary code: 776 (0x308) gives 8. A native code
    // that is not a number, such as a PostgreSQL state, converts to 0.
    return aError.NativeCode().toInt() & 0xFF;
}

// Discards the statement's result; failures surface as the EZRVDataBaseError caught elsewhere in
// this file.
void Run(const QSqlDatabase& aDb, const QString& aSql, const QVariantList& aValues = {}) {
    TZRVStatementRun::Once(aDb, aSql, aValues);
}

// Runs in order and stops at the first statement that raises; the transaction is the caller's.
void RunAll(const QSqlDatabase& aDb, const QStringList& aStatements) {
    for (const QString& statement : aStatements)
        Run(aDb, statement);
}

} // namespace

void TZRVDataBaseSchema::Open(bool aIsNew, const QString& aShownName) {
    // A failed open raises before the try, so there is nothing to close.
    if (!fDb.open())
        ZRVDataBaseFail(u"Unable to open the database "_s + aShownName + u": "_s + fDb.lastError().text());
    try {
        // On SQLite only aIsNew leads to Create, because HoldsNoTable is false there.
        if (aIsNew || HoldsNoTable())
            Create();
        else
            CheckExisting();
    } catch (...) {
        // Closes before rethrowing, so a caller never keeps a connection to a database that failed
        // its checks.
        fDb.close();
        throw;
    }
}

bool TZRVDataBaseSchema::HoldsNoTable() const {
    if (!ZRVRow::IsPostgreSql(fDb))
        return false;
    TZRVStatementRun q = TZRVStatementRun::Once(fDb, ZRVSql::c_PostgreSql.HasTables, {});
    // No result row or a non-zero count both count as holding tables.
    return q.Next() && q.Number(0) == 0;
}

void TZRVDataBaseSchema::Create() {
    const ZRVSql::TDialect& sql = DialectOf(fDb);
    // On SQLite the write lock is taken here, so a second server waits on it rather than creating
    // the schema twice.
    Run(fDb, sql.BeginWrite);
    try {
        if (!sql.SchemaLock.isEmpty()) {
            Run(fDb, sql.SchemaLock);
            // Checked again under the lock: a server that waited here sees the tables the first
            // server committed.
            if (!HoldsNoTable()) { // another server created it meanwhile
                // Ends the transaction, and with it the lock, before the existing database is
                // checked.
                fDb.rollback();
                CheckExisting();
                return;
            }
        }
        RunAll(fDb, sql.Schema);
        // 64 random bits in lowercase hex without leading zeros, so the salt is 1 to 16 characters
        // long.
        const QString salt = QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString& info = ZRVSql::DatabaseInfo.Name;
        ZRVRow::InsertOn(
            fDb, info,
            {{u"Name"_s, c_SchemaVersionName}, {u"Value"_s, QString::number(ZRVSql::c_SchemaVersion)}});
        ZRVRow::InsertOn(fDb, info, {{u"Name"_s, u"PasswordSalt"_s}, {u"Value"_s, salt}});
        ZRVRow::InsertOn(fDb, info,
                         {{u"Name"_s, u"PasswordHash"_s}, {u"Value"_s, PasswordHash(salt, fPassword)}});
        // The default group gets only the mask of urNone.
        ZRVRow::InsertOn(fDb, ZRVSql::Groups.Name,
                         {{u"GroupName"_s, c_DefaultName},
                          {u"GroupDescription"_s, u"Groupe par défaut"_s},
                          {u"Authorisations1"_s, TZRVUserRights{urNone}.Mask()}});
        ZRVRow::InsertOn(fDb, ZRVSql::Machines.Name, {{u"MachineName"_s, c_DefaultName}});
        // Spans the whole week, from day 1 hour 0 to day 7 hour 23, within the table's CHECK
        // ranges.
        ZRVRow::InsertOn(fDb, ZRVSql::HourFormulas.Name,
                         {{u"Intitule"_s, c_DefaultName},
                          {u"StartDay"_s, 1},
                          {u"StartHour"_s, 0},
                          {u"EndDay"_s, 7},
                          {u"EndHour"_s, 23}});
        // Inserts a single budget row that holds only its assigned key.
        Run(fDb, ZRVSql::c_InsertDefaultBudget);
        for (const TAuthorisationRow& row : c_Authorisations)
            ZRVRow::InsertOn(fDb, ZRVSql::Authorisations.Name,
                             {{u"AuthorisationName"_s, QString::fromUtf8(row.Name)},
                              {u"Description"_s, QString::fromUtf8(row.Description)}});
    } catch (...) {
        // Undoes the tables created so far as well, because both engines roll back schema
        // statements inside a transaction.
        fDb.rollback();
        throw;
    }
    // A failed commit raises here; Open then closes the connection.
    if (!fDb.commit())
        ZRVDataBaseFail(fDb.lastError().text());
}

void TZRVDataBaseSchema::CheckExisting() {
    const QString file = fDb.databaseName();
    bool holdsInfo = false;
    try {
        // Kept inside the try so that engine errors can be sorted into the messages below.
        TZRVStatementRun q = TZRVStatementRun::Once(fDb, DialectOf(fDb).HasDatabaseInfo, {});
        holdsInfo = q.Next() && q.Number(0) != 0;
    } catch (const EZRVDataBaseError& e) {
        // A file that is not a database fails at this first read with primary code 26. A busy
        // database keeps its native code in the error, and any other failure gives a generic
        // reason.
        const int code = PrimaryCode(e);
        if (code == ZRVSql::c_ErrorNotADatabase)
            ZRVDataBaseFail(u"The file "_s + file + u" is not a database"_s);
        if (e.Busy())
            ZRVDataBaseFail(u"The database "_s + file + u" is locked by another process"_s, e.NativeCode());
        ZRVDataBaseFail(u"Unable to read the database "_s + file + u": "_s + e.Reason());
    }
    // A database of another program opens but has no tblDatabaseInfo, so its count is 0.
    if (!holdsInfo)
        ZRVDataBaseFail(u"The file "_s + file + u" is not a database of this system"_s);
    // Missing info rows read as empty strings, so the stored hash is empty and can never equal a
    // 64-character hash; this is reported as a wrong password.
    if (Info(u"PasswordHash"_s) != PasswordHash(Info(u"PasswordSalt"_s), fPassword))
        ZRVDataBaseFail(u"Wrong database password"_s);
}

QString TZRVDataBaseSchema::Info(const QString& aName) const {
    TZRVStatementRun q = TZRVStatementRun::Once(
        fDb, ZRVRow::SelectColumn(u"Value"_s, ZRVSql::DatabaseInfo.Name, {u"Name"_s}), {aName});
    return q.Next() ? q.Text(0) : QString();
}

int TZRVDataBaseSchema::Version() const {
    TZRVStatementRun q = TZRVStatementRun::Once(
        fDb, ZRVRow::SelectColumn(u"Value"_s, ZRVSql::DatabaseInfo.Name, {u"Name"_s}), {c_SchemaVersionName});
    // A database without a version row counts as version 1.
    return q.Next() ? q.Text(0).toInt() : 1;
}

void TZRVDataBaseSchema::UseWriteAheadLog() {
    // The inner try tolerates only a read-only file; the outer try turns any other failure into an
    // open failure and closes the connection.
    try {
        try {
            Run(fDb, ZRVSql::c_WriteAheadLog);
        } catch (const EZRVDataBaseError& e) {
            // A file this process may not write (rights, read-only medium) is read in the mode it has.
            if (PrimaryCode(e) != ZRVSql::c_ErrorReadOnly)
                throw;
        }
        // The sync mode belongs to the connection, so it is set even when the log mode could not
        // be written.
        Run(fDb, ZRVSql::c_SyncEveryCommit);
    } catch (const EZRVDataBaseError& e) {
        fDb.close();
        ZRVDataBaseFail(u"Unable to open the database "_s + fDb.databaseName() + u": "_s + e.Reason());
    }
}

void TZRVDataBaseSchema::Upgrade() {
    // A quick check outside any transaction; it is repeated under the lock below.
    if (Version() >= ZRVSql::c_SchemaVersion)
        return;
    const ZRVSql::TDialect& sql = DialectOf(fDb);
    Run(fDb, sql.BeginWrite);
    try {
        // Servers opening the database together upgrade it once.
        if (!sql.SchemaLock.isEmpty())
            Run(fDb, sql.SchemaLock);
        // Read again under the lock, because another server may have upgraded while this one
        // waited.
        const int from = Version();
        // Each step runs when the database is older than its target: from 2, steps 3 and 4 run;
        // from 1, all three run.
        const std::pair<int, const QStringList*> steps[] = {
            {2, &sql.SchemaUpgrade2}, {3, &sql.SchemaUpgrade3}, {4, &sql.SchemaUpgrade4}};
        for (const auto& [to, statements] : steps)
            if (from < to)
                RunAll(fDb, *statements);
        // Bound in the order of SET then WHERE: the new version first, then the row's name.
        Run(fDb, ZRVSql::Update(ZRVSql::DatabaseInfo.Name, {u"Value"_s}, {u"Name"_s}),
            {QString::number(ZRVSql::c_SchemaVersion), c_SchemaVersionName});
    } catch (...) {
        // A failed upgrade leaves the connection closed, not half upgraded.
        fDb.rollback();
        fDb.close();
        throw;
    }
    if (!fDb.commit())
        ZRVDataBaseFail(fDb.lastError().text());
}

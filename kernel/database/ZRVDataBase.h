#pragma once
// The café's database: one SQLite file, or one PostgreSQL database named by its address
// (postgresql://user@host:port/dbname, the password coming from PostgreSQL's password file or the
// environment), holding accounts, tickets, groups, machines, applications,
// games, authorisations, secret questions, hour formulas, products and the till. The database
// object opens (creating the schema for a new file, see ZRVDataBaseSchema.h), closes, compacts and
// backs up the file, and moves records in and out of it through one class per table
// (ZRVDataBaseAccounts.h, ZRVDataBaseTickets.h, ...), which run their statements through it
// (ZRVDataBaseRows.h). The tickets generator (ZRVTicketGenerator.h) proposes batches of fresh codes.

#include "ZRVCommon.h"
#include "ZRVDataBaseJobs.h"
#include "ZRVDataBaseSessions.h"
#include "ZRVDataBaseSql.h"
#include "ZRVDataBaseStatements.h"
#include "ZRVDataBaseTill.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TZRVUserAccount;
class TZRVUserTicket;
class TZRVGroup;
class TZRVMachine;
class TZRVDataBaseRows;
class TZRVDataBaseAccounts;
class TZRVDataBaseTickets;
class TZRVDataBaseGroups;
class TZRVDataBaseMachines;
class TZRVDataBasePrograms;
class TZRVDataBaseHourFormulas;
class TZRVDataBaseProducts;

// Statements that remove for good the accounts and tickets marked as deleted.
extern const QString c_SqlDeleteTickets;
extern const QString c_SqlDeleteAccounts;

class TZRVCustomDataBase : public QObject {
public:
    explicit TZRVCustomDataBase(QObject* aOwner = nullptr);
    ~TZRVCustomDataBase() override;

    const QString& BackupPath() const { return fDBBackupPath; }
    const QString& DBName() const { return fDBName; }
    const QString& Password() const { return fPassword; }
    // The name of the connection in use: the object's own, or another object's it shares.
    const QString& ADOConnection() const { return fADOCOnnection; }
    // How long a statement waits for a lock held by another process (applies at the next Open).
    int BusyTimeout() const { return fBusyTimeout; }
    // The engine DBName designates, and the statements of the connection in use.
    ZRVSql::TEngine Engine() const { return ZRVSql::EngineOf(fDBName); }
    const ZRVSql::TDialect& Sql() const;
    // Why the last Save failed; empty after one that succeeded.
    const QString& LastSaveError() const { return fLastSaveError; }

    void SetDBBackupPath(const QString& aValue) { fDBBackupPath = aValue; }
    void SetDBName(const QString& aValue) { fDBName = aValue; }
    void SetPassword(const QString& aValue) { fPassword = aValue; }
    // Uses the named connection of another database object; the empty name returns to the
    // object's own connection. A shared connection is never closed by the borrower's destruction.
    void SetADOConnection(const QString& aConnectionName);
    void SetBusyTimeout(int aMilliseconds) { fBusyTimeout = aMilliseconds; }

    // Opens DBName (closing it first when open). A missing or empty file (a PostgreSQL database
    // without tables) is created with the whole schema and the rows the system presumes, and
    // remembers Password; an existing one is opened as it is and must hold the same password.
    // Raises EZRVError when the file is not a database, is locked by another process, the address
    // is malformed or carries a password, the server refuses, or the password is wrong; nothing is
    // written then.
    bool Open();
    bool Close();
    bool GetOpenned() const;
    // Runs one statement; the number of rows it changed (through the views' triggers included),
    // 0 when closed or empty. A failing statement raises EZRVError.
    int ExecuteSQLAction(const QString& aSql);
    // The same with aValues bound, in order, to the statement's "?" marks.
    int ExecuteSQLAction(const QString& aSql, const QVariantList& aValues);
    // Runs one statement with aValues bound and gives its rows (and the key an insert assigned).
    // Raises EZRVError when the database is closed or the statement fails.
    QSqlQuery OpenQuery(const QString& aSql, const QVariantList& aValues = {}) const;
    // Inserts one row with aValues bound to aColumns, in order; the key the database gave it (0 for
    // a table without one). Raises EZRVError when the database is closed or refuses.
    qint64 InsertInto(const QString& aTable, const QStringList& aColumns, const QVariantList& aValues);
    // Runs aWork in a transaction, or in a savepoint inside one already open: all of its writes or
    // none. On SQLite the transaction holds the write lock from its start (BEGIN IMMEDIATE), waiting
    // for it up to the busy time-out, so that aWork's reads and writes see one state and no other
    // writer slips in between. What aWork raises (the database's own reason included) travels on to
    // the caller once the writes are undone.
    template <class F> auto RunAtomically(F&& aWork);
    // Runs aWork, which only reads, in one transaction (a savepoint inside one already open): one
    // state of the database, and on SQLite no write lock, so that writers go on meanwhile.
    template <class F> auto ReadAtomically(F&& aWork);
    // Removes the rows marked as deleted (when open), closes, and writes a compacted copy to the
    // file named like the database with "COMPACTED" after its base name. On PostgreSQL, which
    // needs no copy, it removes those rows and runs the server's own maintenance (VACUUM) instead.
    // Raises on failure.
    bool Compact();
    // Writes a consistent copy to aDirectory/dd-mm-yyyy-hh-nn-ss.bak (on PostgreSQL a pg_dump
    // archive, for pg_restore); the database stays as open or closed as it was. False, with the
    // reason in LastSaveError, when the directory is empty, the file is missing or the copy fails.
    bool Save(const QString& aDirectory);
    // dir/baseCOMPACTED.ext for dir/base.ext.
    static QString CompactedFileName(const QString& aDBName);
    // aDirectory/dd-mm-yyyy-hh-nn-ss.bak, without doubling a trailing separator.
    static QString BackupFileName(const QString& aDirectory, const QDateTime& aWhen);
    // Restoring a backup is the host's business.
    bool Restore(TDateTime aFrom, TDateTime aTo, const QString& aFileName);
    void Assign(const TZRVCustomDataBase& Source);
    // The connection in use.
    QSqlDatabase Connection() const;
    // The keys of a table's rows in key order; none when closed.
    std::vector<uint32_t> Keys(const ZRVSql::Table& aTable);

    // ----- existence checks by name: the key of exactly one row, or 0
    int AccountExists(const QString& aName);
    int TicketExists(const QString& aCode);
    int GroupExists(const QString& aName);
    int ApplicationExists(const QString& aName, const QString& aCommandLine);
    int GameExists(const QString& aName, const QString& aCommandLine);
    int AuthorisationExists(const QString& aName);
    int SecretQuestionExists(const QString& aQuestion);
    // The lowest key of the rows with that name, or 0.
    int MachineExists(const QString& aName);
    // The first row's key, or 0.
    int HourFormulaExists(const QString& aName);
    int ProductExists(const QString& aName);

    // ----- existence checks by key and of links
    bool AccountExists(uint32_t aID);
    bool TicketExists(uint32_t aID);
    bool GroupExists(uint32_t aID);
    bool ApplicationExists(uint32_t aID);
    bool GameExists(uint32_t aID);
    bool AuthorisationExists(uint32_t aID);
    bool MachineExists(uint32_t aID);
    bool SecretQuestionExists(uint32_t aID);
    bool GroupApplicationExists(uint32_t aGroupID, uint32_t aApplicationID);
    bool GroupGameExists(uint32_t aGroupID, uint32_t aGameID);
    bool GroupAuthorisationExists(uint32_t aGroupID, uint32_t aAuthorisationID);
    bool MachineApplicationExists(uint32_t aMachineID, uint32_t aApplicationID);
    bool MachineGameExists(uint32_t aMachineID, uint32_t aGameID);

    // ----- reads: a new record the caller owns, or nothing
    std::unique_ptr<TZRVUserTicket> ReadTicket(uint32_t aID);
    std::unique_ptr<TZRVUserAccount> ReadAccount(uint32_t aID);
    std::unique_ptr<TZRVGroup> ReadGroup(uint32_t aID);
    std::unique_ptr<TZRVMachine> ReadMachine(uint32_t aID);
    std::unique_ptr<TZRVApplication> ReadApplication(uint32_t aID);
    std::unique_ptr<TZRVGame> ReadGame(uint32_t aID);
    std::unique_ptr<TZRVAuthorisation> ReadAuthorisation(uint32_t aID);
    std::unique_ptr<TZRVSecretQuestion> ReadSecretQuestion(uint32_t aID);
    std::unique_ptr<TZRVGroupAuthorisation> ReadGroupAuthorisation(uint32_t aAuthorisationID,
                                                                   uint32_t aGroupID);
    // The same into a variable; whether a record was read.
    bool ReadTicket(uint32_t aID, std::unique_ptr<TZRVUserTicket>& Ticket);
    bool ReadAccount(uint32_t aID, std::unique_ptr<TZRVUserAccount>& Account);
    bool ReadGroup(uint32_t aID, std::unique_ptr<TZRVGroup>& Group);
    bool ReadMachine(uint32_t aID, std::unique_ptr<TZRVMachine>& Machine);
    bool ReadApplication(uint32_t aID, std::unique_ptr<TZRVApplication>& Application);
    bool ReadGame(uint32_t aID, std::unique_ptr<TZRVGame>& Game);
    bool ReadAuthorisation(uint32_t aID, std::unique_ptr<TZRVAuthorisation>& Authorisation);
    bool ReadSecretQuestion(uint32_t aID, std::unique_ptr<TZRVSecretQuestion>& Question);
    // Hour formulas travel packed (days and hours in one integer); products as plain values.
    bool ReadHourFormula(const QString& aName, int& aID, int& aPacked);
    bool ReadHourFormula(int aID, QString& aName, int& aPacked);
    bool ReadProduct(int aID, QString& aName, int& aQuantityPerUnit, int& aUnitCost);
    bool ReadProduct(const QString& aName, int& aID, int& aQuantityPerUnit, int& aUnitCost);

    // ----- inserts: false (or 0) when refused
    bool AddAccount(TZRVUserAccount* Account);
    // The record's TicketID stays 0; aFlag has no effect.
    bool AddTicket(TZRVUserTicket* Ticket, uint32_t aOwnerID, bool aFlag);
    // The variable is replaced by the group (machine) read back with its links.
    bool AddGroup(std::unique_ptr<TZRVGroup>& Group);
    bool AddMachine(std::unique_ptr<TZRVMachine>& Machine);
    bool AddApplication(TZRVApplication* Application);
    bool AddGame(TZRVGame* Game);
    bool AddAuthorisation(TZRVAuthorisation* Authorisation);
    bool AddSecretQuestion(TZRVSecretQuestion* Question);
    bool AddGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation);
    bool AddGroupApplication(uint32_t aGroupID, uint32_t aApplicationID);
    bool AddGroupGame(uint32_t aGroupID, uint32_t aGameID);
    bool AddMachineApplication(uint32_t aMachineID, uint32_t aApplicationID);
    bool AddMachineGame(uint32_t aMachineID, uint32_t aGameID);
    // The new key, or 0.
    int AddHourFormula(const QString& aName, int aStartDay, int aStartHour, int aEndDay, int aEndHour);
    int AddProduct(const QString& aName, int aQuantityPerUnit, int aUnitCost);

    // ----- updates by key: false when refused or when no row changed. An account's or ticket's
    // credit (and an account's used total) is not written: it changes only by relative statements
    // (AddRecordCredit, WriteSessionUse, reloads, the jobs), so that no change made meanwhile is lost.
    bool UpdateAccount(TZRVUserAccount* Account);
    bool UpdateTicket(TZRVUserTicket* Ticket);
    // Rewrites the row and replaces all its application and game links, in one transaction.
    bool UpdateGroup(TZRVGroup* Group);
    bool UpdateMachine(TZRVMachine* Machine);
    bool UpdateApplication(TZRVApplication* Application);
    bool UpdateGame(TZRVGame* Game);
    bool UpdateGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation);
    bool UpdateHourFormula(const QString& aName, int aStartDay, int aStartHour, int aEndDay, int aEndHour);
    bool UpdateProduct(const QString& aName, int aQuantityPerUnit, int aUnitCost);
    // See TZRVDataBaseTickets::SetSold.
    bool SetTicketSold(uint32_t aID, bool aSold);

    // ----- the sessions the server holds open, and reload codes
    // Raises EZRVError when the database refuses.
    void AddSession(const TZRVSessionRow& aRow);
    std::optional<TZRVSessionRow> ReadSession(const QString& aToken);
    // Removes the session's row and its claim.
    bool DeleteSession(const QString& aToken);
    // Writes a session's use since its last write, all or nothing: the session's row and the paying
    // record's credit change by aChange seconds (negative for time used; it stays within
    // 0 ... 2147483647), the record's use columns follow (aUsed seconds more of use; the workstation
    // aMachineID when not 0) and the row takes aRow's total use, slack and start. Only when aRow's
    // total use is more than the row holds: a use already written is never charged twice, and
    // false tells so (or that the session's row is gone). Without use, only the start, the slack
    // and the workstation are written.
    bool WriteSessionUse(const TZRVSessionRow& aRow, qint64 aChange, uint32_t aUsed, uint32_t aMachineID);
    // Adds aSeconds to the credit of the account (stAccount) or ticket aID in one relative
    // statement, and leaves them waiting in the rows of its open sessions for their server; false,
    // nothing written, when the record is missing or deleted or would hold more than 2147483647 s.
    bool AddRecordCredit(TZRVSessionType aType, uint32_t aID, uint32_t aSeconds);
    // Takes into their sessions' credit what was sold to the records of the sessions of aTokens
    // while they ran; what each got.
    QList<TZRVSessionSale> TakeSessionSales(const QStringList& aTokens);
    // Spends the reload code aTicketID, read holding aCredit, and gives the credit to the session
    // aPayer, all or nothing; false (and nothing changed) when the code was spent meanwhile.
    bool SpendReloadCode(uint32_t aTicketID, uint32_t aCredit, const TZRVSessionRow& aPayer);

    // ----- servers sharing one database
    // Claims the session's account or ticket for aServer (taking over its own claims of other
    // sessions) and adds the session's row, all or nothing: false, and nothing written, when a
    // session of another server holds the claim. Raises EZRVError when the database refuses.
    bool OpenSession(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer);
    // Claims the session's account or ticket in one statement: taken when free, already the
    // session's, held by another session of aServer when aTakeOwn, or not renewed for longer than
    // aServer's silence. Whether taken.
    bool ClaimRecord(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer, bool aTakeOwn);
    // Renews the claims of aServer's sessions of those tokens, which run; the number renewed.
    int RenewClaims(const QString& aServer, const QStringList& aTokens);
    // Ends the sessions whose claim no server renewed for aSilence seconds (their workstation never
    // came back), with the use last written, and releases those claims; the number ended.
    int CloseSilentSessions(int aSilence);
    // Takes aJob's run for the day aDay when no server ran it after aLastKnown, the last run the
    // caller knows, in one statement. Run inside the job's own transaction (RunAtomically), so
    // that a job whose writes fail leaves its day to be taken again.
    TZRVJobRun ClaimJob(const QString& aJob, qint64 aLastKnown, qint64 aDay);
    // Adds a secret question a customer wrote on a workstation; as AddSecretQuestion otherwise.
    bool AddCustomerSecretQuestion(TZRVSecretQuestion* Question);
    // At most aMaxCount secret questions: the cafe's own first, then those customers wrote.
    QStringList SecretQuestionList(int aMaxCount);

    // ----- the cashiers' tills (see ZRVDataBaseTill.h): reads and inserts raise EZRVError when the
    // database is closed or refuses; updates and deletions change nothing on a closed database
    uint32_t LastOpenTill(uint32_t aCashierID);
    uint32_t CurrentBudget();
    // The new till's key.
    uint32_t OpenTill(uint32_t aCashierID, TDateTime aStart);
    std::optional<TDateTime> TillStart(uint32_t aTillID);
    bool CloseTill(uint32_t aTillID, TDateTime aEnd);
    void AddTillOperation(const TZRVTillOperation& aOperation, uint32_t aBudgetID, uint32_t aCashierID);
    bool DeleteTillOperations(const QString& aTitle, const QString& aRubric);
    void AddBonus(TDateTime aDate, uint32_t aCredit, const QString& aBeneficiary, bool aAccount,
                  uint32_t aCashierID);
    bool DeleteRefillRecord(const QString& aTitle, TDateTime aAt);
    int64_t CashierBalance(uint32_t aCashierID, TDateTime aSince);
    std::vector<TZRVTillOperation> CashierOperations(uint32_t aCashierID, TDateTime aSince);

    // ----- deletions: true when a row was deleted (or marked, for soft deletions)
    bool DeleteAccount(uint32_t aID, bool aSoft);
    bool DeleteTicket(uint32_t aID, bool aSoft);
    // Clears the record after a successful deletion when aClear is true.
    bool DeleteAccount(TZRVUserAccount* Account, bool aClear, bool aSoft);
    bool DeleteTicket(TZRVUserTicket* Ticket, bool aClear, bool aSoft);
    // The group's link rows stay.
    bool DeleteGroup(uint32_t aID);
    bool DeleteGroupApplication(uint32_t aGroupID, uint32_t aApplicationID);
    bool DeleteGroupAuthorisation(uint32_t aGroupID, uint32_t aAuthorisationID);
    bool DeleteGroupGame(uint32_t aGroupID, uint32_t aGameID);
    bool DeleteMachineApplication(uint32_t aMachineID, uint32_t aApplicationID);
    bool DeleteMachineGame(uint32_t aMachineID, uint32_t aGameID);
    bool DeleteHourFormula(int aID);
    bool DeleteHourFormula(const QString& aName);
    bool DeleteProduct(int aID);
    bool DeleteProduct(const QString& aName);

private:
    // The tables' statements run through RunPrepared.
    friend class TZRVDataBaseRows;

    // Runs one statement with its values bound, kept prepared on the object's own connection, read
    // column by column; raises EZRVError when it fails.
    TZRVStatementRun RunPrepared(const QString& aSql, const QVariantList& aValues) const;
    // A consistent copy of the database file into aTarget; the database need not be open.
    void CopyInto(const QString& aTarget);
    // pg_dump's archive of the PostgreSQL database in aTarget.
    void DumpInto(const QString& aTarget) const;
    // Whether the object works on another's connection rather than its own.
    bool Borrowed() const;
    // Makes the object's own connection one of the driver aDriver.
    void UseDriver(const QString& aDriver);
    // Starts an all-or-nothing run: a savepoint inside an open transaction, a transaction otherwise
    // (one that holds the write lock from its start when aWrites); whether it began a transaction.
    // Ends it by keeping or undoing it.
    bool BeginAtomic(bool aWrites);
    void EndAtomic(bool aTransaction, bool aKeep);
    template <class F> auto Atomically(bool aWrites, F&& aWork);

    QString fDBBackupPath;
    QString fDBName;
    QString fPassword;
    QString fADOCOnnection;
    QString fOwnConnection;
    // The object's own connection, kept at hand: looking a connection up by its name takes a lock.
    QSqlDatabase fOwn;
    int fBusyTimeout = 1000;
    QString fLastSaveError;
    // The statements kept prepared on the object's own connection.
    mutable TZRVStatements fStatements;
    // The tables, which read and write their rows through fRows.
    std::unique_ptr<TZRVDataBaseRows> fRows;
    std::unique_ptr<TZRVDataBaseAccounts> fAccounts;
    std::unique_ptr<TZRVDataBaseTickets> fTickets;
    std::unique_ptr<TZRVDataBaseGroups> fGroups;
    std::unique_ptr<TZRVDataBaseMachines> fMachines;
    std::unique_ptr<TZRVDataBasePrograms> fPrograms;
    std::unique_ptr<TZRVDataBaseHourFormulas> fHourFormulas;
    std::unique_ptr<TZRVDataBaseProducts> fProducts;
    std::unique_ptr<TZRVDataBaseSessions> fSessions;
    std::unique_ptr<TZRVDataBaseJobs> fJobs;
    std::unique_ptr<TZRVDataBaseTill> fTill;
};

template <class F> auto TZRVCustomDataBase::RunAtomically(F&& aWork) {
    return Atomically(true, std::forward<F>(aWork));
}

template <class F> auto TZRVCustomDataBase::ReadAtomically(F&& aWork) {
    return Atomically(false, std::forward<F>(aWork));
}

template <class F> auto TZRVCustomDataBase::Atomically(bool aWrites, F&& aWork) {
    const bool transaction = BeginAtomic(aWrites);
    try {
        auto result = aWork();
        EndAtomic(transaction, true);
        return result;
    } catch (...) {
        try {
            EndAtomic(transaction, false);
        } catch (const EZRVError&) {
            // The first error is the one worth reporting.
        }
        throw;
    }
}

class TZRVDataBase : public TZRVCustomDataBase {
public:
    using TZRVCustomDataBase::TZRVCustomDataBase;
};

#include "ZRVTicketGenerator.h"

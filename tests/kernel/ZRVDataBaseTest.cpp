// The database: creation with its schema and first rows, opening existing ones (password, foreign
// or locked files), statements, shared connections, compaction, backups, and the tickets generator;
// what does not depend on the file runs on SQLite and on PostgreSQL.
#include "ZRVDataBase.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include "support/Files.h"
#include "support/TestDataBases.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A scalar read straight from the connection, bypassing the record operations.
QVariant Scalar(const TZRVCustomDataBase& aDb, const QString& aSql) {
    // The statement runs on the raw connection. An invalid QVariant means a failed statement or no
    // row, which the schema test reads as a missing table.
    QSqlQuery q(aDb.Connection());
    if (!q.exec(aSql) || !q.next())
        return QVariant();
    return q.value(0);
}

// Expects aCall to raise EZRVError whose text contains aText.
template <class F> void ExpectError(F&& aCall, const QString& aText) {
    // Only EZRVError is caught, so another exception type still escapes and fails the test; no
    // exception at all is reported with the expected text.
    try {
        aCall();
        ADD_FAILURE() << "no error, expected: " << aText.toStdString();
    } catch (const EZRVError& e) {
        EXPECT_TRUE(e.Message().contains(aText)) << e.Message().toStdString();
    }
}

class DataBaseFile : public ::testing::Test {
protected:
    // A file in a fresh temporary directory, SQLite only, named but not yet opened; each test
    // creates it with OpenNew.
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fDb.SetDBName(File("cafe.db"));
    }
    QString File(const QString& aName) const { return fDir.filePath(aName); }
    // Open on a file that does not exist creates it with the schema and the first rows.
    void OpenNew() { ASSERT_TRUE(fDb.Open()); }

    // Its folder goes away with the fixture, so every file a test writes lives in it.
    QTemporaryDir fDir;
    TZRVDataBase fDb;
};

// The same on each engine, with the database of the test's own.
class DataBase : public zrvtest::BothEngines {
protected:
    // The base may skip the test on an engine; the database is named only when it does not.
    void SetUp() override {
        BothEngines::SetUp();
        if (!IsSkipped())
            fDb.SetDBName(fDbName);
    }
    void OpenNew() { ASSERT_TRUE(fDb.Open()); }

    TZRVDataBase fDb;
};

// ----- creation and opening

TEST_P(DataBase, NewDatabaseGetsTheWholeSchemaAndThePresumedRows) {
    OpenNew();
    // Each name below must answer a count(*); an invalid result means that it is missing.
    for (const char* name : {"tblAccounts",
                             "tblTickets",
                             "tblGroups",
                             "tblMachines",
                             "tblApplications",
                             "tblGames",
                             "tblAuthorisations",
                             "tblSecretQuestions",
                             "tblHourFormulas",
                             "tblProducts",
                             "tblGroups+Applications",
                             "tblGroups+Games",
                             "tblGroups+Authorisations",
                             "tblMachines+Applications",
                             "tblMachines+Games",
                             "tblOperations",
                             "tblBonus",
                             "tblCaisses",
                             "tblBudgets",
                             "rqtTickets",
                             "rqtGetExpiredTickets"})
        EXPECT_TRUE(Scalar(fDb, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(name)).isValid()) << name;

    // The seeded group and machine, both named "Default", take key 1.
    const auto group = fDb.ReadGroup(1);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GroupName(), "Default");
    EXPECT_EQ(fDb.ReadMachine(1)->MachineName(), "Default");
    int id = 0, packed = 0;
    ASSERT_TRUE(fDb.ReadHourFormula("Default", id, packed));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(packed, 48897); // Monday 0 h to Sunday 23 h
    // One budget row, with key 1.
    EXPECT_EQ(Scalar(fDb, "SELECT \"Budget_id\" FROM \"tblBudgets\"").toInt(), 1);
    // One authorisation row for each user right, from "urNone" at key 1 to "urCanAddUserCredit" at
    // the last key.
    EXPECT_EQ(Scalar(fDb, "SELECT count(*) FROM \"tblAuthorisations\"").toInt(), c_UserRightCount);
    EXPECT_EQ(fDb.ReadAuthorisation(1)->AuthorisationName(), "urNone");
    EXPECT_EQ(fDb.ReadAuthorisation(c_UserRightCount)->AuthorisationName(), "urCanAddUserCredit");
}

TEST_P(DataBase, ExistingDatabaseIsOpenedAsItIs) {
    // Reopening an existing database seeds nothing again: the product added before is there, and
    // the group count is still 1.
    OpenNew();
    ASSERT_NE(fDb.AddProduct("Café", 1, 150), 0);
    ASSERT_TRUE(fDb.Close());
    EXPECT_FALSE(fDb.GetOpenned());
    ASSERT_TRUE(fDb.Open());
    EXPECT_NE(fDb.ProductExists("Café"), 0);
    EXPECT_EQ(Scalar(fDb, "SELECT count(*) FROM \"tblGroups\"").toInt(), 1);
}

TEST_P(DataBase, PasswordMustMatchTheOneGivenAtCreation) {
    // The password given at creation must be given again exactly, letter case included; a password
    // on only one side is refused.
    struct Case {
        const char* Created;
        const char* Given;
        bool Opens;
    } cases[] = {{"", "", true},
                 {"s3cret", "s3cret", true},
                 {"s3cret", "S3CRET", false},
                 {"s3cret", "", false},
                 {"", "s3cret", false}};
    int n = 0;
    for (const auto& c : cases) {
        TZRVDataBase db;
        // Each case gets a file of its own, so each creation password holds only there.
        db.SetDBName(fTestDb.Other(QStringLiteral("pw%1.db").arg(n++)));
        db.SetPassword(c.Created);
        // The first Open creates the file under the creation password.
        ASSERT_TRUE(db.Open());
        db.Close();
        db.SetPassword(c.Given);
        if (c.Opens)
            EXPECT_TRUE(db.Open()) << c.Created << "/" << c.Given;
        else
            ExpectError([&] { db.Open(); }, "Wrong database password");
        EXPECT_EQ(db.GetOpenned(), c.Opens);
    }
}

TEST_F(DataBaseFile, FilesThatAreNotCafeDatabasesFailWithoutBeingWritten) {
    {
        // A plain SQLite file with one unrelated table, written through a Qt connection with its
        // own name.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-app");
        other.setDatabaseName(File("other.db"));
        ASSERT_TRUE(other.open());
        QSqlQuery(other).exec("CREATE TABLE notes (text TEXT)");
        other.close();
    }
    // The connection is removed only after its handle has gone out of scope, as Qt requires.
    QSqlDatabase::removeDatabase("other-app");
    // 4096 bytes that are not an SQLite file.
    ASSERT_TRUE(zrvtest::WriteFile(File("junk.db"), QByteArray(4096, 'x')));
    struct Case {
        const char* FileName;
        const char* Error;
    } cases[] = {{"junk.db", "is not a database"}, {"other.db", "is not a database of this system"}};
    for (const auto& c : cases) {
        // The bytes are compared before and after, so a refused file gets no schema and no other
        // write.
        const QByteArray before = zrvtest::ReadFile(File(c.FileName));
        fDb.SetDBName(File(c.FileName));
        ExpectError([&] { fDb.Open(); }, c.Error);
        EXPECT_FALSE(fDb.GetOpenned());
        EXPECT_EQ(zrvtest::ReadFile(File(c.FileName)), before) << c.FileName;
    }
    // Only the two files remain: no journal or log file was left beside them.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(DataBaseFile, FileLockedByAnotherConnectionFailsClearly) {
    // The file is created first, then closed, so the locker holds it alone.
    OpenNew();
    fDb.Close();
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
        locker.setDatabaseName(fDb.DBName());
        ASSERT_TRUE(locker.open());
        // Readers pass a writer through the write-ahead log; a process holding the file for itself
        // stops them.
        ASSERT_TRUE(QSqlQuery(locker).exec("PRAGMA locking_mode = EXCLUSIVE"));
        ASSERT_TRUE(QSqlQuery(locker).exec("BEGIN EXCLUSIVE"));
        // With no busy wait, Open fails at once instead of waiting for the lock.
        fDb.SetBusyTimeout(0);
        ExpectError([&] { fDb.Open(); }, "locked by another process");
        EXPECT_FALSE(fDb.GetOpenned());
        QSqlQuery(locker).exec("ROLLBACK");
        locker.close();
    }
    QSqlDatabase::removeDatabase("locker");
    // With the lock released, the same object opens the file.
    EXPECT_TRUE(fDb.Open());
}

TEST_F(DataBaseFile, UnreachableFileOrNoNameFails) {
    // Open creates no missing folders, and it refuses an empty name.
    fDb.SetDBName(File("missing/folder/cafe.db"));
    ExpectError([&] { fDb.Open(); }, "Unable to open the database");
    fDb.SetDBName("");
    ExpectError([&] { fDb.Open(); }, "file name is not set");
}

// ----- statements

TEST_P(DataBase, ExecuteSqlActionCountsChangedRows) {
    EXPECT_EQ(fDb.ExecuteSQLAction("DELETE FROM \"tblProducts\""), 0); // closed
    OpenNew();
    // An empty statement changes nothing and gives 0.
    EXPECT_EQ(fDb.ExecuteSQLAction(""), 0);
    fDb.AddProduct("a", 1, 1);
    fDb.AddProduct("b", 1, 1);
    // The number of rows changed, one for each product.
    EXPECT_EQ(fDb.ExecuteSQLAction("UPDATE \"tblProducts\" SET \"UnitCost\" = 5"), 2);
    // A failing statement throws instead of giving 0.
    EXPECT_THROW(fDb.ExecuteSQLAction("UPDATE nowhere SET x = 1"), EZRVError);
}

TEST_P(DataBase, ExpiredTicketsViewMarksThroughItsTrigger) {
    OpenNew();
    // AddTicket needs an existing owner.
    auto owner = std::make_unique<TZRVUserAccount>();
    owner->SetAccountName("caissier");
    owner->Group()->SetGroupName("Default");
    owner->SecretQuestion()->SetQuestion("?");
    ASSERT_TRUE(fDb.AddAccount(owner.get()));
    // Every ticket is allowed one day. A sold one was activated DaysAgo days back, and Marked is
    // whether the statement below flags it.
    struct Case {
        const char* Code;
        bool Sold;
        int DaysAgo;
        int Credit;
        bool Marked;
    } cases[] = {{"A", true, 10, 59, true},
                 {"B", true, 10, 60, false},
                 {"C", false, 10, 0, false},
                 {"D", true, 0, 0, false},
                 {"E", true, 1, 0, false}};
    for (const auto& c : cases) {
        TZRVUserTicket t;
        t.SetCode(c.Code);
        t.SetCredit(uint32_t(c.Credit));
        t.Group()->SetGroupName("Default");
        ASSERT_TRUE(fDb.AddTicket(&t, owner->AccountID(), false));
        // AddTicket does not store activity and activation date, so they are set through
        // UpdateTicket.
        auto stored = fDb.ReadTicket(uint32_t(fDb.TicketExists(c.Code)));
        stored->SetActive(c.Sold);
        stored->SetActivationDate(c.Sold ? IncDay(Now(), -c.DaysAgo) : 0);
        stored->SetDaysAllowed(1);
        ASSERT_TRUE(fDb.UpdateTicket(stored.get()));
    }
    // Only A changes, being old enough with credit under 60. B has 60 and C was never sold; D and
    // E, activated today and one day back, are not matched through the view, the boundary this
    // pins.
    EXPECT_EQ(
        fDb.ExecuteSQLAction("UPDATE \"rqtGetExpiredTickets\" SET \"DeletedFlag\" = 1 WHERE \"Credit\" < 60"),
        1);
    for (const auto& c : cases)
        EXPECT_EQ(fDb.ReadTicket(uint32_t(fDb.TicketExists(c.Code)))->DeletedFlag(), c.Marked) << c.Code;
}

TEST_F(DataBaseFile, ClosedDatabaseDoesNothing) {
    // A closed database gives 0, false or null from each call and throws nothing.
    EXPECT_FALSE(fDb.GetOpenned());
    EXPECT_EQ(fDb.AccountExists(QString("x")), 0);
    EXPECT_FALSE(fDb.GroupExists(1u));
    EXPECT_EQ(fDb.ReadGroup(1), nullptr);
    EXPECT_EQ(fDb.AddHourFormula("x", 1, 0, 7, 23), 0);
    EXPECT_FALSE(fDb.DeleteAccount(1, false));
    EXPECT_FALSE(fDb.DeleteAccount(1, true));
    EXPECT_FALSE(fDb.Restore(0, 0, ""));
}

// ----- shared connections

TEST_F(DataBaseFile, SharedConnectionSeesTheLendersStateAndOutlivesNothing) {
    OpenNew();
    {
        TZRVDataBase borrower;
        // Assign copies settings such as the file name but not the connection, so the borrower
        // stays closed.
        borrower.Assign(fDb);
        EXPECT_EQ(borrower.DBName(), fDb.DBName());
        EXPECT_FALSE(borrower.GetOpenned());
        // Taking the lender's connection name, the borrower runs on the lender's open connection.
        borrower.SetADOConnection(fDb.ADOConnection());
        EXPECT_TRUE(borrower.GetOpenned());
        EXPECT_EQ(borrower.GroupExists("Default"), 1);
        ASSERT_NE(borrower.AddProduct("Soda", 1, 100), 0);
    }
    EXPECT_TRUE(fDb.GetOpenned()); // the borrower's end leaves the lender's connection alone
    // The borrower's write went through the lender's connection.
    EXPECT_NE(fDb.ProductExists("Soda"), 0);

    TZRVDataBase borrower;
    borrower.SetADOConnection(fDb.ADOConnection());
    // Closing the lender closes it for the borrower too: the connection is shared, not copied.
    fDb.Close();
    EXPECT_FALSE(borrower.GetOpenned());
    ASSERT_TRUE(fDb.Open());
    // An empty name leaves the borrower closed, on a connection that is not the lender's.
    borrower.SetADOConnection("");
    EXPECT_FALSE(borrower.GetOpenned());
    EXPECT_NE(borrower.ADOConnection(), fDb.ADOConnection());
}

// Once the lender is destroyed, the borrower reads as closed, and its lookups give 0 instead of
// failing.
TEST(DataBaseConnection, BorrowedConnectionOfADestroyedLenderReadsAsClosed) {
    QTemporaryDir dir;
    TZRVDataBase borrower;
    {
        TZRVDataBase lender;
        lender.SetDBName(dir.filePath("cafe.db"));
        ASSERT_TRUE(lender.Open());
        borrower.SetADOConnection(lender.ADOConnection());
        ASSERT_TRUE(borrower.GetOpenned());
    }
    EXPECT_FALSE(borrower.GetOpenned());
    EXPECT_EQ(borrower.GroupExists("Default"), 0);
}

// ----- compaction

TEST(DataBaseNames, CompactedFileKeepsTheFolderAndExtension) {
    // "COMPACTED" goes before the last extension only, in the same folder; a name with no
    // extension gets it at its end.
    EXPECT_EQ(TZRVDataBase::CompactedFileName("/data/db.mdb"), "/data/dbCOMPACTED.mdb");
    EXPECT_EQ(TZRVDataBase::CompactedFileName("/data/cafe.v2.sqlite"), "/data/cafe.v2COMPACTED.sqlite");
    EXPECT_EQ(TZRVDataBase::CompactedFileName("/data/cafe"), "/data/cafeCOMPACTED");
}

TEST_F(DataBaseFile, CompactWritesTheCompactedCopyWithoutDeletedRowsAndCloses) {
    OpenNew();
    fDb.AddProduct("kept", 1, 1);
    // Raw rows: one account flagged deleted, one not.
    fDb.ExecuteSQLAction(
        "INSERT INTO tblAccounts (AccountName, DeletedFlag) VALUES ('gone', 1), ('kept', 0)");
    // Compact closes the database it was called on.
    EXPECT_TRUE(fDb.Compact());
    EXPECT_FALSE(fDb.GetOpenned());
    // Only the original and its compacted copy remain: no log file is left.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files), QStringList({"cafe.db", "cafeCOMPACTED.db"}));

    TZRVDataBase compacted;
    compacted.SetDBName(File("cafeCOMPACTED.db"));
    ASSERT_TRUE(compacted.Open());
    // The flagged row was left out of the copy; the others came across.
    EXPECT_EQ(compacted.AccountExists("gone"), 0);
    EXPECT_NE(compacted.AccountExists("kept"), 0);
    EXPECT_NE(compacted.ProductExists("kept"), 0);
}

TEST_F(DataBaseFile, CompactOfAClosedFileAndOfAMissingFile) {
    OpenNew();
    fDb.Close();
    EXPECT_TRUE(fDb.Compact()); // an earlier copy would be replaced
    EXPECT_TRUE(fDb.Compact());
    EXPECT_TRUE(QFile::exists(File("cafeCOMPACTED.db")));
    // A missing source throws and writes no compacted file.
    fDb.SetDBName(File("none.db"));
    ExpectError([&] { fDb.Compact(); }, "Unable to copy database for compact operation");
    EXPECT_FALSE(QFile::exists(File("noneCOMPACTED.db")));
}

// ----- backups

TEST(DataBaseNames, BackupFileIsNamedByTheMomentWithoutDoublingTheSeparator) {
    const QDateTime when(QDate(2011, 7, 20), QTime(14, 5, 9));
    // Day, month, year, hours, minutes and seconds, with one separator whether or not the folder
    // ends with one.
    EXPECT_EQ(TZRVDataBase::BackupFileName("/backup", when), "/backup/20-07-2011-14-05-09.bak");
    EXPECT_EQ(TZRVDataBase::BackupFileName("/backup/", when), "/backup/20-07-2011-14-05-09.bak");
}

TEST_F(DataBaseFile, SaveCopiesTheDatabaseAndKeepsItOpenOrClosed) {
    // Once with the database open, once closed; each pass uses its own folder, which Save creates.
    for (bool open : {true, false}) {
        OpenNew();
        if (!open)
            fDb.Close();
        const QString folder = File(open ? "backups/open" : "backups/closed");
        // The backup is named after the kernel's clock, which the tests stop.
        const QDateTime before = DateTimeToQDateTime(Now()).addSecs(-1);
        ASSERT_TRUE(fDb.Save(folder + "/"));
        const QDateTime after = DateTimeToQDateTime(Now()).addSecs(1);
        // Save leaves the database open or closed, as it found it.
        EXPECT_EQ(fDb.GetOpenned(), open);

        const QStringList files = QDir(folder).entryList(QDir::Files);
        // One backup per folder; its name, parsed back as a moment, must fall within a second of
        // the call.
        ASSERT_EQ(files.size(), 1);
        const QDateTime stamp = QDateTime::fromString(files[0], "dd-MM-yyyy-HH-mm-ss'.bak'");
        EXPECT_TRUE(stamp >= before && stamp <= after) << files[0].toStdString();
        TZRVDataBase copy;
        copy.SetDBName(QDir(folder).filePath(files[0]));
        // The copy opens as a database of this system, with its seeded group.
        ASSERT_TRUE(copy.Open());
        EXPECT_EQ(copy.GroupExists("Default"), 1);
    }
}

// Commits go to the write-ahead log beside the file, each flushed to the disk; a copy made
// meanwhile through another connection holds them, and the last connection to close puts them into
// the file.
TEST_F(DataBaseFile, CommitsGoThroughTheWriteAheadLogAndCopiesHoldThem) {
    OpenNew();
    // The database runs in write-ahead log mode.
    EXPECT_EQ(Scalar(fDb, "PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(Scalar(fDb, "PRAGMA synchronous").toInt(), 2); // FULL: the log flushed at every commit
    ASSERT_NE(fDb.AddProduct("logged", 1, 1), 0);
    // The commit went into the log file beside the database.
    EXPECT_GT(QFileInfo(File("cafe.db-wal")).size(), 0);

    TZRVDataBase other; // closed: its copies go through a connection of their own
    other.SetDBName(fDb.DBName());
    ASSERT_TRUE(other.Save(File("backups")));
    // Compact on a closed object also copies through a connection of its own.
    ASSERT_TRUE(other.Compact());
    const QStringList backups = QDir(File("backups")).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    // Both copies hold the product committed through fDb, which is still open.
    for (const QString& name : {QDir(File("backups")).filePath(backups[0]), File("cafeCOMPACTED.db")}) {
        TZRVDataBase copy;
        copy.SetDBName(name);
        ASSERT_TRUE(copy.Open());
        EXPECT_NE(copy.ProductExists("logged"), 0) << name.toStdString();
    }

    // After the close the log file is gone, and the reopened file holds the product.
    fDb.Close();
    EXPECT_FALSE(QFile::exists(File("cafe.db-wal")));
    ASSERT_TRUE(fDb.Open());
    EXPECT_NE(fDb.ProductExists("logged"), 0);
}

// A file in the rollback journal's mode that this process may not write is read as it is.
TEST_F(DataBaseFile, AFileThatCannotBeWrittenIsReadInItsOwnMode) {
    OpenNew();
    // Switched to the rollback journal, so the file needs no log beside it.
    fDb.ExecuteSQLAction("PRAGMA journal_mode = DELETE");
    fDb.Close();
    // Read only for owner and group; the owner's write bit is given back at the end.
    ASSERT_TRUE(QFile::setPermissions(fDb.DBName(), QFile::ReadOwner | QFile::ReadGroup));
    // Hands the folder to an unprivileged user; an empty text means that it worked.
    ASSERT_EQ(zrvtest::GiveToUnprivileged(fDir.path()).toStdString(), "");
    // The lambda runs as that user and returns the text of its failures, empty when every
    // expectation holds.
    const QString failure = zrvtest::RunAsUnprivileged([this] {
        zrvtest::Failures failures;
        // Confirms that the file really cannot be written by that user.
        failures.Expect(!QFile(fDb.DBName()).open(QIODevice::ReadWrite), "the file cannot be written");
        if (!fDb.Open())
            return QStringLiteral("the file does not open");
        failures.Expect(fDb.GroupExists("Default") == 1, "its group is read");
        const QString mode = Scalar(fDb, "PRAGMA journal_mode").toString();
        // Open keeps the file's journal mode instead of switching it to the write-ahead log.
        failures.Expect(mode == "delete", "its journal mode is kept, not " + mode);
        fDb.Close();
        return failures.Text();
    });
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    QFile::setPermissions(fDb.DBName(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(DataBaseFile, SaveRefusesWhatCannotBeCopied) {
    // Refused: no file yet, an empty folder name, and a folder under a plain file. The database
    // stays open after the refusals.
    EXPECT_FALSE(fDb.Save(File("backups"))); // no database file yet
    OpenNew();
    EXPECT_FALSE(fDb.Save(""));
    ASSERT_TRUE(zrvtest::WriteFile(File("plain"), "x"));
    EXPECT_FALSE(fDb.Save(File("plain/sub")));
    EXPECT_TRUE(fDb.GetOpenned());
}

// ----- tickets generator

class DataBaseGenerator : public DataBase {
protected:
    // Opens a fresh database and attaches it to the generator, unless the base skipped the test.
    void SetUp() override {
        DataBase::SetUp();
        if (IsSkipped())
            return;
        OpenNew();
        fGenerator.SetDB(&fDb);
    }
    TZRVTicketsGenerator fGenerator;
};

TEST_P(DataBaseGenerator, RefusesBeforeStarting) {
    // Refusals in turn: a count of 0, a closed database and no database at all, each with its own
    // message.
    ExpectError([&] { fGenerator.Generate(0, 8, tcsNumericOnly); }, "Invalid tickets number");
    fDb.Close();
    ExpectError([&] { fGenerator.Generate(5, 8, tcsNumericOnly); }, "Database not openned");
    fGenerator.SetDB(nullptr);
    ExpectError([&] { fGenerator.Generate(5, 8, tcsNumericOnly); }, "Database object not assigned");
}

TEST_P(DataBaseGenerator, CodesComeFromTheStylesAlphabet) {
    struct Case {
        TZRVTicketCodeStyle Style;
        const char* Pattern;
    } cases[] = {{tcsNumericOnly, "^[0-9]{12}$"},
                 {tcsAlphaNumericUpper, "^[0-9A-Z]{12}$"},
                 {tcsAlphaNumericLower, "^[0-9a-z]{12}$"},
                 {tcsAlphaNumericBoth, "^[0-9A-Za-z]{12}$"}};
    for (const auto& c : cases) {
        // Each Generate gives a fresh batch of 50 codes, not added to the last one.
        ASSERT_TRUE(fGenerator.Generate(50, 12, c.Style));
        ASSERT_EQ(fGenerator.Codes().Count(), 50);
        const QRegularExpression pattern(c.Pattern);
        for (const QString& code : fGenerator.Codes().Lines())
            EXPECT_TRUE(pattern.match(code).hasMatch()) << code.toStdString();
    }
    // The last batch, of both cases, holds at least one lower and one upper letter across its 600
    // characters.
    const QString both = fGenerator.Codes().Lines().join("");
    EXPECT_TRUE(both.contains(QRegularExpression("[a-z]")) && both.contains(QRegularExpression("[A-Z]")));
    // RandomCode(6, true) gives six digits, and a length of 0 gives an empty code.
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(TZRVTicketsGenerator::RandomCode(6, true)).hasMatch());
    EXPECT_EQ(TZRVTicketsGenerator::RandomCode(0, false), "");
}

TEST_P(DataBaseGenerator, ReportsProgressByTenths) {
    std::vector<uint32_t> progress;
    // The callback receives the generator as its sender.
    fGenerator.SetOnProgress([&](QObject* aSender, uint32_t aPercent) {
        EXPECT_EQ(aSender, &fGenerator);
        progress.push_back(aPercent);
    });
    ASSERT_TRUE(fGenerator.Generate(10, 8, tcsNumericOnly));
    // One report per tenth of the batch: with 10 codes, each step is one code.
    EXPECT_EQ(progress, std::vector<uint32_t>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

TEST_P(DataBaseGenerator, CodesAreUniqueInTheBatchAndAgainstTheDatabase) {
    // One-digit codes: the whole alphabet fits in one batch, and no eleventh code exists.
    ASSERT_TRUE(fGenerator.Generate(10, 1, tcsNumericOnly));
    QStringList codes = fGenerator.Codes().Lines();
    codes.sort();
    // All ten digits, each once: no code repeats within a batch.
    EXPECT_EQ(codes, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // An eleventh one-digit code cannot exist, so Generate reports false.
    EXPECT_FALSE(fGenerator.Generate(11, 1, tcsNumericOnly));

    auto owner = std::make_unique<TZRVUserAccount>();
    owner->SetAccountName("caissier");
    owner->Group()->SetGroupName("Default");
    owner->SecretQuestion()->SetQuestion("?");
    ASSERT_TRUE(fDb.AddAccount(owner.get()));
    // Every digit but 7 is stored as a ticket code.
    for (const char* used : {"0", "1", "2", "3", "4", "5", "6", "8", "9"}) {
        TZRVUserTicket t;
        t.SetCode(used);
        t.Group()->SetGroupName("Default");
        ASSERT_TRUE(fDb.AddTicket(&t, owner->AccountID(), false));
    }
    ASSERT_TRUE(fGenerator.Generate(1, 1, tcsNumericOnly));
    // Codes already in the ticket table are skipped, leaving only 7.
    EXPECT_EQ(fGenerator.Codes().Lines(), QStringList({"7"}));
}

TEST_P(DataBaseGenerator, UniqueIgnoresLetterCaseAndClearEmptiesTheBatch) {
    ASSERT_TRUE(fGenerator.Generate(3, 6, tcsAlphaNumericLower));
    const QString code = fGenerator.Codes()[0];
    // Unique finds the code in the batch even in upper case.
    EXPECT_FALSE(fGenerator.Unique(code.toUpper()));
    fGenerator.Clear();
    // After Clear the batch is empty, and the code, stored in no ticket, is unique again.
    EXPECT_TRUE(fGenerator.Unique(code));
    EXPECT_EQ(fGenerator.Codes().Count(), 0);
}

// ----- statements kept prepared on the connection

// A failing statement the database keeps says what Qt's driver says for the same statement, and
// runs again afterwards, failing or not.
TEST_P(DataBase, AKeptStatementFailsAsQtSaysAndRunsAgain) {
    OpenNew();
    // Makes an insert of the product 'Bad' fail, with a message that contains "refused by the
    // test".
    Refuse(fDb, "INSERT", ZRVSql::Products.Name, "NEW.\"Name\" = 'Bad'");
    const QStringList columns{"Name", "QuantityPerUnit", "UnitCost"};
    const auto failure = [](auto&& aCall) {
        try {
            aCall();
        } catch (const EZRVError& e) {
            return e.Message();
        }
        return QString();
    };
    // The message of the same failure through a plain Qt query, used as the reference.
    const QString byQt = failure([&] {
        fDb.OpenQuery(ZRVSql::Insert(ZRVSql::Products.Name, columns), {"Bad", 1, 1});
    });
    ASSERT_TRUE(byQt.contains("refused by the test")) << byQt.toStdString();
    // Run twice: the kept statement fails with the same message both times and is still usable.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(failure([&] { fDb.InsertInto(ZRVSql::Products.Name, columns, {"Bad", 1, 1}); }), byQt);
    // After the failures the same statement inserts and returns the new key, which ProductExists
    // finds.
    const qint64 key = fDb.InsertInto(ZRVSql::Products.Name, columns, {"Good", 1, 1});
    EXPECT_GT(key, 0);
    EXPECT_EQ(fDb.ProductExists("Good"), key);
    EXPECT_EQ(fDb.ProductExists("Bad"), 0);
}

// A statement's failure tells the engine's own code (SQLite's primary result code, PostgreSQL's
// state), the same whether the statement ran as a Qt query or as one of the database's own.
TEST_P(DataBase, AFailureTellsTheEnginesOwnCode) {
    OpenNew();
    Refuse(fDb, "INSERT", ZRVSql::Products.Name, "NEW.\"Name\" = 'Bad'");
    const QStringList columns{"Name", "QuantityPerUnit", "UnitCost"};
    const auto code = [](auto&& aCall) {
        try {
            aCall();
        } catch (const EZRVDataBaseError& e) {
            bool number = false;
            // SQLite's extended codes keep the primary code in their low byte, so 2067 gives 19; a
            // code that is not a number is compared as it stands.
            const int primary = e.NativeCode().toInt(&number) & 0xFF;
            return number ? QString::number(primary) : e.NativeCode();
        }
        return QString();
    };
    const QString byQt = code([&] {
        fDb.OpenQuery(ZRVSql::Insert(ZRVSql::Products.Name, columns), {"Bad", 1, 1});
    });
    EXPECT_FALSE(byQt.isEmpty());
    EXPECT_EQ(code([&] { fDb.InsertInto(ZRVSql::Products.Name, columns, {"Bad", 1, 1}); }), byQt);
}

// Texts come back as they were stored, whatever their characters or length; a NULL reads as an
// empty text and a number stored as text reads as a number.
TEST_P(DataBase, ReadsGiveTextsAndNumbersAsStored) {
    OpenNew();
    // Accented letters, a currency sign and a character outside the Basic Multilingual Plane.
    const QString name = QStringLiteral("Poste é € \U0001F600");
    const QString os = QString(5000, QChar(u'ç'));
    // Bound values carry the texts; Cpu is NULL and Ram is the text '12'.
    ASSERT_EQ(fDb.ExecuteSQLAction("INSERT INTO \"tblMachines\" (\"MachineName\", \"Cpu\", \"Ram\", "
                                   "\"Geography\", \"Os\") VALUES (?, NULL, '12', '', ?)",
                                   {name, os}),
              1);
    const auto machine = fDb.ReadMachine(uint32_t(fDb.MachineExists(name)));
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->MachineName(), name);
    // NULL reads as an empty text, and '12' as the number 12.
    EXPECT_TRUE(machine->Cpu().isEmpty());
    EXPECT_EQ(machine->Ram(), 12u);
    EXPECT_TRUE(machine->Geography().isEmpty());
    EXPECT_EQ(machine->OSystem(), os);
}

TEST_P(DataBase, ReopeningAnotherDatabaseRunsOnThatOne) {
    OpenNew();
    ASSERT_NE(fDb.AddProduct("Soda", 1, 100), 0);
    EXPECT_NE(fDb.ProductExists("Soda"), 0);
    // Opening under another name switches the object to that database, and each database keeps its
    // own products.
    fDb.SetDBName(fTestDb.Other("other.db"));
    ASSERT_TRUE(fDb.Open());
    EXPECT_EQ(fDb.ProductExists("Soda"), 0);
    ASSERT_NE(fDb.AddProduct("Tea", 1, 100), 0);
    EXPECT_NE(fDb.ProductExists("Tea"), 0);
    fDb.SetDBName(fDbName);
    ASSERT_TRUE(fDb.Open());
    EXPECT_NE(fDb.ProductExists("Soda"), 0);
    EXPECT_EQ(fDb.ProductExists("Tea"), 0);
}

// Reads, those of a ticket in one transaction among them, hold no lock once done: another
// connection writes at once, and the reader sees what it wrote.
TEST_F(DataBaseFile, AReadLeavesNoLockBehindForAnotherConnection) {
    OpenNew();
    ASSERT_NE(fDb.AddProduct("Soda", 1, 100), 0);
    int id = 0, quantity = 0, cost = 0;
    ASSERT_TRUE(fDb.ReadProduct("Soda", id, quantity, cost));
    // A missing ticket is read as well, in its own transaction.
    EXPECT_EQ(fDb.ReadTicket(1), nullptr);
    EXPECT_NE(fDb.GroupExists("Default"), 0);
    TZRVDataBase other;
    other.SetDBName(fDb.DBName());
    // No busy wait, so any lock left by the reads above makes the update fail at once.
    other.SetBusyTimeout(0);
    ASSERT_TRUE(other.Open());
    EXPECT_TRUE(other.UpdateProduct("Soda", 2, 150));
    // The reader sees the other connection's write.
    ASSERT_TRUE(fDb.ReadProduct("Soda", id, quantity, cost));
    EXPECT_EQ(cost, 150);
}

// A transaction that writes holds the write lock from its start: another connection's write
// waits for it, and gives up past its busy time-out, so the transaction's own writes after its
// reads never find that another commit overtook them. One that only reads holds nothing back.
TEST_F(DataBaseFile, AWriteTransactionHoldsTheWriteLockFromItsStart) {
    OpenNew();
    ASSERT_NE(fDb.AddProduct("Soda", 1, 100), 0);
    TZRVDataBase other;
    other.SetDBName(fDb.DBName());
    // No busy wait, so the other connection's write inside the transaction fails at once as busy.
    other.SetBusyTimeout(0);
    ASSERT_TRUE(other.Open());
    const QString raise = "UPDATE \"tblProducts\" SET \"UnitCost\" = \"UnitCost\" + 1";
    int id = 0, quantity = 0, cost = 0;
    // The read comes first, yet the transaction already holds the write lock, so the other write
    // is refused and the transaction's own write succeeds.
    fDb.RunAtomically([&] {
        EXPECT_TRUE(fDb.ReadProduct("Soda", id, quantity, cost));
        try {
            other.ExecuteSQLAction(raise);
            ADD_FAILURE() << "the other connection wrote inside the transaction";
        } catch (const EZRVDataBaseError& e) {
            EXPECT_TRUE(e.Busy()) << e.Message().toStdString();
        }
        EXPECT_EQ(fDb.ExecuteSQLAction(raise), 1);
        return true;
    });
    // A transaction that only reads lets the other connection write.
    fDb.ReadAtomically([&] {
        EXPECT_TRUE(fDb.ReadProduct("Soda", id, quantity, cost));
        EXPECT_EQ(other.ExecuteSQLAction(raise), 1);
        return true;
    });
    ASSERT_TRUE(fDb.ReadProduct("Soda", id, quantity, cost));
    // 100, plus 1 from the transaction, plus 1 from the other connection during the read; the
    // refused write added nothing.
    EXPECT_EQ(cost, 102);
}

// Inside a transaction the host opened, and inside one another, a write runs in a savepoint: undone
// alone when it fails, kept with the outer transaction otherwise.
TEST_F(DataBaseFile, AWriteInsideAnOpenTransactionIsASavepoint) {
    OpenNew();
    // The host opens a transaction with a raw statement, and RunAtomically nests inside it.
    fDb.ExecuteSQLAction("BEGIN");
    fDb.RunAtomically([&] {
        EXPECT_NE(fDb.AddProduct("Soda", 1, 100), 0);
        // Tea is added; the throw then undoes just that inner write, and the exception leaves the
        // call.
        EXPECT_THROW(fDb.RunAtomically([&]() -> bool {
            fDb.AddProduct("Tea", 1, 100);
            throw EZRVError("refused");
        }),
                     EZRVError);
        return true;
    });
    // Committing the host's transaction keeps Soda, written in the outer call.
    fDb.ExecuteSQLAction("COMMIT");
    EXPECT_NE(fDb.ProductExists("Soda"), 0);
    EXPECT_EQ(fDb.ProductExists("Tea"), 0);
}

// SQLite's codes of a database held by another connection, and nothing else, say busy.
TEST(DataBaseError, BusyIsSQLitesBusyOrLockedCode) {
    // 5 and 6 are SQLite's busy and locked codes; the others are extended codes with one of these
    // in their low byte, 261 being 5 + 256.
    for (const char* code : {"5", "6", "261", "517", "773", "262"})
        EXPECT_TRUE(EZRVDataBaseError("database is locked", code).Busy()) << code;
    // An empty code, other SQLite codes, 2067 with low byte 19, and PostgreSQL states do not say
    // busy.
    for (const char* code : {"", "1", "8", "19", "2067", "40001", "55P03", "25P01"})
        EXPECT_FALSE(EZRVDataBaseError("refused", code).Busy()) << code;
}

// SQLite cannot close a connection that still has prepared statements.
TEST_F(DataBaseFile, ClosingLetsGoOfTheKeptStatements) {
    OpenNew();
    // GroupExists and ReadTicket leave statements kept on the connection.
    EXPECT_NE(fDb.GroupExists("Default"), 0);
    EXPECT_EQ(fDb.ReadTicket(1), nullptr);
    // Close lets them go first, so it succeeds and leaves no error on the connection.
    ASSERT_TRUE(fDb.Close());
    EXPECT_EQ(fDb.Connection().lastError().type(), QSqlError::NoError)
        << fDb.Connection().lastError().text().toStdString();
}

// Each fixture's tests run once for each engine.
ZRV_ON_BOTH_ENGINES(DataBase);
ZRV_ON_BOTH_ENGINES(DataBaseGenerator);

} // namespace

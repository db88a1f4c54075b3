// The database on PostgreSQL: the address and where its password comes from, the server's own
// maintenance in place of a compacted copy, pg_dump backups; and, on both engines, a session's use
// written back and a reload code spent once.
#include "ZRVDataBase.h"
#include "ZRVUserAccount.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/TestDataBases.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The whole suite is skipped, with the reason Unavailable gives, when no PostgreSQL test database
// is at hand.
class DataBaseOnPostgreSql : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fTestDb.Unavailable().isEmpty())
            GTEST_SKIP() << fTestDb.Unavailable().toStdString();
        fDb.SetDBName(fTestDb.Name());
    }
    // Returns -1 when the count query yields no row.
    int Count(const QString& aTable) {
        QSqlQuery q = fDb.OpenQuery(u"SELECT count(*) FROM "_s + ZRVSql::Name(aTable));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // The test database's address with another part.
    QString Address(void (QUrl::*aSet)(const QString&, QUrl::ParsingMode), const QString& aValue) const {
        // Replaces one part of the test address through the given QUrl setter. For example,
        // Address(&QUrl::setPath, "/a/b") keeps the user, host and port but gives the path /a/b.
        QUrl url(fTestDb.Name());
        (url.*aSet)(aValue, QUrl::DecodedMode);
        return url.toString();
    }

    zrvtest::TestDataBase fTestDb{ZRVSql::TEngine::PostgreSql};
    TZRVDataBase fDb;
    // Holds the file paths and backup folders, and is removed with the fixture.
    QTemporaryDir fDir;
};

// The engine is known from the name before opening. A file path selects Sqlite even when the file
// is called postgresql.db.
TEST_F(DataBaseOnPostgreSql, TheAddressChoosesTheEngine) {
    EXPECT_EQ(fDb.Engine(), ZRVSql::TEngine::PostgreSql);
    TZRVDataBase file;
    file.SetDBName(fDir.filePath(u"postgresql.db"_s));
    EXPECT_EQ(file.Engine(), ZRVSql::TEngine::Sqlite);
    ASSERT_TRUE(fDb.Open());
    EXPECT_EQ(fDb.Sql().Driver, u"QPSQL"_s);
}

// The error points to PGPASSFILE and never repeats the password. A path of "/" names no database,
// "/a/b" has two segments, and a query string is refused. All three get the expected address form,
// and the database stays closed.
TEST_F(DataBaseOnPostgreSql, AnAddressWithAPasswordOrOfAnotherFormIsRefusedWithoutShowingIt) {
    fDb.SetDBName(Address(&QUrl::setPassword, u"Secret-42"_s));
    const QString error = zrvtest::ErrorOf([&] { fDb.Open(); });
    EXPECT_TRUE(error.contains(u"PGPASSFILE"_s)) << error.toStdString();
    EXPECT_FALSE(error.contains(u"Secret-42"_s)) << error.toStdString();
    for (const QString& address : {Address(&QUrl::setPath, u"/"_s), Address(&QUrl::setPath, u"/a/b"_s),
                                   Address(&QUrl::setQuery, u"sslmode=disable"_s)}) {
        fDb.SetDBName(address);
        EXPECT_TRUE(zrvtest::ErrorOf([&] { fDb.Open(); }).contains(u"postgresql://user@host:port/dbname"_s))
            << address.toStdString();
        EXPECT_FALSE(fDb.GetOpenned());
    }
}

TEST_F(DataBaseOnPostgreSql, AMissingDatabaseOrServerFailsClearly) {
    fDb.SetDBName(Address(&QUrl::setPath, u"/zrv_no_such_database"_s));
    EXPECT_TRUE(zrvtest::ErrorOf([&] { fDb.Open(); }).contains(u"Unable to open the database"_s));
    EXPECT_FALSE(fDb.GetOpenned());
}

// Without tblDatabaseInfo, an existing database is refused rather than filled with tables.
TEST_F(DataBaseOnPostgreSql, ADatabaseWithOtherTablesIsNotTakenOver) {
    ASSERT_TRUE(fDb.Open());
    fDb.ExecuteSQLAction(u"DROP TABLE \"tblDatabaseInfo\""_s);
    fDb.Close();
    EXPECT_TRUE(zrvtest::ErrorOf([&] { fDb.Open(); }).contains(u"not a database of this system"_s));
}

// Four threads open the same empty database at once. Every open must succeed, yet the default rows
// exist only once: one group and three info rows.
TEST_F(DataBaseOnPostgreSql, ServersStartingTogetherOnAnEmptyDatabaseCreateItOnce) {
    constexpr int c_Servers = 4;
    std::vector<std::thread> servers;
    std::atomic<int> opened{0};
    for (int i = 0; i < c_Servers; ++i)
        servers.emplace_back([&] {
            TZRVDataBase db;
            db.SetDBName(fTestDb.Name());
            try {
                opened += db.Open() ? 1 : 0;
            } catch (const EZRVError& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
        });
    for (std::thread& t : servers)
        t.join();
    EXPECT_EQ(opened, c_Servers);
    ASSERT_TRUE(fDb.Open());
    EXPECT_EQ(Count(u"tblGroups"_s), 1);
    EXPECT_EQ(Count(u"tblDatabaseInfo"_s), 3);
}

// Compact closes the database. Afterward, the ticket flagged deleted is gone (1 of 2 left) while
// the product remains.
TEST_F(DataBaseOnPostgreSql, CompactionIsTheServersMaintenanceAndWritesNoCopy) {
    ASSERT_TRUE(fDb.Open());
    ASSERT_NE(fDb.AddProduct(u"Café"_s, 1, 150), 0);
    fDb.ExecuteSQLAction(
        u"INSERT INTO \"tblTickets\" (\"Code\", \"DeletedFlag\") VALUES ('a', 1), ('b', 0)"_s);
    EXPECT_TRUE(fDb.Compact());
    EXPECT_FALSE(fDb.GetOpenned());
    ASSERT_TRUE(fDb.Open());
    EXPECT_EQ(Count(u"tblTickets"_s), 1);
    EXPECT_NE(fDb.ProductExists(u"Café"_s), 0);
    fDb.Close();
    EXPECT_TRUE(fDb.Compact()); // closed: it opens for the maintenance
    EXPECT_FALSE(fDb.GetOpenned());
}

// One file is written into the folder, starting with the pg_dump archive signature "PGDMP". The
// database stays open after the backup.
TEST_F(DataBaseOnPostgreSql, ABackupIsAPgDumpArchiveOrAClearFailure) {
    ASSERT_TRUE(fDb.Open());
    ASSERT_TRUE(fDb.Save(fDir.filePath(u"backups"_s))) << fDb.LastSaveError().toStdString();
    EXPECT_TRUE(fDb.LastSaveError().isEmpty());
    EXPECT_TRUE(fDb.GetOpenned());
    const QStringList saved = QDir(fDir.filePath(u"backups"_s)).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(zrvtest::ReadFile(fDir.filePath(u"backups/"_s + saved[0])).startsWith("PGDMP"));

    // A backup of a database that does not exist fails with a message and leaves no file in the
    // folder.
    fDb.SetDBName(Address(&QUrl::setPath, u"/zrv_no_such_database"_s));
    EXPECT_FALSE(fDb.Save(fDir.filePath(u"failed"_s)));
    EXPECT_TRUE(fDb.LastSaveError().contains(u"No backup was made: pg_dump failed"_s))
        << fDb.LastSaveError().toStdString();
    EXPECT_TRUE(QDir(fDir.filePath(u"failed"_s)).entryList(QDir::Files).isEmpty());
}

// ----- on both engines

class DataBaseSessions : public zrvtest::OpenBothEngines {
protected:
    // Returns early when the base setup skipped or failed, so nothing is added to an unopened
    // database.
    void SetUp() override {
        OpenBothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto account = std::make_unique<TZRVUserAccount>();
        account->SetAccountName(u"bob"_s);
        account->SetCredit(600);
        account->Group()->SetGroupName(u"Default"_s);
        account->SecretQuestion()->SetQuestion(u"?"_s);
        ASSERT_TRUE(fDb.AddAccount(account.get()));
        fAccount = account->AccountID();
        // Adds a reload ticket worth 300. Its row id is the code the tests spend.
        fCode = uint32_t(fDb.InsertInto(u"tblTickets"_s, {u"Code"_s, u"Credit"_s}, {u"RELOAD"_s, 300}));
    }
    // Reads the credit fresh from the database each time, not from a cached account.
    uint32_t Credit() { return fDb.ReadAccount(fAccount)->Credit(); }

    uint32_t fAccount = 0;
    uint32_t fCode = 0;
};

// The session starts with credit 600. Use of 100 lowers the account to 500, and writing the same
// Used again returns false with nothing changed. A -1000 change from 500 stops at 0, and a change
// of 3000000000 stops at 2147483647 on both the account and the session.
TEST_P(DataBaseSessions, UseIsWrittenBackOnceWithinTheCreditsBoundsAndAReloadCodeIsSpentOnce) {
    TZRVSessionRow row{u"token"_s, stAccount, fAccount, false, 600, 0, 0, Now()};
    fDb.AddSession(row);
    row.Used = 100;
    EXPECT_TRUE(fDb.WriteSessionUse(row, -100, 100, 1));
    EXPECT_EQ(Credit(), 500u);
    EXPECT_FALSE(fDb.WriteSessionUse(row, -100, 100, 1)); // the same use written again
    EXPECT_EQ(Credit(), 500u);
    row.Used = 1100;
    EXPECT_TRUE(fDb.WriteSessionUse(row, -1000, 1000, 0));
    EXPECT_EQ(Credit(), 0u); // never below 0
    row.Used = 1101;
    EXPECT_TRUE(fDb.WriteSessionUse(row, qint64(3000000000), 1, 0));
    EXPECT_EQ(Credit(), 2147483647u); // nor above what records carry
    EXPECT_EQ(fDb.ReadSession(u"token"_s)->Credit, 2147483647u);
    // Resets the session credit so the reload below gives 600 + 300 = 900.
    fDb.ExecuteSQLAction(u"UPDATE \"tblSessions\" SET \"Credit\" = ?"_s, {600});

    // Account credit 10, so the spent code leaves 10 + 300 = 310.
    fDb.ExecuteSQLAction(u"UPDATE \"tblAccounts\" SET \"Credit\" = ?"_s, {10});
    EXPECT_FALSE(fDb.SpendReloadCode(fCode, 299, row)); // read with another credit
    EXPECT_TRUE(fDb.SpendReloadCode(fCode, 300, row));
    EXPECT_FALSE(fDb.SpendReloadCode(fCode, 300, row)); // spent
    EXPECT_EQ(Credit(), 310u);
    EXPECT_EQ(fDb.ReadSession(u"token"_s)->Credit, 900u);
    EXPECT_EQ(fDb.ReadSession(u"token"_s)->Granted, 300u);
    EXPECT_TRUE(fDb.DeleteSession(u"token"_s));
    EXPECT_FALSE(fDb.ReadSession(u"token"_s));
}

ZRV_ON_BOTH_ENGINES(DataBaseSessions);

} // namespace

/*
 * Tests the store of local user accounts kept under one registry key: each account's text buffer
 * sits in a value named by its index, counted from 1, next to an integer value "Count". The
 * fixture gives the store an error logger writing to a file in a temporary directory and reads
 * that file back to check which failures get logged. Reading, updating, deleting and finding all
 * take indices from 1 to Count, and AddAccount returns the new index or 0. Several tests damage
 * the key directly through TZRVRegistry to check how the store handles gaps, values of the wrong
 * type and a wrong Count.
 */
#include "ZRVLocalAccount.h"

#include "ZRVErrorLogger.h"
#include "ZRVRegistry.h"
#include "ZRVUserAccount.h"
#include "support/TempDirs.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

class LocalAccount : public ::testing::Test {
protected:
    // Runs before each test, so every test logs into its own log.lgf in a fresh directory.
    void SetUp() override {
        fLogger.SetLogFile(fLogDir.filePath("log.lgf"));
        fAccounts.SetErrorLogger(&fLogger);
    }

    // An empty string when the log file was never created, that is when nothing was logged.
    QString Log() const {
        QFile file(fLogger.LogFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // ID and credit are fixed, so only the name and password tell these records apart in
    // FindAccount.
    static std::unique_ptr<TZRVUserAccount> Account(const QString& aName, const QString& aPassword) {
        auto account = std::make_unique<TZRVUserAccount>();
        account->SetAccountID(7);
        account->SetAccountName(aName);
        account->SetAccountPassword(aPassword);
        account->SetCredit(3600);
        return account;
    }

    // AddAccount's result is the new account's index, or 0 when nothing could be stored; the
    // record passed in is destroyed right after the call.
    int Add(const QString& aName, const QString& aPassword = QStringLiteral("pw")) {
        return fAccounts.AddAccount(Account(aName, aPassword).get());
    }

    // The accounts' key, opened directly.
    TZRVRegistry Section() const {
        // Returned by value so a test can read and write the store's values without going through
        // the store.
        TZRVRegistry reg;
        EXPECT_TRUE(reg.OpenKey(fAccounts.MainSection(), false));
        return reg;
    }

    // Decodes whatever GetAccount returns at aIndex.
    QString NameAt(int aIndex) {
        TZRVUserAccount account;
        account.LoadFromBuffer(fAccounts.GetAccount(aIndex));
        return account.AccountName();
    }

    // Declared before fAccounts, so it is built before the store and destroyed after it.
    zrvtest::TempRegistry fTemp;
    QTemporaryDir fLogDir;
    // Declared before fAccounts, so the logger the store points to outlives it.
    TZRVErrorLogger fLogger;
    TZRVLocalAccount fAccounts;
};

TEST_F(LocalAccount, AFreshStoreCountsZeroAndLogsTheMissingCount) {
    EXPECT_EQ(fAccounts.MainSection(), "Software\\Vantorel\\Tikora Manager\\2.3\\Client\\LocalAccounts");
    EXPECT_EQ(fAccounts.GetCount(), 0);
    // A fresh store has no "Count": GetCount logs the failed read as semicolon-separated fields
    // and still answers 0.
    EXPECT_TRUE(Log().contains(
        "Failed to get data for 'Count';ZRVLocalAccount;TZRVCustomLocalAccount.GetCount;handle;"));
    // Asking for the count is enough for the key to exist.
    EXPECT_TRUE(TZRVRegistry().KeyExists("\\" + fAccounts.MainSection()));
}

TEST_F(LocalAccount, AddAccountStoresReadableRecordsInNumberedValues) {
    EXPECT_EQ(Add("Alice"), 1);
    EXPECT_EQ(Add("Bob"), 2);
    EXPECT_FALSE(Log().contains("AddAccount")); // a missing "Count" is simply 0 here
    const TZRVRegistry reg = Section();
    EXPECT_EQ(reg.GetDataType("Count"), TZRVRegDataType::rdInteger);
    EXPECT_EQ(reg.ReadInteger("Count"), 2);
    // The stored value is exactly the record's SaveToBuffer text, with lines ending in CRLF.
    const QString stored = reg.ReadString("2");
    EXPECT_EQ(stored, Account("Bob", "pw")->SaveToBuffer());
    EXPECT_TRUE(stored.startsWith("UAt_Sex="));
    EXPECT_TRUE(stored.contains("UAt_ANm=Bob\r\n"));
    EXPECT_EQ(fAccounts.GetAccount(2), stored);
    EXPECT_EQ(NameAt(1), "Alice");
}

TEST_F(LocalAccount, IndicesOutsideOneToCountAreIgnored) {
    Add("Alice");
    Add("Bob");
    // 0 and 3 lie just outside 1..2, and INT_MIN and INT_MAX check the range test on the extremes;
    // every call must change nothing.
    for (int index : {INT_MIN, -1, 0, 3, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(fAccounts.GetAccount(index), "");
        fAccounts.UpdateAccount(index, "UAt_ANm=X");
        fAccounts.DeleteAccount(index);
    }
    const TZRVRegistry reg = Section();
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"1", "Count", "2"}));
    EXPECT_EQ(NameAt(1), "Alice");
    EXPECT_EQ(NameAt(2), "Bob");
}

TEST_F(LocalAccount, UpdateAccountReplacesTheStoredBuffer) {
    Add("Alice");
    // UpdateAccount takes a buffer, not a record, and overwrites value "1" without touching Count.
    fAccounts.UpdateAccount(1, Account("Carol", "secret")->SaveToBuffer());
    EXPECT_EQ(NameAt(1), "Carol");
    EXPECT_EQ(fAccounts.FindAccount("Carol", "secret"), 1);
    EXPECT_EQ(fAccounts.GetCount(), 1);
}

TEST_F(LocalAccount, FindAccountMatchesNameAndPasswordExactly) {
    Add("Alice");
    Add("Bob", "pw");
    // Two equal records: FindAccount returns the lower index.
    Add("Bob", "pw"); // the first match wins
    EXPECT_EQ(fAccounts.FindAccount("Bob", "pw"), 2);
    // Name and password are compared exactly: case matters and an empty password matches nothing.
    EXPECT_EQ(fAccounts.FindAccount("bob", "pw"), 0);
    EXPECT_EQ(fAccounts.FindAccount("Bob", "PW"), 0);
    EXPECT_EQ(fAccounts.FindAccount("Bob", ""), 0);
    EXPECT_EQ(fAccounts.FindAccount("Nobody", "pw"), 0);
}

TEST_F(LocalAccount, DeletingTheMiddleOfThreeCompactsAndTheNextAddReusesTheLastName) {
    Add("Alice");
    Add("Bob");
    Add("Carol");
    // Carol moves from "3" to "2" and Count drops to 2, while value "3" stays in the key.
    fAccounts.DeleteAccount(2);
    EXPECT_EQ(fAccounts.GetCount(), 2);
    EXPECT_EQ(NameAt(2), "Carol");
    TZRVRegistry reg = Section();
    EXPECT_TRUE(reg.ValueExists("3")); // left over, ignored
    EXPECT_EQ(fAccounts.GetAccount(3), "");
    EXPECT_EQ(fAccounts.FindAccount("Bob", "pw"), 0);
    EXPECT_EQ(fAccounts.FindAccount("Carol", "pw"), 2);

    // The next index is Count + 1 = 3, which overwrites the left-over value.
    EXPECT_EQ(Add("Dave"), 3);
    EXPECT_EQ(reg.ReadInteger("Count"), 3);
    EXPECT_EQ(NameAt(3), "Dave");
}

TEST_F(LocalAccount, CompactionClosesSeveralGapsWithoutInventingAccounts) {
    for (const char* name : {"A", "B", "C", "D", "E"})
        Add(name);
    TZRVRegistry reg = Section();
    reg.DeleteValue("2");
    reg.DeleteValue("3");
    // Values "4" and "5" move down to "2" and "3" and Count becomes 3.
    fAccounts.CompactAccounts();
    EXPECT_EQ(fAccounts.GetCount(), 3);
    EXPECT_EQ(NameAt(1), "A");
    EXPECT_EQ(NameAt(2), "D");
    EXPECT_EQ(NameAt(3), "E");
    // No empty record was written for the gaps.
    EXPECT_EQ(fAccounts.FindAccount("", ""), 0);
}

TEST_F(LocalAccount, CompactAccountsLetsRegistryFailuresThrough) {
    // Unlike GetCount, which logs and returns 0, CompactAccounts does not catch the failed read of
    // "Count".
    EXPECT_THROW(fAccounts.CompactAccounts(), ERegistryException); // no "Count" yet
}

TEST_F(LocalAccount, FindAccountPassesOverValuesThatAreNotAccounts) {
    Add("Alice");
    Add("Bob");
    Add("Carol");
    TZRVRegistry reg = Section();
    // Four kinds of value: a text FindAccount cannot convert, an integer, a missing value and a
    // valid record at "4".
    reg.WriteString("1", "UAt_ANm=Alice\r\nUAt_APw=pw\r\n"); // no UAt_AID: a conversion error
    reg.WriteInteger("2", 5);                                // not a text at all
    reg.DeleteValue("3");
    reg.WriteInteger("Count", 4);
    reg.WriteString("4", Account("Dave", "pw")->SaveToBuffer());
    EXPECT_EQ(fAccounts.FindAccount("Dave", "pw"), 4);
    EXPECT_EQ(fAccounts.FindAccount("", ""), 0); // the gap at "3" is no account
    const QString log = Log();
    // Each unreadable value is logged with its index and the search goes on; the missing value is
    // skipped without a log line.
    EXPECT_TRUE(log.contains("Local account 1: "));
    EXPECT_TRUE(log.contains("Local account 2: Invalid data type for '2';ZRVLocalAccount;"
                             "TZRVCustomLocalAccount.FindAccount;LOG-CONTINUE;"));
    EXPECT_FALSE(log.contains("Local account 3"));
}

TEST_F(LocalAccount, ADamagedCountCannotRunPastTheStoredValues) {
    Add("Alice");
    Add("Bob");
    TZRVRegistry reg = Section();
    // With Count far above the stored values, GetCount gives 2, the number of stored records, and
    // the next Add rewrites Count to 3.
    reg.WriteInteger("Count", INT_MAX);
    EXPECT_EQ(fAccounts.GetCount(), 2);
    EXPECT_EQ(fAccounts.FindAccount("Nobody", "pw"), 0);
    EXPECT_EQ(Add("Carol"), 3);
    EXPECT_EQ(reg.ReadInteger("Count"), 3);

    // A negative Count reads as 0, so the next Add takes index 1 and overwrites Alice.
    reg.WriteInteger("Count", -4);
    EXPECT_EQ(fAccounts.GetCount(), 0);
    EXPECT_EQ(fAccounts.GetAccount(1), "");
    EXPECT_EQ(Add("Dave"), 1); // the values above "Count" are left-overs and get overwritten
    EXPECT_EQ(NameAt(1), "Dave");
}

TEST_F(LocalAccount, AnotherMainSectionKeepsItsOwnAccounts) {
    Add("Alice");
    // A second store with its own section and no error logger.
    TZRVLocalAccount other;
    other.SetMainSection("Software\\Other\\Accounts");
    EXPECT_EQ(other.AddAccount(Account("Zed", "z").get()), 1);
    EXPECT_EQ(other.FindAccount("Alice", "pw"), 0);
    EXPECT_EQ(fAccounts.FindAccount("Zed", "z"), 0);
    EXPECT_EQ(fAccounts.GetCount(), 1);
}

TEST_F(LocalAccount, AStoreThatCannotBeWrittenStoresNothingAndLogs) {
    QTemporaryDir parent;
    QFile blocker(parent.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The registry directory named by ZRV_REGISTRY_DIR lies below a plain file, so it cannot be
    // created.
    zrvtest::ScopedEnv env("ZRV_REGISTRY_DIR", blocker.fileName() + "/registry");
    // AddAccount fails: it returns 0 and logs the failure with its step name.
    EXPECT_EQ(Add("Alice"), 0);
    EXPECT_TRUE(Log().contains(";ZRVLocalAccount;AddAccount;free and exit;"));
    EXPECT_EQ(fAccounts.GetCount(), 0);
    EXPECT_EQ(fAccounts.FindAccount("Alice", "pw"), 0);
}

} // namespace

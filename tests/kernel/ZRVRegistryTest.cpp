/*
 * Tests the registry store, where each root key is a SQLite file in a configured folder and
 * TZRVRegistry objects open a key path, then read, write and delete typed values and subkeys in
 * it. Fixture tests open c_TestKey for writing in SetUp, so every TEST_F starts with that key
 * current on the machine root, inside the temporary registry folder that fTemp holds. Readers
 * report failures as ERegistryException, which Outcome turns into text so one expectation covers
 * both a value and an error. ExecOnFile edits the store file from outside the registry, so later
 * reads must see the file as it is now.
 */
#include "ZRVRegistry.h"
#include "ZRVCommon.h"

#include "support/Files.h"
#include "support/TempDirs.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <functional>

namespace {

// Absolute path because of the leading backslash; c_TestKey.mid(1) is what CurrentPath reports for
// it, as the tests below compare.
const QString c_TestKey = QStringLiteral("\\Software\\Vantorel\\Test");

// What a reader gives: the value as text, or the message of the exception it raised.
QString Outcome(const std::function<QString()>& aRead) {
    // Only ERegistryException is caught; any other exception escapes and fails the test.
    try {
        return aRead();
    } catch (const ERegistryException& e) {
        // The error text is returned in place of a value, so an expected string such as "Invalid
        // data type for 'Port'" sits beside ordinary results.
        return e.Message();
    }
}

// Runs SQL straight on a store file, as another tool would.
void ExecOnFile(const QString& aFile, const char* aSql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ in a void helper returns from this helper only; the calling test goes on after a
    // failed open.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(aFile).constData(), &db), SQLITE_OK);
    // No callback is given: the SQL is run for its effect, not for rows.
    const int result = sqlite3_exec(db, aSql, nullptr, nullptr, nullptr);
    // Closed before the result is checked, so a failed statement does not leave the handle open.
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK);
}

// fTemp is declared before fReg, so the temporary registry folder is set up before the registry
// object is built, and it outlives that object because members are destroyed in reverse order.
class Registry : public ::testing::Test {
protected:
    // Creates the test key if it is absent (second argument true) and makes it current; a failure
    // here stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(fReg.OpenKey(c_TestKey, true)); }
    // Path of the machine root's store file, which tests edit, copy, replace or remove directly.
    QString MachineFile() const { return TZRVRegistry::StoreFile(TZRVRootKey::HKEY_LOCAL_MACHINE); }

    zrvtest::TempRegistry fTemp;
    TZRVRegistry fReg;
};

// ---------------------------------------------------------------------------------------------
// Kinds, fallbacks and errors

struct KindCase {
    // Name shown by SCOPED_TRACE when a row fails.
    const char* Label;
    // Stores one value named Port in the kind under test, or nothing for the missing row.
    std::function<void(TZRVRegistry&)> Write;
    // Kind GetDataType must report; rdUnknown also means ValueExists must be false.
    TZRVRegDataType DataType;
    // What ReadInteger, ReadString, ReadBinaryData (hex) and ReadFloat give.
    const char* Integer;
    // For a missing value ReadString gives an empty string rather than an error, unlike the other
    // three readers.
    const char* String;
    // Bytes as lowercase hex from toHex, so an empty binary value compares as "".
    const char* Binary;
    const char* Float;
};

// One table row per kind: each reader succeeds on its own kind only, and every other reader raises
// the type error naming the value.
TEST_F(Registry, EachReaderAcceptsItsKindOnlyAndReportsTheRest) {
    const char* badType = "Invalid data type for 'Port'";
    const char* missing = "Failed to get data for 'Port'";
    // A float is stored as binary, so GetDataType says rdBinary and ReadBinaryData gives its eight
    // bytes; ReadFloat accepts those but refuses the three-byte and the empty binary values.
    const KindCase cases[] = {
        {"integer", [](TZRVRegistry& r) { r.WriteInteger("Port", 12345); }, TZRVRegDataType::rdInteger,
         "12345", badType, badType, badType},
        {"string", [](TZRVRegistry& r) { r.WriteString("Port", "12345"); }, TZRVRegDataType::rdString,
         badType, "12345", badType, badType},
        {"empty string", [](TZRVRegistry& r) { r.WriteString("Port", ""); }, TZRVRegDataType::rdString,
         badType, "", badType, badType},
        {"binary", [](TZRVRegistry& r) { r.WriteBinaryData("Port", QByteArray("\x01\x00\xff", 3)); },
         TZRVRegDataType::rdBinary, badType, badType, "0100ff", badType},
        {"empty binary", [](TZRVRegistry& r) { r.WriteBinaryData("Port", QByteArray()); },
         TZRVRegDataType::rdBinary, badType, badType, "", badType},
        {"float", [](TZRVRegistry& r) { r.WriteFloat("Port", 2.5); }, TZRVRegDataType::rdBinary, badType,
         badType, "0000000000000440", "2.5"},
        {"missing", [](TZRVRegistry&) {}, TZRVRegDataType::rdUnknown, missing, "", missing, missing},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Clears the value left by the previous row so each row starts from nothing; the result is
        // ignored, since on the first row there is nothing to delete.
        fReg.DeleteValue("Port");
        c.Write(fReg);
        EXPECT_EQ(fReg.GetDataType("Port"), c.DataType);
        // Derived from the row's kind rather than given as its own column.
        EXPECT_EQ(fReg.ValueExists("Port"), c.DataType != TZRVRegDataType::rdUnknown);
        // QString::number turns the integer into text so it compares against the row's string
        // columns.
        EXPECT_EQ(Outcome([&] { return QString::number(fReg.ReadInteger("Port")); }), c.Integer);
        EXPECT_EQ(Outcome([&] { return fReg.ReadString("Port"); }), c.String);
        EXPECT_EQ(Outcome([&] { return QString::fromLatin1(fReg.ReadBinaryData("Port").toHex()); }),
                  c.Binary);
        EXPECT_EQ(Outcome([&] { return QString::number(fReg.ReadFloat("Port")); }), c.Float);
    }
}

// One name holds one value: a write of another kind replaces it rather than adding a second entry,
// as the single name in the list shows.
TEST_F(Registry, WritingReplacesAValueOfAnyKind) {
    fReg.WriteString("Port", "text");
    fReg.WriteInteger("Port", 7);
    EXPECT_EQ(fReg.ReadInteger("Port"), 7);
    // Compared with exact equality, so the stored form must keep every bit of the double.
    fReg.WriteDateTime("Port", 1.5);
    EXPECT_EQ(fReg.ReadDateTime("Port"), 1.5);
    EXPECT_EQ(fReg.GetValueNames(), QStringList{"Port"});
}

TEST_F(Registry, IntegersKeepTheirFullRangeAndBooleansAreIntegers) {
    // The extremes check that storage loses neither sign nor width.
    for (int value : {INT_MIN, -1, 0, 1, INT_MAX}) {
        fReg.WriteInteger("Value", value);
        EXPECT_EQ(fReg.ReadInteger("Value"), value);
    }
    fReg.WriteBool("Flag", true);
    // A boolean is kept as an integer kind, true as 1.
    EXPECT_EQ(fReg.GetDataType("Flag"), TZRVRegDataType::rdInteger);
    EXPECT_EQ(fReg.ReadInteger("Flag"), 1);
    // A nonzero integer other than 1 still reads as true.
    fReg.WriteInteger("Flag", 7);
    EXPECT_TRUE(fReg.ReadBool("Flag"));
    fReg.WriteBool("Flag", false);
    EXPECT_FALSE(fReg.ReadBool("Flag"));
}

TEST_F(Registry, DateTimesAreEightLittleEndianBytesOfADouble) {
    // The round trip below uses exact equality, so no precision may be lost.
    const TDateTime when = EncodeDateTime(2011, 7, 14, 12, 0, 0);
    fReg.WriteDateTime("When", when);
    EXPECT_EQ(fReg.ReadDateTime("When"), when);
    fReg.WriteFloat("One", 1.0);
    // The raw bytes WriteFloat stores are read back through the binary reader and compared byte
    // for byte.
    EXPECT_EQ(fReg.ReadBinaryData("One"), QByteArray::fromHex("000000000000f03f"));
}

TEST_F(Registry, FloatsThatAreNotFiniteNumbersAreRefused) {
    // Written as plain binary of the right length, so only the value itself can make ReadFloat
    // refuse it.
    fReg.WriteBinaryData("When", QByteArray::fromHex("000000000000f87f")); // a NaN
    EXPECT_EQ(Outcome([&] { return QString::number(fReg.ReadFloat("When")); }),
              "Invalid data type for 'When'");
}

// closed has no key open: writes raise the set message, reads raise the get message, and
// DeleteValue returns false rather than raising.
TEST_F(Registry, WritersNeedAKeyOpenForWriting) {
    TZRVRegistry closed;
    EXPECT_EQ(Outcome([&] {
                  closed.WriteInteger("Port", 1);
                  return QString("written");
              }),
              "Failed to set data for 'Port'");
    EXPECT_EQ(Outcome([&] { return QString::number(closed.ReadInteger("Port")); }),
              "Failed to get data for 'Port'");
    EXPECT_FALSE(closed.DeleteValue("Port"));

    fReg.WriteInteger("Port", 1);
    TZRVRegistry reader;
    // A read-only open reads, but its refused write and delete leave fReg's value at 1.
    ASSERT_TRUE(reader.OpenKeyReadOnly(c_TestKey));
    EXPECT_EQ(reader.ReadInteger("Port"), 1);
    EXPECT_THROW(reader.WriteInteger("Port", 2), ERegistryException);
    EXPECT_FALSE(reader.DeleteValue("Port"));
    EXPECT_EQ(fReg.ReadInteger("Port"), 1);
}

// ---------------------------------------------------------------------------------------------
// Keys and names

TEST_F(Registry, KeysAndValueNamesIgnoreLetterCase) {
    fReg.WriteInteger("Port", 1);
    TZRVRegistry other;
    // The path is spelled in other letter case and opened without create, so it succeeds only if
    // it names the same existing key.
    ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\vantorel\\TEST", false));
    EXPECT_EQ(other.ReadInteger("PORT"), 1);
    // A write under another spelling replaces the value that fReg sees, as the next read shows.
    other.WriteInteger("pOrT", 2);
    EXPECT_EQ(fReg.ReadInteger("port"), 2);
    EXPECT_EQ(fReg.GetValueNames(), QStringList{"Port"}); // the first spelling stays
    // KeyExists also takes an absolute path, in any letter case.
    EXPECT_TRUE(fReg.KeyExists("\\software\\VANTOREL"));
    EXPECT_TRUE(fReg.DeleteValue("PORT"));
    // A delete through one object is seen by the other at once.
    EXPECT_FALSE(other.ValueExists("Port"));
}

TEST_F(Registry, NonAsciiNamesIgnoreLetterCaseToo) {
    fReg.WriteString("Été", "x");
    EXPECT_EQ(fReg.ReadString("éTÉ"), "x");
    // A relative path makes the subkey under the current key; the check then names it absolutely,
    // in upper case.
    ASSERT_TRUE(fReg.OpenKey("Société", true));
    EXPECT_TRUE(fReg.KeyExists(c_TestKey + "\\SOCIÉTÉ"));
}

TEST_F(Registry, ValueNamesKeepTheirInsertionOrder) {
    fReg.WriteInteger("b", 1);
    fReg.WriteString("A", "2");
    fReg.WriteInteger("c", 3);
    fReg.WriteString("B", "replaced"); // keeps its place
    EXPECT_EQ(fReg.GetValueNames(), (QStringList{"b", "A", "c"}));
    // Deleting "a" removes "A"; the second call gives false because it is already gone.
    EXPECT_TRUE(fReg.DeleteValue("a"));
    EXPECT_FALSE(fReg.DeleteValue("a"));
    // A value made again after its deletion goes to the end, not back to its old place.
    fReg.WriteInteger("a", 4);
    EXPECT_EQ(fReg.GetValueNames(), (QStringList{"b", "c", "a"}));
}

TEST_F(Registry, RelativeAndAbsoluteKeyPaths) {
    // No leading backslash, so the path is relative to the current key; the doubled and trailing
    // separators collapse into Sub\\Deep.
    ASSERT_TRUE(fReg.OpenKey("Sub\\\\Deep\\", true));
    EXPECT_EQ(fReg.CurrentPath(), "Software\\Vantorel\\Test\\Sub\\Deep");
    EXPECT_FALSE(fReg.OpenKey("Missing", false));
    EXPECT_EQ(fReg.CurrentPath(), "Software\\Vantorel\\Test\\Sub\\Deep"); // unchanged on failure
    // A leading backslash makes the path absolute, from the root rather than from the current key.
    ASSERT_TRUE(fReg.OpenKey("\\Software", false));
    EXPECT_EQ(fReg.CurrentPath(), "Software");
    EXPECT_TRUE(fReg.KeyExists("Vantorel\\Test\\Sub"));
    // Test is not a direct child of Software, so a relative lookup from Software finds nothing.
    EXPECT_FALSE(fReg.KeyExists("Test"));
    fReg.CloseKey();
    EXPECT_FALSE(fReg.HasCurrentKey());
    EXPECT_TRUE(fReg.OpenKey("Software\\Vantorel", false)); // from the root when no key is open
}

TEST_F(Registry, TheRootKeyAlwaysExistsAndHoldsValues) {
    // A lone backslash opens the root itself, whose CurrentPath is empty.
    ASSERT_TRUE(fReg.OpenKey("\\", false));
    EXPECT_EQ(fReg.CurrentPath(), "");
    fReg.WriteString("Top", "t");
    EXPECT_EQ(fReg.ReadString("Top"), "t");
    // The Top value is not a key, so the only subkey listed is the Software branch that SetUp
    // made.
    EXPECT_EQ(fReg.GetKeyNames(), QStringList{"Software"});
    // The root cannot be deleted.
    EXPECT_FALSE(fReg.DeleteKey("\\"));
}

TEST_F(Registry, KeyNamesListOnlyDirectSubkeysSortedWithoutRegardToCase) {
    for (const char* key : {"zeta", "Alpha\\Inner", "beta"})
        ASSERT_TRUE(TZRVRegistry().OpenKey(c_TestKey + "\\" + key, true));
    // Sorted without regard to case (Alpha before beta), and Inner is absent because it is a
    // grandchild.
    EXPECT_EQ(fReg.GetKeyNames(), (QStringList{"Alpha", "beta", "zeta"}));
    ASSERT_TRUE(fReg.OpenKey("Alpha", false));
    EXPECT_EQ(fReg.GetKeyNames(), QStringList{"Inner"});
}

TEST_F(Registry, DeleteKeyRemovesSubkeysAndValuesButNotKeysThatShareAPrefix) {
    fReg.WriteInteger("Top", 1);
    // Siblings whose names start with Test, including ones ending in ']' and '.', check that
    // deletion matches the whole key name and not a text prefix.
    for (const char* key : {"Test\\Sub\\Deep", "Test\\Other", "Testing", "Test]", "Test.old"}) {
        TZRVRegistry writer;
        ASSERT_TRUE(writer.OpenKey(QStringLiteral("\\Software\\Vantorel\\") + key, true));
        writer.WriteString("Name", key);
    }
    TZRVRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vantorel", false));
    // The delete ignores case; the second call gives false because the key is gone.
    EXPECT_TRUE(reg.DeleteKey("TEST"));
    EXPECT_FALSE(reg.DeleteKey("Test"));
    EXPECT_FALSE(reg.KeyExists("Test\\Sub\\Deep"));
    // Sorted by character: '.' comes before ']', which comes before 'i', so the survivors are in
    // this order.
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Test.old", "Test]", "Testing"}));
    ASSERT_TRUE(reg.OpenKey("Testing", false));
    EXPECT_EQ(reg.ReadString("Name"), "Testing");

    // A key made again under the same name starts empty.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vantorel\\Test\\Sub\\Deep", true));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vantorel\\Test", false));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

TEST_F(Registry, WritingToAKeyRemovedMeanwhileFails) {
    // Another object deletes the key that fReg holds open.
    ASSERT_TRUE(TZRVRegistry().DeleteKey(c_TestKey));
    // The write raises instead of making the key again, as the KeyExists check that follows
    // confirms.
    EXPECT_THROW(fReg.WriteInteger("Port", 1), ERegistryException);
    EXPECT_FALSE(fReg.KeyExists(c_TestKey));
}

// Opening a key to read one value finds that value at once; the reads then behave as after
// OpenKey, and the value found serves that one name until the object writes or opens a key.
TEST_F(Registry, OpeningAKeyToReadAValueReadsAsOpeningItDoes) {
    fReg.WriteInteger("Port", 8080);
    fReg.WriteString("Name", "poste");
    TZRVRegistry r;
    // The value name is given in other letter case; the key still opens and that value is found.
    ASSERT_TRUE(r.OpenKeyToRead(c_TestKey, "port"));
    EXPECT_EQ(r.CurrentPath(), c_TestKey.mid(1));
    EXPECT_EQ(r.ReadInteger("PORT"), 8080);
    EXPECT_EQ(r.GetDataType("Port"), TZRVRegDataType::rdInteger);
    EXPECT_EQ(r.ReadString("Name"), "poste");
    // fReg changes Port; the OpenKey on r drops the value it had found, so the new one is read.
    fReg.WriteInteger("Port", 9090);
    ASSERT_TRUE(r.OpenKey(c_TestKey, false));
    EXPECT_EQ(r.ReadInteger("Port"), 9090);

    ASSERT_TRUE(r.OpenKeyToRead(c_TestKey, "Port"));
    // A write by r itself replaces the value found, so its own read gives 1.
    r.WriteInteger("Port", 1);
    EXPECT_EQ(r.ReadInteger("Port"), 1);

    ASSERT_TRUE(r.OpenKeyToRead(c_TestKey, "Name"));
    // A value found by the open still keeps its kind, so reading it as an integer raises the type
    // error.
    EXPECT_EQ(Outcome([&] { return QString::number(r.ReadInteger("Name")); }),
              "Invalid data type for 'Name'");
    // A missing value does not make the open fail; reads then behave as for any missing value.
    ASSERT_TRUE(r.OpenKeyToRead(c_TestKey, "Missing"));
    EXPECT_EQ(r.ReadString("Missing"), "");
    EXPECT_EQ(Outcome([&] { return QString::number(r.ReadInteger("Missing")); }),
              "Failed to get data for 'Missing'");

    // An unknown key gives false, leaves the current path as it was, and creates nothing.
    EXPECT_FALSE(r.OpenKeyToRead("\\Software\\Nowhere", "Port"));
    EXPECT_EQ(r.CurrentPath(), c_TestKey.mid(1));
    EXPECT_FALSE(r.KeyExists("\\Software\\Nowhere"));
}

// ---------------------------------------------------------------------------------------------
// Sharing, roots and files

TEST_F(Registry, TwoObjectsSeeEachOthersWritesAtOnce) {
    TZRVRegistry other;
    ASSERT_TRUE(other.OpenKey(c_TestKey, false));
    // Neither object reopens its key between writes and reads.
    fReg.WriteString("Server", "one");
    EXPECT_EQ(other.ReadString("Server"), "one");
    other.WriteString("Server", "two");
    EXPECT_EQ(fReg.ReadString("Server"), "two");
    EXPECT_TRUE(other.DeleteValue("Server"));
    EXPECT_FALSE(fReg.ValueExists("Server"));
}

// Readers keep their file open between reads: what another tool does to the file must show at once.
TEST_F(Registry, ReadersSeeTheFileAsItIsNowWrittenReplacedOrRemovedByAnotherTool) {
    fReg.WriteString("Server", "one");
    ASSERT_EQ(fReg.ReadString("Server"), "one");
    // The store is changed by plain SQL on reg_value, so fReg must not serve a value it remembers.
    ExecOnFile(MachineFile(), "UPDATE reg_value SET data = 'two' WHERE name = 'Server'");
    EXPECT_EQ(fReg.ReadString("Server"), "two");

    // A copy written elsewhere, then moved over the store.
    const QString copy = MachineFile() + QStringLiteral(".new");
    ASSERT_TRUE(QFile::copy(MachineFile(), copy));
    ExecOnFile(copy, "UPDATE reg_value SET data = 'three' WHERE name = 'Server'");
    // rename puts the edited copy in place of the store file, so the file fReg opened earlier is
    // no longer the one at that path.
    ASSERT_EQ(std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(MachineFile()).constData()),
              0);
    EXPECT_EQ(fReg.ReadString("Server"), "three");

    // Once the file is removed, the value is gone, and writing needs the key made again with
    // create set, which starts a fresh store.
    ASSERT_TRUE(QFile::remove(MachineFile()));
    EXPECT_FALSE(fReg.ValueExists("Server"));
    ASSERT_TRUE(fReg.OpenKey(c_TestKey, true)); // the key went with the file
    fReg.WriteString("Server", "four");
    EXPECT_EQ(fReg.ReadString("Server"), "four");
}

TEST_F(Registry, EachRootIsItsOwnFileInTheConfiguredFolder) {
    // The store files are named after the roots and sit in the folder that fTemp configures.
    EXPECT_EQ(MachineFile(), QDir(fTemp.Path()).filePath("machine.db"));
    EXPECT_EQ(TZRVRegistry::StoreFile(TZRVRootKey::HKEY_CURRENT_USER),
              QDir(fTemp.Path()).filePath("user.db"));
    fReg.WriteInteger("Port", 1);
    TZRVRegistry user(TZRVRootKey::HKEY_CURRENT_USER);
    // The user root is another file, so the key made on the machine root is absent there.
    EXPECT_FALSE(user.OpenKey(c_TestKey, false));
    // Changing the root closes the current key.
    fReg.SetRootKey(TZRVRootKey::HKEY_CURRENT_USER);
    EXPECT_FALSE(fReg.HasCurrentKey());
    // Changing the root leaves the machine file where it was.
    EXPECT_TRUE(QFile::exists(MachineFile()));
}

TEST(RegistryFiles, ReadingCreatesNothingAndWritingCreatesTheFolder) {
    QTemporaryDir parent;
    const QString folder = parent.filePath("deeper/registry");
    // Points ZRV_REGISTRY_DIR at a folder two levels below one that exists, for this test.
    zrvtest::ScopedEnv env("ZRV_REGISTRY_DIR", folder);
    TZRVRegistry reg;
    // Lookups without create fail, and none of them makes a folder or a file.
    EXPECT_FALSE(reg.OpenKey("\\Software", false));
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    EXPECT_FALSE(QDir(folder).exists());
    // The first create makes the whole folder chain and the machine store.
    ASSERT_TRUE(reg.OpenKey("\\Software", true));
    EXPECT_TRUE(QFile::exists(folder + "/machine.db"));
}

TEST(RegistryFiles, AStoreThatCannotBeCreatedGivesFalseAndFailedWrites) {
    QTemporaryDir parent;
    const QString blocker = parent.filePath("file");
    ASSERT_TRUE(zrvtest::WriteFile(blocker, "not a folder"));
    // The folder is set below a plain file, so it can never be made.
    zrvtest::ScopedEnv env("ZRV_REGISTRY_DIR", blocker + "/registry");
    TZRVRegistry reg;
    EXPECT_FALSE(reg.OpenKey(c_TestKey, true));
    // A missing store gives false for deletion, not an exception.
    EXPECT_FALSE(reg.DeleteKey(c_TestKey));
    EXPECT_THROW(reg.WriteInteger("Port", 1), ERegistryException);
}

TEST_F(Registry, AReadOnlyFolderCanBeReadButNotWritten) {
    fReg.WriteInteger("Port", 1);
    // Owner and group may read and enter the folder but not write in it.
    const QFile::Permissions readOnly =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(fTemp.Path(), readOnly));
    ASSERT_TRUE(QFile::setPermissions(MachineFile(), QFile::ReadOwner));
    // An empty result is required before the checks run as the other user.
    ASSERT_EQ(zrvtest::GiveToUnprivileged(fTemp.Path()).toStdString(), "");
    // The checks run as another user, since a privileged process could ignore the permissions;
    // failures are collected as text and returned rather than asserted inside.
    const QString failure = zrvtest::RunAsUnprivileged([&] {
        // True when the write raised any registry exception.
        const auto raises = [](const std::function<void()>& aWrite) {
            return Outcome([&] {
                       aWrite();
                       return QString();
                   }) != QString();
        };
        zrvtest::Failures failures;
        // A direct file creation checks that the folder really refuses writes before the registry
        // is tried.
        failures.Expect(!QFile(fTemp.Path() + "/probe").open(QIODevice::WriteOnly),
                        "the folder cannot be written");
        TZRVRegistry reg;
        failures.Expect(reg.OpenKey(c_TestKey, false), "the key opens");
        failures.Expect(reg.ReadInteger("Port") == 1, "its value is read");
        failures.Expect(!reg.OpenKey("\\Software\\New", true), "no key is made");
        failures.Expect(raises([&] { reg.WriteInteger("Port", 2); }), "a write raises");
        failures.Expect(!reg.DeleteValue("Port"), "no value is deleted");
        failures.Expect(!reg.DeleteKey(c_TestKey), "no key is deleted");
        // Write permission is given back to the folder before the last read, which must still find
        // the value unchanged.
        QFile::setPermissions(fTemp.Path(), readOnly | QFile::WriteOwner);
        failures.Expect(reg.ReadInteger("Port") == 1, "the value is still there");
        return failures.Text();
    });
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

TEST_F(Registry, ACorruptStoreIsNeitherReadNorTouched) {
    // Text repeated 200 times, so the file is not empty and is not a database.
    const QByteArray garbage = QByteArray("this is not a database").repeated(200);
    ASSERT_TRUE(zrvtest::WriteFile(MachineFile(), garbage));
    TZRVRegistry reg;
    // Neither opening nor creating succeeds on it.
    EXPECT_FALSE(reg.OpenKey(c_TestKey, false));
    EXPECT_FALSE(reg.OpenKey(c_TestKey, true));
    // fReg's key is on the same file, so its lookups find nothing and its reads and writes fail.
    EXPECT_FALSE(fReg.KeyExists(c_TestKey));
    EXPECT_FALSE(fReg.ValueExists("Port"));
    EXPECT_TRUE(fReg.GetValueNames().isEmpty());
    EXPECT_EQ(Outcome([&] { return fReg.ReadString("Port"); }), "Failed to get data for 'Port'");
    EXPECT_THROW(fReg.WriteInteger("Port", 1), ERegistryException);
    EXPECT_FALSE(fReg.DeleteKey(c_TestKey));
    // The file's bytes are unchanged: nothing wrote to it or replaced it.
    EXPECT_EQ(zrvtest::ReadFile(MachineFile()), garbage);
}

TEST_F(Registry, AStoreOfAnotherFormatIsNotOpened) {
    // A different user_version marks the file as another format, which is refused for reading and
    // for creating alike.
    ExecOnFile(MachineFile(), "PRAGMA user_version = 7");
    EXPECT_FALSE(TZRVRegistry().OpenKey(c_TestKey, false));
    EXPECT_FALSE(TZRVRegistry().OpenKey(c_TestKey, true));
}

TEST_F(Registry, ValuesWrittenBadlyByAnotherToolAreOfAnotherKind) {
    fReg.WriteInteger("Text", 1);
    fReg.WriteInteger("Huge", 1);
    fReg.WriteInteger("Odd", 1);
    // Raw SQL puts text into one integer value, a number too large for an int into another, and an
    // unknown kind code into a third.
    ExecOnFile(MachineFile(), "UPDATE reg_value SET data = 'abc' WHERE name = 'Text';"
                              "UPDATE reg_value SET data = 4294967296 WHERE name = 'Huge';"
                              "UPDATE reg_value SET kind = 99 WHERE name = 'Odd';");
    EXPECT_EQ(Outcome([&] { return QString::number(fReg.ReadInteger("Text")); }),
              "Invalid data type for 'Text'");
    EXPECT_EQ(Outcome([&] { return QString::number(fReg.ReadInteger("Huge")); }),
              "Invalid data type for 'Huge'");
    // An unknown kind reads as rdUnknown; unlike a missing value, ReadString then raises the type
    // error rather than giving an empty string.
    EXPECT_EQ(fReg.GetDataType("Odd"), TZRVRegDataType::rdUnknown);
    EXPECT_EQ(Outcome([&] { return fReg.ReadString("Odd"); }), "Invalid data type for 'Odd'");
}

TEST_F(Registry, AnEmptyStoreFileReadsAsEmptyAndIsSetUpByTheFirstWrite) {
    ASSERT_TRUE(zrvtest::WriteFile(MachineFile(), QByteArray()));
    TZRVRegistry reg;
    // A zero-byte file does not open without create; with create it is set up and then stores
    // values.
    EXPECT_FALSE(reg.OpenKey(c_TestKey, false));
    ASSERT_TRUE(reg.OpenKey(c_TestKey, true));
    reg.WriteInteger("Port", 3);
    EXPECT_EQ(reg.ReadInteger("Port"), 3);
}

} // namespace

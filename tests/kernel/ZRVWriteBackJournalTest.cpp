// A session's last write-back that the database refuses (another process holds it locked) is kept
// and lands once the database takes it again, in the same server or in the next one started on the
// same file; a journal that already landed is not written twice. A refused write-back holds back
// only the later ones of its session: the other sessions' land meanwhile.

#include "ZRVServerTestFixture.h"

#include "support/Files.h"
#include "support/TempDirs.h"

#include "ZRVWriteBackJournal.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

using namespace zrvtest;

namespace {

class WriteBackJournal : public ServerTest {
protected:
    void SetUp() override {
        fDb.SetBusyTimeout(10); // a refusal comes at once while the lock is held
        ServerTest::SetUp();
        fServer->WriteBacks()->SetRetryInterval(20);
        AddTicket(c_Code);
    }
    // A customer of the ticket aCode at the workstation aMachine, on the server's slot aSlot, with
    // the session started.
    std::unique_ptr<Workstation> OpenTicket(const QString& aCode, const QString& aMachine, uint8_t aSlot) {
        auto ws = Join(aMachine);
        ws->User().OpenTicket(aCode);
        EXPECT_EQ(ws->Outcome("Open"), "Open");
        StartSession(*ws, aSlot);
        return ws;
    }
    // The customer used 2 600 s of the ticket and logged out while the database was locked.
    QString LogOutWhileLocked() {
        auto ws = OpenTicket(c_Code, QStringLiteral("PC01"), 1);
        const QString token = Slot(1)->UserConnection()->SessionToken();
        Lock();
        ws->Session().Credit()->SetCreditValue(1000);
        ws->User().Close();
        EXPECT_TRUE(WaitUntil([&] { return !Slot(1)->UserConnection()->Connected(); }));
        return token;
    }
    uint32_t StoredCredit(const QString& aCode = c_Code) {
        return fDb.ReadTicket(uint32_t(fDb.TicketExists(aCode)))->Credit();
    }
    // Another process holds the row of the ticket aCode: the database refuses every change to it,
    // and only to it, until it is released.
    void HoldTicket(const QString& aCode) {
        RunElsewhere(
            QStringLiteral("CREATE TRIGGER held_%1 BEFORE UPDATE ON tblTickets WHEN OLD.Ticket_ID = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'row held'); END")
                .arg(fDb.TicketExists(aCode)));
    }
    void ReleaseTicket(const QString& aCode) {
        RunElsewhere(QStringLiteral("DROP TRIGGER held_%1").arg(fDb.TicketExists(aCode)));
    }
    // Runs aStatement on a connection of another process, which waits for the server's writes.
    void RunElsewhere(const QString& aStatement) {
        const QString name = QStringLiteral("elsewhere");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(fDb.DBName());
            EXPECT_TRUE(other.open() && QSqlQuery(other).exec(aStatement)) << aStatement.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QString Log() const { return QString::fromUtf8(ReadFile(fLogger.LogFile())); }
    // Waits until the write-backs were refused twice more, by the counted messages.
    static bool RefusedTwiceMore(const std::function<qsizetype()>& aRefusals) {
        const qsizetype before = aRefusals();
        return WaitUntil([&] { return aRefusals() >= before + 2; });
    }
    const QString c_Kept = QStringLiteral("Session write-back kept to try again");
    QString Journal() const { return TZRVWriteBackJournal::FileFor(fDb.DBName()); }

    static inline const QString c_Code = QStringLiteral("JOURNAL1");
    static inline const QString c_Other = QStringLiteral("JOURNAL2");
};

TEST_F(WriteBackJournal, ALogoutTheDatabaseRefusesLandsOnceTheLockIsGone) {
    const QString token = LogOutWhileLocked();
    // The session's last report and its logout: the logout joins the report unless the report
    // was already on its way.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(Journal()); }));
    const qsizetype kept = fServer->WriteBacks()->Pending();
    EXPECT_GE(kept, 1);
    EXPECT_LE(kept, 2);
    ASSERT_TRUE(RefusedTwiceMore([this] { return Log().count(c_Kept); })); // retried meanwhile
    EXPECT_EQ(fServer->WriteBacks()->Pending(), kept);

    Unlock();
    ASSERT_TRUE(WaitUntil([&] { return fServer->WriteBacks()->Pending() == 0; }));
    EXPECT_EQ(StoredCredit(), 1000u);
    EXPECT_FALSE(fDb.ReadSession(token).has_value());
    EXPECT_FALSE(QFile::exists(Journal()));
    EXPECT_TRUE(Log().contains(c_Kept));
}

TEST_F(WriteBackJournal, TheJournalOutlivesTheServerAndLandsOnlyOnce) {
    const QString token = LogOutWhileLocked();
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Journal()); }));
    fServer.reset();
    ASSERT_TRUE(WaitUntil([&] { return fWorker->Idle(); })); // a retry on its way is refused
    Unlock();
    ASSERT_TRUE(QFile::exists(Journal()));
    QFile::copy(Journal(), Journal() + QStringLiteral(".copy"));
    EXPECT_EQ(StoredCredit(), 3600u);

    StartServer();
    ASSERT_TRUE(DataBaseSettled());
    EXPECT_EQ(StoredCredit(), 1000u);
    EXPECT_FALSE(fDb.ReadSession(token).has_value());
    EXPECT_FALSE(QFile::exists(Journal()));

    // The same journal again, as if the server had stopped before it could remove it.
    fServer.reset();
    ASSERT_TRUE(QFile::rename(Journal() + QStringLiteral(".copy"), Journal()));
    StartServer();
    ASSERT_TRUE(DataBaseSettled());
    EXPECT_EQ(StoredCredit(), 1000u);
    EXPECT_FALSE(QFile::exists(Journal()));
}

// The database refuses one session's write-back (its ticket's row is held by another process): it is
// tried again while the other session's reports land at once, and lands once the row is free.
TEST_F(WriteBackJournal, ARefusedWriteBackHoldsBackOnlyItsSession) {
    AddTicket(c_Other);
    auto held = OpenTicket(c_Code, QStringLiteral("PC01"), 1);
    auto free = OpenTicket(c_Other, QStringLiteral("PC02"), 2);
    const auto refusals = [this] { return Log().count(c_Kept); };
    HoldTicket(c_Code);
    held->Session().Credit()->SetCreditValue(1000);
    held->User().UpdateSession();
    ASSERT_TRUE(WaitUntil([&] { return refusals() >= 1; }));

    for (const uint32_t credit : {2000u, 1500u}) {
        free->Session().Credit()->SetCreditValue(credit);
        free->User().UpdateSession();
        ASSERT_TRUE(WaitUntil([&] { return StoredCredit(c_Other) == credit; }));
    }
    ASSERT_TRUE(RefusedTwiceMore(refusals)); // tried again meanwhile
    EXPECT_EQ(fServer->WriteBacks()->Pending(), 1);
    EXPECT_EQ(StoredCredit(), 3600u);
    EXPECT_TRUE(QFile::exists(Journal()));

    ReleaseTicket(c_Code);
    ASSERT_TRUE(WaitUntil([&] { return fServer->WriteBacks()->Pending() == 0; }));
    EXPECT_EQ(StoredCredit(), 1000u);
    EXPECT_EQ(StoredCredit(c_Other), 1500u);
    EXPECT_FALSE(QFile::exists(Journal()));
}

TEST_F(WriteBackJournal, DamagedLinesAreDroppedWithALogLine) {
    fServer.reset();
    QFile journal(Journal());
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write("ZRVWRITEBACKS 1\n"
                  "garbage\n"
                  "tok\t2\t1\t0\t10\t5\t0\t46000\t-5\t5\t1\n"        // a field missing
                  "tok\t9\t1\t0\t10\t5\t0\t46000\t-5\t5\t1\t1\n"     // no such session type
                  "tok\t2\tone\t0\t10\t5\t0\t46000\t-5\t5\t1\t1\n"); // not a number
    journal.close();
    StartServer();
    EXPECT_EQ(fServer->WriteBacks()->Pending(), 0);
    EXPECT_FALSE(QFile::exists(Journal()));
    EXPECT_EQ(Log().count("Damaged line of the session write-back journal dropped"), 4);
    EXPECT_EQ(StoredCredit(), 3600u);
}

// A journal of its own on the fixture's database worker, its errors collected.
class WriteBackJournalAlone : public WriteBackJournal {
protected:
    std::unique_ptr<TZRVWriteBackJournal> NewJournal() {
        auto journal = std::make_unique<TZRVWriteBackJournal>();
        journal->SetDataBase(fWorker.get());
        journal->SetRetryInterval(20);
        journal->SetOnError([this](const QString& aError) { fErrors << aError; });
        return journal;
    }
    // A journal alone, started, over two sessions tok1 and tok2 on two tickets.
    std::unique_ptr<TZRVWriteBackJournal> TwoSessions() {
        fServer.reset();
        AddTicket(c_Other);
        AddSession(QStringLiteral("tok1"));
        AddSession(QStringLiteral("tok2"), c_Other);
        auto journal = NewJournal();
        journal->Start();
        return journal;
    }
    // The same, the first ticket refusing every write.
    std::unique_ptr<TZRVWriteBackJournal> TwoSessionsOneHeld() {
        auto journal = TwoSessions();
        HoldTicket(c_Code);
        return journal;
    }
    // A write-back of the session aToken that has used aUsed seconds of the ticket aCode in all,
    // aChange since the last one.
    TZRVWriteBack Work(const QString& aToken, uint32_t aUsed, qint64 aChange, bool aEnd = false,
                       const QString& aCode = c_Code) {
        TZRVWriteBack work;
        work.Row.Token = aToken;
        work.Row.SessionType = stTicket;
        work.Row.RecordID = uint32_t(fDb.TicketExists(aCode));
        work.Row.Credit = uint32_t(3600 - aUsed);
        work.Row.Used = aUsed;
        work.Row.StartDate = 46000;
        work.Change = aChange;
        work.Used = uint32_t(-aChange);
        work.EndSession = aEnd;
        return work;
    }
    // The session aToken of the ticket aCode, open in the database.
    void AddSession(const QString& aToken, const QString& aCode = c_Code) {
        TZRVSessionRow row = Work(aToken, 0, 0, false, aCode).Row;
        row.StartDate = 0;
        fDb.AddSession(row);
    }
    // The database work posted so far is done and its outcomes handled.
    bool Settled() {
        if (!WaitUntil([&] { return fWorker->Idle(); }))
            return false;
        RunDeferredCalls();
        return true;
    }
    static ino_t Inode(const QString& aFile) {
        struct stat info = {};
        return stat(QFile::encodeName(aFile).constData(), &info) == 0 ? info.st_ino : 0;
    }

    QStringList fErrors;
};

// While the database refuses, a change to what waits is one line appended to the journal, and a
// refused retry writes nothing; the next server replays the lines.
TEST_F(WriteBackJournalAlone, ChangesAreAppendedAndReplayedByTheNextServer) {
    fServer.reset();
    AddSession(QStringLiteral("tok1"));
    auto journal = NewJournal();
    journal->Start();
    Lock();
    journal->Write(Work(QStringLiteral("tok1"), 100, -100));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Journal()); }));
    // No retry leaves while the next change comes, so that it finds the first one waiting.
    journal->SetRetryInterval(600000);
    ASSERT_TRUE(Settled());
    const QByteArray first = ReadFile(Journal());
    const ino_t inode = Inode(Journal());

    journal->Write(Work(QStringLiteral("tok1"), 300, -200, true)); // joins the one waiting
    const QByteArray joined = ReadFile(Journal());
    EXPECT_TRUE(joined.startsWith(first));
    EXPECT_EQ(joined.count('\n'), first.count('\n') + 1);
    EXPECT_EQ(Inode(Journal()), inode);
    journal->SetRetryInterval(20);
    ASSERT_TRUE(RefusedTwiceMore([this] { return fErrors.filter(c_Kept).size(); }));
    EXPECT_EQ(ReadFile(Journal()), joined);
    EXPECT_EQ(journal->Pending(), 1);

    ASSERT_TRUE(WaitUntil([&] { return fWorker->Idle(); }));
    journal.reset();
    EXPECT_EQ(ReadFile(Journal()), joined);
    Unlock();
    journal = NewJournal();
    journal->Start();
    ASSERT_TRUE(WaitUntil([&] { return journal->Pending() == 0; }));
    EXPECT_EQ(StoredCredit(), 3300u);
    EXPECT_FALSE(fDb.ReadSession(QStringLiteral("tok1")).has_value());
    EXPECT_FALSE(QFile::exists(Journal()));
    EXPECT_TRUE(fErrors.filter(QStringLiteral("Damaged")).isEmpty()) << fErrors.join('\n').toStdString();
}

// A session's later write-back never lands before its earlier one, which would then find its use
// written and be left out; the other sessions' pass them both.
TEST_F(WriteBackJournalAlone, ASessionsWriteBacksLandInTheirOrder) {
    auto journal = TwoSessionsOneHeld();
    journal->Write(Work(QStringLiteral("tok1"), 100, -100));
    journal->Write(Work(QStringLiteral("tok1"), 300, -200)); // the first is on its way: kept behind it
    ASSERT_TRUE(WaitUntil([&] { return !fErrors.filter(c_Kept).isEmpty(); }));
    journal->Write(Work(QStringLiteral("tok1"), 600, -300, true)); // joins the second
    EXPECT_EQ(journal->Pending(), 2);

    journal->Write(Work(QStringLiteral("tok2"), 50, -50, false, c_Other));
    ASSERT_TRUE(WaitUntil([&] { return StoredCredit(c_Other) == 3550u; }));
    ASSERT_TRUE(RefusedTwiceMore([this] { return fErrors.filter(c_Kept).size(); }));
    EXPECT_EQ(journal->Pending(), 2);
    EXPECT_EQ(StoredCredit(), 3600u);

    ReleaseTicket(c_Code);
    ASSERT_TRUE(WaitUntil([&] { return journal->Pending() == 0; }));
    EXPECT_EQ(StoredCredit(), 3000u);
    EXPECT_FALSE(fDb.ReadSession(QStringLiteral("tok1")).has_value());
    EXPECT_FALSE(QFile::exists(Journal()));
}

// A server stops once its journal is settled: the write-backs queued behind the one on its way have
// landed, and one the database refuses waits in the journal's file for its retry.
TEST_F(WriteBackJournalAlone, ItIsSettledOnlyOnceWhatFollowsTheWriteBackOnItsWayHasLanded) {
    auto journal = TwoSessions();
    journal->Write(Work(QStringLiteral("tok1"), 100, -100));
    journal->Write(Work(QStringLiteral("tok2"), 50, -50, true, c_Other)); // behind the first
    EXPECT_FALSE(journal->Settled());
    bool settled = false;
    journal->WhenSettled([&] { settled = true; });
    ASSERT_TRUE(WaitUntil([&] { return settled; }));
    EXPECT_EQ(journal->Pending(), 0);
    EXPECT_EQ(StoredCredit(c_Other), 3550u);
    EXPECT_EQ(StoredCredit(), 3500u);

    HoldTicket(c_Code);
    journal->Write(Work(QStringLiteral("tok1"), 300, -200));
    settled = false;
    journal->WhenSettled([&] { settled = true; });
    ASSERT_TRUE(WaitUntil([&] { return settled; })); // kept for a retry, in the file
    EXPECT_EQ(journal->Pending(), 1);
    EXPECT_TRUE(QFile::exists(Journal()));
    ReleaseTicket(c_Code);
}

// The journal names the session of each write-back landed: the next journal on the file finds
// exactly what waits though the write-backs landed out of their order.
TEST_F(WriteBackJournalAlone, LandingsOutOfOrderAreReplayed) {
    auto journal = TwoSessionsOneHeld();
    journal->Write(Work(QStringLiteral("tok1"), 100, -100));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Journal()); }));
    // No retry leaves while the later changes come, so that the second one of tok1 joins the first.
    journal->SetRetryInterval(600000);
    ASSERT_TRUE(Settled());

    journal->Write(Work(QStringLiteral("tok2"), 50, -50, false, c_Other)); // lands before tok1's
    ASSERT_TRUE(WaitUntil([&] { return StoredCredit(c_Other) == 3550u; }));
    ASSERT_TRUE(Settled());
    journal->Write(Work(QStringLiteral("tok2"), 80, -30, true, c_Other));
    ASSERT_TRUE(WaitUntil([&] { return !fDb.ReadSession(QStringLiteral("tok2")).has_value(); }));
    ASSERT_TRUE(Settled());
    journal->Write(Work(QStringLiteral("tok1"), 300, -200, true));
    EXPECT_EQ(journal->Pending(), 1);
    journal.reset();
    const QByteArray lines = ReadFile(Journal());
    EXPECT_TRUE(lines.startsWith("ZRVWRITEBACKS 3\n+\ttok1\t")) << lines.toStdString();
    EXPECT_EQ(lines.count("\n-\ttok2\n"), 2) << lines.toStdString();
    EXPECT_TRUE(lines.contains("\n=\ttok1\t")) << lines.toStdString();

    journal = NewJournal();
    journal->Start();
    EXPECT_EQ(journal->Pending(), 1);
    EXPECT_TRUE(fErrors.filter(QStringLiteral("Damaged")).isEmpty()) << fErrors.join('\n').toStdString();
    ReleaseTicket(c_Code);
    ASSERT_TRUE(WaitUntil([&] { return journal->Pending() == 0; }));
    EXPECT_EQ(StoredCredit(), 3300u);
    EXPECT_EQ(StoredCredit(c_Other), 3520u);
    EXPECT_FALSE(fDb.ReadSession(QStringLiteral("tok1")).has_value());
    EXPECT_FALSE(QFile::exists(Journal()));
}

TEST_F(WriteBackJournalAlone, ReplaysItsLinesAndDropsDamagedOnes) {
    fServer.reset();
    const QByteArray a = "tok1\t2\t1\t0\t3500\t100\t0\t46000\t-100\t100\t1\t0";
    const QByteArray b = "tok2\t2\t1\t0\t3400\t200\t0\t46000\t-200\t200\t1\t1";
    const QByteArray a2 = "tok1\t2\t1\t0\t3300\t300\t0\t46000\t-300\t300\t1\t1";
    struct Case {
        QByteArray Text;
        qsizetype Pending;
        qsizetype Damaged;
    } cases[] = {
        // Landings and joins name their session.
        {"ZRVWRITEBACKS 3\n+\t" + a + "\n+\t" + b + "\n-\ttok2\n-\ttok2\n", 1, 1}, // tok2 landed once
        {"ZRVWRITEBACKS 3\n+\t" + a + "\n+\t" + b + "\n-\ttok1\n=\t" + a2 + "\n", 1, 1},
        {"ZRVWRITEBACKS 3\n+\t" + a + "\n+\t" + b + "\n=\t" + a2 + "\n-\ttok1\n-\ttok2\n", 0, 0},
        {"ZRVWRITEBACKS 3\n+\t" + a + "\n=\t" + b + "\n-\n", 1, 2}, // no tok2 to join, no session named
        // An earlier server's journal: its write-backs landed in their order.
        {"ZRVWRITEBACKS 2\n+\t" + a + "\n+\t" + b + "\n-\n", 1, 0},
        {"ZRVWRITEBACKS 2\n+\t" + a + "\n+\t" + b + "\n-\ttok2\n", 2, 1},
        {"ZRVWRITEBACKS 2\n+\t" + a + "\n=\t" + b + "\n", 1, 0},
        {"ZRVWRITEBACKS 2\n+\t" + a + "\n+\t" + b.left(20), 1, 1},  // cut short as it was written
        {"ZRVWRITEBACKS 2\n-\n=\t" + a + "\n+\t" + b + "\n", 1, 2}, // nothing waiting to land or join
        {"ZRVWRITEBACKS 2\n" + a + "\n*\t" + b + "\n", 0, 2},
        {"ZRVWRITEBACKS 1\n" + a + "\n" + b + "\n", 2, 0}, // an earlier server's journal
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFile(Journal(), c.Text));
        fErrors.clear();
        auto journal = NewJournal();
        journal->Start(); // what lands is known once the event loop runs again
        EXPECT_EQ(journal->Pending(), c.Pending) << c.Text.toStdString();
        EXPECT_EQ(fErrors.filter(QStringLiteral("Damaged")).size(), c.Damaged) << c.Text.toStdString();
        ASSERT_TRUE(WaitUntil([&] { return fWorker->Idle(); }));
        journal.reset();
        QFile::remove(Journal());
    }
}

TEST(WriteBackJournalFile, IsBesideAFileAndInTheDataFolderForAPostgreSqlDatabase) {
    const zrvtest::TempDataDir data;
    EXPECT_EQ(TZRVWriteBackJournal::FileFor(QStringLiteral("/data/cafe.db")), "/data/cafe.db-writebacks");
    EXPECT_EQ(TZRVWriteBackJournal::FileFor(QStringLiteral("postgresql://zrv@db.lan:5433/café/../x")),
              data.File(QStringLiteral("postgresql-db.lan-5433-café_.._x-writebacks")));
    EXPECT_EQ(TZRVWriteBackJournal::FileFor(QStringLiteral("postgresql://zrv@db.lan/cafe")),
              data.File(QStringLiteral("postgresql-db.lan-5432-cafe-writebacks")));
}

} // namespace

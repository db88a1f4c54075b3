// The database worker: works run on its own thread in the order they were posted, with its own
// connection; outcomes come back on the asking object's thread, or not at all when it has gone;
// what a work raises comes back as a failure; a work that could not start in time is not run; a
// stop finishes the work in hand and runs nothing more.

#include "ZRVDataBaseWorker.h"
#include "ZRVUserAccount.h"

#include "support/EventLoop.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <future>

using namespace zrvtest;

namespace {

// Each test gets a fresh database file in its own temporary directory, opened through the
// fixture's connection, and a worker already started on it.
class DataBaseWorker : public ::testing::Test {
protected:
    // The database is opened before the worker is given it, and a failed open stops the test here.
    void SetUp() override {
        fDb.SetDBName(fDir.filePath(QStringLiteral("cafe.db")));
        ASSERT_TRUE(fDb.Open());
        fWorker.SetDataBase(fDb);
        fWorker.Start();
    }

    // A work that holds the worker until the test lets it go.
    void Hold() {
        // Posting this first makes every later work queue behind it, so a test can act while those
        // works are still waiting.
        fWorker.Post(
            &fContext,
            [released = fRelease.get_future().share()](TZRVDataBase&) {
                released.wait();
                return true;
            },
            [](TZRVDataBaseOutcome<bool>) {});
    }
    // A promise takes one value only, so each test may call Release just once.
    void Release() { fRelease.set_value(); }

    QTemporaryDir fDir;
    TZRVDataBase fDb;
    TZRVDataBaseWorker fWorker;
    QObject fContext;
    std::promise<void> fRelease;
};

// Five works are posted at once, each returning its own index and the connection name it saw, so
// order, thread and connection are checked together.
TEST_F(DataBaseWorker, WorksRunInOrderOnTheWorkerWithItsOwnConnection) {
    QList<int> order;
    QList<QThread*> ranOn;
    QList<QThread*> answeredOn;
    for (int i = 0; i < 5; ++i)
        fWorker.Post(
            &fContext,
            [i, &ranOn](TZRVDataBase& aDb) {
                ranOn << QThread::currentThread();
                return std::make_pair(i, aDb.ADOConnection());
            },
            [&](TZRVDataBaseOutcome<std::pair<int, QString>> aOutcome) {
                answeredOn << QThread::currentThread();
                ASSERT_TRUE(aOutcome.Ok());
                order << aOutcome.Value->first;
                // A name unlike the fixture's shows the worker opened a connection of its own.
                EXPECT_NE(aOutcome.Value->second, fDb.ADOConnection());
            });
    // The outcomes run on this thread, so this wait must let them through; the test fails if five
    // never arrive.
    ASSERT_TRUE(WaitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, QList<int>({0, 1, 2, 3, 4}));
    EXPECT_NE(ranOn.first(), QThread::currentThread());
    // All five ran on one and the same thread.
    EXPECT_EQ(ranOn.count(ranOn.first()), 5);
    EXPECT_EQ(answeredOn.count(QThread::currentThread()), 5);
}

// The account is written through the fixture's connection and then looked up through the worker's,
// so both must reach the same file.
TEST_F(DataBaseWorker, TheWorkSeesTheSameFile) {
    TZRVUserAccount account;
    account.SetAccountName(QStringLiteral("alice"));
    account.Group()->SetGroupID(1);
    account.SecretQuestion()->SetQuestion(QStringLiteral("Ville natale ?"));
    ASSERT_TRUE(fDb.AddAccount(&account));
    std::optional<int> found;
    fWorker.Post(
        &fContext, [](TZRVDataBase& aDb) { return aDb.AccountExists(QStringLiteral("alice")); },
        [&](TZRVDataBaseOutcome<int> aOutcome) { found = aOutcome.Value; });
    ASSERT_TRUE(WaitUntil([&] { return found.has_value(); }));
    // The lookup here yields the new account's ID, so a match means the worker read the row just
    // written.
    EXPECT_EQ(*found, int(account.AccountID()));
}

TEST_F(DataBaseWorker, AnOutcomeIsDroppedWhenItsContextHasGone) {
    // The held work keeps the next work queued until its context has been destroyed.
    Hold();
    auto context = std::make_unique<QObject>();
    bool answered = false;
    bool ran = false;
    fWorker.Post(
        context.get(),
        [&ran](TZRVDataBase&) {
            ran = true;
            return 1;
        },
        [&](TZRVDataBaseOutcome<int>) { answered = true; });
    // The context is gone before its work can start.
    context.reset();
    Release();
    ASSERT_TRUE(WaitUntil([&] { return fWorker.Idle(); }));
    RunDeferredCalls(); // an outcome is handed over before its work counts as done
    // The work still runs; only its outcome is dropped.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(answered);
}

TEST_F(DataBaseWorker, WhatAWorkRaisesComesBackAsAFailure) {
    // Each case pairs a work with text its failure message must contain: an EZRVError gives its
    // own message, bad SQL gives the database's error, and anything else gives a generic message.
    const struct {
        std::function<int(TZRVDataBase&)> Work;
        QString Error;
    } cases[] = {
        {[](TZRVDataBase&) -> int { throw EZRVError(QStringLiteral("refused")); }, "refused"},
        {[](TZRVDataBase& aDb) { return aDb.ExecuteSQLAction(QStringLiteral("NOT SQL")); }, "syntax error"},
        {[](TZRVDataBase&) -> int { throw 42; }, "Unknown error"},
    };
    for (const auto& c : cases) {
        std::optional<TZRVDataBaseOutcome<int>> outcome;
        fWorker.Post(&fContext, c.Work, [&](TZRVDataBaseOutcome<int> aOutcome) { outcome = aOutcome; });
        ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->Ok());
        // These works did start in time, so they are not marked late, only failed.
        EXPECT_FALSE(outcome->Late);
        EXPECT_TRUE(outcome->Error.contains(c.Error)) << outcome->Error.toStdString();
    }
    // The worker goes on.
    std::optional<int> value;
    fWorker.Post(
        &fContext, [](TZRVDataBase&) { return 7; },
        [&](TZRVDataBaseOutcome<int> aOutcome) { value = aOutcome.Value; });
    ASSERT_TRUE(WaitUntil([&] { return value.has_value(); }));
    EXPECT_EQ(*value, 7);
}

TEST_F(DataBaseWorker, AWorkThatCannotStartInTimeIsNotRun) {
    // A deadline of 30, which the held work below is made to outlast.
    fWorker.SetDeadline(30);
    Hold();
    bool ran = false;
    std::optional<TZRVDataBaseOutcome<int>> outcome;
    fWorker.Post(
        &fContext,
        [&ran](TZRVDataBase&) {
            ran = true;
            return 1;
        },
        [&](TZRVDataBaseOutcome<int> aOutcome) { outcome = aOutcome; });
    // Events run for 60, past the deadline, while the second work is still queued behind the held
    // one.
    RunEventsFor(60);
    Release();
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(outcome->Late);
    EXPECT_FALSE(outcome->Ok());
    EXPECT_EQ(outcome->Error, TZRVDataBaseWorker::c_NotServedInTime);
}

TEST_F(DataBaseWorker, AStopFinishesTheWorkInHandAndRunsNothingMore) {
    // Atomics, since these flags are written on the worker's thread and read here without an
    // outcome in between.
    std::atomic<bool> inHand = false;
    std::atomic<bool> finished = false;
    std::atomic<bool> ranLater = false;
    fWorker.Post(
        &fContext,
        [&](TZRVDataBase&) {
            inHand = true;
            while (!QThread::currentThread()->isInterruptionRequested()) // held until the stop starts
                QThread::yieldCurrentThread();
            finished = true;
            return 1;
        },
        [](TZRVDataBaseOutcome<int>) {});
    for (int i = 0; i < 3; ++i)
        fWorker.Post(
            &fContext,
            [&](TZRVDataBase&) {
                ranLater = true;
                return 1;
            },
            [](TZRVDataBaseOutcome<int>) {});
    ASSERT_TRUE(WaitUntil([&] { return inHand.load(); }));
    // The work in hand spins until Stop requests an interruption, so Stop must wait for it to
    // finish before the checks below hold.
    fWorker.Stop();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(ranLater);
    EXPECT_FALSE(fWorker.Running());
    EXPECT_TRUE(fWorker.Idle());

    // Posted to a stopped worker: not run, and told so.
    std::optional<TZRVDataBaseOutcome<int>> outcome;
    fWorker.Post(
        &fContext, [](TZRVDataBase&) { return 1; },
        [&](TZRVDataBaseOutcome<int> aOutcome) { outcome = aOutcome; });
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
    // A work given to a stopped worker is answered as late rather than dropped.
    EXPECT_TRUE(outcome->Late);
}

TEST_F(DataBaseWorker, ADataBaseThatDoesNotOpenFailsEachWorkWithItsReason) {
    // The worker is stopped before its database is swapped and started again.
    fWorker.Stop();
    TZRVDataBase wrong;
    // A copy of the working settings with only the password changed, so the open fails.
    wrong.Assign(fDb);
    wrong.SetPassword(QStringLiteral("not the one"));
    fWorker.SetDataBase(wrong);
    fWorker.Start();
    std::optional<TZRVDataBaseOutcome<int>> outcome;
    fWorker.Post(
        &fContext, [](TZRVDataBase&) { return 1; },
        [&](TZRVDataBaseOutcome<int> aOutcome) { outcome = aOutcome; });
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->Ok());
    // The work was taken in time and failed at opening, so it is not late, and the failure carries
    // a reason.
    EXPECT_FALSE(outcome->Late);
    EXPECT_FALSE(outcome->Error.isEmpty());
}

} // namespace

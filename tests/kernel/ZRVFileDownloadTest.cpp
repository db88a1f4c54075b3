// Fetching one file over HTTP from a local server: the file lands whole or not at all, the event
// loop runs during the transfer, redirects are followed, and the events come in their order.

#include "ZRVFileDownload.h"

#include "support/Errors.h"
#include "support/EventLoop.h"
#include "support/Files.h"
#include "support/HttpTestServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zrvtest;

namespace {

// Repeats the 26 lowercase letters so that a missing or shifted chunk changes the content. For
// example, byte 27 is 'b', because 27 % 26 is 1.
QByteArray Content(int aSize) {
    QByteArray data(aSize, '\0');
    for (int i = 0; i < aSize; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

class FileDownload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        // The handlers record every progress value and each event name. The two end handlers also
        // note whether Busy was still true while they ran.
        fDownload.SetOnDownloadProgress([this](QObject*, uint32_t aPercent) { fProgress << aPercent; });
        fDownload.SetOnDownloadComplete([this](QObject*) {
            fEvents << "Complete";
            fBusyInEvent = fDownload.Busy();
        });
        fDownload.SetOnDownloadFailed([this](QObject*) {
            fEvents << "Failed";
            fBusyInEvent = fDownload.Busy();
        });
    }

    QString Target(const QString& aName = QStringLiteral("a.bin")) const { return fDir.filePath(aName); }
    // Everything in the folder, hidden files included: no partial file may stay behind.
    QStringList Files() const { return QDir(fDir.path()).entryList(QDir::Files | QDir::Hidden); }
    // Waits until an event has arrived and the download is idle. A false result means this did not
    // happen before WaitUntil gave up.
    bool WaitDone() {
        return WaitUntil([this] { return !fEvents.isEmpty() && !fDownload.Busy(); });
    }

    HttpTestServer fServer;
    QTemporaryDir fDir;
    TZRVFileDownload fDownload;
    QStringList fEvents;
    QList<uint32_t> fProgress;
    bool fBusyInEvent = false;
};

TEST_F(FileDownload, FileLandsWholeWithProgressThenCompletion) {
    const QByteArray data = Content(200000);
    fServer.AddFile("/a.bin", data);
    fDownload.Download(fServer.Url("/a.bin"), Target());
    EXPECT_TRUE(fDownload.Busy());
    EXPECT_TRUE(fEvents.isEmpty()); // nothing happens inside the call
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Complete"});
    // Busy is already false inside the completion handler, which lets that handler start the next
    // transfer.
    EXPECT_FALSE(fBusyInEvent);
    EXPECT_EQ(ReadFile(Target()), data);
    // Only the target file remains, so nothing written during the transfer was left behind under
    // another name.
    EXPECT_EQ(Files(), QStringList{"a.bin"});
    ASSERT_FALSE(fProgress.isEmpty());
    EXPECT_EQ(fProgress.last(), 100u);
    // Progress never goes backwards, and it ends at exactly 100.
    EXPECT_TRUE(std::is_sorted(fProgress.begin(), fProgress.end()));
    EXPECT_EQ(fDownload.Url(), fServer.Url("/a.bin"));
    EXPECT_EQ(fDownload.LocalFile(), Target());
    EXPECT_TRUE(fDownload.ErrorMessage().isEmpty());
}

TEST_F(FileDownload, RedirectsAreFollowed) {
    // Three hops: an absolute redirect with status 301, a relative one with the server's default
    // status, then the file itself.
    fServer.AddRedirect("/old", fServer.Url("/moved"), 301);
    fServer.AddRedirect("/moved", "/new");
    fServer.AddFile("/new", "the file");
    fDownload.Download(fServer.Url("/old"), Target());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Complete"});
    EXPECT_EQ(ReadFile(Target()), "the file");
    // Qt 6.4 sometimes sends a redirected request twice on its connection.
    QStringList asked = fServer.Requests();
    // std::unique drops only adjacent repeats. That absorbs a request sent twice in a row while
    // still checking the order of the three paths.
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, QStringList({"/old", "/moved", "/new"}));
}

TEST_F(FileDownload, SlowTransferLeavesTheEventLoopRunningAndReportsProgressAsDataArrives) {
    // Qt reports progress at most every 100 ms: half a second gives several reports.
    const QByteArray data = Content(20 * 4096);
    // Twenty chunks of 4096 bytes with a pause of 25 between them make up the half second the note
    // relies on.
    fServer.AddSlow("/slow.bin", data, 4096, 25);
    int ticksWhileBusy = 0;
    QTimer countdown;
    // Counts the ticks of a 5 ms timer that find the download busy. More than five such ticks show
    // that Download returned and the event loop kept running during the transfer.
    QObject::connect(&countdown, &QTimer::timeout, [&] { ticksWhileBusy += fDownload.Busy() ? 1 : 0; });
    countdown.start(5);
    fDownload.Download(fServer.Url("/slow.bin"), Target());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Complete"});
    EXPECT_EQ(ReadFile(Target()), data);
    EXPECT_GT(ticksWhileBusy, 5);
    // Several steps were reported before the end.
    EXPECT_GE(std::count_if(fProgress.begin(), fProgress.end(), [](uint32_t p) { return p < 100; }), 3);
}

TEST_F(FileDownload, FailedTransferKeepsTheFileThatWasThereAndLeavesNothingBeside) {
    // A broken body, a plain missing path and a redirect to that missing path must each end in
    // failure.
    fServer.AddBroken("/broken", Content(50000), 20000);
    fServer.AddRedirect("/to-nowhere", "/missing");
    for (const char* target : {"/broken", "/missing", "/to-nowhere"}) {
        SCOPED_TRACE(target);
        fEvents.clear();
        // The target is rewritten before each case, so every case starts with the same existing
        // file that must survive the failed transfer.
        ASSERT_TRUE(WriteFile(Target(), "good old file"));
        fDownload.Download(fServer.Url(target), Target());
        ASSERT_TRUE(WaitDone());
        EXPECT_EQ(fEvents, QStringList{"Failed"});
        // Unlike completion, Busy is still true inside the failure handler. That is why a failure
        // handler cannot start another transfer, as a later test shows.
        EXPECT_TRUE(fBusyInEvent);
        EXPECT_FALSE(fDownload.ErrorMessage().isEmpty());
        EXPECT_EQ(ReadFile(Target()), "good old file");
        EXPECT_EQ(Files(), QStringList{"a.bin"});
    }
}

TEST_F(FileDownload, ServerThatIsNotThereFailsAndLeavesNoFile) {
    // A server that is created and destroyed at once leaves a port that had a listener a moment
    // ago and now has none.
    quint16 closedPort = 0;
    {
        HttpTestServer gone;
        closedPort = gone.Port();
    }
    fDownload.Download(QStringLiteral("http://127.0.0.1:%1/a.bin").arg(closedPort), Target());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Failed"});
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(FileDownload, TooLargeOrStalledBodyFails) {
    fServer.AddFile("/big", Content(5000));
    // A limit of 1000 against a 5000-byte body must fail, and the message must name the limit.
    fDownload.SetMaxFileSize(1000);
    fDownload.Download(fServer.Url("/big"), Target());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Failed"});
    EXPECT_TRUE(fDownload.ErrorMessage().contains("1000"));

    fEvents.clear();
    // Each chunk is followed by a pause far beyond the transfer timeout set next, so the transfer
    // stalls and the timeout ends it without leaving a file.
    fServer.AddSlow("/stalled", Content(5000), 100, 60000);
    fDownload.SetTransferTimeout(100);
    fDownload.Download(fServer.Url("/stalled"), Target());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Failed"});
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(FileDownload, ArgumentErrorsRaiseBeforeAnythingStarts) {
    fDownload.SetLocalFile(Target("kept.bin"));
    // An empty URL raises before the local file name is stored, so the earlier LocalFile is kept.
    EXPECT_EQ(ErrorOf([&] { fDownload.Download(QString(), Target()); }), "Url required");
    EXPECT_EQ(fDownload.LocalFile(), Target("kept.bin"));

    EXPECT_EQ(ErrorOf([&] { fDownload.Download(fServer.Url("/x"), QString()); }), "Local file name required");
    EXPECT_EQ(fDownload.Url(), fServer.Url("/x")); // stored before the file name is checked

    ASSERT_TRUE(WriteFile(Target("plain"), "a file, not a folder"));
    // A target whose parent is a plain file also raises, and it leaves the download idle.
    EXPECT_THROW(fDownload.Download(fServer.Url("/x"), Target("plain/a.bin")), EZRVError);
    EXPECT_FALSE(fDownload.Busy());
    // None of the refused calls sent a request or queued an event; even after deferred calls run,
    // no handler fires.
    EXPECT_TRUE(fServer.Requests().isEmpty());
    RunDeferredCalls();
    EXPECT_TRUE(fEvents.isEmpty());
}

TEST_F(FileDownload, BusyRefusesASecondTransfer) {
    // The slow transfer keeps the first download busy long enough for the second call to be
    // refused. The refusal leaves the first transfer running to completion.
    fServer.AddSlow("/slow", Content(4000), 1000, 10);
    fDownload.Download(fServer.Url("/slow"), Target());
    EXPECT_EQ(ErrorOf([&] { fDownload.Download(fServer.Url("/slow"), Target("b.bin")); }),
              "Still executing last request");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Complete"});
}

TEST_F(FileDownload, NextTransferMayStartFromCompletionButNotFromFailure) {
    fServer.AddFile("/1", "one");
    fServer.AddFile("/2", "two");
    QString refused;
    // Replaces the fixture's handlers. The first completion starts a second transfer from inside
    // the handler, and that transfer must be accepted.
    fDownload.SetOnDownloadComplete([&](QObject*) {
        fEvents << "Complete";
        if (fEvents.size() == 1)
            fDownload.Download(fServer.Url("/2"), Target("2"));
    });
    fDownload.SetOnDownloadFailed([&](QObject*) {
        fEvents << "Failed";
        // Inside the failure handler the download is still busy, so the new request is refused
        // with the busy message and creates no file.
        refused = ErrorOf([&] { fDownload.Download(fServer.Url("/1"), Target("3")); });
    });
    fDownload.Download(fServer.Url("/1"), Target("1"));
    ASSERT_TRUE(WaitUntil([&] { return fEvents.size() == 2 && !fDownload.Busy(); }));
    EXPECT_EQ(ReadFile(Target("1")), "one");
    EXPECT_EQ(ReadFile(Target("2")), "two");

    // Without a target, the previous local file is reused.
    fDownload.Download(fServer.Url("/missing"));
    ASSERT_TRUE(WaitUntil([&] { return fEvents.size() == 3 && !fDownload.Busy(); }));
    EXPECT_EQ(fEvents.last(), "Failed");
    EXPECT_EQ(refused, "Still executing last request");
    EXPECT_FALSE(QFile::exists(Target("3")));
}

TEST_F(FileDownload, AbortStopsTheTransferSilentlyAndDiscardsIt) {
    fServer.AddSlow("/slow", Content(8000), 1000, 20);
    fServer.AddFile("/after", "after");
    fDownload.Download(fServer.Url("/slow"), Target());
    // Waits for the first progress report so that the abort lands in the middle of the transfer.
    ASSERT_TRUE(WaitUntil([&] { return !fProgress.isEmpty(); }));
    // Abort clears Busy at once, fires no event even after deferred calls run, and removes what
    // had been received.
    fDownload.Abort();
    EXPECT_FALSE(fDownload.Busy());
    RunDeferredCalls();
    EXPECT_TRUE(fEvents.isEmpty());
    EXPECT_TRUE(Files().isEmpty());

    // The next transfer's event is the only one, before or after it.
    fDownload.Download(fServer.Url("/after"));
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fEvents, QStringList{"Complete"});
    EXPECT_EQ(ReadFile(Target()), "after");
}

} // namespace

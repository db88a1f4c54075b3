/*
 * Keeps the failure timestamps of each address in a hash and derives from them a doubling wait.
 * Answer queues callbacks per address, and StartNext and RunFirst run them one at a time, each
 * after a single-shot timer set to the Delay worked out once the previous callback has run. Count,
 * Delay and Remaining first drop timestamps older than the window. Prune runs only when a new
 * address joins a table already at 1024 entries.
 */
#include "ZRVThrottle.h"

#include <QDateTime>
#include <QTimer>

#include <climits>

namespace {

// Enough failures to reach any lock-out; older ones beyond these change nothing.
constexpr size_t c_MaxKeptFailures = 64;
// The table is cleaned of forgotten addresses once it holds this many.
constexpr qsizetype c_PruneAbove = 1024;

qint64 ClockMSecs() {
    return DateTimeToQDateTime(Now()).toMSecsSinceEpoch();
}

} // namespace

TZRVThrottle::TZRVThrottle(QObject* aOwner) : QObject(aOwner) {}

void TZRVThrottle::SetSettings(const TZRVThrottleSettings& aSettings) {
    // WindowSecs has a floor of 1 so that the window never collapses to nothing; the other
    // settings only have negatives raised to zero.
    fSettings.FreeFailures = std::max(aSettings.FreeFailures, 0);
    fSettings.WindowSecs = std::max(aSettings.WindowSecs, 1);
    fSettings.FirstDelayMs = std::max(aSettings.FirstDelayMs, 0);
    fSettings.LockOutSecs = std::max(aSettings.LockOutSecs, 0);
}

TZRVThrottle::TAddress& TZRVThrottle::Entry(const QString& aAddress) {
    if (!fAddresses.contains(aAddress))
        Prune();
    return fAddresses[aAddress];
}

void TZRVThrottle::Expire(TAddress& aEntry) const {
    const qint64 oldest = ClockMSecs() - qint64(fSettings.WindowSecs) * 1000;
    // A failure exactly WindowSecs old is already dropped, because the comparison is <=.
    while (!aEntry.Failures.empty() && aEntry.Failures.front() <= oldest)
        aEntry.Failures.pop_front();
}

void TZRVThrottle::Note(const QString& aAddress) {
    TAddress& entry = Entry(aAddress);
    entry.Failures.push_back(ClockMSecs());
    // Only the newest 64 are kept, so a flood of failures cannot grow an entry without limit.
    if (entry.Failures.size() > c_MaxKeptFailures)
        entry.Failures.pop_front();
}

int TZRVThrottle::Count(const QString& aAddress) {
    const auto found = fAddresses.find(aAddress);
    if (found == fAddresses.end())
        return 0;
    Expire(*found);
    return int(found->Failures.size());
}

qint64 TZRVThrottle::Delay(const QString& aAddress) {
    // For example, with FreeFailures 3, FirstDelayMs 500 and 5 recent failures, beyond is 2 and
    // the wait is 500*2*2 = 2000 ms, capped at LockOutSecs*1000. A count equal to FreeFailures
    // already gives FirstDelayMs.
    const int beyond = Count(aAddress) - fSettings.FreeFailures;
    if (beyond < 0)
        return 0;
    const qint64 lockOut = qint64(fSettings.LockOutSecs) * 1000;
    qint64 delay = fSettings.FirstDelayMs;
    for (int i = 0; i < beyond && delay < lockOut; ++i)
        delay *= 2;
    return std::min(delay, lockOut);
}

qint64 TZRVThrottle::Remaining(const QString& aAddress) {
    const qint64 delay = Delay(aAddress);
    const auto found = fAddresses.find(aAddress);
    if (found == fAddresses.end() || found->Failures.empty())
        return 0;
    // The wait is counted from the latest failure, not from now.
    return std::max<qint64>(0, found->Failures.back() + delay - ClockMSecs());
}

void TZRVThrottle::Answer(const QString& aAddress, QObject* aContext, std::function<void()> aAnswer) {
    TAddress& entry = Entry(aAddress);
    entry.Pending.push_back({aContext, std::move(aAnswer)});
    if (!entry.Waiting)
        StartNext(aAddress);
}

void TZRVThrottle::StartNext(const QString& aAddress) {
    TAddress& entry = fAddresses[aAddress];
    // Waiting stays true from the timer's start until the queue is empty, so Answer never starts a
    // second timer for the same address.
    entry.Waiting = !entry.Pending.empty();
    if (entry.Waiting)
        QTimer::singleShot(int(std::min<qint64>(Delay(aAddress), INT_MAX)), this,
                           [this, aAddress] { RunFirst(aAddress); });
}

void TZRVThrottle::RunFirst(const QString& aAddress) {
    TAddress& entry = fAddresses[aAddress];
    if (!entry.Pending.empty()) {
        const TPending pending = std::move(entry.Pending.front());
        entry.Pending.pop_front();
        // A context that has gone turns the QPointer null; its callback is skipped, but the queue
        // still moves on.
        if (pending.Context)
            pending.Work(); // may count a failure, which lengthens the next wait
    }
    StartNext(aAddress);
}

void TZRVThrottle::Prune() {
    if (fAddresses.size() < c_PruneAbove)
        return;
    for (auto it = fAddresses.begin(); it != fAddresses.end();) {
        Expire(*it);
        // Only entries with no recent failures, nothing pending and no timer running are erased,
        // so a running timer's RunFirst always finds its entry.
        if (it->Failures.empty() && it->Pending.empty() && !it->Waiting)
            it = fAddresses.erase(it);
        else
            ++it;
    }
}

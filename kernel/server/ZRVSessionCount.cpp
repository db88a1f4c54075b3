/*
 * Counts a session's time on the server and turns the workstation's credit reports into the credit
 * and use that get written. Hold takes a row as the base; Start, Stop and Count add up the
 * milliseconds run; Report sets the workstation's claim against that count and a tolerance earned
 * per hour counted. Pending gives the row to write, and Written makes it the new base, so each
 * write carries only the change since the one before.
 */
#include "ZRVSessionCount.h"

#include <QDateTime>

namespace {

constexpr int32_t c_MaxCredit = INT32_MAX;

qint64 ClockMSecs() {
    return DateTimeToQDateTime(Now()).toMSecsSinceEpoch();
}

} // namespace

void TZRVSessionCount::Hold(const TZRVSessionRow& aRow) {
    Release();
    fRow = aRow;
    // The row's own Credit and Slack are left alone, so Pending can compare the new values with
    // them.
    fCredit = aRow.Credit;
    fSlack = aRow.Slack;
    fStartDate = aRow.StartDate;
}

void TZRVSessionCount::Start() {
    if (Running())
        return;
    // A held row keeps its start date; only a new session gets one.
    if (fStartDate == 0)
        fStartDate = Now();
    fRunningSince = ClockMSecs();
}

void TZRVSessionCount::Stop() {
    Count();
    fRunningSince = -1;
}

void TZRVSessionCount::Count() {
    if (!Running())
        return;
    const qint64 now = ClockMSecs();
    // A clock that went back adds nothing instead of a negative span.
    fCountedMs += std::max<qint64>(now - fRunningSince, 0);
    fRunningSince = now;
}

uint32_t TZRVSessionCount::Unseen(std::optional<uint32_t> aGranted) const {
    // Only a non-incremental row with more granted than the workstation saw has unseen credit.
    return aGranted && *aGranted < fRow.Granted && !fRow.Incremental ? fRow.Granted - *aGranted : 0;
}

uint32_t TZRVSessionCount::Report(std::optional<uint32_t> aReported, uint32_t aTolerance,
                                  std::optional<uint32_t> aGranted) {
    Count();
    const qint64 counted = fCountedMs / 1000;
    // The leftover milliseconds carry over to the next report.
    fCountedMs %= 1000;
    qint64 claimed = 0;
    if (aReported) { // credit given that the workstation has not seen yet is no use
        const qint64 seen = qint64(*aReported) + Unseen(aGranted);
        claimed = std::max<qint64>(fRow.Incremental ? seen - fCredit : qint64(fCredit) - seen, 0);
    }
    fEarned += counted * aTolerance;
    const qint64 earned = fEarned / 3600;
    // aTolerance seconds are earned per hour counted. Example: tolerance 60 and 120 s counted give
    // 7200, so 2 s is earned and nothing carries over.
    fEarned %= 3600;
    // The time used is what the workstation says, but never less than the server counted beyond
    // the tolerance earned.
    const qint64 balance = std::min<qint64>(qint64(fSlack) + earned, aTolerance) + claimed - counted;
    // Example: credit 1000, reported 900 (claimed 100), 2 earned, slack 0, counted 120: the
    // balance is −18, so 118 is used, the slack is 0 and the credit is 882. With reported 870, the
    // balance is 12, so 130 is used and the slack is 12.
    const qint64 used = balance < 0 ? claimed - balance : claimed;
    fSlack = uint32_t(std::clamp<qint64>(balance, 0, aTolerance));
    fCredit = fRow.Incremental ? uint32_t(std::min<qint64>(qint64(fCredit) + used, c_MaxCredit))
                               : uint32_t(std::max<qint64>(qint64(fCredit) - used, 0));
    return fCredit;
}

uint32_t TZRVSessionCount::ReportUncounted(uint32_t aReported) {
    if (fStartDate == 0)
        fStartDate = Now();
    // For a non-incremental row the lower credit wins, and for an incremental row the higher one,
    // so an uncounted report can only add use.
    fCredit = fRow.Incremental ? std::max(fCredit, aReported) : std::min(fCredit, aReported);
    return fCredit;
}

void TZRVSessionCount::Grant(uint32_t aSeconds) {
    fRow.Credit = uint32_t(std::min<qint64>(qint64(fRow.Credit) + aSeconds, c_MaxCredit));
    fRow.Granted = uint32_t(std::min<qint64>(qint64(fRow.Granted) + aSeconds, c_MaxCredit));
    fCredit = uint32_t(std::min<qint64>(qint64(fCredit) + aSeconds, c_MaxCredit));
}

TZRVSessionRow TZRVSessionCount::Pending(qint64& aChange, uint32_t& aUsed) const {
    aChange = qint64(fCredit) - qint64(fRow.Credit);
    // Example: credit 882 and row credit 1000 give a change of −118, so 118 is added to the row's
    // Used.
    aUsed = uint32_t(aChange < 0 ? -aChange : aChange);
    TZRVSessionRow row = fRow;
    row.Credit = fCredit;
    row.Used = uint32_t(std::min<qint64>(qint64(fRow.Used) + aUsed, c_MaxCredit));
    row.Slack = fSlack;
    row.StartDate = fStartDate;
    return row;
}

void TZRVSessionCount::Written(const TZRVSessionRow& aRow) {
    fRow = aRow;
}

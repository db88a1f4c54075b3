#pragma once
// The server's own account of a session it holds: the session's credit as last written, the credit
// accepted from the workstation's reports since, and the time the server counted itself while the
// session ran (on the kernel's clock). A report is accepted only as far as that count allows: the
// workstation may lag behind it by a few seconds of tolerance. The tolerance is earned by use, so
// many short sessions get no more of it than one long one: a session starts without any, gains the
// tolerance's seconds per hour counted, never holds more than the tolerance itself, and time
// reported beyond the count wins it back.

#include "ZRVDataBase.h"

#include <optional>

class TZRVSessionCount {
public:
    // Holds aRow as written; the accepted credit is its credit, nothing counted yet.
    void Hold(const TZRVSessionRow& aRow);
    void Release() { *this = TZRVSessionCount(); }
    bool Held() const { return !fRow.Token.isEmpty(); }
    const QString& Token() const { return fRow.Token; }
    const TZRVSessionRow& Row() const { return fRow; }
    uint32_t Credit() const { return fCredit; }
    bool Running() const { return fRunningSince >= 0; }
    // The workstation's session started: the server counts from now.
    void Start();
    // It stopped: what was counted waits for the next report.
    void Stop();
    // Takes the workstation's report of its credit (none: the server's count alone) and returns
    // the credit accepted; aTolerance: seconds of tolerance per hour counted, and at most. A
    // workstation that tells the credit it was given (aGranted) and has not yet seen all the server
    // gave is taken as if it had: what it has not seen is no use.
    uint32_t Report(std::optional<uint32_t> aReported, uint32_t aTolerance,
                    std::optional<uint32_t> aGranted = std::nullopt);
    // The credit given that a workstation which saw aGranted has not seen.
    uint32_t Unseen(std::optional<uint32_t> aGranted) const;
    // Takes a report kept while the server could not count: it may only make the credit worse for
    // the customer. The session ran, so it has a start from now on if it had none.
    uint32_t ReportUncounted(uint32_t aReported);
    // A reload of aSeconds, already written to the database.
    void Grant(uint32_t aSeconds);
    // The row to write now, with the change of credit and the seconds used since the last write.
    TZRVSessionRow Pending(qint64& aChange, uint32_t& aUsed) const;
    // aRow (from Pending) was written.
    void Written(const TZRVSessionRow& aRow);

private:
    void Count();

    TZRVSessionRow fRow; // as last written
    uint32_t fCredit = 0;
    uint32_t fSlack = 0;
    TDateTime fStartDate = 0;
    qint64 fCountedMs = 0;
    // Tolerance earned and not yet a whole second, in 1/3600 s.
    qint64 fEarned = 0;
    qint64 fRunningSince = -1;
};

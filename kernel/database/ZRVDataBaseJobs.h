#pragma once
// The automatic jobs (tblJobs): which server runs each day's daily credit, bonus and cleaning when
// several share one database.

#include <QString>

class TZRVDataBaseRows;

// A job's run among the servers sharing one database.
struct TZRVJobRun {
    // This server took the run: the job's writes are its own to make.
    bool Won = false;
    // The day (a whole day count) of the job's last run by any server.
    qint64 LastRun = 0;
};

class TZRVDataBaseJobs {
public:
    explicit TZRVDataBaseJobs(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // See TZRVCustomDataBase::ClaimJob.
    TZRVJobRun Claim(const QString& aJob, qint64 aLastKnown, qint64 aDay) const;

private:
    TZRVDataBaseRows& fRows;
};

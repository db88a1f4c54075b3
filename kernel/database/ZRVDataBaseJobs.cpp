/*
 * Decides, through the database the servers share, whether this server takes a job's run for a
 * day.
 */
#include "ZRVDataBaseJobs.h"

#include "ZRVDataBaseRows.h"

using namespace Qt::StringLiterals;

TZRVJobRun TZRVDataBaseJobs::Claim(const QString& aJob, qint64 aLastKnown, qint64 aDay) const {
    fRows.CheckOpen();
    fRows.Run(ZRVSql::c_AddJob, {aJob});
    TZRVJobRun run;
    // Won only when the claim statement changed exactly one row.
    run.Won = fRows.Run(ZRVSql::c_ClaimJob, {aDay, aJob, aLastKnown, aDay}).Changes() == 1;
    TZRVStatementRun q = fRows.Run(ZRVSql::c_JobLastRun, {aJob});
    run.LastRun = q.Next() ? q.Number(0) : 0;
    return run;
}

/*
 * Hands the operator page's work to the host's database worker. The work is wrapped to return
 * true, and the outcome becomes an empty text, the busy sentence when late, or the error.
 */
#include "ZRVOperatorRunner.h"

#include "ZRVServerHost.h"

void ZRVRunOperator(TZRVServerHost& aHost, QObject* aContext, std::function<void(TZRVDataBase&)> aWork,
                    std::function<void(const QString& aFailure)> aDone) {
    aHost.RunOnDataBase<bool>(
        aContext,
        [aWork = std::move(aWork)](TZRVDataBase& aDb) {
            aWork(aDb);
            return true;
        },
        [aDone = std::move(aDone)](const TZRVDataBaseOutcome<bool>& aOutcome) {
            if (aOutcome.Ok())
                aDone(QString());
            else
                aDone(aOutcome.Late ? c_DataBaseBusy : aOutcome.Error);
        });
}

TZRVCustomErrorLogger* ZRVOperatorLog(TZRVServerHost& aHost) {
    return &aHost.Logger();
}

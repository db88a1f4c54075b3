/*
 * Polls the database on a timer for credit sold to the sessions held here and passes each sale to
 * fSold. Each timeout runs Look, which asks fSessions for the current tokens and posts
 * TakeSessionSales to the database worker. The worker's reply comes back through a callback that
 * hands over the sales or reports the error to fOnError. fLooking keeps one look in flight at a
 * time, and nothing is looked up until SetDataBase has given a worker.
 */
#include "ZRVSessionSales.h"

#include "ZRVDataBaseWorker.h"

#include <QTimer>

TZRVSessionSales::TZRVSessionSales(std::function<QStringList()> aSessions, TSoldEvent aSold, QObject* aOwner)
    : QObject(aOwner), fSessions(std::move(aSessions)), fSold(std::move(aSold)), fTimer(new QTimer(this)) {
    fTimer->setInterval(c_DefaultInterval);
    connect(fTimer, &QTimer::timeout, this, &TZRVSessionSales::Look);
}

int TZRVSessionSales::Interval() const {
    return fTimer->interval();
}

void TZRVSessionSales::SetInterval(int aMilliseconds) {
    // The interval is at least 1 ms, so 0 or a negative value becomes 1.
    fTimer->setInterval(std::max(aMilliseconds, 1));
}

void TZRVSessionSales::Start() {
    fTimer->start();
}

void TZRVSessionSales::Stop() {
    fTimer->stop();
}

void TZRVSessionSales::Look() {
    const QStringList tokens = fSessions();
    // fSessions is asked even when the look is then skipped. With no worker, a look in flight or
    // no session held, this tick does nothing.
    if (!fDb || fLooking || tokens.isEmpty())
        return;
    fLooking = true;
    fDb->Post(
        this, [tokens](TZRVDataBase& aDb) { return aDb.TakeSessionSales(tokens); },
        [this](const TZRVDataBaseOutcome<QList<TZRVSessionSale>>& aOutcome) {
            // Cleared before the error branch, so the next tick tries again after a failure.
            fLooking = false;
            if (!aOutcome.Ok()) {
                if (fOnError)
                    fOnError(aOutcome.Error);
                return;
            }
            // Sales are handed over one by one, in the order the database returned them.
            for (const TZRVSessionSale& sale : *aOutcome.Value)
                fSold(sale);
        });
}

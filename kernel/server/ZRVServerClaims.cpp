#include "ZRVServerClaims.h"

#include "ZRVDataBaseWorker.h"

#include <QSysInfo>
#include <QTimer>

TZRVServerClaims::TZRVServerClaims(std::function<QStringList()> aRunningSessions, QObject* aOwner)
    : QObject(aOwner), fRunningSessions(std::move(aRunningSessions)), fTimer(new QTimer(this)) {
    fTimer->setInterval(c_DefaultRenewInterval);
    connect(fTimer, &QTimer::timeout, this, &TZRVServerClaims::Renew);
}

int TZRVServerClaims::RenewInterval() const {
    return fTimer->interval();
}

void TZRVServerClaims::SetRenewInterval(int aMilliseconds) {
    fTimer->setInterval(std::max(aMilliseconds, 1));
}

void TZRVServerClaims::Start(int aPort) {
    if (fIdentity.Name.isEmpty())
        fIdentity.Name = DefaultName(aPort);
    fUp.start();
    fTimer->start();
}

void TZRVServerClaims::Stop() {
    fTimer->stop();
    fUp.invalidate();
}

QString TZRVServerClaims::DefaultName(int aPort) {
    return QSysInfo::machineHostName() + u':' + QString::number(aPort);
}

void TZRVServerClaims::Renew() {
    const QStringList tokens = fRunningSessions();
    // The workstations of a server that was away have had the silence to come back to it.
    const bool sweep = fUp.isValid() && fUp.elapsed() >= qint64(fIdentity.Silence) * 1000;
    if (!fDb || (tokens.isEmpty() && !sweep))
        return;
    fDb->Post(
        this,
        [name = fIdentity.Name, tokens, sweep, silence = fIdentity.Silence](TZRVDataBase& aDb) {
            return aDb.RenewClaims(name, tokens) + (sweep ? aDb.CloseSilentSessions(silence) : 0);
        },
        [this](const TZRVDataBaseOutcome<int>& aOutcome) {
            if (!aOutcome.Ok() && fOnError)
                fOnError(aOutcome.Error);
        });
}

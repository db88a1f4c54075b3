#pragma once
// Credit sold at the counter (the till, the dashboard, the command line, another server of the same
// database) to an account or ticket whose session runs here waits in the session's row; the server
// looks for it every interval and takes it to the session and its workstation.

#include "ZRVDataBase.h"

#include <QObject>

#include <functional>

class QTimer;
class TZRVDataBaseWorker;

class TZRVSessionSales : public QObject {
public:
    static constexpr int c_DefaultInterval = 2000;

    using TSoldEvent = std::function<void(const TZRVSessionSale& aSale)>;

    // aSessions lists the tokens of the sessions held here; aSold takes each sale found for them.
    TZRVSessionSales(std::function<QStringList()> aSessions, TSoldEvent aSold, QObject* aOwner = nullptr);

    int Interval() const;
    void SetInterval(int aMilliseconds);
    void SetDataBase(TZRVDataBaseWorker* aDb) { fDb = aDb; }
    void SetOnError(std::function<void(const QString&)> aEvent) { fOnError = std::move(aEvent); }
    // Looks every interval from now on.
    void Start();
    void Stop();
    // Looks at once, on the database worker.
    void Look();

private:
    std::function<QStringList()> fSessions;
    TSoldEvent fSold;
    TZRVDataBaseWorker* fDb = nullptr;
    std::function<void(const QString&)> fOnError;
    QTimer* fTimer;
    // A look is on its way: the next one waits for it.
    bool fLooking = false;
};

#pragma once
// The employees' sessions of the dashboard, in memory: a random token each, ended when the employee
// signs out, after the idle time, or at once when the database no longer holds him as he signed in.
// Each employee holds a few at most, his own least recently used going first; the table as a whole
// is bounded, and when it is full of sessions in use a new one is refused rather than another
// employee's ended.

#include "ZRVCommon.h"

#include <QElapsedTimer>
#include <QHash>

// The signed-in employee.
struct TZRVDashboardSession {
    QString Name;
    TZRVUserRights Rights;
    QByteArray Csrf;
    qint64 LastUse = 0;
};

class TZRVDashboardSessions {
public:
    // The sessions one employee holds at once.
    static constexpr int c_MaxPerEmployee = 8;

    TZRVDashboardSessions(int aIdleSecs, int aMaxSessions);

    // The session of aToken, its use refreshed; nothing when there is none or it stayed unused too long.
    TZRVDashboardSession* Find(const QByteArray& aToken);
    // Opens a session for the employee and gives its token; an empty token when the table is full.
    QByteArray Open(const QString& aName, TZRVUserRights aRights);
    void End(const QByteArray& aToken);
    // Ends every session of the employee (names compared without regard to case).
    void EndEmployee(const QString& aName);
    // A random 256-bit token, in hexadecimal.
    static QByteArray RandomToken();

private:
    bool Idle(const TZRVDashboardSession& aSession) const;
    void EndIdle();
    // Ends the employee's least recently used session once he holds his most.
    void MakeRoomFor(const QString& aName);

    qint64 fIdleMSecs;
    qsizetype fMaxSessions;
    QHash<QByteArray, TZRVDashboardSession> fSessions;
    QElapsedTimer fClock;
};

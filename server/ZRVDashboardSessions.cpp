/*
 * Keeps the dashboard's signed-in employees in memory, keyed by a random token. Each session holds
 * a name, rights, a second random token and its last use, read from a monotonic clock started at
 * construction. Find refreshes the last use and ends an idle session as soon as it meets it. Open
 * first trims the employee's own sessions, sweeps idle ones only when full, and returns an empty
 * token when still at capacity.
 */
#include "ZRVDashboardSessions.h"

#include <QRandomGenerator>

TZRVDashboardSessions::TZRVDashboardSessions(int aIdleSecs, int aMaxSessions)
    : fIdleMSecs(qint64(aIdleSecs) * 1000), fMaxSessions(std::max(aMaxSessions, 1)) {
    fClock.start();
}

QByteArray TZRVDashboardSessions::RandomToken() {
    quint64 bits[4];
    QRandomGenerator::system()->fillRange(bits);
    // Four 64-bit values from the system generator give 32 bytes, written as 64 hex characters.
    return QByteArray(reinterpret_cast<const char*>(bits), sizeof bits).toHex();
}

bool TZRVDashboardSessions::Idle(const TZRVDashboardSession& aSession) const {
    return fClock.elapsed() - aSession.LastUse > fIdleMSecs;
}

TZRVDashboardSession* TZRVDashboardSessions::Find(const QByteArray& aToken) {
    const auto it = fSessions.find(aToken);
    if (aToken.isEmpty() || it == fSessions.end())
        return nullptr;
    if (Idle(*it)) {
        fSessions.erase(it);
        return nullptr;
    }
    it->LastUse = fClock.elapsed();
    return &*it;
}

QByteArray TZRVDashboardSessions::Open(const QString& aName, TZRVUserRights aRights) {
    MakeRoomFor(aName);
    if (fSessions.size() >= fMaxSessions)
        EndIdle();
    if (fSessions.size() >= fMaxSessions)
        return {};
    const QByteArray token = RandomToken();
    fSessions.insert(token, TZRVDashboardSession{aName, aRights, RandomToken(), fClock.elapsed()});
    return token;
}

void TZRVDashboardSessions::End(const QByteArray& aToken) {
    fSessions.remove(aToken);
}

void TZRVDashboardSessions::EndEmployee(const QString& aName) {
    const QString name = aName; // aName may be a session's own, which goes
    fSessions.removeIf(
        [&name](const auto& aItem) { return aItem.value().Name.compare(name, Qt::CaseInsensitive) == 0; });
}

void TZRVDashboardSessions::EndIdle() {
    fSessions.removeIf([this](const auto& aItem) { return Idle(aItem.value()); });
}

void TZRVDashboardSessions::MakeRoomFor(const QString& aName) {
    // Once the employee holds c_MaxPerEmployee sessions or more, only the least recently used one
    // is ended, making room for one more.
    int held = 0;
    auto oldest = fSessions.end();
    for (auto it = fSessions.begin(); it != fSessions.end(); ++it) {
        if (it->Name.compare(aName, Qt::CaseInsensitive) != 0)
            continue;
        ++held;
        if (oldest == fSessions.end() || it->LastUse < oldest->LastUse)
            oldest = it;
    }
    if (held >= c_MaxPerEmployee)
        fSessions.erase(oldest);
}

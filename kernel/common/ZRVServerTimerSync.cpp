/*
 * Mirrors the server's clock. The constructor starts the one-second timer at once, and every tick
 * advances the mirror by 1/86400 of a day, whether or not it is Active. Only while Active does a
 * tick count toward Interval and call DoTimer.
 */
#include "ZRVServerTimerSync.h"

TZRVCustomServerTimerSync::TZRVCustomServerTimerSync(QObject* aOwner)
    : QObject(aOwner), fTimer(new QTimer(this)), fsDateTime(Now()) {
    fTimer->setInterval(c_TimerInterval);
    connect(fTimer, &QTimer::timeout, this, &TZRVCustomServerTimerSync::Handler_Timer);
    fTimer->start();
}

void TZRVCustomServerTimerSync::SetActive(bool aValue) {
    // Counting restarts only when the state really changes, so calling SetActive(true) again keeps
    // the progress toward the next DoTimer.
    if (aValue != fActive)
        fCounter = 0;
    fActive = aValue;
}

void TZRVCustomServerTimerSync::SetInterval(uint32_t aValue) {
    fCounter = 0;
    fInterval = aValue;
}

void TZRVCustomServerTimerSync::Handler_Timer() {
    // A late tick still adds one second: the mirror follows the server, not the local clock.
    fsDateTime += 1.0 / 86400;
    if (!fActive)
        return;
    ++fCounter;
    // An Interval of zero still counts ticks but never fires.
    if (fInterval != 0 && fCounter >= fInterval) {
        fCounter = 0;
        DoTimer();
    }
}

void TZRVCustomServerTimerSync::DoTimer() {
    if (fOnTimer)
        fOnTimer(this);
}

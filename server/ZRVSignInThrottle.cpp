/*
 * Admits sign-ins against two throttles: the address throttle passed in, and a throttle kept here
 * that is keyed by the lowercased name. It also marks the address and the name of each sign-in
 * that is under check. Admit takes the longest wait from either throttle and reserves both keys.
 * Done releases them and counts a wrong password on both, so each admitted sign-in needs its own
 * Done.
 */
#include "ZRVSignInThrottle.h"

TZRVSignInThrottle::TZRVSignInThrottle(TZRVThrottle& aAddresses) : fAddresses(aAddresses) {}

TZRVSignInThrottle::TVerdict TZRVSignInThrottle::Admit(const QString& aAddress, const QString& aName,
                                                       qint64 aMaxHoldMs) {
    // Set on each Admit so that the names follow the address throttle's current settings.
    fNames.SetSettings(fAddresses.Settings());
    const QString name = NameKey(aName);
    TVerdict verdict;
    for (const auto& [throttle, key] : {std::pair{&fAddresses, aAddress}, std::pair{&fNames, name}}) {
        const qint64 left = throttle->Remaining(key);
        if (left <= 0)
            continue;
        // Within the wait, a sign-in waits as long as the wrong one before it set.
        verdict.HoldMs = std::max(verdict.HoldMs, throttle->Delay(key));
        verdict.RetryMs = std::max(verdict.RetryMs, left);
    }
    const bool checking = fCheckedAddresses.contains(aAddress) || fCheckedNames.contains(name);
    // A sign-in refused only because another check is running still tells the browser to retry
    // after at least 1000 ms.
    if (checking)
        verdict.RetryMs = std::max<qint64>(verdict.RetryMs, 1000);
    verdict.Admitted = !checking && verdict.HoldMs <= aMaxHoldMs;
    if (verdict.Admitted) {
        fCheckedAddresses.insert(aAddress);
        fCheckedNames.insert(name);
    }
    return verdict;
}

void TZRVSignInThrottle::Done(const QString& aAddress, const QString& aName, bool aWrong) {
    const QString name = NameKey(aName);
    fCheckedAddresses.remove(aAddress);
    fCheckedNames.remove(name);
    if (aWrong) {
        fAddresses.Note(aAddress);
        fNames.Note(name);
    }
}

qint64 TZRVSignInThrottle::Remaining(const QString& aAddress, const QString& aName) {
    return std::max(fAddresses.Remaining(aAddress), fNames.Remaining(NameKey(aName)));
}

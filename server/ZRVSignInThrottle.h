#pragma once
// The waits of the dashboard's sign-ins. A wrong password slows the next sign-ins of its network
// address (counted in the server's guess throttle, with the wrong workstation logins) and of its
// account name (a dashboard on 127.0.0.1 shares its address with every local user). A sign-in that
// comes within the wait a wrong one set is held that wait before its password is checked, as long
// as the hold stays within the longest the dashboard keeps a browser waiting; beyond that it is
// refused at once with the time left. One sign-in per address and per name is checked at a time,
// so that opening more connections gains nothing.

#include "ZRVThrottle.h"

#include <QSet>

class TZRVSignInThrottle {
public:
    explicit TZRVSignInThrottle(TZRVThrottle& aAddresses);

    struct TVerdict {
        bool Admitted = false;
        // How long an admitted sign-in waits before its check, in ms.
        qint64 HoldMs = 0;
        // How long a refused one should wait before it tries again, in ms.
        qint64 RetryMs = 0;
    };
    // Admits a sign-in of aName from aAddress when its hold stays within aMaxHoldMs and no other
    // sign-in of either is being checked; each admitted sign-in is Done once checked.
    TVerdict Admit(const QString& aAddress, const QString& aName, qint64 aMaxHoldMs);
    // The end of an admitted sign-in's check; aWrong counts one wrong guess for both.
    void Done(const QString& aAddress, const QString& aName, bool aWrong);
    // How long until neither aAddress nor aName waits, in ms.
    qint64 Remaining(const QString& aAddress, const QString& aName);
    // The wrong guesses on aName within the window.
    int Count(const QString& aName) { return fNames.Count(NameKey(aName)); }

private:
    static QString NameKey(const QString& aName) { return aName.toLower(); }

    TZRVThrottle& fAddresses;
    // Counted as the addresses are, with the same settings.
    TZRVThrottle fNames;
    QSet<QString> fCheckedAddresses;
    QSet<QString> fCheckedNames;
};

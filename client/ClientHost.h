#pragma once
// What the lock screen, the session task bar and the credit dialog need of the program's
// controller: the link to the server, the workstation's settings and restrictions, the error log,
// the notices, and the program's and the desktop session's end. The controller is the one
// implementation; the forms know it only through this.

#include <QString>

class TZRVClientConfig;
class TZRVClientConnection;
class TZRVErrorLogger;
class TZRVLockWindows;
struct TZRVPopupInfos;

class IZRVClientHost {
public:
    virtual TZRVClientConnection& Connection() const = 0;
    virtual TZRVClientConfig& Config() const = 0;
    virtual TZRVLockWindows& LockWindows() const = 0;
    virtual TZRVErrorLogger& ErrorLogger() const = 0;

    // Writes the four texts to the error log.
    virtual void LogError(const QString& aMessage, const QString& aUnit, const QString& aProcedure,
                          const QString& aAction) const = 0;
    // Shows a notice; a failure is logged under the procedure aProcedure of unit aUnit.
    virtual void ShowNotice(const TZRVPopupInfos& aInfos, const QString& aUnit,
                            const QString& aProcedure) const = 0;
    // Both connection indicators from the link's state.
    virtual void RefreshIndicators() = 0;

    // Something outside asks the program to quit: done only when the program may quit.
    virtual void QuitRequested() = 0;
    // The program ends normally, now.
    virtual void CloseApp() = 0;
    // Lets (or no longer lets) the program quit and the desktop session end.
    virtual void AllowEnd(bool aAllow) = 0;
    // The folder killer runs while a customer's session runs.
    virtual void SetFolderKillerRunning(bool aRunning) = 0;

protected:
    ~IZRVClientHost() = default;
};

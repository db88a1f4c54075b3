/*
 * Fake platform services for tests: each call is written as text to a call log, and its effect
 * lands on in-memory state (switch flags, a window list, input grab and foreground, session-end
 * blocking, missing programs) that a test sets up beforehand and reads back afterwards. Failures
 * are chosen through flags such as fSwitchesFail, fRefuses or fMissing. Calls that answer through
 * a callback go through AnswerLater with the caller's context object, so the answer comes after
 * the call has returned. FakePlatform() assumes the installed Platform() is this fake.
 */
#include "FakePlatform.h"

#include <QCoreApplication>

namespace {

// Keeps the logged arguments as the words "true" and "false", e.g. "ShowDesktop(true)".
QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void TZRVFakeRestrictions::Record(const char* aOperation, const QString& aArgument) {
    // Logs "Operation(argument)", e.g. "SetTaskManagerEnabled(false)".
    TZRVCallLog::Record(QLatin1String(aOperation) + u'(' + aArgument + u')');
}

bool TZRVFakeRestrictions::Switch(const char* aOperation, bool& aFlag, bool aValue) {
    // The call is logged before the failure check, so a failed switch still appears in the log.
    Record(aOperation, BoolText(aValue));
    // With fSwitchesFail set, the flag keeps its old value and the call reports failure.
    if (fSwitchesFail)
        return false;
    aFlag = aValue;
    return true;
}

// Like window show and hide calls: a missing window is left alone.
bool TZRVFakeRestrictions::SetDesktopVisible(bool aVisible) {
    Record("SetDesktopVisible", BoolText(aVisible));
    if (fDesktopExists)
        fDesktopVisible = aVisible;
    // Success means the state now matches the request: with no desktop, asking to hide one that
    // DesktopVisible() already reports hidden still returns true.
    return DesktopVisible() == aVisible;
}

bool TZRVFakeRestrictions::SetShellTrayVisible(bool aVisible) {
    Record("SetShellTrayVisible", BoolText(aVisible));
    // While no shell is running, the tray flag cannot change, and the result depends only on
    // whether it already matched.
    if (fShellRunning)
        fShellTrayVisible = aVisible;
    return ShellTrayVisible() == aVisible;
}

bool TZRVFakeRestrictions::StartShell(const QString& aProgram) {
    Record("StartShell", aProgram);
    // Starting the shell also shows its tray, so SetShellTrayVisible has an effect again.
    fShellRunning = true;
    fShellTrayVisible = true;
    return true;
}

bool TZRVFakeRestrictions::TerminateShell() {
    Record("TerminateShell", QString());
    // Only the running flag drops: fShellTrayVisible keeps its last value.
    fShellRunning = false;
    return true;
}

bool TZRVFakeRestrictions::SetTaskManagerEnabled(bool aEnabled) {
    return Switch("SetTaskManagerEnabled", fTaskManagerEnabled, aEnabled);
}

bool TZRVFakeRestrictions::SetStartMenuEnabled(bool aEnabled) {
    return Switch("SetStartMenuEnabled", fStartMenuEnabled, aEnabled);
}

bool TZRVFakeRestrictions::SetFastTaskSwitchEnabled(bool aEnabled) {
    return Switch("SetFastTaskSwitchEnabled", fFastTaskSwitchEnabled, aEnabled);
}

bool TZRVFakeRestrictions::SetKeyboardHookInstalled(bool aInstalled) {
    return Switch("SetKeyboardHookInstalled", fKeyboardHookInstalled, aInstalled);
}

// ---------------------------------------------------------------------------------------------
// Windows

bool TZRVFakeWindows::TopLevelWindows(QList<TZRVWindowInfo>& aWindows, int) {
    // The whole list is handed over; the second argument plays no part.
    aWindows = fWindows;
    return true;
}

// Returns the first window with that handle, as a pointer into fWindows that stays good only until
// the list changes, as TerminateProcess changes it.
const TZRVWindowInfo* TZRVFakeWindows::Find(TZRVWindowHandle aWindow) const {
    for (const TZRVWindowInfo& w : fWindows)
        if (w.Handle == aWindow)
            return &w;
    return nullptr;
}

bool TZRVFakeWindows::WindowInfo(TZRVWindowHandle aWindow, TZRVWindowInfo& aInfo) {
    const TZRVWindowInfo* w = Find(aWindow);
    if (w)
        aInfo = *w;
    return w;
}

bool TZRVFakeWindows::RequestClose(TZRVWindowHandle aWindow) {
    Record(QStringLiteral("RequestClose(%1)").arg(aWindow));
    // Closing is only logged: the window stays in the list, and the result says whether it exists.
    return Find(aWindow);
}

bool TZRVFakeWindows::Activate(TZRVWindowHandle aWindow) {
    Record(QStringLiteral("Activate(%1)").arg(aWindow));
    if (!Find(aWindow))
        return false;
    fActive = aWindow;
    return true;
}

void TZRVFakeWindows::TerminateProcess(qint64 aProcessID, int aTimeoutMs, QObject* aContext,
                                       std::function<void(int aResult)> aDone) {
    Q_UNUSED(aTimeoutMs);
    Record(QStringLiteral("TerminateProcess(%1)").arg(aProcessID));
    // The test's own process ID gives 0; any other ID gives its entry in fTerminateResults, or 1
    // when it has none.
    const int result =
        aProcessID == QCoreApplication::applicationPid() ? 0 : fTerminateResults.value(aProcessID, 1);
    // For any result other than 0, every window of that process leaves the list.
    if (result != 0)
        fWindows.removeIf([aProcessID](const TZRVWindowInfo& w) { return w.ProcessID == aProcessID; });
    AnswerLater(aContext, std::move(aDone), result);
}

void TZRVFakeWindows::Responding(TZRVWindowHandle aWindow, int, QObject* aContext,
                                 std::function<void(bool aResponding)> aDone) {
    // A window answers as responding unless its handle is in fHung.
    AnswerLater(aContext, std::move(aDone), !fHung.contains(aWindow));
}

bool TZRVFakeWindows::WindowIcon(TZRVWindowHandle aWindow, QSize, TZRVIcon& aIcon) {
    if (!Find(aWindow))
        return false;
    aIcon.Size = QSize(2, 2);
    // A 2×2 icon whose four pixels hold the handle under an opaque alpha byte: handle 5 gives
    // 0xFF000005.
    aIcon.Pixels = QList<quint32>(4, 0xFF000000u | aWindow);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Desktop, session, launcher

bool TZRVFakeDesktop::GrabInput(TZRVWindowHandle aWindow) {
    Record(QStringLiteral("GrabInput(%1)").arg(aWindow));
    // With input held elsewhere, the grab is refused and the result comes from InputGrabbed().
    if (!fInputHeldElsewhere)
        fGrabbedBy = aWindow;
    return InputGrabbed();
}

void TZRVFakeDesktop::ReleaseInput() {
    Record(QStringLiteral("ReleaseInput()"));
    // The grab is cleared whichever window held it.
    fGrabbedBy = 0;
}

bool TZRVFakeDesktop::ForceForeground(TZRVWindowHandle aWindow) {
    Record(QStringLiteral("ForceForeground(%1)").arg(aWindow));
    fForeground = aWindow;
    return true;
}

void TZRVFakeDesktop::MinimizeForeground(TZRVWindowHandle aWindow) {
    // Only logged: no state changes.
    Record(QStringLiteral("MinimizeForeground(%1)").arg(aWindow));
}

bool TZRVFakeDesktop::ShowDesktop(bool aShow) {
    Record(QStringLiteral("ShowDesktop(%1)").arg(BoolText(aShow)));
    fShowingDesktop = aShow;
    return true;
}

bool TZRVFakeDesktop::ReserveScreenEdge(TZRVWindowHandle aWindow, TZRVScreenEdge aEdge, int aThickness) {
    Record(QStringLiteral("ReserveScreenEdge(%1,%2,%3)").arg(aWindow).arg(int(aEdge)).arg(aThickness));
    // A thickness of 0 removes the window's reservation; the edge itself is logged but not stored.
    if (aThickness == 0)
        fReserved.remove(aWindow);
    else
        fReserved.insert(aWindow, aThickness);
    return true;
}

void TZRVFakeSession::End(TZRVSessionEnd aHow, bool aForce, QObject* aContext,
                          std::function<void(bool aEnded)> aDone) {
    // Indexed by aHow, so the enum values are taken to be 0 to 2 in this order.
    static const char* const names[] = {"LogOff", "Reboot", "PowerOff"};
    Record(QStringLiteral("End(%1%2)")
               .arg(QLatin1String(names[int(aHow)]), aForce ? QStringLiteral(",force") : QString()));
    // A forced end clears the block and its reason first, so it succeeds unless fRefuses is set.
    if (aForce) {
        fBlocked = false;
        fWhy.clear();
    }
    AnswerLater(aContext, std::move(aDone), !fRefuses && !fBlocked);
}

void TZRVFakeSession::SetEndBlocked(bool aBlocked, const QString& aWhy) {
    Record(QStringLiteral("SetEndBlocked(%1)").arg(BoolText(aBlocked)));
    // With fRefuses set, a request to block is logged but ignored; a request to unblock still
    // applies.
    if (fRefuses && aBlocked)
        return;
    fBlocked = aBlocked;
    fWhy = aBlocked ? aWhy : QString();
}

bool TZRVFakeLauncher::Start(const QString& aProgram, const QStringList& aArguments) {
    Record(QStringLiteral("Start(%1)").arg(QStringList(QStringList{aProgram} + aArguments).join(u' ')));
    // Only a non-empty program that is not listed in fMissing starts; an empty program fails with
    // the message ": No such file or directory".
    if (!aProgram.isEmpty() && !fMissing.contains(aProgram))
        return true;
    fLastError = QStringLiteral("%1: No such file or directory").arg(aProgram);
    return false;
}

bool TZRVFakeLauncher::Open(const QString& aTarget) {
    Record(QStringLiteral("Open(%1)").arg(aTarget));
    // Any non-empty target counts as opened.
    return !aTarget.isEmpty();
}

TZRVFakePlatform& FakePlatform() {
    // An unchecked cast: it is only valid while the installed platform is a TZRVFakePlatform.
    return static_cast<TZRVFakePlatform&>(Platform());
}

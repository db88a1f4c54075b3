/*
 * The hidden controller of the workstation client. It owns the server connection, the settings,
 * the error log, the desktop locks and two timers, and it turns each connection event into changes
 * on the lock form (fLock), the taskbar (fBar) and the credit dialog (fCredit). The constructor
 * attaches the connection's handlers, starts the retry timer and queues the first connection
 * attempt, so SetForms has to be called before the event loop runs: most handlers use those three
 * forms without checking them. CanCloseApp, fCanExitWindows and the connection's shut-down state
 * decide together whether quitting and the end of the desktop session are allowed, and
 * UpdateEndBlock keeps the system's block in step with them.
 */
#include "MainForm.h"

#include "AddCreditForm.h"
#include "ClientForm.h"
#include "Popup.h"
#include "PrjConst.h"
#include "TaskbarForm.h"

#include "ZRVFolders.h"
#include "ZRVFunctions.h"
#include "ZRVKiller.h"
#include "ZRVRegistry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

using namespace PrjConst;

namespace {

// Unit name passed with each LogError and ShowNotice call in this file.
const QString c_Unit = QStringLiteral("MainForm");
// Used both as the name of the Run value and as the name of the autostart .desktop file, so both
// entries carry the same name.
const QString c_RunValue = QStringLiteral("zrv2_client");
// Appended to the command line of both start-up entries.
const QString c_RegistryRunArgument = QStringLiteral("REGISTRYRUN");
// Procedure name logged for the notices of CreditChanged, whether credit was added or fixed.
const QString c_AddCreditProcedure = QStringLiteral("TfrmMain.ZRVClientConnectionUserConnectionAddCredit");

// Passwords compare as the café's server compares them: ASCII letters in either case.
bool SameTextAscii(const QString& aLeft, const QString& aRight) {
    // Strings of different lengths never match. Checking this first also lets the loop index both
    // strings with the same i.
    if (aLeft.size() != aRight.size())
        return false;
    // Only A to Z are folded, by adding 32 (for example 'Q', 0x51, becomes 'q', 0x71). Accented
    // and other non-ASCII letters must match exactly, so "É" and "é" differ.
    const auto fold = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    for (qsizetype i = 0; i < aLeft.size(); ++i)
        if (fold(aLeft[i]) != fold(aRight[i]))
            return false;
    // For example "Secret" and "sECRET" match, while "abc" and "abcd" fail at the length check.
    return true;
}

// Text of any exception for logs and screens: an EZRVError gives its own Message(), and any other
// exception has its what() bytes decoded with the local 8-bit encoding.
QString What(const std::exception& aError) {
    if (const auto* error = dynamic_cast<const EZRVError*>(&aError))
        return error->Message();
    return QString::fromLocal8Bit(aError.what());
}

// Bundles the popup fields into one value. aButtons is passed through unchanged; the callers in
// this file pass 1 or 0.
TZRVPopupInfos Notice(const QString& aTitle, const QString& aMessage, int aSize, bool aBold, quint32 aColor,
                      int aTimeOut, int aButtons) {
    TZRVPopupInfos infos;
    infos.Title = aTitle;
    infos.Msg = aMessage;
    infos.FontSize = aSize;
    infos.FontBold = aBold;
    infos.FontColor = aColor;
    infos.TimeOut = aTimeOut;
    infos.Buttons = aButtons;
    return infos;
}

// The XDG autostart entry of the desktop session that starts the program as its Run value does. It
// has the name of the entry the workstation's package installs for every user, so that it stands
// in for it instead of starting the program a second time; like that one it starts the program
// under its supervisor when the supervisor is installed beside it, and not in our own session.
void WriteAutostartEntry(const QString& aExeName) {
    // GenericConfigLocation is the user's configuration folder (usually ~/.config), and the XDG
    // autostart folder sits beneath it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/autostart");
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw EZRVError(QStringLiteral("The folder %1 cannot be created").arg(folder));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any previous entry untouched.
    QSaveFile file(folder + u'/' + c_RunValue + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly))
        throw EZRVError(file.errorString());
    // The supervisor is looked for in the executable's own folder.
    const QString supervisor = QFileInfo(aExeName).dir().filePath(QStringLiteral("zrv2-supervise"));
    // Each path is quoted so that spaces survive. With a supervisor the command is "supervisor"
    // "exe"; without one it is "exe".
    const QString command = QFileInfo(supervisor).isExecutable()
                                ? QStringLiteral("\"%1\" \"%2\"").arg(supervisor, aExeName)
                                : QStringLiteral("\"%1\"").arg(aExeName);
    // The Exec line is the command followed by the Run argument. NotShowIn keeps desktops named
    // ZRV2 in XDG_CURRENT_DESKTOP from running the entry.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3\n"
                                         "NoDisplay=true\nNotShowIn=ZRV2;\nX-GNOME-Autostart-enabled=true\n")
                              .arg(QString::fromLatin1(c_ApplicationTitle), command, c_RegistryRunArgument);
    file.write(entry.toUtf8());
    // Nothing is visible in the autostart folder until commit succeeds; a failed commit throws
    // with the file's error text.
    if (!file.commit())
        throw EZRVError(file.errorString());
}

// The café's settings refuse some end of the desktop session.
bool EndLocked(const TZRVClientConfig& aConfig) {
    // Any one of the three flags is enough.
    return aConfig.WRLockReboot() || aConfig.WRLockShutdown() || aConfig.WRLockLogOff();
}

} // namespace

// Every helper object is parented to this form, so Qt deletes them together with it.
TfrmMain::TfrmMain(const TZRVStartOptions& aOptions, QWidget* aParent)
    : QWidget(aParent, Qt::FramelessWindowHint), ZRVErrorLogger(new TZRVErrorLogger(this)),
      ZRVClientConfig(new TZRVClientConfig(this)), ZRVClientConnection(new TZRVClientConnection(this)),
      ZRVLockWindows(new TZRVLockWindows(this)), TimerConnectTry(new QTimer(this)),
      TimerKiller(new QTimer(this)), ActionTryConnect(new QAction(this)), ActionConnected(new QAction(this)),
      ActionReady(new QAction(this)), ActionDisconnected(new QAction(this)),
      ActionShutDownModule(new QAction(this)), ActionLaunchModule(new QAction(this)), fOptions(aOptions) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(c_MainFormCaption));
    // The exception callback is removed again at the end of the destructor.
    SetApplicationErrorReport([this](const std::exception& e) { ApplicationEventsException(e); });

    ZRVClientConnection->SetErrorLogger(ZRVErrorLogger);
    ZRVClientConnection->SetServerAddress(QStringLiteral("serveur"));
    ZRVClientConnection->SetServerPort(TZRVCustomClientConnection::c_DefaultServerPort);
    // These ping settings hold only until FormCreate replaces them with the settings' values, and
    // pings stay off until then.
    ZRVClientConnection->SetClientPingTimeOut(30000);
    ZRVClientConnection->SetClientPingInterval(60000);
    ZRVClientConnection->SetClientPingEnabled(false);
    // Killed and started again by its supervisor, the program hands the running session back.
    ZRVClientConnection->UserConnection()->SetKeepSession(true);
    // Handlers are attached before any connection attempt is queued, so that no early event is
    // missed.
    WireConnection(true);

    // Each action is paired with its text key and registered with fTexts, whose Apply is run again
    // on each language change in changeEvent.
    const std::pair<QAction*, const char*> actions[] = {{ActionTryConnect, c_ActionTryConnect},
                                                        {ActionConnected, c_ActionConnected},
                                                        {ActionReady, c_ActionReady},
                                                        {ActionDisconnected, c_ActionDisconnected},
                                                        {ActionShutDownModule, c_ActionShutDownModule},
                                                        {ActionLaunchModule, c_ActionLaunchModule}};
    for (const auto& [action, text] : actions)
        fTexts.Text(action, text);
    // Every action slot runs through Guarded, as the connection's handlers do.
    connect(ActionTryConnect, &QAction::triggered, this,
            Guarded([this](bool) { ActionTryConnectExecute(); }));
    connect(ActionConnected, &QAction::triggered, this, Guarded([this](bool) { ActionConnectedExecute(); }));
    connect(ActionReady, &QAction::triggered, this, Guarded([this](bool) { ActionReadyExecute(); }));
    connect(ActionDisconnected, &QAction::triggered, this,
            Guarded([this](bool) { ActionDisconnectedExecute(); }));
    connect(ActionShutDownModule, &QAction::triggered, this,
            Guarded([this](bool) { ActionShutDownModuleExecute(); }));
    connect(ActionLaunchModule, &QAction::triggered, this,
            Guarded([this](bool) { ActionLaunchModuleExecute(); }));

    // A tick while the link is connected and ready falls through all three branches of
    // ActionTryConnectExecute and only refreshes the end-of-session block.
    TimerConnectTry->setInterval(15000);
    connect(TimerConnectTry, &QTimer::timeout, ActionTryConnect, &QAction::trigger);
    TimerConnectTry->start();
    // The first attempt does not wait for the first tick: a restarted workstation gets its link
    // (and its session back) at once.
    QTimer::singleShot(0, ActionTryConnect, &QAction::trigger);
    // The killer timer is only armed here; SetFolderKillerRunning starts and stops it.
    TimerKiller->setInterval(1500);
    connect(TimerKiller, &QTimer::timeout, this, Guarded([this] { TimerKillerTimer(); }));

    // FormCreate reads the settings and so comes after the wiring, which already holds the
    // defaults.
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The connection raises no more events into forms that are gone.
    WireConnection(false);
    try {
        // A clean exit resets the counter that CountBoot raises, so only starts that never reached
        // this destructor add up towards c_MaxAbnormalStarts.
        ZRVClientConfig->SetBootCount(0);
        // A windowed trial changed no desktop lock, so none is undone.
        if (!fOptions.Windowed) {
            // Ctrl+Alt+Del goes back to the café's task-manager setting rather than being forced
            // on.
            ZRVLockWindows->SetCtrlAltDelEnabled(ZRVClientConfig->WRTaskMgrEnabled());
            if (ZRVLockWindows->GetExplorerEnabled()) {
                ZRVLockWindows->SetDesktopVisible(true);
                ZRVLockWindows->SetFaskTaskSwitchEnabled(true);
                ZRVLockWindows->SetStartMenuEnabled(true);
                ZRVLockWindows->SetShellTrayWindowVisible(true);
            } else {
                // The program was the session's shell: its end is the workstation's.
                WinExit(c_EWX_SHUTDOWN | c_EWX_FORCE | c_EWX_POWEROFF);
            }
        }
    } catch (const std::exception& e) {
        // A failure here is only logged; destruction carries on.
        LogError(What(e), c_Unit, QStringLiteral("TfrmMain.FormDestroy"), QStringLiteral("Nothing"));
    }
    // Cleared last, so that errors raised after this point no longer reach this form.
    SetApplicationErrorReport(nullptr);
}

// Besides storing the three forms, this makes the lock form the owner of popups.
void TfrmMain::SetForms(TfrmClient* aLock, TfrmTaskBar* aBar, TfrmAddCredit* aCredit) {
    fLock = aLock;
    SetPopupOwner(aLock);
    fBar = aBar;
    fCredit = aCredit;
}

// ---------------------------------------------------------------------------------------------
// Start-up work

void TfrmMain::FormCreate() {
    // The data folder must exist before the log file is placed in it.
    QDir().mkpath(ZRVDataFolder());
    ZRVErrorLogger->SetLogFile(ZRVDataFolder() + QStringLiteral("/C") + TZRVErrorLogger::AutoFileName());
    ZRVClientConfig->SetErrorLogger(ZRVErrorLogger); // a setting out of its range is logged
    ZRVLockWindows->SetShellProcess(fOptions.ExeName);
    ZRVClientConfig->SetExeName(fOptions.ExeName);
    // The window is centred horizontally, 2 pixels below the top of the primary screen's available
    // area. Without a screen its position is left as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move((screen->availableGeometry().width() - width()) / 2, 2);
    // Both start false: quit requests are ignored and, when the settings lock it, the end of the
    // session is refused until AllowEnd or CloseApp changes them.
    fCanExitWindows = false;
    CanCloseApp = false;
    // WriteRunEntry and CountBoot each catch and log their own errors, so a failure in either does
    // not stop start-up.
    WriteRunEntry();
    CountBoot();
    // Both read within their ranges (1 s to 1 h).
    ZRVClientConnection->SetClientPingInterval(uint32_t(ZRVClientConfig->PingInterval()));
    ZRVClientConnection->SetClientPingTimeOut(uint32_t(ZRVClientConfig->PingTimeOut()));
    ZRVClientConnection->SetClientPingEnabled(ZRVClientConfig->ClientPingEnabled());
    // A code given on the command line is stored in the link settings. ConfigureLink hands it to
    // the connection before each attempt, and ZRVClientConnectionEnrolled clears it once enrolment
    // succeeds.
    if (!fOptions.EnrolmentCode.isEmpty())
        TZRVLinkConfig().SetEnrolmentCode(fOptions.EnrolmentCode);
    // The first block state is set here, once the settings and both flags are known.
    UpdateEndBlock();
}

// The link settings are read again before each connection attempt, so a server pinned by a
// previous enrolment is used from the next attempt on.
void TfrmMain::ConfigureLink() {
    const TZRVLinkConfig link;
    ZRVClientConnection->SetLinkFolder(TZRVLinkConfig::Folder());
    ZRVClientConnection->SetClearLink(link.ClearLink());
    ZRVClientConnection->SetPinnedServer(link.PinnedServer());
    ZRVClientConnection->SetEnrolmentCode(link.EnrolmentCode());
}

// The pinned server is saved and the enrolment code cleared, so later attempts use the pin instead
// of enrolling again.
void TfrmMain::ZRVClientConnectionEnrolled() {
    TZRVLinkConfig link;
    link.SetPinnedServer(ZRVClientConnection->PinnedServer());
    link.SetEnrolmentCode(QString());
    fLock->ShowInfo(QStringLiteral("Poste enrôlé auprès du serveur"), ZRVColor::Lime, 8);
}

void TfrmMain::ZRVClientConnectionLinkRefused() {
    fLock->ShowInfo(ZRVClientConnection->LinkRefusal(), ZRVColor::Red, 8);
}

// Writes the Run value with the executable and the Run argument, then the autostart entry. Any
// error is logged as "Continue" and start-up goes on.
void TfrmMain::WriteRunEntry() {
    try {
        TZRVRegistry reg(TZRVRootKey::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(c_RunAtStartupKey, true))
            throw EZRVError(QStringLiteral("The Run key cannot be opened"));
        reg.WriteString(c_RunValue, fOptions.ExeName + u' ' + c_RegistryRunArgument);
        // Trying the program on one's own desktop installs nothing into that desktop.
        if (!fOptions.Windowed)
            WriteAutostartEntry(fOptions.ExeName);
    } catch (const std::exception& e) {
        LogError(What(e), c_Unit, QStringLiteral("TfrmMain.FormCreate"), QStringLiteral("Continue"));
    }
}

// The counter rises by one at each start and is reset only by the destructor or by an error here.
// Once it passes c_MaxAbnormalStarts while the shell is disabled, a warning is shown, automatic
// launch is turned off and the shell is enabled again.
void TfrmMain::CountBoot() {
    try {
        const int count = ZRVClientConfig->BootCount() + 1;
        ZRVClientConfig->SetBootCount(count);
        // Only when the shell is disabled, that is when this program stands in for it.
        if (count > c_MaxAbnormalStarts && !ZRVLockWindows->GetExplorerEnabled()) {
            QMessageBox* box =
                ShowMessage(nullptr, QMessageBox::Critical, Tr(c_BootCountCaption), Tr(c_BootCountWarning));
            box->setObjectName(QStringLiteral("BootCountMessage"));
            ZRVClientConfig->SetAutoLaunch(false);
            ZRVLockWindows->SetExplorerEnabled(true);
        }
    } catch (const std::exception& e) {
        LogError(What(e), c_Unit, QStringLiteral("TfrmMain.FormCreate"),
                 QStringLiteral("Log,ResetBootCount"));
        // After an error the counter starts again from zero.
        ZRVClientConfig->SetBootCount(0);
    }
}

// Attaches every connection event to its handler when aAttach is true, and clears each one when it
// is false.
void TfrmMain::WireConnection(bool aAttach) {
    TZRVClientConnection* c = ZRVClientConnection;
    // Turns a member-function pointer into a guarded event, or into a null event when detaching.
    const auto handler = [this, aAttach](void (TfrmMain::*aHandler)()) -> TNotifyEvent {
        if (!aAttach)
            return nullptr;
        return Guarded([this, aHandler](QObject*) { (this->*aHandler)(); });
    };
    c->SetOnConnect(handler(&TfrmMain::ZRVClientConnectionConnect));
    c->SetOnDisconnect(handler(&TfrmMain::ZRVClientConnectionDisconnect));
    c->SetOnReady(handler(&TfrmMain::ZRVClientConnectionReady));
    c->SetOnSocketError(handler(&TfrmMain::ZRVClientConnectionSocketError));
    c->SetOnServerPing(handler(&TfrmMain::ZRVClientConnectionServerPing));
    c->SetOnEnrolled(handler(&TfrmMain::ZRVClientConnectionEnrolled));
    c->SetOnLinkRefused(handler(&TfrmMain::ZRVClientConnectionLinkRefused));
    // The info-message event carries a string and so does not fit handler(); it stays
    // default-constructed, and so empty, when detaching.
    TZRVInfoMessageEvent info;
    if (aAttach)
        info = Guarded([this](QObject*, const QString& msg) { ZRVClientConnectionInfoMessage(msg); });
    c->SetOnInfoMessage(info);
    c->SetOnSecretQuestionListAvailable(handler(&TfrmMain::ZRVClientConnectionSecretQuestionListAvailable));
    c->SetOnQueryCloseClientModule(handler(&TfrmMain::ZRVClientConnectionQueryCloseClientModule));
    c->SetOnQueryLaunchClientModule(handler(&TfrmMain::ZRVClientConnectionQueryLaunchClientModule));
    c->SetOnShutdownStateChange(handler(&TfrmMain::ZRVClientConnectionShutdownStateChange));
    c->SetOnQueryRebootWorkStation(handler(&TfrmMain::ZRVClientConnectionQueryRebootWorkStation));
    c->SetOnQueryShutdownWorkStation(handler(&TfrmMain::ZRVClientConnectionQueryShutdownWorkStation));
    c->SetOnUserConnectionOpen(handler(&TfrmMain::ZRVClientConnectionUserConnectionOpen));
    c->SetOnUserConnectionFail(handler(&TfrmMain::ZRVClientConnectionUserConnectionFail));
    c->SetOnUserConnectionClose(handler(&TfrmMain::ZRVClientConnectionUserConnectionClose));
    c->SetOnUserConnectionPasswordRetrieved(
        handler(&TfrmMain::ZRVClientConnectionUserConnectionPasswordRetrieved));
    c->SetOnUserSessionStart(handler(&TfrmMain::ZRVClientConnectionUserSessionStart));
    c->SetOnUserSessionStop(handler(&TfrmMain::ZRVClientConnectionUserSessionStop));
    c->SetOnUserSessionCreditChange(handler(&TfrmMain::ZRVClientConnectionUserSessionCreditChange));
    c->SetOnUserSessionCreditEmpty(handler(&TfrmMain::ZRVClientConnectionUserSessionCreditEmpty));
    c->SetOnUserSessionWarnCredit(handler(&TfrmMain::ZRVClientConnectionUserSessionWarnCredit));
    c->SetOnUserConnectionAddCredit(handler(&TfrmMain::ZRVClientConnectionUserConnectionAddCredit));
    c->SetOnUserConnectionFixCredit(handler(&TfrmMain::ZRVClientConnectionUserConnectionFixCredit));
    c->SetOnUserConnectionAccountCreated(handler(&TfrmMain::ZRVClientConnectionUserConnectionAccountCreated));
    c->SetOnUserConnectionAccountUpdated(handler(&TfrmMain::ZRVClientConnectionUserConnectionAccountUpdated));
}

// ---------------------------------------------------------------------------------------------
// Exits

void TfrmMain::SetCanExitWindows(bool Value) {
    // Each change to the flag recomputes the system's end-of-session block.
    fCanExitWindows = Value;
    UpdateEndBlock();
}

// Allows the end when the settings lock nothing, when exits are allowed, or when the module is
// shut down. Otherwise it refuses and shows a notice. An exception raised before the refusal
// leaves the result true; one raised while the notice is shown leaves it false.
bool TfrmMain::QueryEndSession() {
    bool result = true;
    try {
        if (!EndLocked(*ZRVClientConfig))
            return true;
        if (fCanExitWindows || ZRVClientConnection->ShuttedDown())
            return true;
        result = false;
        ShowNotice(Notice(c_DTZRV2, Tr(c_NoticeEndRefused), 12, true, ZRVColor::Blue, 10, 1), c_Unit,
                   QStringLiteral("TfrmMain.QueryEndSession"));
    } catch (const std::exception& e) {
        LogError(What(e), c_Unit, QStringLiteral("TfrmMain.QueryEndSession"), QStringLiteral("Nothing"));
    }
    return result;
}

void TfrmMain::EndSessionRequested(bool& aCancel) {
    // aCancel is the opposite of the permission.
    aCancel = !QueryEndSession();
}

// While the session's end would be refused, the system's log-off, reboot and power-off are
// blocked too, so that they do not happen behind the program's back.
void TfrmMain::UpdateEndBlock() {
    // The same condition under which QueryEndSession refuses.
    const bool refuse =
        EndLocked(*ZRVClientConfig) && !fCanExitWindows && !ZRVClientConnection->ShuttedDown();
    IZRVSession& session = Platform().Session();
    // SetEndBlocked is called only when the state really changes.
    if (session.EndBlocked() != refuse)
        session.SetEndBlocked(refuse, Tr(c_NoticeEndRefused));
}

void TfrmMain::WakeUpMessage(int aWParam) {
    // A nonzero parameter marks the module as shut down; zero clears it.
    ZRVClientConnection->SetShuttedDown(aWParam != 0);
}

void TfrmMain::QuitRequested() {
    // In a window on one's own desktop the program is only being tried: it goes when asked.
    if (CanCloseApp || fOptions.Windowed)
        emit Terminating();
}

void TfrmMain::CloseApp() {
    // The flag is set before the signal, so quitting is allowed from then on.
    CanCloseApp = true;
    emit Terminating();
}

void TfrmMain::AllowEnd(bool aAllow) {
    // Allows or refuses both quitting the program and ending the desktop session.
    CanCloseApp = aAllow;
    SetCanExitWindows(aAllow);
}

void TfrmMain::SetFolderKillerRunning(bool aRunning) {
    if (aRunning)
        TimerKiller->start();
    else
        TimerKiller->stop();
}

void TfrmMain::showEvent(QShowEvent* aEvent) {
    QWidget::showEvent(aEvent);
    // The controller is never seen.
    QTimer::singleShot(0, this, &QWidget::hide);
}

void TfrmMain::changeEvent(QEvent* aEvent) {
    // Texts are applied before the base class handles the event.
    if (aEvent->type() == QEvent::LanguageChange)
        fTexts.Apply();
    QWidget::changeEvent(aEvent);
}

void TfrmMain::closeEvent(QCloseEvent* aEvent) {
    // A refused end leaves the form open.
    if (!QueryEndSession()) {
        aEvent->ignore();
        return;
    }
    // Exits are allowed before the link is closed, and this also lifts the system's end block.
    SetCanExitWindows(true);
    if (ZRVClientConnection->Connected())
        ZRVClientConnection->ShutDownConnection();
    aEvent->accept();
}

// ---------------------------------------------------------------------------------------------
// Reports

void TfrmMain::ApplicationEventsException(const std::exception& E) {
    // Shown only while the lock form is visible; otherwise the error is not shown here.
    if (fLock && fLock->isVisible())
        fLock->ShowInfo(What(E), ZRVColor::White, 8);
}

void TfrmMain::LogError(const QString& aMessage, const QString& aUnit, const QString& aProcedure,
                        const QString& aAction) const {
    ZRVErrorLogger->LogError(aMessage, aUnit, aProcedure, aAction);
}

void TfrmMain::ShowNotice(const TZRVPopupInfos& aInfos, const QString& aUnit,
                          const QString& aProcedure) const {
    // Results of zero or less are logged with their code; positive results are ignored.
    const int result = Popup(aInfos);
    if (result <= 0)
        LogError(QStringLiteral("PopupReturnCode=") + QString::number(result), aUnit, aProcedure,
                 QStringLiteral("Nothing"));
}

// Bold notice under the fixed title; the boolean becomes 1 or 0 buttons.
void TfrmMain::ShowClientNotice(const QString& aMessage, int aSize, quint32 aColor, int aTimeOut,
                                const QString& aProcedure, bool aButtons) const {
    ShowNotice(
        Notice(QString::fromLatin1(c_NoticeTitle), aMessage, aSize, true, aColor, aTimeOut, aButtons ? 1 : 0),
        c_Unit, aProcedure);
}

void TfrmMain::RefreshIndicators() {
    // Ready gives lime on the lock form and the system background on the bar; connected but not
    // ready gives yellow on both; otherwise red on both. The action handlers use the same pairs.
    if (ZRVClientConnection->Ready())
        SetIndicators(ZRVColor::Lime, ZRVColor::SystemBackground);
    else if (ZRVClientConnection->Connected())
        SetIndicators(ZRVColor::Yellow, ZRVColor::Yellow);
    else
        SetIndicators(ZRVColor::Red, ZRVColor::Red);
}

void TfrmMain::SetIndicators(quint32 aShapeColor, quint32 aPanelColor) {
    fLock->ShowConnectionState(aShapeColor);
    fBar->ShowConnectionState(aPanelColor);
}

// ---------------------------------------------------------------------------------------------
// Actions

void TfrmMain::ActionTryConnectExecute() {
    try {
        TZRVClientConnection* c = ZRVClientConnection;
        // The socket counts as active in any state other than unconnected.
        const bool socketActive = c->Socket()->state() != QAbstractSocket::UnconnectedState;
        if (c->Connected() && !c->Ready()) {
            // A handshake that has not ended by now is abandoned.
            c->ShutDownConnection();
        } else if (c->Connected() != socketActive) {
            // A connected flag that disagrees with the socket state is shut down; no new attempt
            // is made on this tick.
            c->ShutDownConnection();
        } else if (!c->Connected()) {
            // Starts afresh with the settings' address and port. The port is clamped to 0..65535,
            // so 70000 becomes 65535. The link settings are applied before the connection is
            // opened.
            c->ShutDownConnection();
            c->Socket()->abort();
            c->SetServerAddress(ZRVClientConfig->ServerAddress());
            c->SetServerPort(quint16(std::clamp(ZRVClientConfig->ServerPort(), 0, 65535)));
            ConfigureLink();
            c->OpenConnection();
        }
    } catch (const std::exception& e) {
        LogError(What(e), c_Unit, QStringLiteral("TfrmMain.ActionTryConnectExecute"), QStringLiteral("Log"));
    }
    // The café's settings may have changed since: keep the end-of-session block in step.
    UpdateEndBlock();
}

void TfrmMain::ActionConnectedExecute() {
    SetIndicators(ZRVColor::Yellow, ZRVColor::Yellow);
    fLock->ShowLoginPages();
}

// Copies the server's details into the settings, then shows a notice and asks for the
// secret-question list, which arrives through ZRVClientConnectionSecretQuestionListAvailable.
void TfrmMain::ActionReadyExecute() {
    SetIndicators(ZRVColor::Lime, ZRVColor::SystemBackground);
    const TStringList& infos = ZRVClientConnection->ServerInfos();
    fLock->ShowCompanyName(infos.Values(QStringLiteral("CompanyName")));
    TZRVClientConfig& config = *ZRVClientConfig;
    config.SetUIUserID(infos.Values(QStringLiteral("UserID")));
    config.SetUIOwnerName(infos.Values(QStringLiteral("OwnerName")));
    config.SetUICompanyName(infos.Values(QStringLiteral("CompanyName")));
    config.SetUIAddress(infos.Values(QStringLiteral("Address")));
    config.SetUIPhone(infos.Values(QStringLiteral("Phone")));
    config.SetUIPoBox(infos.Values(QStringLiteral("PoBox")));
    config.SetUIEmail(infos.Values(QStringLiteral("Email")));
    config.SetUIGeography(infos.Values(QStringLiteral("Geography")));
    config.SetUITown(infos.Values(QStringLiteral("Town")));
    config.SetUICountry(infos.Values(QStringLiteral("Country")));
    fLock->FormActivate();
    ShowClientNotice(Tr(c_NoticeReady), 12, ZRVColor::Blue, 10, QStringLiteral("TfrmMain.ActionReadyExecute"),
                     false);
    ZRVClientConnection->RequestSQList();
}

void TfrmMain::ActionDisconnectedExecute() {
    // Restarts the 15 s retry cycle from now.
    TimerConnectTry->start();
    SetIndicators(ZRVColor::Red, ZRVColor::Red);
    TZRVUserConnection* user = ZRVClientConnection->UserConnection();
    // A customer still logged in has the session updated.
    if (user->Connected())
        user->UpdateSession();
}

// Closes the customer's session and connection, hides all three windows and gives back the
// desktop, the tray, the task switcher and the start menu, with Ctrl+Alt+Del following the café's
// setting.
void TfrmMain::ActionShutDownModuleExecute() {
    hide();
    TZRVUserConnection* user = ZRVClientConnection->UserConnection();
    user->Session()->Close();
    user->Close();
    fBar->hide();
    fLock->hide();
    ZRVLockWindows->SetDesktopVisible(true);
    ZRVLockWindows->SetShellTrayWindowVisible(true);
    ZRVLockWindows->SetCtrlAltDelEnabled(ZRVClientConfig->WRTaskMgrEnabled());
    ZRVLockWindows->SetFaskTaskSwitchEnabled(true);
    ZRVLockWindows->SetStartMenuEnabled(true);
}

void TfrmMain::ActionLaunchModuleExecute() {
    fLock->show();
}

// Each tick creates and starts a new killer owned by this form.
void TfrmMain::TimerKillerTimer() {
    (new TZRVKiller(true, this))->Start();
}

// ---------------------------------------------------------------------------------------------
// The link

void TfrmMain::ZRVClientConnectionConnect() {
    // The info line appears first; ActionConnected then turns the indicators yellow and shows the
    // login pages.
    fLock->ShowInfo(Tr(c_InfoConnecting), ZRVColor::Lime, 8);
    ActionConnected->trigger();
}

void TfrmMain::ZRVClientConnectionDisconnect() {
    // A link refused says why rather than that it ended.
    const QString& refusal = ZRVClientConnection->LinkRefusal();
    fLock->ShowInfo(refusal.isEmpty() ? Tr(c_InfoDisconnected) : refusal, ZRVColor::Red, 8);
    ActionDisconnected->trigger();
}

void TfrmMain::ZRVClientConnectionReady() {
    // After a refusal the disconnect that follows turns the indicators red.
    if (!ZRVClientConnection->Ready())
        return;
    fLock->ShowInfo(Tr(c_InfoReady), ZRVColor::Lime, 10);
    ActionReady->trigger();
}

// ActionDisconnected is triggered only when the error has left the socket unconnected.
void TfrmMain::ZRVClientConnectionSocketError() {
    fLock->ShowInfo(Tr(c_InfoSocketError), ZRVColor::Red, 8);
    if (ZRVClientConnection->Socket()->state() == QAbstractSocket::UnconnectedState)
        ActionDisconnected->trigger();
}

void TfrmMain::ZRVClientConnectionServerPing() {
    // The local time is shown beside the server's time.
    fLock->ShowInfo(QStringLiteral("local=") + TimeToStr(Now()) + QStringLiteral(" remote=") +
                        TimeToStr(ZRVClientConnection->ServerTime()->sDateTime()),
                    ZRVColor::Lime, 8);
}

void TfrmMain::ZRVClientConnectionInfoMessage(const QString& msg) {
    // Server messages are shown only while a customer is logged in.
    if (!ZRVClientConnection->UserConnection()->Connected())
        return;
    ShowNotice(Notice(Tr(c_NoticeServerMessage), msg, 10, false, ZRVColor::Black, 60, 1), c_Unit,
               QStringLiteral("TfrmMain.ActionReadyExecute"));
}

// The list requested in ActionReadyExecute is handed to the lock form.
void TfrmMain::ZRVClientConnectionSecretQuestionListAvailable() {
    fLock->SetSecretQuestions(ZRVClientConnection->SecretQuestionList().Lines());
}

void TfrmMain::ZRVClientConnectionQueryCloseClientModule() {
    // When the program is the session's shell there is nothing to go back to.
    if (ZRVLockWindows->GetExplorerEnabled())
        ZRVClientConnection->SetShuttedDown(true);
}

void TfrmMain::ZRVClientConnectionQueryLaunchClientModule() {
    ZRVClientConnection->SetShuttedDown(false);
}

void TfrmMain::ZRVClientConnectionShutdownStateChange() {
    // The shut-down state picks the action. The block is recomputed afterwards because that state
    // is part of its condition.
    if (ZRVClientConnection->ShuttedDown())
        ActionShutDownModule->trigger();
    else
        ActionLaunchModule->trigger();
    UpdateEndBlock();
}

void TfrmMain::ZRVClientConnectionQueryRebootWorkStation() {
    // Both exits are allowed first, so neither QueryEndSession nor the system block stops the end
    // that WinExit starts.
    AllowEnd(true);
    WinExit(c_EWX_REBOOT | c_EWX_FORCE | c_EWX_POWEROFF);
}

void TfrmMain::ZRVClientConnectionQueryShutdownWorkStation() {
    AllowEnd(true);
    WinExit(c_EWX_SHUTDOWN | c_EWX_FORCE | c_EWX_POWEROFF);
}

// ---------------------------------------------------------------------------------------------
// The customer's login and session

bool TfrmMain::AcceptAccount() {
    // The password is checked before the deleted flag, so a deleted account given the wrong
    // password gets the wrong-password message. Either failure closes the user connection.
    TZRVUserConnection* user = ZRVClientConnection->UserConnection();
    const TZRVUserAccount* account = user->Session()->Account();
    if (!SameTextAscii(account->AccountPassword(), fLock->TypedPassword())) {
        fLock->ShowInfo(Tr(c_WrongPassword), ZRVColor::Red, 14, 0x30);
        user->Close();
        fLock->OfferPasswordRecovery();
        return false;
    }
    if (account->DeletedFlag()) {
        fLock->ShowInfo(Tr(c_AccountDeleted), ZRVColor::Red, 14);
        user->Close();
        return false;
    }
    return true;
}

bool TfrmMain::AcceptTicket() {
    // An inactive ticket is reported as not sold; an active one that is deleted is reported as
    // deleted.
    TZRVUserConnection* user = ZRVClientConnection->UserConnection();
    const TZRVUserTicket* ticket = user->Session()->Ticket();
    if (!ticket->Active() || ticket->DeletedFlag()) {
        fLock->ShowInfo(Tr(ticket->Active() ? c_TicketDeleted : c_TicketNotSold), ZRVColor::Red, 14);
        user->Close();
        return false;
    }
    return true;
}

void TfrmMain::ZRVClientConnectionUserConnectionOpen() {
    TZRVUserSession* session = ZRVClientConnection->UserConnection()->Session();
    const TZRVSessionType type = session->SessionType();
    // Only account and ticket sessions are checked here; other session types go straight on.
    if ((type == stAccount && !AcceptAccount()) || (type == stTicket && !AcceptTicket()))
        return;
    fBar->ShowCredit(session->Credit()->CreditFormatted());
    const TZRVUserAccount* account = session->Account();
    if (type == stTicket) {
        fLock->ShowInfo(Tr(c_Welcome), ZRVColor::Lime, 12);
        fLock->ShowGeneralPage();
    } else {
        // Non-ticket sessions are greeted by second and then first name; only local accounts are
        // taken straight to the general page.
        fLock->ShowInfo(Tr(c_WelcomeName).arg(account->SecondName(), account->FirstName()), ZRVColor::Lime,
                        12);
        if (type == stLocalAccount)
            fLock->ShowGeneralPage();
    }
    fLock->ShowLoggedIn();
}

void TfrmMain::ZRVClientConnectionUserConnectionFail() {
    TZRVUserConnection* user = ZRVClientConnection->UserConnection();
    const QString message = user->FailMessage();
    // The busy state is cleared whatever window is showing; with neither the lock form nor the bar
    // visible, the message is dropped.
    user->SetBusy(false);
    if (fLock->isVisible()) {
        fLock->RequestRefused(message);
    } else if (fBar->isVisible()) {
        fCredit->Reset();
        // Above the credit dialog that asked, so that it is seen and takes the keys.
        QWidget* parent = fCredit->isVisible() ? static_cast<QWidget*>(fCredit) : fBar;
        // The failure text is itself used as the key for translation.
        ShowMessage(parent, QMessageBox::Warning, QString::fromLatin1(c_NoticeTitle),
                    Tr(message.toUtf8().constData()));
    }
}

void TfrmMain::ZRVClientConnectionUserConnectionClose() {
    fLock->LoggedOut();
}

void TfrmMain::ZRVClientConnectionUserConnectionPasswordRetrieved() {
    fLock->PasswordRetrieved(ZRVClientConnection->UserConnection()->RetrievedPassword());
}

void TfrmMain::ZRVClientConnectionUserSessionStart() {
    fLock->hide();
    fBar->show();
    // A session that starts with little credit blinks at once.
    if (ZRVClientConnection->UserConnection()->Session()->CreditLow())
        fBar->DoStartBlink();
}

void TfrmMain::ZRVClientConnectionUserSessionStop() {
    fBar->hide();
    fLock->SessionStopped();
    fLock->show();
}

void TfrmMain::ZRVClientConnectionUserSessionCreditChange() {
    fBar->ShowCredit(ZRVClientConnection->UserConnection()->Session()->Credit()->CreditFormatted());
}

void TfrmMain::ZRVClientConnectionUserSessionCreditEmpty() {
    TZRVUserSession* session = ZRVClientConnection->UserConnection()->Session();
    // The credit is set to zero before the session is closed.
    session->Credit()->SetCreditValue(0);
    session->Close();
}

void TfrmMain::ZRVClientConnectionUserSessionWarnCredit() {
    fBar->DoStartBlink();
    const TZRVUserSession* session = ZRVClientConnection->UserConnection()->Session();
    // The bar blinks on each warning; the notice appears only when the credit equals the warning
    // level exactly.
    if (session->Credit()->CreditValue() == session->WarnCreditLevel())
        ShowClientNotice(Tr(c_NoticeCreditWarning).arg(session->Credit()->CreditFormatted()), 12,
                         ZRVColor::Blue, 30,
                         QStringLiteral("TfrmMain.ZRVClientConnectionUserSessionWarnCredit"));
}

void TfrmMain::ZRVClientConnectionUserConnectionAddCredit() {
    const uint32_t added = ZRVClientConnection->UserConnection()->LastCreditAdded();
    CreditChanged(c_CreditAdded, Tr(c_CreditAddedAmount).arg(CreditFormatted(added)), ZRVColor::Blue);
}

void TfrmMain::ZRVClientConnectionUserConnectionFixCredit() {
    CreditChanged(c_CreditFixed, Tr(c_CreditFixed), ZRVColor::Red);
}

// Lock form visible: info, refreshed user panel and the general page. Bar visible: blink on low
// credit and hide the credit dialog. The notice is shown in every case, even when neither window
// is visible.
void TfrmMain::CreditChanged(const char* aText, const QString& aNotice, quint32 aNoticeColor) {
    const TZRVUserSession* session = ZRVClientConnection->UserConnection()->Session();
    if (fLock->isVisible()) {
        fLock->ShowInfo(Tr(aText), ZRVColor::Lime, 12);
        fLock->RefreshPanelUserConnected();
        fLock->ShowGeneralPage();
    } else if (fBar->isVisible()) {
        if (session->CreditLow())
            fBar->DoStartBlink();
        fCredit->hide();
    }
    ShowClientNotice(aNotice, 16, aNoticeColor, 5, c_AddCreditProcedure);
}

void TfrmMain::ZRVClientConnectionUserConnectionAccountCreated() {
    // Account changes are reported only while the lock form is showing; AccountCreated returns the
    // name used in the notice.
    if (!fLock->isVisible())
        return;
    const QString name = fLock->AccountCreated();
    ShowClientNotice(Tr(c_NoticeAccountCreated).arg(name), 14, ZRVColor::Blue, 5,
                     QStringLiteral("TfrmMain.ZRVClientConnectionUserConnectionAccountCreated"));
}

void TfrmMain::ZRVClientConnectionUserConnectionAccountUpdated() {
    if (!fLock->isVisible())
        return;
    fLock->AccountUpdated();
    ShowClientNotice(Tr(c_NoticeAccountUpdated), 14, ZRVColor::Blue, 5,
                     QStringLiteral("TfrmMain.ZRVClientConnectionUserConnectionAccountUpdated"));
}

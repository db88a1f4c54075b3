/*
 * Builds a strip of the workstation's screen that shows the customer's credit, a clock, a rotating
 * advertisement player, a menu button and a stop button, and keeps it docked above the desktop's
 * bottom panels unless the bar is windowed. The constructor creates every child and timer, builds
 * the fixed menu, then appends plug-in, application and control-panel items, and starts the
 * advertisements last. Showing the bar applies the workstation restrictions, reserves its screen
 * strip and starts the restriction timer; hiding undoes each of these. The advertisement timers
 * and the manager's callbacks share fChangeAdsTag and fAdsIndex to choose which list plays and
 * which file comes next. The menu's visibility follows the current session's type and rights and
 * is refreshed on every show.
 */
#include "TaskbarForm.h"

#include "AddCreditForm.h"
#include "LocalAccountsForm.h"
#include "Popup.h"
#include "PrjConst.h"
#include "SendMessageForm.h"

#include "KLocalizerOnFly.h"
#include "ZRVClientConfig.h"
#include "ZRVClientConnection.h"
#include "ZRVErrorLogger.h"
#include "ZRVFolders.h"
#include "ZRVLanguage.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

using namespace PrjConst;

namespace {

// c_LogContinue is the action logged for errors after which the bar carries on; the application
// and task menus log other actions.
const QString c_Unit = QStringLiteral("TaskbarForm");
const QString c_LogContinue = QStringLiteral("LOG-CONTINUE");
// The advertisement service is asked every 6 hours; the advertisement changes every 5 minutes.
constexpr int c_DownloadSwfInterval = 21600000;
constexpr int c_ChangeAdsInterval = 300000;
// Where "Démarrer un navigateur" goes: the product's web site.
const QString c_BrowserStartUrl = QStringLiteral("https://www.vantorel.com/");

QString What(const std::exception& aError) {
    return QString::fromUtf8(aError.what());
}

// An empty size or a pixel count other than width times height gives an empty icon. For example, a
// 16 by 16 icon needs exactly 256 values. Pixels are stored row by row, so pixel (3, 2) of that
// icon is Pixels[2 * 16 + 3] = Pixels[35], and each value is read as ARGB32.
QIcon IconOf(const TZRVIcon& aIcon) {
    if (aIcon.Size.isEmpty() || aIcon.Pixels.size() != qsizetype(aIcon.Size.width()) * aIcon.Size.height())
        return {};
    QImage image(aIcon.Size, QImage::Format_ARGB32);
    for (int y = 0; y < aIcon.Size.height(); ++y)
        for (int x = 0; x < aIcon.Size.width(); ++x)
            image.setPixel(x, y, aIcon.Pixels[y * aIcon.Size.width() + x]);
    return QIcon(QPixmap::fromImage(image));
}

void SetColors(QWidget* aWidget, quint32 aBackground, quint32 aText) {
    SetBackgroundColor(aWidget, aBackground);
    SetTextColor(aWidget, aText);
}

} // namespace

// Every child is created with a parent, so Qt frees them with the bar. aHost and aCredit are held
// by reference and must outlive it.
TfrmTaskBar::TfrmTaskBar(IZRVClientHost& aHost, TfrmAddCredit& aCredit, bool aWindowed, QWidget* aParent)
    : QWidget(aParent), PanelTaskbar(new QWidget(this)), LabelCredit(new QLabel(PanelTaskbar)),
      LabelDateTime(new QLabel(PanelTaskbar)), PanelAdvertisement(new QWidget(PanelTaskbar)),
      ShockwaveFlashAdv(new TZRVAdsPlayer(PanelAdvertisement)),
      ButtonFocus(new QPushButton(PanelAdvertisement)), ZRVSwfManager(new TZRVSwfManager(this)),
      BitBtnMenu(new QPushButton(PanelTaskbar)), BitBtnCloseSession(new QPushButton(PanelTaskbar)),
      PopupMenu(new QMenu(this)), TimerBlink(new QTimer(this)), TimerDownloadSwf(new QTimer(this)),
      TimerChangeAds(new QTimer(this)), TimerWRestrictions(new QTimer(this)), TimerMinute(new QTimer(this)),
      TimerStop(new QTimer(this)), fHost(aHost), fCredit(aCredit), fWindowed(aWindowed) {
    setObjectName(QStringLiteral("frmTaskBar"));
    if (!aWindowed)
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    SetBackgroundColor(this, ZRVColor::Black);
    // The width of 792 is only a start: once docked, PlaceBar gives the bar the full width of the
    // available area.
    resize(792, c_Height);
    setFixedHeight(c_Height);
    // This reading comes before the bar is shown and reserves anything, so it measures only the
    // desktop's own panels.
    ReadPanels();

    PanelTaskbar->setObjectName(QStringLiteral("PanelTaskbar"));
    LabelCredit->setObjectName(QStringLiteral("LabelCredit"));
    LabelCredit->setText(QString::fromLatin1(c_CreditZero));
    QFont creditFont = LabelCredit->font();
    creditFont.setPointSize(14);
    LabelCredit->setFont(creditFont);
    LabelDateTime->setObjectName(QStringLiteral("LabelDateTime"));
    LabelDateTime->setText(QStringLiteral("00:00 "));
    LabelDateTime->hide();
    // Sets the steady colours from the start: lime credit and white time, both on black.
    DoStopBlink();
    BitBtnCloseSession->setObjectName(QStringLiteral("BitBtnCloseSession"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PanelTaskbar);
    auto* layout = new QHBoxLayout(PanelTaskbar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(LabelCredit);
    layout->addWidget(LabelDateTime);
    // The stretch of 1 gives the advertisement panel all the width the labels and buttons leave.
    layout->addWidget(PanelAdvertisement, 1);
    layout->addWidget(BitBtnMenu);
    layout->addWidget(BitBtnCloseSession);

    BitBtnMenu->setObjectName(QStringLiteral("BitBtnMenu"));
    fTexts.Text(BitBtnMenu, c_Menu);
    fTexts.ToolTip(BitBtnMenu, c_MenuHint);
    fTexts.Text(BitBtnCloseSession, c_Stop);
    fTexts.ToolTip(BitBtnCloseSession, c_CloseSessionHint);

    for (const auto& [timer, name] : {std::pair{TimerBlink, "TimerBlink"},
                                      {TimerDownloadSwf, "TimerDownloadSwf"},
                                      {TimerChangeAds, "TimerChangeAds"},
                                      {TimerWRestrictions, "TimerWRestrictions"},
                                      {TimerMinute, "TimerMinute"},
                                      {TimerStop, "TimerStop"}})
        timer->setObjectName(QString::fromLatin1(name));
    TimerBlink->setInterval(500);
    connect(TimerBlink, &QTimer::timeout, this, Guarded([this] { TimerBlinkTimer(); }));
    TimerWRestrictions->setInterval(2000);
    // Restrictions are reapplied every 2 seconds while the bar is shown, with the tray only ever
    // hidden (see ApplyRestrictions). This timer is started and stopped by FormShow and FormHide.
    connect(TimerWRestrictions, &QTimer::timeout, this, Guarded([this] { ApplyRestrictions(false); }));
    TimerMinute->setInterval(60000);
    connect(TimerMinute, &QTimer::timeout, this, Guarded([this] { TimerMinuteTimer(); }));
    // The clock timer runs whether or not the bar is shown; the direct call below fills the label
    // at once rather than after the first minute.
    TimerMinute->start();
    TimerStop->setInterval(100);
    // A single shot of 100 ms separates closing the session from closing the user connection (see
    // MnuCloseUserConnectionClick).
    TimerStop->setSingleShot(true);
    connect(TimerStop, &QTimer::timeout, this, Guarded([this] { CloseUserConnection(); }));
    connect(BitBtnCloseSession, &QPushButton::clicked, this,
            Guarded([this](bool) { MnuCloseUserConnectionClick(); }));
    connect(BitBtnMenu, &QPushButton::clicked, this, Guarded([this](bool) { BitBtnMenuClick(); }));
    TimerMinuteTimer();
    // The order matters. BuildMenu must create the submenus that the refresh calls fill, and it
    // must end with the separator after which the plug-in items are appended. CreateAdvertisements
    // comes last and loads the first advertisement.
    BuildMenu();
    AddPlugInItems();
    RefreshApplicationsMenu();
    RefreshConfigPanelMenu();
    CreateAdvertisements();
}

TfrmTaskBar::~TfrmTaskBar() = default;

// Read through the host on every call, so it always gives the connection's current session.
TZRVUserSession* TfrmTaskBar::Session() const {
    return fHost.Connection().UserConnection()->Session();
}

void TfrmTaskBar::ShowCredit(const QString& aCredit) {
    LabelCredit->setText(aCredit);
}

void TfrmTaskBar::ShowConnectionState(quint32 aColor) {
    SetBackgroundColor(PanelTaskbar, aColor);
}

void TfrmTaskBar::DoLogError(const QString& aMessage, const QString& aModule, const QString& aProc,
                             const QString& aAction) const {
    fHost.LogError(aMessage, aModule, aProc, aAction);
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void TfrmTaskBar::showEvent(QShowEvent* aEvent) {
    QWidget::showEvent(aEvent);
    FormShow();
}

void TfrmTaskBar::hideEvent(QHideEvent* aEvent) {
    QWidget::hideEvent(aEvent);
    // A minimised bar is not a hidden one.
    if (!aEvent->spontaneous())
        FormHide();
}

// Menu visibility is set before anything else, so the menu matches the session that made the bar
// appear. PlaceBar runs after show, when isVisible is true, so the screen strip is actually
// reserved.
void TfrmTaskBar::FormShow() {
    RefreshMenuVisibility();
    ApplyRestrictions(true);
    fHost.SetFolderKillerRunning(true);
    TimerWRestrictions->start();
    PlaceBar();
    ButtonFocus->setFocus();
    ShockwaveFlashAdv->setFocus();
}

// Reserving 0 gives the bottom strip back to the desktop. Resetting fReserved to 0 lets the next
// ReadPanels measure the panels again.
void TfrmTaskBar::FormHide() {
    LabelCredit->clear();
    fCredit.hide();
    fHost.SetFolderKillerRunning(false);
    TimerWRestrictions->stop();
    DoStopBlink();
    ResetPopups();
    if (!fWindowed) {
        Platform().Desktop().ReserveScreenEdge(TZRVWindowHandle(winId()), TZRVScreenEdge::Bottom, 0);
        fReserved = 0;
    }
}

// The work area counts the bar's own strip while it keeps one, and none of the panels' while the
// lock screen hides them: the panels' strip is the largest one read while the bar kept none.
void TfrmTaskBar::ReadPanels() {
    // The strip is the screen's bottom minus the available area's bottom. For example, 1079 - 1039
    // gives a panel strip of 40. std::max keeps the largest reading, so a 0 read while the lock
    // screen hides the panels does not shrink it. Reading is skipped while the bar holds a strip,
    // since that strip would be counted too.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && fReserved == 0)
        fPanels = std::max(fPanels, screen->geometry().bottom() - screen->availableGeometry().bottom());
}

void TfrmTaskBar::PlaceBar() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (fWindowed || !screen)
        return;
    ReadPanels();
    const QRect whole = screen->geometry(), area = screen->availableGeometry();
    // The bar sits just above the panels. With a screen bottom of 1079, panels of 40 and a height
    // of 30, y = 1079 - 40 - 30 + 1 = 1010, so the bar covers rows 1010 to 1039.
    setGeometry(area.left(), whole.bottom() - fPanels - c_Height + 1, area.width(), c_Height);
    if (isVisible()) {
        // The reservation is measured from the screen's bottom edge, so it covers both the panels
        // and the bar: 40 + 30 = 70 in the example above.
        fReserved = fPanels + c_Height;
        Platform().Desktop().ReserveScreenEdge(TZRVWindowHandle(winId()), TZRVScreenEdge::Bottom, fReserved);
    }
}

// On show every restriction is applied; on the timer the shell's task bar is only ever hidden, so
// that a customer who hid it some other way does not see it come back.
void TfrmTaskBar::ApplyRestrictions(bool aShowTray) {
    // A windowed bar leaves the workstation's restrictions untouched.
    if (fWindowed)
        return;
    const TZRVClientConfig& config = fHost.Config();
    TZRVLockWindows& restrictions = fHost.LockWindows();
    restrictions.SetDesktopVisible(config.WRDesktopVisible());
    // On show (aShowTray true), the tray is set to its configured state either way. On the timer
    // it is set only when the configuration hides it.
    if (const bool tray = config.WRShellTrayVisible(); aShowTray || !tray)
        restrictions.SetShellTrayWindowVisible(tray);
    restrictions.SetCtrlAltDelEnabled(config.WRTaskMgrEnabled());
    restrictions.SetFaskTaskSwitchEnabled(config.WRFastTaskSwitchEnabled());
    restrictions.SetStartMenuEnabled(config.WRStartMenuEnabled());
}

void TfrmTaskBar::keyPressEvent(QKeyEvent* aEvent) {
    // Return, Enter and Escape all open the menu, as the menu button does.
    switch (aEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        BitBtnMenuClick();
        break;
    default:
        QWidget::keyPressEvent(aEvent);
    }
}

void TfrmTaskBar::closeEvent(QCloseEvent* aEvent) {
    // The bar goes when the session ends, never by a close request.
    aEvent->ignore();
}

void TfrmTaskBar::changeEvent(QEvent* aEvent) {
    // The clock is redrawn because its format follows the current locale. The control-panel menu
    // is rebuilt because its captions come from Tr when it is built, not from fTexts.
    if (aEvent->type() == QEvent::LanguageChange) {
        fTexts.Apply();
        TimerMinuteTimer();
        RefreshConfigPanelMenu();
    }
    QWidget::changeEvent(aEvent);
}

// ---------------------------------------------------------------------------------------------
// Credit, blinking and time

void TfrmTaskBar::DoStartBlink() {
    // The session's last tick may warn after the bar is gone: nothing to blink then.
    if (isVisible())
        TimerBlink->start();
}

// Resetting fBlinkOn means the next blink starts on the yellow phase.
void TfrmTaskBar::DoStopBlink() {
    TimerBlink->stop();
    fBlinkOn = false;
    SetColors(LabelCredit, ZRVColor::Black, ZRVColor::Lime);
    SetColors(LabelDateTime, ZRVColor::Black, ZRVColor::White);
}

// This runs every 500 ms and stops itself once the session no longer reports low credit. The on
// phase shows yellow credit and white time on black; the off phase shows both in black on lime.
void TfrmTaskBar::TimerBlinkTimer() {
    if (!Session()->CreditLow()) {
        DoStopBlink();
        return;
    }
    fBlinkOn = !fBlinkOn;
    SetColors(LabelCredit, fBlinkOn ? ZRVColor::Black : ZRVColor::Lime,
              fBlinkOn ? ZRVColor::Yellow : ZRVColor::Black);
    SetColors(LabelDateTime, fBlinkOn ? ZRVColor::Black : ZRVColor::Lime,
              fBlinkOn ? ZRVColor::White : ZRVColor::Black);
}

void TfrmTaskBar::TimerMinuteTimer() {
    const QLocale locale = TKLocalizerOnFly::Locale();
    // The spaces inside the formats pad the text inside the label. The tooltip adds the full
    // localised date.
    const QDateTime now = DateTimeToQDateTime(Now());
    LabelDateTime->setText(locale.toString(now, QStringLiteral(" HH:mm ")));
    LabelDateTime->setToolTip(locale.toString(now, QStringLiteral(" dddd dd MMMM yyyy  HH:mm ")));
}

// ---------------------------------------------------------------------------------------------
// Advertisements: the manager keeps the folder in step with the advertisement service, the bar
// decides what plays.

QString TfrmTaskBar::AdsFolder() {
    return ZRVDataFolder() + QStringLiteral("/ADS");
}

QString TfrmTaskBar::AdsTempFolder() {
    return ZRVDataFolder() + QStringLiteral("/ADS/TMP");
}

// ButtonFocus has a size of 0 by 0, so it takes focus without being seen. The FSCommand's second
// argument is ignored.
void TfrmTaskBar::CreateAdvertisements() {
    PanelAdvertisement->setObjectName(QStringLiteral("PanelAdvertisement"));
    ShockwaveFlashAdv->setObjectName(QStringLiteral("ShockwaveFlashAdv"));
    ButtonFocus->setObjectName(QStringLiteral("ButtonFocus"));
    ButtonFocus->setFixedSize(0, 0);
    auto* panel = new QHBoxLayout(PanelAdvertisement);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    panel->addWidget(ButtonFocus);
    panel->addWidget(ShockwaveFlashAdv, 1);
    ShockwaveFlashAdv->OnFSCommand =
        Guarded([this](const QString& aCommand, const QString&) { ShockwaveFlashAdvFSCommand(aCommand); });
    // Player errors are only logged; the advertisement timer goes on to the next file.
    ShockwaveFlashAdv->OnError = [this](const QString& aMessage) {
        DoLogError(aMessage, c_Unit, QStringLiteral("TfrmTaskBar.ShockwaveFlashAdv"), c_LogContinue);
    };

    ZRVSwfManager->setObjectName(QStringLiteral("ZRVSwfManager"));
    ZRVSwfManager->SetErrorLogger(&fHost.ErrorLogger());
    ZRVSwfManager->SetSwfPath(AdsFolder());
    ZRVSwfManager->SetTempPath(AdsTempFolder());
    ZRVSwfManager->SetOnCanPlayFile(
        [](QObject*, const QString& aFileName) { return CanPlayFile(aFileName); });
    // An exception while downloading is logged and not passed on, so the manager's next event
    // still runs.
    ZRVSwfManager->SetOnNetListAvailable([this](QObject*) {
        try {
            ZRVSwfManager->DownloadSwfs();
        } catch (const std::exception& e) {
            DoLogError(What(e), c_Unit, QStringLiteral("TfrmTaskBar.ZRVSwfManagerNetListAvailable"),
                       c_LogContinue);
        }
    });
    ZRVSwfManager->SetOnNewFileAvailable([this](QObject*) { ZRVSwfManager->DoRefreshLocalList(); });
    // The player is stopped before the manager cleans the advertisement folder, since it may be
    // playing a file there.
    ZRVSwfManager->SetOnBeforeCleanSwfDir([this](QObject*) { ShockwaveFlashAdv->Stop(); });
    ZRVSwfManager->SetOnSwfDownloadComplete([this](QObject*) { ZRVSwfManagerSwfDownloadComplete(); });

    TimerDownloadSwf->setInterval(c_DownloadSwfInterval);
    connect(TimerDownloadSwf, &QTimer::timeout, this, Guarded([this] { TimerDownloadSwfTimer(); }));
    // The download timer is started and also called at once, so advertisements already in the
    // folder begin playing right away.
    TimerDownloadSwf->start();
    TimerChangeAds->setInterval(c_ChangeAdsInterval);
    connect(TimerChangeAds, &QTimer::timeout, this, Guarded([this] { TimerChangeAdsTimer(); }));
    TimerChangeAds->start();
    TimerDownloadSwfTimer();
}

void TfrmTaskBar::TimerDownloadSwfTimer() {
    const TZRVClientConfig& config = fHost.Config();
    ZRVSwfManager->DoRefreshLocalList();
    bool isNumber = false;
    // A UIUserID that is not a number, such as "abc", is sent as 0; "42" is sent as 42.
    const uint32_t userID = config.UIUserID().toUInt(&isNumber);
    ZRVSwfManager->SetUserID(isNumber ? userID : 0);
    try {
        ZRVSwfManager->SetBaseUrl(config.UrlBaseSwf());
        // A failure to reach the service is logged, and the code below still falls back to the
        // local list.
        ZRVSwfManager->GetNetList();
    } catch (const std::exception& e) {
        DoLogError(What(e), c_Unit, QStringLiteral("TfrmTaskBar.TimerDownloadSwfTimer"), c_LogContinue);
    }
    // The advertisements already here play while the list is fetched.
    fChangeAdsTag = 0;
    fAdsIndex = -1;
    TimerChangeAdsTimer();
}

// Once downloads finish, the folder is cleaned and play switches to the downloaded list (tag 1),
// starting again at its first file.
void TfrmTaskBar::ZRVSwfManagerSwfDownloadComplete() {
    ZRVSwfManager->CleanSwfDir();
    fAdsIndex = -1;
    fChangeAdsTag = 1;
    TimerChangeAdsTimer();
}

// An empty list loads nothing, so the current movie goes on playing.
void TfrmTaskBar::TimerChangeAdsTimer() {
    const bool downloaded = fChangeAdsTag != 0;
    try {
        const TStringList& list = downloaded ? ZRVSwfManager->SwfList() : ZRVSwfManager->LocalList();
        if (list.IsEmpty())
            return;
        // The index wraps around. With 3 files, index 2 becomes 3 and then 0, and -1 becomes 0.
        // The negative check also covers an index left below -1.
        if (++fAdsIndex >= list.Count() || fAdsIndex < 0)
            fAdsIndex = 0;
        // List entries are file names only; the manager's SwfPath supplies the folder.
        ShockwaveFlashAdv->LoadMovie(ZRVSwfManager->SwfPath() + list[fAdsIndex]);
    } catch (const std::exception& e) {
        // The procedure name records which list was in use when the error happened.
        DoLogError(What(e), c_Unit,
                   downloaded ? QStringLiteral("TfrmTaskBar.TimerChangeAdsTimer::TAG<>0")
                              : QStringLiteral("TfrmTaskBar.TimerChangeAdsTimer::TAG=0"),
                   c_LogContinue);
    }
}

// "OPENADS" opens the advertisement on screen with the desktop's handler for its kind of file.
void TfrmTaskBar::ShockwaveFlashAdvFSCommand(const QString& aCommand) {
    // The command name is compared without regard to case; any other command is ignored.
    if (aCommand.compare(QStringLiteral("OPENADS"), Qt::CaseInsensitive) != 0)
        return;
    const QString file = ShockwaveFlashAdv->MovieFile();
    // Only an existing file is opened. A missing file is silently skipped, and a failed open is
    // logged.
    if (QFileInfo(file).isFile() && !Platform().Launcher().Open(file))
        DoLogError(QStringLiteral("Unable to open ") + file, c_Unit,
                   QStringLiteral("TfrmTaskBar.ShockwaveFlashAdvFSCommand"), c_LogContinue);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmTaskBar::MnuCloseUserConnectionClick() {
    Session()->Close();
    // The session's last report leaves before the customer is logged out.
    TimerStop->start();
}

// Unlike MNUCloseUserSessionClick, which only closes the session, this step also closes the user
// connection, after TimerStop's delay.
void TfrmTaskBar::CloseUserConnection() {
    fHost.Connection().UserConnection()->Close();
}

void TfrmTaskBar::MNUCloseUserSessionClick() {
    Session()->Close();
}

// ---------------------------------------------------------------------------------------------
// The menu

QAction* TfrmTaskBar::AddItem(QMenu* aMenu, const char* aName, const char* aText,
                              void (TfrmTaskBar::*aClick)()) {
    // The caption is registered with fTexts, so it is retranslated on a language change. The
    // member pointer lets one helper wire every command.
    QAction* item = aMenu->addAction(QString());
    item->setObjectName(QString::fromLatin1(aName));
    fTexts.Text(item, aText);
    connect(item, &QAction::triggered, this, Guarded([this, aClick] { (this->*aClick)(); }));
    return item;
}

// Each submenu is owned by PopupMenu and appears at the point where it is added.
QMenu* TfrmTaskBar::AddSubMenu(const char* aName, const char* aText) {
    auto* menu = new QMenu(PopupMenu);
    menu->setObjectName(QString::fromLatin1(aName));
    fTexts.Text(menu->menuAction(), aText);
    PopupMenu->addMenu(menu);
    return menu;
}

void TfrmTaskBar::BuildMenu() {
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    MNUAddCredit = AddItem(PopupMenu, "MNUAddCredit", c_AddCreditCaption, &TfrmTaskBar::MNUAddCreditClick);
    // The credit item starts hidden; RefreshMenuVisibility does not show it.
    MNUAddCredit->setVisible(false);
    MNULaunchIE = AddItem(PopupMenu, "MNULaunchIE", c_MnuLaunchIE, &TfrmTaskBar::MNULaunchIEClick);
    MNUCloseAllIE = AddItem(PopupMenu, "MNUCloseAllIE", c_MnuCloseAllIE, &TfrmTaskBar::MNUCloseAllIEClick);
    MNUHomePage = AddItem(PopupMenu, "MNUHomePage", c_MnuHomePage, &TfrmTaskBar::MNUHomePageClick);
    MNUSendMessageToServer = AddItem(PopupMenu, "MNUSendMessageToServer", c_MnuSendMessage,
                                     &TfrmTaskBar::MNUSendMessageToServerClick);
    PopupMenu->addSeparator();
    MNUApplications = AddSubMenu("MNUApplications", c_MnuApplications);
    MNUTasks = AddSubMenu("MNUTasks", c_MnuTasks);
    MNUCloseTasks = AddSubMenu("MNUCloseTasks", c_MnuCloseTasks);
    PopupMenu->addSeparator();
    MnuCloseUserConnection =
        AddItem(PopupMenu, "MnuCloseUserConnection", c_Stop, &TfrmTaskBar::MnuCloseUserConnectionClick);
    MNUCloseUserSession =
        AddItem(PopupMenu, "MNUCloseUserSession", c_MnuPause, &TfrmTaskBar::MNUCloseUserSessionClick);
    PopupMenu->addSeparator();
    MNUConfig = AddItem(PopupMenu, "MNUConfig", c_MnuConfig, &TfrmTaskBar::MNUConfigClick);
    MNULocalAccounts =
        AddItem(PopupMenu, "MNULocalAccounts", c_LocalAccountsCaption, &TfrmTaskBar::MNULocalAccountsClick);
    MNUConfigPanel = AddSubMenu("MNUConfigPanel", c_MnuConfigPanel);
    PopupMenu->addSeparator();
    MNUExit = AddItem(PopupMenu, "MNUExit", c_MnuExit, &TfrmTaskBar::MNUExitClick);
    MNUCloseWinSession =
        AddItem(PopupMenu, "MNUCloseWinSession", c_MnuCloseWinSession, &TfrmTaskBar::MNUCloseWinSessionClick);
    MNURebootWorkstation =
        AddItem(PopupMenu, "MNURebootWorkstation", c_MnuReboot, &TfrmTaskBar::MNURebootWorkstationClick);
    MNUShutdownWorkstation = AddItem(PopupMenu, "MNUShutdownWorkstation", c_MnuShutdown,
                                     &TfrmTaskBar::MNUShutdownWorkstationClick);
    // The trailing separator divides the fixed items from the plug-in items appended after it.
    PopupMenu->addSeparator();
}

void TfrmTaskBar::AddPlugInItems() {
    // Each action stores and captures its plug-in's index, so PlugInList must keep its order for
    // as long as the menu exists.
    PlugInList = LoadPlugIns(ZRVPlugInsFolder(), this, &fHost.ErrorLogger());
    for (size_t i = 0; i < PlugInList.size(); ++i) {
        const TZRVPlugIn* plugIn = PlugInList[i];
        QAction* item = PopupMenu->addAction(IconOf(plugIn->Bitmap()), plugIn->Caption());
        item->setData(qulonglong(i));
        // A key of Qt::Key_unknown means the plug-in has no shortcut.
        if (const QKeyCombination key = plugIn->ShortCutKey(); key.key() != Qt::Key_unknown) {
            item->setShortcut(key);
            addAction(item); // the shortcut works on the bar, the menu closed
        }
        // A plug-in's failure is its own: the bar goes on.
        connect(item, &QAction::triggered, this, [this, i] {
            try {
                PlugInList[i]->DoClick();
            } catch (...) {
            }
        });
    }
}

// A ticket never reaches the workstation's configuration or its end; an account reaches what its
// group's rights allow; a local account is the café's own and reaches everything.
void TfrmTaskBar::RefreshMenuVisibility() {
    // Rights are read only for an account session that has an account; every other session gets an
    // empty set. For example, a ticket session is neither type, so every item below is hidden for
    // it. A local account is allowed everything, yet MNUConfig still needs OnConfig.
    const TZRVUserSession* session = Session();
    const TZRVSessionType type = session->SessionType();
    const TZRVUserRights rights = type == stAccount && session->Account()
                                      ? session->Account()->Group()->Authorisations()
                                      : TZRVUserRights{};
    const auto allowed = [type, rights](TZRVUserRight aRight) {
        return type == stLocalAccount || (type == stAccount && rights.Contains(aRight));
    };
    const bool configures = allowed(urClientModuleConfig);
    for (QAction* item : {MNUConfigPanel->menuAction(), MNULocalAccounts, MNUCloseTasks->menuAction()})
        item->setVisible(configures);
    MNUConfig->setVisible(configures && OnConfig != nullptr); // only when there is a dialog to open
    // Closing the desktop session is governed by the reboot right, not by a right of its own.
    MNUCloseWinSession->setVisible(allowed(urRebootWorkstation));
    MNURebootWorkstation->setVisible(allowed(urRebootWorkstation));
    MNUShutdownWorkstation->setVisible(allowed(urShutdownWorkStation));
    // Quitting a module that is the desktop's shell would leave the customer nothing.
    MNUExit->setVisible(allowed(urShutdownClientModule) &&
                        (type == stLocalAccount || fHost.LockWindows().GetExplorerEnabled()));
}

void TfrmTaskBar::BitBtnMenuClick() {
    // The task list is rebuilt each time the menu opens, so it shows the windows open at that
    // moment. The menu pops up at the bar's top-left corner.
    RefreshTasksMenu();
    PopupMenu->popup(mapToGlobal(QPoint(0, 0)));
}

QString TfrmTaskBar::ApplicationsIniFile() {
    return ZRVDataFolder() + QStringLiteral("/Zrvclient.ini");
}

void TfrmTaskBar::RefreshApplicationsMenu() {
    AppList.clear();
    MNUApplications->clear();
    try {
        // Paths are sorted by their full text, not by their file names. A path that is not an
        // existing file stays in AppList but gets no menu item.
        for (const TZRVIniEntry& entry :
             ReadIniSection(ApplicationsIniFile(), QStringLiteral("ApplicationsMenu")))
            AppList << entry.Value;
        AppList.sort();
        const QFileIconProvider icons;
        for (const QString& path : std::as_const(AppList)) {
            const QFileInfo file(path);
            if (!file.isFile())
                continue;
            MNUApplications->addAction(icons.icon(file), file.fileName(), this,
                                       Guarded([this, path] { LaunchApplication(path); }));
        }
    } catch (const std::exception& e) {
        DoLogError(QString::fromUtf8(e.what()), c_Unit, QStringLiteral("TfrmTaskBar.RefreshApplicationsMenu"),
                   QStringLiteral("Exit"));
    }
}

void TfrmTaskBar::LaunchApplication(const QString& aPath) {
    if (!Platform().Launcher().Start(aPath, {}))
        Warn(Tr(c_CannotExecute));
}

// Both submenus list the same tasks: one brings a task's window forward, the other closes it. The
// actions capture the window handle, not the task, so they do not depend on the task list after
// the next Refresh.
void TfrmTaskBar::RefreshTasksMenu() {
    MNUTasks->clear();
    MNUCloseTasks->clear();
    try {
        ZRVSys.Refresh();
        for (int i = 0; i < ZRVSys.Count(); ++i) {
            const TZRVTaskEx* task = ZRVSys.Tasks(i);
            const TZRVWindowHandle window = task->WindowHandle();
            const QIcon icon = IconOf(task->GetTaskIcon(false));
            MNUTasks->addAction(icon, task->Caption(), this, Guarded([this, window] {
                                    if (!ZRVSys.ActivateByWindowHAndle(window))
                                        Warn(Tr(c_CannotExecute));
                                }));
            MNUCloseTasks->addAction(icon, task->Caption(), this,
                                     Guarded([this, window] { CloseTask(window); }));
        }
    } catch (const std::exception& e) {
        DoLogError(QString::fromUtf8(e.what()), c_Unit, QStringLiteral("TfrmTaskBar.RefreshTasksMenu"),
                   QStringLiteral("Nothing"));
    }
}

// Browsers and file managers are asked to close, so that they keep their state; anything else is
// ended with its process.
void TfrmTaskBar::CloseTask(TZRVWindowHandle aWindow) {
    // A window whose information cannot be read is ended with its process. The termination reports
    // its result later through the callback.
    TZRVWindowInfo info;
    IZRVWindows& windows = Platform().Windows();
    if (windows.WindowInfo(aWindow, info) &&
        (IsBrowserClass(info.ClassName) || IsFileManagerClass(info.ClassName))) {
        if (!windows.RequestClose(aWindow))
            Warn(Tr(c_CannotExecute));
        return;
    }
    ZRVSys.TerminateByWindowHandle(aWindow, this, [this](bool aDone) {
        if (!aDone)
            Warn(Tr(c_CannotExecute));
    });
}

void TfrmTaskBar::RefreshConfigPanelMenu() {
    MNUConfigPanel->clear();
    try {
        for (const TZRVControlPanelItem& item : c_ControlPanel) {
            // An empty command means the item is not offered. Otherwise the first element is the
            // program and the rest are its arguments.
            const QStringList command = ControlPanelCommand(QString::fromLatin1(item.File));
            if (command.isEmpty())
                continue;
            MNUConfigPanel->addAction(Tr(item.Caption), this, Guarded([this, command] {
                                          if (!Platform().Launcher().Start(command.first(), command.mid(1)))
                                              ShowMessage(this, QMessageBox::Warning, Tr(c_CplTitle),
                                                          Tr(c_CplCannotOpen));
                                      }));
        }
    } catch (const std::exception& e) {
        DoLogError(QString::fromUtf8(e.what()), c_Unit, QStringLiteral("TfrmTaskBar.RefreshConfigPanelMenu"),
                   QStringLiteral("Exit"));
    }
}

// ---------------------------------------------------------------------------------------------
// Menu commands

void TfrmTaskBar::Ask(QMessageBox::Icon aIcon, const char* aTitle, const char* aQuestion,
                      std::function<void()> aYes) {
    // The box is not modal: the question is answered through buttonClicked. Since No is the
    // default button, Enter declines.
    auto* box = ShowMessage(this, aIcon, Tr(aTitle), Tr(aQuestion));
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    box->show();
    connect(box, &QMessageBox::buttonClicked, this, Guarded([box, aYes](QAbstractButton* aButton) {
                if (box->standardButton(aButton) == QMessageBox::Yes)
                    aYes();
            }));
}

void TfrmTaskBar::Warn(const QString& aText) {
    ShowMessage(this, QMessageBox::Warning, Tr(c_TikoraTitle), aText);
}

void TfrmTaskBar::MNUAddCreditClick() {
    // While the workstation is not connected, choosing the item does nothing and shows no warning.
    if (fHost.Connection().Connected())
        ShowCentred(&fCredit);
}

void TfrmTaskBar::MNULaunchIEClick() {
    OpenAddress(c_BrowserStartUrl);
}

void TfrmTaskBar::MNUHomePageClick() {
    OpenAddress(fHost.Config().UrlLumeraHomePage());
}

void TfrmTaskBar::OpenAddress(const QString& aUrl) {
    if (!OpenUrl(aUrl, true))
        Warn(Tr(c_ErrorText).arg(Platform().Launcher().LastError()));
}

void TfrmTaskBar::MNUCloseAllIEClick() {
    Ask(QMessageBox::Question, c_TikoraTitle, c_AskCloseBrowsers, [] { CloseAllNavigators(); });
}

void TfrmTaskBar::MNUSendMessageToServerClick() {
    // Sending a message needs a connection that is Ready, not merely connected.
    if (fHost.Connection().Ready())
        TfrmSendMessage::Show(&fHost.Connection(), this);
    else
        Warn(Tr(c_NotConnectedToServer));
}

void TfrmTaskBar::MNUConfigClick() {
    if (OnConfig)
        OnConfig();
}

void TfrmTaskBar::MNULocalAccountsClick() {
    TfrmLocalAccounts::Execute(this, &fHost.ErrorLogger());
}

// With Ctrl held the program ends; otherwise the module goes to sleep, when there is a desktop to
// give back.
void TfrmTaskBar::MNUExitClick() {
    // Ctrl is checked when Yes is clicked, not when the menu item is chosen. When neither branch
    // applies, a Yes does nothing.
    Ask(QMessageBox::Warning, c_TikoraTitle, c_AskExitModule, [this] {
        if (CtrlDown())
            fHost.CloseApp();
        else if (fHost.LockWindows().GetExplorerEnabled())
            fHost.Connection().SetShuttedDown(true);
    });
}

void TfrmTaskBar::MNUCloseWinSessionClick() {
    // The three commands differ only in their question and exit flags; each adds FORCE, and
    // shutdown also adds POWEROFF.
    EndDesktopSession(c_AskCloseWinSession, c_EWX_LOGOFF | c_EWX_FORCE);
}

void TfrmTaskBar::MNURebootWorkstationClick() {
    EndDesktopSession(c_AskReboot, c_EWX_REBOOT | c_EWX_FORCE);
}

void TfrmTaskBar::MNUShutdownWorkstationClick() {
    EndDesktopSession(c_AskShutdown, c_EWX_SHUTDOWN | c_EWX_FORCE | c_EWX_POWEROFF);
}

// A refused end takes the permissions back, so that the running session stays protected.
void TfrmTaskBar::EndDesktopSession(const char* aQuestion, TZRVWinExitFlags aFlags) {
    Ask(QMessageBox::Question, c_TikoraTitle, aQuestion, [this, aFlags] {
        // The end is allowed before WinExit is called. A successful end needs nothing more,
        // because the session goes away.
        fHost.AllowEnd(true);
        WinExit(aFlags, this, [this](bool aEnded) {
            if (aEnded)
                return;
            fHost.AllowEnd(false);
            Warn(Tr(c_CannotExecute));
        });
    });
}

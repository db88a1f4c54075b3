/*
 * Builds and runs the lock screen that covers the desktop between sessions. It holds a header with
 * the company details and clock, a status line, ticket and account login pages, an account
 * creation panel, and a logged-in panel with general, reload, profile and about pages. Every
 * widget is made in code and its text is given through fTexts, which changeEvent applies again
 * when the language changes. Button handlers send requests through the user connection, and
 * fLastRequest records which one went out so that a later refusal from the server is shown the
 * right way. Timers drive the clock, the background slideshow, the idle screen saver and the
 * clearing of the status line.
 */
#include "ClientForm.h"

#include "Popup.h"
#include "PrjConst.h"

#include "KLocalizerOnFly.h"

#include "ZRVClientConnection.h"
#include "ZRVFolders.h"
#include "ZRVFunctions.h"
#include "ZRVSystem.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#ifdef ZRV_WITH_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#endif

using namespace PrjConst;

namespace {

// The unit name given with notices and error logs.
const QString c_Unit = QStringLiteral("ClientForm");
// Compared with each file's last extension exactly as written, so case matters: "photo.JPG" is not
// taken.
const QStringList c_PictureExtensions = {
    QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
    QStringLiteral(".apf"), QStringLiteral(".emf"), QStringLiteral(".wmf")};
// Monday comes first: DayName maps 1 to Monday and 7 to Sunday.
const char* const c_DayNames[] = {c_Monday, c_Tuesday,  c_Wednesday, c_Thursday,
                                  c_Friday, c_Saturday, c_Sunday};
// The format for creation and last-use dates on the general page.
const QString c_LongDateTime = QStringLiteral("dddd dd MMMM yyyy  HH:mm:ss");
// The status line's smallest size, readable from the customer's chair; it keeps the room of two
// lines of it, so that nothing below moves as messages come and go.
constexpr int c_MinInfoSize = 14;
constexpr int c_InfoLines = 2;

// A day outside 1 to 7 gives an empty string instead of reading past the table.
QString DayName(int aDay) {
    return aDay >= 1 && aDay <= 7 ? Tr(c_DayNames[aDay - 1]) : QString();
}

// A date is past once the day after it has begun.
bool Past(TDateTime aDate, TDateTime aNow) {
    // Only the dates are compared. An expiry on the 10th is past from midnight starting the 11th,
    // never during the 10th.
    return DateOf(aNow) > DateOf(aDate);
}

// findChildren searches at every depth, so the line edits inside the group boxes are emptied as
// well.
void ClearEdits(QWidget* aParent) {
    for (QLineEdit* edit : aParent->findChildren<QLineEdit*>())
        edit->clear();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Small controls

TZRVShape::TZRVShape(QWidget* aParent) : QFrame(aParent) {
    // A fixed 18×18 box whose fill ShowConnectionState sets. It starts red.
    setFixedSize(18, 18);
    setFrameShape(QFrame::Box);
    SetBackgroundColor(this, ZRVColor::Red);
    setCursor(Qt::PointingHandCursor);
}

void TZRVShape::mousePressEvent(QMouseEvent* aEvent) {
    QFrame::mousePressEvent(aEvent);
    // Emits on press, not on release.
    emit clicked();
}

TZRVLinkLabel::TZRVLinkLabel(QWidget* aParent) : QLabel(aParent) {
    // Looks like a link: underlined, and bold while the pointer is over it.
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void TZRVLinkLabel::enterEvent(QEnterEvent* aEvent) {
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    QLabel::enterEvent(aEvent);
}

void TZRVLinkLabel::leaveEvent(QEvent* aEvent) {
    QFont normal = font();
    normal.setBold(false);
    setFont(normal);
    QLabel::leaveEvent(aEvent);
}

void TZRVLinkLabel::mouseReleaseEvent(QMouseEvent* aEvent) {
    QLabel::mouseReleaseEvent(aEvent);
    emit clicked();
}

// ---------------------------------------------------------------------------------------------
// Creation

TfrmClient::TfrmClient(IZRVClientHost& aHost, const QStringList& aArguments, bool aWindowed, QWidget* aParent)
    : QWidget(aParent), ZRVClientConfig(new TZRVClientConfig(this)), TimerClearInfos(new QTimer(this)),
      TimerMyScreenSaver(new QTimer(this)), TimerMinute(new QTimer(this)),
      TimerChangePicture(new QTimer(this)), fHost(aHost), fWindowed(aWindowed) {
    // Windowed mode gives an ordinary 1024×720 window for trying the program. Otherwise the window
    // is frameless and always on top, and CoverDesktop stretches it over the desktop.
    setObjectName(QStringLiteral("frmClient"));
    if (aWindowed)
        resize(1024, 720);
    else
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetBackgroundColor(this, ZRVColor::Black);
    // The background picture lies below every other child; resizeEvent keeps it the size of the
    // form.
    ImageBkg = new QLabel(this);
    ImageBkg->setObjectName(QStringLiteral("ImageBkg"));
    ImageBkg->setScaledContents(true);
    ImageBkg->setMouseTracking(true);
    ImageBkg->lower();

    auto* layout = new QVBoxLayout(this);
    CreateHeader();
    // CreateHeader must already have run, because it creates PanelInfos.
    layout->addWidget(PanelInfos);
    LabelInfos = new QLabel(this);
    LabelInfos->setObjectName(QStringLiteral("LabelInfos"));
    LabelInfos->setAlignment(Qt::AlignCenter);
    LabelInfos->setWordWrap(true);
    QFont infoFont = LabelInfos->font();
    infoFont.setPointSize(c_MinInfoSize);
    LabelInfos->setFont(infoFont);
    // The height is fixed at two lines of the 14-point font plus the top and bottom margins. With
    // a line spacing of 20 pixels and a margin of 0 it is 40 pixels. Larger messages from ShowInfo
    // then grow inside this box instead of moving the pages below.
    LabelInfos->setFixedHeight(c_InfoLines * QFontMetrics(infoFont).lineSpacing() + 2 * LabelInfos->margin());
    layout->addWidget(LabelInfos);
    CreateLoginPages();
    CreateAccountCreationPanel();
    CreateUserConnectedPanel();
    auto* center = new QHBoxLayout;
    center->addStretch(1);
    center->addWidget(PageControl);
    center->addWidget(PanelAccountCreation);
    // The logged-in panel takes four parts of the width for each one of the side stretches. The
    // login pages and the creation panel keep their own size.
    center->addWidget(PanelUserConnected, 4);
    center->addStretch(1);
    // One part of free height above and two below put the centre row a little above the middle.
    layout->addStretch(1);
    layout->addLayout(center);
    layout->addStretch(2);

    for (const auto& [timer, name] : {std::pair{TimerClearInfos, "TimerClearInfos"},
                                      {TimerMyScreenSaver, "TimerMyScreenSaver"},
                                      {TimerMinute, "TimerMinute"},
                                      {TimerChangePicture, "TimerChangePicture"}})
        timer->setObjectName(QString::fromLatin1(name));
    // The status line clears 5 s after the last message, and the screen saver waits one minute
    // without activity. The clock ticks every second whatever its name says. The picture timer
    // starts at one second until InitPictureList sets its real interval.
    TimerClearInfos->setInterval(5000);
    TimerClearInfos->setSingleShot(true);
    TimerMyScreenSaver->setInterval(60000);
    TimerMinute->setInterval(1000);
    TimerChangePicture->setInterval(1000);
    // WireControls needs every control created above.
    WireControls();

    // A new display size: the lock screen covers it again and the task bar takes its new place.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::virtualGeometryChanged, this, [this] {
            // The form covers the new desktop first, then the task bar is told to place itself.
            CoverDesktop();
            emit DesktopResized();
        });
    // Outside windowed mode, the first geometry is the whole desktop.
    CoverDesktop();
    PageControlUserConnected->setCurrentIndex(0);
    fStayOnTop = true;
    // InitPictureList reads the settings object made in the initialiser list.
    InitPictureList();
    CheckBoxCodeVisible->setChecked(false);
    // The advertisement page is made only when the first argument asks for it.
    CreateAdvertBrowser(aArguments);
    TimerMinute->start();
    // The clock is drawn at once instead of after the first tick.
    TimerMinuteTimer();
}

TfrmClient::~TfrmClient() {
    // The advertisement window goes first, while the form it reports to is whole.
    if (fAdvertView) {
        // Events and signals from the view are cut first, so none reach a form that is being
        // destroyed.
        fAdvertView->removeEventFilter(this);
        fAdvertView->disconnect(this);
        fAdvertView.reset();
    }
    FreePictureList();
}

TZRVUserConnection* TfrmClient::User() const {
    return fHost.Connection().UserConnection();
}

TZRVUserSession* TfrmClient::Session() const {
    return User()->Session();
}

// Uses the server's synchronised time when the session has a timer, and the local clock otherwise.
TDateTime TfrmClient::SessionNow() const {
    const TZRVServerTimerSync* timer = Session()->STimer();
    return timer ? timer->sDateTime() : Now();
}

// Adds a label and its edit as a new row at the bottom of the grid. A non-null mask turns the edit
// into a password field that shows that character. Both widgets get their parent only when
// addWidget places them.
QLineEdit* TfrmClient::AddLabeledEdit(QGridLayout* aGrid, const QString& aName, const char* aLabel,
                                      int aMaxLength, QChar aMask) {
    auto* edit = new QLineEdit;
    edit->setObjectName(aName);
    edit->setMaxLength(aMaxLength);
    if (!aMask.isNull()) {
        edit->setEchoMode(QLineEdit::Password);
        // The style sheet takes the character's code point, so '*' gives 42.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: %1").arg(aMask.unicode()));
    }
    auto* label = new QLabel;
    label->setObjectName(aName + QStringLiteral("Label"));
    label->setBuddy(edit);
    // The caption goes through fTexts so that a language switch can write it again.
    fTexts.Text(label, aLabel);
    const int row = aGrid->rowCount();
    aGrid->addWidget(label, row, 0);
    aGrid->addWidget(edit, row, 1);
    return edit;
}

void TfrmClient::CreateHeader() {
    PanelInfos = new QFrame(this);
    PanelInfos->setObjectName(QStringLiteral("PanelInfos"));
    PanelInfos->setFrameShape(QFrame::StyledPanel);
    SetBackgroundColor(PanelInfos, ZRVColor::White);
    const auto label = [this](const QString& aName) {
        auto* l = new QLabel(PanelInfos);
        l->setObjectName(aName);
        return l;
    };
    PanelInfosCaption = label(QStringLiteral("PanelInfosCaption"));
    QFont big = PanelInfosCaption->font();
    big.setPointSize(18);
    big.setBold(true);
    PanelInfosCaption->setFont(big);
    LabelCompanyAddress = label(QStringLiteral("LabelCompanyAddress"));
    LabelCompanyTel = label(QStringLiteral("LabelCompanyTel"));
    LabelCompanyBp = label(QStringLiteral("LabelCompanyBp"));
    LabelCompanyMail = label(QStringLiteral("LabelCompanyMail"));
    LabelProduct = label(QStringLiteral("LabelProduct"));
    LabelWorkstationName = label(QStringLiteral("LabelWorkstationName"));
    LabelDateTime = label(QStringLiteral("LabelDateTime"));
    img_additional_logo = label(QStringLiteral("img_additional_logo"));
    ShapeConnectState = new TZRVShape(PanelInfos);
    ShapeConnectState->setObjectName(QStringLiteral("ShapeConnectState"));
    sb_french = new QToolButton(PanelInfos);
    sb_french->setObjectName(QStringLiteral("sb_french"));
    sb_french->setText(QString::fromUtf8(c_French));
    sb_english = new QToolButton(PanelInfos);
    sb_english->setObjectName(QStringLiteral("sb_english"));
    sb_english->setText(QString::fromLatin1(c_English));

    auto* grid = new QGridLayout(PanelInfos);
    // Column 0 holds the address lines and column 1 stretches. Column 2 holds the additional logo
    // over three rows, and column 3 holds the state box, the workstation name, the language
    // buttons and the clock.
    grid->addWidget(PanelInfosCaption, 0, 0, 1, 2);
    grid->addWidget(LabelCompanyAddress, 1, 0);
    grid->addWidget(LabelCompanyTel, 2, 0);
    grid->addWidget(LabelCompanyBp, 3, 0);
    grid->addWidget(LabelCompanyMail, 4, 0);
    grid->addWidget(LabelProduct, 5, 0, 1, 2);
    grid->addWidget(img_additional_logo, 0, 2, 3, 1);
    auto* right = new QHBoxLayout;
    right->addWidget(ShapeConnectState);
    right->addWidget(LabelWorkstationName);
    right->addWidget(sb_french);
    right->addWidget(sb_english);
    grid->addLayout(right, 0, 3);
    grid->addWidget(LabelDateTime, 1, 3);
    grid->setColumnStretch(1, 1);

    // A placeholder until RefreshHeaderInfos writes the configured company name.
    PanelInfosCaption->setText(Tr(c_CompanyNamePlaceholder));
    fTexts.Text(LabelProduct, c_ProductLine);
    fTexts.ToolTip(ShapeConnectState, c_ConnectStateHint);
}

void TfrmClient::CreateLoginPages() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setMinimumWidth(460);

    TabSheetTicketOpenning = new QWidget;
    TabSheetTicketOpenning->setObjectName(QStringLiteral("TabSheetTicketOpenning"));
    auto* ticket = new QGridLayout(TabSheetTicketOpenning);
    LabeledEditTicketCode =
        AddLabeledEdit(ticket, QStringLiteral("LabeledEditTicketCode"), c_TicketCode, 20, u'X');
    ButtonOpenTicket = new QPushButton;
    ButtonOpenTicket->setObjectName(QStringLiteral("ButtonOpenTicket"));
    ButtonOpenTicket->setDefault(true);
    ticket->addWidget(ButtonOpenTicket, ticket->rowCount(), 1, Qt::AlignRight);
    LabelCreateAccount = new TZRVLinkLabel;
    LabelCreateAccount->setObjectName(QStringLiteral("LabelCreateAccount"));
    CheckBoxCodeVisible = new QCheckBox;
    CheckBoxCodeVisible->setObjectName(QStringLiteral("CheckBoxCodeVisible"));
    // The show-code box stays hidden and the constructor unchecks it. Its state switches the echo
    // of the ticket code and decides whether RefreshTicketPanel prints the ticket's code.
    CheckBoxCodeVisible->hide();
    ticket->addWidget(LabelCreateAccount, ticket->rowCount(), 0);
    ticket->addWidget(CheckBoxCodeVisible, ticket->rowCount(), 0);
    PageControl->addTab(TabSheetTicketOpenning, QString());

    TabSheetAccountOpenning = new QWidget;
    TabSheetAccountOpenning->setObjectName(QStringLiteral("TabSheetAccountOpenning"));
    auto* account = new QGridLayout(TabSheetAccountOpenning);
    LabeledEditAccountName =
        AddLabeledEdit(account, QStringLiteral("LabeledEditAccountName"), c_AccountName, 20);
    LabeledEditAccountPassword =
        AddLabeledEdit(account, QStringLiteral("LabeledEditAccountPassword"), c_Password, 20, u'*');
    ButtonOpenAccount = new QPushButton;
    ButtonOpenAccount->setObjectName(QStringLiteral("ButtonOpenAccount"));
    ButtonOpenAccount->setDefault(true);
    account->addWidget(ButtonOpenAccount, account->rowCount(), 1, Qt::AlignRight);
    LabelRetrievePassword = new TZRVLinkLabel;
    LabelRetrievePassword->setObjectName(QStringLiteral("LabelRetrievePassword"));
    // The forgotten-password link stays hidden until a wrong password at the account login, or
    // OfferPasswordRecovery, shows it.
    LabelRetrievePassword->hide();
    account->addWidget(LabelRetrievePassword, account->rowCount(), 0, 1, 2);
    PageControl->addTab(TabSheetAccountOpenning, QString());

    TabSheetRetrievePassword = new QWidget;
    TabSheetRetrievePassword->setObjectName(QStringLiteral("TabSheetRetrievePassword"));
    auto* retrieve = new QGridLayout(TabSheetRetrievePassword);
    LabeledEditRetrievePasswordAccountName =
        AddLabeledEdit(retrieve, QStringLiteral("LabeledEditRetrievePasswordAccountName"), c_AccountName, 20);
    LabelRetrievePasswordSecretQuestion = new TZRVLinkLabel;
    LabelRetrievePasswordSecretQuestion->setObjectName(QStringLiteral("LabelRetrievePasswordSecretQuestion"));
    ComboBoxRetrievePasswordSecretQuestions = new QComboBox;
    ComboBoxRetrievePasswordSecretQuestions->setObjectName(
        QStringLiteral("ComboBoxRetrievePasswordSecretQuestions"));
    const int row = retrieve->rowCount();
    retrieve->addWidget(LabelRetrievePasswordSecretQuestion, row, 0);
    retrieve->addWidget(ComboBoxRetrievePasswordSecretQuestions, row, 1);
    LabeledEditRetrievePasswordSecretAnswer = AddLabeledEdit(
        retrieve, QStringLiteral("LabeledEditRetrievePasswordSecretAnswer"), c_SecretAnswer, 50);
    ButtonDoRetrievePassword = new QPushButton;
    ButtonDoRetrievePassword->setObjectName(QStringLiteral("ButtonDoRetrievePassword"));
    ButtonDoRetrievePassword->setDefault(true);
    ButtonCancelRetrievePassword = new QPushButton;
    ButtonCancelRetrievePassword->setObjectName(QStringLiteral("ButtonCancelRetrievePassword"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonDoRetrievePassword);
    buttons->addWidget(ButtonCancelRetrievePassword);
    retrieve->addLayout(buttons, retrieve->rowCount(), 0, 1, 2);
    PageControl->addTab(TabSheetRetrievePassword, QString());
    // The recovery tab is hidden until ShowRetrievePassword(true) swaps it in for the two login
    // tabs.
    PageControl->setTabVisible(PageControl->indexOf(TabSheetRetrievePassword), false);

    fTexts.Tab(PageControl, TabSheetTicketOpenning, c_TabTicket);
    fTexts.Tab(PageControl, TabSheetAccountOpenning, c_TabAccount);
    fTexts.Tab(PageControl, TabSheetRetrievePassword, c_TabRetrievePassword);
    fTexts.Text(ButtonOpenTicket, c_ButtonConnection);
    fTexts.Text(LabelCreateAccount, c_CreateAccountLink);
    fTexts.Text(CheckBoxCodeVisible, c_ShowCode);
    fTexts.Text(ButtonOpenAccount, c_ButtonConnection);
    fTexts.Text(LabelRetrievePassword, c_ForgottenPasswordLink);
    fTexts.Text(LabelRetrievePasswordSecretQuestion, c_SecretQuestion);
    fTexts.Text(ButtonDoRetrievePassword, c_ButtonVerify);
    fTexts.Text(ButtonCancelRetrievePassword, c_ButtonCancel);
}

void TfrmClient::CreateAccountCreationPanel() {
    PanelAccountCreation = new QFrame(this);
    PanelAccountCreation->setObjectName(QStringLiteral("PanelAccountCreation"));
    PanelAccountCreation->setFrameShape(QFrame::StyledPanel);
    SetBackgroundColor(PanelAccountCreation, ZRVColor::White);
    // Hidden until LabelCreateAccountClick shows it in place of the login pages.
    PanelAccountCreation->hide();
    const auto group = [this](const QString& aName, const char* aTitle) {
        auto* box = new QGroupBox(PanelAccountCreation);
        box->setObjectName(aName);
        fTexts.Title(box, aTitle);
        return box;
    };
    QGroupBox* user = group(QStringLiteral("GroupBoxUser"), c_GroupUser);
    auto* userGrid = new QGridLayout(user);
    LabeledEditFirstName =
        AddLabeledEdit(userGrid, QStringLiteral("LabeledEditFirstName"), c_FirstNameBox, 20);
    LabeledEditSecondName =
        AddLabeledEdit(userGrid, QStringLiteral("LabeledEditSecondName"), c_SecondNameBox, 20);
    LabeledEditEmail = AddLabeledEdit(userGrid, QStringLiteral("LabeledEditEmail"), c_EmailBox, 50);
    LabeledEditPhone = AddLabeledEdit(userGrid, QStringLiteral("LabeledEditPhone"), c_PhoneBox, 10);

    QGroupBox* account = group(QStringLiteral("GroupBoxAccount"), c_GroupAccount);
    auto* accountGrid = new QGridLayout(account);
    LabeledEditACName = AddLabeledEdit(accountGrid, QStringLiteral("LabeledEditACName"), c_ACName, 20);
    LabeledEditACPassword =
        AddLabeledEdit(accountGrid, QStringLiteral("LabeledEditACPassword"), c_ACPassword, 20, u'*');
    LabeledEditVerifyPassword =
        AddLabeledEdit(accountGrid, QStringLiteral("LabeledEditVerifyPassword"), c_VerifyPassword, 20, u'*');
    ComboBoxSecretQuestion = new QComboBox;
    ComboBoxSecretQuestion->setObjectName(QStringLiteral("ComboBoxSecretQuestion"));
    // Editable, so a customer may write a question of their own of up to 50 characters;
    // SetSecretQuestions fills in the suggestions.
    ComboBoxSecretQuestion->setEditable(true);
    ComboBoxSecretQuestion->lineEdit()->setMaxLength(50);
    auto* questionLabel = new QLabel;
    questionLabel->setObjectName(QStringLiteral("ComboBoxSecretQuestionLabel"));
    questionLabel->setBuddy(ComboBoxSecretQuestion);
    fTexts.Text(questionLabel, c_ACSecretQuestion);
    const int row = accountGrid->rowCount();
    accountGrid->addWidget(questionLabel, row, 0);
    accountGrid->addWidget(ComboBoxSecretQuestion, row, 1);
    LabeledEditSecretAnswer =
        AddLabeledEdit(accountGrid, QStringLiteral("LabeledEditSecretAnswer"), c_ACSecretAnswer, 50);

    QGroupBox* discussion = group(QStringLiteral("GroupBoxDiscussion"), c_GroupDiscussion);
    auto* discussionGrid = new QGridLayout(discussion);
    LabeledEditPseudo = AddLabeledEdit(discussionGrid, QStringLiteral("LabeledEditPseudo"), c_Pseudo, 20);
    LabeledEditOld = AddLabeledEdit(discussionGrid, QStringLiteral("LabeledEditOld"), c_Age, 2);
    // Zero to two digits, so the age is either empty or a number from 0 to 99.
    LabeledEditOld->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), LabeledEditOld));
    ComboBoxSex = new QComboBox;
    ComboBoxSex->setObjectName(QStringLiteral("ComboBoxSex"));
    auto* sexLabel = new QLabel;
    sexLabel->setObjectName(QStringLiteral("ComboBoxSexLabel"));
    sexLabel->setBuddy(ComboBoxSex);
    fTexts.Text(sexLabel, c_Sex);
    const int sexRow = discussionGrid->rowCount();
    discussionGrid->addWidget(sexLabel, sexRow, 0);
    discussionGrid->addWidget(ComboBoxSex, sexRow, 1);
    LabeledEditDescription =
        AddLabeledEdit(discussionGrid, QStringLiteral("LabeledEditDescription"), c_Description, 50);

    ButtonAccountCreateExecute = new QPushButton;
    ButtonAccountCreateExecute->setObjectName(QStringLiteral("ButtonAccountCreateExecute"));
    ButtonAccountCreateExecute->setDefault(true);
    ButtonAccountCreateCancel = new QPushButton;
    ButtonAccountCreateCancel->setObjectName(QStringLiteral("ButtonAccountCreateCancel"));
    fTexts.Text(ButtonAccountCreateExecute, c_ButtonCreate);
    fTexts.Text(ButtonAccountCreateCancel, c_ButtonCancel);
    // The item order must follow TZRVSex, because ResetAccountCreation and
    // ButtonAccountCreateExecuteClick use the index as the value.
    fTexts.Items(ComboBoxSex, {c_SexNone, c_SexMale, c_SexFemale, c_SexCouple});

    auto* layout = new QGridLayout(PanelAccountCreation);
    layout->addWidget(user, 0, 0);
    layout->addWidget(discussion, 1, 0);
    // The account group spans both rows on the right, beside the user and discussion groups.
    layout->addWidget(account, 0, 1, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonAccountCreateExecute);
    buttons->addWidget(ButtonAccountCreateCancel);
    layout->addLayout(buttons, 2, 0, 1, 2);
}

void TfrmClient::CreateUserConnectedPanel() {
    PanelUserConnected = new QFrame(this);
    PanelUserConnected->setObjectName(QStringLiteral("PanelUserConnected"));
    // Hidden until ShowUserPanel shows it in place of the login pages.
    PanelUserConnected->hide();
    PanelConnectInfos = new QFrame(PanelUserConnected);
    PanelConnectInfos->setObjectName(QStringLiteral("PanelConnectInfos"));
    PanelConnectInfos->setFrameShape(QFrame::StyledPanel);
    SetBackgroundColor(PanelConnectInfos, ZRVColor::White);

    PageControlUserConnected = new QTabWidget(PanelConnectInfos);
    PageControlUserConnected->setObjectName(QStringLiteral("PageControlUserConnected"));
    TabSheetGeneral = CreateGeneralPage();
    PageControlUserConnected->addTab(TabSheetGeneral, QString());

    TabSheetReloadCredit = new QWidget;
    TabSheetReloadCredit->setObjectName(QStringLiteral("TabSheetReloadCredit"));
    auto* reload = new QGridLayout(TabSheetReloadCredit);
    LabeledEditReloadCode = AddLabeledEdit(reload, QStringLiteral("LabeledEditReloadCode"), c_ReloadCode, 20);
    ButtonReloadCredit = new QPushButton;
    ButtonReloadCredit->setObjectName(QStringLiteral("ButtonReloadCredit"));
    reload->addWidget(ButtonReloadCredit, reload->rowCount(), 1, Qt::AlignRight);
    // A stretching last row keeps the reload code at the top of its page.
    reload->setRowStretch(reload->rowCount(), 1);
    PageControlUserConnected->addTab(TabSheetReloadCredit, QString());

    TabSheetCreditTransfert = new QWidget;
    TabSheetCreditTransfert->setObjectName(QStringLiteral("TabSheetCreditTransfert"));
    PageControlUserConnected->addTab(TabSheetCreditTransfert, QString());
    // The transfer page exists, but every panel refresh keeps its tab hidden.
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetCreditTransfert),
                                            false);

    TabSheetEditUserInfos = CreateProfilePage();
    PageControlUserConnected->addTab(TabSheetEditUserInfos, QString());

    TabSheetAboutLumera = new QWidget;
    TabSheetAboutLumera->setObjectName(QStringLiteral("TabSheetAboutLumera"));
    ImageAboutLumera = new QLabel(TabSheetAboutLumera);
    ImageAboutLumera->setObjectName(QStringLiteral("ImageAboutLumera"));
    ImageAboutLumera->setWordWrap(true);
    ImageAboutLumera->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(TabSheetAboutLumera))->addWidget(ImageAboutLumera);
    PageControlUserConnected->addTab(TabSheetAboutLumera, QString());

    ButtonCloseUserConnection = new QPushButton(PanelConnectInfos);
    ButtonCloseUserConnection->setObjectName(QStringLiteral("ButtonCloseUserConnection"));
    ButtonContinueSession = new QPushButton(PanelConnectInfos);
    ButtonContinueSession->setObjectName(QStringLiteral("ButtonContinueSession"));
    ButtonContinueSession->setDefault(true);
    ButtonOpenSession = new QPushButton(PanelConnectInfos);
    ButtonOpenSession->setObjectName(QStringLiteral("ButtonOpenSession"));

    auto* infos = new QVBoxLayout(PanelConnectInfos);
    infos->addWidget(PageControlUserConnected);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonCloseUserConnection);
    buttons->addStretch(1);
    buttons->addWidget(ButtonContinueSession);
    buttons->addWidget(ButtonOpenSession);
    infos->addLayout(buttons);

    // A placeholder only. The advertisement view is a window of its own that PlaceAdvert lays over
    // this widget's place.
    WebBrowserAdvert = new QWidget(PanelUserConnected);
    WebBrowserAdvert->setObjectName(QStringLiteral("WebBrowserAdvert"));
    WebBrowserAdvert->hide();
    auto* layout = new QHBoxLayout(PanelUserConnected);
    // The advertisement takes three parts of the width and the information panel takes two.
    layout->addWidget(WebBrowserAdvert, 3);
    layout->addWidget(PanelConnectInfos, 2);

    fTexts.Tab(PageControlUserConnected, TabSheetGeneral, c_TabGeneral);
    fTexts.Tab(PageControlUserConnected, TabSheetReloadCredit, c_TabReloadCredit);
    fTexts.Tab(PageControlUserConnected, TabSheetCreditTransfert, c_TabCreditTransfer);
    fTexts.Tab(PageControlUserConnected, TabSheetEditUserInfos, c_TabEditUserInfos);
    fTexts.Tab(PageControlUserConnected, TabSheetAboutLumera, c_TabAbout);
    fTexts.Text(ButtonReloadCredit, c_ButtonExecuteReload);
    fTexts.Text(ImageAboutLumera, c_AboutText);
    fTexts.Text(ButtonCloseUserConnection, c_ButtonLogOut);
    fTexts.Text(ButtonContinueSession, c_ButtonContinueSession);
    fTexts.Text(ButtonOpenSession, c_ButtonOpenSession);
}

QWidget* TfrmClient::CreateGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetGeneral"));
    auto* grid = new QGridLayout(page);
    const auto value = [page](const QString& aName) {
        auto* l = new QLabel(page);
        l->setObjectName(aName);
        return l;
    };
    LabelUser = value(QStringLiteral("LabelUser"));
    LabelUserType = value(QStringLiteral("LabelUserType"));
    LabelHourFormula = value(QStringLiteral("LabelHourFormula"));
    QFont bold = LabelUser->font();
    bold.setBold(true);
    LabelUser->setFont(bold);
    grid->addWidget(LabelUser, 0, 0, 1, 2);
    grid->addWidget(LabelUserType, 1, 0, 1, 2);
    grid->addWidget(LabelHourFormula, 2, 0, 1, 2);
    // Each row pairs the field to fill with its object name and its caption text. The caption
    // label is named after the field with "Caption" added.
    const std::pair<QLabel**, std::pair<const char*, const char*>> rows[] = {
        {&LabelCurrentCredit, {"LabelCurrentCredit", c_CreditTime}},
        {&LabelExpireDate, {"LabelExpireDate", c_ExpireDate}},
        {&LabelCreationDate, {"LabelCreationDate", c_CreationDate}},
        {&LabelLastUseDate, {"LabelLastUseDate", c_LastUseDate}},
        {&LabelLastUseTime, {"LabelLastUseTime", c_LastUseTime}},
        {&LabelCreditTotal, {"LabelCreditTotal", c_CreditTotal}}};
    for (const auto& [field, names] : rows) {
        const QString name = QString::fromLatin1(names.first);
        auto* caption = value(name + QStringLiteral("Caption"));
        fTexts.Text(caption, names.second);
        *field = value(name);
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0);
        grid->addWidget(*field, row, 1);
    }
    auto* urlsLabel = value(QStringLiteral("ComboBoxUrlsLabel"));
    fTexts.Text(urlsLabel, c_StartPage);
    ComboBoxUrls = new QComboBox(page);
    ComboBoxUrls->setObjectName(QStringLiteral("ComboBoxUrls"));
    ComboBoxUrls->setEditable(true);
    urlsLabel->setBuddy(ComboBoxUrls);
    // rowCount is read again after the label row has been added, so the combo box lands on the row
    // below it.
    grid->addWidget(urlsLabel, grid->rowCount(), 0, 1, 2);
    grid->addWidget(ComboBoxUrls, grid->rowCount(), 0, 1, 2);
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

QWidget* TfrmClient::CreateProfilePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetEditUserInfos"));
    auto* grid = new QGridLayout(page);
    LabeledEditProfil_Nom =
        AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_Nom"), c_ProfileSecondName, 20);
    LabeledEditProfil_Prenom =
        AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_Prenom"), c_ProfileFirstName, 20);
    LabeledEditProfil_Email =
        AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_Email"), c_ProfileEmail, 50);
    LabeledEditProfil_Telephone =
        AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_Telephone"), c_ProfilePhone, 10);
    // One update button serves the contact details; the second one, below the password boxes,
    // serves the password.
    ButtonUpdateProfile = new QPushButton;
    ButtonUpdateProfile->setObjectName(QStringLiteral("ButtonUpdateProfile"));
    grid->addWidget(ButtonUpdateProfile, grid->rowCount(), 1, Qt::AlignRight);
    LabeledEditProfil_OldPwd =
        AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_OldPwd"), c_ProfileOldPassword, 20, u'*');
    LabeledEditProfil_NewPwd =
        AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_NewPwd"), c_ProfileNewPassword, 20, u'*');
    LabeledEditProfil_ConfirmPwd = AddLabeledEdit(grid, QStringLiteral("LabeledEditProfil_ConfirmPwd"),
                                                  c_ProfileConfirmPassword, 20, u'*');
    ButtonUpdatePassword = new QPushButton;
    ButtonUpdatePassword->setObjectName(QStringLiteral("ButtonUpdatePassword"));
    grid->addWidget(ButtonUpdatePassword, grid->rowCount(), 1, Qt::AlignRight);
    fTexts.Text(ButtonUpdateProfile, c_ButtonUpdate);
    fTexts.Text(ButtonUpdatePassword, c_ButtonUpdate);
    return page;
}

bool ShowsAdvertPage(const QStringList& aArguments) {
    // Compared as typed: only "showbrowser" shows the advertisement page.
    return aArguments.value(0) == QStringLiteral("showbrowser");
}

void TfrmClient::CreateAdvertBrowser(const QStringList& aArguments) {
    if (!ShowsAdvertPage(aArguments))
        return;
#ifdef ZRV_WITH_WEBENGINE
    // The page is a window of its own laid over the panel's place for it, not a child widget: a web
    // view makes Qt compose every window above it in the widget tree through OpenGL at every
    // repaint, and the lock screen repaints its clock and its caret all day.
    fAdvertView = std::make_unique<QWebEngineView>();
    fAdvertView->setObjectName(QStringLiteral("WebBrowserAdvertView"));
    // A tool window, so that it stays with the lock screen (above it) and out of the task lists.
    fAdvertView->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // Kept as a string so that loadFinished can compare it with the URL that failed.
    fDefaultPage = QUrl::fromLocalFile(ZRVDataFolder() + QStringLiteral("/Client.htm")).toString();
    // A local page that cannot be shown gives way to the default page (but never loops on it).
    connect(fAdvertView.get(), &QWebEngineView::loadFinished, this, [this](bool aOk) {
        const QString failed = fAdvertView->url().toString().toLower();
        if (!aOk && failed.contains(QStringLiteral("file:///")) && failed != fDefaultPage.toLower())
            fAdvertView->load(QUrl(fDefaultPage));
        else
            SleepAdvertIfHidden();
    });
    // The placeholder's show, hide, move and resize events place the view, and the view's own
    // WinIdChange gives it back its parent window.
    WebBrowserAdvert->installEventFilter(this);
    fAdvertView->installEventFilter(this);
    // Showing the placeholder starts the Show event that places the view for the first time.
    WebBrowserAdvert->show();
#endif
}

// The advertisement page sleeps while it cannot be seen: on the login pages and during a session.
void TfrmClient::SleepAdvertIfHidden() {
#ifdef ZRV_WITH_WEBENGINE
    // Discarded frees the page's resources; PlaceAdvert sets the page Active again once it shows.
    if (fAdvertView && !WebBrowserAdvert->isVisible())
        fAdvertView->page()->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
#endif
}

// The advertisement window follows its place on the panel: shown, hidden, moved and sized with it.
void TfrmClient::PlaceAdvert() {
#ifdef ZRV_WITH_WEBENGINE
    if (!fAdvertView)
        return;
    if (!WebBrowserAdvert->isVisible()) {
        fAdvertView->hide();
        // The page learns that it is hidden once the hiding is done.
        QTimer::singleShot(0, this, &TfrmClient::SleepAdvertIfHidden);
        return;
    }
    // The view is a top-level window, so the placeholder's position is mapped to screen
    // coordinates.
    fAdvertView->setGeometry(QRect(WebBrowserAdvert->mapToGlobal(QPoint(0, 0)), WebBrowserAdvert->size()));
    if (fAdvertView->isHidden()) {
        fAdvertView->show();
        // The page loads the first time it shows.
        if (fAdvertView->url().isEmpty())
            fAdvertView->load(QUrl(fDefaultPage));
        else
            fAdvertView->page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
#endif
}

void TfrmClient::WireControls() {
    // Every button handler is run through Guarded, with the clicked flag dropped.
    const auto click = [this](QPushButton* aButton, void (TfrmClient::*aHandler)()) {
        connect(aButton, &QPushButton::clicked, this,
                Guarded([this, aHandler](bool) { (this->*aHandler)(); }));
    };
    // Return in an edit clicks the button, so the same checks run as for a mouse click.
    const auto enter = [this](QLineEdit* aEdit, QPushButton* aButton) {
        connect(aEdit, &QLineEdit::returnPressed, aButton, &QPushButton::click);
    };
    click(ButtonOpenTicket, &TfrmClient::ButtonOpenTicketClick);
    enter(LabeledEditTicketCode, ButtonOpenTicket);
    click(ButtonOpenAccount, &TfrmClient::ButtonOpenAccountClick);
    enter(LabeledEditAccountName, ButtonOpenAccount);
    enter(LabeledEditAccountPassword, ButtonOpenAccount);
    click(ButtonDoRetrievePassword, &TfrmClient::ButtonDoRetrievePasswordClick);
    enter(LabeledEditRetrievePasswordSecretAnswer, ButtonDoRetrievePassword);
    connect(ButtonCancelRetrievePassword, &QPushButton::clicked, this,
            [this] { ShowRetrievePassword(false); });
    click(ButtonAccountCreateExecute, &TfrmClient::ButtonAccountCreateExecuteClick);
    click(ButtonAccountCreateCancel, &TfrmClient::ButtonAccountCreateCancelClick);
    click(ButtonCloseUserConnection, &TfrmClient::ButtonCloseUserConnectionClick);
    // Continue passes tag 0 and only opens the session. Open session passes tag 1, which also
    // starts the browser first.
    connect(ButtonContinueSession, &QPushButton::clicked, this,
            Guarded([this](bool) { ButtonOpenSessionClick(0); }));
    connect(ButtonOpenSession, &QPushButton::clicked, this,
            Guarded([this](bool) { ButtonOpenSessionClick(1); }));
    // Enter in the reload code box runs the reload and goes no further.
    click(ButtonReloadCredit, &TfrmClient::ButtonReloadCreditClick);
    enter(LabeledEditReloadCode, ButtonReloadCredit);
    click(ButtonUpdateProfile, &TfrmClient::ButtonUpdateProfileClick);
    click(ButtonUpdatePassword, &TfrmClient::ButtonUpdatePasswordClick);

    connect(LabelCreateAccount, &TZRVLinkLabel::clicked, this,
            Guarded([this] { LabelCreateAccountClick(); }));
    connect(LabelRetrievePassword, &TZRVLinkLabel::clicked, this,
            Guarded([this] { LabelRetrievePasswordClick(); }));
    connect(LabelRetrievePasswordSecretQuestion, &TZRVLinkLabel::clicked, this,
            Guarded([this] { LabelRetrievePasswordClick(); }));
    // The box's state switches the echo of the ticket code between plain and hidden.
    connect(CheckBoxCodeVisible, &QCheckBox::toggled, this, [this](bool aVisible) {
        LabeledEditTicketCode->setEchoMode(aVisible ? QLineEdit::Normal : QLineEdit::Password);
    });
    // currentChanged reaches PageControlChanging after the switch, and it empties the page that
    // was left.
    connect(PageControl, &QTabWidget::currentChanged, this, &TfrmClient::PageControlChanging);
    connect(PageControlUserConnected, &QTabWidget::currentChanged, this,
            &TfrmClient::PageControlUserConnectedChange);
    connect(sb_french, &QToolButton::clicked, this,
            Guarded([this](bool) { SwitchLanguage(QStringLiteral("fr")); }));
    connect(sb_english, &QToolButton::clicked, this,
            Guarded([this](bool) { SwitchLanguage(QStringLiteral("en")); }));
    connect(ShapeConnectState, &TZRVShape::clicked, this, Guarded([this] { RefreshIndicator(); }));

    // The status line clears itself when the single-shot timer runs out.
    connect(TimerClearInfos, &QTimer::timeout, LabelInfos, &QLabel::clear);
    connect(TimerMyScreenSaver, &QTimer::timeout, this, &TfrmClient::TimerMyScreenSaverTimer);
    connect(TimerMinute, &QTimer::timeout, this, &TfrmClient::TimerMinuteTimer);
    connect(TimerChangePicture, &QTimer::timeout, this, &TfrmClient::TimerChangePictureTimer);

    // The exit keys, whichever box has the focus.
    const Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    // Ctrl, Alt and Shift together with keypad minus, Backspace or F12. ExitHotKey decides whether
    // these keys leave the program.
    const QKeyCombination exitKeys[] = {QKeyCombination(held | Qt::KeypadModifier, Qt::Key_Minus),
                                        QKeyCombination(held, Qt::Key_Backspace),
                                        QKeyCombination(held, Qt::Key_F12)};
    // Shortcuts on the form catch the keys whichever child has the focus.
    for (const QKeyCombination keys : exitKeys)
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this,
                &TfrmClient::ExitHotKey);

    // Activity that ends the idle screen saver, and the hidden maintenance gesture.
    ImageBkg->installEventFilter(this);
    // Mouse tracking sends move events to the filter without a button held, so moving over the
    // login pages counts as activity.
    for (QWidget* page : {static_cast<QWidget*>(PageControl), TabSheetTicketOpenning, TabSheetAccountOpenning,
                          TabSheetRetrievePassword}) {
        page->setMouseTracking(true);
        page->installEventFilter(this);
    }
    // Only the two connection buttons are watched for the maintenance gesture.
    ButtonOpenTicket->installEventFilter(this);
    ButtonOpenAccount->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Showing, hiding and the window's behaviour

void TfrmClient::CoverDesktop() {
    if (fWindowed)
        return;
    // virtualGeometry spans every screen joined to the primary one, so all monitors are covered.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->virtualGeometry());
}

void TfrmClient::LockDown() {
    if (fWindowed)
        return;
    TZRVLockWindows& restrictions = fHost.LockWindows();
    // A first failure to lock is tried once more.
    if (!restrictions.LockAll())
        restrictions.LockAll();
}

// Each show covers the screens, locks down, restarts the idle timer and brings the form forward
// with the keyboard focus. Outside windowed mode, the desktop layer also forces the window to the
// foreground and grabs the input.
void TfrmClient::showEvent(QShowEvent* aEvent) {
    QWidget::showEvent(aEvent);
    CoverDesktop();
    LockDown();
    ResetMyScreenSaver();
    raise();
    activateWindow();
    FocusCurrentPage();
    if (!fWindowed) {
        const auto window = TZRVWindowHandle(winId());
        Platform().Desktop().ForceForeground(window);
        Platform().Desktop().GrabInput(window);
    }
}

void TfrmClient::hideEvent(QHideEvent* aEvent) {
    QWidget::hideEvent(aEvent);
    // A hide from the window system (spontaneous) keeps the idle timer and the grab; only the
    // program's own hide releases them.
    if (aEvent->spontaneous())
        return;
    TimerMyScreenSaver->stop();
    if (!fWindowed)
        Platform().Desktop().ReleaseInput();
}

void TfrmClient::FormActivate() {
    CoverDesktop();
    RefreshHeaderInfos();
    RefreshAdditionalLogo();
    // The lock is applied again only while no session is open and the program is not asleep.
    if (!Session()->Openned() && !fHost.Connection().ShuttedDown())
        LockDown();
}

void TfrmClient::closeEvent(QCloseEvent* aEvent) {
    // The lock screen leaves only when a session starts or the module sleeps; closing its window
    // asks the program to quit.
    aEvent->ignore();
    fHost.QuitRequested();
}

void TfrmClient::changeEvent(QEvent* aEvent) {
    if (aEvent->type() == QEvent::LanguageChange) {
        // A language switch writes the registered texts again and drops the status line, whose
        // text is in the old language. It then redraws the header, the clock and, when shown, the
        // logged-in panel.
        fTexts.Apply();
        LabelInfos->clear();
        RefreshHeaderInfos();
        TimerMinuteTimer();
        if (PanelUserConnected->isVisible())
            RefreshPanelUserConnected();
    } else if (aEvent->type() == QEvent::WindowStateChange && !fWindowed &&
               (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        // Minimise and maximise are not for a lock screen.
        setWindowState(Qt::WindowNoState);
    }
    // The base handler still sees every event, including the state change that was just undone.
    QWidget::changeEvent(aEvent);
}

void TfrmClient::keyPressEvent(QKeyEvent* aEvent) {
    ResetMyScreenSaver();
    if (aEvent->key() == Qt::Key_Escape) {
        // Escape clicks the first visible button of these, in this order: cancel recovery, cancel
        // creation, log out. With none of them visible the key goes to the base class.
        for (QPushButton* cancel :
             {ButtonCancelRetrievePassword, ButtonAccountCreateCancel, ButtonCloseUserConnection})
            if (cancel->isVisible()) {
                cancel->click();
                return;
            }
    }
    QWidget::keyPressEvent(aEvent);
}

bool TfrmClient::eventFilter(QObject* aWatched, QEvent* aEvent) {
    const QEvent::Type type = aEvent->type();
    // The placeholder's events keep the floating view on its place, and every event still goes on
    // to the base class afterwards.
    if (aWatched == WebBrowserAdvert &&
        (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize))
        PlaceAdvert();
#ifdef ZRV_WITH_WEBENGINE
    // Kept above the lock screen. Qt makes the page's window anew when the web view first composes
    // through OpenGL, which forgets its transient parent: it is told again on every new window.
    if (fAdvertView && aWatched == fAdvertView.get() && type == QEvent::WinIdChange &&
        fAdvertView->windowHandle())
        fAdvertView->windowHandle()->setTransientParent(windowHandle());
#endif
    if (aWatched == ButtonOpenTicket || aWatched == ButtonOpenAccount) {
        if (type == QEvent::MouseButtonRelease)
            MaintenanceGesture(static_cast<QMouseEvent*>(aEvent));
    } else if (aWatched == ImageBkg) {
        // Activity on the background restarts the idle timer only on the login screen, not while
        // the logged-in panel or the creation form shows.
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseMove) &&
            !PanelUserConnected->isVisible() && !PanelAccountCreation->isVisible())
            ResetMyScreenSaver();
    } else if (type == QEvent::MouseMove) {
        // A mouse move over any watched page counts as activity.
        ResetMyScreenSaver();
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

void TfrmClient::resizeEvent(QResizeEvent* aEvent) {
    QWidget::resizeEvent(aEvent);
    // The background always fills the whole form.
    ImageBkg->setGeometry(rect());
}

void TfrmClient::moveEvent(QMoveEvent* aEvent) {
    QWidget::moveEvent(aEvent);
    // The view is a separate window, so it has to follow when the whole form moves.
    PlaceAdvert();
}

// The staff's way out: the right button released on a "&Connection" button while Ctrl, Alt and
// Shift are held.
void TfrmClient::MaintenanceGesture(QMouseEvent* aEvent) {
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    // Ctrl, Alt and Shift must all be held; further modifiers held as well do not stop the
    // gesture.
    if (aEvent->button() == Qt::RightButton && (aEvent->modifiers() & all) == all)
        fHost.CloseApp();
}

// The exit keys leave the program only from a local-account session, the café's own.
void TfrmClient::ExitHotKey() {
    if (User()->Connected() && Session()->SessionType() == stLocalAccount)
        fHost.CloseApp();
}

// ---------------------------------------------------------------------------------------------
// Status line, header, indicator and language

void TfrmClient::ShowInfo(const QString& aInfo, quint32 aColor, int aSize, int aIcon) {
    // Shows a coloured message and restarts the clearing timer, so each new message gets its own 5
    // s. The size never drops below 14 points: ShowInfo(..., 8) is drawn at 14.
    LabelInfos->setText(aInfo);
    SetTextColor(LabelInfos, aColor);
    QFont font = LabelInfos->font();
    font.setPointSize(std::max(aSize, c_MinInfoSize));
    LabelInfos->setFont(font);
    TimerClearInfos->start();
    MessageBeep(aIcon);
}

void TfrmClient::ShowRequestFailure(const QString& aMessage) {
    // The server's refusals that are also texts of the program are shown in the chosen language.
    const QString text = Tr(aMessage.toUtf8().constData());
    // A wrong password at the account login also shows the recovery link. The comparison uses the
    // untranslated text the server sends.
    if (fLastRequest == rqAccount && aMessage == QString::fromUtf8(c_WrongPassword)) {
        ShowInfo(text, ZRVColor::Red, 14, 0x30);
        LabelRetrievePassword->show();
    } else if (fLastRequest == rqRetrievePassword) {
        ShowInfo(text, ZRVColor::Red, 12, 0x10);
    } else {
        ShowInfo(text, ZRVColor::Red, 10);
    }
}

void TfrmClient::RequestRefused(const QString& aMessage) {
    // Every request button is enabled again, whichever request failed, and the password change
    // boxes are emptied.
    ShowRequestFailure(aMessage);
    for (QPushButton* button :
         {ButtonReloadCredit, ButtonAccountCreateExecute, ButtonUpdateProfile, ButtonUpdatePassword})
        button->setEnabled(true);
    ClearPasswordChange();
}

void TfrmClient::ClearPasswordChange() {
    LabeledEditProfil_ConfirmPwd->clear();
    LabeledEditProfil_OldPwd->clear();
    LabeledEditProfil_NewPwd->clear();
}

void TfrmClient::ShowConnectionState(quint32 aColor) {
    SetBackgroundColor(ShapeConnectState, aColor);
}

void TfrmClient::ShowCompanyName(const QString& aName) {
    PanelInfosCaption->setText(aName);
}

void TfrmClient::RefreshHeaderInfos() {
    // The host name is cut to 16 characters so that it fits in the header.
    LabelWorkstationName->setText(Platform().Machine().HostName().left(16));
    PanelInfosCaption->setText(ZRVClientConfig->UICompanyName());
    LabelCompanyAddress->setText(ZRVClientConfig->UIAddress());
    // The phone and PO box texts take the setting in place of %1.
    LabelCompanyTel->setText(Tr(c_Phone).arg(ZRVClientConfig->UIPhone()));
    LabelCompanyBp->setText(Tr(c_PoBox).arg(ZRVClientConfig->UIPoBox()));
    LabelCompanyMail->setText(ZRVClientConfig->UIEmail());
}

void TfrmClient::RefreshAdditionalLogo() {
    const QString logo = ZRVDataFolder() + QStringLiteral("/additional.png");
    QPixmap picture;
    // A missing or unreadable additional.png clears the logo instead of leaving an old one on
    // screen.
    if (QFile::exists(logo) && picture.load(logo))
        img_additional_logo->setPixmap(picture);
    else
        img_additional_logo->clear();
}

void TfrmClient::RefreshIndicator() {
    fHost.RefreshIndicators();
}

void TfrmClient::SwitchLanguage(const QString& aLanguage) {
    // The header is redrawn here as well as on the language change event.
    TKLocalizerOnFly::SwitchToExt(aLanguage);
    RefreshHeaderInfos();
}

void TfrmClient::TimerMinuteTimer() {
    // Uses the local clock, not the session's server time, written with the chosen language's
    // month names.
    LabelDateTime->setText(TKLocalizerOnFly::Locale().toString(DateTimeToQDateTime(Now()),
                                                               QStringLiteral("dd MMM yyyy  HH:mm:ss")));
}

// ---------------------------------------------------------------------------------------------
// Background pictures and the idle screen saver

void TfrmClient::InitPictureList() {
    // The list is rebuilt from the data folder's Pictures, sorted by name; files whose extension
    // is not listed are skipped.
    FreePictureList();
    const QDir folder(ZRVDataFolder() + QStringLiteral("/Pictures"));
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        const qsizetype dot = name.lastIndexOf(u'.');
        if (dot >= 0 && c_PictureExtensions.contains(name.mid(dot)))
            fPictures.append(folder.filePath(name));
    }
    // Mode 1 with pictures starts a slideshow from the first picture, changing every
    // DiaporamaDelay milliseconds, at least 1. Mode 0 shows one picture and stops the timer. Any
    // other mode, or mode 1 with no pictures, only starts the timer, whose ticks then change
    // nothing.
    const int mode = ZRVClientConfig->BackgroundMode();
    if (mode == 1 && !fPictures.isEmpty()) {
        LoadPicture(fPictures.first());
        fPictureIndex = 0;
        TimerChangePicture->setInterval(std::max(1, ZRVClientConfig->DiaporamaDelay()));
        TimerChangePicture->start();
    } else if (mode == 0) {
        LoadPicture(ZRVClientConfig->SingleImageFile());
        TimerChangePicture->stop();
    } else {
        TimerChangePicture->start();
    }
}

void TfrmClient::FreePictureList() {
    fPictures.clear();
}

void TfrmClient::LoadPicture(const QString& aFile) {
    QPixmap picture;
    // A picture that cannot be read leaves the one shown.
    if (!aFile.isEmpty() && picture.load(aFile))
        ImageBkg->setPixmap(picture);
}

void TfrmClient::TimerChangePictureTimer() {
    const int mode = ZRVClientConfig->BackgroundMode();
    // With nothing to change the tick leaves the screen as it is.
    if (mode != 0 && (mode != 1 || fPictures.isEmpty()))
        return;
    // lower() after show keeps the picture under every control.
    ImageBkg->hide();
    if (mode == 1) {
        // Goes round in a circle: with three pictures the index runs 0, 1, 2, 0.
        fPictureIndex = (fPictureIndex + 1) % int(fPictures.size());
        LoadPicture(fPictures[fPictureIndex]);
    } else {
        LoadPicture(ZRVClientConfig->SingleImageFile());
        // In single-picture mode the timer stops after one reload.
        TimerChangePicture->stop();
    }
    ImageBkg->show();
    ImageBkg->lower();
}

void TfrmClient::TimerMyScreenSaverTimer() {
    if (PageControl->isVisible()) {
        // The flag is set only when the pages were visible, so ResetMyScreenSaver never brings
        // back pages that another panel had hidden. The focused widget is kept to be given the
        // focus again.
        fSaverHidPages = true;
        fSaverFocus = focusWidget();
        PageControl->hide();
    }
    // The header goes too, which leaves only the background and the status line.
    PanelInfos->hide();
}

void TfrmClient::ResetMyScreenSaver() {
    // The idle timer restarts only while the form is visible, so a hidden lock screen never starts
    // the saver.
    if (isVisible())
        TimerMyScreenSaver->start();
    if (fSaverHidPages) {
        PageControl->show();
        fSaverHidPages = false;
        // The focus goes back to the widget that had it when the saver started.
        if (fSaverFocus)
            fSaverFocus->setFocus();
    }
    // The header is shown again on every activity, whether or not the saver had run.
    PanelInfos->show();
}

// ---------------------------------------------------------------------------------------------
// The pages shown

void TfrmClient::ShowLoginPages() {
    PanelUserConnected->hide();
    PageControl->show();
}

void TfrmClient::ShowLoggedIn() {
    RefreshPanelUserConnected();
    ShowUserPanel();
    // The focus goes to the page now shown on the panel.
    FocusCurrentPage();
}

void TfrmClient::ShowUserPanel() {
    PageControl->hide();
    PanelUserConnected->show();
}

void TfrmClient::ShowGeneralPage() {
    PageControlUserConnected->setCurrentIndex(0);
}

// When a session ends the logged-in panel shows again. With no credit left it opens on the reload
// page and says so.
void TfrmClient::SessionStopped() {
    ForgetTyping();
    RefreshPanelUserConnected();
    if (NoCredit()) {
        PageControlUserConnected->setCurrentWidget(TabSheetReloadCredit);
        ShowNoCredit();
    }
    ShowUserPanel();
}

void TfrmClient::LoggedOut() {
    ForgetTyping();
    PageControl->show();
    PanelUserConnected->hide();
    LabelRetrievePassword->hide();
    // The recovery link hides again, so the next customer sees a clean login page.
    FocusCurrentPage();
}

// ---------------------------------------------------------------------------------------------
// Logins

void TfrmClient::ButtonOpenTicketClick() {
    const QString code = LabeledEditTicketCode->text();
    // An empty code is refused before the connection is asked about, and the focus goes back to
    // the box.
    if (code.isEmpty()) {
        ShowInfo(Tr(c_EmptyTicketCode), ZRVColor::Red, 14);
        LabeledEditTicketCode->setFocus();
        return;
    }
    if (!fHost.Connection().Ready()) {
        ShowInfo(Tr(c_ServerUnreachable), ZRVColor::Red, 8);
        return;
    }
    try {
        // Set before the request, so a refusal that arrives later is matched to it.
        fLastRequest = rqTicket;
        User()->OpenTicket(code);
        // The code is cleared only after OpenTicket has returned, so a throwing request leaves it
        // in place to try again.
        LabeledEditTicketCode->clear();
        ShowInfo(Tr(c_OpeningTicket), ZRVColor::Yellow, 12);
    } catch (const EZRVError&) {
        ShowInfo(Tr(c_StillRunning), ZRVColor::Red, 12);
    }
}

QString TfrmClient::TypedPassword() const {
    return LabeledEditAccountPassword->text();
}

void TfrmClient::OfferPasswordRecovery() {
    LabelRetrievePassword->show();
}

void TfrmClient::ButtonOpenAccountClick() {
    const QString name = LabeledEditAccountName->text();
    const QString password = LabeledEditAccountPassword->text();
    if (name.isEmpty()) {
        ShowInfo(Tr(c_EmptyAccountName), ZRVColor::Red, 14);
        LabeledEditAccountName->setFocus();
        return;
    }
    if (password.isEmpty()) {
        ShowInfo(Tr(c_EmptyPassword), ZRVColor::Red, 14);
        LabeledEditAccountPassword->setFocus();
        return;
    }
    // Kept so that the recovery page can fill in the account name.
    fLastLoginName = name;
    if (!fHost.Connection().Ready()) {
        // Without the server, the workstation's own accounts still open.
        if (!User()->OpenLocalAccount(name, password))
            ShowInfo(Tr(c_ServerUnreachable), ZRVColor::Red, 14);
        return;
    }
    try {
        // Set only for server requests; a local account opening leaves the previous value.
        fLastRequest = rqAccount;
        // The server checks the password and hands the account only to the one who knows it.
        User()->OpenAccount(name, password);
        ShowInfo(Tr(c_OpeningAccount), ZRVColor::Yellow, 12);
    } catch (const EZRVError&) {
        ShowInfo(Tr(c_StillRunning), ZRVColor::Red, 12);
    }
}

void TfrmClient::PageControlChanging(int aIndex) {
    const int left = fLastPage;
    // fLastPage holds the page just left. Its typed code, or its name and password, are wiped when
    // it is left.
    fLastPage = aIndex;
    if (left == PageControl->indexOf(TabSheetTicketOpenning)) {
        LabeledEditTicketCode->clear();
    } else if (left == PageControl->indexOf(TabSheetAccountOpenning)) {
        LabeledEditAccountName->clear();
        LabeledEditAccountPassword->clear();
    }
    FocusCurrentPage();
}

// The customer carries on at once: the first box of the login page shown, or "Ouvrir une session"
// on the logged-in panel's general page, takes the keys.
void TfrmClient::FocusCurrentPage() {
    // isVisibleTo(this) asks whether the panel would show along with the form, so the focus is
    // chosen correctly even while the form itself is hidden.
    if (PanelUserConnected->isVisibleTo(this)) {
        if (PageControlUserConnected->currentWidget() == TabSheetGeneral)
            ButtonOpenSession->setFocus();
        else if (PageControlUserConnected->currentWidget() == TabSheetReloadCredit)
            LabeledEditReloadCode->setFocus();
        return;
    }
    QWidget* page = PageControl->currentWidget();
    if (page == TabSheetTicketOpenning)
        LabeledEditTicketCode->setFocus();
    else if (page == TabSheetAccountOpenning)
        LabeledEditAccountName->setFocus();
}

void TfrmClient::ButtonCloseUserConnectionClick() {
    // The login boxes are wiped before the user connection closes.
    ClearTextFields();
    User()->Close();
}

// Everything typed is forgotten: the login boxes, the password change boxes and the reload code.
void TfrmClient::ForgetTyping() {
    ClearTextFields();
    ClearPasswordChange();
    LabeledEditReloadCode->clear();
}

void TfrmClient::ClearTextFields() {
    LabeledEditTicketCode->clear();
    LabeledEditAccountName->clear();
    LabeledEditAccountPassword->clear();
}

// ---------------------------------------------------------------------------------------------
// Password recovery

void TfrmClient::LabelRetrievePasswordClick() {
    // Recovery needs the server; without it the recovery page does not open.
    if (!fHost.Connection().Ready()) {
        ShowInfo(Tr(c_ServerRequiredRecovery), ZRVColor::Red, 10);
        return;
    }
    ShowRetrievePassword(true);
}

void TfrmClient::ShowRetrievePassword(bool aShow) {
    const int retrieve = PageControl->indexOf(TabSheetRetrievePassword);
    // Showing swaps the recovery tab in for the ticket and account tabs and fills in the last
    // account name tried, with no question chosen and an empty answer. Hiding swaps them back and
    // lands on the account tab.
    PageControl->setTabVisible(retrieve, aShow);
    if (aShow) {
        PageControl->setCurrentIndex(retrieve);
        LabeledEditRetrievePasswordAccountName->setText(fLastLoginName);
        LabeledEditRetrievePasswordSecretAnswer->clear();
        ComboBoxRetrievePasswordSecretQuestions->setCurrentIndex(-1);
    }
    PageControl->setTabVisible(PageControl->indexOf(TabSheetTicketOpenning), !aShow);
    PageControl->setTabVisible(PageControl->indexOf(TabSheetAccountOpenning), !aShow);
    if (!aShow)
        PageControl->setCurrentWidget(TabSheetAccountOpenning);
}

void TfrmClient::ButtonDoRetrievePasswordClick() {
    if (!fHost.Connection().Ready()) {
        ShowInfo(Tr(c_ServerRequiredRecovery), ZRVColor::Red, 10);
        return;
    }
    // The server compares the question and the answer; the workstation never holds them.
    fLastRequest = rqRetrievePassword;
    User()->RetrievePassword(LabeledEditRetrievePasswordAccountName->text(),
                             ComboBoxRetrievePasswordSecretQuestions->currentText(),
                             LabeledEditRetrievePasswordSecretAnswer->text());
}

void TfrmClient::PasswordRetrieved(const QString& aPassword) {
    // The name is read before ShowRetrievePassword(false) switches the pages. Both login boxes are
    // then filled, so the customer only has to click to connect.
    const QString name = LabeledEditRetrievePasswordAccountName->text();
    ShowRetrievePassword(false);
    LabeledEditAccountName->setText(name);
    LabeledEditAccountPassword->setText(aPassword);
    // The password is also shown in a bold blue notice with one button.
    TZRVPopupInfos notice;
    notice.Title = QString::fromLatin1(c_NoticeTitle);
    notice.Msg = Tr(c_NoticePassword).arg(aPassword);
    notice.FontSize = 12;
    notice.FontBold = true;
    notice.FontColor = ZRVColor::Blue;
    notice.TimeOut = 30;
    notice.Buttons = 1;
    fHost.ShowNotice(notice, c_Unit, QStringLiteral("TfrmClient.ButtonDoRetrievePasswordClick"));
}

// ---------------------------------------------------------------------------------------------
// Account creation

void TfrmClient::LabelCreateAccountClick() {
    // Account creation needs the server; without it the panel does not open.
    if (!fHost.Connection().Ready()) {
        ShowInfo(Tr(c_ServerRequiredCreation), ZRVColor::Red, 10);
        return;
    }
    ResetAccountCreation();
    PanelAccountCreation->show();
    PageControl->hide();
}

void TfrmClient::ResetAccountCreation() {
    ClearEdits(PanelAccountCreation);
    // sMale is used as an index because the items follow TZRVSex order.
    ComboBoxSex->setCurrentIndex(sMale);
    ComboBoxSecretQuestion->setCurrentIndex(-1);
    // The editable box's typed text is wiped as well as the selection.
    ComboBoxSecretQuestion->clearEditText();
}

bool TfrmClient::CheckAccountCreation() {
    // Each refusal shows its message and puts the focus on the box to mend. The checks run from
    // top to bottom, so only the first problem is shown.
    const auto refuse = [this](const char* aText, QWidget* aFocus) {
        ShowInfo(Tr(aText), ZRVColor::Red, 12);
        aFocus->setFocus();
        return false;
    };
    if (LabeledEditACName->text().isEmpty())
        return refuse(c_AccountNameRequired, LabeledEditACName);
    if (LabeledEditACPassword->text().isEmpty())
        return refuse(c_PasswordRequired, LabeledEditACPassword);
    if (LabeledEditACPassword->text() != LabeledEditVerifyPassword->text())
        return refuse(c_PasswordVerifyError, LabeledEditVerifyPassword);
    if (ComboBoxSecretQuestion->currentText().isEmpty())
        return refuse(c_SecretQuestionRequired, ComboBoxSecretQuestion);
    return true;
}

void TfrmClient::ButtonAccountCreateExecuteClick() {
    if (!CheckAccountCreation())
        return;
    try {
        TZRVUserAccount account;
        // New accounts are sent inactive, with group 1 and machine 1, no credit, no last use, and
        // -1 days, which AccountUsableNow treats as never expiring.
        account.Group()->SetGroupID(1);
        account.LastUsePC()->SetMachineID(1);
        account.SecretQuestion()->SetQuestion(ComboBoxSecretQuestion->currentText());
        account.SetFirstName(LabeledEditFirstName->text());
        account.SetSecondName(LabeledEditSecondName->text());
        account.SetEmail(LabeledEditEmail->text());
        account.SetPhone(LabeledEditPhone->text());
        account.SetPseudo(LabeledEditPseudo->text());
        // An empty age is left unset rather than sent as 0.
        if (!LabeledEditOld->text().isEmpty())
            account.SetOld(LabeledEditOld->text().toInt());
        // Clamped to 0 to sCouple, so -1, meaning nothing chosen, becomes 0.
        account.SetSex(TZRVSex(std::clamp(ComboBoxSex->currentIndex(), 0, int(sCouple))));
        account.SetDescription(LabeledEditDescription->text());
        account.SetAccountName(LabeledEditACName->text());
        account.SetAccountPassword(LabeledEditACPassword->text());
        account.SetSecretAnswer(LabeledEditSecretAnswer->text());
        account.SetDaysAllowed(-1);
        account.SetActive(false);
        account.SetCredit(0);
        account.SetCreditTotal(0);
        account.SetLastUseDate(0);
        account.SetLastUseTime(0);
        account.SetDeletedFlag(false);
        account.SetCreationDate(Now());
        account.SetLastUpdateDate(Now());
        fLastRequest = rqCreateAccount;
        User()->RequestCreateAccount(&account);
        ShowInfo(Tr(c_CreatingAccount), ZRVColor::Lime, 12);
        // The button stays disabled until AccountCreated closes the panel or RequestRefused
        // enables it again.
        ButtonAccountCreateExecute->setEnabled(false);
    } catch (const EZRVError& e) {
        ShowInfo(e.Message(), ZRVColor::Red, 8);
    }
}

// Both combo boxes get the same list and start with nothing chosen.
void TfrmClient::SetSecretQuestions(const QStringList& aQuestions) {
    for (QComboBox* list : {ComboBoxSecretQuestion, ComboBoxRetrievePasswordSecretQuestions}) {
        list->clear();
        list->addItems(aQuestions);
        list->setCurrentIndex(-1);
    }
}

QString TfrmClient::AccountCreated() {
    ShowInfo(Tr(c_InfoAccountCreated), ZRVColor::Lime, 14);
    // Closing through the cancel button also enables Create again. The account tab is then filled
    // with the new name and password, and the name is returned.
    ButtonAccountCreateCancel->click();
    PageControl->setCurrentWidget(TabSheetAccountOpenning);
    const QString name = LabeledEditACName->text();
    LabeledEditAccountName->setText(name);
    LabeledEditAccountPassword->setText(LabeledEditACPassword->text());
    return name;
}

void TfrmClient::ButtonAccountCreateCancelClick() {
    PageControl->show();
    PanelAccountCreation->hide();
    ButtonAccountCreateExecute->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// The logged-in panel

QString TfrmClient::DateText(TDateTime aValue, const QString& aFormat) const {
    // Zero is the empty date and is shown as nothing.
    if (aValue == 0)
        return QString();
    return TKLocalizerOnFly::Locale().toString(DateTimeToQDateTime(aValue), aFormat);
}

void TfrmClient::ShowExpiry(TDateTime aExpiry, bool aNeverExpires) {
    if (aNeverExpires) {
        LabelExpireDate->setText(Tr(c_NeverExpires));
    } else {
        LabelExpireDate->setText(
            TKLocalizerOnFly::Locale().toString(DateTimeToQDateTime(aExpiry).date(), QLocale::LongFormat));
    }
    // Red once the expiry day has passed, by the session's clock. Blue otherwise, including for
    // never.
    SetTextColor(LabelExpireDate,
                 !aNeverExpires && Past(aExpiry, SessionNow()) ? ZRVColor::Red : ZRVColor::Blue);
}

void TfrmClient::RefreshPanelUserConnected() {
    // Every refresh enables the reload button again.
    ButtonReloadCredit->setEnabled(true);
    LabelCurrentCredit->setText(Session()->Credit()->CreditFormatted());
    // stNone leaves the type-specific labels as they were.
    switch (Session()->SessionType()) {
    case stAccount:
        RefreshAccountPanel();
        break;
    case stTicket:
        RefreshTicketPanel();
        break;
    case stLocalAccount:
        RefreshLocalAccountPanel();
        break;
    case stNone:
        break;
    }
    QStringList pages;
    // The history fills the start-page box with nothing chosen, so an empty text opens the home
    // page.
    GetIEHistoryList(&pages);
    ComboBoxUrls->clear();
    ComboBoxUrls->addItems(pages);
    ComboBoxUrls->setCurrentIndex(-1);
}

void TfrmClient::RefreshAccountPanel() {
    const TZRVUserAccount* account = Session()->Account();
    LabelHourFormula->clear();
    LabelUserType->setText(Tr(c_AccountType).arg(account->Group()->GroupName()));
    LabelUser->setText(account->AccountName());
    // Expiry counts DaysAllowed from the last use, or from creation when the account has never
    // been used. Created on the 1st with 30 days and never used, it expires on the 31st and is
    // past from the 32nd.
    const TDateTime since = account->LastUseDate() != 0 ? account->LastUseDate() : account->CreationDate();
    // DaysAllowed of -1 shows as never expiring.
    ShowExpiry(since + account->DaysAllowed(), account->DaysAllowed() == -1);
    LabelCreationDate->setText(DateText(account->CreationDate(), c_LongDateTime));
    LabelLastUseDate->setText(DateText(account->LastUseDate(), c_LongDateTime));
    LabelLastUseTime->setText(CreditFormatted(account->LastUseTime()));
    LabelCreditTotal->setText(CreditFormatted(account->CreditTotal()));
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetCreditTransfert),
                                            false);
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetEditUserInfos), true);
    FillProfile();
}

void TfrmClient::FillProfile() {
    const TZRVUserAccount* account = Session()->Account();
    LabeledEditProfil_Nom->setText(account->SecondName());
    LabeledEditProfil_Prenom->setText(account->FirstName());
    LabeledEditProfil_Email->setText(account->Email());
    LabeledEditProfil_Telephone->setText(account->Phone());
    LabeledEditProfil_OldPwd->clear();
    LabeledEditProfil_NewPwd->clear();
    LabeledEditProfil_ConfirmPwd->clear();
}

void TfrmClient::RefreshTicketPanel() {
    const TZRVUserTicket* ticket = Session()->Ticket();
    // The hour formula gives the start day and hour and the end day and hour that make up the
    // ticket's line.
    const int32_t formula = ticket->HourFormula();
    LabelHourFormula->setText(Tr(c_HourFormulaLine)
                                  .arg(DayName(GetStartDay(formula)), QString::number(GetStartHour(formula)),
                                       DayName(GetEndDay(formula)), QString::number(GetEndHour(formula))));
    LabelUserType->setText(Tr(c_TicketType));
    const QString id = QString::number(ticket->TicketID());
    // The ticket's code is printed only while the show-code box is checked.
    LabelUser->setText(CheckBoxCodeVisible->isChecked() ? Tr(c_TicketWithCode).arg(id, ticket->Code())
                                                        : Tr(c_TicketNumber).arg(id));
    // A ticket counts its days from activation, or from creation when it has not been activated.
    const TDateTime since = ticket->ActivationDate() != 0 ? ticket->ActivationDate() : ticket->CreationDate();
    ShowExpiry(since + ticket->DaysAllowed(), false);
    LabelCreationDate->setText(DateText(ticket->CreationDate(), c_LongDateTime));
    LabelLastUseDate->setText(DateText(ticket->LastUseDate(), c_LongDateTime));
    LabelLastUseTime->setText(CreditFormatted(ticket->LastUseTime()));
    // Tickets show no total credit.
    LabelCreditTotal->clear();
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetCreditTransfert),
                                            false);
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetEditUserInfos), false);
}

void TfrmClient::RefreshLocalAccountPanel() {
    const TZRVUserAccount* account = Session()->Account();
    LabelHourFormula->clear();
    LabelUserType->setText(Tr(c_LocalAccountType));
    LabelUser->setText(account->AccountName());
    // A local account has no expiry and no last-use date to show.
    LabelExpireDate->clear();
    LabelLastUseDate->clear();
    LabelCreationDate->setText(DateText(account->CreationDate(), c_LongDateTime));
    LabelLastUseTime->setText(CreditFormatted(account->LastUseTime()));
    LabelCreditTotal->setText(CreditFormatted(account->CreditTotal()));
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetCreditTransfert),
                                            false);
    PageControlUserConnected->setTabVisible(PageControlUserConnected->indexOf(TabSheetEditUserInfos), false);
}

void TfrmClient::PageControlUserConnectedChange(int aIndex) {
    // Going back to General puts the focus on Open session. Opening the reload page enables its
    // button again and empties the code.
    if (aIndex == PageControlUserConnected->indexOf(TabSheetGeneral)) {
        ButtonOpenSession->setFocus();
    } else if (aIndex == PageControlUserConnected->indexOf(TabSheetReloadCredit)) {
        ButtonReloadCredit->setEnabled(true);
        LabeledEditReloadCode->clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening the session

bool TfrmClient::TicketUsableNow(TDateTime aNow) {
    // Three checks run in turn, and each shows its own refusal: validity days counted from
    // activation, the hour formula at the current day and hour, and the workstation's locked
    // formula name when one is set.
    const TZRVUserTicket* ticket = Session()->Ticket();
    // A ticket is good until the end of its last day.
    if (Past(ticket->ActivationDate() + ticket->DaysAllowed(), aNow)) {
        ShowInfo(Tr(c_ValidityPassed), ZRVColor::Red, 12);
        return false;
    }
    if (!TZRVHourFormulaData::Contains(ticket->HourFormula(), DayOfTheWeek(aNow), HourOf(aNow))) {
        ShowInfo(Tr(c_TicketNotNow), ZRVColor::Red, 12);
        return false;
    }
    const QString locked = ZRVClientConfig->LockedHourFormula();
    // Case is ignored: a lock set to "Night" accepts a ticket whose formula is "NIGHT".
    if (!locked.isEmpty() && locked.compare(ticket->HourFormulaName(), Qt::CaseInsensitive) != 0) {
        ShowInfo(Tr(c_TicketNotHere), ZRVColor::Red, 12);
        return false;
    }
    return true;
}

bool TfrmClient::AccountUsableNow(TDateTime aNow) {
    const TZRVUserAccount* account = Session()->Account();
    // -1 days means the account never expires.
    if (account->DaysAllowed() == -1)
        return true;
    const TDateTime since = account->LastUseDate() != 0 ? account->LastUseDate() : account->CreationDate();
    if (Past(since + account->DaysAllowed(), aNow)) {
        ShowInfo(Tr(c_ValidityPassed), ZRVColor::Red, 14);
        return false;
    }
    return true;
}

bool TfrmClient::NoCredit() const {
    const TZRVCredit* credit = Session()->Credit();
    // Only a non-incremental credit at zero blocks; an incremental credit is never counted as
    // empty.
    return !credit->Incremental() && credit->CreditValue() == 0;
}

void TfrmClient::ShowNoCredit() {
    ShowInfo(Tr(c_NotEnoughCredit).arg(Session()->Credit()->CreditFormatted()), ZRVColor::Red, 14);
}

void TfrmClient::ButtonOpenSessionClick(int aTag) {
    TZRVUserSession* session = Session();
    // Server time, so every check follows the server's clock.
    const TDateTime now = SessionNow();
    const TZRVSessionType type = session->SessionType();
    if ((type == stTicket && !TicketUsableNow(now)) || (type == stAccount && !AccountUsableNow(now)))
        return;
    if (NoCredit()) {
        ShowNoCredit();
        return;
    }
    ShowInfo(Tr(c_OpeningSession), ZRVColor::Lime, 12);
    // The message is painted at once, because the work below runs without going back to the event
    // loop.
    repaint();
    if (aTag == 1) {
        try {
            // Tag 1 closes open browsers and opens the typed address, or the configured home page
            // when nothing is typed. A std::exception here is logged and the session still opens.
            CloseAllNavigators();
            const QString typed = ComboBoxUrls->currentText().trimmed();
            if (!typed.isEmpty())
                AddIEHistoryUrl(typed);
            OpenUrl(typed.isEmpty() ? ZRVClientConfig->UrlLumeraHomePage() : typed, false);
        } catch (const std::exception& e) {
            fHost.LogError(QString::fromLocal8Bit(e.what()), c_Unit,
                           QStringLiteral("TfrmClient.ButtonOpenSessionClick"), QStringLiteral("Continue"));
        }
    }
    // Reached for every session that passed the checks, whatever the browser step did.
    session->Open();
}

// ---------------------------------------------------------------------------------------------
// Credit reload, profile and password

void TfrmClient::ButtonReloadCreditClick() {
    const QString code = LabeledEditReloadCode->text();
    if (code.isEmpty()) {
        ShowInfo(Tr(c_WrongReloadCode), ZRVColor::Red, 12);
        LabeledEditReloadCode->setFocus();
        return;
    }
    // Connected is asked here, while the login paths ask Ready.
    if (!fHost.Connection().Connected()) {
        ShowInfo(Tr(c_ServerRequiredReload), ZRVColor::Red, 10);
        return;
    }
    try {
        fLastRequest = rqReloadCredit;
        Session()->AddCredit(code);
        // The button stays disabled until RequestRefused, a page change or a panel refresh enables
        // it.
        ButtonReloadCredit->setEnabled(false);
        LabeledEditReloadCode->clear();
        ShowInfo(Tr(c_Reloading), ZRVColor::Yellow, 10);
    } catch (const EZRVError& e) {
        ShowInfo(e.Message(), ZRVColor::Red, 8);
        ButtonReloadCredit->setEnabled(true);
        LabeledEditReloadCode->setFocus();
    }
}

void TfrmClient::SendAccountUpdate() {
    try {
        // Both update buttons wait for AccountUpdated or RequestRefused to enable them again.
        fLastRequest = rqUpdateAccount;
        User()->RequestUpdateAccount(Session()->Account());
        ShowInfo(Tr(c_UpdatingAccount), ZRVColor::Lime, 12);
        ButtonUpdateProfile->setEnabled(false);
        ButtonUpdatePassword->setEnabled(false);
    } catch (const EZRVError& e) {
        ShowInfo(e.Message(), ZRVColor::Red, 8);
    }
}

void TfrmClient::ButtonUpdateProfileClick() {
    // The session's own account is changed in place before it is sent.
    TZRVUserAccount* account = Session()->Account();
    account->SetFirstName(LabeledEditProfil_Prenom->text());
    account->SetSecondName(LabeledEditProfil_Nom->text());
    account->SetEmail(LabeledEditProfil_Email->text());
    account->SetPhone(LabeledEditProfil_Telephone->text());
    SendAccountUpdate();
}

void TfrmClient::AccountUpdated() {
    ShowInfo(Tr(c_InfoAccountUpdated), ZRVColor::Lime, 14);
    ClearPasswordChange();
    ButtonUpdateProfile->setEnabled(true);
    ButtonUpdatePassword->setEnabled(true);
}

void TfrmClient::ButtonUpdatePasswordClick() {
    TZRVUserAccount* account = Session()->Account();
    // The old password is compared with the one held by the session's account.
    if (LabeledEditProfil_OldPwd->text() != account->AccountPassword()) {
        ShowInfo(Tr(c_OldPasswordWrong), ZRVColor::Red, 12);
        return;
    }
    if (LabeledEditProfil_NewPwd->text() != LabeledEditProfil_ConfirmPwd->text()) {
        ShowInfo(Tr(c_NewPasswordMismatch), ZRVColor::Red, 12);
        return;
    }
    // An empty password could never be typed at the login again.
    if (LabeledEditProfil_NewPwd->text().isEmpty()) {
        ShowInfo(Tr(c_PasswordRequired), ZRVColor::Red, 12);
        return;
    }
    // The new password is written into the session's account before the update is sent.
    account->SetAccountPassword(LabeledEditProfil_NewPwd->text());
    SendAccountUpdate();
}

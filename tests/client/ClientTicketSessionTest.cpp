// A customer with a ticket: the refusals at login and at the session's opening, then a whole
// session counted down to its end, with the task bar, the restrictions and the warning.

#include "ClientTestFixture.h"

#include <QApplication>
#include <QMessageBox>

using namespace zrvtest;

namespace {

using TicketSession = ClientTest;

// Four refusals: an empty code, an unknown code, an unsold ticket and a deleted one. Each shows a
// red status line at size 14, keeps the login tabs, and ends with the user connection closed and
// idle before the next case.
TEST_F(TicketSession, LoginsThatAreRefused) {
    StartServer();
    AddTicket(QStringLiteral("NOTSOLD1"), 3600, false);
    const uint32_t deleted = AddTicket(QStringLiteral("DELETED1"), 3600);
    // The ticket is deleted through the database after being added sold, so the server still knows
    // the code but refuses it as deleted.
    ASSERT_TRUE(Db().DeleteTicket(deleted, true));
    StartClient();
    ASSERT_TRUE(WaitReady());

    struct Case {
        QString Code;
        QString Info;
        int Size;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Code de ticket vide"), 14},
        {QStringLiteral("UNKNOWN1"), QStringLiteral("Ticket introuvable"), 14},
        {QStringLiteral("NOTSOLD1"), QStringLiteral("Ce ticket n'a pas encore été vendu"), 14},
        {QStringLiteral("DELETED1"), QStringLiteral("Ce ticket a été supprimé"), 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        // The status line is cleared so WaitInfo can only match the text this case produces.
        Child<QLabel>(Lock(), "LabelInfos")->clear();
        Type(Child<QLineEdit>(Lock(), "LabeledEditTicketCode"), c.Code);
        Click(Child<QPushButton>(Lock(), "ButtonOpenTicket"));
        ASSERT_TRUE(WaitInfo(c.Info)) << Info().toStdString();
        EXPECT_EQ(InfoColor(), QColor(Qt::red));
        EXPECT_EQ(InfoSize(), c.Size);
        EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
        EXPECT_FALSE(Child<QFrame>(Lock(), "PanelUserConnected")->isVisible());
        // The connection must be closed and not busy before the next code is typed.
        EXPECT_TRUE(WaitUntil([this] { return !User()->Connected() && !User()->Busy(); }));
    }
}

// Login succeeds for all four tickets; the refusal comes only when the session is asked to open.
// It leaves the session closed and the lock screen in place. The Weekend and Evening formulas both
// exclude the test's present.
TEST_F(TicketSession, ATicketOutsideItsDaysOrHoursDoesNotOpenTheSession) {
    StartServer();
    // The test's present is a Wednesday at 10:00.
    ASSERT_GT(Db().AddHourFormula(QStringLiteral("Weekend"), 6, 0, 7, 23), 0);
    ASSERT_GT(Db().AddHourFormula(QStringLiteral("Evening"), 1, 18, 7, 23), 0);
    AddTicket(QStringLiteral("WEEKEND1"), 3600, true, QStringLiteral("Weekend"));
    AddTicket(QStringLiteral("EVENING1"), 3600, true, QStringLiteral("Evening"));
    const uint32_t expired = AddTicket(QStringLiteral("EXPIRED1"), 3600);
    auto ticket = Db().ReadTicket(expired);
    // Activation 10 days before the present with 9 days allowed puts the end of validity one day
    // in the past. This gives "Date de validité dépassée".
    ticket->SetActivationDate(TestNow() - 10);
    ticket->SetDaysAllowed(9);
    ASSERT_TRUE(Db().UpdateTicket(ticket.get()));
    // This ticket uses the default formula. The refusal comes from the workstation's locked
    // formula set for its case.
    AddTicket(QStringLiteral("LOCKED01"), 3600);
    StartClient();
    ASSERT_TRUE(WaitReady());

    struct Case {
        QString Code;
        QString LockedHourFormula;
        QString Info;
    };
    const Case cases[] = {
        {QStringLiteral("WEEKEND1"), QString(),
         QStringLiteral("Ce ticket ne peut pas être utilisé actuellement !")},
        {QStringLiteral("EVENING1"), QString(),
         QStringLiteral("Ce ticket ne peut pas être utilisé actuellement !")},
        {QStringLiteral("EXPIRED1"), QString(), QStringLiteral("Date de validité dépassée")},
        {QStringLiteral("LOCKED01"), QStringLiteral("Weekend"),
         QStringLiteral("Ce ticket ne peut pas être utilisé sur ce poste !")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code.toStdString());
        // The workstation setting is written for every case, so the empty value clears Weekend for
        // the other cases.
        Main().ZRVClientConfig->SetLockedHourFormula(c.LockedHourFormula);
        ASSERT_TRUE(LoginTicket(c.Code));
        Click(Child<QPushButton>(Lock(), "ButtonOpenSession"));
        EXPECT_EQ(Info(), c.Info);
        EXPECT_EQ(InfoColor(), QColor(Qt::red));
        EXPECT_EQ(InfoSize(), 14);
        EXPECT_FALSE(Session()->Openned());
        EXPECT_TRUE(Lock().isVisible());
        // Logging out returns to the login tabs before the next case.
        Click(Child<QPushButton>(Lock(), "ButtonCloseUserConnection"));
        ASSERT_TRUE(WaitUntil([this] { return Child<QTabWidget>(Lock(), "PageControl")->isVisible(); }));
    }
}

// A ticket of 303 seconds shows as 00h05m03s on both the lock screen and the task bar. Its expiry
// label is 30 days after activation, as AddTicket sets. After the session opens, the countdown
// crosses the warning level, and a credit set low ends the session. Logging out writes 0 back to
// the database.
TEST_F(TicketSession, RunsFromLoginToTheEndOfTheCreditAndWritesTheTicketBack) {
    StartServer();
    const uint32_t id = AddTicket(QStringLiteral("TICKET01"), 303);
    StartClient();
    ASSERT_TRUE(WaitReady());

    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET01")));
    EXPECT_EQ(Info(), QStringLiteral("Bienvenue"));
    EXPECT_EQ(InfoColor(), QColor(Qt::green));
    EXPECT_TRUE(Child<QLineEdit>(Lock(), "LabeledEditTicketCode")->text().isEmpty());
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControlUserConnected")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetGeneral"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelUser")->text(), QStringLiteral("Ticket N° %1").arg(id));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelUserType")->text(), QStringLiteral("Ticket d'utilisateur"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelHourFormula")->text(),
              QStringLiteral("Valable de Lundi 0 H à Dimanche 23 H"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCurrentCredit")->text(), QStringLiteral("00h05m03s"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelExpireDate")->text(), QStringLiteral("vendredi 19 août 2011"));
    EXPECT_EQ(TextColor(Child<QLabel>(Lock(), "LabelExpireDate")), WinColor(ZRVColor::Blue));
    EXPECT_FALSE(Child<QTabWidget>(Lock(), "PageControlUserConnected")
                     ->isTabVisible(Child<QTabWidget>(Lock(), "PageControlUserConnected")
                                        ->indexOf(Child<QWidget>(Lock(), "TabSheetEditUserInfos"))));
    EXPECT_EQ(Child<QLabel>(Bar(), "LabelCredit")->text(), QStringLiteral("00h05m03s"));

    // The session opens: the task bar replaces the lock screen, the café's restrictions apply.
    Session()->SetChangeInterval(20);
    Child<QComboBox>(Lock(), "ComboBoxUrls")->setEditText(QStringLiteral("http://example.org/"));
    // The recorded calls are cleared so the checks below see only what opening the session does.
    FakePlatform().FakeRestrictions().ClearCalls();
    ASSERT_TRUE(OpenSession());
    EXPECT_TRUE(Session()->Openned());
    EXPECT_FALSE(FakePlatform().FakeDesktop().InputGrabbed());
    EXPECT_TRUE(Main().TimerKiller->isActive());
    EXPECT_TRUE(Child<QTimer>(Bar(), "TimerWRestrictions")->isActive());
    EXPECT_TRUE(FakePlatform().FakeRestrictions().DesktopVisible());
    EXPECT_FALSE(FakePlatform().FakeRestrictions().TaskManagerEnabled());
    EXPECT_TRUE(FakePlatform().FakeLauncher().Calls().contains(QStringLiteral("Open(http://example.org/)")))
        << FakePlatform().FakeLauncher().Calls().join(u' ').toStdString();
    // The desktop reserves the task bar's height for the task bar window while the session is
    // open. It goes back to 0 once the session ends.
    EXPECT_EQ(FakePlatform().FakeDesktop().Reserved().value(TZRVWindowHandle(Bar().winId())),
              TfrmTaskBar::c_Height);
    EXPECT_TRUE(WaitUntil([this] { return Slot()->UserConnection()->Session()->Openned(); }));

    // It counts down; the warning comes once, at the warning level, and the credit blinks.
    const QString warning = QStringLiteral("ATTENTION VOTRE SESSION S'ACHEVE DANS MOINS DE 00h05m00s");
    // At most 298 seconds left means at least 5 seconds have passed since the 303 start. The count
    // has therefore passed the 00h05m00s level, and exactly one warning with a timeout of 30 must
    // exist.
    ASSERT_TRUE(WaitUntil([this] { return Session()->Credit()->CreditValue() <= 298; }));
    EXPECT_EQ(NoticesSaying(warning), 1);
    EXPECT_EQ(Notice(warning)->Infos().TimeOut, 30);
    EXPECT_TRUE(Child<QTimer>(Bar(), "TimerBlink")->isActive());
    EXPECT_TRUE(Child<QLabel>(Bar(), "LabelCredit")->text().startsWith(QStringLiteral("00h04m")));

    // Credit empty: the lock screen comes back on the logged-in panel, locked again.
    Session()->Credit()->SetCreditValue(3);
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible(); }, 5000));
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_FALSE(Main().TimerKiller->isActive());
    EXPECT_FALSE(Child<QTimer>(Bar(), "TimerBlink")->isActive());
    EXPECT_TRUE(Popups().isEmpty());
    EXPECT_TRUE(Child<QFrame>(Lock(), "PanelUserConnected")->isVisible());
    EXPECT_FALSE(FakePlatform().FakeRestrictions().DesktopVisible());
    EXPECT_TRUE(FakePlatform().FakeDesktop().InputGrabbed());
    EXPECT_EQ(Session()->Credit()->CreditValue(), 0u);
    EXPECT_EQ(FakePlatform().FakeDesktop().Reserved().value(TZRVWindowHandle(Bar().winId())), 0);

    Click(Child<QPushButton>(Lock(), "ButtonCloseUserConnection"));
    EXPECT_TRUE(WaitUntil([this] { return !Slot()->UserConnection()->Connected(); }));
    // Only after logout does the server hold the ticket's remaining credit of 0.
    EXPECT_TRUE(WaitUntil([this, id] { return Db().ReadTicket(id)->Credit() == 0; }));
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
}

// Stop closes the session at once but keeps the user connected while TimerStop runs. The logout
// follows, and the credit set mid-session (1800) is what the database ends up with.
TEST_F(TicketSession, StopOnTheTaskBarClosesTheSessionThenLogsOut) {
    StartServer();
    const uint32_t id = AddTicket(QStringLiteral("TICKET02"), 3600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET02")));
    Session()->SetChangeInterval(3600000);
    ASSERT_TRUE(OpenSession());
    Session()->Credit()->SetCreditValue(1800);

    Click(Child<QPushButton>(Bar(), "BitBtnCloseSession"));
    EXPECT_FALSE(Session()->Openned());
    EXPECT_TRUE(User()->Connected());
    EXPECT_TRUE(Child<QTimer>(Bar(), "TimerStop")->isActive());
    ASSERT_TRUE(WaitUntil([this] { return !User()->Connected(); }));
    EXPECT_TRUE(Lock().isVisible());
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
    EXPECT_TRUE(WaitUntil([this, id] { return Db().ReadTicket(id)->Credit() == 1800; }));
}

// An empty reload code is refused at once with no request. An unknown code shows a waiting message
// and disables the button until the server answers. A good code sent with Return adds 1800 seconds
// to 600, which is 00h40m00s, and returns to the general tab. The notice names only the amount
// added, 00h30m00s.
TEST_F(TicketSession, TheReloadCodeAddsCreditOnTheLoggedInPanel) {
    StartServer();
    AddTicket(QStringLiteral("TICKET03"), 600);
    AddTicket(QStringLiteral("RELOAD01"), 1800);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET03")));
    Child<QTabWidget>(Lock(), "PageControlUserConnected")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetReloadCredit"));

    Click(Child<QPushButton>(Lock(), "ButtonReloadCredit"));
    EXPECT_EQ(Info(), QStringLiteral("Code de recharge incorrect"));
    EXPECT_EQ(InfoSize(), 14);

    Type(Child<QLineEdit>(Lock(), "LabeledEditReloadCode"), QStringLiteral("NOSUCH01"));
    Click(Child<QPushButton>(Lock(), "ButtonReloadCredit"));
    EXPECT_EQ(Info(), QStringLiteral("Opération de recharge en cours\r\nVeuillez patienter"));
    EXPECT_FALSE(Child<QPushButton>(Lock(), "ButtonReloadCredit")->isEnabled());
    ASSERT_TRUE(WaitInfo(QStringLiteral("Code de recharge introuvable")));
    EXPECT_EQ(InfoColor(), QColor(Qt::red));
    EXPECT_TRUE(Child<QPushButton>(Lock(), "ButtonReloadCredit")->isEnabled());

    Type(Child<QLineEdit>(Lock(), "LabeledEditReloadCode"), QStringLiteral("RELOAD01"));
    QTest::keyClick(Child<QLineEdit>(Lock(), "LabeledEditReloadCode"), Qt::Key_Return);
    ASSERT_TRUE(WaitInfo(QStringLiteral("Ajout de crédit effectué")));
    EXPECT_EQ(InfoColor(), QColor(Qt::green));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCurrentCredit")->text(), QStringLiteral("00h40m00s"));
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControlUserConnected")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetGeneral"));
    // The notice tells how much was added.
    const TfrmPopup* notice = Notice(QStringLiteral("Ajout de crédit effectué : 00h30m00s"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Infos().FontSize, 16);
    EXPECT_EQ(notice->Infos().TimeOut, 5);
}

// During a session, reloads go through the credit dialog. Its errors come as message boxes
// parented to the dialog, and TakeBoxes closes them so Box() sees only the next one. A failed code
// clears the field and re-enables the button. Success hides the dialog and brings the credit to
// 3600 + 600 = 4200.
TEST_F(TicketSession, TheCreditDialogReloadsDuringASession) {
    StartServer();
    AddTicket(QStringLiteral("TICKET04"), 3600);
    AddTicket(QStringLiteral("RELOAD02"), 600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET04")));
    Session()->SetChangeInterval(3600000);
    ASSERT_TRUE(OpenSession());

    Credit().show();
    Click(Child<QPushButton>(Credit(), "ButtonExecute"));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->text(), QStringLiteral("Code de recharge incorrect"));
    // Errors show above the dialog, which stays above everything else, and take the keys.
    EXPECT_EQ(Box()->parentWidget(), &Credit());
    TakeBoxes();

    Type(Child<QLineEdit>(Credit(), "LabeledEditReloadCode"), QStringLiteral("NOSUCH02"));
    Click(Child<QPushButton>(Credit(), "ButtonExecute"));
    EXPECT_FALSE(Child<QPushButton>(Credit(), "ButtonExecute")->isEnabled());
    EXPECT_TRUE(Child<QTimer>(Credit(), "TimerBlink")->isActive());
    // The button comes back only when the server's answer arrives, so this wait marks the end of
    // the request.
    ASSERT_TRUE(WaitUntil([this] { return Child<QPushButton>(Credit(), "ButtonExecute")->isEnabled(); }));
    EXPECT_TRUE(Child<QLineEdit>(Credit(), "LabeledEditReloadCode")->text().isEmpty());
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->text(), QStringLiteral("Code de recharge introuvable"));
    EXPECT_EQ(Box()->parentWidget(), &Credit());
    TakeBoxes();

    Type(Child<QLineEdit>(Credit(), "LabeledEditReloadCode"), QStringLiteral("RELOAD02"));
    Click(Child<QPushButton>(Credit(), "ButtonExecute"));
    ASSERT_TRUE(WaitUntil([this] { return !Credit().isVisible(); }));
    EXPECT_EQ(Session()->Credit()->CreditValue(), 4200u);
    EXPECT_NE(Notice(QStringLiteral("Ajout de crédit effectué : 00h10m00s")), nullptr);
}

// The dialog must be wide enough for its bold title text plus c_TitleBarRoom. Cancel sends
// nothing, which leaves the reload code unused: after a cancel the same code still adds 600
// seconds exactly once, giving 4200 and a single notice.
TEST_F(TicketSession, TheCreditDialogShowsItsWholeTitleAndIsCancelledWithoutARequest) {
    StartServer();
    AddTicket(QStringLiteral("TICKET05"), 3600);
    AddTicket(QStringLiteral("RELOAD03"), 600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET05")));
    Session()->SetChangeInterval(3600000);
    ASSERT_TRUE(OpenSession());

    ShowCentred(&Credit());
    QFont bold = Credit().font();
    bold.setBold(true);
    EXPECT_GE(Credit().width(),
              QFontMetrics(bold).horizontalAdvance(QStringLiteral("Ajout de crédit — zrv client")) +
                  TfrmAddCredit::c_TitleBarRoom);
    EXPECT_EQ(Credit().windowTitle(), QStringLiteral("Ajout de crédit"));

    auto* cancel = Child<QPushButton>(Credit(), "ButtonCancel");
    EXPECT_EQ(cancel->text(), QStringLiteral("&Annuler"));
    Type(Child<QLineEdit>(Credit(), "LabeledEditReloadCode"), QStringLiteral("RELOAD03"));
    Click(cancel);
    EXPECT_FALSE(Credit().isVisible());
    EXPECT_TRUE(Bar().isVisible());
    EXPECT_EQ(Box(), nullptr);
    // Nothing was asked: the code is still good, once.
    ShowCentred(&Credit());
    EXPECT_TRUE(Child<QLineEdit>(Credit(), "LabeledEditReloadCode")->text().isEmpty());
    Type(Child<QLineEdit>(Credit(), "LabeledEditReloadCode"), QStringLiteral("RELOAD03"));
    Click(Child<QPushButton>(Credit(), "ButtonExecute"));
    ASSERT_TRUE(WaitUntil([this] { return !Credit().isVisible(); }));
    EXPECT_EQ(Session()->Credit()->CreditValue(), 4200u);
    EXPECT_EQ(NoticesSaying(QStringLiteral("Ajout de crédit effectué : 00h10m00s")), 1);
    EXPECT_EQ(Box(), nullptr);
}

} // namespace

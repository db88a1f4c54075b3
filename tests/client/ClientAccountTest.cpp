// A customer with an account: logins (the password checked by the server), the recovery of a
// forgotten password through the server, account creation, the profile and the password, and the
// workstation's own accounts when the server cannot be reached.

#include "ClientTestFixture.h"

#include "ZRVLocalAccount.h"

#include <QSignalSpy>

using namespace zrvtest;

namespace {

// The one secret question of these tests. Recovery and creation select it by its text with
// setCurrentText, so this text must match the server's list exactly.
const QString c_Question = QStringLiteral("Nom de votre chien ?");

// Its StartWithAccounts brings up a server with jean's account and one secret question, then a
// workstation that has already received that question.
class AccountLogin : public ClientTest {
protected:
    // The id that AddAccount returned for jean, so that a test can delete or read his row through
    // Db() directly.
    uint32_t fJean = 0;

    void StartWithAccounts() {
        StartServer();
        AddSecretQuestion(c_Question);
        // Jean gets 7200 s of credit, shown as 02h00m00s after login, and Rex as his answer to
        // c_Question.
        fJean = AddAccount(QStringLiteral("jean"), QStringLiteral("Secret42"), 7200, c_Question,
                           QStringLiteral("Rex"));
        StartClient();
        ASSERT_TRUE(WaitReady());
        // Waits for the question to reach the lock screen, where the recovery list then holds 2
        // entries. Tests that pick the question therefore do not race the server.
        ASSERT_TRUE(WaitUntil([this] {
            return Child<QComboBox>(Lock(), "ComboBoxRetrievePasswordSecretQuestions")->count() == 2;
        }));
    }
};

TEST_F(AccountLogin, TheRightPasswordInAnotherCaseLogsIn) {
    StartWithAccounts();
    // At login the password matches without regard to case: sECRET42 opens the account whose
    // password is Secret42.
    ASSERT_TRUE(LoginAccount(QStringLiteral("jean"), QStringLiteral("sECRET42")));
    EXPECT_EQ(Info(), QStringLiteral("Bienvenue Dupont Jean"));
    EXPECT_EQ(InfoColor(), QColor(Qt::green));
    // stAccount marks a session of a server account; the offline test below gets stLocalAccount
    // instead.
    EXPECT_EQ(Session()->SessionType(), stAccount);
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelUser")->text(), QStringLiteral("jean"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelUserType")->text(), QStringLiteral("Compte Default"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelExpireDate")->text(), QStringLiteral("Ne s'expire jamais"));
    EXPECT_EQ(TextColor(Child<QLabel>(Lock(), "LabelExpireDate")), WinColor(ZRVColor::Blue));
    // The 7200 s given in StartWithAccounts show as 02h00m00s.
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCurrentCredit")->text(), QStringLiteral("02h00m00s"));
    EXPECT_TRUE(Child<QLabel>(Lock(), "LabelHourFormula")->text().isEmpty());
    // The profile tab is offered to an account's customer, and its boxes are filled from the
    // server's record.
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControlUserConnected")
                    ->isTabVisible(Child<QTabWidget>(Lock(), "PageControlUserConnected")
                                       ->indexOf(Child<QWidget>(Lock(), "TabSheetEditUserInfos"))));
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditProfil_Nom")->text(), QStringLiteral("Dupont"));
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditProfil_Prenom")->text(), QStringLiteral("Jean"));
}

TEST_F(AccountLogin, AWrongPasswordIsRefusedByTheServerAndOffersTheRecovery) {
    StartWithAccounts();
    // The recovery link stays hidden until a password has been refused.
    EXPECT_FALSE(Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword")->isVisible());
    SubmitAccount(QStringLiteral("jean"), QStringLiteral("Secret43"));
    ASSERT_TRUE(WaitInfo(QStringLiteral("Mot de passe incorrect")));
    EXPECT_EQ(InfoColor(), QColor(Qt::red));
    EXPECT_EQ(InfoSize(), 14);
    EXPECT_TRUE(Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword")->isVisible());
    // After the refusal no user is connected on the workstation.
    EXPECT_FALSE(User()->Connected());
    // The account never reached the workstation.
    EXPECT_TRUE(Session()->Account()->AccountPassword().isEmpty());
}

TEST_F(AccountLogin, ADeletedAccountIsRefused) {
    StartWithAccounts();
    // The account is deleted in the database after the workstation is ready, so the refusal comes
    // from the check made at login.
    ASSERT_TRUE(Db().DeleteAccount(fJean, true));
    SubmitAccount(QStringLiteral("jean"), QStringLiteral("Secret42"));
    ASSERT_TRUE(WaitInfo(QStringLiteral("Ce compte a été supprimé")));
    EXPECT_EQ(InfoSize(), 14);
    // Waits for the user connection to drop, then the lock screen's login tabs are shown again.
    EXPECT_TRUE(WaitUntil([this] { return !User()->Connected(); }));
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
}

TEST_F(AccountLogin, EmptyNameOrPasswordSendsNothing) {
    StartWithAccounts();
    // The account tab is made current first, because the button clicked below sits on it.
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    Click(Child<QPushButton>(Lock(), "ButtonOpenAccount"));
    // The name is checked before the password. The first click, with nothing typed, yields Nom de
    // compte vide. The second, with the name typed, yields Mot de passe vide.
    EXPECT_EQ(Info(), QStringLiteral("Nom de compte vide"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditAccountName"), QStringLiteral("jean"));
    Click(Child<QPushButton>(Lock(), "ButtonOpenAccount"));
    EXPECT_EQ(Info(), QStringLiteral("Mot de passe vide"));
    EXPECT_EQ(InfoSize(), 14);
    // Busy stays false: neither click started a request.
    EXPECT_FALSE(User()->Busy());
}

TEST_F(AccountLogin, TheForgottenPasswordComesFromTheServerForTheRightQuestionAndAnswer) {
    StartWithAccounts();
    // A wrong password is submitted only to make the recovery link appear.
    SubmitAccount(QStringLiteral("jean"), QStringLiteral("oublie"));
    ASSERT_TRUE(
        WaitUntil([this] { return Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword")->isVisible(); }));
    QTest::mouseClick(Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword"), Qt::LeftButton);
    ASSERT_EQ(Child<QTabWidget>(Lock(), "PageControl")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetRetrievePassword"));
    // While recovery is open, both login tabs are hidden, leaving only finishing or cancelling it.
    EXPECT_FALSE(Child<QTabWidget>(Lock(), "PageControl")
                     ->isTabVisible(Child<QTabWidget>(Lock(), "PageControl")
                                        ->indexOf(Child<QWidget>(Lock(), "TabSheetTicketOpenning"))));
    EXPECT_FALSE(Child<QTabWidget>(Lock(), "PageControl")
                     ->isTabVisible(Child<QTabWidget>(Lock(), "PageControl")
                                        ->indexOf(Child<QWidget>(Lock(), "TabSheetAccountOpenning"))));
    // The name typed at login carries over to the recovery page. No question is preselected, hence
    // index -1.
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditRetrievePasswordAccountName")->text(),
              QStringLiteral("jean"));
    EXPECT_EQ(Child<QComboBox>(Lock(), "ComboBoxRetrievePasswordSecretQuestions")->currentIndex(), -1);

    Child<QComboBox>(Lock(), "ComboBoxRetrievePasswordSecretQuestions")->setCurrentText(c_Question);
    // The answer keeps its case: rex is refused where the account's answer is Rex, unlike the
    // login password above.
    Type(Child<QLineEdit>(Lock(), "LabeledEditRetrievePasswordSecretAnswer"), QStringLiteral("rex"));
    Click(Child<QPushButton>(Lock(), "ButtonDoRetrievePassword"));
    ASSERT_TRUE(WaitInfo(QStringLiteral("Question ou réponse incorrecte !")));
    EXPECT_EQ(InfoColor(), QColor(Qt::red));
    EXPECT_EQ(InfoSize(), 14);
    // After a refused answer, the recovery page stays current for another try.
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControl")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetRetrievePassword"));

    Type(Child<QLineEdit>(Lock(), "LabeledEditRetrievePasswordSecretAnswer"), QStringLiteral("Rex"));
    Click(Child<QPushButton>(Lock(), "ButtonDoRetrievePassword"));
    // With the right answer the workstation returns to the account tab and hides the recovery tab
    // again.
    ASSERT_TRUE(WaitUntil([this] {
        return Child<QTabWidget>(Lock(), "PageControl")->currentWidget() ==
               Child<QWidget>(Lock(), "TabSheetAccountOpenning");
    }));
    EXPECT_FALSE(Child<QTabWidget>(Lock(), "PageControl")
                     ->isTabVisible(Child<QTabWidget>(Lock(), "PageControl")
                                        ->indexOf(Child<QWidget>(Lock(), "TabSheetRetrievePassword"))));
    // The recovered password is written into the login boxes, and the notice that shows it lasts
    // 30 in blue.
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditAccountName")->text(), QStringLiteral("jean"));
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditAccountPassword")->text(), QStringLiteral("Secret42"));
    const TfrmPopup* notice = Notice(QStringLiteral("VOTRE MOT DE PASSE EST: \r\nSecret42"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->Infos().TimeOut, 30);
    EXPECT_EQ(notice->Infos().FontColor, ZRVColor::Blue);
    // The customer only has to press the button now.
    Click(Child<QPushButton>(Lock(), "ButtonOpenAccount"));
    EXPECT_TRUE(WaitUntil([this] { return Child<QFrame>(Lock(), "PanelUserConnected")->isVisible(); }));
}

TEST_F(AccountLogin, RecoveryNeedsTheServerAndCancelComesBack) {
    StartWithAccounts();
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    // The link is forced visible, since no password was refused in this test.
    Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword")->show();
    QTest::mouseClick(Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword"), Qt::LeftButton);
    ASSERT_EQ(Child<QTabWidget>(Lock(), "PageControl")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetRetrievePassword"));
    // Cancel returns to the account tab and shows the ticket tab again.
    Click(Child<QPushButton>(Lock(), "ButtonCancelRetrievePassword"));
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControl")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")
                    ->isTabVisible(Child<QTabWidget>(Lock(), "PageControl")
                                       ->indexOf(Child<QWidget>(Lock(), "TabSheetTicketOpenning"))));

    // Destroying fHost takes the server away. The test then waits until the workstation sees the
    // disconnection before it tries recovery.
    fHost.reset();
    ASSERT_TRUE(WaitUntil([this] { return !Main().ZRVClientConnection->Connected(); }));
    QTest::mouseClick(Child<TZRVLinkLabel>(Lock(), "LabelRetrievePassword"), Qt::LeftButton);
    // Without the server the link opens nothing: the message appears and the account tab stays
    // current.
    EXPECT_EQ(Info(), QStringLiteral("Connection avec le serveur requise pour exécuter cette action"));
    EXPECT_EQ(InfoSize(), 14);
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControl")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
}

TEST_F(AccountLogin, AccountCreationChecksItsBoxesThenFillsTheLoginPage) {
    StartWithAccounts();
    QTest::mouseClick(Child<TZRVLinkLabel>(Lock(), "LabelCreateAccount"), Qt::LeftButton);
    ASSERT_TRUE(Child<QFrame>(Lock(), "PanelAccountCreation")->isVisible());
    // Creation replaces the login tabs with its own panel. ComboBoxSex starts on Masculin among 4
    // entries, which is why the account created below is sMale.
    EXPECT_FALSE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
    EXPECT_EQ(Child<QComboBox>(Lock(), "ComboBoxSex")->currentText(), QStringLiteral("Masculin"));
    EXPECT_EQ(Child<QComboBox>(Lock(), "ComboBoxSex")->count(), 4);

    // Each step fills one more box and clicks. The refusal names the next thing still wrong, in
    // the order the form checks them: account name, password, confirmation, question. Filling the
    // first name alone changes nothing.
    struct Step {
        QLineEdit* Box;
        QString Text;
        QString Refusal;
    };
    const Step steps[] = {
        {Child<QLineEdit>(Lock(), "LabeledEditFirstName"), QStringLiteral("Martin"),
         QStringLiteral("Le nom de compte est requis")},
        {Child<QLineEdit>(Lock(), "LabeledEditACName"), QStringLiteral("paul"),
         QStringLiteral("Un mot de passe est requis")},
        {Child<QLineEdit>(Lock(), "LabeledEditACPassword"), QStringLiteral("Motdepasse"),
         QStringLiteral("Erreur sur la vérification du mot de passe")},
        {Child<QLineEdit>(Lock(), "LabeledEditVerifyPassword"), QStringLiteral("motdepasse"),
         QStringLiteral("Erreur sur la vérification du mot de passe")},
        {Child<QLineEdit>(Lock(), "LabeledEditVerifyPassword"), QStringLiteral("Motdepasse"),
         QStringLiteral("Vous devez indiquer une question secrète")},
    };
    // The confirmation motdepasse differs from Motdepasse only in case and is refused, so this
    // comparison keeps case.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Refusal.toStdString());
        Type(step.Box, step.Text);
        Click(Child<QPushButton>(Lock(), "ButtonAccountCreateExecute"));
        EXPECT_EQ(Info(), step.Refusal);
        EXPECT_EQ(InfoSize(), 14);
        // After every refusal the create button stays enabled. Only a request actually sent
        // disables it, as checked below.
        EXPECT_TRUE(Child<QPushButton>(Lock(), "ButtonAccountCreateExecute")->isEnabled());
    }
    // The age takes two digits at most.
    Type(Child<QLineEdit>(Lock(), "LabeledEditOld"), QStringLiteral("2x73"));
    // Typing 2x73 leaves 27: the x is not taken, and the 3 would be a third digit.
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditOld")->text(), QStringLiteral("27"));
    Child<QComboBox>(Lock(), "ComboBoxSecretQuestion")->setCurrentText(c_Question);
    Type(Child<QLineEdit>(Lock(), "LabeledEditSecretAnswer"), QStringLiteral("Médor"));
    // With every box valid the request goes out, and the button stays disabled until the answer
    // arrives.
    Click(Child<QPushButton>(Lock(), "ButtonAccountCreateExecute"));
    EXPECT_EQ(Info(), QStringLiteral("Veuillez patienter pendant que votre compte est crée"));
    EXPECT_FALSE(Child<QPushButton>(Lock(), "ButtonAccountCreateExecute")->isEnabled());

    ASSERT_TRUE(WaitInfo(QStringLiteral("Compte crée avec succès")));
    EXPECT_FALSE(Child<QFrame>(Lock(), "PanelAccountCreation")->isVisible());
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControl")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    // On success the panel closes and the login page holds the new name and password, so one click
    // logs in, as after a recovery.
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditAccountName")->text(), QStringLiteral("paul"));
    EXPECT_EQ(Child<QLineEdit>(Lock(), "LabeledEditAccountPassword")->text(), QStringLiteral("Motdepasse"));
    EXPECT_NE(Notice(QStringLiteral("Le compte paul a été crée avec succès")), nullptr);
    // The value that AccountExists gives for paul is used as the id that ReadAccount takes. The
    // record keeps the first name, age 27, the default sex and the chosen question.
    const auto created = Db().ReadAccount(uint32_t(Db().AccountExists(QStringLiteral("paul"))));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->FirstName(), QStringLiteral("Martin"));
    EXPECT_EQ(created->Old(), 27);
    EXPECT_EQ(created->Sex(), sMale);
    EXPECT_EQ(created->SecretQuestion()->Question(), c_Question);
}

TEST_F(AccountLogin, TheProfileAndThePasswordChangeOnTheServer) {
    StartWithAccounts();
    ASSERT_TRUE(LoginAccount(QStringLiteral("jean"), QStringLiteral("Secret42")));
    // The profile tab is made current before typing, since its boxes are on it.
    Child<QTabWidget>(Lock(), "PageControlUserConnected")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetEditUserInfos"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_Prenom"), QStringLiteral("Jeannot"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_Telephone"), QStringLiteral("0612345678"));
    Click(Child<QPushButton>(Lock(), "ButtonUpdateProfile"));
    EXPECT_EQ(Info(), QStringLiteral("Veuillez patienter pendant que votre compte est mis à jour"));
    // While the profile update is pending, the password button is disabled as well; the profile
    // button is enabled again once the update succeeds.
    EXPECT_FALSE(Child<QPushButton>(Lock(), "ButtonUpdatePassword")->isEnabled());
    ASSERT_TRUE(WaitInfo(QStringLiteral("Compte mis à jour avec succès")));
    EXPECT_TRUE(Child<QPushButton>(Lock(), "ButtonUpdateProfile")->isEnabled());
    EXPECT_NE(Notice(QStringLiteral("Votre compte a été mis à jour avec succès")), nullptr);
    // Both changed fields reached jean's row in the database.
    EXPECT_EQ(Db().ReadAccount(fJean)->FirstName(), QStringLiteral("Jeannot"));
    EXPECT_EQ(Db().ReadAccount(fJean)->Phone(), QStringLiteral("0612345678"));

    struct Case {
        QString Old, New, Confirm, Refusal;
    };
    // Each case is refused with its own message. The old password is compared with its case, so
    // secret42 fails here although login took sECRET42. The confirmation keeps case too, and an
    // empty new password is refused.
    const Case refused[] = {
        {QStringLiteral("secret42"), QStringLiteral("Neuf"), QStringLiteral("Neuf"),
         QStringLiteral("L'ancien mot de passe est incorrect !")},
        {QStringLiteral("Secret42"), QStringLiteral("Neuf"), QStringLiteral("neuf"),
         QStringLiteral("Le nouveau mot de passe a été mal resaisi !")},
        {QStringLiteral("Secret42"), QString(), QString(), QStringLiteral("Un mot de passe est requis")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Refusal.toStdString());
        Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_OldPwd"), c.Old);
        Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_NewPwd"), c.New);
        Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_ConfirmPwd"), c.Confirm);
        Click(Child<QPushButton>(Lock(), "ButtonUpdatePassword"));
        EXPECT_EQ(Info(), c.Refusal);
        EXPECT_EQ(InfoSize(), 14);
    }
    // With the old password exact and a matching confirmation, the change goes to the server.
    Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_OldPwd"), QStringLiteral("Secret42"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_NewPwd"), QStringLiteral("Nouveau7"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditProfil_ConfirmPwd"), QStringLiteral("Nouveau7"));
    Click(Child<QPushButton>(Lock(), "ButtonUpdatePassword"));
    ASSERT_TRUE(WaitInfo(QStringLiteral("Compte mis à jour avec succès")));
    // On success the old-password box is emptied, and the database holds Nouveau7.
    EXPECT_TRUE(Child<QLineEdit>(Lock(), "LabeledEditProfil_OldPwd")->text().isEmpty());
    EXPECT_EQ(Db().ReadAccount(fJean)->AccountPassword(), QStringLiteral("Nouveau7"));
}

TEST_F(AccountLogin, WithoutTheServerTheWorkstationsOwnAccountsLogInAndMayLeaveTheProgram) {
    TZRVUserAccount local;
    local.SetAccountName(QStringLiteral("admin"));
    local.SetAccountPassword(QStringLiteral("cafe"));
    local.SetFirstName(QStringLiteral("Admin"));
    local.Group()->SetAuthorisations({urInfiniteCredit});
    local.SetActive(true);
    // The account goes into the workstation's own store before the client starts offline. A
    // positive result means it was added.
    ASSERT_GT(TZRVLocalAccount().AddAccount(&local), 0);
    StartClientOffline();
    // Counts the Terminating emissions of the main window, the sign that the program is leaving.
    QSignalSpy terminating(&Main(), &TfrmMain::Terminating);
    // The exit keys do nothing before the café's own account is logged in.
    QTest::keyClick(&Lock(), Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(terminating.count(), 0);

    SubmitAccount(QStringLiteral("admin"), QStringLiteral("wrong"));
    // Offline, a wrong password is not reported as wrong: the workstation says that it cannot
    // reach the server.
    EXPECT_EQ(Info(), QStringLiteral("Communication avec le serveur impossible"));
    ASSERT_TRUE(LoginAccount(QStringLiteral("admin"), QStringLiteral("cafe")));
    // The same name with the right password logs in as stLocalAccount, with the local-account
    // label.
    EXPECT_EQ(Session()->SessionType(), stLocalAccount);
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelUserType")->text(), QStringLiteral("Compte d'utilisateur local"));
    // Incremental() is true for this session's credit, whereas server accounts start from their
    // stored amount.
    EXPECT_TRUE(Session()->Credit()->Incremental());

    // Once the local account is in, Ctrl+Alt+Shift+Backspace in the address box emits Terminating
    // once and sets CanCloseApp.
    QTest::keyClick(Child<QComboBox>(Lock(), "ComboBoxUrls")->lineEdit(), Qt::Key_Backspace,
                    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(terminating.count(), 1);
    EXPECT_TRUE(Main().CanCloseApp);
}

// Whoever sits down after a session finds nothing of the customer's typing: one click on
// "Connection" logs nobody in.
TEST_F(AccountLogin, NothingTypedStaysOnTheLockScreenAfterThePauseOrTheStop) {
    StartWithAccounts();
    auto* name = Child<QLineEdit>(Lock(), "LabeledEditAccountName");
    auto* password = Child<QLineEdit>(Lock(), "LabeledEditAccountPassword");
    ASSERT_TRUE(LoginAccount(QStringLiteral("jean"), QStringLiteral("Secret42")));
    // The large interval keeps the credit from changing while the test runs. The credit test below
    // lowers it to 20 to make a credit of 2 run out.
    Session()->SetChangeInterval(3600000);
    ASSERT_TRUE(OpenSession());

    // Pausing returns to the lock screen with the user still connected and both login boxes empty.
    Child<QAction>(Bar(), "MNUCloseUserSession")->trigger();
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible(); }));
    EXPECT_TRUE(User()->Connected());
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(password->text().isEmpty());

    ASSERT_TRUE(OpenSession());
    // Stopping disconnects the user, and the boxes are empty there too.
    Child<QAction>(Bar(), "MnuCloseUserConnection")->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !User()->Connected() && Lock().isVisible(); }));
    ASSERT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(password->text().isEmpty());
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    // A click on the account button then only yields the empty-name message and connects nobody.
    Click(Child<QPushButton>(Lock(), "ButtonOpenAccount"));
    EXPECT_EQ(Info(), QStringLiteral("Nom de compte vide"));
    EXPECT_FALSE(User()->Busy());
    EXPECT_FALSE(User()->Connected());
}

// At the end of the credit the account's page tells the credit as it is, and the customer is
// offered the reload rather than a session that cannot open.
TEST_F(AccountLogin, TheEndOfTheCreditShowsTheCreditLeftAndOffersTheReload) {
    StartServer();
    // Marie's 330 s show as 00h05m30s. The ticket RELOAD05 carries 600 s.
    AddAccount(QStringLiteral("marie"), QStringLiteral("Secret7"), 330);
    AddTicket(QStringLiteral("RELOAD05"), 600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginAccount(QStringLiteral("marie"), QStringLiteral("Secret7")));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCurrentCredit")->text(), QStringLiteral("00h05m30s"));
    Session()->SetChangeInterval(3600000);
    ASSERT_TRUE(OpenSession());

    // A credit of 2 with an interval of 20 runs out well within the 5000 wait. The lock screen
    // then returns with the session closed.
    Session()->Credit()->SetCreditValue(2);
    Session()->SetChangeInterval(20);
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible(); }, 5000));
    EXPECT_FALSE(Session()->Openned());
    // The account stays logged in: its panel shows 00h00m00s and the reload tab is current, with
    // the insufficient-credit message in red.
    EXPECT_TRUE(Child<QFrame>(Lock(), "PanelUserConnected")->isVisible());
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCurrentCredit")->text(), QStringLiteral("00h00m00s"));
    EXPECT_EQ(Child<QTabWidget>(Lock(), "PageControlUserConnected")->currentWidget(),
              Child<QWidget>(Lock(), "TabSheetReloadCredit"));
    EXPECT_EQ(Info(), QStringLiteral("Crédit insuffisant 00h00m00s"));
    EXPECT_EQ(InfoColor(), QColor(Qt::red));

    Type(Child<QLineEdit>(Lock(), "LabeledEditReloadCode"), QStringLiteral("RELOAD05"));
    // Return in the code box sends the reload. The 600 s added to an empty credit show as
    // 00h10m00s, and the session can open again.
    QTest::keyClick(Child<QLineEdit>(Lock(), "LabeledEditReloadCode"), Qt::Key_Return);
    ASSERT_TRUE(WaitInfo(QStringLiteral("Ajout de crédit effectué")));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCurrentCredit")->text(), QStringLiteral("00h10m00s"));
    EXPECT_NE(Notice(QStringLiteral("Ajout de crédit effectué : 00h10m00s")), nullptr);
    EXPECT_TRUE(OpenSession());
}

} // namespace

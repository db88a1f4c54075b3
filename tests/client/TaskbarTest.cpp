// The session task bar's menu: what each kind of session sees, the pause, the credit dialog, the
// end of the desktop session, the café's applications, the running ones, the settings tools, the
// browser commands and the plug-ins' commands.

#include "ClientTestFixture.h"

#include "ZRVGroup.h"

#include <QApplication>
#include <QFile>
#include <QLibrary>
#include <QMessageBox>

using namespace zrvtest;

namespace {

// Fixture for the task bar's tests: it reads which menu commands are visible, answers the message
// boxes and sets the rights of group 1 in the server's database before a login.
class Taskbar : public ClientTest {
protected:
    // The commands that depend on who is in session, as their names, the visible ones only.
    QStringList Shown() const {
        // The nine commands are checked in a fixed order and the result is compared as an ordered
        // list. A submenu is reported by its menu's name, as with MNUConfigPanel and
        // MNUCloseTasks, so the expected lists can use the same names.
        QStringList shown;
        for (QAction* item :
             {Child<QAction>(Bar(), "MNUAddCredit"), Child<QAction>(Bar(), "MNUConfig"),
              Child<QAction>(Bar(), "MNULocalAccounts"), Child<QMenu>(Bar(), "MNUConfigPanel")->menuAction(),
              Child<QMenu>(Bar(), "MNUCloseTasks")->menuAction(), Child<QAction>(Bar(), "MNUExit"),
              Child<QAction>(Bar(), "MNUCloseWinSession"), Child<QAction>(Bar(), "MNURebootWorkstation"),
              Child<QAction>(Bar(), "MNUShutdownWorkstation")})
            if (item->isVisible())
                shown << (item->menu() ? item->menu()->objectName() : item->objectName());
        return shown;
    }

    // Answers the question on screen, which must be aText.
    static void Answer(const QString& aText, QMessageBox::StandardButton aButton) {
        // ASSERT_NE in a void helper returns from this helper only; the calling test goes on, so
        // the failure shows up again in its later checks.
        QMessageBox* box = Box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), aText);
        box->button(aButton)->click();
    }

    // Reads group 1, replaces its rights and writes it back. The tests call it before a login, so
    // the session opened after it sees the new rights.
    void SetGroupRights(TZRVUserRights aRights) {
        std::unique_ptr<TZRVGroup> group = Db().ReadGroup(1);
        ASSERT_TRUE(group);
        group->SetAuthorisations(aRights);
        ASSERT_TRUE(Db().UpdateGroup(group.get()));
    }

    // The texts of a menu's items in their order, as the customer reads them.
    static QStringList Captions(const QMenu* aMenu) {
        QStringList captions;
        for (const QAction* item : aMenu->actions())
            captions << item->text();
        return captions;
    }

    // TICKET40 opens the session; RELOAD40 stays unused so that the credit test can enter it as a
    // reload code.
    void StartInTicketSession() {
        StartServer();
        AddTicket(QStringLiteral("TICKET40"), 3600);
        AddTicket(QStringLiteral("RELOAD40"), 600);
        StartClient();
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET40")));
        Session()->SetChangeInterval(3600000);
        ASSERT_TRUE(OpenSession());
    }
};

// One account is logged in and out again for each case, with that case's rights and shell state
// set before the login. Each case checks the whole list of visible commands.
TEST_F(Taskbar, TheMenuShowsWhatTheSessionTypeAndTheGroupRightsAllow) {
    struct Case {
        const char* What;
        TZRVUserRights Rights;
        bool ShellRunning;
        QStringList Shown;
    };
    // "Ajout de crédit" is never among them: it is hidden by design.
    const QStringList all = {QStringLiteral("MNUConfig"),
                             QStringLiteral("MNULocalAccounts"),
                             QStringLiteral("MNUConfigPanel"),
                             QStringLiteral("MNUCloseTasks"),
                             QStringLiteral("MNUExit"),
                             QStringLiteral("MNUCloseWinSession"),
                             QStringLiteral("MNURebootWorkstation"),
                             QStringLiteral("MNUShutdownWorkstation")};
    // The four rights that between them show every command counted by Shown.
    const TZRVUserRights every{urClientModuleConfig, urRebootWorkstation, urShutdownWorkStation,
                               urShutdownClientModule};
    // Example: "every right, the client as the shell" expects all.mid(0, 4) + all.mid(5), which is
    // the eight names without index 4, MNUExit. When the client is not run next to a shell,
    // quitting it is not offered.
    const Case cases[] = {
        {"no right", {urInfiniteCredit}, true, {}},
        {"every right", every, true, all},
        {"every right, the client as the shell", every, false, all.mid(0, 4) + all.mid(5)},
        {"configuration", {urClientModuleConfig}, true, all.mid(0, 4)},
        {"reboot",
         {urRebootWorkstation},
         true,
         {QStringLiteral("MNUCloseWinSession"), QStringLiteral("MNURebootWorkstation")}},
        {"shut down",
         {urShutdownWorkStation, urShutdownClientModule},
         true,
         {QStringLiteral("MNUExit"), QStringLiteral("MNUShutdownWorkstation")}},
    };
    StartServer();
    AddAccount(QStringLiteral("jean"), QStringLiteral("Secret42"), 3600);
    AddTicket(QStringLiteral("TICKET41"), 3600);
    // A ticket sees none of it, whatever the group of accounts may do.
    SetGroupRights(every);
    StartClient();
    int configOpened = 0;
    Bar().OnConfig = [&] { ++configOpened; };
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET41")));
    ASSERT_TRUE(OpenSession());
    EXPECT_EQ(Shown(), QStringList{});
    // The loop below logs in again, so the user must be disconnected first; the wait makes sure
    // the logout has completed.
    Child<QAction>(Bar(), "MnuCloseUserConnection")->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !User()->Connected(); }));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetGroupRights(c.Rights);
        // Set before the login, because the case's expected list depends on it.
        FakePlatform().FakeRestrictions().SetShellRunningState(c.ShellRunning);
        ASSERT_TRUE(LoginAccount(QStringLiteral("jean"), QStringLiteral("Secret42")));
        ASSERT_TRUE(OpenSession());
        EXPECT_EQ(Shown(), c.Shown);
        Child<QAction>(Bar(), "MnuCloseUserConnection")->trigger();
        ASSERT_TRUE(WaitUntil([this] { return !User()->Connected(); }));
    }
    // trigger() fires even on a hidden action. After all the logins above, this checks only that
    // the command reaches OnConfig, and that it does so once.
    Child<QAction>(Bar(), "MNUConfig")->trigger();
    EXPECT_EQ(configOpened, 1);

    // Without a configuration dialog to open, the item is not offered.
    Bar().OnConfig = nullptr;
    SetGroupRights(every);
    ASSERT_TRUE(LoginAccount(QStringLiteral("jean"), QStringLiteral("Secret42")));
    ASSERT_TRUE(OpenSession());
    EXPECT_FALSE(Shown().contains(QStringLiteral("MNUConfig")));
}

TEST_F(Taskbar, PauseClosesTheSessionAndKeepsTheCustomerLoggedIn) {
    StartInTicketSession();
    // The pause command, unlike MnuCloseUserConnection, leaves the user connected.
    Child<QAction>(Bar(), "MNUCloseUserSession")->trigger();
    // Both the lock screen showing and the bar hiding are awaited, because the session state is
    // checked right after.
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible() && !Bar().isVisible(); }));
    EXPECT_FALSE(Session()->Openned());
    EXPECT_TRUE(User()->Connected());
    EXPECT_TRUE(Child<QFrame>(Lock(), "PanelUserConnected")->isVisible());
    // The customer takes the session up again from the logged-in panel.
    EXPECT_TRUE(OpenSession());
}

TEST_F(Taskbar, TheMenuOpensTheCreditDialogThatAddsAReloadCode) {
    StartInTicketSession();
    // Hidden by design, the command is still there.
    ASSERT_FALSE(Child<QAction>(Bar(), "MNUAddCredit")->isVisible());
    Child<QAction>(Bar(), "MNUAddCredit")->trigger();
    ASSERT_TRUE(Credit().isVisible());
    Type(Child<QLineEdit>(Credit(), "LabeledEditReloadCode"), QStringLiteral("RELOAD40"));
    Click(Child<QPushButton>(Credit(), "ButtonExecute"));
    ASSERT_TRUE(WaitUntil([this] { return !Credit().isVisible(); }));
    // The ticket's 3600 plus the reload code's 600 gives 4200.
    EXPECT_EQ(Session()->Credit()->CreditValue(), 4200u);
}

TEST_F(Taskbar, TheEndOfTheDesktopSessionIsAskedAndReachesTheSessionManager) {
    struct Case {
        QAction* Item;
        QString Question;
        QString Call;
    };
    // The session is started first, because the cases look up actions of the bar as it exists once
    // the session is open.
    StartInTicketSession();
    const Case cases[] = {{Child<QAction>(Bar(), "MNUCloseWinSession"),
                           QStringLiteral("Voulez-vous fermer la session du bureau ?"),
                           QStringLiteral("End(LogOff,force)")},
                          {Child<QAction>(Bar(), "MNURebootWorkstation"),
                           QStringLiteral("Voulez-vous redémarrer la station de travail ?"),
                           QStringLiteral("End(Reboot,force)")},
                          {Child<QAction>(Bar(), "MNUShutdownWorkstation"),
                           QStringLiteral("Voulez-vous éteindre la station de travail ?"),
                           QStringLiteral("End(PowerOff,force)")}};
    TZRVFakeSession& session = FakePlatform().FakeSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call.toStdString());
        // No leaves everything as it was.
        c.Item->trigger();
        Answer(c.Question, QMessageBox::No);
        // Queued events run before the check, so a late End call would be caught.
        QCoreApplication::processEvents();
        EXPECT_TRUE(session.Calls().filter(QStringLiteral("End(")).isEmpty());
        EXPECT_FALSE(Main().CanExitWindows());

        // A refusal takes the permissions back and says so.
        session.SetRefuses(true);
        c.Item->trigger();
        Answer(c.Question, QMessageBox::Yes);
        EXPECT_TRUE(session.Calls().contains(c.Call));
        ASSERT_TRUE(WaitUntil([this] { return !Main().CanExitWindows(); }));
        EXPECT_FALSE(Main().CanCloseApp);
        EXPECT_FALSE(Main().QueryEndSession());
        Answer(QStringLiteral("Impossible d'exécuter cette action"), QMessageBox::Ok);

        session.SetRefuses(false);
        session.ClearCalls();
        c.Item->trigger();
        Answer(c.Question, QMessageBox::Yes);
        // Exactly one End call is expected, with the case's mode and the force flag.
        EXPECT_EQ(session.Calls().filter(QStringLiteral("End(")), QStringList{c.Call});
        EXPECT_TRUE(Main().CanExitWindows());
        EXPECT_TRUE(Main().CanCloseApp);
        QCoreApplication::processEvents();
        EXPECT_EQ(Box(), nullptr);
        // Resets the permissions granted just above, so that the next case's No branch starts from
        // CanExitWindows false.
        Main().CanCloseApp = false;
        Main().SetCanExitWindows(false);
        session.ClearCalls();
    }
}

TEST_F(Taskbar, TheApplicationsMenuListsTheCafesApplicationsSorted) {
    const QString games = fDir.filePath(QStringLiteral("games"));
    const QString writer = fDir.filePath(QStringLiteral("writer"));
    // Empty files are enough; the menu only needs the paths to exist.
    for (const QString& file : {games, writer}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    // Written before the client starts. The [Other] section and the entry named Gone, whose file
    // does not exist, must both be left out.
    QFile ini(TfrmTaskBar::ApplicationsIniFile());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        QStringLiteral("[Other]\nx=%1\n[ApplicationsMenu]\nWriter=%1\nGone=%2\nGames=%3\nGames again=%3\n")
            .arg(writer, fDir.filePath(QStringLiteral("gone")), games)
            .toUtf8());
    ini.close();
    StartInTicketSession();
    // Rebuilds the menu from the file that was just written.
    Bar().RefreshApplicationsMenu();
    QStringList captions;
    for (const QAction* item : Child<QMenu>(Bar(), "MNUApplications")->actions())
        captions << item->text();
    // The captions are the file names and not the keys. They are sorted, and the two entries for
    // the same file both stay.
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("games"), QStringLiteral("games"), QStringLiteral("writer")}));
    // The missing one is left out and the one after it starts its own program.
    Child<QMenu>(Bar(), "MNUApplications")->actions().at(2)->trigger();
    EXPECT_TRUE(FakePlatform().FakeLauncher().Calls().contains(QStringLiteral("Start(%1)").arg(writer)));
}

TEST_F(Taskbar, TheRunningApplicationsComeToTheFrontOrClose) {
    // A browser is asked to close, so that it keeps its tabs; a game is ended with its process.
    TZRVFakeWindows& windows = FakePlatform().FakeWindows();
    // Window 13 carries an extra field set to 12 and is not among the expected tasks below, so
    // only two entries are listed.
    windows.SetWindows({{11, QStringLiteral("Mozilla Firefox"), QStringLiteral("firefox"), 41, true},
                        {12, QStringLiteral("Jeu"), QStringLiteral("jeu"), 42, true},
                        {13, QStringLiteral("Palette"), QStringLiteral("jeu"), 42, true, 12}});
    windows.SetTerminateResult(42, 0);
    StartInTicketSession();
    Click(
        Child<QPushButton>(Bar(), "BitBtnMenu")); // each opening of the menu lists the windows of the moment
    // Opening the popup filled both task submenus; it is closed again before their items are
    // triggered.
    Child<QMenu>(Bar(), "PopupMenu")->hide();
    const QStringList tasks{QStringLiteral("Mozilla Firefox"), QStringLiteral("Jeu")};
    ASSERT_EQ(Captions(Child<QMenu>(Bar(), "MNUTasks")), tasks);
    ASSERT_EQ(Captions(Child<QMenu>(Bar(), "MNUCloseTasks")), tasks);

    // Index 1 is "Jeu", whose window is 12.
    Child<QMenu>(Bar(), "MNUTasks")->actions().at(1)->trigger();
    EXPECT_EQ(windows.Active(), 12u);
    Child<QMenu>(Bar(), "MNUCloseTasks")->actions().at(0)->trigger();
    EXPECT_TRUE(windows.Calls().contains(QStringLiteral("RequestClose(11)")));
    // The game will not end: the customer is told.
    Child<QMenu>(Bar(), "MNUCloseTasks")->actions().at(1)->trigger();
    // The error box may appear after the trigger returns, so the test waits for it.
    ASSERT_TRUE(WaitUntil([] { return Box() != nullptr; }));
    EXPECT_TRUE(windows.Calls().contains(QStringLiteral("TerminateProcess(42)")));
    EXPECT_EQ(Box()->text(), QStringLiteral("Impossible d'exécuter cette action"));
    Box()->close();

    // RefreshTasksMenu rebuilds the list from the windows present now; the earlier entries
    // disappear.
    windows.SetWindows({{14, QStringLiteral("Traitement de texte"), QStringLiteral("writer"), 43, true}});
    Bar().RefreshTasksMenu();
    EXPECT_EQ(Captions(Child<QMenu>(Bar(), "MNUTasks")), QStringList{QStringLiteral("Traitement de texte")});
}

TEST_F(Taskbar, TheSettingsToolsListedAreThoseInstalled) {
    QTemporaryDir bin;
    for (const char* tool : {"pavucontrol", "arandr", "gnome-control-center"}) {
        QFile program(bin.filePath(QString::fromLatin1(tool)));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The owner-executable permission makes each empty file count as an installed program on
        // PATH.
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    ScopedEnv path("PATH", bin.path());
    StartInTicketSession();
    // Refreshed after PATH is replaced, so the list reflects only the three tools in bin.
    Bar().RefreshConfigPanelMenu();
    const QStringList shown{QStringLiteral("Affichage"),
                            QStringLiteral("Options Régionales"),
                            QStringLiteral("Souris"),
                            QStringLiteral("Son et périphériques Audio"),
                            QStringLiteral("Accès Réseau à distance"),
                            QStringLiteral("Comptes Utilisateurs"),
                            QStringLiteral("Propriétés des Options d'alimentation"),
                            QStringLiteral("Système"),
                            QStringLiteral("Date et Heure")};
    ASSERT_EQ(Captions(Child<QMenu>(Bar(), "MNUConfigPanel")), shown);

    TZRVFakeLauncher& launcher = FakePlatform().FakeLauncher();
    // Index 0 starts arandr and index 8 starts gnome-control-center with the datetime argument.
    Child<QMenu>(Bar(), "MNUConfigPanel")->actions().at(0)->trigger();
    Child<QMenu>(Bar(), "MNUConfigPanel")->actions().at(8)->trigger();
    EXPECT_TRUE(launcher.Calls().contains(QStringLiteral("Start(arandr)")));
    EXPECT_TRUE(launcher.Calls().contains(QStringLiteral("Start(gnome-control-center datetime)")));
    // The launcher now reports pavucontrol as missing; index 3, the sound item, must show the
    // error box with the program's title.
    launcher.SetMissing({QStringLiteral("pavucontrol")});
    Child<QMenu>(Bar(), "MNUConfigPanel")->actions().at(3)->trigger();
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->windowTitle(), QStringLiteral("Vantorel tikora manager 2"));
    EXPECT_EQ(Box()->text(), QStringLiteral("Impossible d'ouvrir l'élément spécifié"));
}

TEST_F(Taskbar, TheBrowserCommandsOpenTheSitesAndCloseEveryBrowserOnceAsked) {
    TZRVFakeWindows& windows = FakePlatform().FakeWindows();
    windows.SetWindows({{11, QStringLiteral("Mozilla Firefox"), QStringLiteral("firefox"), 41, true},
                        {12, QStringLiteral("Jeu"), QStringLiteral("jeu"), 42, true},
                        {13, QStringLiteral("Chromium"), QStringLiteral("chromium"), 43, true}});
    StartInTicketSession();
    TZRVFakeLauncher& launcher = FakePlatform().FakeLauncher();
    // MNULaunchIE opens the fixed site and MNUHomePage opens the home page from the client's
    // configuration, both through x-www-browser.
    Child<QAction>(Bar(), "MNULaunchIE")->trigger();
    Child<QAction>(Bar(), "MNUHomePage")->trigger();
    EXPECT_TRUE(launcher.Calls().contains(QStringLiteral("Start(x-www-browser https://www.vantorel.com/)")));
    EXPECT_TRUE(launcher.Calls().contains(
        QStringLiteral("Start(x-www-browser %1)").arg(Main().ZRVClientConfig->UrlLumeraHomePage())));
    launcher.SetMissing({QStringLiteral("x-www-browser")});
    Child<QAction>(Bar(), "MNULaunchIE")->trigger();
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->text(), QStringLiteral("Erreur: x-www-browser: No such file or directory"));
    Box()->close();

    // Cleared so that only the RequestClose calls made by the commands below are counted.
    windows.ClearCalls();
    Child<QAction>(Bar(), "MNUCloseAllIE")->trigger();
    Answer(QStringLiteral("Souhaitez-vous fermer tous les navigateurs en cours ?"), QMessageBox::No);
    EXPECT_TRUE(windows.Calls().filter(QStringLiteral("RequestClose")).isEmpty());
    Child<QAction>(Bar(), "MNUCloseAllIE")->trigger();
    Answer(QStringLiteral("Souhaitez-vous fermer tous les navigateurs en cours ?"), QMessageBox::Yes);
    // Only the two browsers, 11 and 13, are asked to close; the game's window 12 is left alone.
    EXPECT_EQ(windows.Calls().filter(QStringLiteral("RequestClose")),
              (QStringList{QStringLiteral("RequestClose(11)"), QStringLiteral("RequestClose(13)")}));
}

TEST_F(Taskbar, EachMenuPlugInAddsItsCommandAndADamagedOneIsSkipped) {
    const QString folder = ZRVPlugInsFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZRV_EXAMPLE_PLUGIN), folder + QStringLiteral("/example.pi")));
    QFile damaged(folder + QStringLiteral("/damaged.pi"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file starts like an ELF binary but is not a library; the client must still start and
    // list the valid plug-in.
    damaged.write("\x7f"
                  "ELF not really");
    damaged.close();
    StartInTicketSession();

    // The plug-ins' items come after the last separator.
    const QList<QAction*> items = Child<QMenu>(Bar(), "PopupMenu")->actions();
    // Exactly one item follows the last separator, so the damaged plug-in added nothing.
    ASSERT_TRUE(items.at(items.size() - 2)->isSeparator());
    QAction* item = items.last();
    EXPECT_EQ(item->text(), QStringLiteral("Exemple de plug-in"));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F12));
    EXPECT_FALSE(item->icon().isNull());

    // Loading the same path inside the same process yields the library the client already loaded,
    // so this counter is the one its command increments.
    QLibrary example(folder + QStringLiteral("/example.pi"));
    auto clicks = reinterpret_cast<int (*)()>(example.resolve("ExamplePlugInClicks"));
    ASSERT_NE(clicks, nullptr);
    // Counted relative to the value before, since the plug-in keeps its count across calls.
    const int before = clicks();
    item->trigger();
    EXPECT_EQ(clicks(), before + 1);
    // Its shortcut works on the bar, the menu closed.
    Bar().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Bar()));
    QTest::keyClick(&Bar(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(clicks(), before + 2);
}

} // namespace

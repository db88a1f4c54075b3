// What the server tells the workstation (close the session, sleep, wake, a message, reboot, shut
// down), the link lost and found again, and the desktop session's end refused while it must be.

#include "ClientTestFixture.h"

#include <QTcpServer>

using namespace zrvtest;

namespace {

class ServerCommands : public ClientTest {
protected:
    // This brings the workstation to a customer logged in with TICKET10, with the server's slot
    // for it ready to send commands.
    void StartLoggedIn() {
        StartServer();
        AddTicket(QStringLiteral("TICKET10"), 3600);
        StartClient();
        ASSERT_TRUE(WaitReady());
        ASSERT_TRUE(WaitUntil([this] { return Slot() && Slot()->Ready(); }));
        ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET10")));
        Session()->SetChangeInterval(3600000);
    }
};

TEST_F(ServerCommands, CloseTheSessionAndLogTheCustomerOut) {
    StartLoggedIn();
    ASSERT_TRUE(OpenSession());
    // Closing the session brings back the lock screen with the connected-user panel. The customer
    // stays connected and can carry on.
    Slot()->CommandCloseUserSession();
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible(); }));
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_TRUE(Child<QFrame>(Lock(), "PanelUserConnected")->isVisible());
    EXPECT_TRUE(User()->Connected());

    // "Continuer ma session" goes on without touching the browsers or the start page.
    const QStringList launched = FakePlatform().FakeLauncher().Calls();
    // Waits for the session to be closed before clicking, so "continue" reopens a session that is
    // actually closed.
    ASSERT_TRUE(WaitUntil([this] { return !Slot()->UserConnection()->Session()->Openned(); }));
    Click(Child<QPushButton>(Lock(), "ButtonContinueSession"));
    ASSERT_TRUE(WaitUntil([this] { return Bar().isVisible(); }));
    EXPECT_TRUE(Session()->Openned());
    EXPECT_EQ(FakePlatform().FakeLauncher().Calls(), launched);
    Slot()->CommandCloseUserSession();
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible(); }));

    // Closing the connection logs the customer out and returns the lock screen to its login tabs.
    Slot()->CommandCloseUserConnection();
    ASSERT_TRUE(WaitUntil([this] { return !User()->Connected(); }));
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
    EXPECT_FALSE(Child<QFrame>(Lock(), "PanelUserConnected")->isVisible());
}

TEST_F(ServerCommands, SleepAndWake) {
    StartLoggedIn();
    ASSERT_TRUE(OpenSession());
    // The close-module command puts the workstation to sleep. It hides both windows, logs the
    // customer out and lifts every restriction and the input grab.
    Slot()->CommandCloseClientModule();
    ASSERT_TRUE(WaitUntil([this] { return Main().ZRVClientConnection->ShuttedDown(); }));
    EXPECT_FALSE(Lock().isVisible());
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_FALSE(User()->Connected());
    EXPECT_TRUE(FakePlatform().FakeRestrictions().DesktopVisible());
    EXPECT_TRUE(FakePlatform().FakeRestrictions().StartMenuEnabled());
    EXPECT_FALSE(FakePlatform().FakeDesktop().InputGrabbed());
    // Asleep, the desktop session may end.
    EXPECT_FALSE(FakePlatform().FakeSession().EndBlocked());
    EXPECT_TRUE(Main().QueryEndSession());
    // Once the end of the session has been allowed, the server's slot for this workstation is seen
    // as shut down.
    EXPECT_TRUE(WaitUntil([this] { return Slot()->ShuttedDown(); }));

    // Waking brings back the lock screen, the restrictions, the input grab and the block on ending
    // the session.
    Slot()->CommandLaunchClientModule();
    ASSERT_TRUE(WaitUntil([this] { return Lock().isVisible(); }));
    EXPECT_FALSE(Main().ZRVClientConnection->ShuttedDown());
    EXPECT_FALSE(FakePlatform().FakeRestrictions().DesktopVisible());
    EXPECT_TRUE(FakePlatform().FakeDesktop().InputGrabbed());
    EXPECT_TRUE(FakePlatform().FakeSession().EndBlocked());
}

TEST_F(ServerCommands, SleepIsRefusedWhenTheProgramIsTheShell) {
    StartLoggedIn();
    // In this shell state the close-module command is ignored. The lock screen stays and the
    // module is not shut down.
    FakePlatform().FakeRestrictions().SetShellRunningState(false);
    Slot()->CommandCloseClientModule();
    // The messages of the link are handled in order: the command was, once a later one has shown.
    Slot()->SendClientMessage(QStringLiteral("Après la commande"));
    ASSERT_TRUE(WaitUntil([this] { return NoticesSaying(QStringLiteral("Après la commande")) == 1; }));
    EXPECT_FALSE(Main().ZRVClientConnection->ShuttedDown());
    EXPECT_TRUE(Lock().isVisible());
}

TEST_F(ServerCommands, AMessageIsShownOnlyToALoggedInCustomer) {
    StartServer();
    AddTicket(QStringLiteral("TICKET11"), 3600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(WaitUntil([this] { return Slot() && Slot()->Ready(); }));
    // Sent before any login. It must leave no notice.
    Slot()->SendClientMessage(QStringLiteral("Personne"));

    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET11")));
    Slot()->SendClientMessage(QStringLiteral("Le café ferme dans dix minutes"));
    ASSERT_TRUE(
        WaitUntil([this] { return NoticesSaying(QStringLiteral("Le café ferme dans dix minutes")) == 1; }));
    // The first message was handled before the login, as the link brought it: it showed nothing.
    EXPECT_EQ(NoticesSaying(QStringLiteral("Personne")), 0);
    // Server messages use fixed popup settings: this title, size 10, not bold, black, and a
    // timeout of 60.
    const TZRVPopupInfos& infos = Notice(QStringLiteral("Le café ferme dans dix minutes"))->Infos();
    EXPECT_EQ(infos.Title, QStringLiteral("Message du serveur"));
    EXPECT_EQ(infos.FontSize, 10);
    EXPECT_FALSE(infos.FontBold);
    EXPECT_EQ(infos.FontColor, ZRVColor::Black);
    EXPECT_EQ(infos.TimeOut, 60);
}

TEST_F(ServerCommands, RebootAndShutdownEndTheDesktopSession) {
    // Each case pairs a slot command with the call it must leave on the fake session, so one loop
    // tests both commands.
    struct Case {
        void (TZRVServerClientConnection::*Command)();
        QString Call;
    };
    const Case cases[] = {
        {&TZRVServerClientConnection::CommandRebootWorkStation, QStringLiteral("End(Reboot,force)")},
        {&TZRVServerClientConnection::CommandShutdownWorkStation, QStringLiteral("End(PowerOff,force)")}};
    StartLoggedIn();
    ASSERT_TRUE(OpenSession());
    // While a session is open, ending the desktop session is refused and the customer is shown
    // why.
    EXPECT_FALSE(Main().QueryEndSession());
    EXPECT_NE(Notice(QStringLiteral(
                  "Vous n'avez pas le droit d'arrêter la session du bureau, redémarrer ou éteindre la "
                  "station de travail !")),
              nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call.toStdString());
        (Slot()->*c.Command)();
        // On failure, every recorded session call is printed.
        ASSERT_TRUE(WaitUntil([&] { return FakePlatform().FakeSession().Calls().contains(c.Call); }))
            << FakePlatform().FakeSession().Calls().join(u' ').toStdString();
        // After the command, closing the program and ending the session are allowed and no longer
        // blocked. The second case runs on the state the first left.
        EXPECT_TRUE(Main().CanCloseApp);
        EXPECT_TRUE(Main().CanExitWindows());
        EXPECT_TRUE(Main().QueryEndSession());
        EXPECT_FALSE(FakePlatform().FakeSession().EndBlocked());
    }
}

TEST_F(ServerCommands, AnUnreachableServerIsTriedAgainUntilItAnswers) {
    // A port nobody listens on, taken by the server later.
    QTcpServer probe;
    // The port is taken from a listener that is then closed, so nothing answers on it until the
    // server starts there.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    fPort = probe.serverPort();
    probe.close();
    StartClient();
    // Without a server, the indicator and the taskbar turn red.
    ASSERT_TRUE(WaitInfo(QStringLiteral("Erreur de connection")));
    EXPECT_EQ(Child<TZRVShape>(Lock(), "ShapeConnectState")->Brush(), QColor(Qt::red));
    EXPECT_EQ(BackgroundColor(Child<QWidget>(Bar(), "PanelTaskbar")), QColor(Qt::red));
    Click(Child<QPushButton>(Lock(), "ButtonOpenTicket"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditTicketCode"), QStringLiteral("TICKET12"));
    Click(Child<QPushButton>(Lock(), "ButtonOpenTicket"));
    EXPECT_EQ(Info(), QStringLiteral("Communication avec le serveur impossible"));
    // Account creation needs the server: clicking the link only shows a message, and the creation
    // panel stays hidden.
    QTest::mouseClick(Child<TZRVLinkLabel>(Lock(), "LabelCreateAccount"), Qt::LeftButton);
    EXPECT_EQ(Info(), QStringLiteral("Connection avec le serveur nécéssaire pour exécuter cette action"));
    EXPECT_FALSE(Child<QFrame>(Lock(), "PanelAccountCreation")->isVisible());

    // The server now listens on the same port. The client, which keeps retrying, connects and
    // turns the indicator green.
    StartServer(fPort);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Child<TZRVShape>(Lock(), "ShapeConnectState")->Brush(), QColor(Qt::green));
    // The indicator shows the link's state when clicked.
    SetBackgroundColor(Child<TZRVShape>(Lock(), "ShapeConnectState"), ZRVColor::Red);
    QTest::mouseClick(Child<TZRVShape>(Lock(), "ShapeConnectState"), Qt::LeftButton);
    EXPECT_EQ(Child<TZRVShape>(Lock(), "ShapeConnectState")->Brush(), QColor(Qt::green));

    // Destroying the server cuts the link. The status line reports it and the indicator turns red.
    fHost.reset();
    ASSERT_TRUE(WaitInfo(QStringLiteral("Connection avec le serveur interrompue")));
    EXPECT_EQ(Child<TZRVShape>(Lock(), "ShapeConnectState")->Brush(), QColor(Qt::red));
}

} // namespace

// The program's start: locked or asleep, its start entries, the single instance, the boot counter,
// the install and uninstall switches, and the quit requests it refuses.

#include "ClientTestFixture.h"

#include "SingleInstance.h"

#include "ZRVRegistry.h"
#include "support/Files.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>
#include <csignal>

using namespace zrvtest;

namespace {

// Reads the program's start entry under c_RunAtStartupKey. An empty string comes back both when
// the key cannot be opened and when the value is missing, so a test comparing it with a full
// command line fails in either case.
QString RunValue() {
    TZRVRegistry reg;
    if (!reg.OpenKeyReadOnly(c_RunAtStartupKey))
        return QString();
    return reg.ReadString(QStringLiteral("zrv2_client"));
}

// Returns the visible top-level window named BootCountMessage. A hidden box with that name counts
// as absent, and qobject_cast yields null if the named window is not a QMessageBox.
QMessageBox* BootCountMessage() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QStringLiteral("BootCountMessage") && window->isVisible())
            return qobject_cast<QMessageBox*>(window);
    return nullptr;
}

// Whether a program's controller exists.
bool ControllerExists() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    // True as soon as any top-level window casts to TfrmMain. The tests use it to tell whether a
    // run left its controller alive (a running program) or ended at once (the uninstall switch).
    return std::ranges::any_of(windows, [](QWidget* aWindow) { return qobject_cast<TfrmMain*>(aWindow); });
}

using ClientStartup = ClientTest;

// A start with no arguments comes up locked. Later, the handshake fills the lock screen from the
// server's settings. AddSecretQuestion must run before StartClient so that the question is already
// in the database when the client asks for the list.
TEST_F(ClientStartup, StartsLockedAndHandshakesWithTheServer) {
    StartServer();
    AddSecretQuestion(QStringLiteral("Nom de votre chien ?"));
    StartClient();

    ASSERT_TRUE(Lock().isVisible());
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_FALSE(Main().isVisible());
    // ShuttedDown false means the connection is live, unlike the asleep start in the next test
    // where it is true.
    EXPECT_FALSE(Main().ZRVClientConnection->ShuttedDown());
    // Locked: everything taken away and the input held by the lock screen.
    const TZRVFakeRestrictions& restrictions = FakePlatform().FakeRestrictions();
    EXPECT_FALSE(restrictions.DesktopVisible());
    EXPECT_FALSE(restrictions.ShellTrayVisible());
    EXPECT_FALSE(restrictions.StartMenuEnabled());
    EXPECT_FALSE(restrictions.FastTaskSwitchEnabled());
    EXPECT_FALSE(restrictions.TaskManagerEnabled());
    // The input grab is compared by native window id, so the lock screen must be the window that
    // holds the keyboard and mouse.
    EXPECT_EQ(FakePlatform().FakeDesktop().GrabbedBy(), TZRVWindowHandle(Lock().winId()));
    // The desktop session may not end behind the program's back.
    EXPECT_TRUE(FakePlatform().FakeSession().EndBlocked());

    // Its start entries and the boot counter.
    EXPECT_EQ(RunValue(), QStringLiteral("/usr/bin/Client REGISTRYRUN"));
    // The file sits under fDir's config folder because the fixture points XDG_CONFIG_HOME there.
    const QByteArray autostart =
        ReadFile(fDir.filePath(QStringLiteral("config/autostart/zrv2_client.desktop")));
    EXPECT_TRUE(autostart.contains("Exec=\"/usr/bin/Client\" REGISTRYRUN\n")) << autostart.constData();
    EXPECT_TRUE(autostart.contains("NotShowIn=ZRV2;\n")); // our own session starts it itself
    // The registry is fresh for each test, so one start gives 1. A normal end sets the count back
    // to 0, as the boot-count test checks.
    EXPECT_EQ(Main().ZRVClientConfig->BootCount(), 1);
    EXPECT_EQ(Main().ZRVClientConfig->ExeName(), QStringLiteral("/usr/bin/Client"));

    // The checks below depend on data the handshake brings. WaitReady waits for both the
    // connection's Ready flag and the lime lamp.
    ASSERT_TRUE(WaitReady());
    // The server's questions: the manager's own and the one added.
    EXPECT_TRUE(
        WaitUntil([this] { return Child<QComboBox>(Lock(), "ComboBoxSecretQuestion")->count() == 2; }));
    EXPECT_GE(Child<QComboBox>(Lock(), "ComboBoxRetrievePasswordSecretQuestions")
                  ->findText(QStringLiteral("Nom de votre chien ?")),
              0);
    // An index of -1 means no question is preselected on the password-retrieval page.
    EXPECT_EQ(Child<QComboBox>(Lock(), "ComboBoxRetrievePasswordSecretQuestions")->currentIndex(), -1);
    EXPECT_EQ(Child<TZRVShape>(Lock(), "ShapeConnectState")->Brush(), QColor(Qt::green));
    EXPECT_EQ(BackgroundColor(Child<QWidget>(Bar(), "PanelTaskbar")), WinColor(ZRVColor::SystemBackground));
    EXPECT_EQ(Child<QLabel>(Lock(), "PanelInfosCaption")->text(), QStringLiteral("Café du port"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelCompanyAddress")->text(), QStringLiteral("12 quai des Brumes"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelWorkstationName")->text(), QStringLiteral("PC-TEST"));
    EXPECT_EQ(Main().ZRVClientConfig->UICompanyName(), QStringLiteral("Café du port"));
    EXPECT_EQ(Info(), QStringLiteral("Connection avec le serveur ouverte"));
    const TfrmPopup* ready =
        Notice(QStringLiteral("Connection avec le serveur établie et enregistrement réussi"));
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->Infos().Title, QStringLiteral("Client tikora manager"));
    EXPECT_EQ(ready->Infos().FontSize, 12);
    EXPECT_TRUE(ready->Infos().FontBold);
    EXPECT_EQ(ready->Infos().FontColor, ZRVColor::Blue);
    EXPECT_EQ(ready->Infos().TimeOut, 10);
    EXPECT_EQ(ready->Infos().Buttons, 0);
}

// With AutoLaunch off, a start carrying REGISTRYRUN stays asleep. There is no lock screen and no
// task bar, the connection is shut down, the desktop keeps all its parts, and the session end is
// not blocked.
TEST_F(ClientStartup, RegistryRunWithAutoLaunchOffStartsAsleepAndASecondStartWakesIt) {
    StartServer();
    // The setting must be stored before StartClient, because the program reads it during its
    // start.
    TZRVClientConfig().SetAutoLaunch(false);
    StartClient({QStringLiteral("REGISTRYRUN")});
    EXPECT_FALSE(Lock().isVisible());
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_TRUE(Main().ZRVClientConnection->ShuttedDown());
    const TZRVFakeRestrictions& restrictions = FakePlatform().FakeRestrictions();
    EXPECT_TRUE(restrictions.DesktopVisible());
    EXPECT_TRUE(restrictions.ShellTrayVisible());
    EXPECT_TRUE(restrictions.StartMenuEnabled());
    EXPECT_TRUE(restrictions.FastTaskSwitchEnabled());
    EXPECT_FALSE(FakePlatform().FakeSession().EndBlocked());
    ASSERT_TRUE(WaitReady());
    // Slot() is null until the server has taken the connection, hence the null test inside the
    // wait.
    EXPECT_TRUE(WaitUntil([this] { return Slot() && Slot()->ShuttedDown(); }));

    // The program started again, as the desktop would start it: it wakes this one and ends.
    QProcess second;
    // The second process is the real executable in its own process. XDG_RUNTIME_DIR is pointed at
    // fDir, the same folder the fixture hands the program, so both instances meet in one place and
    // the second can run with no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), fDir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZRV_PLATFORM"), QStringLiteral("none"));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(ZRV_CLIENT_EXE), {QStringLiteral("REGISTRYRUN")});
    // The wait allows 10000 ms for the second process to start, hand over and end. A normal exit
    // with code 0 means it passed the wake request on and returned, rather than opening a second
    // controller.
    ASSERT_TRUE(WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The first instance wakes: the lock screen shows, the connection restarts and the desktop is
    // hidden again. The server's slot then reports it as no longer shut down.
    EXPECT_TRUE(WaitUntil([this] { return Lock().isVisible(); }));
    EXPECT_FALSE(Main().ZRVClientConnection->ShuttedDown());
    EXPECT_FALSE(FakePlatform().FakeRestrictions().DesktopVisible());
    EXPECT_TRUE(WaitUntil([this] { return !Slot()->ShuttedDown(); }));
}

TEST_F(ClientStartup, AllowMultipleInstancesRunsBesideTheFirst) {
    // The lock is held under the program's instance name and folder. TryFirst(100) succeeds
    // because nothing else holds it yet.
    TZRVSingleInstance first(QStringLiteral("zrv client"), fDir.path());
    ASSERT_TRUE(first.TryFirst(100));
    // Even with the lock already held, the ALLOW_MULTIPLE_INSTANCES switch still builds a
    // controller and shows the lock screen.
    StartClient({QStringLiteral("ALLOW_MULTIPLE_INSTANCES")});
    EXPECT_TRUE(ControllerExists());
    EXPECT_TRUE(Lock().isVisible());
}

// Each case starts from a stored count of 13, which the start raises to 14. When the program is
// itself the shell, a critical box warns, AutoLaunch goes off and the panel command is started.
// When a desktop shell runs, there is no box and AutoLaunch stays on.
TEST_F(ClientStartup, TheFourteenthAbnormalStartWithoutADesktopShellTurnsTheAutomaticStartOff) {
    struct Case {
        bool ShellRunning;
        bool Warned;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.ShellRunning ? "desktop shell running" : "the program is the shell");
        // Each case gets a fresh fake platform, so the shell state and recorded calls of the
        // previous case do not carry over.
        SetPlatform(std::make_unique<TZRVFakePlatform>());
        FakePlatform().FakeRestrictions().SetShellRunningState(c.ShellRunning);
        // The object reads the same stored settings the program writes, so BootCount read after
        // StartClient shows the program's 14.
        TZRVClientConfig config;
        config.SetBootCount(13);
        config.SetAutoLaunch(true);
        config.SetPanelCommand(QStringLiteral("/usr/bin/lxpanel"));
        StartClient();
        EXPECT_EQ(config.BootCount(), 14);
        QMessageBox* box = BootCountMessage();
        // The box is dereferenced below only when Warned is true, and this assertion guarantees it
        // exists in that case.
        ASSERT_EQ(box != nullptr, c.Warned);
        EXPECT_EQ(config.AutoLaunch(), !c.Warned);
        if (c.Warned) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Le Webmaster QDX!!!"));
            EXPECT_EQ(box->text(),
                      QStringLiteral("Attention: Le mode avancé et le démarrage automatique du module "
                                     "client va être désactivé, dûment à plus de 3 fermetures "
                                     "anormales de la station de travail"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            // The desktop's panel is put back and started.
            EXPECT_TRUE(FakePlatform().FakeRestrictions().Calls().contains(
                QStringLiteral("StartShell(/usr/bin/lxpanel)")))
                << FakePlatform().FakeRestrictions().Calls().join(u' ').toStdString();
            // The box is closed so the next case's BootCountMessage cannot find a leftover visible
            // box.
            box->close();
        }
        // A normal end starts the count again.
        fProgram.reset();
        EXPECT_EQ(config.BootCount(), 0);
    }
}

// clinstall stores Setup = 1 under the main key and then carries on as a normal start with the
// lock screen. clUNINSTALL removes the main key, gives the desktop back and returns 0 from Start
// without leaving a controller. A running program returns -1 from Start instead.
TEST_F(ClientStartup, InstallWritesItsSettingThenStartsAndUninstallEndsAtOnce) {
    StartClient({QStringLiteral("clinstall")});
    TZRVRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(ZRVClientConfig::c_MAINKEY));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Setup")), 1);
    EXPECT_TRUE(Lock().isVisible());
    fProgram.reset();

    TZRVStartOptions options;
    options.ExeName = QString::fromLatin1(c_Exe);
    // The program is built directly rather than through StartClient, because StartClient asserts
    // that Start returns -1.
    TZRVClientProgram uninstall({QStringLiteral("clUNINSTALL")}, options, fDir.path());
    EXPECT_EQ(uninstall.Start(), 0);
    EXPECT_FALSE(ControllerExists());
    EXPECT_FALSE(TZRVRegistry().KeyExists(ZRVClientConfig::c_MAINKEY));
    EXPECT_TRUE(FakePlatform().FakeRestrictions().DesktopVisible());
}

TEST_F(ClientStartup, QuitRequestsFromOutsideAreRefusedUntilTheProgramMayQuit) {
    StartClient();
    // The handlers are installed after the start. Without them, raising SIGTERM, SIGINT or SIGHUP
    // would end the test process by the default action.
    fProgram->CatchQuitSignals();
    QSignalSpy terminating(&Main(), &TfrmMain::Terminating);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::raise(signal);
    Lock().close();
    // Signal handling reaches the controller through the event loop, so events must run before
    // Terminating is counted.
    RunEventsFor(50);
    // While CanCloseApp is false, none of the three signals nor closing the lock window emits
    // Terminating, and the lock screen stays shown.
    EXPECT_EQ(terminating.count(), 0);
    EXPECT_TRUE(Lock().isVisible());

    Main().CanCloseApp = true;
    std::raise(SIGTERM);
    // Once CanCloseApp is true, one SIGTERM gives exactly one Terminating.
    EXPECT_TRUE(WaitUntil([&] { return terminating.count() == 1; }));
}

} // namespace

namespace {

// TakeServerOption removes --server and its value from the list and writes them to the stored
// settings. It returns false only for a malformed or missing value, and still removes the tokens
// in that case. With no option at all it returns true and changes nothing. "caisse" with no port
// keeps the stored port of 12345.
TEST(ClientServerOption, SetsTheServerOfTheSettingsAndLeavesTheOtherArguments) {
    // This is not a fixture test, so it makes its own scratch registry for the settings it writes.
    TempRegistry registry;
    struct Case {
        QStringList Arguments;
        bool Taken;
        QString Address;
        int Port;
        QStringList Left;
    };
    const Case cases[] = {
        {{QStringLiteral("REGISTRYRUN")},
         true,
         QStringLiteral("Serveur"),
         12345,
         {QStringLiteral("REGISTRYRUN")}},
        {{QStringLiteral("--server"), QStringLiteral("10.0.0.5:4000"), QStringLiteral("REGISTRYRUN")},
         true,
         QStringLiteral("10.0.0.5"),
         4000,
         {QStringLiteral("REGISTRYRUN")}},
        {{QStringLiteral("--server"), QStringLiteral("caisse")}, true, QStringLiteral("caisse"), 12345, {}},
        {{QStringLiteral("--server"), QStringLiteral("caisse:port")},
         false,
         QStringLiteral("Serveur"),
         12345,
         {}},
        {{QStringLiteral("--server")}, false, QStringLiteral("Serveur"), 12345, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        TZRVClientConfig config;
        // The stored settings persist between cases, so each case first resets them to
        // Serveur:12345. The expected values then show only that case's effect.
        config.SetServerAddress(QStringLiteral("Serveur"));
        config.SetServerPort(12345);
        QStringList arguments = c.Arguments;
        EXPECT_EQ(TakeServerOption(arguments), c.Taken);
        EXPECT_EQ(arguments, c.Left);
        EXPECT_EQ(config.ServerAddress(), c.Address);
        EXPECT_EQ(config.ServerPort(), c.Port);
    }
}

} // namespace

// Both runs start the built executable as a child process and wait up to c_EventTimeoutMs. The
// first checks that --help lists each option and exits 0. The second removes every display
// variable and expects exit code 1 with a single error line naming DISPLAY.
TEST(ClientCommandLine, HelpListsTheOptionsAndWithoutADisplayOneLineSaysWhatIsMissing) {
    QProcess help;
    help.start(QStringLiteral(ZRV_CLIENT_EXE), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(c_EventTimeoutMs));
    EXPECT_EQ(help.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"--server HOST[:PORT]", "--enrol CODE", "--windowed", "clUNINSTALL"})
        EXPECT_TRUE(text.contains(QLatin1String(option))) << option;

    QProcess headless;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    headless.setProcessEnvironment(env);
    headless.start(QStringLiteral(ZRV_CLIENT_EXE), {});
    ASSERT_TRUE(headless.waitForFinished(c_EventTimeoutMs));
    // A normal exit with code 1 shows the program refused to start by itself, rather than being
    // aborted when no display could be found.
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit); // no abort from Qt's plug-in loader
    EXPECT_EQ(headless.exitCode(), 1);
    const QStringList lines =
        QString::fromUtf8(headless.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("DISPLAY")));
}

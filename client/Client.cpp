/*
 * Starts the workstation program. It handles the install and uninstall words, stops when another
 * instance already runs, creates the forms behind a splash gauge, runs the session's startup
 * programs and decides whether the lock screen shows. TZRVClientProgram owns the forms through
 * unique pointers. They are created in an order where each later form takes references to earlier
 * ones, and the destructor frees them from last to first. Quit signals reach the event loop as
 * bytes on a socket pair watched by a QSocketNotifier. MakeApplication builds the application
 * object before any of this runs.
 */
#include "Client.h"

#include "AddCreditForm.h"
#include "ClientForm.h"
#include "ConfigForm.h"
#include "PrjConst.h"
#include "SingleInstance.h"
#include "SplashScreenForm.h"
#include "TaskbarForm.h"

#include "KLocalizerOnFly.h"

#include "ZRVFunctions.h"
#include "ZRVRegistry.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace PrjConst;

namespace {

// The gauge's last step. CreateForms moves the gauge through 1 to 7, and Start sets it to 8 once
// the startup programs have run.
constexpr int c_GaugeMax = 8;

bool SameText(const QString& aLeft, const QString& aRight) {
    return aLeft.compare(aRight, Qt::CaseInsensitive) == 0;
}

// The write end of the pipe the quit signals are turned into events through.
int g_SignalPipe[2] = {-1, -1};

// Does no more than write one byte from inside the signal. The notifier's handler then does the
// real work in the event loop.
extern "C" void QuitSignalHandler(int) {
    const char byte = 1;
    // A full or closed pipe only loses the byte; the result is not looked at.
    [[maybe_unused]] const auto written = ::write(g_SignalPipe[0], &byte, 1);
}

} // namespace

// The window handle and the file name are not used. Any registry exception counts as failure, the
// same as a key that cannot be opened.
bool InstallClient(quintptr hWnd, const QString& ExeName) {
    Q_UNUSED(hWnd);
    Q_UNUSED(ExeName);
    try {
        TZRVRegistry reg(TZRVRootKey::HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(ZRVClientConfig::c_MAINKEY, true))
            return false;
        reg.WriteInteger(QStringLiteral("Setup"), 1);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

bool UnInstallClient() {
    TZRVClientConfig config;
    return config.Uninstall();
}

// ---------------------------------------------------------------------------------------------
// TZRVClientProgram

TZRVClientProgram::TZRVClientProgram(QStringList aArguments, TZRVStartOptions aOptions,
                                     QString aInstanceFolder)
    : fArguments(std::move(aArguments)), fOptions(std::move(aOptions)),
      fInstance(
          std::make_unique<TZRVSingleInstance>(QString::fromLatin1(c_ApplicationTitle), aInstanceFolder)) {}

// Forms go in reverse creation order, so each one is freed while the forms it refers to still
// exist. Default signal handling is restored before the sockets close, so a late signal no longer
// reaches the handler.
TZRVClientProgram::~TZRVClientProgram() {
    fClient.reset();
    fTaskBar.reset();
    fAddCredit.reset();
    fMain.reset();
    if (fSignalNotifier) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
        delete fSignalNotifier;
        ::close(g_SignalPipe[0]);
        ::close(g_SignalPipe[1]);
        g_SignalPipe[0] = g_SignalPipe[1] = -1;
    }
}

// Returns -1 when the event loop is to run, and 0 after an uninstall or when another instance is
// running. The install word does not return early: the setting is written and the normal start
// carries on.
int TZRVClientProgram::Start() {
    TKLocalizerOnFly::InitReg(QString(), QString());
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(c_ApplicationTitle));
    // The lock screen and the task bar hide and show all the time; without this the program would
    // quit whenever all of them were hidden.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QString first = fArguments.value(0);
    if (SameText(first, QStringLiteral("clINSTALL"))) {
        InstallClient(0, fOptions.ExeName);
    } else if (SameText(first, QStringLiteral("clUNINSTALL"))) {
        UnInstallClient();
        return 0;
    }

    TfrmSplashScreen splash(*fInstance, first, fOptions.ExeName);
    if (!splash.FirstInstance())
        return 0;
    // fMain is checked because this hook is set before CreateForms makes the main controller.
    fInstance->SetOnWakeUp([this](int aWParam) {
        if (fMain)
            fMain->WakeUpMessage(aWParam);
    });
    splash.Gauge->setMaximum(c_GaugeMax);
    splash.show();
    CreateForms(splash);
    RunStartupPrograms(splash);
    splash.Gauge->setValue(c_GaugeMax);
    splash.ShowStep(c_LoadingDone);

    // When started by the autorun word "REGISTRYRUN", the lock screen shows only if AutoLaunch is
    // on in the settings; any other start shows it.
    const bool visible =
        !SameText(first, QStringLiteral("REGISTRYRUN")) || fMain->ZRVClientConfig->AutoLaunch();
    fClient->setVisible(visible);
    // A hidden lock screen marks the connection as shut down, which is how the program starts
    // asleep.
    fMain->ZRVClientConnection->SetShuttedDown(!fClient->isVisible());
    ConnectSessionManager();
    // Terminating from the main controller ends the event loop that ClientMain runs after this
    // returns -1.
    QObject::connect(fMain.get(), &TfrmMain::Terminating, qApp, &QCoreApplication::quit);
    return -1;
}

void TZRVClientProgram::CreateForms(TfrmSplashScreen& aSplash) {
    aSplash.ShowStep(c_LoadingMain);
    // The main controller comes first. The credit dialog takes its connection, the task bar takes
    // both of them, and the lock screen takes the main controller.
    fMain = std::make_unique<TfrmMain>(fOptions);
    aSplash.Gauge->setValue(1);
    aSplash.ShowStep(c_LoadingAddCredit);
    fAddCredit = std::make_unique<TfrmAddCredit>(*fMain->ZRVClientConnection);
    // The gauge walks through 2 to 5 with no work between the steps.
    for (int position = 2; position <= 5; ++position)
        aSplash.Gauge->setValue(position);
    aSplash.ShowStep(c_LoadingTaskBar);
    fTaskBar = std::make_unique<TfrmTaskBar>(*fMain, *fAddCredit, fOptions.Windowed);
    aSplash.Gauge->setValue(6);
    aSplash.ShowStep(c_LoadingClient);
    fClient = std::make_unique<TfrmClient>(*fMain, fArguments, fOptions.Windowed);
    // WireForms runs only once all four forms exist, because it hands each form the others.
    WireForms();
    aSplash.Gauge->setValue(7);
}

void TZRVClientProgram::WireForms() {
    fMain->SetForms(fClient.get(), fTaskBar.get(), fAddCredit.get());
    // The lambda reads fTaskBar and fMain only when it is called, so both already exist by then.
    fTaskBar->OnConfig = [this] { TfrmConfig::Execute(fTaskBar.get(), fMain->ZRVErrorLogger); };
    // When the lock screen sees the display change, the bar moves to its new place.
    QObject::connect(fClient.get(), &TfrmClient::DesktopResized, fTaskBar.get(), &TfrmTaskBar::PlaceBar);
}

void TZRVClientProgram::RunStartupPrograms(TfrmSplashScreen& aSplash) {
    // Trying the program on one's own desktop starts nothing of that desktop's.
    if (fOptions.Windowed || !SameText(fMain->ZRVLockWindows->ShellProcess(), fOptions.ExeName))
        return;
    // Each step is followed by a repaint because the event loop is not running yet; without it the
    // splash would not be redrawn between steps.
    aSplash.ShowStep(c_LoadingStartupPrograms);
    LM_Run();
    aSplash.repaint();
    AllUsersStartUp();
    aSplash.repaint();
    CU_Run();
    aSplash.repaint();
    UserStartUp();
}

// The session manager's end-of-session request is answered as the program would answer it.
void TZRVClientProgram::ConnectSessionManager() {
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, fMain.get(),
                     [this](QSessionManager& aManager) {
                         // cancel starts false, and the main controller sets it to refuse the end
                         // of the session. The refusal is passed on only when the session manager
                         // allows interaction.
                         bool cancel = false;
                         fMain->EndSessionRequested(cancel);
                         if (cancel && aManager.allowsInteraction())
                             aManager.cancel();
                     });
}

void TZRVClientProgram::CatchQuitSignals() {
    // Runs once. A second call, or a socketpair that fails, leaves the signals as they are. The
    // socket pair works both ways: the handler writes one end and the notifier reads the other.
    if (fSignalNotifier || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_SignalPipe) != 0)
        return;
    fSignalNotifier = new QSocketNotifier(g_SignalPipe[1], QSocketNotifier::Read);
    // One byte is read on each activation, and each byte becomes one quit request.
    QObject::connect(fSignalNotifier, &QSocketNotifier::activated, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_SignalPipe[1], &byte, 1);
        if (fMain)
            fMain->QuitRequested();
    });
    struct sigaction action = {};
    action.sa_handler = QuitSignalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool TakeServerOption(QStringList& aArguments) {
    const qsizetype at = aArguments.indexOf(QStringLiteral("--server"));
    if (at < 0)
        return true;
    const QString value = aArguments.value(at + 1);
    // At most two words go: the option and the word after it, or only the option when it is the
    // last word.
    aArguments.remove(at, std::min<qsizetype>(2, aArguments.size() - at));
    // The port is split off at the last colon.
    const qsizetype colon = value.lastIndexOf(u':');
    const QString host = colon < 0 ? value : value.left(colon);
    bool ok = true;
    const int port =
        colon < 0 ? TZRVCustomClientConnection::c_DefaultServerPort : value.mid(colon + 1).toInt(&ok);
    // An empty host, as in ":80", a port that does not parse, or a port outside 1 to 65535 refuses
    // the whole value. The settings are written only after these checks pass.
    if (host.isEmpty() || !ok || port <= 0 || port > 65535)
        return false;
    TZRVClientConfig config;
    config.SetServerAddress(host);
    config.SetServerPort(port);
    return true;
}

namespace {

#ifdef ZRV_WITH_WEBENGINE
constexpr char c_GlIntegration[] = "QT_XCB_GL_INTEGRATION";
QtMessageHandler g_QtMessages = nullptr;

// The one warning of the application's start that says what was asked for: no graphics context.
void DropNoContextWarning(QtMsgType aType, const QMessageLogContext& aContext, const QString& aMessage) {
    // Every other message goes on to the handler that was installed before this one.
    if (g_QtMessages &&
        !aMessage.startsWith(QStringLiteral("QXcbIntegration: Cannot create platform OpenGL context")))
        g_QtMessages(aType, aContext, aMessage);
}

// The web engine, once linked, makes its shared graphics context as the application object starts,
// which loads a graphics driver. Without the page nothing draws through OpenGL: the X11 graphics
// integration is switched off while the application object starts, so no context and no driver come.
// The variable is put back once the object exists (the display keeps its choice), so that the
// programs the customer starts from here keep their own graphics.
class TNoGraphicsContext {
public:
    // Whether the variable was set is kept apart from its value, so a variable that was set but
    // empty is restored as set rather than removed.
    TNoGraphicsContext()
        : fSaved(qgetenv(c_GlIntegration)), fWasSet(qEnvironmentVariableIsSet(c_GlIntegration)) {
        qputenv(c_GlIntegration, "none");
        // The warning filter stays in place only while the application object is being built.
        g_QtMessages = qInstallMessageHandler(DropNoContextWarning);
    }
    // The previous handler comes back first, then the variable returns to exactly its earlier
    // state.
    ~TNoGraphicsContext() {
        qInstallMessageHandler(g_QtMessages);
        if (fWasSet)
            qputenv(c_GlIntegration, fSaved);
        else
            qunsetenv(c_GlIntegration);
    }
    TNoGraphicsContext(const TNoGraphicsContext&) = delete;
    TNoGraphicsContext& operator=(const TNoGraphicsContext&) = delete;

private:
    const QByteArray fSaved;
    const bool fWasSet;
};
#endif

} // namespace

std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv, const QStringList& aArguments) {
#ifdef ZRV_WITH_WEBENGINE
    // The guard's destructor runs once the application object has been built and the return value
    // exists, so the variable is restored at once.
    if (!ShowsAdvertPage(aArguments)) {
        const TNoGraphicsContext noContext;
        return std::make_unique<QApplication>(argc, argv);
    }
    // Qt needs this attribute before the application object exists so that the web engine can
    // share contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A value the user has already set is kept as it is.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#else
    Q_UNUSED(aArguments);
#endif
    return std::make_unique<QApplication>(argc, argv);
}

// The program object lives on this stack until the event loop ends, so the forms stay alive for
// the whole loop.
int ClientMain(const QStringList& aArguments, bool aWindowed, const QString& aEnrolmentCode) {
    TZRVStartOptions options;
    options.ExeName = QCoreApplication::applicationFilePath();
    options.Windowed = aWindowed;
    options.EnrolmentCode = aEnrolmentCode;
    TZRVClientProgram program(aArguments, options);
    const int code = program.Start();
    // A code of zero or more ends the program at once, without running an event loop.
    if (code >= 0)
        return code;
    // Signals are caught only after Start has made the forms.
    program.CatchQuitSignals();
    return QApplication::exec();
}

// The workstation program as it runs in the café: the real `Client` process on a private X session
// (Xvfb and openbox) against the real server on 127.0.0.1, the customer typing on the lock screen.
// A killed program comes back locked under its supervisor and hands its session back to the
// server; quit signals from outside do not free the PC; the lock screen covers the screen, holds
// the keyboard and the pointer, and comes back above a full-screen window when a session ends.
#include "X11Fixture.h"

#include "ZRVClientConfig.h"
#include "ZRVCrypt.h"
#include "ZRVServerHost.h"
#include "ZRVUserAccount.h"
#include "ZRVUserSession.h"
#include "ZRVUserTicket.h"

#include "support/TempDirs.h"
#include "support/Videos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>

#include <signal.h>

namespace {

using zrvtest::WaitUntil;

constexpr int c_StartMs = 20000;
const QString c_Code = QStringLiteral("31265128");

template <class R> struct TFree {
    void operator()(R* aReply) const { std::free(aReply); }
};
template <class R> using TReply = std::unique_ptr<R, TFree<R>>;

class ClientProcess : public X11Test {
protected:
    void SetUp() override {
        if (!zrvtest::MissingXTool().isEmpty())
            GTEST_SKIP() << qPrintable(zrvtest::MissingXTool()) << " is missing: run scripts/bootstrap";
        X11Test::SetUp();
        StartServer();
    }

    void TearDown() override {
        // The program refuses to quit while it locks the PC: it is killed, after its supervisor.
        for (QProcess* p : {&fSupervisor, &fClient})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(2000);
            }
        for (qint64 pid : fPids)
            ::kill(pid_t(pid), SIGKILL);
        for (QProcess* p : {&fSupervisor, &fClient})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(2000);
            }
        fHost.reset();
        X11Test::TearDown();
    }

    void StartServer() {
        TZRVServeOptions options;
        options.DataBase = fDir.filePath(QStringLiteral("cafe.db"));
        options.LogFile = fDir.filePath(QStringLiteral("server.lgf"));
        options.Port = 0;
        options.DiscoveryPort = 0;
        options.LinkFolder = fDir.filePath(QStringLiteral("link"));
        fHost = std::make_unique<TZRVServerHost>(options, fServerOut);
        fHost->Start();
        TZRVUserAccount owner;
        owner.SetAccountName(QStringLiteral("gerant"));
        owner.SetAccountPassword(QStringLiteral("gerant"));
        owner.SecretQuestion()->SetQuestion(QStringLiteral("Ville natale ?"));
        owner.Group()->SetGroupID(1);
        ASSERT_TRUE(Db().AddAccount(&owner));
        TZRVUserTicket ticket;
        ticket.SetCode(c_Code);
        ticket.SetCredit(3600);
        ticket.SetDaysAllowed(30);
        ticket.SetHourFormulaName(QStringLiteral("Default"));
        ticket.Group()->SetGroupName(QStringLiteral("Default"));
        ASSERT_TRUE(Db().AddTicket(&ticket, owner.AccountID(), false));
        auto stored = Db().ReadTicket(uint32_t(Db().TicketExists(c_Code)));
        ASSERT_TRUE(stored);
        stored->SetActive(true);
        stored->SetActivationDate(Now());
        ASSERT_TRUE(Db().UpdateTicket(stored.get()));
    }
    TZRVDataBase& Db() { return fHost->DataBase(); }
    TZRVServerClientConnection* Slot() { return fHost->Server()->GetConnection(1); }

    // The program's own folders and the private X session; the server on the command line, with a
    // one-time code that enrols the program on its first link (encrypted, as in a café).
    QStringList ClientArguments(bool aWindowed = false) const {
        QStringList arguments{QStringLiteral("--server"),
                              QStringLiteral("127.0.0.1:%1").arg(fHost->Server()->ServerPort()),
                              QStringLiteral("--enrol"), fHost->Server()->Links().NewCode()};
        if (aWindowed)
            arguments << QStringLiteral("--windowed");
        return arguments;
    }
    QProcessEnvironment ClientEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), fDir.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), fDir.filePath(QStringLiteral("config")));
        environment.remove(QStringLiteral("ZRV_PLATFORM"));
        return environment;
    }
    void Start(QProcess& aProcess, const QString& aProgram, const QStringList& aArguments) {
        aProcess.setProcessEnvironment(ClientEnvironment());
        aProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        aProcess.start(aProgram, aArguments);
    }
    void StartClient(bool aWindowed = false, const QStringList& aMore = {}) {
        Start(fClient, QStringLiteral(ZRV_CLIENT_EXE), ClientArguments(aWindowed) + aMore);
    }
    void StartSupervised() {
        Start(fSupervisor, QStringLiteral(ZRV_SESSION_BIN "/zrv2-supervise"),
              QStringList{QStringLiteral(ZRV_CLIENT_EXE)} + ClientArguments());
    }

    // The covering window of a program other than aNotProcess, once shown; its process in aPid.
    xcb_window_t LockWindow(qint64& aPid, qint64 aNotProcess = 0) {
        xcb_window_t found = 0;
        WaitUntil(
            [&] {
                QList<TZRVWindowInfo> windows;
                Windows().TopLevelWindows(windows);
                for (const TZRVWindowInfo& w : windows)
                    if (w.ProcessID != 0 && w.ProcessID != aNotProcess && w.Visible &&
                        fX.Viewable(xcb_window_t(w.Handle)) && Covers(xcb_window_t(w.Handle))) {
                        found = xcb_window_t(w.Handle);
                        aPid = w.ProcessID;
                        if (!fPids.contains(aPid))
                            fPids.append(aPid);
                    }
                return found != 0;
            },
            c_StartMs);
        return found;
    }

    // Where aWindow stands on the screen, in the root's coordinates; empty when it is gone.
    QRect Place(xcb_window_t aWindow) const {
        xcb_connection_t* c = fX.Xcb();
        TReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, aWindow), nullptr));
        TReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, aWindow, fX.Root(), 0, 0), nullptr));
        if (!geometry || !at)
            return QRect();
        return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    }
    QRect Screen() const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fX.Xcb())).data;
        return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    }
    bool Covers(xcb_window_t aWindow) const { return Place(aWindow).contains(Screen()); }
    // The height of the screen that the window manager gives to maximised windows.
    int WorkAreaHeight() const { return int(fX.Cardinals(fX.Root(), "_NET_WORKAREA").value(3)); }

    // Whether someone else holds the keyboard and the pointer: the test cannot take them.
    bool InputHeldElsewhere() const {
        xcb_connection_t* c = fX.Xcb();
        TReply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
            c, xcb_grab_keyboard(c, 0, fX.Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        TReply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
            c,
            xcb_grab_pointer(c, 0, fX.Root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr));
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return keyboard && pointer && keyboard->status == XCB_GRAB_STATUS_ALREADY_GRABBED &&
               pointer->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }
    bool WaitInputHeld(bool aHeld) {
        return WaitUntil([&] { return InputHeldElsewhere() == aHeld; });
    }

    // Window aAbove is stacked above aBelow.
    bool StackedAbove(xcb_window_t aAbove, xcb_window_t aBelow) const {
        const QList<uint32_t> stack = fX.Cardinals(fX.Root(), "_NET_CLIENT_LIST_STACKING");
        return stack.contains(aBelow) && stack.indexOf(aAbove) > stack.indexOf(aBelow);
    }

    // The window of the root that holds aWindow: its frame, or itself when it has none.
    xcb_window_t TopLevel(xcb_window_t aWindow) const {
        xcb_connection_t* c = fX.Xcb();
        for (int depth = 0; depth < 8; ++depth) {
            TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, aWindow), nullptr));
            if (!tree || tree->parent == XCB_NONE)
                return XCB_NONE;
            if (tree->parent == fX.Root())
                return aWindow;
            aWindow = tree->parent;
        }
        return XCB_NONE;
    }
    // The window on top of all others that can be seen on the screen, as the X server stacks them
    // (the window manager keeps a window of its own mapped outside the screen).
    xcb_window_t TopmostMapped() const {
        xcb_connection_t* c = fX.Xcb();
        TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, fX.Root()), nullptr));
        if (!tree)
            return XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
            TReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                Place(children[i]).intersects(Screen()))
                return children[i];
        }
        return XCB_NONE;
    }
    // aWindow is seen above every other window: the topmost mapped one, and the last the window
    // manager lists.
    bool OnTop(xcb_window_t aWindow) const {
        const QList<uint32_t> stacking = fX.Cardinals(fX.Root(), "_NET_CLIENT_LIST_STACKING");
        return aWindow != XCB_NONE && TopLevel(aWindow) == TopmostMapped() && !stacking.isEmpty() &&
               stacking.last() == aWindow;
    }
    // The notice titled aTitle of the program aPid (the window manager adds the program's name to
    // the title), once shown.
    xcb_window_t Notice(qint64 aPid, const QString& aTitle) {
        xcb_window_t found = XCB_NONE;
        WaitUntil(
            [&] {
                QList<TZRVWindowInfo> windows;
                Windows().TopLevelWindows(windows);
                for (const TZRVWindowInfo& w : windows)
                    if (w.ProcessID == aPid && w.Caption.startsWith(aTitle) &&
                        fX.Viewable(xcb_window_t(w.Handle)))
                        found = xcb_window_t(w.Handle);
                return found != XCB_NONE;
            },
            c_StartMs);
        return found;
    }

    bool Ready() {
        return WaitUntil([this] { return Slot() && Slot()->Ready(); }, c_StartMs);
    }

    // The customer types the ticket's code on the lock screen: the logged-in panel shows.
    ::testing::AssertionResult LogIn(xcb_window_t aLock) {
        // Keys reach the program's widgets once its window has the focus, not merely the grab.
        if (!WaitUntil([&] { return fX.ActiveWindow() == aLock; }, c_StartMs))
            return ::testing::AssertionFailure() << "the lock screen never had the focus";
        // Keys typed while the program is still settling may be lost, as a customer's would: the
        // code is then typed again over what arrived.
        bool in = false;
        for (int attempt = 0; attempt < 3 && !in; ++attempt)
            in = fX.Key(QStringLiteral("ctrl+a")) &&
                 fX.Run(QStringLiteral("xdotool"),
                        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), c_Code}) &&
                 fX.Key(QStringLiteral("Return")) &&
                 WaitUntil([this] { return Slot()->UserConnection()->Connected(); }, c_StartMs / 4);
        if (!in)
            return ::testing::AssertionFailure() << "the ticket typed three times did not log in";
        return ::testing::AssertionSuccess();
    }

    // The customer logs in, then opens the session from the logged-in panel; the lock screen goes.
    ::testing::AssertionResult OpenSession(xcb_window_t aLock) {
        if (::testing::AssertionResult in = LogIn(aLock); !in)
            return in;
        // The logged-in panel puts the focus on its open button once it shows, which may come after
        // the server's answer: the key is pressed again while the session is not open.
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt)
            open =
                fX.Key(QStringLiteral("space")) &&
                WaitUntil([this] { return Slot()->UserConnection()->Session()->Openned(); }, c_StartMs / 4);
        if (!open)
            return ::testing::AssertionFailure() << "the session did not open";
        if (!WaitUntil([&] { return !fX.Viewable(aLock); }))
            return ::testing::AssertionFailure() << "the lock screen stayed";
        return ::testing::AssertionSuccess();
    }

    // The files the process has mapped, its libraries among them.
    static QStringList Mapped(qint64 aPid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(aPid));
        QStringList files;
        if (!maps.open(QIODevice::ReadOnly))
            return files;
        for (const QByteArray& line : maps.readAll().split('\n'))
            if (const qsizetype at = line.indexOf('/'); at >= 0)
                files << QString::fromLocal8Bit(line.mid(at));
        files.removeDuplicates();
        return files;
    }
    // A graphics driver is mapped: Mesa's GLX or EGL front, or one of its DRI or Vulkan drivers.
    static QStringList GraphicsDrivers(qint64 aPid) {
        static const QRegularExpression driver(
            QStringLiteral("(_dri\\.so|/libGLX_mesa\\.|/libEGL_mesa\\.|/libgallium|/libvulkan_)"));
        return Mapped(aPid).filter(driver);
    }

    // The token of the session the program keeps in its settings, empty when none.
    static QString StoredToken() {
        QString stored = TZRVClientConfig().getStoredSession();
        if (stored.isEmpty() || !TZRVCrypt().Decrypt(stored))
            return QString();
        TStringList lines;
        lines.SetText(stored);
        return lines.Values(QStringLiteral("SessionToken"));
    }

    zrvtest::TempRegistry fRegistry;
    zrvtest::TempDataDir fData;
    QTemporaryDir fDir;
    QString fServerOutput;
    QTextStream fServerOut{&fServerOutput};
    std::unique_ptr<TZRVServerHost> fHost;
    QProcess fSupervisor;
    QProcess fClient;
    QList<qint64> fPids;
};

TEST_F(ClientProcess, KilledWithASessionRunningItComesBackLockedAndHandsTheSessionBack) {
    StartSupervised();
    qint64 first = 0;
    const xcb_window_t lock = LockWindow(first);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(WaitInputHeld(true)); // the customer's keys reach the lock screen from now on
    ASSERT_TRUE(Ready());
    ASSERT_TRUE(OpenSession(lock));
    QString token;
    ASSERT_TRUE(WaitUntil([&] { return !(token = StoredToken()).isEmpty(); })) << qPrintable(fServerOutput);
    ASSERT_TRUE(Db().ReadSession(token));

    QElapsedTimer back;
    back.start();
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    qint64 second = 0;
    const xcb_window_t again = LockWindow(second, first);
    ASSERT_NE(again, 0u) << "the program did not come back";
    EXPECT_TRUE(WaitInputHeld(true));
    RecordProperty("back_locked_ms", int(back.elapsed()));
    std::printf("back locked after %lld ms\n", static_cast<long long>(back.elapsed()));

    // Its first link hands the session to the server, which writes what was used and ends it: the
    // ticket is free to log in again.
    EXPECT_TRUE(WaitUntil([&] { return !Db().ReadSession(token); }, c_StartMs));
    EXPECT_TRUE(WaitUntil([] { return StoredToken().isEmpty(); }));
    EXPECT_TRUE(fX.Viewable(again));
    EXPECT_FALSE(Slot()->UserConnection()->Connected());
    EXPECT_EQ(fSupervisor.state(), QProcess::Running);
}

TEST_F(ClientProcess, QuitSignalsFromOutsideEndOnlyTheProgramTriedInAWindow) {
    // In a window, the program is being tried: the signal ends it normally.
    StartClient(true);
    ASSERT_TRUE(Ready());
    ASSERT_EQ(::kill(pid_t(fClient.processId()), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([this] { return fClient.state() == QProcess::NotRunning; }, c_StartMs));
    EXPECT_EQ(fClient.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fClient.exitCode(), 0);

    // Locking the PC, it refuses them all and keeps the screen and the input.
    StartClient();
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(WaitInputHeld(true));
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ASSERT_EQ(::kill(pid_t(pid), signal), 0);
    zrvtest::RunEventsFor(300);
    EXPECT_EQ(fClient.state(), QProcess::Running);
    EXPECT_TRUE(fX.Viewable(lock));
    EXPECT_TRUE(Covers(lock));
    EXPECT_TRUE(InputHeldElsewhere());
}

TEST_F(ClientProcess, TheLockScreenCoversTheScreenHoldsTheInputAndComesBackAboveAFullScreenWindow) {
    StartClient();
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    EXPECT_TRUE(WaitInputHeld(true));
    ASSERT_TRUE(Ready());
    ASSERT_TRUE(OpenSession(lock));
    EXPECT_TRUE(WaitInputHeld(false));

    // The customer's game goes full screen; the session ends from the counter.
    const xcb_window_t game = fX.OwnWindow(QStringLiteral("Jeu"), zrvtest::TXSession::wsFullScreen);
    ASSERT_TRUE(WaitUntil([&] {
        return StackedAbove(game, lock) ||
               !fX.Cardinals(fX.Root(), "_NET_CLIENT_LIST_STACKING").contains(lock);
    }));
    Slot()->CommandCloseUserSession();
    ASSERT_TRUE(WaitUntil([&] { return fX.Viewable(lock); }, c_StartMs));
    EXPECT_TRUE(WaitUntil([&] { return StackedAbove(lock, game); }));
    EXPECT_TRUE(Covers(lock));
    EXPECT_TRUE(WaitInputHeld(true));
}

// The program's notices while the PC is locked show above the lock screen, also after the lock
// screen has taken the focus back from another window and raised itself.
TEST_F(ClientProcess, NoticesShowAboveTheLockScreen) {
    StartClient();
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(Ready());
    const xcb_window_t ready = Notice(pid, QStringLiteral("Client tikora manager"));
    ASSERT_NE(ready, 0u) << "the notice of the server's link never showed";
    EXPECT_TRUE(WaitUntil([&] { return OnTop(ready); }))
        << "the notice is under " << std::hex << TopmostMapped();

    const xcb_window_t other = fX.OwnWindow(QStringLiteral("Autre"));
    ASSERT_TRUE(WaitUntil([&] { return fX.ActiveWindow() == lock && StackedAbove(lock, other); }, c_StartMs));
    EXPECT_TRUE(OnTop(ready));

    ASSERT_TRUE(LogIn(lock));
    ASSERT_TRUE(Slot()->SendClientMessage(QStringLiteral("Le café ferme dans dix minutes")));
    const xcb_window_t message = Notice(pid, QStringLiteral("Message du serveur"));
    ASSERT_NE(message, 0u) << "the server's message never showed";
    EXPECT_TRUE(WaitUntil([&] { return OnTop(message); }))
        << "the message is under " << std::hex << TopmostMapped();
    EXPECT_TRUE(fX.Viewable(lock));
}

// The advertisement page is a window of the program's own, laid over the logged-in panel's place
// for it and above the lock screen, and the customer sees the page there.
TEST_F(ClientProcess, TheAdvertisementPageShowsOverTheLoggedInPanel) {
    QFile page(fData.Path() + QStringLiteral("/Client.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body style='margin:0;background:#00ff00'></body></html>");
    page.close();
    StartClient(false, {QStringLiteral("showbrowser")});
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(Ready());
    ASSERT_TRUE(LogIn(lock));

    // The page's window, once the window manager has put it above the lock screen; looked up afresh
    // each time, since the panel may lay itself out again while it settles.
    const auto advertWindow = [&] {
        QList<TZRVWindowInfo> windows;
        Windows().TopLevelWindows(windows);
        for (const TZRVWindowInfo& w : windows)
            if (w.ProcessID == pid && xcb_window_t(w.Owner) == lock && fX.Viewable(xcb_window_t(w.Handle)) &&
                StackedAbove(xcb_window_t(w.Handle), lock))
                return xcb_window_t(w.Handle);
        return xcb_window_t(0);
    };
    ASSERT_TRUE(WaitUntil([&] { return advertWindow() != 0; }, c_StartMs));
    EXPECT_TRUE(fX.Viewable(lock));
    EXPECT_TRUE(WaitInputHeld(true));

    // The screen shows the page's colour in the middle of a window of a sensible size.
    xcb_connection_t* c = fX.Xcb();
    const auto middle = [&]() -> uint32_t {
        const QRect place = Place(advertWindow());
        if (place.width() <= 100 || place.height() <= 100)
            return ~0u;
        TReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, fX.Root(), int16_t(place.center().x()),
                          int16_t(place.center().y()), 1, 1, ~0u),
            nullptr));
        uint32_t pixel = 0;
        if (image && xcb_get_image_data_length(image.get()) >= 4)
            std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
        return pixel & 0xffffffu;
    };
    EXPECT_TRUE(WaitUntil([&] { return middle() == 0x00ff00u; }, c_StartMs)) << std::hex << middle();
    // The page is the one thing drawn through OpenGL.
    EXPECT_FALSE(GraphicsDrivers(pid).isEmpty());
}

// Locked for a minute, then counting down with a video advertisement in its bar, the program draws
// without OpenGL: it never loads a graphics driver.
TEST_F(ClientProcess, LockedAndCountingDownWithAVideoItLoadsNoGraphicsDriver) {
    const QString ads = fData.Path() + QStringLiteral("/ADS");
    ASSERT_TRUE(QDir().mkpath(ads));
    QFile video(ads + QStringLiteral("/film.webm"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write(zrvtest::TinyWebm());
    video.close();
    StartClient();
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(Ready());
    // The lock screen's day: its clock, its caret and the restrictions' checks run meanwhile.
    zrvtest::RunEventsFor(60000);
    // The customer's mouse wakes the lock screen from its idle screen saver.
    ASSERT_TRUE(fX.Run(QStringLiteral("xdotool"),
                       {QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")}));
    EXPECT_EQ(GraphicsDrivers(pid), QStringList());

    ASSERT_TRUE(OpenSession(lock));
    // The video plays once its decoder is loaded, and for a while after.
    const auto decoding = [&] { return !Mapped(pid).filter(QStringLiteral("libvpx")).isEmpty(); };
    ASSERT_TRUE(WaitUntil(decoding, c_StartMs)) << qPrintable(Mapped(pid).join(u'\n'));
    zrvtest::RunEventsFor(3000);
    EXPECT_TRUE(Slot()->UserConnection()->Session()->Openned());
    EXPECT_EQ(GraphicsDrivers(pid), QStringList());
}

// The session's bar keeps its strip at the bottom of the screen: a maximised window stops above
// it, and gets the whole screen back once the session ends.
TEST_F(ClientProcess, AMaximisedWindowLeavesTheBarVisibleUntilTheSessionEnds) {
    StartClient();
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(Ready());
    const int height = Screen().height(), bar = 33;
    ASSERT_EQ(WorkAreaHeight(), height);
    ASSERT_TRUE(OpenSession(lock));

    xcb_window_t barWindow = 0;
    ASSERT_TRUE(WaitUntil([&] {
        QList<TZRVWindowInfo> windows;
        Windows().TopLevelWindows(windows);
        for (const TZRVWindowInfo& w : windows)
            if (w.ProcessID == pid && fX.Viewable(xcb_window_t(w.Handle)) &&
                Place(xcb_window_t(w.Handle)) == QRect(0, height - bar, Screen().width(), bar))
                barWindow = xcb_window_t(w.Handle);
        return barWindow != 0;
    }));
    EXPECT_TRUE(WaitUntil([&] { return WorkAreaHeight() == height - bar; }));

    const xcb_window_t browser = fX.OwnWindow(QStringLiteral("Navigateur"), zrvtest::TXSession::wsMaximized);
    EXPECT_TRUE(WaitUntil([&] {
        const QRect place = Place(browser);
        return place.height() > height / 2 && place.bottom() < height - bar &&
               place.bottom() > height - bar - 10;
    })) << Place(browser).bottom();
    EXPECT_TRUE(StackedAbove(barWindow, browser));
    EXPECT_TRUE(fX.Viewable(barWindow));

    Slot()->CommandCloseUserSession();
    EXPECT_TRUE(WaitUntil([&] { return WorkAreaHeight() == height; }, c_StartMs));
    EXPECT_TRUE(WaitUntil([&] { return Place(browser).bottom() >= height - bar; }))
        << Place(browser).bottom();
}

// The desktop's own bottom panel stays in sight: the session's bar sits on top of it, at the bottom
// of the work area, and keeps its own strip above the panel's.
TEST_F(ClientProcess, TheBarSitsAboveTheDesktopsOwnBottomPanel) {
    const int height = Screen().height(), width = Screen().width(), panel = 30, bar = 33;
    const std::unique_ptr<zrvtest::TProbe> desktopPanel =
        fX.Probe({QStringLiteral("--type"), QStringLiteral("dock"), QStringLiteral("--strut-bottom"),
                  QString::number(panel), QStringLiteral("--geometry"),
                  QStringLiteral("%1x%2+0+%3").arg(width).arg(panel).arg(height - panel)});
    ASSERT_NE(desktopPanel->Window(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return WorkAreaHeight() == height - panel; }));
    StartClient();
    qint64 pid = 0;
    const xcb_window_t lock = LockWindow(pid);
    ASSERT_NE(lock, 0u);
    ASSERT_TRUE(Ready());
    ASSERT_TRUE(OpenSession(lock));

    const QRect above(0, height - panel - bar, width, bar);
    xcb_window_t barWindow = 0;
    EXPECT_TRUE(WaitUntil([&] {
        QList<TZRVWindowInfo> windows;
        Windows().TopLevelWindows(windows);
        for (const TZRVWindowInfo& w : windows)
            if (w.ProcessID == pid && fX.Viewable(xcb_window_t(w.Handle)) &&
                Place(xcb_window_t(w.Handle)) == above)
                barWindow = xcb_window_t(w.Handle);
        return barWindow != 0;
    })) << "no bar of the program at the panel's top";
    EXPECT_EQ(fX.Cardinals(barWindow, "_NET_WM_STRUT_PARTIAL").value(3), uint32_t(panel + bar));
    EXPECT_EQ(fX.Cardinals(barWindow, "_NET_WM_STRUT").value(3), uint32_t(panel + bar));
    EXPECT_TRUE(WaitUntil([&] { return WorkAreaHeight() == height - panel - bar; })) << WorkAreaHeight();
    EXPECT_TRUE(fX.Viewable(desktopPanel->Window()));
}

} // namespace

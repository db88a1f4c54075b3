// The lock screen's own behaviour: an ordinary window when tried on one's own desktop, the idle
// screen saver, the background pictures, the extra logo and the status line's life.

#include "ClientTestFixture.h"

#include "ZRVRegistry.h"

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>

using namespace zrvtest;

namespace {

// Writes a solid image of the given size, in the format Qt picks from the file extension. The
// slide show tests tell the pictures apart by their widths.
bool SavePicture(const QString& aFile, QSize aSize) {
    QImage picture(aSize, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    return picture.save(aFile);
}

using LockScreen = ClientTest;

TEST_F(LockScreen, InAnOrdinaryWindowNothingIsGrabbedLockedOrInstalled) {
    // This start must leave the window an ordinary one. The lines below check that nothing is kept
    // on top, no input is grabbed, every restriction stays off and no autostart entry is written.
    StartClient({}, true);
    ASSERT_TRUE(Lock().isVisible());
    EXPECT_FALSE(Lock().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(FakePlatform().FakeDesktop().InputGrabbed());
    const TZRVFakeRestrictions& restrictions = FakePlatform().FakeRestrictions();
    EXPECT_TRUE(restrictions.DesktopVisible());
    EXPECT_TRUE(restrictions.ShellTrayVisible());
    EXPECT_TRUE(restrictions.StartMenuEnabled());
    EXPECT_TRUE(restrictions.FastTaskSwitchEnabled());
    EXPECT_TRUE(restrictions.TaskManagerEnabled());
    EXPECT_FALSE(QFile::exists(fDir.filePath(QStringLiteral("config/autostart/zrv2_client.desktop"))));
    // Ending the program must not end the desktop session: the fake session records no End( call.
    fProgram.reset();
    EXPECT_TRUE(FakePlatform().FakeSession().Calls().filter(QStringLiteral("End(")).isEmpty());
}

TEST_F(LockScreen, TheKeysGoWhereTheCustomerCarriesOn) {
    StartServer();
    AddTicket(QStringLiteral("TICKET10"), 3600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    // The focus follows the tab on show: the ticket code on the ticket tab and the account name on
    // the account tab.
    EXPECT_EQ(Lock().focusWidget(), Child<QLineEdit>(Lock(), "LabeledEditTicketCode"));
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    EXPECT_EQ(Lock().focusWidget(), Child<QLineEdit>(Lock(), "LabeledEditAccountName"));
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetTicketOpenning"));
    EXPECT_EQ(Lock().focusWidget(), Child<QLineEdit>(Lock(), "LabeledEditTicketCode"));

    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET10")));
    // Once logged in, the keys go to the session button. When the server closes the connection,
    // they come back to the ticket code field.
    EXPECT_EQ(Lock().focusWidget(), Child<QPushButton>(Lock(), "ButtonOpenSession"));
    ASSERT_TRUE(WaitUntil([this] { return Slot() && Slot()->UserConnection()->Connected(); }));
    Slot()->CommandCloseUserConnection();
    ASSERT_TRUE(WaitUntil([this] { return !User()->Connected(); }));
    EXPECT_EQ(Lock().focusWidget(), Child<QLineEdit>(Lock(), "LabeledEditTicketCode"));
}

// The customer who wakes it types where he was typing before.
TEST_F(LockScreen, TheIdleScreenSaverLeavesOnlyTheBackgroundAndGivesTheKeysBackWhenItEnds) {
    StartClient();
    Child<QLineEdit>(Lock(), "LabeledEditTicketCode")->setFocus();
    ASSERT_EQ(Lock().focusWidget(), Child<QLineEdit>(Lock(), "LabeledEditTicketCode"));
    // The interval is set before ResetMyScreenSaver so the restarted timer fires after 30 ms and
    // the saver starts almost at once.
    Child<QTimer>(Lock(), "TimerMyScreenSaver")->setInterval(30);
    Lock().ResetMyScreenSaver();
    ASSERT_TRUE(WaitUntil([this] { return !Child<QTabWidget>(Lock(), "PageControl")->isVisible(); }));
    EXPECT_FALSE(Child<QFrame>(Lock(), "PanelInfos")->isVisible());
    EXPECT_TRUE(Child<QLabel>(Lock(), "ImageBkg")->isVisible());

    // sendEvent delivers the move at once to the background picture, so the checks after it need
    // no wait.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(Child<QLabel>(Lock(), "ImageBkg"), &move);
    EXPECT_TRUE(Child<QTabWidget>(Lock(), "PageControl")->isVisible());
    EXPECT_TRUE(Child<QFrame>(Lock(), "PanelInfos")->isVisible());
    // The saver timer runs again after waking, so the saver can come back after the next idle
    // spell.
    EXPECT_TRUE(Child<QTimer>(Lock(), "TimerMyScreenSaver")->isActive());
    EXPECT_EQ(Lock().focusWidget(), Child<QLineEdit>(Lock(), "LabeledEditTicketCode"));
}

TEST_F(LockScreen, TheBackgroundIsASlideShowOfThePicturesFolderOrOnePicture) {
    const QString folder = fData.File(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(SavePicture(folder + QStringLiteral("/a.bmp"), QSize(20, 10)));
    ASSERT_TRUE(SavePicture(folder + QStringLiteral("/b.jpg"), QSize(30, 10)));
    // Extensions are taken as the café's installer writes them: exactly.
    ASSERT_TRUE(SavePicture(folder + QStringLiteral("/c.BMP"), QSize(40, 10)));
    // d.png is in the folder but not in Pictures(), and neither is c.BMP. The slide show takes
    // only a.bmp and b.jpg. d.png is used later as the single picture.
    ASSERT_TRUE(SavePicture(folder + QStringLiteral("/d.png"), QSize(50, 10)));
    TZRVClientConfig config;
    config.SetDiaporamaDelay(40);
    StartClient();
    EXPECT_EQ(Lock().Pictures(),
              QStringList({folder + QStringLiteral("/a.bmp"), folder + QStringLiteral("/b.jpg")}));
    // The configured delay of 40 becomes the timer interval unchanged.
    EXPECT_EQ(Child<QTimer>(Lock(), "TimerChangePicture")->interval(), 40);
    EXPECT_EQ(Child<QLabel>(Lock(), "ImageBkg")->pixmap().width(), 20);
    // The pictures follow one another and the first comes back after the last.
    QList<int> shown;
    // A width is recorded only when it differs from the last one, so several polls of the same
    // picture count once. Reaching 20, 30, 20 shows the first picture coming back after the second
    // and last.
    EXPECT_TRUE(WaitUntil([&] {
        const int width = Child<QLabel>(Lock(), "ImageBkg")->pixmap().width();
        if (shown.isEmpty() || shown.last() != width)
            shown << width;
        return shown.size() >= 3;
    }));
    EXPECT_EQ(shown.mid(0, 3), QList<int>({20, 30, 20}));

    // In mode 0 with a single file, InitPictureList shows d.png, 50 wide, and stops the picture
    // timer.
    config.SetBackgroundMode(0);
    config.SetSingleImageFile(folder + QStringLiteral("/d.png"));
    Lock().InitPictureList();
    EXPECT_EQ(Child<QLabel>(Lock(), "ImageBkg")->pixmap().width(), 50);
    EXPECT_FALSE(Child<QTimer>(Lock(), "TimerChangePicture")->isActive());
}

TEST_F(LockScreen, WithoutPicturesTheSlideShowChangesNothing) {
    StartClient();
    EXPECT_TRUE(Lock().Pictures().isEmpty());
    // With no pictures, the timer keeps an interval of 1000 and the background stays without a
    // pixmap.
    EXPECT_EQ(Child<QTimer>(Lock(), "TimerChangePicture")->interval(), 1000);
    EXPECT_TRUE(Child<QLabel>(Lock(), "ImageBkg")->pixmap().isNull());
}

TEST_F(LockScreen, TheExtraLogoShowsWhenTheInstallationHasOne) {
    StartServer();
    StartClient();
    ASSERT_TRUE(WaitReady());
    // The logo is read when the form activates. It stays empty until additional.png exists and
    // FormActivate runs again.
    EXPECT_TRUE(Child<QLabel>(Lock(), "img_additional_logo")->pixmap().isNull());
    ASSERT_TRUE(SavePicture(fData.File(QStringLiteral("additional.png")), QSize(64, 32)));
    Lock().FormActivate();
    EXPECT_EQ(Child<QLabel>(Lock(), "img_additional_logo")->pixmap().size(), QSize(64, 32));
}

// The second message comes halfway through the first one's time; the line is looked at once that
// time is over. Timers end in the order of their deadlines, however late the machine runs them.
TEST_F(LockScreen, AMessageStaysItsTimeAfterTheLastOne) {
    StartClientOffline();
    // With 100 the steps are: "un" at 0, "deux" at 50, a look at 125, and clearing due at 150. The
    // first message's deadline at 100 must not clear "deux".
    const int time = 100;
    Child<QTimer>(Lock(), "TimerClearInfos")->setInterval(time);
    Lock().ShowInfo(QStringLiteral("un"), ZRVColor::Yellow, 12);
    QTimer::singleShot(time / 2, &Lock(),
                       [this] { Lock().ShowInfo(QStringLiteral("deux"), ZRVColor::Lime, 10); });
    QString seen;
    QTimer::singleShot(time + time / 4, &Lock(), [&] {
        seen = QStringLiteral("%1 %2 %3").arg(Info(), InfoColor().name()).arg(InfoSize());
    });
    ASSERT_TRUE(WaitUntil([&] { return !seen.isEmpty(); }));
    // Lime shows as Qt::green. The size shows 14 although 10 was asked, as the next test also
    // finds 14 or more for smaller sizes.
    EXPECT_EQ(seen.toStdString(), "deux " + QColor(Qt::green).name().toStdString() + " 14");
    EXPECT_TRUE(WaitUntil([this] { return Info().isEmpty(); }));
}

// Messages are read from the customer's chair, and the login buttons stay where the customer aims
// as messages come and go.
TEST_F(LockScreen, TheLoginButtonsStayInPlaceAsStatusMessagesComeAndGo) {
    StartClientOffline();
    auto* info = Child<QLabel>(Lock(), "LabelInfos");
    const auto places = [this] {
        // Pending layout requests are handled first, so the positions reflect the text just shown.
        // They are mapped into the lock screen's coordinates.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QList<QPoint> where;
        for (const char* button : {"ButtonOpenTicket", "ButtonOpenAccount"})
            where << Child<QPushButton>(Lock(), button)->mapTo(&Lock(), QPoint(0, 0));
        return where;
    };
    // The baseline positions are taken with an empty status line.
    info->clear();
    const QList<QPoint> empty = places();
    Lock().ShowInfo(QStringLiteral("Opération de recharge en cours\r\nVeuillez patienter"), ZRVColor::Yellow,
                    10);
    EXPECT_EQ(places(), empty);
    EXPECT_GE(InfoSize(), 14);
    Lock().ShowInfo(QStringLiteral("Connecté au serveur, authentification en cours ..."), ZRVColor::Lime, 8);
    EXPECT_EQ(places(), empty);
    EXPECT_GE(InfoSize(), 14);
    // The second of the two lines shows whole.
    EXPECT_GE(info->height(), 2 * QFontMetrics(info->font()).lineSpacing());
    // An interval of 1 clears the last message quickly, so the positions can be checked once the
    // line is empty again.
    Child<QTimer>(Lock(), "TimerClearInfos")->setInterval(1);
    Lock().ShowInfo(QStringLiteral("Mot de passe incorrect"), ZRVColor::Red, 14);
    ASSERT_TRUE(WaitUntil([this] { return Info().isEmpty(); }));
    EXPECT_EQ(places(), empty);
}

} // namespace

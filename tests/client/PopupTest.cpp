// Notices: shown above everything, each with its identifier, closing after their time-out, by
// their button, or all at once.

#include "Popup.h"

#include "ClientUtils.h"
#include "KLocalizerOnFly.h"
#include "PrjConst.h"

#include "ZRVCommon.h"
#include "ZRVFunctions.h"

#include "support/EventLoop.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace PrjConst;
using namespace zrvtest;

namespace {

class Notices : public ::testing::Test {
protected:
    // Puts back the shared notice state that tests change. Owner, open notices and the length of a
    // time-out second are global to the notice code, so a test that sets them would otherwise leak
    // into the next one.
    void TearDown() override {
        SetPopupOwner(nullptr);
        ResetPopups();
        SetPopupSecond(1000);
    }
    // Builds a notice with a fixed title and a 16-point bold red font, so the checks on the
    // label's font and colour have known values. A time-out of 0 keeps the notice up until it is
    // closed, as the second test shows.
    static TZRVPopupInfos Infos(const QString& aMessage, int aTimeOut, int aButtons = 0) {
        TZRVPopupInfos infos;
        infos.Title = QStringLiteral("Client tikora manager");
        infos.Msg = aMessage;
        infos.FontSize = 16;
        infos.FontBold = true;
        infos.FontColor = ZRVColor::Red;
        infos.TimeOut = aTimeOut;
        infos.Buttons = aButtons;
        return infos;
    }
};

// Identifiers start above 0 and grow with each notice, so the second one shown gets a larger
// identifier than the first.
TEST_F(Notices, EachHasItsIdentifierAndAllCloseAtOnce) {
    const int first = Popup(Infos(QStringLiteral("un"), 0));
    const int second = Popup(Infos(QStringLiteral("deux"), 0));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    ASSERT_EQ(Popups().size(), 2);
    // The first entry of Popups() is the first notice shown.
    const TfrmPopup* shown = Popups().first();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(shown->LabelMsg()->text(), QStringLiteral("un"));
    EXPECT_EQ(shown->LabelMsg()->font().pointSize(), 16);
    EXPECT_TRUE(shown->LabelMsg()->font().bold());
    EXPECT_EQ(TextColor(shown->LabelMsg()), QColor(Qt::red));
    // Stacked upwards, never over one another.
    EXPECT_LT(Popups().at(1)->geometry().bottom(), shown->geometry().top());

    // A single call closes every open notice and empties the list.
    ResetPopups();
    EXPECT_TRUE(Popups().isEmpty());
}

TEST_F(Notices, ANoticeGoesAfterItsTimeOutOrByItsButton) {
    // Each second of time-out now lasts 10 ms, so the timed notice below closes in 3 × 10 = 30 ms
    // instead of 3 s.
    SetPopupSecond(10);
    // Its identifier is not kept: it is only needed for it to close by itself.
    Popup(Infos(QStringLiteral("bientôt"), 3));
    int pressed = 0;
    // The third argument, 7, comes back to the callback as aCallbackId, alongside the notice's own
    // identifier and the pressed button.
    const int withButton = Popup(
        Infos(QStringLiteral("bouton"), 0, 1),
        [&](int aID, int aButton, int aCallbackId) {
            EXPECT_EQ(aButton, 1);
            EXPECT_EQ(aCallbackId, 7);
            pressed = aID;
        },
        7);
    // The time-out times the second set above: 3 × 10 = 30 ms on the close timer.
    EXPECT_EQ(Popups().first()->TimerClose()->interval(), 30);
    // Polls until the timed notice has gone. The notice with a button has a time-out of 0, so it
    // stays.
    EXPECT_TRUE(WaitUntil([] { return Popups().size() == 1; }));
    EXPECT_EQ(Popups().first()->Infos().Msg, QStringLiteral("bouton"));
    // Clicking the close button runs the callback with the pressed button, 1, and removes the last
    // notice.
    QTest::mouseClick(Popups().first()->findChild<QToolButton*>(QStringLiteral("ButtonClose")),
                      Qt::LeftButton);
    EXPECT_EQ(pressed, withButton);
    EXPECT_TRUE(Popups().isEmpty());
}

// While the owner (the lock screen) is shown the notices belong to its window, which the window
// manager keeps them above; those shown before it go above it when it shows.
TEST_F(Notices, TheyBelongToTheOwnerWhileItIsShown) {
    // The owner exists but is not shown yet, so notices shown now get no transient parent.
    QWidget lock;
    SetPopupOwner(&lock);
    Popup(Infos(QStringLiteral("sans verrou"), 0));
    const QPointer<TfrmPopup> early = Popups().first();
    EXPECT_EQ(early->windowHandle()->transientParent(), nullptr);

    lock.show();
    const auto owner = [](const TfrmPopup* aPopup) { return aPopup->windowHandle()->transientParent(); };
    // Polled rather than checked at once: the earlier notice is handed to the owner's window only
    // after the owner has shown.
    EXPECT_TRUE(WaitUntil([&] { return owner(early) == lock.windowHandle(); }));
    EXPECT_TRUE(early->isVisible());
    // A notice created while the owner is visible belongs to its window from the start.
    Popup(Infos(QStringLiteral("verrou"), 0));
    EXPECT_EQ(owner(Popups().last()), lock.windowHandle());

    lock.hide();
    // With the owner hidden again, new notices have no owner.
    Popup(Infos(QStringLiteral("session"), 0));
    EXPECT_EQ(owner(Popups().last()), nullptr);
}

// The program's notices in the language shown now, with the longest values they carry: title,
// message, font size, bold.
struct TNoticeText {
    QString Title;
    QString Msg;
    // Point size, passed to the notice as FontSize.
    int Size;
    bool Bold;
};
// Each call runs Tr, so it must be called after the language switch to get that language's texts.
// The credit warnings go through CreditFormatted twice: 5 × 60 = 300 for a short value and 999 ×
// 3600 + 59 × 60 + 59 = 3,599,999 for the longest one. The server message is fixed text and is not
// translated.
QList<TNoticeText> NoticeTexts() {
    const QString title = QString::fromLatin1(c_NoticeTitle);
    return {
        {title, Tr(c_CreditFixed), 16, true},
        {title, Tr(c_NoticeReady), 12, true},
        {title, Tr(c_CreditAdded), 16, true},
        {title, Tr(c_NoticeAccountCreated).arg(QStringLiteral("jean-christophe.delacroix-martin")), 14, true},
        {title, Tr(c_NoticeAccountUpdated), 14, true},
        {title, Tr(c_NoticeCreditWarning).arg(CreditFormatted(5 * 60)), 12, true},
        {title, Tr(c_NoticeCreditWarning).arg(CreditFormatted(999 * 3600 + 59 * 60 + 59)), 12, true},
        {c_DTZRV2, Tr(c_NoticeEndRefused), 12, true},
        {title, Tr(c_NoticePassword).arg(QStringLiteral("UnePhraseDePasseBienLongue2026xyz")), 12, true},
        {Tr(c_NoticeServerMessage),
         QStringLiteral(
             "Le café ferme ce soir à 22 heures : pensez à enregistrer vos documents sur votre clé "
             "USB avant la fin de votre session. Nos tarifs d'été sont sur "
             "https://www.cafe-de-la-gare.example.fr/tarifs/ete-2026/postes-internet.html"),
         10, false},
    };
}

// The notice shows all of its texts: the box each text takes, wrapped at its label's width, fits
// in the label, each label in the notice, and the notice on the screen.
::testing::AssertionResult HoldsItsText(const TfrmPopup& aNotice) {
    for (const QLabel* label : {aNotice.LabelTitle(), aNotice.LabelMsg()}) {
        // contentsRect leaves out the label's margins: this is the room the text really has.
        const QRect room = label->contentsRect();
        // A height of 100000 leaves the height open. Wrapping at the label's width then gives the
        // height the text needs, with the label's own horizontal alignment kept.
        const QRect text =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, room.width(), 100000),
                              int(label->alignment() & Qt::AlignHorizontal_Mask) | Qt::TextWordWrap,
                              label->text());
        if (text.width() > room.width() || text.height() > room.height())
            return ::testing::AssertionFailure()
                   << "\"" << label->text().toStdString() << "\" takes " << text.width() << "x"
                   << text.height() << " in a label of " << room.width() << "x" << room.height();
        // rect() is the notice in its own coordinates, the same coordinates as the label's
        // geometry.
        if (!aNotice.rect().contains(label->geometry()))
            return ::testing::AssertionFailure()
                   << "\"" << label->text().toStdString() << "\" is cut by the notice";
    }
    // The available geometry leaves out the screen areas the desktop reserves, so a notice under a
    // panel counts as leaving the screen.
    const QRect screen = aNotice.screen()->availableGeometry();
    if (!screen.contains(aNotice.geometry()))
        return ::testing::AssertionFailure()
               << "the notice of \"" << aNotice.Infos().Msg.toStdString() << "\" leaves the screen";
    return ::testing::AssertionSuccess();
}

// Every notice, in French and in English, on the screen the test runs on.
TEST_F(Notices, EveryNoticeHoldsItsTextOnThisScreen) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // This line is read by the screen-size test to confirm which screen the run had.
    std::printf("notices on a screen of %dx%d\n", screen->size().width(), screen->size().height());
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("en")}) {
        // Switching may fail; the run stops rather than checking notices in the wrong language.
        ASSERT_TRUE(TKLocalizerOnFly::SwitchToExt(language));
        for (const TNoticeText& text : NoticeTexts()) {
            // Uses a button, 1, so the notice has its close button and is measured with it.
            TZRVPopupInfos infos = Infos(text.Msg, 0, 1);
            infos.Title = text.Title;
            infos.FontSize = text.Size;
            infos.FontBold = text.Bold;
            ASSERT_GT(Popup(infos), 0);
            EXPECT_TRUE(HoldsItsText(*Popups().last())) << qPrintable(language);
            // Closing each notice before the next keeps every notice alone, in the same first
            // place on the screen.
            ResetPopups();
        }
    }
    // Puts back the source language for the tests that follow; its result is not checked.
    TKLocalizerOnFly::SwitchToExt(TKLocalizerOnFly::SourceLanguage());
}

// The same on the screens of the café's workstations, each in a run of its own on a screen of that
// size.
TEST(NoticeScreens, EveryNoticeHoldsItsTextAt1024x768And1920x1080) {
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        // The directory and the config file in it are removed when each turn of the loop ends.
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("screen.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Describes a single screen for the offscreen platform: the given size at 0,0, at 96 DPI
        // with a device pixel ratio of 1, so each run gets exactly that screen.
        config.write(QStringLiteral(R"({"screens": [{"name": "zrv", "x": 0, "y": 0, "width": %1, "height": %2,
                                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                         .arg(size.width())
                         .arg(size.height())
                         .toUtf8());
        config.close();
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the child's offscreen platform at the file written above.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config.fileName());
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test program again with only the on-this-screen test selected.
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=Notices.EveryNoticeHoldsItsTextOnThisScreen")});
        // The child gets 60 s. Past that the assertion fails and the loop stops.
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << qPrintable(output);
        // Proves the child really had the configured size, not the host's screen.
        EXPECT_TRUE(output.contains(
            QStringLiteral("notices on a screen of %1x%2").arg(size.width()).arg(size.height())))
            << qPrintable(output);
        // Proves the filter matched exactly one test and that test passed, not that nothing ran.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
    }
}

} // namespace

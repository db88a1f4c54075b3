// Notices: shown above everything, each with its identifier, closing after their time-out, by
// their button, or all at once.

#include "Popup.h"

#include "ClientUtils.h"

#include "support/EventLoop.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zrvtest;

namespace {

class Notices : public ::testing::Test {
protected:
    void TearDown() override {
        SetPopupOwner(nullptr);
        ResetPopups();
        SetPopupSecond(1000);
    }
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

TEST_F(Notices, EachHasItsIdentifierAndAllCloseAtOnce) {
    const int first = Popup(Infos(QStringLiteral("un"), 0));
    const int second = Popup(Infos(QStringLiteral("deux"), 0));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    ASSERT_EQ(Popups().size(), 2);
    const TfrmPopup* shown = Popups().first();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(shown->LabelMsg()->text(), QStringLiteral("un"));
    EXPECT_EQ(shown->LabelMsg()->font().pointSize(), 16);
    EXPECT_TRUE(shown->LabelMsg()->font().bold());
    EXPECT_EQ(TextColor(shown->LabelMsg()), QColor(Qt::red));
    // Stacked upwards, never over one another.
    EXPECT_LT(Popups().at(1)->geometry().bottom(), shown->geometry().top());

    ResetPopups();
    EXPECT_TRUE(Popups().isEmpty());
}

TEST_F(Notices, ANoticeGoesAfterItsTimeOutOrByItsButton) {
    SetPopupSecond(10);
    Popup(Infos(QStringLiteral("bientôt"), 3));
    int pressed = 0;
    const int withButton = Popup(
        Infos(QStringLiteral("bouton"), 0, 1),
        [&](int aID, int aButton, int aCallbackId) {
            EXPECT_EQ(aButton, 1);
            EXPECT_EQ(aCallbackId, 7);
            pressed = aID;
        },
        7);
    EXPECT_EQ(Popups().first()->TimerClose()->interval(), 30);
    EXPECT_TRUE(WaitUntil([] { return Popups().size() == 1; }));
    EXPECT_EQ(Popups().first()->Infos().Msg, QStringLiteral("bouton"));
    QTest::mouseClick(Popups().first()->findChild<QToolButton*>(QStringLiteral("ButtonClose")),
                      Qt::LeftButton);
    EXPECT_EQ(pressed, withButton);
    EXPECT_TRUE(Popups().isEmpty());
}

// While the owner (the lock screen) is shown the notices belong to its window, which the window
// manager keeps them above; they follow it as it hides and shows again.
TEST_F(Notices, TheyBelongToTheOwnerWhileItIsShown) {
    QWidget lock;
    SetPopupOwner(&lock);
    Popup(Infos(QStringLiteral("sans verrou"), 0));
    const QPointer<TfrmPopup> early = Popups().first();
    EXPECT_EQ(early->windowHandle()->transientParent(), nullptr);

    lock.show();
    const auto owner = [](const TfrmPopup* aPopup) { return aPopup->windowHandle()->transientParent(); };
    EXPECT_TRUE(WaitUntil([&] { return owner(early) == lock.windowHandle(); }));
    EXPECT_TRUE(early->isVisible());
    Popup(Infos(QStringLiteral("verrou"), 0));
    EXPECT_EQ(owner(Popups().last()), lock.windowHandle());

    lock.hide();
    EXPECT_TRUE(WaitUntil([&] {
        return Popups().size() == 2 && owner(Popups().first()) == nullptr &&
               owner(Popups().last()) == nullptr;
    }));
}

} // namespace

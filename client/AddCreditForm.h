#pragma once
// The credit dialog: a customer in session tops up the credit with a reload code. The server's
// answer reaches the main controller, which hides the dialog on success and resets it on failure.

#include "ClientUtils.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class TZRVClientConnection;

class TfrmAddCredit : public QDialog {
    Q_OBJECT
public:
    // aConnection: the link to the server, which outlives the dialog.
    explicit TfrmAddCredit(TZRVClientConnection& aConnection, QWidget* aParent = nullptr);
    ~TfrmAddCredit() override;

    // Back to idle: code emptied, blinking stopped, the button enabled again.
    void Reset();

    // The room the window manager's title bar takes beside the title: icon and buttons.
    static constexpr int c_TitleBarRoom = 120;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;

private:
    void ButtonExecuteClick();
    // Wide enough for the whole title as the window manager shows it.
    void FitTitle();

    // Each has its member's name as its object name.
    QLineEdit* LabeledEditReloadCode;
    QPushButton* ButtonExecute;
    QPushButton* ButtonCancel;
    QLabel* LabelExecuting;
    QTimer* TimerBlink;

    TZRVClientConnection& fConnection;
    TZRVFormTexts fTexts;
};

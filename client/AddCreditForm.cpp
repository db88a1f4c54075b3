/*
 * A dialog where the user types a reload code and sends it to the open session's AddCredit through
 * the shared connection. After a send, the Execute button stays disabled and the executing label
 * blinks until the dialog is shown again, because each show calls Reset. Captions are registered
 * with fTexts once and reapplied on a language change, and the minimum width is then refitted to
 * the new title.
 */
#include "AddCreditForm.h"

#include "PrjConst.h"

#include "ZRVClientConnection.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

using namespace PrjConst;

TfrmAddCredit::TfrmAddCredit(TZRVClientConnection& aConnection, QWidget* aParent)
    : QDialog(aParent), LabeledEditReloadCode(new QLineEdit(this)), ButtonExecute(new QPushButton(this)),
      ButtonCancel(new QPushButton(this)), LabelExecuting(new QLabel(this)), TimerBlink(new QTimer(this)),
      fConnection(aConnection) {
    setObjectName(QStringLiteral("frmAddCredit"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("LabeledEditReloadCodeLabel"));
    label->setBuddy(LabeledEditReloadCode);
    LabeledEditReloadCode->setObjectName(QStringLiteral("LabeledEditReloadCode"));
    LabeledEditReloadCode->setMaxLength(20);
    ButtonExecute->setObjectName(QStringLiteral("ButtonExecute"));
    // Pressing Enter in the code field triggers Execute.
    ButtonExecute->setDefault(true);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    LabelExecuting->setObjectName(QStringLiteral("LabelExecuting"));
    LabelExecuting->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(LabeledEditReloadCode);
    layout->addLayout(ButtonRow({ButtonExecute, ButtonCancel}));
    layout->addWidget(LabelExecuting);

    fTexts.Title(this, c_AddCreditCaption);
    fTexts.Text(label, c_ReloadCode);
    fTexts.Text(ButtonExecute, c_ButtonExecute);
    fTexts.Text(ButtonCancel, c_ButtonCancelDialog);
    fTexts.Text(LabelExecuting, c_Executing);

    TimerBlink->setObjectName(QStringLiteral("TimerBlink"));
    TimerBlink->setInterval(500);
    // Toggling every 500 ms makes the label blink; Reset stops it and hides the label.
    connect(TimerBlink, &QTimer::timeout, this,
            [this] { LabelExecuting->setVisible(!LabelExecuting->isVisible()); });
    connect(ButtonExecute, &QPushButton::clicked, this, Guarded([this](bool) { ButtonExecuteClick(); }));
    // Cancelling only closes: a request already sent still gets its answer.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after fTexts.Title so that the measured title is the translated one.
    FitTitle();
}

TfrmAddCredit::~TfrmAddCredit() = default;

void TfrmAddCredit::Reset() {
    LabeledEditReloadCode->clear();
    TimerBlink->stop();
    LabelExecuting->hide();
    ButtonExecute->setEnabled(true);
}

void TfrmAddCredit::showEvent(QShowEvent* aEvent) {
    // Reopening the dialog clears the previous code and any pending state.
    Reset();
    QDialog::showEvent(aEvent);
}

void TfrmAddCredit::changeEvent(QEvent* aEvent) {
    if (aEvent->type() == QEvent::LanguageChange) {
        fTexts.Apply();
        FitTitle();
    }
    QDialog::changeEvent(aEvent);
}

// The window manager shows the title followed by the program's name, in a bold face.
void TfrmAddCredit::FitTitle() {
    QFont bold = font();
    bold.setBold(true);
    const QString shown =
        windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    // For example, a title and name 300 pixels wide in bold give a minimum of 300 plus
    // c_TitleBarRoom.
    setMinimumWidth(QFontMetrics(bold).horizontalAdvance(shown) + c_TitleBarRoom);
}

void TfrmAddCredit::ButtonExecuteClick() {
    const QString code = LabeledEditReloadCode->text();
    if (code.isEmpty()) {
        // An empty code sends nothing.
        ShowMessage(this, QMessageBox::Warning, windowTitle(), Tr(c_WrongReloadCode));
        return;
    }
    try {
        fConnection.UserConnection()->Session()->AddCredit(code);
        // These run only if AddCredit returned, so a thrown error leaves the button usable.
        ButtonExecute->setEnabled(false);
        LabelExecuting->show();
        TimerBlink->start();
    } catch (const EZRVError& e) {
        ShowMessage(this, QMessageBox::Warning, windowTitle(), e.Message());
        ButtonExecute->setEnabled(true);
    }
}

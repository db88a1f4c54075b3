/*
 * Lets the user set the server address and port a workstation connects to, plus an optional
 * enrolment code. The constructor builds the form, fills address and port from TZRVClientConfig
 * and routes OK through Guarded to ButtonOkClick. SetupClientConnection creates the dialog, shows
 * it centred and returns at once; the dialog deletes itself on close. ButtonOkClick checks the
 * fields, writes the config, stores any code, emits Saved and accepts, while Warn keeps the dialog
 * open on bad input.
 */
#include "SetupClientConnectionForm.h"

#include "PrjConst.h"

#include "ClientUtils.h"
#include "ZRVClientConfig.h"
#include "ZRVErrorLogger.h"
#include "ZRVLinkConfig.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace PrjConst;

TfrmSetupClientConnection::TfrmSetupClientConnection(QWidget* aParent, TZRVErrorLogger* aLogger)
    : QDialog(aParent), LabeledEditServerAddress(new QLineEdit(this)),
      LabeledEditServerPort(new QLineEdit(this)), LabeledEditEnrolmentCode(new QLineEdit(this)),
      ButtonOk(new QPushButton(this)), ButtonCancel(new QPushButton(this)),
      ZRVClientConfig(new TZRVClientConfig(this)) {
    setObjectName(QStringLiteral("frmSetupClientConnection"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    ZRVClientConfig->SetErrorLogger(aLogger);
    LabeledEditServerAddress->setObjectName(QStringLiteral("LabeledEditServerAddress"));
    LabeledEditServerPort->setObjectName(QStringLiteral("LabeledEditServerPort"));
    LabeledEditEnrolmentCode->setObjectName(QStringLiteral("LabeledEditEnrolmentCode"));
    // Typed or pasted text beyond 32 characters is cut off by the field itself.
    LabeledEditEnrolmentCode->setMaxLength(32);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto* fields = new QFormLayout;
    AddLabeledRow(fields, LabeledEditServerAddress, fTexts, c_ServerAddressBox);
    AddLabeledRow(fields, LabeledEditServerPort, fTexts, c_ServerPortBox);
    AddLabeledRow(fields, LabeledEditEnrolmentCode, fTexts, c_EnrolmentCodeBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(ButtonRow({ButtonOk, ButtonCancel}));

    fTexts.Title(this, c_ServerConnectionCaption);
    fTexts.Text(ButtonOk, c_ButtonOk);
    fTexts.Text(ButtonCancel, c_ButtonCancelDialog);

    // Only address and port are read back; the enrolment code field always starts empty.
    LabeledEditServerAddress->setText(ZRVClientConfig->ServerAddress());
    LabeledEditServerPort->setText(QString::number(ZRVClientConfig->ServerPort()));
    connect(ButtonOk, &QPushButton::clicked, this, Guarded([this] { ButtonOkClick(); }));
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The caller does not wait for the user; accepted values arrive through the Saved signal.
TfrmSetupClientConnection* TfrmSetupClientConnection::SetupClientConnection(QWidget* aParent,
                                                                            TZRVErrorLogger* aLogger) {
    auto* dialog = new TfrmSetupClientConnection(aParent, aLogger);
    ShowCentred(dialog);
    return dialog;
}

// Only the registered captions are re-translated; what the user typed stays.
void TfrmSetupClientConnection::changeEvent(QEvent* aEvent) {
    if (aEvent->type() == QEvent::LanguageChange)
        fTexts.Apply();
    QDialog::changeEvent(aEvent);
}

// Nothing is written unless both values are sound: a workstation with a wrong address or port
// would never reach its server.
void TfrmSetupClientConnection::ButtonOkClick() {
    const QString address = LabeledEditServerAddress->text().trimmed();
    if (address.isEmpty())
        return Warn(c_ServerAddressRequired, LabeledEditServerAddress);
    bool isNumber = false;
    // For example, "8080" gives 8080 and passes, "0" and "70000" fail the range, and "80a" fails
    // because isNumber comes back false.
    const int port = LabeledEditServerPort->text().trimmed().toInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535)
        return Warn(c_WrongServerPort, LabeledEditServerPort);
    // Address and port are written only after both checks pass, so a rejected port never leaves a
    // new address half-saved.
    ZRVClientConfig->SetServerAddress(address);
    ZRVClientConfig->SetServerPort(port);
    // Kept until the next link enrols with it.
    if (const QString code = LabeledEditEnrolmentCode->text().trimmed(); !code.isEmpty())
        TZRVLinkConfig().SetEnrolmentCode(code);
    emit Saved(address, port);
    accept();
}

// Warn returns void, which lets callers write "return Warn(...)" to stop on the first bad field.
void TfrmSetupClientConnection::Warn(const char* aText, QLineEdit* aField) {
    ShowMessage(this, QMessageBox::Warning, windowTitle(), Tr(aText));
    aField->setFocus();
}

/*
 * Lists the local accounts kept by the account store, shows the selected one read-only, and lets
 * the user add a new account or delete the selected one. Refresh reads each stored account by its
 * index from 1 into fItems, which runs parallel to the list's rows and keeps each account's stored
 * index, so deletion goes by stored index and not by row. SetEditing switches between browsing and
 * typing a new account; Reset returns to browsing and runs at construction, on every show, on
 * Cancel, after a save and after a delete. Execute makes a new dialog each time, and it deletes
 * itself when closed.
 */
#include "LocalAccountsForm.h"

#include "PrjConst.h"

#include "ClientUtils.h"
#include "ZRVErrorLogger.h"
#include "ZRVLocalAccount.h"
#include "ZRVUserAccount.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <tuple>

using namespace PrjConst;

TfrmLocalAccounts::TfrmLocalAccounts(QWidget* aParent, TZRVErrorLogger* aLogger)
    : QDialog(aParent), ListBoxLocalAccounts(new QListWidget(this)),
      LabeledEditAccountName(new QLineEdit(this)), LabeledEditAccountPassword(new QLineEdit(this)),
      LabeledEditFirstName(new QLineEdit(this)), LabeledEditSecondName(new QLineEdit(this)),
      ButtonNew(new QPushButton(this)), ButtonSave(new QPushButton(this)),
      ButtonDelete(new QPushButton(this)), ButtonCancel(new QPushButton(this)),
      ButtonClose(new QPushButton(this)), ZRVLocalAccount(new TZRVLocalAccount(this)) {
    setObjectName(QStringLiteral("frmLocalAccounts"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // With WA_DeleteOnClose Qt deletes the dialog once it is closed, so the pointer Execute
    // returns must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    ZRVLocalAccount->SetErrorLogger(aLogger);
    ListBoxLocalAccounts->setObjectName(QStringLiteral("ListBoxLocalAccounts"));
    // The filter sits on the viewport because a list view's mouse events arrive there; eventFilter
    // turns them into the list's click.
    ListBoxLocalAccounts->viewport()->installEventFilter(this);
    LabeledEditAccountPassword->setEchoMode(QLineEdit::Password);

    auto* fields = new QFormLayout;
    // Each entry gives an edit, its object name and the caption key passed with fTexts to
    // AddLabeledRow.
    const std::tuple<QLineEdit*, const char*, const char*> captions[] = {
        {LabeledEditAccountName, "LabeledEditAccountName", c_LocalAccountName},
        {LabeledEditAccountPassword, "LabeledEditAccountPassword", c_LocalAccountPassword},
        {LabeledEditFirstName, "LabeledEditFirstName", c_LocalFirstName},
        {LabeledEditSecondName, "LabeledEditSecondName", c_LocalSecondName}};
    for (const auto& [edit, name, caption] : captions) {
        edit->setObjectName(QString::fromLatin1(name));
        AddLabeledRow(fields, edit, fTexts, caption);
    }

    auto* buttons = new QVBoxLayout;
    const std::tuple<QPushButton*, const char*, const char*> commands[] = {
        {ButtonNew, "ButtonNew", c_ButtonNew},
        {ButtonSave, "ButtonSave", c_ButtonSave},
        {ButtonDelete, "ButtonDelete", c_ButtonDelete},
        {ButtonCancel, "ButtonCancel", c_ButtonCancelDialog},
        {ButtonClose, "ButtonClose", c_ButtonClose}};
    for (const auto& [button, name, caption] : commands) {
        button->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, none of these buttons becomes the default that Enter in an edit
        // would press.
        button->setAutoDefault(false);
        fTexts.Text(button, caption);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ListBoxLocalAccounts);
    layout->addLayout(right, 1);
    layout->addLayout(buttons);
    fTexts.Title(this, c_LocalAccountsCaption);

    // Keyboard moves also show the account; clear() emits this with row -1, and ShowAccount
    // ignores the resulting null, so the fields stay as they were.
    connect(ListBoxLocalAccounts, &QListWidget::currentRowChanged, this,
            [this] { ShowAccount(SelectedItem()); });
    connect(ButtonNew, &QPushButton::clicked, this, Guarded([this] { ButtonNewClick(); }));
    connect(ButtonSave, &QPushButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
    connect(ButtonDelete, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteClick(); }));
    // Cancel only leaves editing and empties the fields; the store is not touched.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { Reset(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::close);
    Reset();
}

TfrmLocalAccounts::~TfrmLocalAccounts() = default;

TfrmLocalAccounts* TfrmLocalAccounts::Execute(QWidget* aParent, TZRVErrorLogger* aLogger) {
    auto* dialog = new TfrmLocalAccounts(aParent, aLogger);
    ShowCentred(dialog);
    return dialog;
}

void TfrmLocalAccounts::showEvent(QShowEvent* aEvent) {
    // Every show starts in browsing mode with the list read again from the store.
    Reset();
    Guarded([this] { Refresh(); })();
    QDialog::showEvent(aEvent);
}

void TfrmLocalAccounts::changeEvent(QEvent* aEvent) {
    if (aEvent->type() == QEvent::LanguageChange)
        fTexts.Apply();
    QDialog::changeEvent(aEvent);
}

// A click anywhere in the list, on an item or not, is the list's click.
bool TfrmLocalAccounts::eventFilter(QObject* aObject, QEvent* aEvent) {
    // The list is disabled while editing, so clicks then are ignored.
    if (aObject == ListBoxLocalAccounts->viewport() && aEvent->type() == QEvent::MouseButtonRelease &&
        ListBoxLocalAccounts->isEnabled())
        ListBoxLocalAccountsClick();
    // The base result is returned so the release still reaches the viewport.
    return QDialog::eventFilter(aObject, aEvent);
}

// ---------------------------------------------------------------------------------------------
// The list

void TfrmLocalAccounts::Refresh() {
    // Hidden while it is rebuilt, so it is not repainted for each row.
    ListBoxLocalAccounts->hide();
    ListBoxLocalAccounts->clear();
    fItems.clear();
    const int count = ZRVLocalAccount->GetCount();
    // Stored indexes run from 1 to GetCount. With a count of 3 and account 2 damaged, the rows are
    // accounts 1 and 3 and fItems holds indexes 1 and 3, so row 1 stands for stored index 3.
    for (int index = 1; index <= count; ++index) {
        auto account = std::make_unique<TZRVUserAccount>();
        try {
            account->LoadFromBuffer(ZRVLocalAccount->GetAccount(index));
        } catch (const EConvertError& e) {
            // A damaged value is left out; the other accounts keep their stored places.
            ZRVLocalAccount->LogError(e.Message(), QStringLiteral("LocalAccountsForm"),
                                      QStringLiteral("TfrmLocalAccounts.Refresh"),
                                      QStringLiteral("LOG-CONTINUE"));
            continue;
        }
        AddItem(index, std::move(account));
    }
    ListBoxLocalAccounts->show();
}

// The row and the fItems entry are added together, so row n of the list is always fItems[n].
void TfrmLocalAccounts::AddItem(int aIndex, std::unique_ptr<TZRVUserAccount> aAccount) {
    ListBoxLocalAccounts->addItem(aAccount->AccountName());
    fItems.push_back({aIndex, std::move(aAccount)});
}

const TfrmLocalAccounts::TItem* TfrmLocalAccounts::SelectedItem() const {
    const int row = ListBoxLocalAccounts->currentRow();
    // A current row with nothing selected counts as no selection, as does a row beyond fItems.
    if (row < 0 || row >= int(fItems.size()) || ListBoxLocalAccounts->selectedItems().isEmpty())
        return nullptr;
    return &fItems[size_t(row)];
}

void TfrmLocalAccounts::ShowAccount(const TItem* aItem) {
    if (!aItem)
        return;
    LabeledEditAccountName->setText(aItem->Account->AccountName());
    LabeledEditAccountPassword->setText(aItem->Account->AccountPassword());
    LabeledEditFirstName->setText(aItem->Account->FirstName());
    LabeledEditSecondName->setText(aItem->Account->SecondName());
}

void TfrmLocalAccounts::ListBoxLocalAccountsClick() {
    const TItem* item = SelectedItem();
    if (!item)
        return Warn(c_NoLocalAccountSelected, ListBoxLocalAccounts);
    ShowAccount(item);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmLocalAccounts::Reset() {
    SetEditing(false);
}

void TfrmLocalAccounts::ButtonNewClick() {
    SetEditing(true);
    LabeledEditAccountName->setFocus();
}

// Browsing shows the stored accounts read-only; editing types a new one, the list out of reach.
void TfrmLocalAccounts::SetEditing(bool aEditing) {
    // The fields are emptied in both modes: entering editing starts blank, and leaving it drops
    // whatever was typed.
    for (QLineEdit* field :
         {LabeledEditAccountName, LabeledEditAccountPassword, LabeledEditFirstName, LabeledEditSecondName}) {
        field->clear();
        field->setReadOnly(!aEditing);
    }
    ButtonNew->setVisible(!aEditing);
    ButtonDelete->setVisible(!aEditing);
    ButtonSave->setVisible(aEditing);
    ButtonCancel->setVisible(aEditing);
    ListBoxLocalAccounts->setEnabled(!aEditing);
}

void TfrmLocalAccounts::ButtonSaveClick() {
    const QString name = LabeledEditAccountName->text();
    if (name.isEmpty())
        return Warn(c_LocalNameRequired, LabeledEditAccountName);
    if (LabeledEditAccountPassword->text().isEmpty())
        return Warn(c_LocalPasswordRequired, LabeledEditAccountPassword);
    // Names are compared without case against the accounts in the list, so "Admin" and "admin"
    // clash.
    for (const TItem& item : fItems)
        if (item.Account->AccountName().compare(name, Qt::CaseInsensitive) == 0)
            return Warn(c_LocalNameUsed, LabeledEditAccountPassword);

    auto account = std::make_unique<TZRVUserAccount>();
    account->SetAccountName(name);
    account->SetAccountPassword(LabeledEditAccountPassword->text());
    account->SetFirstName(LabeledEditFirstName->text());
    account->SetSecondName(LabeledEditSecondName->text());
    // A local account never runs out: the session counts up.
    account->Group()->SetIncrementalCredit(true);
    account->Group()->SetAuthorisations({urInfiniteCredit});
    account->SetCreationDate(Now());
    account->SetActive(true);
    account->SetDaysAllowed(-1);
    // AddAccount returns the new stored index; zero or less means failure, and then nothing joins
    // the list and the form stays in editing.
    const int index = ZRVLocalAccount->AddAccount(account.get());
    if (index <= 0)
        return Warn(c_OperationFailed, nullptr);
    // The new account is appended with its returned index instead of reloading the whole store.
    AddItem(index, std::move(account));
    Reset();
    ShowMessage(this, QMessageBox::Information, windowTitle(), Tr(c_LocalAccountAdded));
}

void TfrmLocalAccounts::ButtonDeleteClick() {
    const TItem* item = SelectedItem();
    if (!item)
        return Warn(c_NoLocalAccountSelected, ListBoxLocalAccounts);
    auto* box = ShowMessage(this, QMessageBox::Question, windowTitle(), Tr(c_ConfirmOperation));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    // The answer comes later, so the stored index is captured by value rather than the item
    // pointer, which a Refresh before the answer would leave dangling.
    connect(box, &QMessageBox::buttonClicked, this,
            Guarded([this, box, index = item->Index](QAbstractButton* aButton) {
                if (box->standardButton(aButton) == QMessageBox::Yes)
                    DeleteAccount(index);
            }));
}

void TfrmLocalAccounts::DeleteAccount(int aIndex) {
    // After the delete the list is rebuilt from the store rather than edited in place, so each
    // row's stored index is read afresh.
    ZRVLocalAccount->DeleteAccount(aIndex);
    Reset();
    Refresh();
    ShowMessage(this, QMessageBox::Information, windowTitle(), Tr(c_LocalAccountDeleted));
}

void TfrmLocalAccounts::Warn(const char* aText, QWidget* aFocus) {
    // Focus goes to aFocus after the message, so the user lands on the field or list that needs
    // attention.
    ShowMessage(this, QMessageBox::Warning, windowTitle(), Tr(aText));
    if (aFocus)
        aFocus->setFocus();
}

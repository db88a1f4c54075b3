// The small dialogs: the workstation's own accounts managed in their dialog and used on the lock
// screen, a message to the employee at the server (and from the server to the customer), and the
// server connection setup.

#include "ClientTestFixture.h"

#include "LocalAccountsForm.h"
#include "SendMessageForm.h"
#include "SetupClientConnectionForm.h"

#include "ZRVLocalAccount.h"
#include "ZRVUserAccount.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>

using namespace zrvtest;

namespace {

class SmallDialogs : public ClientTest {
protected:
    // The employee deletes the account shown and says yes.
    void ConfirmDeletion(TfrmLocalAccounts* aDialog) {
        // The helper asserts, so a failure returns only from the helper. Callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        Click(aDialog->ButtonDelete);
        ASSERT_TRUE(Box());
        Box()->button(QMessageBox::Yes)->click();
        EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Compte local définitivement supprimé")});
    }

    // Writes straight to the workstation's store, before the client starts, so the dialog finds
    // the account when it opens. AddAccount must return a positive value.
    static void StoreLocal(const QString& aName, const QString& aPassword) {
        TZRVUserAccount account;
        account.SetAccountName(aName);
        account.SetAccountPassword(aPassword);
        account.Group()->SetAuthorisations({urInfiniteCredit});
        ASSERT_GT(TZRVLocalAccount().AddAccount(&account), 0);
    }

    // Store indexes start at 1: index 1 is the first account stored.
    static QString Stored(int aIndex) {
        TZRVUserAccount account;
        account.LoadFromBuffer(TZRVLocalAccount().GetAccount(aIndex));
        return account.AccountName();
    }

    // Returns the rows in list order, which the tests compare with the store's order.
    static QStringList Names(const TfrmLocalAccounts* aDialog) {
        QStringList names;
        for (int i = 0; i < aDialog->ListBoxLocalAccounts->count(); ++i)
            names << aDialog->ListBoxLocalAccounts->item(i)->text();
        return names;
    }

    // Returns name, password, first name and second name. QStringList(4), four empty strings,
    // means all four fields are cleared.
    static QStringList Fields(const TfrmLocalAccounts* aDialog) {
        return {aDialog->LabeledEditAccountName->text(), aDialog->LabeledEditAccountPassword->text(),
                aDialog->LabeledEditFirstName->text(), aDialog->LabeledEditSecondName->text()};
    }

    static void ClickList(TfrmLocalAccounts* aDialog, int aRow) {
        QListWidget* list = aDialog->ListBoxLocalAccounts;
        // A negative row clicks 4 pixels in from the viewport's bottom-left corner. In these tests
        // that point lies below the last row, so no account is hit.
        const QPoint where = aRow < 0 ? QPoint(4, list->viewport()->height() - 4)
                                      : list->visualItemRect(list->item(aRow)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
    }

    // Fields not given come back from value() as empty strings, so a short list leaves the later
    // edits blank.
    void TypeNew(TfrmLocalAccounts* aDialog, const QStringList& aFields) {
        Click(aDialog->ButtonNew);
        Type(aDialog->LabeledEditAccountName, aFields.value(0));
        Type(aDialog->LabeledEditAccountPassword, aFields.value(1));
        Type(aDialog->LabeledEditFirstName, aFields.value(2));
        Type(aDialog->LabeledEditSecondName, aFields.value(3));
        Click(aDialog->ButtonSave);
    }

    void CloseDialog(QDialog* aDialog) {
        QPointer<QDialog> dialog(aDialog);
        dialog->close();
        // Delivers the pending deferred deletions. The guarded pointer turning null then shows the
        // dialog deleted itself when closed, and aDialog must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
};

TEST_F(SmallDialogs, LocalAccountsCreatedInTheDialogOpenASessionWithoutTheServer) {
    StartClientOffline();
    // Execute returns the dialog already shown and modal.
    TfrmLocalAccounts* dialog = TfrmLocalAccounts::Execute(&Main(), Main().ZRVErrorLogger);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Comptes locaux"));
    EXPECT_EQ(Names(dialog), QStringList());
    // While browsing, the edits are read-only.
    EXPECT_TRUE(dialog->LabeledEditAccountName->isReadOnly());
    EXPECT_EQ(dialog->LabeledEditAccountPassword->echoMode(), QLineEdit::Password);

    TypeNew(dialog, {QStringLiteral("caisse"), QStringLiteral("pw1"), QStringLiteral("Martin"),
                     QStringLiteral("Paul")});
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Nouveau compte local ajouté")});
    // Only a name and a password: first and second names stay empty.
    TypeNew(dialog, {QStringLiteral("gerant"), QStringLiteral("pw2")});
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Nouveau compte local ajouté")});
    EXPECT_EQ(Names(dialog), (QStringList{QStringLiteral("caisse"), QStringLiteral("gerant")}));
    // Back to browsing after each addition.
    EXPECT_EQ(Fields(dialog), QStringList(4));
    EXPECT_TRUE(dialog->LabeledEditFirstName->isReadOnly());
    EXPECT_TRUE(dialog->ButtonNew->isVisible());
    EXPECT_FALSE(dialog->ButtonSave->isVisible());
    EXPECT_TRUE(dialog->ListBoxLocalAccounts->isEnabled());

    // Reads the store afresh, after the dialog's writes.
    TZRVLocalAccount store;
    ASSERT_EQ(store.GetCount(), 2);
    TZRVUserAccount stored;
    stored.LoadFromBuffer(store.GetAccount(1));
    EXPECT_EQ(stored.AccountName(), QStringLiteral("caisse"));
    EXPECT_EQ(stored.AccountPassword(), QStringLiteral("pw1"));
    EXPECT_EQ(stored.FirstName(), QStringLiteral("Martin"));
    EXPECT_EQ(stored.SecondName(), QStringLiteral("Paul"));
    EXPECT_TRUE(stored.Active());
    // An account created in the dialog gets -1 days allowed, the test clock's date as creation
    // date, incremental credit and only the infinite-credit right.
    EXPECT_EQ(stored.DaysAllowed(), -1);
    EXPECT_EQ(stored.CreationDate(), TestNow());
    EXPECT_TRUE(stored.Group()->IncrementalCredit());
    EXPECT_EQ(stored.Group()->Authorisations(), TZRVUserRights{urInfiniteCredit});

    // Selecting a row fills the four fields from that account and raises no box.
    ClickList(dialog, 0);
    EXPECT_EQ(Fields(dialog), (QStringList{QStringLiteral("caisse"), QStringLiteral("pw1"),
                                           QStringLiteral("Martin"), QStringLiteral("Paul")}));
    EXPECT_EQ(TakeBoxes(), QStringList());
    CloseDialog(dialog);

    // With no server, this login succeeds through the stored account alone and opens a
    // local-account session.
    ASSERT_TRUE(LoginAccount(QStringLiteral("caisse"), QStringLiteral("pw1")));
    EXPECT_EQ(Session()->SessionType(), stLocalAccount);
    EXPECT_EQ(Session()->Account()->FirstName(), QStringLiteral("Martin"));
}

TEST_F(SmallDialogs, LocalAccountsRefuseWhatCannotBeSavedOrDeleted) {
    // Stored before the client starts, so the list holds it at opening.
    StoreLocal(QStringLiteral("caisse"), QStringLiteral("pw1"));
    StartClientOffline();
    TfrmLocalAccounts* dialog = TfrmLocalAccounts::Execute(&Main(), Main().ZRVErrorLogger);
    ASSERT_EQ(Names(dialog), QStringList{QStringLiteral("caisse")});

    // Nothing is selected at opening. Both clicking an empty spot and deleting give the same
    // warning.
    EXPECT_FALSE(dialog->ListBoxLocalAccounts->currentItem());
    ClickList(dialog, -1);
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Aucun compte local n'est sélectionné")});
    Click(dialog->ButtonDelete);
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Aucun compte local n'est sélectionné")});

    // Each case gives the fields typed, the one warning expected and the edit that should get
    // focus. Fields left out are typed as empty.
    const struct {
        QStringList Fields;
        QString Warning;
        QLineEdit* Focus;
    } cases[] = {
        {{QString(), QStringLiteral("pw")},
         QStringLiteral("Nom de compte requis"),
         dialog->LabeledEditAccountName},
        {{QStringLiteral("bob")}, QStringLiteral("Mot de passe requis"), dialog->LabeledEditAccountPassword},
        {{QStringLiteral("CAISSE"), QStringLiteral("pw")},
         QStringLiteral("Nom de compte déjà utilisé"),
         dialog->LabeledEditAccountPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Warning.toStdString());
        TypeNew(dialog, c.Fields);
        EXPECT_EQ(TakeBoxes(), QStringList{c.Warning});
        EXPECT_EQ(dialog->focusWidget(), c.Focus);
        // Still typing the new account, nothing stored.
        EXPECT_TRUE(dialog->ButtonSave->isVisible());
        EXPECT_FALSE(dialog->ListBoxLocalAccounts->isEnabled());
        EXPECT_EQ(TZRVLocalAccount().GetCount(), 1);
        // Cancel leaves the new account and returns to browsing with empty fields.
        Click(dialog->ButtonCancel);
        EXPECT_EQ(Fields(dialog), QStringList(4));
        EXPECT_TRUE(dialog->ButtonNew->isVisible());
    }
}

TEST_F(SmallDialogs, DeletingTheSecondOfThreeLocalAccountsEndsItsLogins) {
    for (const char* name : {"anne", "bruno", "carole"})
        StoreLocal(QString::fromLatin1(name), QStringLiteral("pw"));
    StartClientOffline();
    TfrmLocalAccounts* dialog = TfrmLocalAccounts::Execute(&Main(), Main().ZRVErrorLogger);
    ASSERT_EQ(Names(dialog),
              (QStringList{QStringLiteral("anne"), QStringLiteral("bruno"), QStringLiteral("carole")}));

    // Row 1 is the second account, bruno.
    ClickList(dialog, 1);
    EXPECT_EQ(dialog->LabeledEditAccountName->text(), QStringLiteral("bruno"));
    Click(dialog->ButtonDelete);
    QMessageBox* confirm = Box();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), QStringLiteral("Voulez vous vraiment effectuer cette opération"));
    // Answering no leaves all three accounts stored.
    confirm->button(QMessageBox::No)->click();
    EXPECT_EQ(TZRVLocalAccount().GetCount(), 3);
    // Deletes the dismissed box before ConfirmDeletion looks for the next one, so Box() does not
    // find the old box.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_NO_FATAL_FAILURE(ConfirmDeletion(dialog));
    EXPECT_EQ(TZRVLocalAccount().GetCount(), 2);
    // The accounts after the deleted one move down: carole goes from index 3 to 2.
    EXPECT_EQ(Stored(1), QStringLiteral("anne"));
    EXPECT_EQ(Stored(2), QStringLiteral("carole"));
    EXPECT_EQ(Names(dialog), (QStringList{QStringLiteral("anne"), QStringLiteral("carole")}));
    EXPECT_EQ(Fields(dialog), QStringList(4));
    CloseDialog(dialog);

    // With the local account gone, the name goes to the server. The client is offline, so the
    // attempt ends in the communication failure and no user is connected.
    SubmitAccount(QStringLiteral("bruno"), QStringLiteral("pw"));
    EXPECT_TRUE(WaitInfo(QStringLiteral("Communication avec le serveur impossible")));
    EXPECT_FALSE(User()->Connected());
    // The other accounts still log in locally.
    ASSERT_TRUE(LoginAccount(QStringLiteral("carole"), QStringLiteral("pw")));
    EXPECT_EQ(Session()->SessionType(), stLocalAccount);
}

TEST_F(SmallDialogs, ADamagedLocalAccountIsLeftOutAndTheOthersKeepTheirPlaces) {
    for (const char* name : {"anne", "bruno", "carole"})
        StoreLocal(QString::fromLatin1(name), QStringLiteral("pw"));
    // Overwrites the second slot, bruno's, with text that does not load as an account.
    TZRVLocalAccount().UpdateAccount(2, QStringLiteral("not an account"));
    StartClientOffline();
    TfrmLocalAccounts* dialog = TfrmLocalAccounts::Execute(&Main(), Main().ZRVErrorLogger);
    // The damaged slot is left out of the list, so the list has two rows for three stored slots.
    ASSERT_EQ(Names(dialog), (QStringList{QStringLiteral("anne"), QStringLiteral("carole")}));

    // Row 1 is carole at store index 3. Deleting it must remove index 3 and leave the damaged slot
    // at index 2, so list rows keep their own store indexes.
    ClickList(dialog, 1);
    ASSERT_NO_FATAL_FAILURE(ConfirmDeletion(dialog));
    // The account shown was the one deleted.
    EXPECT_EQ(TZRVLocalAccount().GetCount(), 2);
    EXPECT_EQ(Stored(1), QStringLiteral("anne"));
    EXPECT_EQ(TZRVLocalAccount().GetAccount(2), QStringLiteral("not an account"));
    EXPECT_EQ(Names(dialog), QStringList{QStringLiteral("anne")});
}

TEST_F(SmallDialogs, AMessageToTheEmployeeReachesTheServerOnOneLine) {
    StartServer();
    StartClient();
    ASSERT_TRUE(WaitReady());
    // Opens the dialog on the workstation's connection to the server.
    TfrmSendMessage* dialog = TfrmSendMessage::Show(Main().ZRVClientConnection, &Main());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Envoyer un message"));
    EXPECT_EQ(dialog->LabelDestinater->text(), QStringLiteral("L'EMPLOYÉ SUR LE SERVEUR"));
    // Of the 300 typed characters only c_MaxMessage are kept.
    QTest::keyClicks(dialog->MemoMessage, QString(300, u'x'));
    EXPECT_EQ(dialog->MemoMessage->toPlainText(), QString(TfrmSendMessage::c_MaxMessage, u'x'));

    // Guards the dialog to show it deletes itself after a successful send.
    QPointer<TfrmSendMessage> alive(dialog);
    // The line break in the message arrives at the server as a space, on one line.
    dialog->MemoMessage->setPlainText(QStringLiteral("Plus de papier\nà l'imprimante"));
    Click(dialog->ButtonSend);
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Message envoyé")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // Waits on the server's output, where the message appears with that prefix.
    EXPECT_TRUE(WaitUntil([this] {
        return fServerOutput.contains(QStringLiteral(": message: Plus de papier à l'imprimante\n"));
    })) << fServerOutput.toStdString();
}

TEST_F(SmallDialogs, AMessageFromTheServerNamesTheCustomerAndReachesTheWorkstation) {
    StartServer();
    AddAccount(QStringLiteral("jean"), QStringLiteral("Secret42"), 7200);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginAccount(QStringLiteral("jean"), QStringLiteral("Secret42")));
    // Waits until the server's side of the connection has the customer's account session, so the
    // message has someone to name.
    ASSERT_TRUE(
        WaitUntil([this] { return Slot()->UserConnection()->Session()->SessionType() == stAccount; }));

    // Opened from the server's slot, the dialog is addressed to the logged-in customer by name, in
    // capitals.
    TfrmSendMessage* dialog = TfrmSendMessage::Show(Slot());
    EXPECT_EQ(dialog->LabelDestinater->text(), QStringLiteral("DUPONT JEAN"));
    dialog->MemoMessage->setPlainText(QStringLiteral("Fermeture à 22h"));
    Click(dialog->ButtonSend);
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Message envoyé")});
    // Exactly one notice on the workstation shows the message.
    EXPECT_TRUE(WaitUntil([this] { return NoticesSaying(QStringLiteral("Fermeture à 22h")) == 1; }));
}

TEST_F(SmallDialogs, AMessageThatCannotLeaveStaysInTheDialog) {
    StartClientOffline();
    // The main controller is not a connection, so Show refuses it with an EZRVError.
    try {
        TfrmSendMessage::Show(&Main());
        ADD_FAILURE() << "the main controller is no connection";
    } catch (const EZRVError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Paramètre incorrect: Object client invalide"));
    }

    // An offline client's connection cannot send: the dialog warns, stays open and keeps the text.
    TfrmSendMessage* dialog = TfrmSendMessage::Show(Main().ZRVClientConnection, &Main());
    dialog->MemoMessage->setPlainText(QStringLiteral("Allo ?"));
    Click(dialog->ButtonSend);
    EXPECT_EQ(TakeBoxes(), QStringList{QStringLiteral("Message non envoyé")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->MemoMessage->toPlainText(), QStringLiteral("Allo ?"));
    Click(dialog->ButtonCancel);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SmallDialogs, TheConnectionSetupWritesOnlyASoundAddressAndPort) {
    // Values written before the dialog opens are the ones it shows.
    TZRVClientConfig config;
    config.SetServerAddress(QStringLiteral("ancien"));
    config.SetServerPort(12345);
    QWidget owner;
    TfrmSetupClientConnection* dialog = TfrmSetupClientConnection::SetupClientConnection(&owner);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->LabeledEditServerAddress->text(), QStringLiteral("ancien"));
    EXPECT_EQ(dialog->LabeledEditServerPort->text(), QStringLiteral("12345"));
    // Counts the Saved signals to show that nothing is saved on refusal.
    QSignalSpy saved(dialog, &TfrmSetupClientConnection::Saved);

    // An address of only spaces is refused, and so is a port that is not a number or falls outside
    // the range 1 to 65535, as 0, 65536 and -80 show.
    const struct {
        QString Address;
        QString Port;
        QString Warning;
    } refused[] = {
        {QStringLiteral("  "), QStringLiteral("12346"),
         QStringLiteral("Nom ou adresse IP du serveur requis")},
        {QStringLiteral("serveur"), QStringLiteral("abc"),
         QStringLiteral("Valeur du port de communication avec le serveur incorrecte")},
        {QStringLiteral("serveur"), QStringLiteral("0"),
         QStringLiteral("Valeur du port de communication avec le serveur incorrecte")},
        {QStringLiteral("serveur"), QStringLiteral("65536"),
         QStringLiteral("Valeur du port de communication avec le serveur incorrecte")},
        {QStringLiteral("serveur"), QStringLiteral("-80"),
         QStringLiteral("Valeur du port de communication avec le serveur incorrecte")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Port.toStdString());
        Type(dialog->LabeledEditServerAddress, c.Address);
        Type(dialog->LabeledEditServerPort, c.Port);
        Click(dialog->ButtonOk);
        EXPECT_EQ(TakeBoxes(), QStringList{c.Warning});
        EXPECT_TRUE(dialog->isVisible());
        // A refusal writes nothing: the old address and port stay in the configuration.
        EXPECT_EQ(config.ServerAddress(), QStringLiteral("ancien"));
        EXPECT_EQ(config.ServerPort(), 12345);
    }
    EXPECT_EQ(saved.count(), 0);

    // The spaces around the address are dropped before it is stored and signalled.
    Type(dialog->LabeledEditServerAddress, QStringLiteral(" 192.168.1.10 "));
    Type(dialog->LabeledEditServerPort, QStringLiteral("12400"));
    Click(dialog->ButtonOk);
    EXPECT_EQ(TakeBoxes(), QStringList());
    EXPECT_EQ(config.ServerAddress(), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(config.ServerPort(), 12400);
    // Saved is emitted once, with the trimmed address and the port as an integer.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0), (QVariantList{QStringLiteral("192.168.1.10"), 12400}));
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace

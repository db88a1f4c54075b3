#include "ClientTestFixture.h"

#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace zrvtest {

void ClientTest::SetUp() {
    // Stopping the clock at TestNow makes dates, expiry labels and the credit countdown checks
    // repeatable. The company details are stored before the server starts, so the handshake
    // carries them to the lock screen.
    TZRVClock::Stop(TestNow());
    TZRVServerConfig server;
    server.SetOthers_CompanyName(QStringLiteral("Café du port"));
    server.SetOthers_CompanyAddress(QStringLiteral("12 quai des Brumes"));
}

void ClientTest::TearDown() {
    // The program goes first so its connection closes while the server is still alive. Popups and
    // message boxes are then closed.
    fProgram.reset();
    ResetPopups();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(window))
            window->close();
    // This runs the deleteLater deletions now, so no widget from this test outlives the server or
    // leaks into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fHost.reset();
}

void ClientTest::StartServer(quint16 aPort) {
    TZRVServeOptions options;
    options.DataBase = fDir.filePath(QStringLiteral("cafe.db"));
    options.LogFile = fDir.filePath(QStringLiteral("server.lgf"));
    options.Port = aPort;
    options.DiscoveryPort = 0;
    options.LinkFolder = fDir.filePath(QStringLiteral("link"));
    if (fClearLink)
        options.ClearLinks = {QStringLiteral("127.0.0.1")};
    fHost = std::make_unique<TZRVServerHost>(options, fServerOut);
    fHost->Start();
    // The actual bound port is read back, so with aPort 0 fPort holds the free port the server
    // took.
    fPort = quint16(fHost->Server()->ServerPort());
    // The owner is created only once per test. Its id is the owner that AddTicket records, and its
    // question is the "manager's own" question the startup test counts.
    if (fOwnerID == 0) {
        TZRVUserAccount owner;
        owner.SetAccountName(QStringLiteral("gerant"));
        owner.SetAccountPassword(QStringLiteral("gerant"));
        owner.SecretQuestion()->SetQuestion(QStringLiteral("Ville natale ?"));
        owner.Group()->SetGroupID(1);
        ASSERT_TRUE(Db().AddAccount(&owner));
        fOwnerID = owner.AccountID();
    }
}

void ClientTest::StartClient(const QStringList& aArguments, bool aWindowed) {
    TZRVClientConfig config;
    config.SetServerAddress(QStringLiteral("127.0.0.1"));
    config.SetServerPort(fPort);
    // The link setting is written before the program is built, so the start reads it.
    TZRVLinkConfig().SetClearLink(fClearLink);
    TZRVStartOptions options;
    options.ExeName = QString::fromLatin1(c_Exe);
    options.Windowed = aWindowed;
    fProgram = std::make_unique<TZRVClientProgram>(aArguments, options, fDir.path());
    // Start returns -1 when the program keeps running. An ASSERT here leaves only StartClient, so
    // the timer lines below are skipped on failure.
    ASSERT_EQ(fProgram->Start(), -1);
    // A 100 ms reconnect interval lets a client started before its server connect quickly.
    Main().TimerConnectTry->setInterval(100);
    Main().ZRVClientConnection->SetReadyDelay(1);
}

void ClientTest::StartClientOffline() {
    StartClient();
    // After the first try, the next attempt is pushed an hour away, so the test sees exactly one
    // failure and its message.
    Main().TimerConnectTry->setInterval(3600000);
    ASSERT_TRUE(WaitInfo(QStringLiteral("Erreur de connection")));
}

bool ClientTest::WaitReady() {
    return WaitUntil([this] {
        // The connection's Ready flag can come before the lamp changes, so both are required
        // before tests read handshake data from the widgets.
        return Main().ZRVClientConnection->Ready() &&
               Child<TZRVShape>(Lock(), "ShapeConnectState")->Brush() == WinColor(ZRVColor::Lime);
    });
}

uint32_t ClientTest::AddTicket(const QString& aCode, uint32_t aCredit, bool aSold,
                               const QString& aHourFormula) {
    // Every ticket gets 30 days allowed. The ticket test's expiry label is derived from this
    // value.
    TZRVUserTicket ticket;
    ticket.SetCode(aCode);
    ticket.SetCredit(aCredit);
    ticket.SetDaysAllowed(30);
    ticket.SetHourFormulaName(aHourFormula);
    ticket.Group()->SetGroupName(QStringLiteral("Default"));
    EXPECT_TRUE(Db().AddTicket(&ticket, fOwnerID, false));
    // The ticket is read back by code to get its stored id and record. If it cannot be read back,
    // 0 is returned.
    auto stored = Db().ReadTicket(uint32_t(Db().TicketExists(aCode)));
    if (!stored)
        return 0;
    // Unsold tickets stay inactive and are refused at login. A sold ticket is made active with
    // today's activation date, which starts its 30 days.
    if (aSold) {
        stored->SetActive(true);
        stored->SetActivationDate(Now());
        EXPECT_TRUE(Db().UpdateTicket(stored.get()));
    }
    return stored->TicketID();
}

uint32_t ClientTest::AddAccount(const QString& aName, const QString& aPassword, uint32_t aCredit,
                                const QString& aQuestion, const QString& aAnswer) {
    TZRVUserAccount account;
    account.SetAccountName(aName);
    account.SetAccountPassword(aPassword);
    account.SetCredit(aCredit);
    account.SetActive(true);
    account.SetDaysAllowed(-1);
    account.SetFirstName(QStringLiteral("Jean"));
    account.SetSecondName(QStringLiteral("Dupont"));
    // An empty question falls back to the one the owner account uses.
    account.SecretQuestion()->SetQuestion(aQuestion.isEmpty() ? QStringLiteral("Ville natale ?") : aQuestion);
    account.SetSecretAnswer(aAnswer);
    account.Group()->SetGroupID(1);
    account.SetCreationDate(Now());
    EXPECT_TRUE(Db().AddAccount(&account));
    return account.AccountID();
}

void ClientTest::AddSecretQuestion(const QString& aQuestion) {
    TZRVSecretQuestion question;
    question.SetQuestion(aQuestion);
    EXPECT_TRUE(Db().AddSecretQuestion(&question));
}

bool ClientTest::WaitInfo(const QString& aText) const {
    return WaitUntil([&] { return Info() == aText; });
}

void ClientTest::Type(QLineEdit* aEdit, const QString& aText) {
    // The field is cleared first so the typed text replaces what was there rather than adding to
    // it.
    aEdit->clear();
    for (const QChar c : aText) {
        // ASCII characters go through QTest key clicks. Others, such as é, go as a key press with
        // unknown key and the character as text.
        if (c.unicode() < 0x80) {
            QTest::keyClick(aEdit, char(c.unicode()));
        } else {
            // A letter the test keyboard has no key for arrives as its text.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(aEdit, &press);
        }
    }
}

void ClientTest::Click(QAbstractButton* aButton) {
    QTest::mouseClick(aButton, Qt::LeftButton);
}

void ClientTest::SubmitTicket(const QString& aCode) {
    // The ticket page is selected first so the code goes into the visible page's field.
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetTicketOpenning"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditTicketCode"), aCode);
    Click(Child<QPushButton>(Lock(), "ButtonOpenTicket"));
}

void ClientTest::SubmitAccount(const QString& aName, const QString& aPassword) {
    Child<QTabWidget>(Lock(), "PageControl")
        ->setCurrentWidget(Child<QWidget>(Lock(), "TabSheetAccountOpenning"));
    Type(Child<QLineEdit>(Lock(), "LabeledEditAccountName"), aName);
    Type(Child<QLineEdit>(Lock(), "LabeledEditAccountPassword"), aPassword);
    Click(Child<QPushButton>(Lock(), "ButtonOpenAccount"));
}

bool ClientTest::LoginTicket(const QString& aCode) {
    SubmitTicket(aCode);
    // A refused login never shows the logged-in panel, so this returns false after WaitUntil's
    // time limit.
    return WaitUntil([this] { return Child<QFrame>(Lock(), "PanelUserConnected")->isVisible(); });
}

bool ClientTest::LoginAccount(const QString& aName, const QString& aPassword) {
    SubmitAccount(aName, aPassword);
    return WaitUntil([this] { return Child<QFrame>(Lock(), "PanelUserConnected")->isVisible(); });
}

bool ClientTest::OpenSession() {
    Click(Child<QPushButton>(Lock(), "ButtonOpenSession"));
    // The wait needs both the task bar shown and the lock screen hidden, since one can happen
    // before the other.
    return WaitUntil([this] { return Bar().isVisible() && !Lock().isVisible(); });
}

int ClientTest::NoticesSaying(const QString& aText) const {
    int count = 0;
    // The match on Msg is exact: the count includes every popup with that message, while Notice
    // returns the first.
    for (const TfrmPopup* popup : Popups())
        if (popup->Infos().Msg == aText)
            ++count;
    return count;
}

TfrmPopup* ClientTest::Notice(const QString& aText) const {
    for (TfrmPopup* popup : Popups())
        if (popup->Infos().Msg == aText)
            return popup;
    return nullptr;
}

} // namespace zrvtest

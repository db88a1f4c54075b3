// What the server believes of a workstation, tried as a hostile one would: bare sockets speaking
// the protocol to the real server on 127.0.0.1 and a real SQLite file, and the real workstation
// connection where the honest side is shown.

#include "ZRVServerTestFixture.h"

#include "ZRVClientConfig.h"
#include "ZRVUserSession.h"

using namespace zrvtest;

namespace {

// Milliseconds, the unit TZRVClock::Advance takes here (Advance(1000) is one second), so 10 *
// c_Minute moves the test clock by the 600 s the credit cases below count.
constexpr qint64 c_Minute = 60000;

// Tests run against the fixture's real server and database. Each bare peer made by Ready takes the
// next free slot, and the first workstation to join holds slot 1.
class ServerTrust : public ServerTest {
protected:
    // A bare peer past the handshake and the ready exchange.
    std::unique_ptr<RawPeer> Ready(const QString& aMachine = "RAW", const QString& aFrom = QString()) {
        // aFrom picks the loopback address the throttle and account-creation limits see. Left
        // empty, the peer connects from 127.0.0.1.
        auto peer = std::make_unique<RawPeer>(Port(), aFrom);
        // A failed handshake is only recorded as a test failure. The peer is still returned, so
        // the calling test goes on and fails at its own checks.
        EXPECT_TRUE(peer->MakeReady(aMachine));
        // Without this, a test could inspect slots, sessions or the throttle before the server had
        // handled the ready answer. The echoed ping proves it has.
        Sync(*peer);
        return peer;
    }
    // Returns once the server has handled what the peer sent before (its ping comes back).
    void Sync(RawPeer& aPeer) {
        // The counter makes each mark unique, so an echo left in Received by an earlier Sync
        // cannot end this wait. For example, the third call sends Sync=3 and ignores bodies
        // holding Sync=1 or Sync=2.
        const QString mark = QStringLiteral("Sync=%1").arg(++fSyncs);
        aPeer.Send({c_msgid_ClientConnection, c_msgreason_ClientPing, mark});
        // Searches everything received since the last ClearReceived, because the echo may arrive
        // after other answers.
        EXPECT_TRUE(WaitUntil([&] {
            return std::any_of(aPeer.Received().begin(), aPeer.Received().end(),
                               [&](const QString& aBody) { return aBody.contains(mark); });
        }));
    }
    // For messages the server sends no answer to, such as restores, reports and the session start.
    // The ping that follows is handled after them on the same link, so once it comes back they
    // have been acted on.
    void Tell(RawPeer& aPeer, const QStringList& aMessage) {
        aPeer.Send(aMessage);
        Sync(aPeer);
    }
    // Sends a request and returns the answer of that reason (empty when none came in time).
    TStringList Ask(RawPeer& aPeer, const QStringList& aRequest, const QString& aReason,
                    int aTimeoutMs = c_EventTimeoutMs) {
        // Clearing first keeps an older answer with the same reason from being taken for this one.
        aPeer.ClearReceived();
        aPeer.Send(aRequest);
        TStringList answer;
        // The wait's result is ignored. On timeout the list stays empty, and callers test that
        // with IsEmpty or by reading a missing value as empty.
        aPeer.WaitFor(aReason, &answer, aTimeoutMs);
        return answer;
    }
    TStringList AskAccount(RawPeer& aPeer, const QString& aName, const QString& aPassword,
                           int aTimeoutMs = c_EventTimeoutMs) {
        return Ask(aPeer,
                   {c_msgid_UserConnection, c_msgreason_GetAccount, "AccountName=" + aName,
                    "AccountPassword=" + aPassword},
                   c_GET_ACCOUNT, aTimeoutMs);
    }
    // Logs the peer in with the ticket and starts its session; the session token.
    QString StartTicket(RawPeer& aPeer, const QString& aCode) {
        const TStringList answer =
            Ask(aPeer, {c_msgid_UserConnection, c_msgreason_GetTicket, "TicketCode=" + aCode}, c_GET_TICKET);
        // "-1" is the protocol's true, as in ReadyValue=-1. "0" means not found.
        EXPECT_EQ(answer.Values("Found"), "-1") << aCode.toStdString();
        // The session start gets no answer of its own, so Tell is used to be sure it was handled
        // before the token is used.
        Tell(aPeer, {c_msgid_UserConnection, c_msgreason_SessionStarted});
        return answer.Values("SessionToken");
    }
    // The message of that reason the peer received, if any, without waiting.
    static bool Has(const RawPeer& aPeer, const QString& aReason, TStringList& aMessage) {
        // Unlike RawPeer::WaitFor, the reason is compared case-sensitively. When nothing matches,
        // aMessage is left holding the last body scanned, so callers read it only on true.
        for (const QString& body : aPeer.Received()) {
            aMessage.SetText(body);
            if (aMessage.Values(c_MessageReason) == aReason)
                return true;
        }
        return false;
    }
    // aOpenned "-1" claims the session is still open. "0" claims the customer logged out while the
    // link was down, as the credit-raising case uses.
    static QStringList Restore(int aType, uint32_t aID, const QString& aToken, uint32_t aCredit,
                               const QString& aOpenned = "-1") {
        return {c_msgid_UserConnection,
                c_msgreason_SessionUpdate,
                QStringLiteral("CreditValue=%1").arg(aCredit),
                QStringLiteral("SessionType=%1").arg(aType),
                QStringLiteral("SessionTypeID=%1").arg(aID),
                "SessionToken=" + aToken,
                "",
                "SessionOpenned=" + aOpenned};
    }
    // aReasonLine is the whole reason line, so one helper builds both the periodic update and the
    // stop report with a claimed credit.
    static QStringList Report(const QString& aReasonLine, uint32_t aCredit) {
        return {c_msgid_UserConnection, aReasonLine, QStringLiteral("CreditValue=%1").arg(aCredit)};
    }
    static QStringList LogOut() {
        return {c_msgid_UserConnection, c_msgreason_UserConnectionClosed, "SessionType=2"};
    }

    // The group ID is read back from the object after the insert, and tickets are then moved into
    // that group.
    uint32_t AddGroup(const QString& aName, bool aIncremental) {
        auto group = std::make_unique<TZRVGroup>();
        group->SetGroupName(aName);
        group->SetIncrementalCredit(aIncremental);
        EXPECT_TRUE(fDb.AddGroup(group));
        return group->GroupID();
    }
    // AddTicket always files the ticket under the "Default" group. The group is changed afterwards
    // by reading the stored ticket back and updating it.
    uint32_t AddTicketOfGroup(const QString& aCode, uint32_t aCredit, uint32_t aGroupID) {
        const uint32_t id = AddTicket(aCode, {.Credit = aCredit});
        auto stored = fDb.ReadTicket(id);
        stored->Group()->SetGroupID(aGroupID);
        EXPECT_TRUE(fDb.UpdateTicket(stored.get()));
        return id;
    }

private:
    // Only ever incremented, so no two Sync marks of one test repeat.
    int fSyncs = 0;
};

// ---------------------------------------------------------------------------------------------
// Restored sessions

TEST_F(ServerTrust, ForgedRestoresChangeNothing) {
    // Both accounts start at 3600 s, so any forged restore that moved credit would show in the
    // final checks.
    const uint32_t alice = AddAccount("alice", "Secret1", true, 3600);
    const uint32_t bob = AddAccount("bob", "pw", true, 3600);
    auto victim = Join("PC01");
    victim->User().OpenAccount("alice", "Secret1");
    ASSERT_EQ(victim->Outcome("Open"), "Open");
    const QString aliceToken = victim->User().SessionToken();
    // The token is 32 characters long, the same length as the made-up token in the forgeries
    // below, so that case differs only in its value.
    EXPECT_EQ(aliceToken.size(), 32);
    // The token the workstation received is the one the server keeps for slot 1, the slot the
    // first workstation takes.
    EXPECT_EQ(aliceToken, Slot(1)->UserConnection()->SessionToken());
    auto bobPeer = Ready("PC02");
    // Bob's session is real but comes from a bare peer, giving a genuine token of another record
    // to misuse.
    const QString bobToken = AskAccount(*bobPeer, "bob", "pw").Values("SessionToken");
    ASSERT_FALSE(bobToken.isEmpty());

    const struct {
        const char* Machine;
        QString Token;
        uint32_t ID;
    } forgeries[] = {
        {"RAW", "", alice},                                 // no token
        {"PC01", "", alice},                                // the victim's own machine name
        {"RAW", "0123456789abcdef0123456789abcdef", alice}, // a made-up token
        {"RAW", bobToken, alice},                           // another session's token
        {"RAW", aliceToken, bob},                           // the token, for another record
    };
    // Each forgery uses a fresh peer, so no attempt benefits from state an earlier one left on the
    // link.
    for (const auto& f : forgeries) {
        SCOPED_TRACE(f.Machine + (" " + f.Token.toStdString()));
        auto peer = Ready(f.Machine);
        // 999999 s is far above the 3600 s either account holds, so any acceptance of the restore,
        // update or stop would raise a stored credit.
        Tell(*peer, Restore(stAccount, f.ID, f.Token, 999999));
        Tell(*peer, Report(c_msgreason_SessionUpdate, 999999));
        Tell(*peer, Report(c_msgreason_SessionStopped, 999999));
        // Both accounts are still counted in use exactly once, and alice's token still belongs to
        // slot 1. No forgery took the session over or opened a second one.
        EXPECT_EQ(fServer->DuplicatedAccount("alice"), 1);
        EXPECT_EQ(fServer->DuplicatedAccount("bob"), 1);
        EXPECT_EQ(fServer->SessionHolder(aliceToken), Slot(1));
    }
    EXPECT_EQ(StoredAccount("alice")->Credit(), 3600u);
    EXPECT_EQ(StoredAccount("bob")->Credit(), 3600u);
    // At least one refusal is written to the log, so refusals are visible to staff.
    EXPECT_TRUE(Log().contains("Restored session refused"));
}

TEST_F(ServerTrust, RequestsBeforeTheReadyExchangeAreDropped) {
    AddTicket("TICKET01");
    const QStringList login = {c_msgid_UserConnection, c_msgreason_GetTicket, "TicketCode=TICKET01"};
    RawPeer peer(Port());
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(peer.WaitFor(c_SERVER_HANDSHAKE));
    // Tell still works this early because the sync ping is answered before the handshake, while
    // the login itself is not.
    Tell(peer, login); // before the handshake
    // A handshake carrying only a machine name is enough to reach the ready step.
    peer.Send({c_msgid_ClientConnection, c_msgreason_ClientHandshake, "Mcn_MNm=RAW"});
    ASSERT_TRUE(peer.WaitFor(c_SERVER_READY));
    Tell(peer, login); // before the ready answer
    Tell(peer, {c_msgid_ClientConnection, c_msgreason_GetSecretQuestionsList});
    // Each of the three is dropped as it arrives, and said so in the log.
    ASSERT_TRUE(WaitUntil([this] { return Log().count("before its ready answer dropped") == 3; }));
    // None of the dropped logins put the ticket in use.
    EXPECT_EQ(fServer->DuplicatedTicket("TICKET01"), 0);

    peer.Send({c_msgid_ClientConnection, c_msgreason_ClientReady, "ReadyValue=-1", "ShutdownState=0"});
    EXPECT_EQ(Ask(peer, login, c_GET_TICKET).Values("Found"), "-1");
    // The only answers are those of the requests made after the ready answer.
    const auto answers = [&](const QString& aReason) {
        return std::count_if(peer.Received().begin(), peer.Received().end(), [&](const QString& aBody) {
            return aBody.contains(QStringLiteral("MessageReason=") + aReason);
        });
    };
    EXPECT_EQ(answers(c_GET_TICKET), 1);
    EXPECT_EQ(answers(c_GET_SECRETQUESTIONS_LIST), 0);
}

TEST_F(ServerTrust, ARestoreCanOnlyLowerTheCreditAndEndsWithTheLogout) {
    AddTicket("TICKET01");
    auto peer = Ready();
    const QString token = StartTicket(*peer, "TICKET01");
    const uint32_t id = uint32_t(fDb.TicketExists("TICKET01"));
    // Aborting drops the link without a logout, leaving the session for a restore to pick up.
    peer->Socket().abort();
    ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));

    // Higher than the session had: kept as it was. The customer then logged out while away.
    auto back = Ready();
    // The restore claims 999999 s, more than the 3600 s the ticket holds, and claims the customer
    // logged out. The credit is kept at 3600 and the session row is deleted.
    Tell(*back, Restore(stTicket, id, token, 999999, "0"));
    EXPECT_EQ(StoredTicket("TICKET01")->Credit(), 3600u);
    EXPECT_FALSE(fDb.ReadSession(token).has_value());
    // The token of a session that ended restores nothing.
    Tell(*back, Restore(stTicket, id, token, 100));
    EXPECT_EQ(fServer->DuplicatedTicket("TICKET01"), 0);
    EXPECT_EQ(StoredTicket("TICKET01")->Credit(), 3600u);
}

TEST_F(ServerTrust, AWorkstationBackOnANewLinkTakesItsSessionOverFromTheOldOne) {
    AddTicket("TICKET01");
    auto old = Ready("PC01");
    const QString token = StartTicket(*old, "TICKET01");
    // Two minutes of use make the honest report 3600 − 120 = 3480.
    TZRVClock::Advance(2 * c_Minute);
    // The old link looks alive to the server; the workstation reconnects with its kept report.
    auto fresh = Ready("PC01");
    // The same machine name on a new link. The server closes the old link, which it still thought
    // alive, and moves the session to the new slot.
    Tell(*fresh, Restore(stTicket, uint32_t(fDb.TicketExists("TICKET01")), token, 3480));
    EXPECT_TRUE(old->WaitClosed());
    TZRVServerClientConnection* holder = fServer->SessionHolder(token);
    ASSERT_NE(holder, nullptr);
    // The holder differs from slot 1, which the old link held.
    EXPECT_NE(holder, Slot(1));
    EXPECT_TRUE(holder->UserConnection()->Session()->Openned());
    EXPECT_EQ(StoredTicket("TICKET01")->Credit(), 3480u);
}

// ---------------------------------------------------------------------------------------------
// Credit

TEST_F(ServerTrust, ReportedCreditIsBoundedByTheServersOwnCount) {
    const uint32_t postpaid = AddGroup("Postpaid", true);
    const struct {
        const char* Code;
        uint32_t GroupID;
        uint32_t Credit;
        // The credit the peer reports; Stored is what the database must hold after logout.
        QStringList Message; // sent after 10 minutes of session
        uint32_t Stored;
    } cases[] = {
        // 600 s counted, less the 5 s of tolerance ten minutes of use earn (30 s an hour)
        {"UPDATE", 1, 3600, Report(c_msgreason_SessionUpdate, 2000000000), 3005},
        {"STOPPED", 1, 3600, Report(c_msgreason_SessionStopped, 2000000000), 3005},
        {"CLOSED",
         1,
         3600,
         {c_msgid_UserConnection, c_msgreason_UserConnectionClosed, "SessionType=2", "UTt_Cdt=2000000000"},
         3005},
        {"HONEST", 1, 3600, Report(c_msgreason_SessionUpdate, 3000), 3000},
        // a post-paid ticket counts up: a report of no use is raised to the count
        {"POSTPAID", postpaid, 0, Report(c_msgreason_SessionUpdate, 0), 595},
    };
    // Each case uses its own ticket and a fresh peer. The previous peer is destroyed at the end of
    // its iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        AddTicketOfGroup(c.Code, c.Credit, c.GroupID);
        auto peer = Ready();
        StartTicket(*peer, c.Code);
        // The server's own count for every case is 600 s of use. For example, UPDATE's claim of
        // 2000000000 s is capped to 3600 − 600 + 5 = 3005, while HONEST's 3000 is below that bound
        // and kept as reported.
        TZRVClock::Advance(10 * c_Minute);
        Tell(*peer, c.Message);
        Tell(*peer, LogOut());
        EXPECT_EQ(StoredTicket(c.Code)->Credit(), c.Stored);
        // LastUseTime is the use charged. For down-counting tickets that is 3600 − Stored (595 for
        // the capped cases, 600 for HONEST). For the post-paid ticket it is the stored count
        // itself, 595.
        EXPECT_EQ(StoredTicket(c.Code)->LastUseTime(), c.Credit > c.Stored ? c.Credit - c.Stored : c.Stored);
    }
}

TEST_F(ServerTrust, ToleranceIsSpentOnceNotAtEveryReport) {
    AddTicket("TICKET01");
    // Reports are then written to the database during the session, not only at its end.
    fServer->SetAutoDBUpdateSession(true);
    auto peer = Ready();
    StartTicket(*peer, "TICKET01");
    // A report every second that claims no use at all: a minute and a half of use earns no whole
    // second of tolerance.
    for (int i = 0; i < 90; ++i) {
        TZRVClock::Advance(1000);
        // No Sync between reports, so ninety arrive back to back. At 30 s of tolerance an hour, 90
        // s of use earns 0.75 s, rounded to none, so the store is 3510.
        peer->Send(Report(c_msgreason_SessionUpdate, 3600));
    }
    // One sync after the last report is enough, because the reports were handled in order before
    // the ping.
    Sync(*peer);
    EXPECT_EQ(StoredTicket("TICKET01")->Credit(), 3600u - 90u);
}

TEST_F(ServerTrust, CounterSaleDuringASessionSurvivesTheLogout) {
    AddAccount("alice", "Secret1", true, 3600);
    auto ws = Join("PC01");
    ws->User().OpenAccount("alice", "Secret1");
    ASSERT_EQ(ws->Outcome("Open"), "Open");
    // The change interval is stretched, so the server session does not count on its own and the
    // only credit changes are the test's.
    StartSession(*ws, 1);

    // The cashier sells half an hour at the counter.
    ASSERT_TRUE(fDb.AddRecordCredit(stAccount, StoredAccount("alice")->AccountID(), 1800));
    TZRVClock::Advance(10 * c_Minute);
    // The workstation reports 3000, meaning 600 s of use from its 3600. It does not know of the
    // sale.
    ws->Session().Credit()->SetCreditValue(3000);
    ws->User().Close();
    ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->UserConnection()->Connected(); }));

    const auto stored = StoredAccount("alice");
    // The use is taken from the stored credit rather than the report overwriting it: 3600 + 1800 −
    // 600 = 4800. Writing 3000 would lose the sale.
    EXPECT_EQ(stored->Credit(), 3600u + 1800u - 600u);
    EXPECT_EQ(stored->CreditTotal(), 600u);
    EXPECT_EQ(stored->LastUseTime(), 600u);
    EXPECT_EQ(stored->LastUsePC()->MachineID(), uint32_t(fDb.MachineExists("PC01")));
}

TEST_F(ServerTrust, EveryWriteBackSubtractsOnlyTheUseSinceThePreviousOne) {
    AddTicket("TICKET01");
    fServer->SetAutoDBUpdateSession(true);
    auto peer = Ready();
    StartTicket(*peer, "TICKET01");
    // Each two-minute step costs 120 s, so the honest reports are 3480 and then 3360. Each is
    // stored as soon as it is handled.
    for (const uint32_t credit : {3480u, 3360u}) {
        TZRVClock::Advance(2 * c_Minute);
        Tell(*peer, Report(c_msgreason_SessionUpdate, credit));
        EXPECT_EQ(StoredTicket("TICKET01")->Credit(), credit);
    }
    // The link goes a minute later: the server writes what it counted itself, less the 2 s of
    // tolerance four minutes of use earned.
    TZRVClock::Advance(c_Minute);
    peer->Socket().abort();
    ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));
    EXPECT_EQ(StoredTicket("TICKET01")->Credit(), 3360u - 60u + 2u);
    // LastUseTime covers the whole session, 3600 − 3302 = 298 s, not only the minute since the
    // last write-back.
    EXPECT_EQ(StoredTicket("TICKET01")->LastUseTime(), 3600u - (3360u - 60u + 2u));
}

// A value stored before line breaks were refused never becomes lines of an answer: the login is
// refused rather than carry an account with every right.
TEST_F(ServerTrust, AStoredLineBreakNeverBecomesLinesOfAnAnswer) {
    AddAccount("alice", "Secret1");
    // The stored first name holds a CR LF followed by text shaped like another field of the
    // account answer.
    fDb.ExecuteSQLAction("UPDATE \"tblAccounts\" SET \"FirstName\" = ? WHERE \"AccountName\" = 'alice'",
                         {"Awa\r\nUAt_Grp_Aut=536870911"});
    auto peer = Ready();
    const TStringList answer = AskAccount(*peer, "alice", "Secret1");
    EXPECT_EQ(answer.Values("Found"), "0");
    EXPECT_EQ(answer.Values("Message"), "Requête invalide");
    // That field name is absent from the answer, so no part of the stored value was split into a
    // line of its own.
    EXPECT_EQ(answer.IndexOfName("UAt_Grp_Aut"), -1);
    EXPECT_TRUE(Log().contains("Answer refused: a value holds a line break or the message marker"));
}

// ---------------------------------------------------------------------------------------------
// Guessing

TEST_F(ServerTrust, GuessingIsSlowedWhileAnHonestRetryIsNot) {
    AddAccount("alice", "Secret1");
    fServer->GuessThrottle()->SetSettings(
        {.FreeFailures = 3, .WindowSecs = 600, .FirstDelayMs = 10, .LockOutSecs = 300});
    auto guesser = Ready("RAW");
    QList<qint64> waits;
    for (int i = 0; i < 6; ++i) {
        // The delay is read before each guess. Guesses 1–3 are free, and guesses 4–6 wait 10, 20
        // and 40 ms, matching the expected list.
        waits << fServer->GuessThrottle()->Delay("127.0.0.1");
        EXPECT_EQ(AskAccount(*guesser, "alice", QStringLiteral("guess%1").arg(i)).Values("Message"),
                  "Mot de passe incorrect");
    }
    EXPECT_EQ(waits, QList<qint64>({0, 0, 0, 10, 20, 40}));

    // From another address, a customer who mistypes twice is not slowed.
    auto honest = Ready("PC02", "127.0.0.2");
    for (const char* password : {"secret", "Secret!"})
        EXPECT_EQ(AskAccount(*honest, "alice", password).Values("Found"), "0");
    // Two failures are within the three free ones, so this address is not slowed.
    EXPECT_EQ(fServer->GuessThrottle()->Delay("127.0.0.2"), 0);
    EXPECT_EQ(AskAccount(*honest, "alice", "Secret1").Values("Found"), "-1");

    // Failures age out of the window.
    TZRVClock::Advance(11 * c_Minute);
    EXPECT_EQ(fServer->GuessThrottle()->Delay("127.0.0.1"), 0);
}

TEST_F(ServerTrust, ASlowedAnswerWaitsAndTheAddressGainsNothingFromMoreLinks) {
    AddTicket("TICKET01");
    fServer->GuessThrottle()->SetSettings(
        {.FreeFailures = 3, .WindowSecs = 600, .FirstDelayMs = 60000, .LockOutSecs = 300});
    auto guesser = Ready("RAW");
    for (const char* code : {"AAAA", "BBBB", "CCCC"})
        EXPECT_EQ(Ask(*guesser,
                      {c_msgid_UserConnection, c_msgreason_GetTicket, QStringLiteral("TicketCode=") + code},
                      c_GET_TICKET)
                      .Values("Message"),
                  "Ticket introuvable");
    const QStringList guess = {c_msgid_UserConnection, c_msgreason_GetTicket, "TicketCode=TICKET01"};
    // A second link from the same 127.0.0.1. The throttle counts by address, so this link is
    // slowed too.
    auto second = Ready("RAW2");
    EXPECT_TRUE(Ask(*guesser, guess, c_GET_TICKET, 200).IsEmpty());
    EXPECT_TRUE(Ask(*second, guess, c_GET_TICKET, 200).IsEmpty());
    // The withheld guess was not answered in time and did not put the ticket in use either.
    EXPECT_EQ(fServer->DuplicatedTicket("TICKET01"), 0);
    // Another address is answered at once.
    auto other = Ready("PC02", "127.0.0.2");
    EXPECT_EQ(Ask(*other, guess, c_GET_TICKET).Values("Found"), "-1");
}

TEST_F(ServerTrust, AnAccountInUseIsToldOnlyToWhoKnowsItsPassword) {
    AddAccount("alice", "Secret1");
    auto ws = Join("PC01");
    ws->User().OpenAccount("alice", "Secret1");
    ASSERT_EQ(ws->Outcome("Open"), "Open");
    auto peer = Ready();
    // A wrong password gets the ordinary refusal. Only the right one reveals the account is in use
    // elsewhere.
    EXPECT_EQ(AskAccount(*peer, "alice", "guess").Values("Message"), "Mot de passe incorrect");
    EXPECT_EQ(AskAccount(*peer, "alice", "Secret1").Values("Message"), "Compte en cours d'utilisation");
}

// ---------------------------------------------------------------------------------------------
// What leaves the server

TEST_F(ServerTrust, AFoundAccountCarriesWhatWasTypedAndNoSecretAnswer) {
    AddAccount("alice", "Secret1", true, 3600, "Ville natale ?", "Douala");
    auto peer = Ready();
    // The password is typed with its letter case inverted and still matches. The answer echoes the
    // typed text, not the stored password.
    const TStringList answer = AskAccount(*peer, "alice", "sECRET1");
    EXPECT_EQ(answer.Values("Found"), "-1");
    EXPECT_EQ(answer.Values("UAt_APw"), "sECRET1");
    EXPECT_EQ(answer.Values("UAt_SAw"), "");
    // The secret-answer field is present but empty, so the stored answer never leaves the server.
    EXPECT_GE(answer.IndexOfName("UAt_SAw"), 0);
    EXPECT_EQ(answer.Values("UAt_SQt_Qst"), "Ville natale ?");
    EXPECT_EQ(answer.Values("SessionToken"), Slot(1)->UserConnection()->SessionToken());
    // Opening the account both hands out the slot's token and stores a session row under it.
    EXPECT_TRUE(fDb.ReadSession(answer.Values("SessionToken")).has_value());
}

TEST_F(ServerTrust, AnUpdateWithoutTheSecretAnswerKeepsIt) {
    AddAccount("alice", "Secret1", true, 3600, "Ville natale ?", "Douala");
    auto ws = Join("PC01");
    ws->User().OpenAccount("alice", "Secret1");
    ASSERT_EQ(ws->Outcome("Open"), "Open");
    TZRVUserAccount changed;
    // The copy comes from what the workstation received, whose secret answer is empty, so the
    // update carries no answer.
    changed.Copy(ws->Session().Account());
    changed.SetFirstName("Alice");
    ws->User().RequestUpdateAccount(&changed);
    ASSERT_EQ(ws->Outcome("AccountUpdated"), "AccountUpdated");
    EXPECT_EQ(StoredAccount("alice")->FirstName(), "Alice");
    EXPECT_EQ(StoredAccount("alice")->SecretAnswer(), "Douala");
    // The stored password is unchanged, although the copy carried the differently typed text the
    // account answer echoes.
    EXPECT_EQ(StoredAccount("alice")->AccountPassword(), "Secret1");
}

// ---------------------------------------------------------------------------------------------
// Reload codes

TEST_F(ServerTrust, AReloadCodeIsSpentOnceAndOnlyOnASession) {
    AddTicket("TICKET01");
    AddTicket("TICKET02");
    AddTicket("RELOAD", {.Credit = 5400});
    const QStringList reload = {c_msgid_UserConnection, c_msgreason_AddCredit, "ReloadCode=RELOAD"};

    auto nobody = Ready("RAW");
    // Without an open session, the refusal comes back under the ticket-answer reason, not the
    // credit one.
    const TStringList refused = Ask(*nobody, reload, c_GET_TICKET);
    EXPECT_EQ(refused.Values("Found"), "0");
    EXPECT_EQ(refused.Values("Message"), "Aucune session ouverte");
    EXPECT_EQ(StoredTicket("RELOAD")->Credit(), 5400u);
    EXPECT_FALSE(StoredTicket("RELOAD")->UsedFlag());

    // Two workstations use the one code at once.
    auto first = Ready("PC01");
    auto second = Ready("PC02");
    StartTicket(*first, "TICKET01");
    StartTicket(*second, "TICKET02");
    first->ClearReceived();
    second->ClearReceived();
    // Both requests go out without a sync, so the server has both before answering either.
    first->Send(reload);
    second->Send(reload);
    QStringList outcomes;
    for (RawPeer* peer : {first.get(), second.get()}) {
        TStringList answer;
        // A credited peer is answered under the credit reason and a refused one under the ticket
        // reason, so either counts as the outcome.
        ASSERT_TRUE(
            WaitUntil([&] { return Has(*peer, c_ADD_CREDIT, answer) || Has(*peer, c_GET_TICKET, answer); }));
        outcomes << (answer.Values("Found") == "-1" ? QStringLiteral("credited") : answer.Values("Message"));
    }
    // Sorting makes the check independent of which workstation won.
    outcomes.sort();
    EXPECT_EQ(outcomes, QStringList({"Ce code de recharge a déjà été utilisé !", "credited"}));
    EXPECT_EQ(StoredTicket("RELOAD")->Credit(), 0u);
    // The two tickets together gain exactly the reload's 5400 s once: 3600 + 3600 + 5400 = 12600.
    EXPECT_EQ(StoredTicket("TICKET01")->Credit() + StoredTicket("TICKET02")->Credit(), 3600u + 3600u + 5400u);
}

TEST_F(ServerTrust, TwoServersSpendingOneCodeCreditItOnce) {
    const uint32_t code = AddTicket("RELOAD", {.Credit = 5400});
    const uint32_t payer = AddTicket("TICKET01");
    TZRVSessionRow session;
    session.Token = "t";
    session.SessionType = stTicket;
    session.RecordID = payer;
    // The payer's session row must exist for the spend to record the credit on it.
    fDb.AddSession(session);
    // Both read the code holding 5400 seconds; the second to write finds it spent.
    EXPECT_TRUE(fDb.SpendReloadCode(code, 5400, session));
    // The second spend with the same expected 5400 s is refused, so the payer gains 5400 once, not
    // twice.
    EXPECT_FALSE(fDb.SpendReloadCode(code, 5400, session));
    EXPECT_EQ(StoredTicket("TICKET01")->Credit(), 3600u + 5400u);
    // The session row records the credit the code added.
    EXPECT_EQ(fDb.ReadSession("t")->Credit, 5400u);
}

// ---------------------------------------------------------------------------------------------
// Requests that cannot be read, account creation, the question list, machines

TEST_F(ServerTrust, EveryRequestThatCannotBeReadIsAnswered) {
    AddAccount("alice", "Secret1");
    auto peer = Ready();
    TZRVUserAccount dave;
    dave.SetAccountName("dave");
    // A full account request whose credit field is text rather than a number.
    TStringList malformed = dave.SaveToStringList();
    malformed.SetValues("UAt_Cdt", "beaucoup");
    malformed.Add(c_msgid_UserConnection);
    malformed.Add(c_msgreason_CreateAccount);
    const struct {
        QStringList Request;
        // Bound to the global reason constants, which outlive the table.
        const QString& Reason;
        const char* Flag;
    } cases[] = {
        {{c_msgid_UserConnection, c_msgreason_GetAccount, "AccountPassword=x"}, c_GET_ACCOUNT, "Found"},
        {{c_msgid_UserConnection, c_msgreason_GetTicket}, c_GET_TICKET, "Found"},
        {{c_msgid_UserConnection, c_msgreason_AddCredit}, c_ADD_CREDIT, "Found"},
        {{c_msgid_UserConnection, c_msgreason_RetrievePassword, "AccountName=alice"},
         c_RETRIEVE_PASSWORD,
         "Found"},
        {malformed.Lines(), c_CREATE_ACCOUNT, "Success"},
        {{c_msgid_UserConnection, c_msgreason_CreateAccount}, c_CREATE_ACCOUNT, "Success"},
        {{"UAt_AID=x", c_msgid_UserConnection, c_msgreason_UpdateAccount}, c_UPDATE_ACCOUNT, "Success"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Request.join(" ").toStdString());
        const TStringList answer = Ask(*peer, c.Request, c.Reason);
        // Every malformed request gets an answer with its failure flag set to "0", so the peer is
        // not left waiting.
        EXPECT_EQ(answer.Values(c.Flag), "0");
        EXPECT_EQ(answer.Values("Message"), "Requête invalide");
    }
    EXPECT_EQ(fDb.AccountExists("dave"), 0);
    // The failures are logged with the name of the server task that raised them.
    EXPECT_TRUE(Log().contains("TZRVSvrTasks.Execute"));
}

TEST_F(ServerTrust, APeerFloodingRequestsIsDropped) {
    auto peer = Ready();
    QByteArray flood;
    TZRVCrypt crypt;
    // Forty requests written in one go arrive faster than the server can answer them.
    for (int i = 0; i < 40; ++i)
        flood += EncodeMessage(
            TStringList({c_msgid_UserConnection, c_msgreason_GetTicket, "TicketCode=X"}).Text(), crypt);
    peer->SendRaw(flood);
    EXPECT_TRUE(peer->WaitClosed());
    // The flood is logged once, not once per request.
    EXPECT_EQ(Log().count("sends requests faster than they are answered"), 1);
    // The closed peer's slot is free again and serves the next one normally.
    auto next = Ready(); // the slot serves the next workstation
    EXPECT_EQ(Ask(*next, {c_msgid_UserConnection, c_msgreason_GetTicket, "TicketCode=X"}, c_GET_TICKET)
                  .Values("Message"),
              "Ticket introuvable");
}

TEST_F(ServerTrust, AccountCreationIsLimitedPerAddressAndQuestionsAreShort) {
    auto peer = Ready();
    const auto create = [&](const QString& aName, const QString& aQuestion) {
        TZRVUserAccount account;
        account.SetAccountName(aName);
        account.SetAccountPassword("pw");
        account.SecretQuestion()->SetQuestion(aQuestion);
        account.SetSecretAnswer("oui");
        TStringList request = account.SaveToStringList();
        request.Add(c_msgid_UserConnection);
        request.Add(c_msgreason_CreateAccount);
        const TStringList answer = Ask(*peer, request.Lines(), c_CREATE_ACCOUNT);
        return answer.Values("Success") == "-1" ? QStringLiteral("created") : answer.Values("Message");
    };
    const QString fifty(50, u'q');
    // Fifty-one characters are refused and exactly fifty accepted. The refused attempt does not
    // count toward the per-address limit, since three creations succeed after it.
    EXPECT_EQ(create("long", fifty + "?"), "Question secrète trop longue (50 caractères au plus)");
    EXPECT_EQ(create("one", fifty), "created");
    EXPECT_EQ(create("two", "Ville natale ?"), "created");
    EXPECT_EQ(create("three", "Ville natale ?"), "created");
    // The fourth creation from this address is refused and not stored.
    EXPECT_EQ(create("four", "Ville natale ?"),
              "Trop de comptes créés depuis ce poste, veuillez réessayer plus tard");
    EXPECT_EQ(fDb.AccountExists("four"), 0);
    // Sixty-one minutes later the same address may create again.
    TZRVClock::Advance(61 * c_Minute);
    EXPECT_EQ(create("four", "Ville natale ?"), "created");
}

TEST_F(ServerTrust, TheQuestionListIsBoundedWithTheCafesOwnFirst) {
    // One transaction keeps the 150 inserts from each committing separately.
    fDb.ExecuteSQLAction("BEGIN");
    for (int i = 0; i < 150; ++i) {
        TZRVSecretQuestion question;
        question.SetQuestion(QStringLiteral("Question du client %1 ?").arg(i));
        ASSERT_TRUE(fDb.AddCustomerSecretQuestion(&question));
    }
    fDb.ExecuteSQLAction("COMMIT");
    TZRVSecretQuestion own;
    own.SetQuestion("Nom de votre premier animal ?");
    ASSERT_TRUE(fDb.AddSecretQuestion(&own));
    auto peer = Ready();
    const TStringList list = Ask(*peer, {c_msgid_ClientConnection, c_msgreason_GetSecretQuestionsList},
                                 c_GET_SECRETQUESTIONS_LIST);
    // Two lines precede the questions, and the questions are capped at 100 of the 152 available.
    ASSERT_EQ(list.Count(), 2 + 100);
    // The fixture's cashier account question comes first, then the café's own, then customer
    // questions in order of creation.
    EXPECT_EQ(list[2], "Ville natale ?"); // the cashier's account's, made at the counter
    EXPECT_EQ(list[3], "Nom de votre premier animal ?");
    EXPECT_EQ(list[4], "Question du client 0 ?");
}

TEST_F(ServerTrust, AConnectionRegistersOneMachineAtMost) {
    RawPeer peer(Port());
    ASSERT_TRUE(peer.MakeReady("PC-ONE"));
    // Further handshakes on a link that is already ready must not register their machine names.
    for (const char* name : {"PC-TWO", "PC-THREE"})
        peer.Send({c_msgid_ClientConnection, c_msgreason_ClientHandshake, QStringLiteral("Mcn_MNm=") + name});
    Sync(peer);
    // Registration of the first name is delayed by the fixture's registration delay, so the test
    // waits for it.
    ASSERT_TRUE(WaitUntil([&] { return fDb.MachineExists("PC-ONE") != 0; }));
    EXPECT_EQ(Slot(1)->RemoteHost(), "PC-ONE");
    EXPECT_EQ(fDb.MachineExists("PC-TWO"), 0);
    EXPECT_EQ(fDb.MachineExists("PC-THREE"), 0);
    EXPECT_TRUE(Log().contains("Repeated handshake"));

    // The next workstation in the slot shows nothing of this one.
    peer.Socket().abort();
    ASSERT_TRUE(WaitUntil([&] { return !Slot(1)->Connected(); }));
    RawPeer next(Port());
    ASSERT_TRUE(next.Connected());
    ASSERT_TRUE(WaitUntil([&] { return Slot(1)->Connected(); }));
    // A new link that has not shaken hands shows an empty host, not the previous workstation's
    // name.
    EXPECT_EQ(Slot(1)->RemoteHost(), "");
}

// ---------------------------------------------------------------------------------------------
// The database's part

TEST_F(ServerTrust, AnOlderDatabaseFileGetsTheSessionTable) {
    // The server is destroyed before the schema is taken back.
    fServer.reset();
    // Removes the session, claim and job tables and the FromWorkstation column, and marks the file
    // as schema version 1.
    for (const char* sql : {"DROP TABLE tblSessions", "DROP TABLE tblClaims", "DROP TABLE tblJobs",
                            "ALTER TABLE tblSecretQuestions DROP COLUMN FromWorkstation",
                            "UPDATE tblDatabaseInfo SET Value = '1' WHERE Name = 'SchemaVersion'"})
        fDb.ExecuteSQLAction(QString::fromLatin1(sql));
    fDb.Close();
    // Reopening brings the file up to the current schema, checked below by using the session table
    // and reading the version.
    ASSERT_TRUE(fDb.Open());
    TZRVSessionRow row;
    row.Token = "t";
    fDb.AddSession(row);
    EXPECT_TRUE(fDb.ReadSession("t").has_value());
    // After the upgrade the list still returns the cashier account's question.
    EXPECT_EQ(fDb.SecretQuestionList(10), QStringList({"Ville natale ?"}));
    QSqlQuery version = fDb.OpenQuery("SELECT Value FROM tblDatabaseInfo WHERE Name = 'SchemaVersion'");
    ASSERT_TRUE(version.next());
    EXPECT_EQ(version.value(0).toString(), QString::number(ZRVSql::c_SchemaVersion));
}

} // namespace

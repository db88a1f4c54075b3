// The record operations of the database: existence checks, reads, inserts with their refusals,
// updates, deletions, links, hour formulas and products, on a real SQLite file and on PostgreSQL.
#include "ZRVDataBase.h"
#include "ZRVUserAccount.h"
#include "ZRVUserTicket.h"

#include "support/TestDataBases.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// A name holding an apostrophe, the quote of SQL string literals; the quotes test passes it to
// every kind of record, so each statement must carry it as text and store it unchanged.
const QString c_Quoted = "L'Escale";

// Each test runs once per engine through ZRV_ON_BOTH_ENGINES at the end of the file. It uses the
// base's fDb, which no test here opens, so it is already open with the seeded rows: group 1 and
// machine 1 named "Default", hour formula 1 "Default" and the authorisations.
class DataBaseRecords : public zrvtest::OpenBothEngines {
protected:
    // Reads the first column of the first row straight from the connection, past the record
    // operations. It gives -1 when the statement fails or returns no row, so a broken query never
    // passes as an expected count.
    int Count(const QString& aSql) {
        QSqlQuery q(fDb.Connection());
        return q.exec(aSql) && q.next() ? q.value(0).toInt() : -1;
    }

    // Builds an account that AddAccount accepts: a name, a password, the seeded group "Default"
    // and a non-empty secret question. The refusal cases spoil one of these fields at a time.
    static std::unique_ptr<TZRVUserAccount> NewAccount(const QString& aName) {
        auto a = std::make_unique<TZRVUserAccount>();
        a->SetAccountName(aName);
        a->SetAccountPassword("pw");
        a->Group()->SetGroupName("Default");
        a->SecretQuestion()->SetQuestion("Nom de votre chien ?");
        return a;
    }

    // Stores an account to own tickets and returns the key AddAccount set on it. EXPECT instead of
    // ASSERT lets the helper return a value; a refused account would hand back 0.
    uint32_t AddOwner() {
        auto owner = NewAccount("caissier");
        EXPECT_TRUE(fDb.AddAccount(owner.get()));
        return owner->AccountID();
    }

    // A ticket with only its code and the seeded group; its owner is passed to AddTicket
    // separately.
    static std::unique_ptr<TZRVUserTicket> NewTicket(const QString& aCode) {
        auto t = std::make_unique<TZRVUserTicket>();
        t->SetCode(aCode);
        t->Group()->SetGroupName("Default");
        return t;
    }

    // AddApplication refuses an application without a command line, so each one gets its name plus
    // ".exe". The key returned is the one AddApplication set on the object.
    uint32_t AddApplication(const QString& aName) {
        TZRVApplication a;
        a.SetApplicationName(aName);
        a.SetCommandLine(aName + ".exe");
        EXPECT_TRUE(fDb.AddApplication(&a));
        return a.ApplicationID();
    }

    // The same for games, whose command line is required too.
    uint32_t AddGame(const QString& aName) {
        TZRVGame g;
        g.SetGameName(aName);
        g.SetCommandLine(aName + ".exe");
        EXPECT_TRUE(fDb.AddGame(&g));
        return g.GameID();
    }

    // Builds a T whose only set field is its key, through the given setter, and gives it to the
    // list. A link needs only the key, and the tests check that the stored names come back on
    // reading.
    template <class L, class T> static void Append(L* aList, uint32_t aID, void (T::*aSetID)(uint32_t)) {
        auto item = std::make_unique<T>();
        (item.get()->*aSetID)(aID);
        aList->Add(std::move(item));
    }

    // Keys in list order, so comparing lists also checks that links keep the order they were given
    // in.
    static QList<uint32_t> ApplicationIDs(const TZRVApplications* aList) {
        QList<uint32_t> ids;
        for (int i = 0; i < aList->Count(); ++i)
            ids << aList->Item(i)->ApplicationID();
        return ids;
    }
    static QList<uint32_t> GameIDs(const TZRVGames* aList) {
        QList<uint32_t> ids;
        for (int i = 0; i < aList->Count(); ++i)
            ids << aList->Item(i)->GameID();
        return ids;
    }
};

// ----- existence checks

TEST_P(DataBaseRecords, NameChecksCountExactlyOneRowWithoutRegardToCase) {
    // AccountExists gives the row's key, which is non-zero, for a name that differs only in case.
    ASSERT_TRUE(fDb.AddAccount(NewAccount("bob").get()));
    EXPECT_NE(fDb.AccountExists("BOB"), 0);
    // The raw statement skips AddAccount's name check, leaving two rows that differ only in case.
    fDb.ExecuteSQLAction("INSERT INTO \"tblAccounts\" (\"AccountName\") VALUES ('Bob')");
    EXPECT_EQ(fDb.AccountExists("bob"), 0); // two rows: no match
    // With two matching rows AccountExists gives 0, so AddAccount's in-use check passes and a
    // third row with the name is stored.
    EXPECT_TRUE(fDb.AddAccount(NewAccount("bob").get()));
    // The expected 3 counts 'Bob' too, so the column compares without regard to case on both
    // engines.
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblAccounts\" WHERE \"AccountName\" = 'bob'"), 3);
}

TEST_P(DataBaseRecords, MachineFormulaAndProductChecksTakeTheFirstRow) {
    // Machine 1 is the seeded "Default", so the two rows get keys 2 and 3, and MachineExists gives
    // the first, 2.
    fDb.ExecuteSQLAction("INSERT INTO \"tblMachines\" (\"MachineName\") VALUES ('PC1'), ('PC1')");
    EXPECT_EQ(fDb.MachineExists("pc1"), 2);
    // The product table starts empty, so the two rows get keys 1 and 2, and ProductExists gives 1.
    fDb.ExecuteSQLAction("INSERT INTO \"tblProducts\" (\"Name\") VALUES ('Cola'), ('Cola')");
    EXPECT_EQ(fDb.ProductExists("Cola"), 1);
    // The seeded formula "Default" has key 1; "Nuit" is not stored.
    EXPECT_EQ(fDb.HourFormulaExists("Default"), 1);
    EXPECT_EQ(fDb.HourFormulaExists("Nuit"), 0);
}

TEST_P(DataBaseRecords, KeyChecksFindExistingKeysOnly) {
    // The seeded keys exist: group 1, machine 1 and authorisation 29, the last seeded right.
    EXPECT_TRUE(fDb.GroupExists(1u));
    EXPECT_TRUE(fDb.MachineExists(1u));
    EXPECT_TRUE(fDb.AuthorisationExists(29u));
    // Key 0, the key just after the seeded rights, and a key beyond the signed 32-bit range are
    // all unknown.
    for (uint32_t unknown : {0u, 30u, 4000000000u})
        EXPECT_FALSE(fDb.AuthorisationExists(unknown)) << unknown;
    // Accounts, tickets, applications, games and secret questions start with no rows.
    EXPECT_FALSE(fDb.AccountExists(1u));
    EXPECT_FALSE(fDb.TicketExists(1u));
    EXPECT_FALSE(fDb.ApplicationExists(1u));
    EXPECT_FALSE(fDb.GameExists(1u));
    EXPECT_FALSE(fDb.SecretQuestionExists(1u));
}

TEST_P(DataBaseRecords, NamesWithQuotesWorkEverywhere) {
    auto group = std::make_unique<TZRVGroup>();
    group->SetGroupName(c_Quoted);
    ASSERT_TRUE(fDb.AddGroup(group));
    // GroupExists gives the key as an int, the same key that AddGroup set on the object.
    EXPECT_EQ(fDb.GroupExists(c_Quoted), int(group->GroupID()));
    auto account = NewAccount(c_Quoted);
    // The account names the quoted group, which AddAccount finds by name.
    account->Group()->SetGroupName(c_Quoted);
    account->SecretQuestion()->SetQuestion("Où est l'école ?");
    ASSERT_TRUE(fDb.AddAccount(account.get()));
    // The key found by name feeds ReadAccount, and the question's own apostrophe comes back
    // intact.
    EXPECT_EQ(fDb.ReadAccount(uint32_t(fDb.AccountExists(c_Quoted)))->SecretQuestion()->Question(),
              "Où est l'école ?");
    // AddHourFormula and AddProduct give the new key, or 0 on refusal; the update and delete calls
    // then find the row by the quoted name.
    ASSERT_NE(fDb.AddHourFormula(c_Quoted, 1, 8, 5, 20), 0);
    EXPECT_TRUE(fDb.UpdateHourFormula(c_Quoted, 2, 9, 6, 21));
    EXPECT_TRUE(fDb.DeleteHourFormula(c_Quoted));
    ASSERT_NE(fDb.AddProduct(c_Quoted, 1, 100), 0);
    EXPECT_TRUE(fDb.UpdateProduct(c_Quoted, 2, 200));
    EXPECT_TRUE(fDb.DeleteProduct(c_Quoted));
    auto machine = std::make_unique<TZRVMachine>();
    machine->SetMachineName("PC d'accueil");
    ASSERT_TRUE(fDb.AddMachine(machine));
    EXPECT_EQ(fDb.MachineExists("PC d'accueil"), int(machine->MachineID()));
    // Only "Default" and "L'Escale" remain: none of the calls above created or removed a group.
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblGroups\""), 2); // nothing else was touched
}

// ----- accounts

TEST_P(DataBaseRecords, AddAccountRefusals) {
    // "taken" is stored first, so the "name in use" case, written in capitals, meets the check
    // that ignores case.
    ASSERT_TRUE(fDb.AddAccount(NewAccount("taken").get()));
    struct Case {
        const char* What;
        std::function<void(TZRVUserAccount&)> Spoil;
    } cases[] = {
        {"empty name", [](TZRVUserAccount& a) { a.SetAccountName(""); }},
        {"name in use", [](TZRVUserAccount& a) { a.SetAccountName("TAKEN"); }},
        {"unknown group",
         [](TZRVUserAccount& a) {
             // A name that matches no group and a key that no group has, so neither lookup finds
             // one.
             a.Group()->SetGroupName("Nobody");
             a.Group()->SetGroupID(7);
         }},
        {"no secret question", [](TZRVUserAccount& a) { a.SecretQuestion()->SetQuestion(""); }},
    };
    // A fresh account per case, so each one spoils exactly one field.
    for (const auto& c : cases) {
        auto a = NewAccount("new");
        c.Spoil(*a);
        EXPECT_FALSE(fDb.AddAccount(a.get())) << c.What;
        // A refused account keeps key 0.
        EXPECT_EQ(a->AccountID(), 0u) << c.What;
    }
    EXPECT_FALSE(fDb.AddAccount(nullptr));
    // Only "taken" is stored: no refused call left a row behind.
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblAccounts\""), 1);
}

TEST_P(DataBaseRecords, AddAccountStoresTheRecordAndAttachesFreshSubRecords) {
    auto a = NewAccount("alice");
    a->Group()->SetGroupName("");
    a->Group()->SetGroupID(1); // found by key when the name matches nothing
    a->SetCredit(3600);
    a->SetCreditTotal(99);
    a->SetDeletedFlag(true);
    a->SetDaysAllowed(-1);
    a->SetSex(sFemale);
    a->SetOld(30);
    a->SetEmail("alice@example.org");
    // A lower bound for the creation date, which AddAccount stamps from the clock itself.
    const TDateTime before = Now();
    ASSERT_TRUE(fDb.AddAccount(a.get()));
    EXPECT_NE(a->AccountID(), 0u);
    EXPECT_GE(a->CreationDate(), before);
    // Whatever was set, AddAccount stores a credit total of 0 and no deleted flag, and writes them
    // back into the object.
    EXPECT_EQ(a->CreditTotal(), 0u);
    EXPECT_FALSE(a->DeletedFlag());
    // The group found by key 1 gets its stored name.
    EXPECT_EQ(a->Group()->GroupName(), "Default");
    // The last-use machine is set to the seeded machine "Default".
    EXPECT_EQ(a->LastUsePC()->MachineName(), "Default");
    // The question had no key, so a stored question was made and its key set.
    EXPECT_NE(a->SecretQuestion()->SecretQuestionID(), 0u);

    const auto stored = fDb.ReadAccount(a->AccountID());
    ASSERT_TRUE(stored);
    // The whole saved form of the stored record equals that of the object as AddAccount left it.
    EXPECT_EQ(stored->SaveToStringList(), a->SaveToStringList());
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblAccounts\" WHERE \"Phone\" = '' AND \"Pseudo\" = ''"),
              1); // not NULL
}

TEST_P(DataBaseRecords, AccountTakesTheStoredSecretQuestionOfTheSameText) {
    TZRVSecretQuestion q;
    q.SetQuestion("Ville natale ?");
    ASSERT_TRUE(fDb.AddSecretQuestion(&q));
    auto a = NewAccount("carl");
    // The same text as the stored question, except for the case of its first letter.
    a->SecretQuestion()->SetQuestion("ville natale ?");
    ASSERT_TRUE(fDb.AddAccount(a.get()));
    // The account takes the stored question's key and its text as stored, and no second question
    // row is written.
    EXPECT_EQ(a->SecretQuestion()->SecretQuestionID(), q.SecretQuestionID());
    EXPECT_EQ(a->SecretQuestion()->Question(), "Ville natale ?");
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblSecretQuestions\""), 1);
}

TEST_P(DataBaseRecords, LastUseBeforeTheCreationDayBecomesToday) {
    auto a = NewAccount("dan");
    // AddAccount stamps the creation date itself, so this last use lies before the stored creation
    // day; it is replaced by today's date, Date().
    a->SetCreationDate(EncodeDate(2020, 5, 2));
    a->SetLastUseDate(EncodeDate(2020, 5, 1));
    ASSERT_TRUE(fDb.AddAccount(a.get()));
    EXPECT_EQ(fDb.ReadAccount(a->AccountID())->LastUseDate(), Date());
}

// The credit is not written either: it changes only by relative statements, so that a session's use
// or a sale made meanwhile is never overwritten.
TEST_P(DataBaseRecords, UpdateAccountWritesAllButTheNameCreationAndCredit) {
    auto a = NewAccount("erin");
    ASSERT_TRUE(fDb.AddAccount(a.get()));
    // The stamp AddAccount gave, which the update must not change.
    const TDateTime created = a->CreationDate();
    // Name, creation date, credit and credit total change here but must not be written; the
    // last-use date and phone must be written.
    a->SetAccountName("renamed");
    a->SetCreationDate(EncodeDate(2000, 1, 1));
    a->SetLastUseDate(Date());
    a->SetCredit(42);
    a->SetCreditTotal(7);
    a->SetPhone("01 02");
    // Cleared so the check after the update shows that UpdateAccount stamps a new last update date
    // on the object.
    a->SetLastUpdateDate(0);
    ASSERT_TRUE(fDb.UpdateAccount(a.get()));
    EXPECT_GT(a->LastUpdateDate(), 0);
    const auto stored = fDb.ReadAccount(a->AccountID());
    EXPECT_EQ(stored->AccountName(), "erin");
    EXPECT_EQ(stored->CreationDate(), created);
    // The credit is still the default of a new account, as AddAccount stored it.
    EXPECT_EQ(stored->Credit(), NewAccount("any")->Credit());
    // Still 0 as AddAccount stored it; the 7 was not written.
    EXPECT_EQ(stored->CreditTotal(), 0u);
    EXPECT_EQ(stored->Phone(), "01 02");
    // The stamp on the object is the one stored.
    EXPECT_EQ(stored->LastUpdateDate(), a->LastUpdateDate());

    // Refused: no object, key 0, and a key with no row.
    EXPECT_FALSE(fDb.UpdateAccount(nullptr));
    a->SetAccountID(0);
    EXPECT_FALSE(fDb.UpdateAccount(a.get()));
    a->SetAccountID(999);
    EXPECT_FALSE(fDb.UpdateAccount(a.get()));
}

TEST_P(DataBaseRecords, ReadAccountOfUnknownKeysGivesNothing) {
    // Filled first, so the check below shows that a failed read resets the out-parameter to null
    // instead of leaving the old record.
    std::unique_ptr<TZRVUserAccount> variable = NewAccount("x");
    EXPECT_FALSE(fDb.ReadAccount(0, variable));
    EXPECT_EQ(variable, nullptr);
    // The account table is empty, so key 12 reads as null.
    EXPECT_EQ(fDb.ReadAccount(12), nullptr);
}

// ----- tickets

TEST_P(DataBaseRecords, AddTicketRefusals) {
    // "USED" is stored first, so the "code in use" case, in lower case, meets the check that
    // ignores case.
    const uint32_t owner = AddOwner();
    ASSERT_TRUE(fDb.AddTicket(NewTicket("USED").get(), owner, false));
    struct Case {
        const char* What;
        std::function<void(TZRVUserTicket&)> Spoil;
        uint32_t Owner;
    } cases[] = {
        {"empty code", [](TZRVUserTicket& t) { t.SetCode(""); }, owner},
        {"code in use", [](TZRVUserTicket& t) { t.SetCode("used"); }, owner},
        {"unknown group", [](TZRVUserTicket& t) { t.Group()->SetGroupName("Nobody"); }, owner},
        {"unknown owner", [](TZRVUserTicket&) {}, owner + 1},
        {"unknown hour formula", [](TZRVUserTicket& t) { t.SetHourFormulaName("Nuit"); }, owner},
    };
    // A fresh ticket per case. The key owner + 1 has no row, since the owner is the only account,
    // and "Nuit" is not a stored formula.
    for (const auto& c : cases) {
        auto t = NewTicket("NEW");
        c.Spoil(*t);
        EXPECT_FALSE(fDb.AddTicket(t.get(), c.Owner, false)) << c.What;
    }
    EXPECT_FALSE(fDb.AddTicket(nullptr, owner, false));
    // Only "USED" is stored: no refused call left a row.
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblTickets\""), 1);
}

TEST_P(DataBaseRecords, NewTicketRowStartsUnsoldOnMachineOne) {
    const uint32_t owner = AddOwner();
    auto t = NewTicket("T-1");
    // Activity, activation date and print flag are set but not stored. The new row starts unsold,
    // unprinted, created today and on machine 1, with the credit, cost and owner as given.
    t->SetActive(true);
    t->SetActivationDate(Now());
    t->SetPrintFlag(true);
    t->SetCredit(1800);
    t->SetCost(500);
    ASSERT_TRUE(fDb.AddTicket(t.get(), owner, true));
    // AddTicket leaves the object's key at 0, so the row is found by its code through
    // TicketExists.
    EXPECT_EQ(t->TicketID(), 0u);
    const auto stored = fDb.ReadTicket(uint32_t(fDb.TicketExists("T-1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->LastUsePC()->MachineID(), 1u);
    EXPECT_FALSE(stored->Active());
    EXPECT_EQ(stored->ActivationDate(), 0);
    EXPECT_FALSE(stored->PrintFlag());
    EXPECT_EQ(stored->CreationDate(), Date());
    EXPECT_EQ(stored->Credit(), 1800u);
    EXPECT_EQ(stored->Cost(), 500);
    EXPECT_EQ(stored->OwnerID(), owner);
}

TEST_P(DataBaseRecords, ReadTicketCarriesItsPackedHourFormulaGroupAndMachine) {
    const uint32_t owner = AddOwner();
    ASSERT_NE(fDb.AddHourFormula("Semaine", 1, 8, 5, 20), 0);
    auto t = NewTicket("WEEK");
    // The formula is named in lower case; it is found without regard to case and read back with
    // its stored spelling.
    t->SetHourFormulaName("semaine");
    ASSERT_TRUE(fDb.AddTicket(t.get(), owner, false));
    const uint32_t id = uint32_t(fDb.TicketExists("WEEK"));
    std::unique_ptr<TZRVUserTicket> stored;
    ASSERT_TRUE(fDb.ReadTicket(id, stored));
    EXPECT_EQ(stored->TicketID(), id);
    // 1 + 64 + 1280 + 40960; the shifts leave three bits for each day and five for each hour.
    EXPECT_EQ(stored->HourFormula(), 42305); // 1 + 8 << 3 + 5 << 8 + 20 << 11
    EXPECT_EQ(stored->HourFormulaName(), "Semaine");
    // The seeded group and machine of the new ticket come back with their stored keys and names.
    EXPECT_EQ(stored->Group()->GroupID(), 1u);
    EXPECT_EQ(stored->LastUsePC()->MachineName(), "Default");
    // The next key has no row and reads as null.
    EXPECT_EQ(fDb.ReadTicket(id + 1), nullptr);
}

TEST_P(DataBaseRecords, UpdateTicketWritesItsStateButNotItsIdentityNorItsCredit) {
    const uint32_t owner = AddOwner();
    ASSERT_TRUE(fDb.AddTicket(NewTicket("ABC").get(), owner, false));
    // Read back to get the key that AddTicket did not set on the object.
    auto t = fDb.ReadTicket(uint32_t(fDb.TicketExists("ABC")));
    // Code, cost and credit change here but must stay as stored; the used flag, activity and last
    // use time must be written.
    t->SetCode("XYZ");
    t->SetCost(999);
    t->SetCredit(60);
    t->SetUsedFlag(true);
    t->SetActive(true);
    t->SetLastUseTime(30);
    ASSERT_TRUE(fDb.UpdateTicket(t.get()));
    const auto stored = fDb.ReadTicket(t->TicketID());
    EXPECT_EQ(stored->Code(), "ABC");
    // Still 0 as AddTicket stored it; the 999 was not written.
    EXPECT_EQ(stored->Cost(), 0);
    EXPECT_EQ(stored->Credit(), NewTicket("any")->Credit());
    EXPECT_TRUE(stored->UsedFlag());
    EXPECT_TRUE(stored->Active());
    EXPECT_EQ(stored->LastUseTime(), 30u);
    // A key with no row and key 0 are both refused.
    t->SetTicketID(t->TicketID() + 1);
    EXPECT_FALSE(fDb.UpdateTicket(t.get()));
    t->SetTicketID(0);
    EXPECT_FALSE(fDb.UpdateTicket(t.get()));
}

// ----- deletions

TEST_P(DataBaseRecords, SoftDeletionKeepsTheRowAndHardDeletionRemovesIt) {
    const uint32_t owner = AddOwner();
    ASSERT_TRUE(fDb.AddTicket(NewTicket("SOFT").get(), owner, false));
    const uint32_t ticket = uint32_t(fDb.TicketExists("SOFT"));
    // The key overload with true keeps the row and sets its deleted flag, so the name still finds
    // it.
    EXPECT_TRUE(fDb.DeleteAccount(owner, true));
    EXPECT_TRUE(fDb.ReadAccount(owner)->DeletedFlag());
    EXPECT_EQ(fDb.AccountExists("caissier"), int(owner));
    EXPECT_TRUE(fDb.DeleteTicket(ticket, true));
    EXPECT_TRUE(fDb.ReadTicket(ticket)->DeletedFlag());

    auto record = fDb.ReadAccount(owner);
    // The record overload removes the row, already flagged, so its key no longer exists.
    EXPECT_TRUE(fDb.DeleteAccount(record.get(), true, false));
    EXPECT_EQ(record->AccountName(), ""); // cleared
    EXPECT_FALSE(fDb.AccountExists(owner));
    auto stored = fDb.ReadTicket(ticket);
    // This time the row is removed while the object keeps its fields.
    EXPECT_TRUE(fDb.DeleteTicket(stored.get(), false, false));
    EXPECT_EQ(stored->Code(), "SOFT"); // kept
    EXPECT_FALSE(fDb.TicketExists(ticket));
    // Deleting a missing row reports false, and a null record is refused.
    EXPECT_FALSE(fDb.DeleteTicket(ticket, false));
    EXPECT_FALSE(fDb.DeleteAccount(nullptr, true, true));
}

// ----- groups and machines with their links

TEST_P(DataBaseRecords, GroupIsAddedWithItsLinksAndReplacedByTheStoredOne) {
    // The linked records are stored first, so the links can name existing keys.
    const uint32_t app1 = AddApplication("Word"), app2 = AddApplication("Paint"), game = AddGame("Chess");
    auto group = std::make_unique<TZRVGroup>();
    group->SetGroupName("VIP");
    group->SetAutoCredit(7200);
    group->SetIncrementalCredit(true);
    // The rights are given as a set; the stored group returns them as a bit mask.
    group->SetAuthorisations({urOpenServer, urSellsView});
    Append(group->AllowedApplications(), app1, &TZRVApplication::SetApplicationID);
    Append(group->AllowedApplications(), app2, &TZRVApplication::SetApplicationID);
    Append(group->AllowedGames(), game, &TZRVGame::SetGameID);
    // The object handed over, kept to show that AddGroup replaces the caller's pointer with the
    // group as stored.
    TZRVGroup* const handed = group.get();
    ASSERT_TRUE(fDb.AddGroup(group));
    // The unique_ptr, taken by reference, now holds a different object.
    EXPECT_NE(group.get(), handed);
    EXPECT_NE(group->GroupID(), 0u);
    EXPECT_EQ(group->AutoCredit(), 7200u);
    EXPECT_TRUE(group->IncrementalCredit());
    EXPECT_EQ(group->Authorisations().Mask(), 258u);
    EXPECT_EQ(ApplicationIDs(group->AllowedApplications()), QList<uint32_t>({app1, app2}));
    // Only keys were given, yet the linked applications come back with their stored names, in the
    // order given.
    EXPECT_EQ(group->AllowedApplications()->Item(1)->ApplicationName(), "Paint");
    EXPECT_EQ(GameIDs(group->AllowedGames()), QList<uint32_t>({game}));

    // Refused: a name in use written in another case, an empty name, and no group at all.
    std::unique_ptr<TZRVGroup> refused = std::make_unique<TZRVGroup>();
    refused->SetGroupName("vip");
    EXPECT_FALSE(fDb.AddGroup(refused));
    refused->SetGroupName("");
    EXPECT_FALSE(fDb.AddGroup(refused));
    refused.reset();
    EXPECT_FALSE(fDb.AddGroup(refused));
}

TEST_P(DataBaseRecords, UpdateGroupRewritesItsRowAndLinks) {
    const uint32_t app1 = AddApplication("Word"), app2 = AddApplication("Paint"), game = AddGame("Chess");
    auto group = std::make_unique<TZRVGroup>();
    group->SetGroupName("Jeunes");
    Append(group->AllowedApplications(), app1, &TZRVApplication::SetApplicationID);
    Append(group->AllowedGames(), game, &TZRVGame::SetGameID);
    ASSERT_TRUE(fDb.AddGroup(group));
    group->SetGroupName("Ados");
    // The links are replaced: Word out, Paint in, and no games left.
    group->AllowedApplications()->Clear();
    Append(group->AllowedApplications(), app2, &TZRVApplication::SetApplicationID);
    group->AllowedGames()->Clear();
    ASSERT_TRUE(fDb.UpdateGroup(group.get()));
    const auto stored = fDb.ReadGroup(group->GroupID());
    EXPECT_EQ(stored->GroupName(), "Ados");
    EXPECT_EQ(ApplicationIDs(stored->AllowedApplications()), QList<uint32_t>({app2}));
    EXPECT_EQ(stored->AllowedGames()->Count(), 0);
    // The game link row is gone from its table, not just left out of the read.
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblGroups+Games\""), 0);

    // A key with no row and a null group are refused, and they leave the one application link
    // written above.
    group->SetGroupID(999);
    EXPECT_FALSE(fDb.UpdateGroup(group.get()));
    EXPECT_FALSE(fDb.UpdateGroup(nullptr));
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblGroups+Applications\""), 1);
}

TEST_P(DataBaseRecords, FailedGroupWritesLeaveTheDatabaseAsItWas) {
    const uint32_t app = AddApplication("Word"), refused = AddGame("Refused");
    // Makes the link to the "Refused" game fail on each engine, through a check constraint on
    // PostgreSQL and an aborting trigger on SQLite, so a group write fails at its links.
    fDb.ExecuteSQLAction(
        (OnPostgreSql()
             ? QStringLiteral(
                   "ALTER TABLE \"tblGroups+Games\" ADD CONSTRAINT refuse CHECK (\"Game_ID\" <> %1)")
             : QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"tblGroups+Games\" WHEN "
                              "NEW.Game_ID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END"))
            .arg(refused));
    auto group = std::make_unique<TZRVGroup>();
    group->SetGroupName("Jeunes");
    Append(group->AllowedApplications(), app, &TZRVApplication::SetApplicationID);
    ASSERT_TRUE(fDb.AddGroup(group));

    group->SetGroupName("Ados");
    group->AllowedApplications()->Clear();
    Append(group->AllowedGames(), refused, &TZRVGame::SetGameID);
    // A failing statement makes UpdateGroup throw EZRVError instead of returning false.
    EXPECT_THROW(fDb.UpdateGroup(group.get()), EZRVError);
    // The rename and the dropped Word link are undone along with the failed game link: the row and
    // its links are written together or not at all.
    const auto stored = fDb.ReadGroup(group->GroupID());
    EXPECT_EQ(stored->GroupName(), "Jeunes");
    EXPECT_EQ(ApplicationIDs(stored->AllowedApplications()), QList<uint32_t>({app}));

    auto failing = std::make_unique<TZRVGroup>();
    failing->SetGroupName("Nouveaux");
    Append(failing->AllowedGames(), refused, &TZRVGame::SetGameID);
    // AddGroup throws the same way and leaves no group of that name.
    EXPECT_THROW(fDb.AddGroup(failing), EZRVError);
    EXPECT_EQ(fDb.GroupExists("Nouveaux"), 0);
    // The database still takes writes afterwards.
    EXPECT_NE(fDb.AddProduct("Cola", 1, 1), 0);
}

TEST_P(DataBaseRecords, MachineIsAddedAndUpdatedWithItsLinks) {
    const uint32_t app = AddApplication("Word"), game1 = AddGame("Chess"), game2 = AddGame("Go");
    auto machine = std::make_unique<TZRVMachine>();
    machine->SetMachineName("PC12");
    machine->SetRam(2048);
    machine->SetCpu("2394 Mhz");
    machine->SetOSystem("Debian");
    machine->SetGeography("Fond de salle");
    Append(machine->Applications(), app, &TZRVApplication::SetApplicationID);
    Append(machine->Games(), game1, &TZRVGame::SetGameID);
    ASSERT_TRUE(fDb.AddMachine(machine));
    // The new machine gets a key other than that of the seeded "Default".
    EXPECT_NE(machine->MachineID(), 1u);
    EXPECT_EQ(machine->Ram(), 2048u);
    EXPECT_EQ(machine->OSystem(), "Debian");
    EXPECT_EQ(machine->Geography(), "Fond de salle");
    EXPECT_EQ(GameIDs(machine->Games()), QList<uint32_t>({game1}));

    // Applications are emptied, and Go is added after Chess, which stays in the list.
    machine->Applications()->Clear();
    Append(machine->Games(), game2, &TZRVGame::SetGameID);
    machine->SetRam(4096);
    ASSERT_TRUE(fDb.UpdateMachine(machine.get()));
    const auto stored = fDb.ReadMachine(machine->MachineID());
    EXPECT_EQ(stored->Ram(), 4096u);
    EXPECT_EQ(stored->Applications()->Count(), 0);
    // Both games come back in the order of the list; the emptied applications leave no link.
    EXPECT_EQ(GameIDs(stored->Games()), QList<uint32_t>({game1, game2}));

    // Refused: a name in use written in another case, an empty name, and a key with no row.
    auto duplicate = std::make_unique<TZRVMachine>();
    duplicate->SetMachineName("pc12");
    EXPECT_FALSE(fDb.AddMachine(duplicate));
    duplicate->SetMachineName("");
    EXPECT_FALSE(fDb.AddMachine(duplicate));
    machine->SetMachineID(999);
    EXPECT_FALSE(fDb.UpdateMachine(machine.get()));
}

TEST_P(DataBaseRecords, DeletingAGroupLeavesItsLinks) {
    // Links the seeded group 1 to a new application.
    ASSERT_TRUE(fDb.AddGroupApplication(1, AddApplication("Word")));
    // DeleteGroup removes only the group row; its link row stays in the link table.
    EXPECT_TRUE(fDb.DeleteGroup(1));
    EXPECT_FALSE(fDb.GroupExists(1u));
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblGroups+Applications\""), 1);
    // A second deletion finds no row and reports false.
    EXPECT_FALSE(fDb.DeleteGroup(1));
}

// ----- applications, games, authorisations, secret questions

TEST_P(DataBaseRecords, SmallRecordsAreAddedOnceAndRefuseEmptyTexts) {
    TZRVApplication app;
    // Refused with no name, then with no command line.
    EXPECT_FALSE(fDb.AddApplication(&app));
    app.SetApplicationName("Word");
    EXPECT_FALSE(fDb.AddApplication(&app)); // no command line
    app.SetCommandLine("word.exe");
    ASSERT_TRUE(fDb.AddApplication(&app));
    TZRVApplication again;
    again.SetApplicationName("WORD");
    again.SetCommandLine("word.exe");
    // The same name in another case with the same command line is refused as a duplicate.
    EXPECT_FALSE(fDb.AddApplication(&again));
    EXPECT_EQ(again.ApplicationID(), app.ApplicationID()); // the existing key is handed back
    // With another command line the same name is accepted, so a duplicate must match both name and
    // command line.
    again.SetCommandLine("winword.exe");
    EXPECT_TRUE(fDb.AddApplication(&again));

    TZRVGame game;
    game.SetGameName("Chess");
    // A game without a command line is refused, and so is a second add of the same game.
    EXPECT_FALSE(fDb.AddGame(&game));
    game.SetCommandLine("chess");
    game.SetDescription("Échecs");
    ASSERT_TRUE(fDb.AddGame(&game));
    EXPECT_FALSE(fDb.AddGame(&game));
    // The accented description comes back as stored.
    EXPECT_EQ(fDb.ReadGame(game.GameID())->Description(), "Échecs");

    TZRVAuthorisation auth;
    EXPECT_FALSE(fDb.AddAuthorisation(&auth));
    auth.SetAuthorisationName("urNone");
    // "urNone" is the name of seeded authorisation 1, so it is refused as in use.
    EXPECT_FALSE(fDb.AddAuthorisation(&auth));
    auth.SetAuthorisationName("urCustom");
    ASSERT_TRUE(fDb.AddAuthorisation(&auth));
    // The seeded rights fill keys 1 to c_UserRightCount, so the new one takes the next key.
    EXPECT_EQ(auth.AuthorisationID(), uint32_t(c_UserRightCount + 1));

    TZRVSecretQuestion question;
    EXPECT_FALSE(fDb.AddSecretQuestion(&question));
    question.SetQuestion("Couleur ?");
    ASSERT_TRUE(fDb.AddSecretQuestion(&question));
    TZRVSecretQuestion same;
    same.SetQuestion("couleur ?");
    // It differs only in case from the stored question, so it is refused and the stored key is
    // handed back.
    EXPECT_FALSE(fDb.AddSecretQuestion(&same));
    EXPECT_EQ(same.SecretQuestionID(), question.SecretQuestionID());
    EXPECT_FALSE(fDb.AddSecretQuestion(nullptr));
}

TEST_P(DataBaseRecords, ApplicationsAndGamesAreUpdatedByKey) {
    TZRVApplication app;
    // The object holds only the key of a stored application; UpdateApplication writes the name and
    // command line by that key.
    app.SetApplicationID(AddApplication("Word"));
    app.SetApplicationName("Writer");
    app.SetCommandLine("writer");
    ASSERT_TRUE(fDb.UpdateApplication(&app));
    EXPECT_EQ(fDb.ReadApplication(app.ApplicationID())->ApplicationName(), "Writer");
    TZRVGame game;
    game.SetGameID(AddGame("Chess"));
    game.SetGameName("Go");
    ASSERT_TRUE(fDb.UpdateGame(&game));
    EXPECT_EQ(fDb.ReadGame(game.GameID())->GameName(), "Go");
    // A key with no row and a null application are refused.
    game.SetGameID(99);
    EXPECT_FALSE(fDb.UpdateGame(&game));
    EXPECT_FALSE(fDb.UpdateApplication(nullptr));
}

TEST_P(DataBaseRecords, LinksNeedBothSidesAndAreMadeOnce) {
    const uint32_t app = AddApplication("Word"), game = AddGame("Chess");
    // One kind of link: its add, existence check and deletion as functions, with owner 1, the
    // seeded group or machine, and the key of the stored application or game.
    struct Case {
        const char* What;
        std::function<bool(uint32_t, uint32_t)> Add, Exists, Delete;
        uint32_t Owner, Item;
    } cases[] = {
        {"group application", [&](uint32_t g, uint32_t a) { return fDb.AddGroupApplication(g, a); },
         [&](uint32_t g, uint32_t a) { return fDb.GroupApplicationExists(g, a); },
         [&](uint32_t g, uint32_t a) { return fDb.DeleteGroupApplication(g, a); }, 1, app},
        {"group game", [&](uint32_t g, uint32_t a) { return fDb.AddGroupGame(g, a); },
         [&](uint32_t g, uint32_t a) { return fDb.GroupGameExists(g, a); },
         [&](uint32_t g, uint32_t a) { return fDb.DeleteGroupGame(g, a); }, 1, game},
        {"machine application", [&](uint32_t m, uint32_t a) { return fDb.AddMachineApplication(m, a); },
         [&](uint32_t m, uint32_t a) { return fDb.MachineApplicationExists(m, a); },
         [&](uint32_t m, uint32_t a) { return fDb.DeleteMachineApplication(m, a); }, 1, app},
        {"machine game", [&](uint32_t m, uint32_t a) { return fDb.AddMachineGame(m, a); },
         [&](uint32_t m, uint32_t a) { return fDb.MachineGameExists(m, a); },
         [&](uint32_t m, uint32_t a) { return fDb.DeleteMachineGame(m, a); }, 1, game},
    };
    for (const auto& c : cases) {
        // Refused: key 0 on either side, owner 2, which does not exist, and an item key past the
        // only stored one.
        EXPECT_FALSE(c.Add(0, c.Item)) << c.What;
        EXPECT_FALSE(c.Add(c.Owner, 0)) << c.What;
        EXPECT_FALSE(c.Add(c.Owner + 1, c.Item)) << c.What;
        EXPECT_FALSE(c.Add(c.Owner, c.Item + 5)) << c.What;
        EXPECT_TRUE(c.Add(c.Owner, c.Item)) << c.What;
        // The second add of the same pair is refused.
        EXPECT_FALSE(c.Add(c.Owner, c.Item)) << c.What;
        EXPECT_TRUE(c.Exists(c.Owner, c.Item)) << c.What;
        EXPECT_TRUE(c.Delete(c.Owner, c.Item)) << c.What;
        EXPECT_FALSE(c.Exists(c.Owner, c.Item)) << c.What;
        // After deletion the link is gone, and a second deletion reports false.
        EXPECT_FALSE(c.Delete(c.Owner, c.Item)) << c.What;
    }
}

TEST_P(DataBaseRecords, GroupAuthorisationsAreAddedReadUpdatedAndDeleted) {
    TZRVGroupAuthorisation link;
    link.SetGroupID(1);
    // Authorisation 9, read back below as "urSellsView", on the seeded group 1.
    link.Authorisation()->SetAuthorisationID(9);
    link.SetValue(true);
    link.SetValueEx("max 10");
    ASSERT_TRUE(fDb.AddGroupAuthorisation(&link));
    // Refused: the same pair again, authorisation 77 past the seeded ones, key 0, and no link.
    EXPECT_FALSE(fDb.AddGroupAuthorisation(&link));
    link.Authorisation()->SetAuthorisationID(77);
    EXPECT_FALSE(fDb.AddGroupAuthorisation(&link));
    link.Authorisation()->SetAuthorisationID(0);
    EXPECT_FALSE(fDb.AddGroupAuthorisation(&link));
    EXPECT_FALSE(fDb.AddGroupAuthorisation(nullptr));

    // The read takes the authorisation key first and the group second, the reverse of
    // DeleteGroupAuthorisation below.
    auto stored = fDb.ReadGroupAuthorisation(9, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GroupID(), 1u);
    EXPECT_TRUE(stored->Value());
    EXPECT_EQ(stored->ValueEx(), "max 10");
    // The authorisation's name comes from its stored row, though only its key was given.
    EXPECT_EQ(stored->Authorisation()->AuthorisationName(), "urSellsView");
    stored->SetValue(false);
    stored->SetValueEx("");
    ASSERT_TRUE(fDb.UpdateGroupAuthorisation(stored.get()));
    EXPECT_FALSE(fDb.ReadGroupAuthorisation(9, 1)->Value());
    EXPECT_TRUE(fDb.DeleteGroupAuthorisation(1, 9));
    EXPECT_EQ(fDb.ReadGroupAuthorisation(9, 1), nullptr);
    // The row was deleted, so the update finds nothing to write.
    EXPECT_FALSE(fDb.UpdateGroupAuthorisation(stored.get()));
}

// ----- hour formulas and products

TEST_P(DataBaseRecords, HourFormulaRefusals) {
    // A row with an overlong name, as another tool could leave it, is not updated either.
    const QString overlong(21, 'n');
    // The literal has the same 21 characters as overlong, so the update case for that name finds a
    // row and is still refused.
    fDb.ExecuteSQLAction("INSERT INTO \"tblHourFormulas\" (\"Intitule\") VALUES ('nnnnnnnnnnnnnnnnnnnnn')");
    // Each case breaks one rule: names hold 1 to 20 characters, days run from 1 to 7 and hours
    // from 0 to 23.
    struct Case {
        QString Name;
        int StartDay, StartHour, EndDay, EndHour;
    } cases[] = {{"", 1, 0, 7, 23},        {overlong, 1, 0, 7, 23},   {"Default", 0, 0, 7, 23},
                 {"Default", 1, 0, 8, 23}, {"Default", 1, -1, 7, 23}, {"Default", 1, 24, 7, 23},
                 {"Default", 1, 0, 7, 24}};
    for (const auto& c : cases) {
        // The "Default" cases add under a new name, so only the bad range can refuse them, and
        // they update the stored "Default" for the same reason.
        const QString nameForAdd = c.Name == "Default" ? QString("Nouvelle") : c.Name;
        EXPECT_EQ(fDb.AddHourFormula(nameForAdd, c.StartDay, c.StartHour, c.EndDay, c.EndHour), 0)
            << c.Name.size();
        EXPECT_FALSE(fDb.UpdateHourFormula(c.Name, c.StartDay, c.StartHour, c.EndDay, c.EndHour))
            << c.Name.size();
    }
    EXPECT_EQ(fDb.AddHourFormula("default", 1, 0, 7, 23), 0); // the name exists
    // Only "Default" and the raw overlong row: no refused add wrote a row.
    EXPECT_EQ(Count("SELECT count(*) FROM \"tblHourFormulas\""), 2);
    int id = 0, packed = 0;
    ASSERT_TRUE(fDb.ReadHourFormula("Default", id, packed));
    // 1 + (7 << 8) + (23 << 11) = 1 + 1792 + 47104, so the seeded "Default" is unchanged by the
    // refused updates.
    EXPECT_EQ(packed, 48897);
    // 20 characters, day 7 and hour 23 are the accepted limits.
    EXPECT_NE(fDb.AddHourFormula(QString(20, 'n'), 7, 23, 7, 23), 0);
}

TEST_P(DataBaseRecords, HourFormulaIsReadPackedUpdatedAndDeleted) {
    // AddHourFormula gives the new row's key.
    const int id = fDb.AddHourFormula("Semaine", 1, 8, 5, 20);
    ASSERT_NE(id, 0);
    QString name;
    int packed = 0;
    ASSERT_TRUE(fDb.ReadHourFormula(id, name, packed));
    EXPECT_EQ(name, "Semaine");
    EXPECT_EQ(packed, 42305);
    ASSERT_TRUE(fDb.UpdateHourFormula("Semaine", 6, 0, 7, 23));
    int readID = 0;
    // Found by its name in another case, with the same key.
    ASSERT_TRUE(fDb.ReadHourFormula("SEMAINE", readID, packed));
    EXPECT_EQ(readID, id);
    // 6 + 0 + 1792 + 47104 = 48902, the updated days and hours.
    EXPECT_EQ(packed, 6 | 0 << 3 | 7 << 8 | 23 << 11);
    // A name with no row cannot be updated.
    EXPECT_FALSE(fDb.UpdateHourFormula("Nuit", 1, 0, 7, 23));
    EXPECT_TRUE(fDb.DeleteHourFormula(id));
    EXPECT_FALSE(fDb.ReadHourFormula(id, name, packed));
    // After deletion by key, the name no longer finds a row.
    EXPECT_FALSE(fDb.DeleteHourFormula("Semaine"));
}

TEST_P(DataBaseRecords, ProductsAreAddedReadUpdatedAndDeleted) {
    // An empty name and one of 21 characters are refused, both here for adding and, below, for
    // updating.
    EXPECT_EQ(fDb.AddProduct("", 1, 1), 0);
    EXPECT_EQ(fDb.AddProduct(QString(21, 'p'), 1, 1), 0);
    const int id = fDb.AddProduct("Cola", 6, 150);
    ASSERT_NE(id, 0);
    // A name in use written in another case is refused.
    EXPECT_EQ(fDb.AddProduct("COLA", 1, 1), 0);
    QString name;
    int quantity = 0, cost = 0, readID = 0;
    ASSERT_TRUE(fDb.ReadProduct(id, name, quantity, cost));
    EXPECT_EQ(name, "Cola");
    EXPECT_EQ(quantity, 6);
    EXPECT_EQ(cost, 150);
    EXPECT_FALSE(fDb.UpdateProduct(QString(21, 'p'), 1, 1));
    // Updated through the name in lower case, then read by the stored spelling, with the same key.
    ASSERT_TRUE(fDb.UpdateProduct("cola", 12, 140));
    ASSERT_TRUE(fDb.ReadProduct("Cola", readID, quantity, cost));
    EXPECT_EQ(readID, id);
    EXPECT_EQ(quantity, 12);
    EXPECT_EQ(cost, 140);
    EXPECT_TRUE(fDb.DeleteProduct(id));
    // After deletion by key, the name neither deletes nor reads anything.
    EXPECT_FALSE(fDb.DeleteProduct("Cola"));
    EXPECT_FALSE(fDb.ReadProduct("Cola", readID, quantity, cost));
}

// Instantiates the fixture's tests once for each engine.
ZRV_ON_BOTH_ENGINES(DataBaseRecords);

} // namespace

// The operator's service on a real database file: creating, listing and finding what the café
// offers, ticket batches made whole or not at all, the one rule of a sale, the till's sales,
// credits and bonuses, the cleaning, and the database's own reason reaching the caller.
#include "ZRVOperatorService.h"

#include "ZRVDataBase.h"
#include "ZRVErrorLogger.h"

#include "support/TempDirs.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

// Runs aCall, which must raise an error whose text holds aText.
template <class F> void ExpectRefused(F&& aCall, const QString& aText) {
    // aCall runs inside the try, so any EZRVError it raises is caught below; any other exception
    // escapes to gtest and fails the test.
    try {
        aCall();
        // Reached only when aCall returned. ADD_FAILURE is non-fatal, so a table of cases goes on
        // to its next entry instead of stopping at the first silent call.
        ADD_FAILURE() << "no error, expected: " << aText.toStdString();
    } catch (const EZRVError& e) {
        // A substring match, not equality, so a case may name just the telling part of a longer
        // message, as "could not be created" or "is sold already" do.
        EXPECT_TRUE(e.Message().contains(aText))
            << e.Message().toStdString() << "\nexpected: " << aText.toStdString();
    }
}

// A trigger that makes the database refuse a write with aReason, as a full disk would.
QString Refusing(const QString& aEvent, const QString& aTable, const QString& aWhen, const QString& aReason) {
    // The four-argument arg fills %1 to %4 in one pass, and the table fills %1 twice. For example,
    // ("INSERT", "tblOperations", "1", "database or disk is full") yields a trigger
    // refuse_tblOperations that aborts every insert on tblOperations with that text, which SQLite
    // then reports as the statement's error.
    return u"CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 WHEN %3 BEGIN SELECT RAISE(ABORT, '%4'); END"_s.arg(
        aTable, aEvent, aWhen, aReason);
}

// Each test gets its own temporary directory and database file. Members are built in the order
// declared, so fDb exists before fService, which is built from it, and outlives it.
class OperatorService : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body when the directory or the database cannot be
    // made. The busy timeout bounds how long a write waits on another connection's lock, which
    // ALockedDataBaseIsReportedAsLocked depends on.
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fDb.SetDBName(fDir.filePath(u"cafe.db"_s));
        fDb.SetBusyTimeout(50);
        ASSERT_TRUE(fDb.Open());
    }

    // Gives the first column of the first row. With no row it gives a null QVariant, which reads
    // as 0 through toInt and as an empty string through toString.
    QVariant Scalar(const QString& aSql) {
        QSqlQuery q = fDb.OpenQuery(aSql);
        return q.next() ? q.value(0) : QVariant();
    }
    // Raw SQL sent past the service, used to plant refusing triggers, rename a table or change a
    // group's rights, so the service meets a database it did not shape.
    void Execute(const QString& aSql) { fDb.ExecuteSQLAction(aSql); }

    // A cashier whose group may open a till (and give bonuses with aBonus), a customer with 600
    // seconds, two products, and tickets of 3600 seconds at 500.
    void SetUpTheCafe(bool aBonus = true) {
        // Rights are passed by name, and CreateGroup turns the names into rights. Without urBonus
        // the cashier may still sell but not give free credit, which CreditIsGivenToWhatCanHoldIt
        // and CreditForNothingIsABonus rely on.
        QStringList rights{u"urSellsView"_s};
        if (aBonus)
            rights << u"urBonus"_s;
        fService.CreateGroup({u"Caisse"_s, {}, false, rights});
        // caissier is created first and so gets account Id 1, and awa gets Id 2, as the till's
        // title "Ajout de crédit au compte N°2" later shows. awa names no group and lands in
        // Default.
        fService.CreateAccount({.Name = u"caissier"_s, .Password = u"pw"_s, .Group = u"Caisse"_s});
        fService.CreateAccount({.Name = u"awa"_s, .Password = u"pw"_s, .Credit = 600});
        fService.CreateProduct(u"Coca"_s, 1, 300);
        fService.CreateProduct(u"Chips"_s, 1, 150);
    }
    // No credit is set, so each ticket takes the batch's default credit, 3600 seconds as the
    // comment above says. That is why a ticket given 600 more ends at 4200.
    QStringList Tickets(int aCount, bool aSold = false) {
        return fService.GenerateTickets(
            {.Owner = u"caissier"_s, .Count = aCount, .Cost = 500, .Sold = aSold});
    }

    zrvtest::TempRegistry fRegistry;
    QTemporaryDir fDir;
    TZRVDataBase fDb;
    TZRVOperatorService fService{fDb};
};

// The database starts with a Default group and a Default hour formula but no account, so the first
// group created is Id 2, the first account Id 1, and the formula list counts 2.
TEST_F(OperatorService, WhatTheCafeOffersIsCreatedListedAndFound) {
    const TZRVGroupSummary vip = fService.CreateGroup({u"VIP"_s, u"Habitués"_s, true, {u"urBonus"_s}});
    EXPECT_EQ(vip.Id, 2u);
    EXPECT_TRUE(vip.Rights.Contains(urBonus));
    EXPECT_FALSE(vip.Rights.Contains(urSellsView));
    const TZRVAccountSummary awa =
        fService.CreateAccount({.Name = u"awa"_s, .Password = u"pw"_s, .Credit = 5400, .Group = u"VIP"_s});
    EXPECT_EQ(awa.Id, 1u);
    const TZRVHourFormulaSummary soir = fService.CreateHourFormula(u"Soir"_s, {1, 18, 5, 23});
    const TZRVProductSummary coca = fService.CreateProduct(u"Coca"_s, 6, 300);

    ASSERT_EQ(fService.ListAccounts().size(), 1u);
    const TZRVAccountSummary listed = fService.ListAccounts()[0];
    EXPECT_EQ(listed.Name, u"awa"_s);
    EXPECT_EQ(listed.Credit, 5400u);
    EXPECT_EQ(listed.Group, u"VIP"_s);
    EXPECT_TRUE(listed.Active);
    // Lookups ignore case: "AWA" finds awa here, and "vip" finds VIP below.
    EXPECT_EQ(fService.FindAccount(u"AWA"_s).Id, awa.Id);
    ASSERT_EQ(fService.ListGroups().size(), 2u);
    EXPECT_EQ(fService.ListGroups()[1].Description, u"Habitués"_s);
    EXPECT_TRUE(fService.FindGroup(u"vip"_s).Incremental);
    ASSERT_EQ(fService.ListHourFormulas().size(), 2u);
    EXPECT_EQ(fService.ListHourFormulas()[1].Name, u"Soir"_s);
    const TZRVHourWindow window = fService.FindHourFormula(u"Soir"_s).Window;
    // The window's four numbers come back in the order they were given: start day, start hour, end
    // day, end hour.
    EXPECT_EQ(std::tuple(window.StartDay, window.StartHour, window.EndDay, window.EndHour),
              std::tuple(1, 18, 5, 23));
    EXPECT_EQ(fService.FindHourFormula(u"Soir"_s).Id, soir.Id);
    ASSERT_EQ(fService.ListProducts().size(), 1u);
    EXPECT_EQ(fService.ListProducts()[0].QuantityPerUnit, 6);
    EXPECT_EQ(fService.FindProduct(u"Coca"_s).UnitCost, 300);
    EXPECT_EQ(fService.FindProduct(u"Coca"_s).Id, coca.Id);
}

// Each case must be refused with its own reason. The checks after the loop show that no refusal
// left a row behind, whether an account, group, product or till, and that the ticket stayed
// unsold.
TEST_F(OperatorService, RefusalsSayWhy) {
    SetUpTheCafe();
    const QString code = Tickets(1)[0];
    const struct {
        std::function<void()> Call;
        QString Text;
    } cases[] = {
        {[&] { fService.CreateAccount({.Name = u"awa"_s, .Password = u"x"_s}); },
         u"An account named \"awa\" exists already"_s},
        {[&] { fService.CreateAccount({.Name = u"ben"_s}); }, u"The account \"ben\" needs a password"_s},
        {[&] {
             // A line break in a field is refused. Here a first name carries CR LF and then text
             // shaped like another field, and the reason also rules out the "#ZRV2_SC_DATA#"
             // marker, which the next case puts in a name.
             fService.CreateAccount(
                 {.Name = u"ben"_s, .Password = u"x"_s, .FirstName = u"Ben\r\nUAt_Grp_Aut=536870911"_s});
         },
         u"hold no line break nor \"#ZRV2_SC_DATA#\""_s},
        {[&] { fService.CreateAccount({.Name = u"ben#ZRV2_SC_DATA#"_s, .Password = u"x"_s}); },
         u"hold no line break"_s},
        {[&] {
             // Groups are held to the same rule: a line break in the name is refused before any
             // write.
             fService.CreateGroup({u"Bad\nGroup"_s, {}, false, {}});
         },
         u"A group's name and description hold no line break"_s},
        {[&] { fService.CreateAccount({.Name = u"ben"_s, .Password = u"x"_s, .Group = u"Nobody"_s}); },
         u"There is no group named \"Nobody\""_s},
        {[&] { fService.CreateAccount({.Name = u"ben"_s, .Password = u"x"_s, .Credit = 0x80000000u}); },
         u"A credit holds at most 2147483647 seconds"_s},
        {[&] {
             // Every right name must be known; one unknown name refuses the whole group.
             fService.CreateGroup({u"Bad"_s, {}, false, {u"urEverything"_s}});
         },
         u"There is no right named \"urEverything\""_s},
        {[&] {
             // A second "Caisse" group gets the general creation message, not "exists already" as
             // accounts, hour formulas and products do.
             fService.CreateGroup({u"Caisse"_s, {}, false, {}});
         },
         u"The group \"Caisse\" could not be created"_s},
        {[&] { fService.CreateHourFormula(u"Default"_s, {}); },
         u"An hour formula named \"Default\" exists already"_s},
        {[&] {
             // A window starting on day 8 and ending on day 7 is refused with the general creation
             // message for hour formulas.
             fService.CreateHourFormula(u"Bad"_s, {8, 0, 7, 23});
         },
         u"The hour formula \"Bad\" could not be created"_s},
        {[&] { fService.CreateProduct(u"Coca"_s, 1, 1); }, u"A product named \"Coca\" exists already"_s},
        {[&] { fService.CreateProduct(u"Caviar"_s, 1, -1); }, u"A price cannot be negative"_s},
        {[&] { fService.CreateProduct(u"Un nom bien trop long pour la carte"_s, 1, 1); },
         u"could not be created"_s},
        {[&] { fService.FindAccount(u"nobody"_s); }, u"There is no account named \"nobody\""_s},
        {[&] { fService.FindTicket(u"NOPE"_s); }, u"There is no ticket \"NOPE\""_s},
        {[&] { fService.FindGroup(u"Nobody"_s); }, u"There is no group named \"Nobody\""_s},
        {[&] { fService.FindHourFormula(u"Jamais"_s); }, u"There is no hour formula named \"Jamais\""_s},
        {[&] { fService.FindProduct(u"Caviar"_s); }, u"There is no product named \"Caviar\""_s},
        {[&] { fService.SetAccountActive(u"nobody"_s, false); }, u"There is no account named \"nobody\""_s},
        {[&] { fService.SellTicket(u"NOPE"_s); }, u"There is no ticket \"NOPE\""_s},
        {[&] { fService.TillResume(u"caissier"_s); }, u"caissier has no open till"_s},
        {[&] { fService.TillOpen(u"awa"_s); }, c_Error_BadCashier},
        {[&] { fService.TillOpen(u"nobody"_s); }, u"There is no account named \"nobody\""_s},
    };
    // The cases run in the order listed against the café set up above, so the duplicate-name cases
    // depend on SetUpTheCafe having run first.
    for (const auto& c : cases)
        ExpectRefused(c.Call, c.Text);
    EXPECT_EQ(fService.ListAccounts().size(), 2u);
    EXPECT_EQ(fService.ListGroups().size(), 2u);
    EXPECT_EQ(fService.ListProducts().size(), 2u);
    // The refused TillOpen calls, for a non-cashier and an unknown name, left no row in
    // tblCaisses.
    EXPECT_EQ(Scalar(u"SELECT count(*) FROM tblCaisses"_s).toInt(), 0);
    EXPECT_FALSE(fService.FindTicket(code).Sold);
}

// Deactivating only flips the Active flag: awa's 600 seconds stay, and reactivating brings the
// account back as it was.
TEST_F(OperatorService, DeactivatingAnAccountKeepsItsCredit) {
    SetUpTheCafe();
    EXPECT_FALSE(fService.SetAccountActive(u"awa"_s, false).Active);
    EXPECT_FALSE(fService.FindAccount(u"awa"_s).Active);
    EXPECT_EQ(fService.FindAccount(u"awa"_s).Credit, 600u);
    EXPECT_TRUE(fService.SetAccountActive(u"awa"_s, true).Active);
    EXPECT_TRUE(fService.FindAccount(u"awa"_s).Active);
}

// Every field set on the batch must appear on every ticket it makes. The second half shows that a
// batch refused partway leaves none of its tickets.
TEST_F(OperatorService, ABatchOfTicketsIsWholeOrNothing) {
    SetUpTheCafe();
    fService.CreateHourFormula(u"Soir"_s, {1, 18, 5, 23});
    const QStringList codes = fService.GenerateTickets({.Owner = u"caissier"_s,
                                                        .Count = 5,
                                                        .Length = 10,
                                                        .Style = tcsAlphaNumericUpper,
                                                        .Credit = 5400,
                                                        .Cost = 700,
                                                        .DaysAllowed = 7,
                                                        .HourFormula = u"Soir"_s});
    ASSERT_EQ(codes.size(), 5);
    const std::vector<TZRVTicketSummary> tickets = fService.ListTickets();
    ASSERT_EQ(tickets.size(), 5u);
    for (const TZRVTicketSummary& t : tickets) {
        EXPECT_TRUE(codes.contains(t.Code));
        EXPECT_EQ(t.Code.size(), 10);
        // With tcsAlphaNumericUpper a code equals its upper-case form, so no lower-case letter was
        // drawn.
        EXPECT_EQ(t.Code, t.Code.toUpper());
        EXPECT_EQ(t.Credit, 5400u);
        EXPECT_EQ(t.Cost, 700);
        EXPECT_EQ(t.DaysAllowed, 7);
        EXPECT_EQ(t.HourFormula, u"Soir"_s);
        EXPECT_EQ(t.HourWindow.StartHour, 18);
        // No group was given, so the tickets fall back to "Default".
        EXPECT_EQ(t.Group, u"Default"_s);
        EXPECT_FALSE(t.Sold);
    }

    // The database refuses the third ticket of the next batch: none of the batch stays.
    Execute(Refusing(u"INSERT"_s, u"tblTickets"_s, u"(SELECT count(*) FROM tblTickets) >= 7"_s,
                     u"database or disk is full"_s));
    // Before each insert the trigger counts the rows. The first ticket of this batch sees 5 and
    // the second sees 6, but the third sees 7 and is aborted, so the two already written must be
    // rolled back.
    ExpectRefused([&] { Tickets(4, true); }, u"database or disk is full"_s);
    EXPECT_EQ(fService.ListTickets().size(), 5u);

    const struct {
        TZRVTicketBatch Batch;
        QString Text;
    } refused[] = {
        {{.Owner = u"caissier"_s, .Count = 0}, u"A batch holds 1 to 10000 tickets"_s},
        {{.Owner = u"caissier"_s, .Count = 10001}, u"A batch holds 1 to 10000 tickets"_s},
        {{.Owner = u"caissier"_s, .Length = 3}, u"A ticket code holds 4 to 32 characters"_s},
        {{.Owner = u"caissier"_s, .Cost = -5}, u"A price cannot be negative"_s},
        {{.Owner = u"nobody"_s}, u"There is no account named \"nobody\""_s},
        {{.Owner = u"caissier"_s, .HourFormula = u"Jamais"_s},
         u"There is no hour formula named \"Jamais\""_s},
        {{.Owner = u"caissier"_s, .Group = u"Nobody"_s}, u"There is no group named \"Nobody\""_s},
    };
    // The trigger stays in place, but these batches are refused by their own checks, whose reasons
    // are expected here: count outside 1 to 10000, code length below 4, negative cost, and unknown
    // owner, formula or group.
    for (const auto& c : refused)
        ExpectRefused([&] { fService.GenerateTickets(c.Batch); }, c.Text);
    EXPECT_EQ(fService.ListTickets().size(), 5u);
}

// Selling a ticket, with or without a till, makes it usable from today: its days of validity
// count from the day of the sale, whatever the hour.
TEST_F(OperatorService, SoldMeansUsableWithItsValidityCountingFromToday) {
    // Stopping the clock at 15:30 shows that the activation date keeps only the day, 2011-07-20,
    // and not the hour of the sale.
    SetUpTheCafe();
    TZRVClock::Stop(EncodeDateTime(2011, 7, 20, 15, 30, 0));
    fService.TillOpen(u"caissier"_s);
    const struct {
        const char* Path;
        std::function<QString()> Sell;
    } paths[] = {
        {"ticket sell", [&] { return fService.SellTicket(Tickets(1)[0]).Code; }},
        {"generated sold", [&] { return Tickets(1, true)[0]; }},
        {"till sell-ticket", [&] { return fService.TillSellTicket(u"caissier"_s, Tickets(1)[0]).Code; }},
    };
    // Each path makes a fresh unsold ticket inside its own lambda and sells it, so the paths do
    // not share a ticket. A ticket sold by any route is then refused by both sale routes.
    for (const auto& path : paths) {
        const TZRVTicketSummary ticket = fService.FindTicket(path.Sell());
        EXPECT_TRUE(ticket.Sold) << path.Path;
        EXPECT_EQ(ticket.ActivationDate, EncodeDate(2011, 7, 20)) << path.Path;
        ExpectRefused([&] { fService.SellTicket(ticket.Code); }, u"is sold already"_s);
        ExpectRefused([&] { fService.TillSellTicket(u"caissier"_s, ticket.Code); }, u"is sold already"_s);
    }
    const QString deleted = Tickets(1)[0];
    // A deleted ticket is refused by both sale routes with "is deleted", not "There is no ticket".
    ASSERT_TRUE(fDb.DeleteTicket(fService.FindTicket(deleted).Id, true));
    ExpectRefused([&] { fService.SellTicket(deleted); }, u"The ticket \"%1\" is deleted"_s.arg(deleted));
    ExpectRefused([&] { fService.TillSellTicket(u"caissier"_s, deleted); }, u"is deleted"_s);
    // Only the till's sale is money.
    EXPECT_EQ(fService.TillResume(u"caissier"_s).Balance, 500);
}

// Follows one till from open to close: each kind of till sale adds its money to the balance and
// one operation to the till's list, in the order made.
TEST_F(OperatorService, TheTillFromOpeningToClosing) {
    SetUpTheCafe();
    const QStringList codes = Tickets(2);
    const TZRVTillSummary opened = fService.TillOpen(u"caissier"_s);
    EXPECT_EQ(opened.Id, 1u);
    EXPECT_EQ(opened.StartDate, Now());
    // Only one till may be open per cashier; the message names the open till's Id.
    ExpectRefused([&] { fService.TillOpen(u"caissier"_s); }, u"Till 1 of caissier is open already"_s);

    EXPECT_EQ(fService.TillSellTicket(u"caissier"_s, codes[0]).Cost, 500);
    // Coca 2 × 300 = 600 plus Chips 1 × 150 = 150 makes 750, and the discount of 50 leaves 700
    // over 2 lines.
    const TZRVBasketSale sale =
        fService.TillSellProducts(u"caissier"_s, {{u"Coca"_s, 2}, {u"Chips"_s, 1}}, 50);
    EXPECT_EQ(sale.Lines, 2);
    EXPECT_EQ(sale.Total, 700);
    // Paid credit returns the new total: awa's 600 + 1800 = 2400. The ticket below goes from 3600
    // + 600 to 4200.
    EXPECT_EQ(fService.TillAddCredit(u"caissier"_s, {TZRVCreditTarget::Account, u"awa"_s}, 1800, 200), 2400u);
    EXPECT_EQ(fService.FindAccount(u"awa"_s).Credit, 2400u);
    EXPECT_EQ(fService.TillAddCredit(u"caissier"_s, {TZRVCreditTarget::Ticket, codes[1]}, 600, 100), 4200u);
    EXPECT_EQ(fService.FindTicket(codes[1]).Credit, 4200u);
    // 500 for the ticket + 700 for the basket + 200 and 100 for the credits = 1500.
    EXPECT_EQ(fService.TillResume(u"caissier"_s).Balance, 1500);

    const std::vector<TZRVOperationInfos> operations = fService.TillOperations(u"caissier"_s);
    ASSERT_EQ(operations.size(), 4u);
    // Rubric codes sort the operations: "0001" for a ticket sale, "0201" for a basket, "0101" for
    // credit. Titles name the ticket and account by Id.
    const std::pair<QString, QString> expected[] = {{u"0001"_s, u"Ticket N°1"_s},
                                                    {u"0201"_s, u"Commande de produits"_s},
                                                    {u"0101"_s, u"Ajout de crédit au compte N°2"_s},
                                                    {u"0101"_s, u"Ajout de crédit au ticket N°2"_s}};
    const int64_t amounts[] = {500, 700, 200, 100};
    for (size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(std::pair(operations[i].Rubric, operations[i].Title), expected[i]);
        EXPECT_EQ(operations[i].Amount, amounts[i]);
        EXPECT_EQ(operations[i].Date, Now());
    }
    // Closing returns the till's final balance, and the next TillOpen starts till Id 2.
    const TZRVTillSummary closed = fService.TillClose(u"caissier"_s);
    EXPECT_EQ(closed.Id, 1u);
    EXPECT_EQ(closed.Balance, 1500);
    ExpectRefused([&] { fService.TillClose(u"caissier"_s); }, u"caissier has no open till"_s);
    EXPECT_EQ(fService.TillOpen(u"caissier"_s).Id, 2u);
}

TEST_F(OperatorService, ABasketIsPricedFromTheProducts) {
    SetUpTheCafe();
    fService.TillOpen(u"caissier"_s);
    // Chips 3 × 150 = 450 with no discount. A one-line basket is titled by its product, where the
    // two-line basket before was "Commande de produits".
    EXPECT_EQ(fService.TillSellProducts(u"caissier"_s, {{u"Chips"_s, 3}}, 0).Total, 450);
    EXPECT_EQ(fService.TillOperations(u"caissier"_s)[0].Title, u"Chips"_s);
    const struct {
        std::vector<TZRVBasketLine> Basket;
        int32_t Discount;
        QString Text;
    } refused[] = {
        {{}, 0, c_Error_InvalidProductCommand},
        {{{u"Caviar"_s, 1}}, 0, u"There is no product named \"Caviar\""_s},
        {{{u"Coca"_s, 0}}, 0, u"Sell at least one \"Coca\""_s},
        {{{u"Coca"_s, 1}}, 301, u"The discount of 301 is more than the basket's 300"_s},
        {{{u"Coca"_s, 1}}, -1, u"A price cannot be negative"_s},
        {{{u"Coca"_s, 10000000}}, 0, u"10000000 × Coca costs more than a sale can hold"_s},
    };
    for (const auto& c : refused)
        ExpectRefused([&] { fService.TillSellProducts(u"caissier"_s, c.Basket, c.Discount); }, c.Text);
    // Only the first 450 sale was recorded; none of the refused baskets added an operation.
    EXPECT_EQ(fService.TillOperations(u"caissier"_s).size(), 1u);
}

// A bonus adds credit without touching the till's money: no operation and a balance of 0, yet each
// gift is recorded in tblBonus.
TEST_F(OperatorService, ABonusIsCreditForNothing) {
    SetUpTheCafe();
    const QString code = Tickets(1)[0];
    fService.TillOpen(u"caissier"_s);
    EXPECT_EQ(fService.TillBonus(u"caissier"_s, {TZRVCreditTarget::Account, u"awa"_s}, 900), 1500u);
    EXPECT_EQ(fService.TillBonus(u"caissier"_s, {TZRVCreditTarget::Ticket, code}, 600), 4200u);
    EXPECT_EQ(fService.FindAccount(u"awa"_s).Credit, 1500u);
    EXPECT_EQ(fService.FindTicket(code).Credit, 4200u);
    // Rows come out in insertion order: awa with TypeCompte 1 as an account, then the ticket,
    // named N°1 by its Id, with TypeCompte 0.
    EXPECT_EQ(Scalar(u"SELECT group_concat(Beneficiaire || ':' || ValeurCredit || ':' || TypeCompte, ' ') "
                     "FROM tblBonus"_s)
                  .toString(),
              u"awa:900:1 N°1:600:0"_s);
    EXPECT_EQ(fService.TillResume(u"caissier"_s).Balance, 0);
    EXPECT_TRUE(fService.TillOperations(u"caissier"_s).empty());
}

// The cashier here lacks urBonus, so only paid credit is tried. Each refusal is checked to leave
// every credit, the till's operations and tblBonus untouched.
TEST_F(OperatorService, CreditIsGivenToWhatCanHoldIt) {
    SetUpTheCafe(false);
    const QString code = Tickets(1)[0];
    fService.TillOpen(u"caissier"_s);
    // The limit is 2147483647 seconds, so 2147483000 leaves room for 647 more. The 1000 asked
    // below would make 2147484000 and is refused.
    fService.CreateAccount({.Name = u"riche"_s, .Password = u"pw"_s, .Credit = 2147483000u});
    fService.CreateAccount({.Name = u"parti"_s, .Password = u"pw"_s});
    // A deleted account is refused with "is deleted", as deleted tickets are, instead of being
    // treated as missing.
    ASSERT_TRUE(fDb.DeleteAccount(fService.FindAccount(u"parti"_s).Id, true));
    const TZRVCreditTarget awa{TZRVCreditTarget::Account, u"awa"_s};
    ExpectRefused([&] { fService.TillBonus(u"caissier"_s, awa, 60); },
                  u"caissier ne peut pas donner du crédit gratuit sans le droit « Donner des bonus »"_s);
    const struct {
        TZRVCreditTarget Target;
        uint32_t Seconds;
        int32_t Cost;
        QString Text;
    } refused[] = {
        {awa, 0, 10, u"Give at least one second of credit"_s},
        {awa, 60, -10, u"A price cannot be negative"_s},
        {{TZRVCreditTarget::Account, u"riche"_s},
         1000,
         10,
         u"The account \"riche\" cannot hold that much credit"_s},
        {{TZRVCreditTarget::Account, u"parti"_s}, 60, 10, u"The account \"parti\" is deleted"_s},
        {{TZRVCreditTarget::Account, u"nobody"_s}, 60, 10, u"There is no account named \"nobody\""_s},
        {{TZRVCreditTarget::Ticket, u"NOPE"_s}, 60, 10, u"There is no ticket \"NOPE\""_s},
    };
    for (const auto& c : refused)
        ExpectRefused([&] { fService.TillAddCredit(u"caissier"_s, c.Target, c.Seconds, c.Cost); }, c.Text);
    EXPECT_EQ(fService.FindAccount(u"awa"_s).Credit, 600u);
    EXPECT_EQ(fService.FindTicket(code).Credit, 3600u);
    EXPECT_TRUE(fService.TillOperations(u"caissier"_s).empty());
    EXPECT_EQ(Scalar(u"SELECT count(*) FROM tblBonus"_s).toInt(), 0);
}

// The credit and the till's record of it are written both or neither, and the database's reason
// for refusing the record reaches the caller.
TEST_F(OperatorService, CreditAndItsRecordAreBothOrNeither) {
    SetUpTheCafe();
    const QString code = Tickets(1)[0];
    fService.TillOpen(u"caissier"_s);
    Execute(Refusing(u"INSERT"_s, u"tblOperations"_s, u"1"_s, u"database or disk is full"_s));
    Execute(Refusing(u"INSERT"_s, u"tblBonus"_s, u"1"_s, u"attempt to write a readonly database"_s));
    const TZRVCreditTarget targets[] = {{TZRVCreditTarget::Account, u"awa"_s},
                                        {TZRVCreditTarget::Ticket, code}};
    for (const TZRVCreditTarget& target : targets) {
        ExpectRefused([&] { fService.TillAddCredit(u"caissier"_s, target, 1800, 200); },
                      u"database or disk is full"_s);
        // The bonus is refused with the tblBonus trigger's text, so it reached the bonus record
        // and was not stopped by the operation trigger.
        ExpectRefused([&] { fService.TillBonus(u"caissier"_s, target, 1800); },
                      u"attempt to write a readonly database"_s);
    }
    ExpectRefused([&] { fService.TillSellTicket(u"caissier"_s, code); }, u"database or disk is full"_s);
    ExpectRefused(
        [&] {
            fService.TillSellProducts(u"caissier"_s, {{u"Coca"_s, 1}}, 0);
        },
        u"database or disk is full"_s);
    EXPECT_EQ(fService.FindAccount(u"awa"_s).Credit, 600u);
    EXPECT_EQ(fService.FindTicket(code).Credit, 3600u);
    EXPECT_FALSE(fService.FindTicket(code).Sold);
    EXPECT_EQ(fService.TillResume(u"caissier"_s).Balance, 0);
}

// A second connection named "other-process" holds an exclusive transaction on the same file, so
// every write by fService waits out the busy timeout and fails.
TEST_F(OperatorService, ALockedDataBaseIsReportedAsLocked) {
    SetUpTheCafe();
    const QString code = Tickets(1)[0];
    fService.TillOpen(u"caissier"_s);
    const QString other = u"other-process"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, other);
        db.setDatabaseName(fDb.DBName());
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        ASSERT_TRUE(lock.exec(u"BEGIN EXCLUSIVE"_s));
        // Batches, sales, credit, product creation and cleaning all write, and each must report
        // the lock.
        const std::function<void()> calls[] = {
            [&] { Tickets(3); },
            [&] { fService.SellTicket(code); },
            [&] {
                fService.TillAddCredit(u"caissier"_s, {TZRVCreditTarget::Account, u"awa"_s}, 60, 10);
            },
            [&] { fService.CreateProduct(u"Fanta"_s, 1, 300); },
            [&] { fService.Clean(); },
        };
        for (const auto& call : calls) {
            ExpectRefused(call, u"database is locked"_s);
            // The hosts tell the operator in words of the café.
            try {
                // The call is made again to get the exception itself, which ExpectRefused does not
                // hand back, and check the operator's wording of it.
                call();
            } catch (const EZRVError& e) {
                EXPECT_EQ(ZRVOperatorFailure(e), c_DataBaseBusy);
            }
        }
        // Through the write-ahead log, a reader is not held up by the writer.
        EXPECT_EQ(fService.ListTickets().size(), 1u);
        // The rollback releases the lock. The block then ends, destroying db and lock, before
        // removeDatabase, which Qt wants done once no handle to the connection is left.
        ASSERT_TRUE(lock.exec(u"ROLLBACK"_s));
    }
    QSqlDatabase::removeDatabase(other);
    // The refused Tickets(3) added nothing, and once the lock is gone a batch is written again.
    EXPECT_EQ(fService.ListTickets().size(), 1u);
    EXPECT_EQ(Tickets(3).size(), 3);
}

// A refusal reaches the operator as it was raised; only a busy database is worded anew.
TEST_F(OperatorService, OnlyABusyDataBaseIsWordedAnewForTheOperator) {
    // A refusal that is not a database error passes through word for word. A database error other
    // than a busy one gets the "ZRVDatabase error:" heading and a CRLF before its text, and a busy
    // one is replaced by c_DataBaseBusy.
    EXPECT_EQ(ZRVOperatorFailure(EZRVError(u"There is no account named \"bob\""_s)),
              u"There is no account named \"bob\""_s);
    EXPECT_EQ(ZRVOperatorFailure(EZRVDataBaseError(u"database or disk is full"_s, u"13"_s)),
              u"ZRVDatabase error:\r\ndatabase or disk is full"_s);
    EXPECT_EQ(ZRVOperatorFailure(EZRVDataBaseError(u"database is locked"_s, u"5"_s)), c_DataBaseBusy);
}

// The codes of a batch are drawn against the tickets table; when the database cannot read it, the
// caller learns why rather than that no fresh code was found.
TEST_F(OperatorService, TheCodeDrawersReasonReachesTheCaller) {
    SetUpTheCafe();
    // Renaming the table makes the code drawer's first read fail, which is the failure under test.
    Execute(u"ALTER TABLE tblTickets RENAME TO tblTicketsElsewhere"_s);
    try {
        Tickets(2);
        ADD_FAILURE() << "the batch was made without its table";
    } catch (const EZRVError& e) {
        EXPECT_TRUE(e.Message().contains(u"no such table: tblTickets"_s)) << e.Message().toStdString();
        // The database's reason must surface, not a message that no fresh codes could be found.
        EXPECT_FALSE(e.Message().contains(u"fresh codes"_s));
    }
}

// A second connection opened read-only is handed to a separate TZRVDataBase by its connection
// name, so that service reads the same file but every write is refused by SQLite.
TEST_F(OperatorService, AReadOnlyDataBaseIsReportedAsReadOnly) {
    SetUpTheCafe();
    const QString code = Tickets(1)[0];
    const QString readOnly = u"read-only"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, readOnly);
        db.setDatabaseName(fDb.DBName());
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        ASSERT_TRUE(db.open());
        TZRVDataBase shared;
        shared.SetADOConnection(readOnly);
        TZRVOperatorService service(shared);
        // Reading works through the read-only connection and sees the one ticket made above.
        EXPECT_EQ(service.ListTickets().size(), 1u);
        const std::function<void()> calls[] = {
            [&] { service.GenerateTickets({.Owner = u"caissier"_s}); },
            [&] { service.CreateAccount({.Name = u"ben"_s, .Password = u"pw"_s}); },
            [&] { service.SellTicket(code); },
            [&] { service.TillOpen(u"caissier"_s); },
        };
        for (const auto& call : calls)
            ExpectRefused(call, u"attempt to write a readonly database"_s);
        // Closed before the block ends so removeDatabase below finds the connection unused.
        db.close();
    }
    QSqlDatabase::removeDatabase(readOnly);
}

// A closed database reads as empty to the record operations; the service says it is closed rather
// than that the operator named nothing known.
TEST_F(OperatorService, AClosedDataBaseIsReportedAsClosed) {
    SetUpTheCafe();
    // After Close, reads and writes alike must say the database is not open, not that the account
    // or till is unknown or the list is empty.
    fDb.Close();
    const std::function<void()> calls[] = {
        [&] { fService.ListAccounts(); },
        [&] { fService.FindAccount(u"awa"_s); },
        [&] { fService.CreateProduct(u"Fanta"_s, 1, 300); },
        [&] { fService.TillResume(u"caissier"_s); },
    };
    for (const auto& call : calls)
        ExpectRefused(call, u"The database is not open"_s);
}

// One of two tickets is deleted with the flag set to true, which Clean counts and removes. The
// undeleted ticket stays.
TEST_F(OperatorService, CleaningRemovesWhatTheSettingsSay) {
    SetUpTheCafe();
    const QStringList codes = Tickets(2);
    ASSERT_TRUE(fDb.DeleteTicket(fService.FindTicket(codes[0]).Id, true));
    EXPECT_EQ(fService.Clean(), 1);
    EXPECT_EQ(fService.ListTickets().size(), 1u);
    EXPECT_EQ(fService.ListTickets()[0].Code, codes[1]);
}

// What an employee gives is bounded by his own rights: a group only with all of its rights, credit
// only as a bonus, an account of a group above his own untouched; the server's operator holds
// every right. Each change names who made it on the log.
TEST_F(OperatorService, EmployeesGiveNoMoreThanTheirRights) {
    // This service writes to a log file in the test's directory. Actors are named, each with its
    // own rights, and a call made without an actor stands for the server's operator.
    SetUpTheCafe(false);
    TZRVErrorLogger logger;
    logger.SetLogFile(fDir.filePath(u"server.lgf"_s));
    TZRVOperatorService service(fDb, &logger);
    // desk can create and delete accounts but not open a till, give bonuses or configure groups;
    // boss has all of those but not urDbRestore.
    const TZRVActor desk{u"accueil"_s, {urCreateAccounts, urDeleteAccounts}};
    const TZRVActor boss{u"patron"_s,
                         {urCreateAccounts, urDeleteAccounts, urGroupsConfig, urSellsView, urBonus}};
    const struct {
        std::function<void()> Call;
        QString Text;
    } refused[] = {
        {[&] { service.CreateAccount({.Name = u"x"_s, .Password = u"pw"_s, .Group = u"Caisse"_s}, desk); },
         u"accueil ne peut pas donner le groupe « Caisse » sans le droit « Ouvrir la caisse »"_s},
        {[&] { service.CreateAccount({.Name = u"x"_s, .Password = u"pw"_s, .Credit = 2000000000}, desk); },
         u"accueil ne peut pas donner du crédit à un compte qu'il crée sans le droit « Donner des bonus »"_s},
        {[&] {
             // An actor without urCreateAccounts cannot create even a plain account.
             service.CreateAccount({.Name = u"x"_s, .Password = u"pw"_s}, {u"rien"_s, {urSellsView}});
         },
         u"rien ne peut pas créer des comptes sans le droit « Créer des comptes »"_s},
        {[&] { service.SetAccountActive(u"caissier"_s, false, desk); },
         u"accueil ne peut pas changer un compte du groupe « Caisse » sans le droit « Ouvrir la caisse »"_s},
        {[&] {
             // A group may be made only with rights the actor holds, so boss cannot grant
             // urDbRestore.
             service.CreateGroup({u"Tout"_s, {}, false, {u"urSellsView"_s, u"urDbRestore"_s}}, boss);
         },
         u"patron ne peut pas créer le groupe « Tout » avec ces droits sans le droit « Restaurer la base »"_s},
        {[&] {
             service.CreateGroup({u"Rien"_s, {}, false, {}}, desk);
         },
         u"accueil ne peut pas créer des groupes sans le droit « Configurer les groupes »"_s},
    };
    for (const auto& c : refused)
        ExpectRefused(c.Call, c.Text);
    // None of the refusals added an account or a group: still caissier and awa, Default and
    // Caisse.
    EXPECT_EQ(service.ListAccounts().size(), 2u);
    EXPECT_EQ(service.ListGroups().size(), 2u);

    service.CreateAccount({.Name = u"client"_s, .Password = u"pw"_s}, desk);
    service.CreateAccount({.Name = u"caissier2"_s, .Password = u"pw"_s, .Credit = 60, .Group = u"Caisse"_s},
                          boss);
    service.SetAccountActive(u"caissier2"_s, false, boss);
    service.CreateGroup({u"Vente"_s, {}, false, {u"urSellsView"_s}}, boss);
    // Made with no actor, so the server's operator may grant urDbRestore, which boss could not.
    service.CreateGroup({u"Tout"_s, {}, false, {u"urDbRestore"_s}});
    QFile log(logger.LogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Each change is checked by substring against the whole log, so the lines need not be in any
    // order and may carry text around them.
    const QString lines = QString::fromUtf8(log.readAll());
    for (const QString& line :
         {u"accueil created the account \"client\" (active) in the group \"Default\" with 0 s of credit"_s,
          u"patron created the account \"caissier2\" (active) in the group \"Caisse\" with 60 s of credit"_s,
          u"patron deactivated the account \"caissier2\" of the group \"Caisse\""_s,
          u"patron created the group \"Vente\" with the rights: urSellsView"_s,
          u"(server operator) created the group \"Tout\" with the rights: urDbRestore"_s})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.toStdString();
}

// Credit for nothing at the till is a bonus, which the cashier's group must allow, and is listed
// with the bonuses, apart from the money.
TEST_F(OperatorService, CreditForNothingIsABonus) {
    SetUpTheCafe(false);
    fService.TillOpen(u"caissier"_s);
    const TZRVCreditTarget awa{TZRVCreditTarget::Account, u"awa"_s};
    // A credit costing 0 counts as a bonus, so it needs urBonus even though it is asked through
    // TillAddCredit.
    ExpectRefused([&] { fService.TillAddCredit(u"caissier"_s, awa, 3600, 0); },
                  u"caissier ne peut pas donner du crédit gratuit sans le droit « Donner des bonus »"_s);
    EXPECT_EQ(fService.FindAccount(u"awa"_s).Credit, 600u);
    // The rights are changed in tblGroups behind the service, as the mask of urSellsView and
    // urBonus, and the next call already sees them.
    Execute(u"UPDATE tblGroups SET Authorisations1 = %1 WHERE GroupName = 'Caisse'"_s.arg(
        TZRVUserRights{urSellsView, urBonus}.Mask()));
    // awa's 600 + 3600 = 4200, with no till operation; the gift is recorded only in tblBonus.
    EXPECT_EQ(fService.TillAddCredit(u"caissier"_s, awa, 3600, 0), 4200u);
    EXPECT_TRUE(fService.TillOperations(u"caissier"_s).empty());
    EXPECT_EQ(Scalar(u"SELECT Beneficiaire || ':' || ValeurCredit FROM tblBonus"_s).toString(),
              u"awa:3600"_s);
}

} // namespace

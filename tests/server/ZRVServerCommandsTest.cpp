// The operator's command line of zrv2server, run in-process on a database in a temporary folder and
// on a PostgreSQL database.

#include "ZRVServerCommands.h"

#include "ZRVDataBase.h"
#include "ZRVErrorLogger.h"
#include "ZRVUserTicket.h"

#include "support/TempDirs.h"
#include "support/TestDataBases.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What one in-process run of the command line gave back: its exit code and all the text it wrote
// to its output and error streams.
struct TResult {
    int Code;
    QString Out;
    QString Err;
};

// Each TEST_P here runs once per engine that ZRV_ON_BOTH_ENGINES registers, and every command in a
// test shares that test's one database.
class ServerCommands : public zrvtest::BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // fDbName is read only after BothEngines::SetUp has filled it in, so every later Run
        // appends the database that base setup chose.
        fDataBase = fDbName;
    }

    zrvtest::TempRegistry fRegistry;
    // Where the commands' log goes.
    zrvtest::TempDataDir fData;
    // The value passed after --database on every Run whose aWithDataBase is true.
    QString fDataBase;

    // Runs "zrv2server <words>" on the test's database.
    TResult Run(const QStringList& aWords, bool aWithDataBase = true) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // The program name comes first, as argv[0] would, so ZRVServerMain sees the same word list
        // a shell would hand it; the command words follow.
        QStringList line = QStringList{"zrv2server"} + aWords;
        // Help, usage and default-database cases pass false, so the command has to work, or fail,
        // without being pointed at the test's database.
        if (aWithDataBase)
            line << "--database" << fDataBase;
        // Nothing is spawned: the command's exit code comes straight back, and its text goes into
        // the two local strings.
        const int code = ZRVServerMain(line, outStream, errStream);
        // QTextStream buffers its writes, so without these flushes the tail of the command's text
        // could be missing from out and err when they are returned.
        outStream.flush();
        errStream.flush();
        return {code, out, err};
    }
    // Runs a command that must succeed and returns its output.
    QString Ok(const QStringList& aWords) {
        const TResult r = Run(aWords);
        // On failure the message shows the command words and whatever the command wrote to its
        // error stream.
        EXPECT_EQ(r.Code, 0) << aWords.join(' ').toStdString() << ": " << r.Err.toStdString();
        return r.Out;
    }
    // Reads a ticket back through a fresh TZRVDataBase on the same database, so the check sees
    // what the command stored rather than any state held by the command itself; the tests expect
    // an empty pointer for a code that is no longer there.
    std::unique_ptr<TZRVUserTicket> Ticket(const QString& aCode) {
        TZRVDataBase db;
        db.SetDBName(fDataBase);
        db.Open();
        return db.ReadTicket(uint32_t(db.TicketExists(aCode)));
    }
};

// The general help must list every command, and each command's own help must open with its usage
// line and mention --database.
TEST_P(ServerCommands, HelpExplainsEveryCommand) {
    const TResult general = Run({"--help"}, false);
    EXPECT_EQ(general.Code, 0);
    const QStringList commands = {"serve",
                                  "account create",
                                  "account list",
                                  "account deactivate",
                                  "account reactivate",
                                  "group create",
                                  "group list",
                                  "hourformula create",
                                  "hourformula list",
                                  "ticket generate",
                                  "ticket sell",
                                  "ticket show",
                                  "ticket list",
                                  "product create",
                                  "product list",
                                  "till open",
                                  "till close",
                                  "till sell-ticket",
                                  "till sell-products",
                                  "till add-credit",
                                  "till bonus",
                                  "till balance",
                                  "till operations",
                                  "clean"};
    for (const QString& command : commands) {
        // The two leading spaces and the trailing space make the match a command name in the
        // listing's column, not a fragment inside another line.
        EXPECT_TRUE(general.Out.contains("  " + command + " ")) << command.toStdString();
        // split(' ') turns "till sell-ticket" into the two words the parser takes, so this runs
        // "zrv2server till sell-ticket --help".
        const TResult help = Run(command.split(' ') + QStringList{"--help"}, false);
        EXPECT_EQ(help.Code, 0) << command.toStdString();
        EXPECT_TRUE(help.Out.startsWith("Usage: zrv2server " + command + " [options]"))
            << help.Out.toStdString();
        EXPECT_TRUE(help.Out.contains("--database <file>")) << command.toStdString();
    }
    EXPECT_TRUE(Run({"ticket", "generate", "--help"}, false).Out.contains("--owner <account>"));
}

// Usage mistakes exit with 2, which keeps them apart from refused operations, which exit with 1.
TEST_P(ServerCommands, UsageErrors) {
    const struct {
        QStringList Words;
        const char* Err;
    } cases[] = {
        {{}, "Usage: zrv2server <command>"},
        {{"bogus"}, "unknown command \"bogus\""},
        {{"ticket"}, "unknown command \"ticket\""},
        {{"ticket", "sell"}, "wrong number of arguments"},
        {{"account", "list", "--colour"}, "Unknown option 'colour'"},
    };
    for (const auto& c : cases) {
        // Run without --database, so the parse error is the only thing that can go wrong.
        const TResult r = Run(c.Words, false);
        EXPECT_EQ(r.Code, 2) << c.Err;
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
    }
}

TEST_P(ServerCommands, AccountsAndGroups) {
    // The first group made gets ID 2, so a new database already holds one group: the "Default"
    // group that the log test names.
    EXPECT_EQ(Ok({"group", "create", "VIP", "--description", "Habitués"}).trimmed(), "Group 2 created: VIP");
    EXPECT_EQ(Ok({"account", "create", "gerant", "--password", "secret"}).trimmed(),
              "Account 1 created: gerant");
    // --credit is in seconds: 5400 s is shown in the list below as 01h30m00s.
    EXPECT_EQ(
        Ok({"account", "create", "awa", "--password", "pw", "--credit", "5400", "--group", "VIP"}).trimmed(),
        "Account 2 created: awa");
    const struct {
        QStringList Words;
        const char* Err;
    } refused[] = {
        {{"account", "create", "awa", "--password", "x"}, "exists already"},
        {{"account", "create", "ben"}, "--password is required"},
        {{"account", "create", "ben", "--password", "x", "--credit", "beaucoup"},
         "--credit takes a whole number"},
        {{"account", "create", "ben", "--password", "x", "--group", "Nobody"}, "no group named \"Nobody\""},
        {{"group", "create", "VIP"}, "could not be created"},
    };
    // Each refusal exits with 1 and names its reason on the error stream.
    for (const auto& c : refused) {
        const TResult r = Run(c.Words);
        EXPECT_EQ(r.Code, 1) << c.Err;
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
    }
    const QString accounts = Ok({"account", "list"});
    // The columns are ID, name, active, credit and group; " +" allows for any column padding.
    EXPECT_TRUE(accounts.contains(QRegularExpression("2 +awa +yes +01h30m00s +VIP")))
        << accounts.toStdString();
    // "ben" was refused every time, so no refused create leaves a row behind.
    EXPECT_FALSE(accounts.contains("ben"));
    EXPECT_EQ(Ok({"account", "deactivate", "awa"}).trimmed(), "Account awa deactivated");
    EXPECT_TRUE(Ok({"account", "list"}).contains(QRegularExpression("2 +awa +no +01h30m00s")));
    EXPECT_EQ(Ok({"account", "reactivate", "awa"}).trimmed(), "Account awa reactivated");
    // Deactivating an account that does not exist is refused with 1.
    EXPECT_EQ(Run({"account", "deactivate", "ben"}).Code, 1);
    EXPECT_TRUE(Ok({"group", "list"}).contains(QRegularExpression("2 +VIP +no +Habitués")));
}

TEST_P(ServerCommands, TicketsFromGenerationToSale) {
    Ok({"account", "create", "gerant", "--password", "secret"});
    // Days are numbered here from 1 to 5 and shown as Mon to Fri, so this formula runs Mon 18h -
    // Fri 23h.
    Ok({"hourformula", "create", "Soir", "--start-day", "1", "--start-hour", "18", "--end-day", "5",
        "--end-hour", "23"});
    EXPECT_TRUE(Ok({"hourformula", "list"}).contains(QRegularExpression("Soir +Mon 18h - Fri 23h")));
    // A start day of 8 has no weekday name, and the formula is refused with 1.
    EXPECT_EQ(Run({"hourformula", "create", "Bad", "--start-day", "8"}).Code, 1);

    const QStringList codes = Ok({"ticket", "generate", "--owner", "gerant", "--count", "3", "--credit",
                                  "5400", "--hourformula", "Soir", "--style", "upper", "--length", "10"})
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(codes.size(), 3);
    for (const QString& code : codes) {
        EXPECT_EQ(code.size(), 10);
        const auto ticket = Ticket(code);
        ASSERT_TRUE(ticket) << code.toStdString();
        // Generated tickets are stored inactive: they only become active once sold.
        EXPECT_FALSE(ticket->Active());
        EXPECT_EQ(ticket->Credit(), 5400u);
        EXPECT_EQ(ticket->HourFormulaName(), "Soir");
    }

    // Selling turns the first ticket active and leaves the other two as they were.
    EXPECT_EQ(Ok({"ticket", "sell", codes[0]}).trimmed(), "Ticket " + codes[0] + " sold");
    EXPECT_TRUE(Ticket(codes[0])->Active());
    EXPECT_EQ(Ticket(codes[0])->ActivationDate(), Date()); // sold today, as the till sells
    EXPECT_FALSE(Ticket(codes[1])->Active());
    // A second sale of the same code is refused rather than counted twice.
    const TResult again = Run({"ticket", "sell", codes[0]});
    EXPECT_EQ(again.Code, 1);
    EXPECT_TRUE(again.Err.contains("sold already"));

    const QString shown = Ok({"ticket", "show", codes[0]});
    EXPECT_TRUE(shown.contains(QRegularExpression("Credit: +01h30m00s")));
    EXPECT_TRUE(shown.contains(QRegularExpression("Sold: +yes")));
    EXPECT_TRUE(shown.contains("Soir (Mon 18h - Fri 23h)"));
    // Each of the three generated tickets carries 5400 s, the sold one included, so the list shows
    // 01h30m00s three times.
    EXPECT_EQ(Ok({"ticket", "list"}).count("01h30m00s"), 3);

    const QStringList sold =
        Ok({"ticket", "generate", "--owner", "gerant", "--sold"}).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(sold.size(), 1);
    EXPECT_TRUE(Ticket(sold[0])->Active());

    const struct {
        QStringList Words;
        const char* Err;
    } refused[] = {
        {{"ticket", "generate"}, "--owner is required"},
        {{"ticket", "generate", "--owner", "nobody"}, "no account named \"nobody\""},
        {{"ticket", "generate", "--owner", "gerant", "--hourformula", "Jamais"}, "no hour formula named"},
        {{"ticket", "generate", "--owner", "gerant", "--style", "roman"}, "--style is numeric"},
        {{"ticket", "show", "NOPE"}, "There is no ticket \"NOPE\""},
    };
    for (const auto& c : refused) {
        const TResult r = Run(c.Words);
        EXPECT_EQ(r.Code, 1) << c.Err;
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
    }
}

TEST_P(ServerCommands, TheTillFromOpeningToClosing) {
    // --right may be repeated; each name must be a known right, as the "urEverything" refusal
    // below shows.
    Ok({"group", "create", "Caisse", "--right", "urSellsView", "--right", "urBonus"});
    Ok({"account", "create", "caissier", "--password", "pw", "--group", "Caisse"});
    Ok({"account", "create", "awa", "--password", "pw", "--credit", "600"});
    Ok({"product", "create", "Coca", "--cost", "300"});
    Ok({"product", "create", "Chips", "--cost", "150"});
    // Chips is the second product made, so its ID is 2, and its cost is 150.
    EXPECT_TRUE(Ok({"product", "list"}).contains(QRegularExpression("2 +Chips +1 +150")));
    const QStringList codes =
        Ok({"ticket", "generate", "--owner", "caissier", "--count", "2", "--cost", "500"})
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(codes.size(), 2);

    EXPECT_EQ(Ok({"till", "open", "caissier"}).trimmed(), "Till 1 opened for caissier");
    const struct {
        QStringList Words;
        QString Out;
    } steps[] = {
        {{"till", "sell-ticket", "caissier", codes[0]}, "Ticket " + codes[0] + " sold for 500 F"},
        {{"till", "sell-products", "caissier", "--product", "Coca:2", "--product", "Chips", "--discount",
          "50"},
         "2 products sold for 700 F"},
        {{"till", "add-credit", "caissier", "--account", "awa", "--seconds", "1800", "--cost", "200"},
         "Added 00h30m00s to account awa for 200 F; its credit is now 00h40m00s"},
        {{"till", "bonus", "caissier", "--ticket", codes[1], "--seconds", "600"},
         "Gave 00h10m00s to ticket " + codes[1] + " as a bonus; its credit is now 01h10m00s"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(Ok(step.Words).trimmed(), step.Out);
    EXPECT_TRUE(Ticket(codes[0])->Active());
    EXPECT_EQ(Ticket(codes[1])->Credit(), 4200u);
    // 500 F for the ticket + 700 F for the products + 200 F for the credit = 1400 F; the bonus
    // adds nothing.
    EXPECT_TRUE(Ok({"till", "balance", "caissier"}).contains("balance 1400 F"));
    const QString operations = Ok({"till", "operations", "caissier"});
    for (const char* line : {" 1 +0001 +500 F +Ticket N°1", " 2 +0201 +700 F +Commande de produits",
                             " 3 +0101 +200 F +Ajout de crédit au compte N°2"})
        EXPECT_TRUE(operations.contains(QRegularExpression(line))) << line << "\n"
                                                                   << operations.toStdString();
    // Four line ends in all: the three money operations matched above, and one more line.
    EXPECT_EQ(operations.count('\n'), 4); // the bonus is not money
    // Closing reports the same 1400 F, and the refusals below then find no open till for caissier.
    EXPECT_EQ(Ok({"till", "close", "caissier"}).trimmed(), "Till 1 closed, balance 1400 F");

    const struct {
        QStringList Words;
        const char* Err;
    } refused[] = {
        {{"till", "balance", "caissier"}, "caissier has no open till"},
        {{"till", "open", "awa"}, "You are not allowed to open sells view"},
        {{"till", "open", "nobody"}, "no account named \"nobody\""},
        {{"group", "create", "Bad", "--right", "urEverything"}, "no right named \"urEverything\""},
    };
    for (const auto& c : refused) {
        const TResult r = Run(c.Words);
        EXPECT_EQ(r.Code, 1) << c.Err;
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
    }
}

// A refused till command must leave nothing behind: no credit changed and no money recorded.
TEST_P(ServerCommands, TheTillRefusesHalfDoneWork) {
    Ok({"group", "create", "Caisse", "--right", "urSellsView"});
    Ok({"account", "create", "caissier", "--password", "pw", "--group", "Caisse"});
    // Without --count one code is printed, so trimming the output leaves just that code.
    const QString code = Ok({"ticket", "generate", "--owner", "caissier"}).trimmed();
    Ok({"till", "open", "caissier"});
    const struct {
        QStringList Words;
        const char* Err;
    } refused[] = {
        {{"till", "sell-ticket", "caissier", "NOPE"}, "There is no ticket \"NOPE\""},
        {{"till", "sell-products", "caissier"}, "--product is required"},
        {{"till", "sell-products", "caissier", "--product", "Caviar"}, "no product named \"Caviar\""},
        {{"till", "sell-products", "caissier", "--product", "Caviar:lots"}, "--product takes a whole number"},
        {{"till", "add-credit", "caissier", "--seconds", "60"}, "Name either --account or --ticket"},
        {{"till", "add-credit", "caissier", "--account", "caissier", "--ticket", code, "--seconds", "60"},
         "Name either --account or --ticket"},
        {{"till", "bonus", "caissier", "--ticket", code}, "--seconds takes a whole number"},
        {{"till", "add-credit", "caissier", "--account", "nobody", "--seconds", "60"}, "no account named"},
    };
    for (const auto& c : refused) {
        const TResult r = Run(c.Words);
        EXPECT_EQ(r.Code, 1) << c.Err;
        EXPECT_TRUE(r.Err.contains(c.Err)) << r.Err.toStdString();
    }
    // The ticket still holds its default 3600 s, and the balance below is still 0 F: no refused
    // step reached the database.
    EXPECT_EQ(Ticket(code)->Credit(), 3600u);
    EXPECT_TRUE(Ok({"till", "balance", "caissier"}).contains("balance 0 F"));
}

TEST_P(ServerCommands, CleanRemovesWhatTheSettingsSay) {
    Ok({"account", "create", "gerant", "--password", "pw"});
    const QStringList codes =
        Ok({"ticket", "generate", "--owner", "gerant", "--count", "2"}).split('\n', Qt::SkipEmptyParts);
    {
        TZRVDataBase db;
        db.SetDBName(fDataBase);
        ASSERT_TRUE(db.Open());
        // Only this ticket is deleted through the database with the flag true, so it is the single
        // row that clean then counts.
        ASSERT_TRUE(db.DeleteTicket(uint32_t(db.TicketExists(codes[0])), true));
    }
    EXPECT_EQ(Ok({"clean"}).trimmed(), "Cleaning done: rows deleted or marked deleted: 1");
    EXPECT_FALSE(Ticket(codes[0]));
    EXPECT_TRUE(Ticket(codes[1]));
}

// While this local TempDataDir is alive, ZRVDataFolder() is its path, and a command run without
// --database uses zrv2server.db inside it.
TEST_P(ServerCommands, DataBaseDefaultsToTheDataFolder) {
    zrvtest::TempDataDir data;
    EXPECT_EQ(ZRVDataFolder(), data.Path());
    EXPECT_EQ(ZRVDefaultDataBase(), data.File("zrv2server.db"));
    // Even a read-only command creates the default database file when none exists yet.
    EXPECT_EQ(Run({"group", "list"}, false).Code, 0);
    EXPECT_TRUE(QFile::exists(data.File("zrv2server.db")));
}

// A name from the database may have come from a workstation: its escape sequences reach the
// operator's terminal shown, not run.
TEST_P(ServerCommands, NamesAreShownWithTheirControlCharactersEscaped) {
    // The name carries ESC and BEL bytes, which a terminal would take as a command to set its
    // window title.
    Ok({"account", "create", "PC\x1b]0;pwned\x07", "--password", "pw"});
    const QString list = Ok({"account", "list"});
    // The list shows each control byte as the four characters \x1b or \x07, and no raw ESC is
    // left.
    EXPECT_TRUE(list.contains("PC\\x1b]0;pwned\\x07")) << list.toStdString();
    EXPECT_FALSE(list.contains(QChar(0x1b)));
    // Creating the same name a second time exercises the error path, which must escape the name
    // the same way.
    const TResult r = Run({"account", "create", "PC\x1b]0;pwned\x07", "--password", "pw"});
    EXPECT_TRUE(r.Err.contains("An account named \"PC\\x1b]0;pwned\\x07\" exists already"))
        << r.Err.toStdString();
}

// The command line acts as the server's operator, with every right, and its changes of rights
// and credit go to the log as the server's do.
TEST_P(ServerCommands, ChangesOfRightsAndCreditAreLogged) {
    const QString log = fData.File("changes.lgf");
    const QStringList withLog{"--log", log};
    // Each command writes to the one --log file, so the log holds all six changes in the order
    // they were made.
    Ok(QStringList{"group", "create", "Caisse", "--right", "urSellsView", "--right", "urBonus"} + withLog);
    Ok(QStringList{"account", "create", "caissier", "--password", "pw", "--group", "Caisse"} + withLog);
    Ok(QStringList{"account", "create", "awa", "--password", "pw", "--credit", "600"} + withLog);
    Ok(QStringList{"account", "deactivate", "awa"} + withLog);
    Ok(QStringList{"till", "open", "caissier"} + withLog);
    // add-credit with no --cost is logged as a bonus, and awa's 600 s become 660 s; the
    // deactivated account still takes the credit.
    Ok(QStringList{"till", "add-credit", "caissier", "--account", "awa", "--seconds", "60"} + withLog);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The till's change is logged under the till's account, caissier, while the direct commands
    // are logged under "(server operator)".
    for (const char* line :
         {"(server operator) created the group \"Caisse\" with the rights: urSellsView, urBonus",
          "(server operator) created the account \"caissier\" (active) in the group \"Caisse\" with 0 s of "
          "credit",
          "(server operator) created the account \"awa\" (active) in the group \"Default\" with 600 s of "
          "credit",
          "(server operator) deactivated the account \"awa\" of the group \"Default\"",
          "caissier added 60 s of credit to the account \"awa\" for nothing (a bonus); its credit is now 660 "
          "s"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    // Without --log, the data folder's log of the month.
    Ok({"account", "reactivate", "awa"});
    EXPECT_TRUE(QFile::exists(fData.File(TZRVErrorLogger::AutoFileName())));
}

ZRV_ON_BOTH_ENGINES(ServerCommands);

} // namespace

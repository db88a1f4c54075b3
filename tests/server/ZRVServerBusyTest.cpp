// The operator's commands while the café is busy: a hundred workstations report their sessions to
// the server, which writes every report to the SQLite file, while zrv2server's commands, separate
// processes on the same file, generate tickets and sell credit. Every command waits for the write
// lock and none is refused; a command that cannot have the lock within its busy time-out says so
// in French.

#include "ZRVOperatorService.h"
#include "ZRVServerCommands.h"
#include "ZRVUserTicket.h"

#include "kernel/ZRVServerTestFixture.h"

#include <QProcess>

#include <deque>

using namespace zrvtest;

namespace {

// Runs zrv2server command lines as separate processes, a few at a time, and keeps what each
// said on its error output when it failed.
class TCommandRunner {
public:
    TCommandRunner(std::deque<QStringList> aLines, int aAtOnce) : fWaiting(std::move(aLines)) {
        for (int i = 0; i < aAtOnce; ++i)
            StartNext();
    }
    bool Done() const { return fWaiting.empty() && fRunning == 0; }
    int Succeeded() const { return fSucceeded; }
    const QStringList& Failures() const { return fFailures; }

private:
    void StartNext() {
        if (fWaiting.empty())
            return;
        auto* process = new QProcess(&fOwner);
        const QStringList line = fWaiting.front();
        fWaiting.pop_front();
        ++fRunning;
        QObject::connect(process, &QProcess::finished, &fOwner, [this, process, line](int aCode) {
            --fRunning;
            if (aCode == 0 && process->exitStatus() == QProcess::NormalExit)
                ++fSucceeded;
            else
                fFailures << line.join(u' ') + QStringLiteral(": ") +
                                 QString::fromUtf8(process->readAllStandardError()).trimmed();
            process->deleteLater();
            StartNext();
        });
        process->start(QStringLiteral(ZRV_SERVER_EXE), line);
    }

    QObject fOwner;
    std::deque<QStringList> fWaiting;
    int fRunning = 0;
    int fSucceeded = 0;
    QStringList fFailures;
};

class BusyCafe : public ServerTest {
protected:
    // Where the commands, run here and in processes of their own, write their log.
    TempDataDir fData;
    static constexpr int c_Workstations = 100;
    static constexpr int c_Commands = 200;
    static constexpr uint32_t c_Credit = 3600;

    void SetUp() override {
        ServerTest::SetUp();
        StartServer(c_Workstations + 10);
        TZRVOperatorService service(fDb);
        service.CreateGroup({QStringLiteral("Caisse"), {}, false, {QStringLiteral("urSellsView")}});
        service.CreateAccount({.Name = QStringLiteral("gerant"),
                               .Password = QStringLiteral("pw"),
                               .Group = QStringLiteral("Caisse")});
        service.CreateAccount({.Name = QStringLiteral("awa"), .Password = QStringLiteral("pw")});
        // Opened on the commands' clock, the system's, as the kernel's in this process may be set.
        ASSERT_EQ(QProcess::execute(QStringLiteral(ZRV_SERVER_EXE),
                                    {"till", "open", "gerant", "--database", fDb.DBName()}),
                  0);
        fDb.RunAtomically([&] {
            for (int i = 1; i <= c_Workstations; ++i)
                AddTicket(Code(i), {.Credit = c_Credit});
            return true;
        });
    }

    static QString Code(int aIndex) { return QStringLiteral("BUSY%1").arg(aIndex, 4, 10, QLatin1Char('0')); }

    // Half the commands make a ticket, half sell a minute of credit to one account.
    std::deque<QStringList> CommandLines() const {
        std::deque<QStringList> lines;
        const QStringList database{QStringLiteral("--database"), fDb.DBName()};
        for (int i = 0; i < c_Commands / 2; ++i) {
            lines.push_back(QStringList{"ticket", "generate", "--owner", "gerant"} + database);
            lines.push_back(QStringList{"till", "add-credit", "gerant", "--account", "awa", "--seconds", "60",
                                        "--cost", "100"} +
                            database);
        }
        return lines;
    }

    // Every workstation logged in with its ticket, its session open with a credit that only the
    // test changes.
    void LogIn(std::vector<std::unique_ptr<Workstation>>& aWorkstations) {
        for (int i = 1; i <= c_Workstations; ++i) {
            aWorkstations.push_back(Join(QStringLiteral("PC%1").arg(i, 3, 10, QLatin1Char('0'))));
            aWorkstations.back()->User().OpenTicket(Code(i));
        }
        for (uint8_t slot = 1; slot <= c_Workstations; ++slot)
            ServerSession(slot);
        for (auto& ws : aWorkstations) {
            ASSERT_EQ(ws->Outcome(QStringLiteral("Open")), QStringLiteral("Open"));
            ws->Session().SetAutoChangeCredit(false);
            ASSERT_TRUE(ws->Session().Open());
        }
        ASSERT_TRUE(WaitUntil([&] {
            for (uint8_t slot = 1; slot <= c_Workstations; ++slot)
                if (!ServerSession(slot)->Openned())
                    return false;
            return true;
        }));
    }

    // One report from every workstation, a second less of credit each time; then a request whose
    // answer comes once the server's database work has taken the report.
    static void Report(std::vector<std::unique_ptr<Workstation>>& aWorkstations, uint32_t aCredit) {
        for (auto& ws : aWorkstations) {
            ws->ClearEvents();
            ws->Session().Credit()->SetCreditValue(aCredit);
            ws->User().UpdateSession();
            ws->Conn().RequestSQList();
        }
    }
    static bool AllAnswered(const std::vector<std::unique_ptr<Workstation>>& aWorkstations) {
        return std::all_of(aWorkstations.begin(), aWorkstations.end(),
                           [](const auto& ws) { return ws->Saw(QStringLiteral("SecretQuestionList")); });
    }
};

TEST_F(BusyCafe, EveryCommandWaitsForTheServersWritesAndNoneIsRefused) {
    std::vector<std::unique_ptr<Workstation>> workstations;
    ASSERT_NO_FATAL_FAILURE(LogIn(workstations));

    TCommandRunner commands(CommandLines(), 4);
    uint32_t credit = c_Credit;
    int rounds = 0;
    while (!commands.Done()) {
        Report(workstations, --credit);
        ++rounds;
        ASSERT_TRUE(WaitUntil([&] { return AllAnswered(workstations); }, 30000)) << "round " << rounds;
    }
    EXPECT_EQ(commands.Failures(), QStringList());
    EXPECT_EQ(commands.Succeeded(), c_Commands);
    EXPECT_GT(rounds, 1);

    // The server's reports all landed, and so did every command's writes.
    ASSERT_TRUE(DataBaseSettled());
    for (int i = 1; i <= c_Workstations; ++i)
        EXPECT_EQ(StoredTicket(Code(i))->Credit(), credit) << Code(i).toStdString();
    TZRVOperatorService service(fDb);
    EXPECT_EQ(service.ListTickets().size(), size_t(c_Workstations + c_Commands / 2));
    EXPECT_EQ(service.FindAccount(QStringLiteral("awa")).Credit, uint32_t(60 * c_Commands / 2));
    EXPECT_EQ(service.TillOperations(QStringLiteral("gerant")).size(), size_t(c_Commands / 2));
}

// Past the busy time-out, the operator reads that the database is busy, not the driver's words.
TEST_F(BusyCafe, ACommandThatCannotHaveTheLockSaysTheDatabaseIsBusy) {
    Lock();
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int code =
        ZRVServerMain({"zrv2server", "ticket", "generate", "--owner", "gerant", "--database", fDb.DBName()},
                      outStream, errStream);
    errStream.flush();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.trimmed(), QStringLiteral("zrv2server ticket generate: ") + c_DataBaseBusy);
    Unlock();
    EXPECT_EQ(
        ZRVServerMain({"zrv2server", "ticket", "generate", "--owner", "gerant", "--database", fDb.DBName()},
                      outStream, errStream),
        0);
}

} // namespace

/*
 * Runs the server's scheduled database jobs (group credit, bonus, cleaning) from an hourly timer.
 * Each job's settings come from a fresh server configuration, and its last-run date is written
 * back there after it runs. Without a worker, each tick runs the jobs on fDb on the event loop,
 * and any missing or closed database is raised and logged. With a worker, PostTick decides on the
 * event loop what is due, RunTick runs the statements on the worker, and KeepTick writes the
 * resulting dates back on the event loop. In that path each job's daily run is first claimed on
 * the database by name, so servers sharing it run each job once per day.
 */
#include "ZRVServerInitialisations.h"

#include "ZRVDataBase.h"
#include "ZRVDataBaseWorker.h"
#include "ZRVErrorLogger.h"
#include "ZRVServerConfig.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTimer>

using namespace Qt::StringLiterals;

const QString c_rqtDeleteExpiredAccounts = ZRVSql::c_DeleteExpiredAccounts;
const QString c_rqtDeleteExpiredTickets = ZRVSql::c_DeleteExpiredTickets;

// A schedule's step: days, then calendar months (a shorter month ends on its last day).
struct TZRVCustomServerInitialisations::TZRVPeriod {
    int Days;
    int Months;
};

namespace {

const QString c_Unit = u"ZRVServerInitialisations"_s;
// The jobs' names on the database, where the servers sharing it take each day's run once.
const QString c_CreditJob = u"AutoCredit"_s;
const QString c_BonusJob = u"AutoBonus"_s;
const QString c_CleanJob = u"AutoClean"_s;

// Moves the date by whole months and keeps the time of day; QDate::addMonths clamps to the month's
// last day, so Jan 31 plus one month gives Feb 28 (29 in a leap year).
TDateTime IncMonth(TDateTime aValue, int aMonths) {
    const QDateTime when = DateTimeToQDateTime(aValue);
    return QDateTimeToDateTime(QDateTime(when.date().addMonths(aMonths), when.time()));
}

// One row of the groups query, read in full before any update statement runs on the same database.
struct TGroupCredit {
    qint64 ID;
    qint64 AutoCredit;
    bool Infinite;
};

} // namespace

TZRVCustomServerInitialisations::TZRVCustomServerInitialisations(QObject* aOwner)
    : QObject(aOwner), TimerHour(new QTimer(this)) {
    // The timer is only configured here, so Automatic stays false until SetAutomatic(true).
    TimerHour->setInterval(c_DefaultInterval);
    connect(TimerHour, &QTimer::timeout, this, [this] { Handler_OnTimer(TimerHour); });
}

TZRVCustomServerInitialisations::~TZRVCustomServerInitialisations() {
    // Deleting a Qt child removes it from its parent's children, so the parent will not delete it
    // a second time.
    delete TimerHour;
}

bool TZRVCustomServerInitialisations::Automatic() const {
    return TimerHour->isActive();
}

void TZRVCustomServerInitialisations::SetAutomatic(bool aValue) {
    if (aValue == Automatic())
        return;
    if (aValue)
        TimerHour->start();
    else
        TimerHour->stop();
}

int TZRVCustomServerInitialisations::Interval() const {
    return TimerHour->interval();
}

void TZRVCustomServerInitialisations::SetInterval(int aMilliseconds) {
    TimerHour->setInterval(aMilliseconds);
}

void TZRVCustomServerInitialisations::CheckDataBase(const char* aUnset, const char* aClosed) const {
    // Only the direct path calls this; the worker path never touches fDb.
    if (!fDb)
        throw EZRVError(QString::fromUtf8(aUnset));
    if (!fDb->GetOpenned())
        throw EZRVError(QString::fromUtf8(aClosed));
}

TDateTime TZRVCustomServerInitialisations::Today() const {
    return Date();
}

bool TZRVCustomServerInitialisations::Due(TDateTime aNext) const {
    // Compares days, not times: a last credit on the 5th gives aNext on the 6th, due at any tick
    // from the 6th on.
    return Today() >= DateOf(aNext);
}

TZRVCustomServerInitialisations::TZRVPeriod
TZRVCustomServerInitialisations::Period(int aFrequency, const TZRVPeriod* aTable, int aDefault,
                                        const char* aSetting, bool& aReported) {
    // Each table has exactly four entries. A bad value falls back to aDefault, and the flag limits
    // the log to the first bad read per object: Bonus_Frequency 7 logs once and then means
    // table[1], one month.
    if (aFrequency >= 0 && aFrequency <= 3)
        return aTable[aFrequency];
    if (!aReported) {
        aReported = true;
        LogErrorTo(fErrorLogger,
                   QString::fromUtf8(aSetting) + u" holds "_s + QString::number(aFrequency) +
                       u", not 0 to 3: the default frequency applies"_s,
                   c_Unit, u"TZRVCustomServerInitialisations.Period"_s, u"LOG-CONTINUE"_s);
    }
    return aTable[aDefault];
}

std::unique_ptr<TZRVServerConfig> TZRVCustomServerInitialisations::NewConfig() {
    // A new configuration per call, so settings changed elsewhere take effect at the next tick.
    auto config = std::make_unique<TZRVServerConfig>(this);
    config->SetErrorLogger(fErrorLogger);
    return config;
}

bool TZRVCustomServerInitialisations::CreditDue(const TZRVServerConfig& aConfig) const {
    // Due once the day after the last credit has come, so at most once per calendar day.
    return Due(IncDay(aConfig.GetLastAutoCreditDate(), 1));
}

std::optional<TZRVCustomServerInitialisations::TZRVBonusOrder>
TZRVCustomServerInitialisations::BonusDue(const TZRVServerConfig& aConfig) {
    if (!aConfig.GetBonus_AutoBonus())
        return std::nullopt;
    // A period of fewer than one day would give the bonus at every tick.
    const TZRVPeriod table[] = {{7, 0}, {0, 1}, {0, 2}, {std::max(aConfig.GetBonus_DaysInterval(), 1), 0}};
    const TZRVPeriod p =
        Period(aConfig.GetBonus_Frequency(), table, 1, "Bonus_Frequency", fBonusFrequencyReported);
    // Days are added before months: a monthly bonus last given on Jan 31 falls due from Feb 28 (or
    // 29).
    if (!Due(IncMonth(IncDay(aConfig.GetBonus_LastBonusDate(), p.Days), p.Months)))
        return std::nullopt;
    // Minutes are widened to 64 bits before being turned into seconds, so large settings cannot
    // overflow int.
    return TZRVBonusOrder{aConfig.GetBonus_ValueMode(), qint64(aConfig.GetBonus_Minutes()) * 60,
                          qint64(aConfig.GetBonus_Percent())};
}

TZRVCustomServerInitialisations::TZRVCleanOrder
TZRVCustomServerInitialisations::CleanOrder(const TZRVServerConfig& aConfig) const {
    return {aConfig.GetDB_CleanExpiredAccounts(), aConfig.GetDB_CleanExpiredTickets(),
            aConfig.GetDB_CleanEmptyTickets(), aConfig.GetDB_EmptyTicketsValue(), Today()};
}

std::optional<TZRVCustomServerInitialisations::TZRVCleanOrder>
TZRVCustomServerInitialisations::CleanDue(const TZRVServerConfig& aConfig) {
    if (!aConfig.GetDB_AutoClean())
        return std::nullopt;
    // Daily, weekly, fortnightly, monthly; a bad setting means monthly.
    static constexpr TZRVPeriod c_Table[] = {{1, 0}, {7, 0}, {14, 0}, {0, 1}};
    const TZRVPeriod p =
        Period(aConfig.GetDB_CleanFrequency(), c_Table, 3, "DB_CleanFrequency", fCleanFrequencyReported);
    if (!Due(IncMonth(IncDay(aConfig.GetDB_LastCleanDate(), p.Days), p.Months)))
        return std::nullopt;
    return CleanOrder(aConfig);
}

int TZRVCustomServerInitialisations::SetGroupsCredit(TZRVDataBase& aDb) {
    std::vector<TGroupCredit> groups;
    QSqlQuery q = aDb.OpenQuery(ZRVSql::c_GroupsAutoCredit);
    while (q.next()) {
        // Columns: 0 group ID, 1 daily allowance, 2 rights mask.
        const auto rights = TZRVUserRights::FromMask(uint32_t(q.value(2).toLongLong()));
        groups.push_back(
            {q.value(0).toLongLong(), q.value(1).toLongLong(), rights.Contains(urInfiniteCredit)});
    }
    int result = 0;
    for (const TGroupCredit& g : groups) {
        // Infinite-credit groups are set to 0 whatever their allowance. Other groups with an
        // allowance of 0 or less are left unchanged. The result adds up the rows each statement
        // reports.
        if (g.Infinite)
            result += aDb.ExecuteSQLAction(ZRVSql::c_SetGroupCredit, {0, g.ID});
        else if (g.AutoCredit > 0)
            result += aDb.ExecuteSQLAction(ZRVSql::c_SetGroupCredit, {g.AutoCredit, g.ID});
    }
    return result;
}

int TZRVCustomServerInitialisations::GiveBonus(TZRVDataBase& aDb, const TZRVBonusOrder& aOrder) {
    // ValueMode 0 binds the seconds; any other value binds the percentage.
    return aOrder.ValueMode == 0 ? aDb.ExecuteSQLAction(aDb.Sql().BonusMinutes, {aOrder.Seconds})
                                 : aDb.ExecuteSQLAction(aDb.Sql().BonusPercent, {aOrder.Percent});
}

int TZRVCustomServerInitialisations::Clean(TZRVDataBase& aDb, const TZRVCleanOrder& aOrder) {
    int result = 0;
    // The three statements are independent and each is bound to the order's day.
    if (aOrder.Accounts)
        result += aDb.ExecuteSQLAction(c_rqtDeleteExpiredAccounts, {aOrder.Today});
    if (aOrder.Tickets)
        result += aDb.ExecuteSQLAction(c_rqtDeleteExpiredTickets, {aOrder.Today});
    if (aOrder.EmptyTickets)
        result +=
            aDb.ExecuteSQLAction(aDb.Sql().MarkEmptyExpiredTickets, {aOrder.EmptyTicketsValue, aOrder.Today});
    return result;
}

int TZRVCustomServerInitialisations::GiveAutomaticCredit() {
    CheckDataBase("Database property not assigned", "Database not ready");
    const auto config = NewConfig();
    if (!CreditDue(*config))
        return 0;
    // Today counts as done even when a statement fails: the allowance is never given twice a day.
    const auto stamp = qScopeGuard([&] { config->SetLastAutoCreditDate(Today()); });
    return SetGroupsCredit(*fDb);
}

int TZRVCustomServerInitialisations::GiveAutomaticBonus() {
    CheckDataBase("Objet base de données non assigné", "Base de données non prête");
    const auto config = NewConfig();
    const std::optional<TZRVBonusOrder> order = BonusDue(*config);
    if (!order)
        return 0;
    // The bonus date is stamped only after GiveBonus returns; if it throws, the date stays and the
    // next tick tries again, unlike the credit.
    const int result = GiveBonus(*fDb, *order);
    config->SetBonus_LastBonusDate(Today());
    return result;
}

int TZRVCustomServerInitialisations::FreeDataBase() {
    CheckDataBase("Objet base de données inassigné", "Base de données non prête");
    const auto config = NewConfig();
    // Ignores the AutoClean switch and the schedule, yet still stamps the clean date, so the next
    // automatic clean counts from this manual one.
    const int result = Clean(*fDb, CleanOrder(*config));
    config->SetDB_LastCleanDate(Today());
    return result;
}

void TZRVCustomServerInitialisations::AutomaticFreeDataBase() {
    CheckDataBase("Objet base de données inassigné", "Base de données non prête");
    const auto config = NewConfig();
    const std::optional<TZRVCleanOrder> order = CleanDue(*config);
    if (!order)
        return;
    Clean(*fDb, *order);
    config->SetDB_LastCleanDate(Today());
}

void TZRVCustomServerInitialisations::Handler_OnTimer(QObject* /*Sender*/) {
    // Once a worker is set, fDb is never used by the tick.
    if (fWorker)
        return PostTick();
    try {
        // An exception in one job skips the jobs after it until the next tick.
        GiveAutomaticCredit();
        GiveAutomaticBonus();
        AutomaticFreeDataBase();
    } catch (const std::exception& e) {
        LogErrorTo(fErrorLogger, QString::fromUtf8(e.what()), c_Unit,
                   u"TZRVCustomServerInitialisations.Handler_OnTimer"_s, u"Nothing"_s);
    }
}

// =============================================================================================
// The tick on the database worker

struct TZRVCustomServerInitialisations::TZRVTickOrder {
    TDateTime Day = 0;
    bool Credit = false;
    std::optional<TZRVBonusOrder> Bonus;
    std::optional<TZRVCleanOrder> Clean;
    // Each job's last run as this server's settings know it: a whole day count.
    qint64 CreditLast = 0;
    qint64 BonusLast = 0;
    qint64 CleanLast = 0;
};

// The jobs the tick got to, each with the day of its last run by any server (0: not got to); a
// failure stops it where it happened.
struct TZRVCustomServerInitialisations::TZRVTickDone {
    bool CreditTried = false;
    qint64 Credit = 0;
    qint64 Bonus = 0;
    qint64 Clean = 0;
    QString Failure;
};

qint64 TZRVCustomServerInitialisations::RunOnce(TZRVDataBase& aDb, const QString& aJob, qint64 aLast,
                                                TDateTime aDay, const std::function<void()>& aWork) {
    // The claim and the work run in one atomic call, so they stand or fall together. The last run
    // day is returned whether or not this server won the claim.
    return aDb.RunAtomically([&] {
        const TZRVJobRun run = aDb.ClaimJob(aJob, aLast, qint64(aDay));
        if (run.Won)
            aWork();
        return run.LastRun;
    });
}

TZRVCustomServerInitialisations::TZRVTickDone
TZRVCustomServerInitialisations::RunTick(TZRVDataBase& aDb, const TZRVTickOrder& aOrder) {
    TZRVTickDone done;
    try {
        // Set before the claim, so even a throwing credit job gets its day stamped by KeepTick.
        done.CreditTried = aOrder.Credit;
        if (aOrder.Credit)
            done.Credit =
                RunOnce(aDb, c_CreditJob, aOrder.CreditLast, aOrder.Day, [&] { SetGroupsCredit(aDb); });
        if (aOrder.Bonus)
            done.Bonus = RunOnce(aDb, c_BonusJob, aOrder.BonusLast, aOrder.Day,
                                 [&] { GiveBonus(aDb, *aOrder.Bonus); });
        if (aOrder.Clean)
            done.Clean =
                RunOnce(aDb, c_CleanJob, aOrder.CleanLast, aOrder.Day, [&] { Clean(aDb, *aOrder.Clean); });
    } catch (const std::exception& e) {
        // The partly filled result is still returned: jobs finished before the failure keep their
        // dates, and jobs not reached stay 0 and are retried next tick.
        done.Failure = QString::fromUtf8(e.what());
    }
    return done;
}

void TZRVCustomServerInitialisations::PostTick() {
    TZRVTickOrder order;
    // The settings are read on the event loop. A failure here reaches KeepTick with an empty
    // result, so no date is stamped and only the error is logged.
    try {
        const auto config = NewConfig();
        order.Day = Today();
        order.Credit = CreditDue(*config);
        order.Bonus = BonusDue(*config);
        order.Clean = CleanDue(*config);
        order.CreditLast = qint64(DateOf(config->GetLastAutoCreditDate()));
        order.BonusLast = qint64(DateOf(config->GetBonus_LastBonusDate()));
        order.CleanLast = qint64(DateOf(config->GetDB_LastCleanDate()));
    } catch (const std::exception& e) {
        return KeepTick(order, {}, QString::fromUtf8(e.what()));
    }
    // Nothing is posted when no job is due.
    if (!order.Credit && !order.Bonus && !order.Clean)
        return;
    // The order is copied into both lambdas. The first runs on the worker with its database; the
    // second runs back on this object's thread.
    fWorker->Post(
        this, [order](TZRVDataBase& aDb) { return RunTick(aDb, order); },
        [this, order](const TZRVDataBaseOutcome<TZRVTickDone>& aOutcome) {
            // A worker failure with no value gives an empty result, so CreditTried is false and no
            // date changes.
            const TZRVTickDone done = aOutcome.Value.value_or(TZRVTickDone{});
            KeepTick(order, done, aOutcome.Ok() ? done.Failure : aOutcome.Error);
        });
}

void TZRVCustomServerInitialisations::KeepTick(const TZRVTickOrder& aOrder, const TZRVTickDone& aDone,
                                               const QString& aFailure) {
    QString failure = aFailure;
    try {
        const auto config = NewConfig();
        // The allowance tried counts as given, even when a statement failed: never twice a day.
        // A job another server ran takes its date from that run, so that the schedules stay one.
        if (aDone.CreditTried)
            config->SetLastAutoCreditDate(aDone.Credit != 0 ? TDateTime(aDone.Credit) : aOrder.Day);
        if (aDone.Bonus != 0)
            config->SetBonus_LastBonusDate(TDateTime(aDone.Bonus));
        if (aDone.Clean != 0)
            config->SetDB_LastCleanDate(TDateTime(aDone.Clean));
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Everything is logged under the timer handler's routine name, whether the failure came from
    // reading the settings, the worker or the writes.
    if (!failure.isEmpty())
        LogErrorTo(fErrorLogger, failure, c_Unit, u"TZRVCustomServerInitialisations.Handler_OnTimer"_s,
                   u"Nothing"_s);
}

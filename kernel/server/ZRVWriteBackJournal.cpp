#include "ZRVWriteBackJournal.h"

#include "ZRVFolders.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// The journal is a log of the changes to the write-backs waiting: a write-back kept behind the
// others, the last one of its session taking a later one in, the first one of a session landed
// (named by its token, since the sessions' write-backs land in any order). Replayed in order, it
// gives what waits; a change costs one line appended.
const QByteArray c_Header = QByteArrayLiteral("ZRVWRITEBACKS 3");
// The journal of earlier servers, whose write-backs landed in their order: the first one landed
// ("-" alone) and the last one joined.
const QByteArray c_HeaderInOrder = QByteArrayLiteral("ZRVWRITEBACKS 2");
// The journal of the earliest servers: the write-backs waiting, one per line.
const QByteArray c_HeaderOfWholeLists = QByteArrayLiteral("ZRVWRITEBACKS 1");
constexpr char c_Kept = '+';
constexpr char c_Joined = '=';
constexpr char c_Landed = '-';
// The longest wait between two tries of a session's write-back, unless the retry interval is longer.
constexpr int c_MaxRetryInterval = 60000;
constexpr int c_Fields = 12;
// A journal far larger than any café's sessions is not read.
constexpr qint64 c_MaxJournalBytes = 16 * 1024 * 1024;
// Changes appended beyond what waits before the journal is written afresh with only that.
constexpr int c_MaxChangesAppended = 256;

QByteArray Line(const TZRVWriteBack& aWork) {
    const TZRVSessionRow& row = aWork.Row;
    const QList<QByteArray> fields = {row.Token.toUtf8(),
                                      QByteArray::number(int(row.SessionType)),
                                      QByteArray::number(row.RecordID),
                                      QByteArray::number(int(row.Incremental)),
                                      QByteArray::number(row.Credit),
                                      QByteArray::number(row.Used),
                                      QByteArray::number(row.Slack),
                                      QByteArray::number(row.StartDate, 'g', 17),
                                      QByteArray::number(aWork.Change),
                                      QByteArray::number(aWork.Used),
                                      QByteArray::number(aWork.MachineID),
                                      QByteArray::number(int(aWork.EndSession))};
    return fields.join('\t');
}

// The journal's line of a change to what waits: aWork kept or joined, or the first write-back of the
// session aToken landed.
QByteArray Change(char aChange, const TZRVWriteBack& aWork) {
    return aChange + ('\t' + Line(aWork));
}
QByteArray Landing(const QString& aToken) {
    return c_Landed + ('\t' + aToken.toUtf8());
}

// One journal line; nothing when it is damaged.
std::optional<TZRVWriteBack> Parse(const QByteArray& aLine) {
    const QList<QByteArray> f = aLine.split('\t');
    if (f.size() != c_Fields || f[0].isEmpty())
        return std::nullopt;
    bool ok[11] = {};
    TZRVWriteBack work;
    TZRVSessionRow& row = work.Row;
    row.Token = QString::fromUtf8(f[0]);
    const int type = f[1].toInt(&ok[0]);
    row.RecordID = f[2].toUInt(&ok[1]);
    row.Incremental = f[3].toInt(&ok[2]) != 0;
    row.Credit = f[4].toUInt(&ok[3]);
    row.Used = f[5].toUInt(&ok[4]);
    row.Slack = f[6].toUInt(&ok[5]);
    row.StartDate = f[7].toDouble(&ok[6]);
    work.Change = f[8].toLongLong(&ok[7]);
    work.Used = f[9].toUInt(&ok[8]);
    work.MachineID = f[10].toUInt(&ok[9]);
    work.EndSession = f[11].toInt(&ok[10]) != 0;
    if (std::find(std::begin(ok), std::end(ok), false) != std::end(ok) ||
        (type != stAccount && type != stTicket))
        return std::nullopt;
    row.SessionType = TZRVSessionType(type);
    return work;
}

} // namespace

TZRVWriteBackJournal::TZRVWriteBackJournal(QObject* aOwner) : QObject(aOwner), fRetry(new QTimer(this)) {
    fRetry->setSingleShot(true);
    connect(fRetry, &QTimer::timeout, this, &TZRVWriteBackJournal::Send);
}

TZRVWriteBackJournal::~TZRVWriteBackJournal() {
    // The one on its way may land as well: the next server finds it landed and does not write it
    // twice.
    if (!fPending.isEmpty() && !fLogged)
        Rewrite();
}

QString TZRVWriteBackJournal::FileFor(const QString& aDBName) {
    if (ZRVSql::EngineOf(aDBName) == ZRVSql::TEngine::Sqlite)
        return aDBName + QStringLiteral("-writebacks");
    // A PostgreSQL database has no folder of its own: its journal lives in the data folder, named
    // after the server, port and database (user and password left out).
    const QUrl address(aDBName);
    QString name = QStringLiteral("postgresql-%1-%2-%3")
                       .arg(address.host(), QString::number(address.port(5432)), address.path().mid(1));
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
            c = u'_';
    return ZRVDataFolder() + u'/' + name.left(200) + QStringLiteral("-writebacks");
}

void TZRVWriteBackJournal::SetDataBase(TZRVDataBaseWorker* aDb) {
    fDb = aDb;
    fPending.clear();
    fFile = fDb && !fDb->DBName().isEmpty() ? FileFor(fDb->DBName()) : QString();
    fStarted = false;
    fRetries.clear();
    fInFile = false;
    fLogged = false;
}

void TZRVWriteBackJournal::Start() {
    if (!fStarted) {
        fStarted = true;
        Load();
        Rewrite(); // without the damaged lines, which the log keeps
    }
    Send();
}

void TZRVWriteBackJournal::SetRetryInterval(int aMilliseconds) {
    fRetryInterval = std::max(1, aMilliseconds);
    for (TRetry& retry : fRetries)
        retry = {QDeadlineTimer(fRetryInterval), fRetryInterval};
    if (fOnWay < 0)
        WaitForRetry();
}

void TZRVWriteBackJournal::Write(const TZRVWriteBack& aWork) {
    // Behind the ones of its session still waiting, so that a session's write-backs land in their
    // order; the last one of the session, unless it is on its way, takes this one in, so that a
    // long refusal keeps one write-back per session.
    const qsizetype last = LastOf(aWork.Row.Token);
    const bool joined = last >= 0 && last != fOnWay;
    if (joined) {
        TZRVWriteBack& into = fPending[last];
        into.Change += aWork.Change;
        into.Used = uint32_t(std::min<quint64>(quint64(into.Used) + aWork.Used, UINT32_MAX));
        into.Row = aWork.Row;
        into.MachineID = aWork.MachineID;
        into.EndSession = aWork.EndSession;
    } else {
        fPending.append(aWork);
    }
    if (fInFile || !fRetries.isEmpty())
        Append(joined ? Change(c_Joined, fPending[last]) : Change(c_Kept, aWork));
    Send();
}

// A write-back that landed just before the server stopped may still be in the journal. The
// session's row tells: it holds the use last written, which WriteSessionUse never charges again,
// and it is gone once its session ended.
void TZRVWriteBackJournal::Apply(TZRVDataBase& aDb, const TZRVWriteBack& aWork) {
    aDb.RunAtomically([&] {
        aDb.WriteSessionUse(aWork.Row, aWork.Change, aWork.Used, aWork.MachineID);
        if (aWork.EndSession)
            aDb.DeleteSession(aWork.Row.Token);
        return true;
    });
}

// The database worker is one thread: one write-back on its way at a time is as fast, and a
// session's next one is always sent after its earlier one landed.
void TZRVWriteBackJournal::Send() {
    if (fOnWay >= 0 || !fDb)
        return;
    const auto next = std::find_if(fPending.cbegin(), fPending.cend(),
                                   [this](const TZRVWriteBack& aWork) { return !Retrying(aWork.Row.Token); });
    if (next == fPending.cend())
        return WaitForRetry();
    fOnWay = next - fPending.cbegin();
    fDb->Post(
        this,
        [work = *next](TZRVDataBase& aDb) {
            Apply(aDb, work);
            return true;
        },
        [this, token = next->Row.Token](const TZRVDataBaseOutcome<bool>& aOutcome) {
            Landed(token, aOutcome);
        });
}

void TZRVWriteBackJournal::Landed(const QString& aToken, const TZRVDataBaseOutcome<bool>& aOutcome) {
    const qsizetype landed = std::exchange(fOnWay, -1);
    if (landed >= fPending.size() || fPending[landed].Row.Token != aToken)
        return Send(); // another database was set meanwhile
    if (!aOutcome.Ok()) {
        Refused(aToken, aOutcome.Error);
    } else {
        fPending.removeAt(landed);
        fRetries.remove(aToken);
        if (fInFile)
            Append(Landing(aToken));
    }
    Send();
    if (fOnSettled && Settled())
        std::exchange(fOnSettled, nullptr)();
}

bool TZRVWriteBackJournal::Settled() const {
    return fOnWay < 0 && std::all_of(fPending.cbegin(), fPending.cend(), [this](const TZRVWriteBack& aWork) {
               return Retrying(aWork.Row.Token);
           });
}

void TZRVWriteBackJournal::WhenSettled(std::function<void()> aDone) {
    if (Settled())
        aDone();
    else
        fOnSettled = std::move(aDone);
}

void TZRVWriteBackJournal::Refused(const QString& aToken, const QString& aError) {
    if (fOnError)
        fOnError(QStringLiteral("Session write-back kept to try again (%1): %2").arg(aToken.left(8), aError));
    const auto retry = fRetries.constFind(aToken);
    const int delay =
        retry == fRetries.cend()
            ? fRetryInterval
            : int(std::min<qint64>(2 * qint64(retry->Delay), std::max(fRetryInterval, c_MaxRetryInterval)));
    fRetries.insert(aToken, {QDeadlineTimer(delay), delay});
    if (!fLogged)
        Rewrite();
}

bool TZRVWriteBackJournal::Retrying(const QString& aToken) const {
    const auto retry = fRetries.constFind(aToken);
    return retry != fRetries.cend() && !retry->Due.hasExpired();
}

void TZRVWriteBackJournal::WaitForRetry() {
    const auto first = std::min_element(fRetries.cbegin(), fRetries.cend(),
                                        [](const TRetry& a, const TRetry& b) { return a.Due < b.Due; });
    if (first == fRetries.cend())
        fRetry->stop();
    else
        fRetry->start(std::chrono::milliseconds(first->Due.remainingTime()));
}

qsizetype TZRVWriteBackJournal::FirstOf(const QString& aToken) const {
    const auto first = std::find_if(fPending.cbegin(), fPending.cend(),
                                    [&](const TZRVWriteBack& aWork) { return aWork.Row.Token == aToken; });
    return first == fPending.cend() ? -1 : first - fPending.cbegin();
}

qsizetype TZRVWriteBackJournal::LastOf(const QString& aToken) const {
    const auto last = std::find_if(fPending.crbegin(), fPending.crend(),
                                   [&](const TZRVWriteBack& aWork) { return aWork.Row.Token == aToken; });
    return fPending.crend() - last - 1;
}

void TZRVWriteBackJournal::Load() {
    QFile file(fFile);
    if (fFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    if (file.size() > c_MaxJournalBytes) {
        if (fOnError)
            fOnError(QStringLiteral("Session write-back journal too large, not read: ") + fFile);
        return;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    const QByteArray header = lines.value(0).trimmed();
    if (header != c_Header && header != c_HeaderInOrder && header != c_HeaderOfWholeLists)
        return;
    const auto dropped = [this](const QByteArray& aLine) {
        if (fOnError)
            fOnError(QStringLiteral("Damaged line of the session write-back journal dropped: ") +
                     QString::fromUtf8(aLine.left(200)));
    };
    // What follows the last line end was cut short by the end of the process writing it.
    if (const QByteArray torn = lines.takeLast().trimmed(); !torn.isEmpty())
        dropped(torn);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty() &&
            !Replay(header == c_HeaderOfWholeLists ? c_Kept + ('\t' + line) : line, header == c_Header))
            dropped(line);
    }
}

bool TZRVWriteBackJournal::Replay(const QByteArray& aLine, bool aByToken) {
    const QByteArray rest = aLine.size() > 2 && aLine[1] == '\t' ? aLine.mid(2) : QByteArray();
    if (aLine[0] == c_Landed) {
        const qsizetype landed = aByToken ? (rest.isEmpty() ? -1 : FirstOf(QString::fromUtf8(rest)))
                                          : (aLine.size() == 1 && !fPending.isEmpty() ? 0 : -1);
        if (landed >= 0)
            fPending.removeAt(landed);
        return landed >= 0;
    }
    const std::optional<TZRVWriteBack> work = Parse(rest);
    if (!work || (aLine[0] != c_Kept && aLine[0] != c_Joined))
        return false;
    if (aLine[0] == c_Kept) {
        fPending.append(*work);
        return true;
    }
    const qsizetype joined = aByToken ? LastOf(work->Row.Token) : fPending.size() - 1;
    if (joined >= 0)
        fPending[joined] = *work;
    return joined >= 0;
}

void TZRVWriteBackJournal::Append(const QByteArray& aLine) {
    if (fFile.isEmpty())
        return;
    if (!fLogged || fPending.isEmpty() || fAppended >= c_MaxChangesAppended + fPending.size()) {
        Rewrite();
        return;
    }
    QFile file(fFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(aLine + '\n') == aLine.size() + 1 &&
        file.flush() && fdatasync(file.handle()) == 0) {
        ++fAppended;
        return;
    }
    if (fOnError)
        fOnError(QStringLiteral("Session write-back journal not appended to (%1): %2")
                     .arg(fFile, file.errorString()));
    file.close();
    Rewrite();
}

// The journal written afresh with exactly what waits; it is removed when nothing does.
void TZRVWriteBackJournal::Rewrite() {
    if (fFile.isEmpty())
        return;
    fAppended = 0;
    if (fPending.isEmpty()) {
        QFile::remove(fFile);
        fInFile = false;
        fLogged = false;
        return;
    }
    QSaveFile file(fFile);
    bool written = file.open(QIODevice::WriteOnly) && file.write(c_Header + '\n') > 0;
    for (const TZRVWriteBack& work : fPending)
        written = written && file.write(Change(c_Kept, work) + '\n') > 0;
    fLogged = written && file.commit();
    fInFile = fInFile || fLogged;
    if (!fLogged && fOnError)
        fOnError(
            QStringLiteral("Session write-back journal not written (%1): %2").arg(fFile, file.errorString()));
}

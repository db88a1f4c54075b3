#pragma once
// A session's write-backs (its use as reported, its last use, and its row going at logout) must
// reach the database even while the database refuses them (locked by another process, read-only,
// disk full, the session's own row held): they go to the database worker one at a time, each
// session's in their order; a refused one is kept, with the later ones of its session, in memory and
// in a small journal file beside the database, and tried again, less and less often, until it lands,
// after a restart of the server too. The other sessions' write-backs land meanwhile.

#include "ZRVDataBase.h"
#include "ZRVDataBaseWorker.h"

#include <QObject>

#include <QDeadlineTimer>
#include <QHash>

#include <functional>

class QTimer;

// A session's last write-back: its row as it is to be written, the change of credit and the
// seconds of use since the last write, and whether the session's row goes afterwards.
struct TZRVWriteBack {
    TZRVSessionRow Row;
    qint64 Change = 0;
    uint32_t Used = 0;
    uint32_t MachineID = 0;
    bool EndSession = false;
};

class TZRVWriteBackJournal : public QObject {
public:
    static constexpr int c_DefaultRetryInterval = 5000;

    explicit TZRVWriteBackJournal(QObject* aOwner = nullptr);
    // What still waits stays in the journal file for the next server.
    ~TZRVWriteBackJournal() override;

    // The worker of the database written to.
    void SetDataBase(TZRVDataBaseWorker* aDb);
    // Reads the journal beside the database (once) and sends what waits.
    void Start();
    // The wait before a refused write-back is tried again, doubled at each further refusal of its
    // session's; the retries waiting start again from now with it.
    void SetRetryInterval(int aMilliseconds);
    void SetOnError(std::function<void(const QString&)> aEvent) { fOnError = std::move(aEvent); }

    // Sends aWork to the database behind the write-backs of its session still waiting, which it
    // joins unless that one is on its way; a refused one is kept with the later ones of its session
    // and tried again after the retry interval.
    void Write(const TZRVWriteBack& aWork);
    // The write-backs that have not landed yet (the one on its way included).
    qsizetype Pending() const { return fPending.size(); }
    // Nothing is on its way to the database, and what waits, waits for a retry (kept in the
    // journal file, so that a server stopping now loses nothing).
    bool Settled() const;
    // Calls aDone once the journal is settled (at once when it is); a later call replaces it.
    void WhenSettled(std::function<void()> aDone);
    // The journal kept beside the database aDBName (for a PostgreSQL address, in the data folder).
    static QString FileFor(const QString& aDBName);
    // Writes aWork unless the database already has it; raises what the database raises.
    static void Apply(TZRVDataBase& aDb, const TZRVWriteBack& aWork);

private:
    // A session whose write-back the database refused: when it is tried again, and the wait before
    // the next try should it be refused again.
    struct TRetry {
        QDeadlineTimer Due;
        int Delay = 0;
    };

    // Sends the first write-back waiting whose session is not waiting for its retry, unless one is
    // on its way; with none, waits for the next retry.
    void Send();
    void Landed(const QString& aToken, const TZRVDataBaseOutcome<bool>& aOutcome);
    void Refused(const QString& aToken, const QString& aError);
    bool Retrying(const QString& aToken) const;
    void WaitForRetry();
    // The first and the last write-back waiting of the session aToken; -1 when none waits.
    qsizetype FirstOf(const QString& aToken) const;
    qsizetype LastOf(const QString& aToken) const;
    void Load();
    // Applies a line of the journal to what waits, the landed and joined ones found by their
    // session's token (aByToken) or as the first landed and the last joined; false when the line is
    // damaged.
    bool Replay(const QByteArray& aLine, bool aByToken);
    // Appends the change to what waits (a line of the journal) to the journal, or writes it afresh
    // when it does not hold what waited before.
    void Append(const QByteArray& aLine);
    void Rewrite();

    TZRVDataBaseWorker* fDb = nullptr;
    QString fFile;
    QList<TZRVWriteBack> fPending;
    bool fStarted = false;
    // The write-back on its way to the database; -1 when none is.
    qsizetype fOnWay = -1;
    // The sessions whose write-back the database refused, until one of theirs lands.
    QHash<QString, TRetry> fRetries;
    int fRetryInterval = c_DefaultRetryInterval;
    // The journal file may exist: it goes once nothing waits.
    bool fInFile = false;
    // The journal file holds exactly what waits: a change may be appended to it.
    bool fLogged = false;
    // Changes appended since the journal was last written afresh.
    qsizetype fAppended = 0;
    // Wakes the journal for the next retry while nothing is on its way.
    QTimer* fRetry;
    std::function<void(const QString&)> fOnError;
    std::function<void()> fOnSettled;
};

#pragma once
// The sessions the server holds open for workstations (tblSessions), the spending of reload codes
// into them, and the claims (tblClaims) by which servers sharing one database hold the accounts and
// tickets their sessions use.

#include "ZRVCommon.h"

#include <QStringList>

#include <optional>

class TZRVDataBaseRows;

// A session the server holds open for a workstation (a row of tblSessions): what it knew of the
// session when it last wrote its use back to the account or ticket paying for it.
struct TZRVSessionRow {
    // Random and unguessable; the workstation proves with it that the session is its own.
    QString Token;
    TZRVSessionType SessionType = stNone;
    // The AccountID or TicketID of the record paying for the session.
    uint32_t RecordID = 0;
    // The credit counts the time used up (post-paid) rather than down.
    bool Incremental = false;
    // The session's credit, in seconds, when last written.
    uint32_t Credit = 0;
    // The seconds of use written so far.
    uint32_t Used = 0;
    // The seconds the workstation's reports may still lag behind the server's own count.
    uint32_t Slack = 0;
    // When the session first started; 0 before.
    TDateTime StartDate = 0;
    // The credit the server gave the session while it ran (sales taken, reloads), in seconds.
    uint32_t Granted = 0;
};

// Credit sold to a record while a session of it runs, taken by the session's server.
struct TZRVSessionSale {
    QString Token;
    uint32_t Seconds = 0;
};

// A server among those sharing one database, as its claims name it.
struct TZRVServerIdentity {
    static constexpr int c_DefaultSilence = 300;
    // Unique among the servers; the same after a restart, so that the server keeps its claims.
    QString Name;
    // The seconds after which a claim no server renewed may be taken over.
    int Silence = c_DefaultSilence;
};

class TZRVDataBaseSessions {
public:
    explicit TZRVDataBaseSessions(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // Raises EZRVError when the database refuses.
    void Add(const TZRVSessionRow& aRow) const;
    std::optional<TZRVSessionRow> Read(const QString& aToken) const;
    // Removes the session's row and its claim.
    bool Delete(const QString& aToken) const;
    // See TZRVCustomDataBase::WriteSessionUse.
    bool WriteUse(const TZRVSessionRow& aRow, qint64 aChange, uint32_t aUsed, uint32_t aMachineID) const;
    // See TZRVCustomDataBase::AddRecordCredit.
    bool AddCredit(TZRVSessionType aType, uint32_t aID, uint32_t aSeconds) const;
    // See TZRVCustomDataBase::TakeSessionSales.
    QList<TZRVSessionSale> TakeSales(const QStringList& aTokens) const;
    // See TZRVCustomDataBase::SpendReloadCode.
    bool SpendReloadCode(uint32_t aTicketID, uint32_t aCredit, const TZRVSessionRow& aPayer) const;

    // ----- claims
    // Claims the record and adds the session's row, all or nothing.
    bool Open(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer) const;
    bool Claim(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer, bool aTakeOwn) const;
    // The number of claims renewed.
    int RenewClaims(const QString& aServer, const QStringList& aTokens) const;
    // See TZRVCustomDataBase::CloseSilentSessions.
    int CloseSilent(int aSilence) const;

private:
    TZRVDataBaseRows& fRows;
};

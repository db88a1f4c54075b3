/*
 * Keeps tblSessions and tblClaims in step with the accounts and tickets that pay for sessions, for
 * servers sharing one database. Each method first checks the connection through fRows, then runs
 * ZRVSql statements, most of them inside RunAtomically. Conditional UPDATEs decide success by
 * their count of changed rows, so a claim, a written use, a taken sale or a spent reload counts
 * only once. Open claims a record and adds its session row, WriteUse moves used time to the paying
 * record, and AddCredit, TakeSales and SpendReloadCode move credit into sessions. RenewClaims
 * keeps live claims alive, and CloseSilent ends the sessions no server renewed.
 */
#include "ZRVDataBaseSessions.h"

#include "ZRVDataBaseRows.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

void TZRVDataBaseSessions::Add(const TZRVSessionRow& aRow) const {
    // CheckOpen raises when the connection is closed, whereas Read and Delete return empty or
    // false instead.
    fRows.CheckOpen();
    // Pending and Granted are not written, so they take their schema defaults of 0.
    fRows.InsertRow(ZRVSql::Sessions.Name, {{ZRVSql::Sessions.Key, aRow.Token},
                                            {u"SessionType"_s, int(aRow.SessionType)},
                                            {u"Record_ID"_s, aRow.RecordID},
                                            {u"Incremental"_s, int(aRow.Incremental)},
                                            {u"Credit"_s, aRow.Credit},
                                            {u"Used"_s, aRow.Used},
                                            {u"Slack"_s, aRow.Slack},
                                            {u"StartDate"_s, aRow.StartDate}});
}

std::optional<TZRVSessionRow> TZRVDataBaseSessions::Read(const QString& aToken) const {
    // An empty token returns nothing without running a query.
    if (!fRows.Open() || aToken.isEmpty())
        return std::nullopt;
    TZRVStatementRun q =
        fRows.Run(Select(u"*"_s, ZRVSql::Sessions.Name, {ZRVSql::Sessions.Key}, QString(), 1), {aToken});
    if (!q.Next())
        return std::nullopt;
    TZRVSessionRow row;
    row.Token = Text(q, ZRVSql::Sessions.Key);
    const int type = Int32(q, u"SessionType"_s);
    // Any stored type other than account or ticket, such as 0 or 3, reads back as stNone.
    row.SessionType = type == stAccount || type == stTicket ? TZRVSessionType(type) : stNone;
    row.RecordID = UInt32(q, u"Record_ID"_s);
    row.Incremental = Flag(q, u"Incremental"_s);
    row.Credit = UInt32(q, u"Credit"_s);
    row.Used = UInt32(q, u"Used"_s);
    row.Slack = UInt32(q, u"Slack"_s);
    row.StartDate = DateTimeOf(q, u"StartDate"_s);
    // Granted is read, but Pending is not part of the row.
    row.Granted = UInt32(q, u"Granted"_s);
    return row;
}

bool TZRVDataBaseSessions::Delete(const QString& aToken) const {
    if (!fRows.Open())
        return false;
    // The claim is released and the row deleted in one atomic run; the result is whatever
    // DeleteRows returns.
    return fRows.Db().RunAtomically([&] {
        fRows.Run(ZRVSql::c_ReleaseClaim, {aToken});
        return fRows.DeleteRows(ZRVSql::Sessions.Name, {{ZRVSql::Sessions.Key, aToken}});
    });
}

bool TZRVDataBaseSessions::WriteUse(const TZRVSessionRow& aRow, qint64 aChange, uint32_t aUsed,
                                    uint32_t aMachineID) const {
    fRows.CheckOpen();
    // Any type other than stAccount is charged to tblTickets.
    const bool account = aRow.SessionType == stAccount;
    const ZRVSql::Table& table = account ? ZRVSql::Accounts : ZRVSql::Tickets;
    const ZRVSql::TDialect& sql = fRows.Db().Sql();
    return fRows.Db().RunAtomically([&] {
        // With no use yet, only the slack and start are recorded and no credit moves; when the
        // session's row is gone, 0 rows change and the result is false.
        if (aUsed == 0) { // a session whose row is gone writes nothing
            if (fRows.Run(ZRVSql::c_WriteSessionStart, {aRow.Slack, aRow.StartDate, aRow.Token}).Changes() !=
                1)
                return false;
            if (aMachineID != 0)
                fRows.UpdateRows(table.Name, {{u"LastUsePC"_s, aMachineID}}, {{table.Key, aRow.RecordID}});
            return true;
        }
        // The session's row takes the use first: a use it already holds is not charged again.
        if (fRows
                .Run(sql.WriteSessionUse,
                     {aChange, aRow.Used, aRow.Slack, aRow.StartDate, aRow.Token, aRow.Used})
                .Changes() != 1)
            return false;
        // aRow.Used is the new total and aUsed the part since the last write. For example, if the
        // row holds 600, aRow.Used is 660, aUsed is 60 and aChange is -60, then the row updates
        // and the account loses 60 credit and gains 60 in CreditTotal. Replaying the same call
        // matches no row (660 < 660 fails), so nothing is charged.
        if (account)
            fRows.Run(sql.WriteAccountUse,
                      {aChange, aUsed, aRow.StartDate, aRow.Used, aMachineID, aRow.RecordID});
        else
            fRows.Run(sql.WriteTicketUse, {aChange, aRow.StartDate, aRow.Used, aMachineID, aRow.RecordID});
        return true;
    });
}

bool TZRVDataBaseSessions::AddCredit(TZRVSessionType aType, uint32_t aID, uint32_t aSeconds) const {
    fRows.CheckOpen();
    const ZRVSql::TDialect& sql = fRows.Db().Sql();
    return fRows.Db().RunAtomically([&] {
        const QString& add = aType == stAccount ? sql.AddAccountCredit : sql.AddTicketCredit;
        // The seconds are bound twice, once for the addition and once for the overflow guard. A
        // deleted record, or a sum above 2147483647, changes no row, returns false and adds
        // nothing pending.
        if (fRows.Run(add, {aSeconds, aID, aSeconds}).Changes() != 1)
            return false;
        // Pending grows on every open session of that record; with no open session nothing
        // changes.
        fRows.Run(sql.PendSessionCredit, {aSeconds, int(aType), aID});
        return true;
    });
}

QList<TZRVSessionSale> TZRVDataBaseSessions::TakeSales(const QStringList& aTokens) const {
    fRows.CheckOpen();
    const QString& take = fRows.Db().Sql().TakeSessionCredit;
    return fRows.Db().RunAtomically([&] {
        QList<TZRVSessionSale> sales;
        // Reads the pending credit of all sessions but keeps only the tokens in aTokens; other
        // servers' sessions are left for those servers.
        TZRVStatementRun q = fRows.Run(ZRVSql::c_SessionsWithSales, {});
        while (q.Next())
            if (const QString token = q.Text(0); aTokens.contains(token))
                sales.append({token, uint32_t(std::clamp<qint64>(q.Number(1), 0, INT32_MAX))});
        for (const TZRVSessionSale& sale : sales)
            fRows.Run(take, {sale.Seconds, sale.Seconds, sale.Seconds, sale.Token, sale.Seconds});
        return sales;
    });
}

bool TZRVDataBaseSessions::SpendReloadCode(uint32_t aTicketID, uint32_t aCredit,
                                           const TZRVSessionRow& aPayer) const {
    fRows.CheckOpen();
    const ZRVSql::TDialect& sql = fRows.Db().Sql();
    return fRows.Db().RunAtomically([&] {
        // Matches only an unused code still holding the credit the caller read, so of two
        // concurrent spends only one changes a row.
        if (fRows.Run(ZRVSql::c_SpendReloadCode, {Now(), aTicketID, aCredit}).Changes() != 1)
            return false;
        // The payer's record gains the credit, capped; an account is also made active.
        fRows.Run(aPayer.SessionType == stAccount ? sql.GrantAccountCredit : sql.GrantTicketCredit,
                  {aCredit, aPayer.RecordID});
        // The session's Credit and Granted both rise by aCredit.
        fRows.Run(sql.GrantSessionCredit, {aCredit, aCredit, aPayer.Token});
        return true;
    });
}

// =============================================================================================
// Claims

bool TZRVDataBaseSessions::Open(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer) const {
    fRows.CheckOpen();
    return fRows.Db().RunAtomically([&] {
        // aTakeOwn is true, so this server may take over its own claim held under another token,
        // for example one left by a restart under the same Name.
        if (!Claim(aRow, aServer, true))
            return false;
        Add(aRow);
        return true;
    });
}

bool TZRVDataBaseSessions::Claim(const TZRVSessionRow& aRow, const TZRVServerIdentity& aServer,
                                 bool aTakeOwn) const {
    fRows.CheckOpen();
    // Bound in the order ZRV_SQL_CLAIM expects. With Silence 300, a claim last seen 400 seconds
    // ago is taken over, while another server's claim seen 200 seconds ago under a different token
    // is refused.
    return fRows
               .Run(fRows.Db().Sql().Claim, {int(aRow.SessionType), aRow.RecordID, aRow.Token, aServer.Name,
                                             int(aTakeOwn), aServer.Silence})
               .Changes() == 1;
}

int TZRVDataBaseSessions::RenewClaims(const QString& aServer, const QStringList& aTokens) const {
    fRows.CheckOpen();
    const QString& renew = fRows.Db().Sql().RenewClaim;
    return fRows.Db().RunAtomically([&] {
        int renewed = 0;
        for (const QString& token : aTokens)
            renewed += std::max(fRows.Run(renew, {aServer, token}).Changes(), 0);
        return renewed;
    });
}

int TZRVDataBaseSessions::CloseSilent(int aSilence) const {
    fRows.CheckOpen();
    const ZRVSql::TDialect& sql = fRows.Db().Sql();
    return fRows.Db().RunAtomically([&] {
        // Deletes the sessions whose claim was not renewed within aSilence seconds, or that have
        // no claim, and returns how many; stale claims are then deleted by a second statement with
        // its own reading of the clock.
        const int closed = fRows.Run(sql.CloseSilentSessions, {aSilence}).Changes();
        fRows.Run(sql.ReleaseSilentClaims, {aSilence});
        return closed;
    });
}

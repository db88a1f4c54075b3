/*
 * Reads and writes ticket rows through TZRVDataBaseRows: lookups by code or key, a full read
 * through the tickets view, an insert after checking the owner, group and hour formula exist, and
 * updates of a ticket's usage fields or sold state. Every method first checks that the database is
 * open or leaves that to the rows helper it calls.
 */
#include "ZRVDataBaseTickets.h"

#include "ZRVDataBaseHourFormulas.h"
#include "ZRVDataBaseRows.h"
#include "ZRVGroup.h"
#include "ZRVMachine.h"
#include "ZRVUserTicket.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

namespace {

// Reads the ticket's own columns from the view's current row by name; the hour formula is packed
// from the same row.
void FillTicket(const TZRVStatementRun& q, TZRVUserTicket& t) {
    t.SetTicketID(UInt32(q, u"Ticket_ID"_s));
    t.SetActive(Flag(q, u"Active"_s));
    t.SetActivationDate(DateTimeOf(q, u"ActivationDate"_s));
    t.SetCode(Text(q, u"Code"_s));
    t.SetCost(Int32(q, u"Cost"_s));
    t.SetCreationDate(DateTimeOf(q, u"CreationDate"_s));
    t.SetCredit(UInt32(q, u"Credit"_s));
    t.SetDaysAllowed(Int32(q, u"DaysAllowed"_s));
    t.SetDeletedFlag(Flag(q, u"DeletedFlag"_s));
    t.SetLastUseDate(DateTimeOf(q, u"LastUseDate"_s));
    t.SetLastUseTime(UInt32(q, u"LastUseTime"_s));
    t.SetPrintFlag(Flag(q, u"PrintFlag"_s));
    t.SetUsedFlag(Flag(q, u"UsedFlag"_s));
    t.SetOnwerID(UInt32(q, u"Owner"_s));
    t.SetHourFormulaName(Text(q, u"Intitule"_s));
    t.SetHourFormula(TZRVDataBaseHourFormulas::Packed(q));
}

} // namespace

int TZRVDataBaseTickets::Exists(const QString& aCode) const {
    return fRows.KeyByColumns(ZRVSql::Tickets, {{u"Code"_s, aCode}});
}

bool TZRVDataBaseTickets::Exists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Tickets, aID);
}

std::unique_ptr<TZRVUserTicket> TZRVDataBaseTickets::Read(uint32_t aID) const {
    if (!fRows.Open())
        return nullptr;
    return fRows.ReadAtOnce([&] {
        // Both IDs are set inside the row callback and are used only after ReadByKey returns,
        // where the group and machine are read with their own queries.
        uint32_t groupID = 0;
        uint32_t machineID = 0;
        auto ticket = fRows.ReadByKey<TZRVUserTicket>(ZRVSql::TicketsView, aID,
                                                      [&](const TZRVStatementRun& q, TZRVUserTicket& t) {
                                                          FillTicket(q, t);
                                                          groupID = UInt32(q, u"Group"_s);
                                                          machineID = UInt32(q, u"LastUsePC"_s);
                                                      });
        // A missing ticket returns null without reading a group or machine.
        if (ticket) {
            ticket->SetGroup(fRows.Db().ReadGroup(groupID));
            ticket->SetLastUsePC(fRows.Db().ReadMachine(machineID));
        }
        return ticket;
    });
}

bool TZRVDataBaseTickets::Add(TZRVUserTicket* Ticket, uint32_t aOwnerID) const {
    // A code that Exists already resolves to a key is refused, as are an empty code and a closed
    // database.
    if (!fRows.Open() || !Ticket || Ticket->Code().isEmpty() || Exists(Ticket->Code()) != 0)
        return false;
    TZRVCustomDataBase& db = fRows.Db();
    // The group is looked up by name, so the ticket must carry a group object.
    const int groupKey = db.GroupExists(Ticket->Group()->GroupName());
    if (groupKey == 0 || !db.AccountExists(aOwnerID))
        return false;
    const int formulaKey = db.HourFormulaExists(Ticket->HourFormulaName());
    if (formulaKey <= 0)
        return false;
    // A new ticket starts inactive, unprinted, unused and not deleted, with no activation date and
    // a creation date of now; its formula column gets the formula's key.
    fRows.InsertRow(ZRVSql::Tickets.Name, {{u"Owner"_s, aOwnerID},
                                           {u"Group"_s, groupKey},
                                           {u"LastUsePC"_s, 1},
                                           {u"Active"_s, false},
                                           {u"ActivationDate"_s, 0.0},
                                           {u"Code"_s, Ticket->Code()},
                                           {u"Cost"_s, Ticket->Cost()},
                                           {u"CreationDate"_s, Date()},
                                           {u"Credit"_s, Ticket->Credit()},
                                           {u"DaysAllowed"_s, Ticket->DaysAllowed()},
                                           {u"DeletedFlag"_s, false},
                                           {u"LastUseDate"_s, Ticket->LastUseDate()},
                                           {u"LastUseTime"_s, Ticket->LastUseTime()},
                                           {u"PrintFlag"_s, false},
                                           {u"UsedFlag"_s, false},
                                           {u"HourFormulaName"_s, formulaKey}});
    return true;
}

bool TZRVDataBaseTickets::Update(TZRVUserTicket* Ticket) const {
    if (!fRows.Open() || !Ticket || Ticket->TicketID() == 0)
        return false;
    // Only the usage fields, group and last machine are written; code, cost, credit, owner and
    // formula keep their stored values. The ticket must carry both a group and a machine.
    return fRows.UpdateRows(ZRVSql::Tickets.Name,
                            {{u"Active"_s, Ticket->Active()},
                             {u"ActivationDate"_s, Ticket->ActivationDate()},
                             {u"DaysAllowed"_s, Ticket->DaysAllowed()},
                             {u"DeletedFlag"_s, Ticket->DeletedFlag()},
                             {u"LastUseDate"_s, Ticket->LastUseDate()},
                             {u"LastUseTime"_s, Ticket->LastUseTime()},
                             {u"PrintFlag"_s, Ticket->PrintFlag()},
                             {u"UsedFlag"_s, Ticket->UsedFlag()},
                             {u"Group"_s, Ticket->Group()->GroupID()},
                             {u"LastUsePC"_s, Ticket->LastUsePC()->MachineID()}},
                            {{ZRVSql::Tickets.Key, Ticket->TicketID()}}) > 0;
}

bool TZRVDataBaseTickets::SetSold(uint32_t aID, bool aSold) const {
    return fRows.Open() &&
           fRows.UpdateRows(ZRVSql::Tickets.Name,
                            {{u"Active"_s, int(aSold)}, {u"ActivationDate"_s, aSold ? Date() : 0.0}},
                            {{ZRVSql::Tickets.Key, aID}}) > 0;
}

bool TZRVDataBaseTickets::Delete(uint32_t aID, bool aSoft) const {
    return fRows.DeleteByKey(ZRVSql::Tickets, aID, aSoft);
}

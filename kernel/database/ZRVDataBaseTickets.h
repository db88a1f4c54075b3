#pragma once
// The prepaid tickets and reload codes (tblTickets), read through the view rqtTickets with their
// hour formula.

#include "ZRVCommon.h"

#include <memory>

class TZRVDataBaseRows;
class TZRVUserTicket;

class TZRVDataBaseTickets {
public:
    explicit TZRVDataBaseTickets(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The key of exactly one ticket of that code, or 0.
    int Exists(const QString& aCode) const;
    bool Exists(uint32_t aID) const;
    std::unique_ptr<TZRVUserTicket> Read(uint32_t aID) const;
    bool Add(TZRVUserTicket* Ticket, uint32_t aOwnerID) const;
    bool Update(TZRVUserTicket* Ticket) const;
    // Marks the ticket sold today (active, its days of validity counting from today), or unsold
    // (neither); whether there is such a ticket. Nothing changes on a closed database.
    bool SetSold(uint32_t aID, bool aSold) const;
    // True when a row was deleted (or marked, when aSoft).
    bool Delete(uint32_t aID, bool aSoft) const;

private:
    TZRVDataBaseRows& fRows;
};

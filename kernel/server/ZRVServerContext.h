#pragma once
// What the listener hands each slot it makes, and the slot its customer's connection: the parts of
// the server a workstation's requests and its session work with. The listener owns the context and
// keeps it up to date (the database worker and the settings change while it runs).

#include "ZRVDataBase.h"

class TZRVDataBaseWorker;
class TZRVEnrolments;
class TZRVServerClientConnection;
class TZRVThrottle;
class TZRVWriteBackJournal;

// The listener's register of the customers its slots hold and of the logins under way.
class IZRVSessionRegistry {
public:
    // The number of slots whose customer is logged in with that account name (ticket code),
    // compared without regard to case; a login under way that claimed it counts too.
    virtual int DuplicatedAccount(const QString& aName) const = 0;
    virtual int DuplicatedTicket(const QString& aCode) const = 0;
    // A login under way holds its account name (ticket code) from its request to its answer, so
    // that no other workstation logs in with it meanwhile. Each claim is released once.
    virtual void ClaimAccount(const QString& aName) = 0;
    virtual void ReleaseAccount(const QString& aName) = 0;
    virtual void ClaimTicket(const QString& aCode) = 0;
    virtual void ReleaseTicket(const QString& aCode) = 0;
    // The slot whose customer holds the session of that token, or nothing.
    virtual TZRVServerClientConnection* SessionHolder(const QString& aToken) const = 0;

protected:
    ~IZRVSessionRegistry() = default;
};

struct TZRVServerContext {
    // The sessions the server holds, and the logins under way.
    IZRVSessionRegistry& Sessions;
    // The journal of the session write-backs the database refused.
    TZRVWriteBackJournal& WriteBacks;
    // The server's name among those sharing the database, which its claims carry.
    const TZRVServerIdentity& Identity;
    // Guessing from one address is slowed; account creations from one address are counted.
    TZRVThrottle& GuessThrottle;
    TZRVThrottle& AccountCreationThrottle;
    // The link's keys, the enrolled workstations and the addresses allowed a clear link.
    TZRVEnrolments& Links;
    // What the server tells every workstation in its handshake.
    const TStringList& ServerInfos;
    // The worker the server's database work runs on; nothing without a database.
    TZRVDataBaseWorker* DataBase = nullptr;
    // The seconds a workstation's credit reports may lag behind the server's own count, earned
    // per hour of use.
    uint32_t SessionCountTolerance = 0;
    // Milliseconds a customer may stay logged in without a session counting.
    int LoginStartLimit = 0;
    // How long after a workstation's handshake its machine is registered in the database.
    int MachineRegistrationDelay = 0;
};

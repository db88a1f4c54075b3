#pragma once
// The workstations (tblMachines) with the applications and games installed on each.

#include "ZRVCommon.h"

#include <memory>

class TZRVDataBaseRows;
class TZRVMachine;

class TZRVDataBaseMachines {
public:
    explicit TZRVDataBaseMachines(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The lowest key of the rows with that name, or 0.
    int Exists(const QString& aName) const;
    bool Exists(uint32_t aID) const;
    std::unique_ptr<TZRVMachine> Read(uint32_t aID) const;
    // The variable is replaced by the machine read back with its links.
    bool Add(std::unique_ptr<TZRVMachine>& Machine) const;
    // Rewrites the row and replaces all its application and game links, in one transaction.
    bool Update(TZRVMachine* Machine) const;

    // ----- links to applications and games
    bool ApplicationExists(uint32_t aMachineID, uint32_t aApplicationID) const;
    bool GameExists(uint32_t aMachineID, uint32_t aGameID) const;
    bool AddApplication(uint32_t aMachineID, uint32_t aApplicationID) const;
    bool AddGame(uint32_t aMachineID, uint32_t aGameID) const;
    bool DeleteApplication(uint32_t aMachineID, uint32_t aApplicationID) const;
    bool DeleteGame(uint32_t aMachineID, uint32_t aGameID) const;

private:
    TZRVDataBaseRows& fRows;
};

#pragma once
// The programs the café offers: applications (tblApplications) and games (tblGames), which groups
// allow and workstations carry.

#include "ZRVCommon.h"

#include <memory>

class TZRVDataBaseRows;

class TZRVDataBasePrograms {
public:
    explicit TZRVDataBasePrograms(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The key of exactly one row of that name and command line, or 0.
    int ApplicationExists(const QString& aName, const QString& aCommandLine) const;
    int GameExists(const QString& aName, const QString& aCommandLine) const;
    bool ApplicationExists(uint32_t aID) const;
    bool GameExists(uint32_t aID) const;
    std::unique_ptr<TZRVApplication> ReadApplication(uint32_t aID) const;
    std::unique_ptr<TZRVGame> ReadGame(uint32_t aID) const;
    // An application already there gives the record its key and is not added again.
    bool AddApplication(TZRVApplication* Application) const;
    bool AddGame(TZRVGame* Game) const;
    bool UpdateApplication(TZRVApplication* Application) const;
    bool UpdateGame(TZRVGame* Game) const;

private:
    TZRVDataBaseRows& fRows;
};

#pragma once
// The customer groups (tblGroups) with their allowed applications and games, and the
// authorisations (tblAuthorisations) a group holds through tblGroups+Authorisations.

#include "ZRVCommon.h"

#include <memory>

class TZRVDataBaseRows;
class TZRVGroup;

class TZRVDataBaseGroups {
public:
    explicit TZRVDataBaseGroups(TZRVDataBaseRows& aRows) : fRows(aRows) {}

    // The key of exactly one group of that name, or 0.
    int Exists(const QString& aName) const;
    bool Exists(uint32_t aID) const;
    std::unique_ptr<TZRVGroup> Read(uint32_t aID) const;
    // The variable is replaced by the group read back with its links.
    bool Add(std::unique_ptr<TZRVGroup>& Group) const;
    // Rewrites the row and replaces all its application and game links, in one transaction.
    bool Update(TZRVGroup* Group) const;
    // The group's link rows stay.
    bool Delete(uint32_t aID) const;

    // ----- links to applications and games
    bool ApplicationExists(uint32_t aGroupID, uint32_t aApplicationID) const;
    bool GameExists(uint32_t aGroupID, uint32_t aGameID) const;
    bool AddApplication(uint32_t aGroupID, uint32_t aApplicationID) const;
    bool AddGame(uint32_t aGroupID, uint32_t aGameID) const;
    bool DeleteApplication(uint32_t aGroupID, uint32_t aApplicationID) const;
    bool DeleteGame(uint32_t aGroupID, uint32_t aGameID) const;

    // ----- authorisations and the groups' links to them
    int AuthorisationExists(const QString& aName) const;
    bool AuthorisationExists(uint32_t aID) const;
    std::unique_ptr<TZRVAuthorisation> ReadAuthorisation(uint32_t aID) const;
    bool AddAuthorisation(TZRVAuthorisation* Authorisation) const;
    bool GroupAuthorisationExists(uint32_t aGroupID, uint32_t aAuthorisationID) const;
    std::unique_ptr<TZRVGroupAuthorisation> ReadGroupAuthorisation(uint32_t aAuthorisationID,
                                                                   uint32_t aGroupID) const;
    bool AddGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation) const;
    bool UpdateGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation) const;
    bool DeleteGroupAuthorisation(uint32_t aGroupID, uint32_t aAuthorisationID) const;

private:
    TZRVDataBaseRows& fRows;
};

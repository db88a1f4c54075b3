/*
 * Stores and loads customer groups with the applications and games each may use, and the named
 * authorisations a group holds through a link table that carries a value per link. A group's
 * rights also travel as a bit mask in its own row, read with TZRVUserRights::FromMask and written
 * back with Mask(). Add and Update write the group row and its application and game links inside
 * one atomic run of the database, and Read rebuilds those lists from the link tables. Link rows
 * are checked, added and removed by the pair of keys they join.
 */
#include "ZRVDataBaseGroups.h"

#include "ZRVDataBaseRows.h"
#include "ZRVGroup.h"

using namespace Qt::StringLiterals;
using namespace ZRVRow;

namespace {

// Copies one group row into the record; Read fills the application and game lists separately.
void FillGroup(const TZRVStatementRun& q, TZRVGroup& g) {
    g.SetGroupID(UInt32(q, u"Group_ID"_s));
    g.SetGroupName(Text(q, u"GroupName"_s));
    g.SetGroupDescription(Text(q, u"GroupDescription"_s));
    g.SetAutoCredit(UInt32(q, u"AutoCredit"_s));
    g.SetIncrementalCredit(Flag(q, u"IncrementalCredit"_s));
    // The rights come from the single mask column Authorisations1, and GroupColumns writes Mask()
    // back to the same column, so the mask makes a round trip.
    g.SetAuthorisations(TZRVUserRights::FromMask(UInt32(q, u"Authorisations1"_s)));
}

void FillAuthorisation(const TZRVStatementRun& q, TZRVAuthorisation& a) {
    a.SetAuthorisationID(UInt32(q, u"Authorisation_ID"_s));
    a.SetAuthorisationName(Text(q, u"AuthorisationName"_s));
    a.SetDescription(Text(q, u"Description"_s));
}

// The columns of a group's row.
TColumns GroupColumns(const TZRVGroup& g) {
    return {{u"AutoCredit"_s, g.AutoCredit()},
            {u"GroupName"_s, g.GroupName()},
            {u"GroupDescription"_s, g.GroupDescription()},
            {u"IncrementalCredit"_s, g.IncrementalCredit()},
            {u"Authorisations1"_s, g.Authorisations().Mask()}};
}

} // namespace

int TZRVDataBaseGroups::Exists(const QString& aName) const {
    return fRows.KeyByColumns(ZRVSql::Groups, {{u"GroupName"_s, aName}});
}

bool TZRVDataBaseGroups::Exists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Groups, aID);
}

std::unique_ptr<TZRVGroup> TZRVDataBaseGroups::Read(uint32_t aID) const {
    auto group = fRows.ReadByKey<TZRVGroup>(ZRVSql::Groups, aID, FillGroup);
    // The link tables are read only when the group row itself was found.
    if (group) {
        TZRVCustomDataBase& db = fRows.Db();
        // Each linked application or game key is read through the database into the group's list,
        // so the record holds full items rather than bare keys.
        fRows.ReadLinked(
            ZRVSql::GroupsApplications, ZRVSql::Groups, aID, ZRVSql::Applications,
            [&db](uint32_t aItem) { return db.ReadApplication(aItem); }, group->AllowedApplications());
        fRows.ReadLinked(
            ZRVSql::GroupsGames, ZRVSql::Groups, aID, ZRVSql::Games,
            [&db](uint32_t aItem) { return db.ReadGame(aItem); }, group->AllowedGames());
    }
    return group;
}

bool TZRVDataBaseGroups::Add(std::unique_ptr<TZRVGroup>& Group) const {
    // A nameless group, or a name already in use, is refused before anything is written.
    if (!fRows.Open() || !Group || Group->GroupName().isEmpty() || Exists(Group->GroupName()) != 0)
        return false;
    const int key = fRows.Db().RunAtomically([&] {
        // The new key is used at once as the owner of the link rows written in the same atomic
        // run.
        const int k = fRows.InsertRow(ZRVSql::Groups.Name, GroupColumns(*Group));
        fRows.WriteLinks(ZRVSql::GroupsApplications, ZRVSql::GroupsGames, ZRVSql::Groups, uint32_t(k),
                         Group->AllowedApplications(), Group->AllowedGames());
        return k;
    });
    // Reassigning the caller's pointer deletes the object it held; the new object carries the
    // stored key and links.
    Group = Read(uint32_t(key));
    return true;
}

bool TZRVDataBaseGroups::Update(TZRVGroup* Group) const {
    if (!fRows.Open() || !Group)
        return false;
    const uint32_t id = Group->GroupID();
    return fRows.Db().RunAtomically([&] {
        // If no row has the group's key, the lambda returns false before touching the links.
        if (fRows.UpdateRows(ZRVSql::Groups.Name, GroupColumns(*Group), {{ZRVSql::Groups.Key, id}}) == 0)
            return false;
        // Rewrites the links under the same key from the record's current lists.
        fRows.WriteLinks(ZRVSql::GroupsApplications, ZRVSql::GroupsGames, ZRVSql::Groups, id,
                         Group->AllowedApplications(), Group->AllowedGames());
        return true;
    });
}

bool TZRVDataBaseGroups::Delete(uint32_t aID) const {
    // Only the group row is removed, matched by its key.
    return fRows.DeleteRows(ZRVSql::Groups.Name, {{ZRVSql::Groups.Key, aID}});
}

// =============================================================================================
// Links to applications and games

bool TZRVDataBaseGroups::ApplicationExists(uint32_t aGroupID, uint32_t aApplicationID) const {
    // Each link is named by the group key and the item key, with the table that owns each key.
    return fRows.LinkExists(ZRVSql::GroupsApplications, ZRVSql::Groups, aGroupID, ZRVSql::Applications,
                            aApplicationID);
}
bool TZRVDataBaseGroups::GameExists(uint32_t aGroupID, uint32_t aGameID) const {
    return fRows.LinkExists(ZRVSql::GroupsGames, ZRVSql::Groups, aGroupID, ZRVSql::Games, aGameID);
}
bool TZRVDataBaseGroups::AddApplication(uint32_t aGroupID, uint32_t aApplicationID) const {
    return fRows.AddLink(ZRVSql::GroupsApplications, ZRVSql::Groups, aGroupID, ZRVSql::Applications,
                         aApplicationID);
}
bool TZRVDataBaseGroups::AddGame(uint32_t aGroupID, uint32_t aGameID) const {
    return fRows.AddLink(ZRVSql::GroupsGames, ZRVSql::Groups, aGroupID, ZRVSql::Games, aGameID);
}
bool TZRVDataBaseGroups::DeleteApplication(uint32_t aGroupID, uint32_t aApplicationID) const {
    return fRows.DeleteLink(ZRVSql::GroupsApplications, ZRVSql::Groups, aGroupID, ZRVSql::Applications,
                            aApplicationID);
}
bool TZRVDataBaseGroups::DeleteGame(uint32_t aGroupID, uint32_t aGameID) const {
    return fRows.DeleteLink(ZRVSql::GroupsGames, ZRVSql::Groups, aGroupID, ZRVSql::Games, aGameID);
}

// =============================================================================================
// Authorisations

int TZRVDataBaseGroups::AuthorisationExists(const QString& aName) const {
    // Same name lookup as for groups, over the authorisation names.
    return fRows.KeyByColumns(ZRVSql::Authorisations, {{u"AuthorisationName"_s, aName}});
}

bool TZRVDataBaseGroups::AuthorisationExists(uint32_t aID) const {
    return fRows.KeyExists(ZRVSql::Authorisations, aID);
}

std::unique_ptr<TZRVAuthorisation> TZRVDataBaseGroups::ReadAuthorisation(uint32_t aID) const {
    return fRows.ReadByKey<TZRVAuthorisation>(ZRVSql::Authorisations, aID, FillAuthorisation);
}

bool TZRVDataBaseGroups::AddAuthorisation(TZRVAuthorisation* Authorisation) const {
    if (!fRows.Open() || !Authorisation || Authorisation->AuthorisationName().isEmpty() ||
        AuthorisationExists(Authorisation->AuthorisationName()) != 0)
        return false;
    Authorisation->SetAuthorisationID(uint32_t(fRows.InsertRow(
        ZRVSql::Authorisations.Name, {{u"AuthorisationName"_s, Authorisation->AuthorisationName()},
                                      {u"Description"_s, Authorisation->Description()}})));
    return true;
}

bool TZRVDataBaseGroups::GroupAuthorisationExists(uint32_t aGroupID, uint32_t aAuthorisationID) const {
    return fRows.LinkExists(ZRVSql::GroupsAuthorisations, ZRVSql::Groups, aGroupID, ZRVSql::Authorisations,
                            aAuthorisationID);
}

// Takes the authorisation key first and the group key second, the reverse of
// GroupAuthorisationExists and the other link methods.
std::unique_ptr<TZRVGroupAuthorisation> TZRVDataBaseGroups::ReadGroupAuthorisation(uint32_t aAuthorisationID,
                                                                                   uint32_t aGroupID) const {
    // The existence check comes first so that the single-row read below finds a row; a missing
    // link or a closed database gives null.
    if (!fRows.Open() || !GroupAuthorisationExists(aGroupID, aAuthorisationID))
        return nullptr;
    auto link = std::make_unique<TZRVGroupAuthorisation>();
    {
        // The block ends the statement's lifetime before ReadAuthorisation runs its own query.
        TZRVStatementRun q = fRows.Run(Select(u"*"_s, ZRVSql::GroupsAuthorisations,
                                              {u"Group_ID"_s, u"Authorisation_ID"_s}, QString(), 1),
                                       {aGroupID, aAuthorisationID});
        q.Next();
        link->SetGroupID(UInt32(q, u"Group_ID"_s));
        link->SetValue(Flag(q, u"Value"_s));
        link->SetValueEx(Text(q, u"ValueEx"_s));
    }
    // When the authorisation row is not found, the link still reports the requested key, and only
    // the key is set.
    if (auto authorisation = ReadAuthorisation(aAuthorisationID))
        link->Authorisation()->Copy(authorisation.get());
    else
        link->Authorisation()->SetAuthorisationID(aAuthorisationID);
    return link;
}

bool TZRVDataBaseGroups::AddGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation) const {
    // The authorisation object supplies the second key, so a link without one is refused.
    if (!fRows.Open() || !GroupAuthorisation || !GroupAuthorisation->Authorisation())
        return false;
    const uint32_t group = GroupAuthorisation->GroupID();
    const uint32_t authorisation = GroupAuthorisation->Authorisation()->AuthorisationID();
    // Value and ValueEx are written as extra columns of the new link row.
    return fRows.AddLink(
        ZRVSql::GroupsAuthorisations, ZRVSql::Groups, group, ZRVSql::Authorisations, authorisation,
        {{u"Value"_s, GroupAuthorisation->Value()}, {u"ValueEx"_s, GroupAuthorisation->ValueEx()}});
}

bool TZRVDataBaseGroups::UpdateGroupAuthorisation(TZRVGroupAuthorisation* GroupAuthorisation) const {
    if (!fRows.Open() || !GroupAuthorisation || !GroupAuthorisation->Authorisation())
        return false;
    // Both keys select the row; the result is true only when at least one row matched, and a
    // missing link is not created here.
    return fRows.UpdateRows(
               ZRVSql::GroupsAuthorisations,
               {{u"Value"_s, GroupAuthorisation->Value()}, {u"ValueEx"_s, GroupAuthorisation->ValueEx()}},
               {{ZRVSql::Groups.Key, GroupAuthorisation->GroupID()},
                {ZRVSql::Authorisations.Key, GroupAuthorisation->Authorisation()->AuthorisationID()}}) > 0;
}

bool TZRVDataBaseGroups::DeleteGroupAuthorisation(uint32_t aGroupID, uint32_t aAuthorisationID) const {
    return fRows.DeleteLink(ZRVSql::GroupsAuthorisations, ZRVSql::Groups, aGroupID, ZRVSql::Authorisations,
                            aAuthorisationID);
}

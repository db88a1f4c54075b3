/*
 * Converts a customer group between its fields and a key/value text form. The plain fields use
 * "Grp_" keys, and the two allowed lists are saved under their own key prefixes and read back from
 * the lines nested under those prefixes. LoadFromBuffer splits text into lines and goes through
 * LoadFromStringList, and SaveToBuffer joins the lines of SaveToStringList. Clear resets every
 * data field; Copy copies them one by one, with each list copied into the destination's own list
 * object. Errors go to whatever logger the group was given.
 */
#include "ZRVGroup.h"

#include "ZRVErrorLogger.h"
#include "ZRVMachine.h"

namespace {

const QString c_KeyGroupID = QStringLiteral("Grp_GID");
const QString c_KeyGroupName = QStringLiteral("Grp_GNm");
const QString c_KeyGroupDescription = QStringLiteral("Grp_GDs");
const QString c_KeyAuthorisations = QStringLiteral("Grp_Aut");
const QString c_KeyIncrementalCredit = QStringLiteral("Grp_ICr");
const QString c_AllowedGamesPrefix = QStringLiteral("Grp_AGm_");
const QString c_AllowedApplicationsPrefix = QStringLiteral("Grp_AAp_");

} // namespace

// Both lists exist from construction on, so Clear, Copy and the loader dereference them without
// checking.
TZRVCustomGroup::TZRVCustomGroup()
    : fAllowedGames(std::make_unique<TZRVGames>()),
      fAllowedApplications(std::make_unique<TZRVApplications>()) {}

void TZRVCustomGroup::SetAllowedGames(std::unique_ptr<TZRVGames> aValue) {
    fAllowedGames = AdoptOrCreate(std::move(aValue));
}

void TZRVCustomGroup::SetAllowedApplications(std::unique_ptr<TZRVApplications> aValue) {
    fAllowedApplications = AdoptOrCreate(std::move(aValue));
}

void TZRVCustomGroup::Clear() {
    fGroupID = 0;
    fGroupName.clear();
    fGroupDescription.clear();
    fAuthorisations = TZRVUserRights{urNone};
    fIncrementalCredit = false;
    fAutoCredit = 0;
    fAllowedGames->Clear();
    fAllowedApplications->Clear();
}

// A null source and copying from itself both do nothing. The lists are copied into the objects
// this group already owns, so pointers handed out earlier by AllowedGames and AllowedApplications
// stay valid.
void TZRVCustomGroup::Copy(const TZRVCustomGroup* Source) {
    if (!Source || Source == this)
        return;
    fGroupID = Source->fGroupID;
    fGroupName = Source->fGroupName;
    fGroupDescription = Source->fGroupDescription;
    fAuthorisations = Source->fAuthorisations;
    fIncrementalCredit = Source->fIncrementalCredit;
    fAutoCredit = Source->fAutoCredit;
    fAllowedGames->Copy(Source->fAllowedGames.get());
    fAllowedApplications->Copy(Source->fAllowedApplications.get());
}

void TZRVCustomGroup::LoadFromStringList(const TZRVRecordLines& List) {
    if (List.IsEmpty())
        return;
    // Clear runs only after the emptiness check, so a non-empty list replaces the whole group;
    // fAutoCredit has no key and so always ends at 0 here.
    Clear();
    fGroupID = ReadUInt(List, c_KeyGroupID);
    // The mask is read as an integer and reinterpreted as the unsigned bit set that
    // SaveToStringList writes.
    fAuthorisations = TZRVUserRights::FromMask(uint32_t(ReadInt(List, c_KeyAuthorisations)));
    fGroupName = List.Values(c_KeyGroupName);
    fGroupDescription = List.Values(c_KeyGroupDescription);
    fIncrementalCredit = ReadBool(List, c_KeyIncrementalCredit);
    // Each list reads back only the lines that SaveToStringList wrote under its own prefix.
    fAllowedGames->LoadFromStringList(List.Nested(c_AllowedGamesPrefix));
    fAllowedApplications->LoadFromStringList(List.Nested(c_AllowedApplicationsPrefix));
}

TStringList TZRVCustomGroup::SaveToStringList() const {
    // The loader looks every value up by key, so the order of these lines does not matter to it;
    // fAutoCredit is not written.
    TStringList L;
    L.Add(c_KeyGroupDescription, fGroupDescription);
    L.Add(c_KeyGroupID, IntToStr(fGroupID));
    L.Add(c_KeyAuthorisations, IntToStr(fAuthorisations.Mask()));
    L.Add(c_KeyGroupName, fGroupName);
    L.Add(c_KeyIncrementalCredit, BoolToStr(fIncrementalCredit));
    AddPrefixed(L, fAllowedGames->SaveToStringList(), c_AllowedGamesPrefix);
    AddPrefixed(L, fAllowedApplications->SaveToStringList(), c_AllowedApplicationsPrefix);
    return L;
}

void TZRVCustomGroup::LoadFromBuffer(const QString& Buffer) {
    TStringList L;
    L.SetText(Buffer);
    LoadFromStringList(L);
}

QString TZRVCustomGroup::SaveToBuffer() const {
    return SaveToStringList().Text();
}

void TZRVCustomGroup::LogError(const QString& aMessage, const QString& aUnitName, const QString& aRoutineName,
                               const QString& aAction) const {
    // fErrorLogger is passed as it stands, which is null when SetErrorLogger was never called.
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

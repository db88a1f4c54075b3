/*
 * Implements the server setters that make more than one write, the two throttle bundles and
 * Uninstall. It also holds the table through which TZRVServerClientConfig turns its members into a
 * key=value record and back. The table pairs each record key with a pointer to a QString, int or
 * bool member. Loading and saving walk it in order, and std::visit lets one generic lambda convert
 * each member by its own type.
 */
#include "ZRVServerConfig.h"

#include "ZRVRegistry.h"

#include <algorithm>
#include <variant>

using namespace ZRVServerConfig;
using namespace ZRVClientConfig;

namespace {

// The file name of a path written with either kind of separator.
QString ExtractFileName(const QString& aPath) {
    // lastIndexOf gives -1 for an absent separator, so max finds the last of either kind: for
    // a\b/c.exe that is the slash, and mid gives c.exe; with no separator it is mid(0), the whole
    // path.
    const qsizetype slash = std::max(aPath.lastIndexOf(u'\\'), aPath.lastIndexOf(u'/'));
    return aPath.mid(slash + 1);
}

} // namespace

void TZRVServerConfig::SetBonus_Frequency(int aValue) {
    Set(ZRVServerSettings::Bonus_Frequency, aValue);
    // Changing the frequency also stamps the last-bonus date with the current time, as a second
    // separate write.
    SetBonus_LastBonusDate(Now());
}

void TZRVServerConfig::SetDB_CleanFrequency(int aValue) {
    Set(ZRVServerSettings::DB_CleanFrequency, aValue);
    SetDB_LastCleanDate(Now());
}

// The start-up entry is named after the program file; without a program there is nothing to start.
void TZRVServerConfig::SetOthers_AutoStart(bool aValue) {
    // The flag is written first, so it changes even when no entry can be named. The entry goes
    // under the machine root through WriteString, or is removed with DeleteValue, and its name and
    // text come from the path given to SetExeName.
    Set(ZRVServerSettings::Others_AutoStart, aValue);
    const QString entry = ExtractFileName(fExeName);
    if (entry.isEmpty())
        return;
    if (aValue)
        WriteString(entry, c_RunAtStartupKey, fExeName);
    else
        DeleteValue(entry, c_RunAtStartupKey);
}

TZRVThrottleSettings TZRVServerConfig::GuessThrottleSettings() const {
    return {.FreeFailures = GetGuess_FreeFailures(),
            .WindowSecs = GetGuess_Window(),
            .FirstDelayMs = GetGuess_FirstDelay(),
            .LockOutSecs = GetGuess_LockOut()};
}

TZRVThrottleSettings TZRVServerConfig::AccountCreationThrottleSettings() const {
    // Only the two creation settings are read; FirstDelayMs and LockOutSecs keep the struct's
    // defaults of 1000 and 300.
    return {.FreeFailures = GetAccountCreations(), .WindowSecs = GetAccountCreationWindow()};
}

bool TZRVServerConfig::Uninstall() {
    DeleteKey(ZRVServerConfig::c_MAINKEY);
    // The DeleteKey result is not used: success means the key is absent on a fresh look-up, which
    // also holds when it never existed.
    return !CreateHKLM()->KeyExists(ZRVServerConfig::c_MAINKEY);
}

// ---------------------------------------------------------------------------------------------
// TZRVServerClientConfig

struct TZRVServerClientConfig::TZRVField {
    // Key is a reference, so each table entry must name a text that outlives the static table.
    const QString& Key;
    std::variant<QString TZRVServerClientConfig::*, int TZRVServerClientConfig::*,
                 bool TZRVServerClientConfig::*>
        Member;
};

// The ClC_ record without the boot counter, in the order it is written and read.
const std::vector<TZRVServerClientConfig::TZRVField>& TZRVServerClientConfig::Fields() {
    // Built once, on the first call, and shared by every object.
    static const std::vector<TZRVField> fields = {
        {c_ClC_UIUID, &TZRVServerClientConfig::fUIUserID},
        {c_ClC_UION, &TZRVServerClientConfig::fUIOwnerName},
        {c_ClC_UICN, &TZRVServerClientConfig::fUICompanyName},
        {c_ClC_UIA, &TZRVServerClientConfig::fUIAddress},
        {c_ClC_UIPh, &TZRVServerClientConfig::fUIPhone},
        {c_ClC_UIPoB, &TZRVServerClientConfig::fUIPoBox},
        {c_ClC_UIEm, &TZRVServerClientConfig::fUIEmail},
        {c_ClC_UIGeo, &TZRVServerClientConfig::fUIGeography},
        {c_ClC_UITwn, &TZRVServerClientConfig::fUITown},
        {c_ClC_UICnt, &TZRVServerClientConfig::fUICountry},
        {c_ClC_AL, &TZRVServerClientConfig::fAutoLaunch},
        {c_ClC_SIF, &TZRVServerClientConfig::fSingleImageFile},
        {c_ClC_DD, &TZRVServerClientConfig::fDiaporamaDelay},
        {c_ClC_BM, &TZRVServerClientConfig::fBackgroundMode},
        {c_ClC_SAd, &TZRVServerClientConfig::fServerAddress},
        {c_ClC_SPt, &TZRVServerClientConfig::fServerPort},
        {c_ClC_WRFTSE, &TZRVServerClientConfig::fWRFastTaskSwitchEnabled},
        {c_ClC_WRTME, &TZRVServerClientConfig::fWRTaskMgrEnabled},
        {c_ClC_WRDV, &TZRVServerClientConfig::fWRDesktopVisible},
        {c_ClC_WRSME, &TZRVServerClientConfig::fWRStartMenuEnabled},
        {c_ClC_WRSTV, &TZRVServerClientConfig::fWRShellTrayVisible},
        {c_ClC_WRLPFF, &TZRVServerClientConfig::fWRLockProgramFilesFolder},
        {c_ClC_WRLSF, &TZRVServerClientConfig::fWRLockSystemFolder},
        {c_ClC_WRLWF, &TZRVServerClientConfig::fWRLockWindowsFolder},
        {c_ClC_WRLCP, &TZRVServerClientConfig::fWRLockConfigPanel},
        {c_ClC_WRLDS, &TZRVServerClientConfig::fWRLockDisplaySettings},
        {c_ClC_WRLIES, &TZRVServerClientConfig::fWRLockIESettings},
        {c_ClC_WRLR, &TZRVServerClientConfig::fWRLockReboot},
        {c_ClC_WRLL, &TZRVServerClientConfig::fWRLockLogOff},
        {c_ClC_WRLS, &TZRVServerClientConfig::fWRLockShutdown},
        {c_ClC_LHF, &TZRVServerClientConfig::fLockedHourFormula},
    };
    return fields;
}

void TZRVServerClientConfig::Clear() {
    // Assigning a default-built object resets every field to its member initializer; the formula
    // is saved before and put back after.
    const QString lockedHourFormula = fLockedHourFormula;
    *this = TZRVServerClientConfig();
    fLockedHourFormula = lockedHourFormula;
}

void TZRVServerClientConfig::LoadFromStringList(const TStringList& List) {
    // An empty list leaves every field as it was.
    if (List.IsEmpty())
        return;
    // A conversion error stops the loop without reaching the caller; fields after the failing one
    // keep their old values.
    try {
        for (const auto& field : Fields()) {
            const QString value = List.Values(field.Key);
            std::visit(
                [&](auto M) {
                    using T = std::decay_t<decltype(this->*M)>;
                    // T is the member's own type, QString, int or bool, taken from the member
                    // pointer, so ClCValue is chosen per field.
                    this->*M = ClCValue<T>(value);
                },
                field.Member);
        }
    } catch (const EConvertError&) {
    }
}

TStringList TZRVServerClientConfig::SaveToStringList() const {
    TStringList list;
    for (const auto& field : Fields())
        list.Add(field.Key, std::visit([this](auto M) { return ClCText(this->*M); }, field.Member));
    return list;
}

void TZRVServerClientConfig::LoadFromBuffer(const QString& Buffer) {
    TStringList list;
    // SetText splits the buffer into the list's lines, so the text SaveToBuffer gives loads back
    // here.
    list.SetText(Buffer);
    LoadFromStringList(list);
}

QString TZRVServerClientConfig::SaveToBuffer() const {
    return SaveToStringList().Text();
}

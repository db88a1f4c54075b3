/*
 * Keeps the workstation's local accounts as numbered, encrypted string values under one settings
 * key, with the integer "Count" bounding them. Each public method opens the key afresh through
 * OpenSection, checks its index against GetCount, and encrypts on the way in or decrypts on the
 * way out through TZRVCrypt. A deletion leaves a gap that CompactAccounts closes at once by
 * copying later values down and rewriting "Count". GetCount and AddAccount turn store errors into
 * 0 and a log line; FindAccount, through ReadAccount, passes over values that do not read as
 * accounts.
 */
#include "ZRVLocalAccount.h"

#include "ZRVCrypt.h"
#include "ZRVErrorLogger.h"
#include "ZRVRegistry.h"
#include "ZRVUserAccount.h"

#include <algorithm>

namespace {

const QString c_Count = QStringLiteral("Count");
const QString c_UnitName = QStringLiteral("ZRVLocalAccount");

// Index 3 gives the name "3"; HighestIndex compares names back through this, so "03" or "+3" are
// not taken for index 3.
QString ValueName(int Index) {
    return IntToStr(Index);
}

// The highest index among the values named by a positive decimal number.
int HighestIndex(const TZRVRegistry& aReg) {
    // Starting at 0 means a key with no numbered values clamps any "Count" down to 0.
    int highest = 0;
    for (const QString& name : aReg.GetValueNames()) {
        bool ok = false;
        const int index = name.toInt(&ok);
        if (ok && index > 0 && name == ValueName(index))
            highest = std::max(highest, index);
    }
    return highest;
}

// "Count", kept within 0 ... the highest index present so that a damaged count cannot send the
// loops past the stored accounts. Raises when "Count" cannot be read.
int StoredCount(const TZRVRegistry& aReg) {
    // Count 7 with only "1", "2" and "5" present gives 5, and Count -2 gives 0; the upper bound is
    // never below 0, as std::clamp requires.
    return std::clamp(aReg.ReadInteger(c_Count), 0, HighestIndex(aReg));
}

} // namespace

TZRVCustomLocalAccount::TZRVCustomLocalAccount(QObject* aOwner)
    : QObject(aOwner), fMainSection(c_DefaultLocalAccountMainRegistrySection) {}

TZRVRegistry TZRVCustomLocalAccount::OpenSection() const {
    // A key that cannot be opened leaves none open: reads and writes then raise.
    TZRVRegistry reg(TZRVRootKey::HKEY_LOCAL_MACHINE);
    reg.OpenKey(fMainSection, true);
    return reg;
}

int TZRVCustomLocalAccount::GetCount() {
    try {
        return StoredCount(OpenSection());
    } catch (const ERegistryException& e) {
        LogError(e.Message(), c_UnitName, QStringLiteral("TZRVCustomLocalAccount.GetCount"),
                 QStringLiteral("handle"));
        return 0;
    }
}

int TZRVCustomLocalAccount::AddAccount(const TZRVCustomUserAccount* Account) {
    try {
        QString buffer = Account->SaveToBuffer();
        TZRVCrypt().Encrypt(buffer);
        TZRVRegistry reg = OpenSection();
        // Stays 0 when "Count" cannot be read, so the first account goes to "1".
        int count = 0;
        try {
            count = StoredCount(reg);
        } catch (const ERegistryException&) {
            // no account stored yet
        }
        // The value is written before "Count": if the second write fails, the old count leaves the
        // new value above it unseen, and the next add overwrites it. With Count 2, this writes "3"
        // and returns 3.
        reg.WriteString(ValueName(count + 1), buffer);
        reg.WriteInteger(c_Count, count + 1);
        return count + 1;
    } catch (const std::exception& e) {
        LogError(QString::fromStdString(e.what()), c_UnitName, QStringLiteral("AddAccount"),
                 QStringLiteral("free and exit"));
        return 0;
    }
}

QString TZRVCustomLocalAccount::GetAccount(int Index) {
    if (Index < 1 || Index > GetCount())
        return QString();
    // A store failure in this read is not caught here and reaches the caller.
    QString buffer = OpenSection().ReadString(ValueName(Index));
    TZRVCrypt().Decrypt(buffer);
    return buffer;
}

void TZRVCustomLocalAccount::UpdateAccount(int Index, const QString& Buffer) {
    if (Index < 1 || Index > GetCount())
        return;
    QString buffer = Buffer;
    TZRVCrypt().Encrypt(buffer);
    OpenSection().WriteString(ValueName(Index), buffer);
}

void TZRVCustomLocalAccount::DeleteAccount(int Index) {
    if (Index < 1 || Index > GetCount())
        return;
    OpenSection().DeleteValue(ValueName(Index));
    // With Count 3 and index 2 deleted, "3" is copied down to "2" and Count becomes 2.
    CompactAccounts();
}

bool TZRVCustomLocalAccount::ReadAccount(const TZRVRegistry& aReg, int Index,
                                         TZRVCustomUserAccount& Account) const {
    const QString name = ValueName(Index);
    QString failure;
    // Holds the message of either caught kind, so both end in the same log line.
    try {
        QString buffer = aReg.ReadString(name);
        TZRVCrypt().Decrypt(buffer);
        if (buffer.isEmpty())
            return false; // a gap holds no account, not one with an empty name
        Account.LoadFromBuffer(buffer);
        return true;
    } catch (const ERegistryException& e) {
        if (!aReg.ValueExists(name))
            throw; // the store itself failed
        failure = e.Message();
    } catch (const EConvertError& e) {
        failure = e.Message();
    }
    LogError(QStringLiteral("Local account %1: %2").arg(name, failure), c_UnitName,
             QStringLiteral("TZRVCustomLocalAccount.FindAccount"), QStringLiteral("LOG-CONTINUE"));
    return false;
}

int TZRVCustomLocalAccount::FindAccount(const QString& AccountName, const QString& AccountPassword) {
    const int count = GetCount();
    // The count is taken first, and one open key then serves every read of the loop.
    const TZRVRegistry reg = OpenSection();
    TZRVUserAccount account;
    for (int index = 1; index <= count; ++index) {
        if (ReadAccount(reg, index, account) && account.AccountName() == AccountName &&
            account.AccountPassword() == AccountPassword)
            return index;
    }
    return 0;
}

void TZRVCustomLocalAccount::CompactAccounts() {
    TZRVRegistry reg = OpenSection();
    // Not caught here: a missing "Count" raises to the caller, such as DeleteAccount.
    const int count = StoredCount(reg);
    int kept = 0;
    for (int index = 1; index <= count; ++index) {
        if (!reg.ValueExists(ValueName(index)))
            continue;
        ++kept;
        // Only after a gap do kept and index differ. The encrypted text is copied as it is, with
        // no decrypting.
        if (kept != index)
            reg.WriteString(ValueName(kept), reg.ReadString(ValueName(index)));
    }
    // Rewritten even when nothing moved, which also stores the clamped value over a damaged count.
    reg.WriteInteger(c_Count, kept);
}

void TZRVCustomLocalAccount::LogError(const QString& aMessage, const QString& aUnitName,
                                      const QString& aRoutineName, const QString& aAction) const {
    LogErrorTo(fErrorLogger, aMessage, aUnitName, aRoutineName, aAction);
}

/*
 * Keeps a credit as a count of seconds, with cached hour, minute and second parts that
 * SetCreditValue always sets together. Add, Remove and Next compute a 64-bit target and pass it
 * through SetClamped, so a result outside the 32-bit range stops at 0 or at the top instead of
 * wrapping. Each of them returns the new value formatted. The state is saved as the keys Cdt_Inc
 * and Cdt_CrV, and the buffer form is that list's text.
 */
#include "ZRVCredit.h"

#include <algorithm>
#include <limits>

void TZRVCustomCredit::SetCreditValue(uint32_t aValue) {
    fCreditValue = aValue;
    // Example: 3725 gives hour 1, minute 2 and second 5. Any change to fCreditValue must come
    // through here so the parts stay in step.
    fHour = TZRVHour(aValue / 3600);
    fMinute = TZRVMinute((aValue % 3600) / 60);
    fSecond = TZRVSecond(aValue % 60);
}

void TZRVCustomCredit::SetClamped(int64_t aValue) {
    // Clamping before narrowing turns a Remove past zero into 0 rather than a huge wrapped value.
    SetCreditValue(uint32_t(std::clamp<int64_t>(aValue, 0, std::numeric_limits<uint32_t>::max())));
}

int64_t TZRVCustomCredit::Amount(int aSecond, int aMinute, int aHour) {
    // Done in 64 bits, so even INT_MAX hours cannot overflow. Amount(5, 2, 1) is 3725, and
    // negative parts subtract.
    return int64_t(aSecond) + 60 * int64_t(aMinute) + 3600 * int64_t(aHour);
}

QString TZRVCustomCredit::Add(int aSecond, int aMinute, int aHour) {
    SetClamped(int64_t(fCreditValue) + Amount(aSecond, aMinute, aHour));
    return CreditFormatted();
}

QString TZRVCustomCredit::Remove(int aSecond, int aMinute, int aHour) {
    SetClamped(int64_t(fCreditValue) - Amount(aSecond, aMinute, aHour));
    return CreditFormatted();
}

QString TZRVCustomCredit::Next() {
    if (fIncremental) {
        SetClamped(int64_t(fCreditValue) + 1);
    } else {
        // If the value is already zero, the event fires here and again after the step, because
        // clamping keeps it at 0. From 1 it fires once.
        if (fCreditValue == 0)
            DoCreditEmpty();
        SetClamped(int64_t(fCreditValue) - 1);
        if (fCreditValue == 0)
            DoCreditEmpty();
    }
    return CreditFormatted();
}

QString TZRVCustomCredit::CreditFormatted(const QString& aFormat) const {
    TZRVCreditUtilities utilities;
    utilities.SetcFormat(aFormat);
    QString text;
    utilities.CreditValueToStr(text, fCreditValue);
    return text;
}

void TZRVCustomCredit::Clear() {
    SetCreditValue(0);
    fIncremental = false;
}

void TZRVCustomCredit::LoadFromStringList(const TStringList& List) {
    // Clearing first means an empty list loads as a zero, counting-down credit.
    Clear();
    if (List.IsEmpty())
        return;
    fIncremental = ReadBool(List, QStringLiteral("Cdt_Inc"));
    SetCreditValue(ReadUInt(List, QStringLiteral("Cdt_CrV")));
}

TStringList TZRVCustomCredit::SaveToStringList() const {
    TStringList L;
    L.Add(QStringLiteral("Cdt_Inc"), BoolToStr(fIncremental));
    L.Add(QStringLiteral("Cdt_CrV"), IntToStr(fCreditValue));
    return L;
}

void TZRVCustomCredit::LoadFromBuffer(const QString& aBuffer) {
    TStringList L;
    L.SetText(aBuffer);
    LoadFromStringList(L);
}

QString TZRVCustomCredit::SaveToBuffer() const {
    return SaveToStringList().Text();
}

void TZRVCustomCredit::DoCreditEmpty() {
    // The event is skipped once the destructor has set fDestroying.
    if (fOnCreditEmpty && !fDestroying)
        fOnCreditEmpty(this);
}

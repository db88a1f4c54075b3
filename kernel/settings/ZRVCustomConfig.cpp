/*
 * Reads and writes single typed values under the machine root of the settings store, with a fresh
 * registry object for every call, so nothing stays open between calls. Every typed read goes
 * through the Read template. It opens the key, or creates it, and gives the caller's default for a
 * missing value or a raised EZRVError; otherwise it runs a per-type reader lambda. Every write
 * goes through Write, which refuses while Loading is set and otherwise runs a writer lambda. Store
 * failures are logged at most once per object and out-of-range values at most once per setting and
 * object, tracked in mutable members so const reads can record them.
 */
#include "ZRVCustomConfig.h"

#include "ZRVErrorLogger.h"
#include "ZRVRegistry.h"

#include <cstring>
#include <type_traits>

TZRVCustomConfig::TZRVCustomConfig(QObject* aOwner) : QObject(aOwner) {}

TZRVCustomConfig::~TZRVCustomConfig() = default;

// Each call builds a new registry object on the machine root, owned by the caller and released
// when the returned pointer leaves scope, so no open key outlives one operation.
std::unique_ptr<TZRVRegistry> TZRVCustomConfig::CreateHKLM() {
    return std::make_unique<TZRVRegistry>(TZRVRootKey::HKEY_LOCAL_MACHINE);
}

std::unique_ptr<TZRVRegistry> TZRVCustomConfig::CreateHKCU() {
    return std::make_unique<TZRVRegistry>(TZRVRootKey::HKEY_CURRENT_USER);
}

// The flag is set only once the logger check has passed, so failures before a logger is attached
// leave the first report for later; after that one report, failures of every routine stay silent.
void TZRVCustomConfig::ReportStoreFailure(const char* Routine) const {
    if (fStoreFailureReported || !fErrorLogger)
        return;
    fStoreFailureReported = true;
    LogErrorTo(fErrorLogger,
               QStringLiteral("Settings store cannot be written: ") +
                   TZRVRegistry::StoreFile(TZRVRootKey::HKEY_LOCAL_MACHINE),
               QStringLiteral("ZRVCustomConfig"),
               QStringLiteral("TZRVCustomConfig.") + QLatin1String(Routine), QStringLiteral("LOG-CONTINUE"));
}

void TZRVCustomConfig::ReportOutOfRange(const QString& Name, const QString& KeyPath, const QString& Value,
                                        const QString& Range, const QString& Default) const {
    // The setting is named by its full path, e.g. key path A and name B give A\B, so equal value
    // names under different keys are reported apart.
    const QString setting = KeyPath + u'\\' + Name;
    if (!fErrorLogger || fOutOfRangeReported.contains(setting))
        return;
    // The list only grows, so a setting reported once stays silent for the object's whole life,
    // even after its stored value is corrected.
    fOutOfRangeReported << setting;
    LogErrorTo(fErrorLogger,
               QStringLiteral("The setting %1 holds %2, not %3: its default %4 applies")
                   .arg(setting, Value, Range, Default),
               QStringLiteral("ZRVCustomConfig"), QStringLiteral("TZRVCustomConfig.Get"),
               QStringLiteral("LOG-CONTINUE"));
}

template <class T, class F>
T TZRVCustomConfig::Read(const QString& Name, const QString& KeyPath, T Default, F Reader) const {
    const auto reg = CreateHKLM();
    try {
        // A key that exists is opened without a write, its value found in the same look-up; a
        // missing one is created, as it always was.
        if (!reg->OpenKeyToRead(KeyPath, Name) && !reg->OpenKey(KeyPath, true)) {
            ReportStoreFailure("Read");
            return Default;
        }
        // A value never stored gives the default without a raise, which costs more than the read
        // (a missing text reads as the empty text).
        if constexpr (!std::is_same_v<T, QString>)
            if (reg->GetDataType(Name) == TZRVRegDataType::rdUnknown)
                return Default;
        return Reader(*reg, Name);
    } catch (const EZRVError&) {
        return Default;
    }
}

template <class F> bool TZRVCustomConfig::Write(const QString& KeyPath, const char* Routine, F Writer) {
    // While loading, the write is skipped quietly: false comes back and nothing is logged, unlike
    // a store failure.
    if (fLoading)
        return false;
    const auto reg = CreateHKLM();
    try {
        // A failed open and an EZRVError raised by the open or by Writer both end at the single
        // report below.
        if (reg->OpenKey(KeyPath, true)) {
            Writer(*reg);
            return true;
        }
    } catch (const EZRVError&) {
    }
    ReportStoreFailure(Routine);
    return false;
}

bool TZRVCustomConfig::ReadBoolean(const QString& Name, const QString& KeyPath, bool Default) const {
    // Each typed read hands Read a lambda that runs only once the key is open and, for every kind
    // but text, the value is known to exist.
    return Read(Name, KeyPath, Default, [](TZRVRegistry& R, const QString& N) { return R.ReadBool(N); });
}

int TZRVCustomConfig::ReadInteger(const QString& Name, const QString& KeyPath, int Default) const {
    return Read(Name, KeyPath, Default, [](TZRVRegistry& R, const QString& N) { return R.ReadInteger(N); });
}

QString TZRVCustomConfig::ReadString(const QString& Name, const QString& KeyPath,
                                     const QString& Default) const {
    return Read(Name, KeyPath, Default, [](TZRVRegistry& R, const QString& N) { return R.ReadString(N); });
}

double TZRVCustomConfig::ReadFloat(const QString& Name, const QString& KeyPath, double Default) const {
    return Read(Name, KeyPath, Default, [](TZRVRegistry& R, const QString& N) { return R.ReadFloat(N); });
}

TDateTime TZRVCustomConfig::ReadDate(const QString& Name, const QString& KeyPath, TDateTime Default) const {
    // Dates and times share the float value kind: TDateTime passes through ReadFloat as a double,
    // so a value written by WriteFloat reads back here and the other way round.
    return ReadFloat(Name, KeyPath, Default);
}

TDateTime TZRVCustomConfig::ReadTime(const QString& Name, const QString& KeyPath, TDateTime Default) const {
    return ReadFloat(Name, KeyPath, Default);
}

TDateTime TZRVCustomConfig::ReadDateTime(const QString& Name, const QString& KeyPath,
                                         TDateTime Default) const {
    return ReadFloat(Name, KeyPath, Default);
}

int TZRVCustomConfig::ReadBinary(const QString& Name, const QString& KeyPath, char* Buffer, int Size) const {
    // A null buffer or a negative size gives 0 without opening the store.
    if (!Buffer || Size < 0)
        return 0;
    return Read(Name, KeyPath, 0, [Buffer, Size](TZRVRegistry& R, const QString& N) {
        const QByteArray data = R.ReadBinaryData(N);
        // Too large a value is not cut short: with Size 8 and a 12-byte value nothing is copied
        // and 0 comes back, just as for a missing value.
        if (data.size() > Size)
            return 0;
        std::memcpy(Buffer, data.constData(), size_t(data.size()));
        return int(data.size());
    });
}

bool TZRVCustomConfig::WriteBoolean(const QString& Name, const QString& KeyPath, bool Value) {
    // The lambdas capture Name and Value by reference, which holds because Write calls them before
    // it returns.
    return Write(KeyPath, "WriteBoolean", [&](TZRVRegistry& R) { R.WriteBool(Name, Value); });
}

bool TZRVCustomConfig::WriteInteger(const QString& Name, const QString& KeyPath, int Value) {
    return Write(KeyPath, "WriteInteger", [&](TZRVRegistry& R) { R.WriteInteger(Name, Value); });
}

bool TZRVCustomConfig::WriteString(const QString& Name, const QString& KeyPath, const QString& Value) {
    return Write(KeyPath, "WriteString", [&](TZRVRegistry& R) { R.WriteString(Name, Value); });
}

bool TZRVCustomConfig::WriteFloat(const QString& Name, const QString& KeyPath, double Value) {
    return Write(KeyPath, "WriteFloat", [&](TZRVRegistry& R) { R.WriteFloat(Name, Value); });
}

bool TZRVCustomConfig::WriteDate(const QString& Name, const QString& KeyPath, TDateTime Value) {
    return WriteFloat(Name, KeyPath, Value);
}

bool TZRVCustomConfig::WriteTime(const QString& Name, const QString& KeyPath, TDateTime Value) {
    return WriteFloat(Name, KeyPath, Value);
}

bool TZRVCustomConfig::WriteDateTime(const QString& Name, const QString& KeyPath, TDateTime Value) {
    return WriteFloat(Name, KeyPath, Value);
}

bool TZRVCustomConfig::WriteBinary(const QString& Name, const QString& KeyPath, const char* Buffer,
                                   int Size) {
    // Zero bytes from a null buffer are allowed and store an empty binary value; a negative size,
    // or a null buffer with a positive size, gives false with no report.
    if (Size < 0 || (!Buffer && Size > 0))
        return false;
    // The bytes are copied out of Buffer before the store is opened.
    const QByteArray data(Buffer, Size);
    return Write(KeyPath, "WriteBinary", [&](TZRVRegistry& R) { R.WriteBinaryData(Name, data); });
}

bool TZRVCustomConfig::DeleteValue(const QString& Name, const QString& KeyPath) {
    const auto reg = CreateHKLM();
    try {
        // The key is opened without creating it, so a missing key gives false. Deletions are not
        // held back by Loading, and their failures are not logged.
        return reg->OpenKey(KeyPath, false) && reg->DeleteValue(Name);
    } catch (const EZRVError&) {
        return false;
    }
}

bool TZRVCustomConfig::DeleteKey(const QString& KeyPath) {
    const auto reg = CreateHKLM();
    try {
        // The path goes straight to DeleteKey, with no key opened first.
        return reg->DeleteKey(KeyPath);
    } catch (const EZRVError&) {
        return false;
    }
}

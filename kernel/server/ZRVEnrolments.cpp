/*
 * Keeps the server's enrolment state as tab-separated files in one folder: the enrolled
 * workstations (fingerprint, name, ISO date) and the waiting codes (code, expiry in seconds since
 * the epoch). Every query rereads its file, and every change rewrites the whole file from the rows
 * just read, so changes another process makes in the folder show up on the next call. Only the
 * link identity is cached, and SetFolder drops it when the folder changes. NewCode and Enrol call
 * Identity first, so both refuse when no folder is set.
 */
#include "ZRVEnrolments.h"

#include "ZRVError.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>

namespace {
const QString c_StationsFile = QStringLiteral("enrolled");
const QString c_CodesFile = QStringLiteral("codes");
// Reads stop at 1 MiB. Bytes past it are ignored, and a line cut at the limit is kept as it was
// cut.
constexpr qint64 c_MaxFile = 1024 * 1024;

// The lines of one of the folder's files, each split at its tabs; none when it is missing.
QList<QStringList> ReadRows(const QString& aPath) {
    QFile file(aPath);
    QList<QStringList> rows;
    // A file that cannot be opened reads as no rows, so a fresh folder has no stations and no
    // codes.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // Blank lines are skipped. Each caller checks a row's field count: Stations wants 3 fields,
    // Codes wants 2.
    for (const QByteArray& line : file.read(c_MaxFile).split('\n'))
        if (!line.isEmpty())
            rows.append(QString::fromUtf8(line).split(u'\t'));
    return rows;
}

// Each row becomes its fields joined by tabs, then a line feed, in UTF-8. Nothing is escaped, so a
// tab or line feed inside a field would split it on the next read; names therefore pass through
// OneLine first.
void WriteRows(const QString& aPath, const QList<QStringList>& aRows) {
    QByteArray text;
    for (const QStringList& row : aRows)
        text += row.join(u'\t').toUtf8() + '\n';
    ZRVWriteOwnerOnly(aPath, text);
}

// A name kept on one line of the file, whatever the workstation sent.
QString OneLine(const QString& aName) {
    // The name is cut to 64 characters, then control characters (tab and line feed among them)
    // become spaces. For example, "PC\t1" is kept as "PC 1", one field of one row.
    QString line = aName.left(64);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return line;
}
} // namespace

void TZRVEnrolments::SetFolder(const QString& aFolder) {
    if (aFolder == fFolder)
        return;
    fFolder = aFolder;
    // The cached identity belonged to the old folder; the next Identity() call builds it again
    // from the new one.
    fIdentity.reset();
}

QString TZRVEnrolments::PathOf(const QString& aFile) const {
    return QDir(fFolder).filePath(aFile);
}

const TZRVLinkIdentity& TZRVEnrolments::Identity() {
    if (fFolder.isEmpty())
        throw EZRVError(QStringLiteral("No folder for the link's keys"));
    // Built once per folder and then returned from the cache. The name it gets ends with this
    // host's name.
    if (!fIdentity)
        fIdentity = ZRVLinkIdentity(fFolder, QStringLiteral("zrv2 server ") + QHostInfo::localHostName());
    return *fIdentity;
}

std::vector<TZRVEnrolledStation> TZRVEnrolments::Stations() const {
    std::vector<TZRVEnrolledStation> stations;
    for (const QStringList& row : ReadRows(PathOf(c_StationsFile)))
        if (row.size() == 3)
            stations.push_back({row[0].toLatin1(), row[1], QDateTime::fromString(row[2], Qt::ISODate)});
    return stations;
}

void TZRVEnrolments::KeepStations(const std::vector<TZRVEnrolledStation>& aStations) const {
    QList<QStringList> rows;
    for (const TZRVEnrolledStation& s : aStations)
        rows.append({QString::fromLatin1(s.Fingerprint), OneLine(s.Name), s.Enrolled.toString(Qt::ISODate)});
    WriteRows(PathOf(c_StationsFile), rows);
}

bool TZRVEnrolments::Enrolled(const QByteArray& aFingerprint) const {
    const std::vector<TZRVEnrolledStation> stations = Stations();
    // An empty fingerprint is never enrolled, even when a row holds one.
    return !aFingerprint.isEmpty() && std::any_of(stations.begin(), stations.end(), [&](const auto& s) {
        return s.Fingerprint == aFingerprint;
    });
}

bool TZRVEnrolments::Revoke(const QByteArray& aFingerprint) {
    std::vector<TZRVEnrolledStation> stations = Stations();
    // Every row with that fingerprint is removed. The file is rewritten only when at least one row
    // went.
    const auto gone = std::erase_if(stations, [&](const auto& s) { return s.Fingerprint == aFingerprint; });
    if (gone > 0)
        KeepStations(stations);
    return gone > 0;
}

std::vector<TZRVEnrolments::TCode> TZRVEnrolments::Codes() const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::vector<TCode> codes;
    for (const QStringList& row : ReadRows(PathOf(c_CodesFile))) {
        bool ok = false;
        const qint64 expires = row.value(1).toLongLong(&ok);
        // row.value(1) is empty when the field is absent, which leaves ok false. Malformed rows
        // and codes expiring at or before now are dropped, so the next KeepCodes forgets them.
        if (row.size() == 2 && ok && expires > now)
            codes.push_back({row[0], expires});
    }
    return codes;
}

void TZRVEnrolments::KeepCodes(const std::vector<TCode>& aCodes) const {
    QList<QStringList> rows;
    for (const TCode& c : aCodes)
        rows.append({c.Code, QString::number(c.Expires)});
    WriteRows(PathOf(c_CodesFile), rows);
}

QString TZRVEnrolments::NewCode(int aMinutes) {
    Identity(); // the folder exists, with the key a workstation will pin
    std::vector<TCode> codes = Codes();
    const QString code = ZRVNewEnrolmentCode();
    // The lifetime is at least one minute: 0 or a negative count gives 60 s, and 15 gives now +
    // 900.
    codes.push_back({code, QDateTime::currentSecsSinceEpoch() + qint64(std::max(aMinutes, 1)) * 60});
    KeepCodes(codes);
    return code;
}

std::optional<QByteArray> TZRVEnrolments::Enrol(const QByteArray& aFingerprint, const QString& aName,
                                                const QByteArray& aProof) {
    const QByteArray server = ZRVFingerprint(Identity().Certificate);
    std::vector<TCode> codes = Codes();
    // Each waiting code's proof is computed for this server's fingerprint and the claimed
    // workstation's, then compared with aProof; the first match wins.
    const auto match = std::find_if(codes.begin(), codes.end(), [&](const TCode& c) {
        return ZRVSameProof(ZRVEnrolmentProof(c.Code, TZRVLinkRole::Workstation, server, aFingerprint),
                            aProof);
    });
    // Nothing is written on failure, so a wrong proof spends no code.
    if (match == codes.end() || aFingerprint.isEmpty())
        return std::nullopt;
    const QString code = match->Code;
    // The code is spent before the station is kept, so each code enrols at most once.
    codes.erase(match);
    KeepCodes(codes);
    std::vector<TZRVEnrolledStation> stations = Stations();
    // Enrolling an enrolled fingerprint again replaces its row with the new name and date.
    std::erase_if(stations, [&](const auto& s) { return s.Fingerprint == aFingerprint; });
    stations.push_back({aFingerprint, aName, QDateTime::currentDateTimeUtc()});
    KeepStations(stations);
    // The answer proves the same code for the same pair of fingerprints, but in the server's role.
    return ZRVEnrolmentProof(code, TZRVLinkRole::Server, server, aFingerprint);
}

bool TZRVEnrolments::ClearAllowed(const QString& aPeerAddress) const {
    const QHostAddress peer(aPeerAddress);
    return std::any_of(fClearLinks.begin(), fClearLinks.end(),
                       [&](const QString& a) { return QHostAddress(a.trimmed()) == peer; });
}

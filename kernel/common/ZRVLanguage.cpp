/*
 * Reads ini-style text for the language words. ReadTextFile loads a size-capped UTF-8 file,
 * ReadIniSection scans it for the name=value lines of one section, and SetLangFile turns the
 * "Words" section into an indexed list that GetWord serves. fLangFile and fCount change only after
 * the new file has been read.
 */
#include "ZRVLanguage.h"

#include <QFile>
#include <QFileInfo>

bool ReadTextFile(const QString& aFileName, QString& aText) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only the first c_MaxIniFileSize bytes are read, so a longer file is cut there, possibly
    // mid-line. A leading byte order mark decodes to U+FEFF and is dropped so that the first line
    // can still match a header.
    aText = QString::fromUtf8(file.read(c_MaxIniFileSize));
    if (aText.startsWith(QChar(0xFEFF)))
        aText.remove(0, 1);
    return true;
}

namespace {

bool IsSectionHeader(const QString& aLine) {
    return aLine.startsWith(u'[') && aLine.endsWith(u']');
}

} // namespace

QList<TZRVIniEntry> ReadIniSection(const QString& aFileName, const QString& aSection) {
    QList<TZRVIniEntry> entries;
    QString text;
    if (!ReadTextFile(aFileName, text))
        return entries;
    TStringList lines;
    lines.SetText(text);
    bool inSection = false;
    for (const QString& raw : lines.Lines()) {
        const QString line = raw.trimmed();
        if (IsSectionHeader(line)) {
            // The first header after the wanted section ends the scan, so a later section with the
            // same name is ignored.
            if (inSection)
                break;
            // The brackets are stripped before trimming: "[ Words ]" gives "Words".
            inSection = line.sliced(1, line.size() - 2).trimmed().compare(aSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // The check equals <= 0 also skips a line such as "=x", whose name would be empty.
        if (!inSection || line.startsWith(u';') || equals <= 0)
            continue;
        entries.append({line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return entries;
}

void TZRVLanguage::SetLangFile(const QString& FileName) {
    if (FileName.compare(fLangFile, Qt::CaseInsensitive) == 0)
        return;
    if (!QFileInfo::exists(FileName))
        throw EZRVError(QStringLiteral("Language file not found :") + FileName);
    const QList<TZRVIniEntry> entries = ReadIniSection(FileName, QStringLiteral("Words"));
    // Each word is read by its entry's name: a repeated name gives the first entry's value.
    TStringList byName;
    for (const auto& entry : entries)
        byName.Add(entry.Name, entry.Value);
    fWords.clear();
    // One slot per entry keeps indices in file order: with "a=1" then "a=2", words 0 and 1 are
    // both "1".
    for (const auto& entry : entries)
        fWords.append(byName.Values(entry.Name));
    // An unreadable file still gets recorded here with Count 0, so setting the same name again
    // does not retry it.
    fLangFile = FileName;
    fCount = uint32_t(entries.size());
}

QString TZRVLanguage::GetWord(int Index) const {
    if (Index < 0 || uint32_t(Index) >= fCount)
        throw EZRVError(QStringLiteral("Invalid word index"));
    return fWords.at(Index);
}

/*
 * Loads a translation file's lines and the entry names of an ini file's STRINGS section; each is
 * reloaded only when its file name changes.
 */
#include "ZRVTranslator.h"

#include "ZRVLanguage.h"

void TZRVTranslator::SetFileName(const QString& FileName) {
    if (FileName == fFileName)
        return;
    fFileName = FileName;
    fTranslate.Clear();
    QString text;
    if (ReadTextFile(FileName, text))
        fTranslate.SetText(text);
}

void TZRVTranslator::SetIniFile(const QString& FileName) {
    if (FileName == fIniFile)
        return;
    fIniFile = FileName;
    fIniValues.Clear();
    // Only the entry names are kept; their values are dropped.
    for (const auto& entry : ReadIniSection(FileName, QStringLiteral("STRINGS")))
        fIniValues.Add(entry.Name);
}

QString TZRVTranslator::Txt(int Index) const {
    return Index >= 0 && Index < fIniValues.Count() ? fIniValues[Index] : QString();
}

/*
 * Writes the error log through a child crypt set to caInvert: each line goes through Encrypt and
 * is then appended by opening the file for that single write. SetLogFile closes the old file with
 * a stop marker before opening the new one with a start marker. The destructor writes the stop
 * marker too.
 */
#include "ZRVErrorLogger.h"

#include "ZRVCrypt.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TZRVCustomErrorLogger::TZRVCustomErrorLogger(QObject* aOwner) : QObject(aOwner), fCrypt(new TZRVCrypt(this)) {
    fCrypt->SetCryptAlgorythm(caInvert);
}

TZRVCustomErrorLogger::~TZRVCustomErrorLogger() {
    if (!fLogFile.isEmpty())
        StopLog();
}

QString TZRVCustomErrorLogger::AutoFileName() {
    // The name is resolved when the log file is set, so it does not roll over at the turn of a
    // month while it stays set.
    const QDate today = DateTimeToQDateTime(Now()).date();
    return QStringLiteral("%1-%2.lgf").arg(today.year()).arg(today.month());
}

void TZRVCustomErrorLogger::SetLogFile(const QString& aValue) {
    // fLogFile holds the resolved name, so passing c_AutoFileName again does not match here; it
    // writes stop and start markers again.
    if (aValue == fLogFile)
        return;
    if (!fLogFile.isEmpty())
        StopLog();
    fLogFile = aValue == c_AutoFileName ? AutoFileName() : aValue;
    if (!fLogFile.isEmpty())
        StartLog();
}

bool TZRVCustomErrorLogger::Append(const QString& aText, bool aCreate) {
    // With aCreate false only an existing file is written, so a stop marker alone never creates a
    // file.
    if (fLogFile.isEmpty() || (!aCreate && !QFile::exists(fLogFile)))
        return false;
    QString text = aText;
    fCrypt->Encrypt(text);
    QFile file(fLogFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    // The result is true only when every byte is written. The file closes when the QFile goes out
    // of scope.
    return file.write(bytes) == bytes.size();
}

bool TZRVCustomErrorLogger::StartLog() {
    const QString folder = QFileInfo(fLogFile).path();
    // mkdir creates only the last folder level. If that fails, clearing the name turns logging
    // off.
    if (!QDir(folder).exists() && !QDir().mkdir(folder) && folder != QLatin1String(".")) {
        fLogFile.clear();
        return false;
    }
    return Append(QStringLiteral("[ZRV2-LOGSTART=%1]\r\n").arg(DateTimeToStr(Now())), true);
}

bool TZRVCustomErrorLogger::StopLog() {
    return Append(QStringLiteral("[ZRV2-LOGSTOP=%1]\r\n\r\n").arg(DateTimeToStr(Now())), false);
}

bool TZRVCustomErrorLogger::LogError(const QString& aMessage, const QString& aUnitName,
                                     const QString& aRoutineName, const QString& aAction) {
    if (fLogFile.isEmpty())
        return false;
    // The texts often carry what a workstation sent: one line each, with no control characters.
    return Append(QStringLiteral("[%1];%2;%3;%4;%5;\r\n")
                      .arg(DateTimeToStr(Now()), ShowControls(aMessage), ShowControls(aUnitName),
                           ShowControls(aRoutineName), ShowControls(aAction)),
                  true);
}

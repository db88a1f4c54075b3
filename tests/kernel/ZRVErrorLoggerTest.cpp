/*
 * Checks that TZRVErrorLogger writes error lines to a log file framed by start and stop markers,
 * with one extra check of TZRVCrypt. Each fixture test points a logger at a file in its own
 * temporary folder with SetLogFile, logs through LogError, then reads the file back as UTF-8 and
 * splits it on CR LF. The tests pin the line layout, when markers appear as the file changes or is
 * cleared, the monthly automatic name, folder creation, how deleted or unwritable files are
 * handled, and how control characters are shown.
 */
#include "ZRVErrorLogger.h"
#include "ZRVCrypt.h"

#include "support/Files.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Decodes the raw bytes as UTF-8 so accented text such as "Échec" compares as it was written.
QString ReadAll(const QString& aPath) {
    return QString::fromUtf8(zrvtest::ReadFile(aPath));
}

class ErrorLogger : public ::testing::Test {
protected:
    // QTemporaryDir removes its folder when the fixture is destroyed, so no log file carries over
    // from one test to the next.
    QTemporaryDir fDir;
    QString File(const QString& aName) const { return fDir.filePath(aName); }
};

TEST_F(ErrorLogger, WritesMarkersAndErrorLinesInUtf8WithCrLf) {
    const QString path = File("log.lgf");
    {
        // The logger lives only inside this block, so its destruction writes the stop marker and
        // trailing blank line before the file is read.
        TZRVErrorLogger logger;
        logger.SetLogFile(path);
        logger.SetLogFile(path); // the same value again adds no marker
        EXPECT_TRUE(logger.LogError("Échec", "ZRVLocalAccount", "AddAccount", "free and exit"));
    }
    const QString text = ReadAll(path);
    const QStringList lines = text.split("\r\n");
    // The stop marker is followed by a blank line, so the text ends in two CR LF pairs and split
    // yields two empty parts at the end.
    ASSERT_EQ(lines.size(), 5) << text.toStdString(); // start, error, stop, empty line, end
    EXPECT_TRUE(lines[0].startsWith("[ZRV2-LOGSTART=") && lines[0].endsWith("]"));
    // The error line is a bracketed time stamp followed by the four arguments in order, each
    // closed by a semicolon.
    EXPECT_TRUE(lines[1].endsWith("];Échec;ZRVLocalAccount;AddAccount;free and exit;"));
    EXPECT_TRUE(lines[2].startsWith("[ZRV2-LOGSTOP="));
    EXPECT_EQ(lines[3], "");
    // A single start marker shows that repeating SetLogFile with the same path did not restart the
    // log.
    EXPECT_EQ(text.count("LOGSTART"), 1);
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_FALSE(raw.peek(3) == QByteArray("\xEF\xBB\xBF")); // no byte-order mark
}

TEST_F(ErrorLogger, LineCarriesTheCurrentDateTimeText) {
    TZRVErrorLogger logger;
    logger.SetLogFile(File("a.lgf"));
    logger.LogError("m", "u", "r", "a");
    const QString errorLine = ReadAll(File("a.lgf")).split("\r\n").at(1);
    // Takes the text between the leading '[' and the first ']'. mid starts after the bracket and
    // takes indexOf(']') - 1 characters, so "[x];" gives index 2, length 1 and "x".
    const QString stamp = errorLine.mid(1, errorLine.indexOf(']') - 1);
    // The tolerance is five seconds written as a fraction of a day, 5 / 86400.
    EXPECT_NEAR(StrToDateTime(stamp), Now(), 5.0 / 86400);
}

TEST_F(ErrorLogger, EmptyLogFileStopsAndTurnsLoggingOff) {
    TZRVErrorLogger logger;
    logger.SetLogFile(File("a.lgf"));
    // Clearing the name closes the current log, leaving no file to write to, so the next LogError
    // returns false and its text goes nowhere.
    logger.SetLogFile("");
    EXPECT_FALSE(logger.LogError("lost", "u", "r", "a"));
    const QString text = ReadAll(File("a.lgf"));
    // The closing bracket followed by two CR LF pairs shows the stop marker was written before
    // logging was turned off.
    EXPECT_TRUE(text.endsWith("]\r\n\r\n"));
    EXPECT_FALSE(text.contains("lost"));
}

TEST_F(ErrorLogger, SwitchingFilesStopsTheOldOne) {
    TZRVErrorLogger logger;
    logger.SetLogFile(File("a.lgf"));
    logger.SetLogFile(File("b.lgf"));
    // Switching files closes the first log with its stop marker before the second one starts with
    // a start marker.
    EXPECT_TRUE(ReadAll(File("a.lgf")).contains("LOGSTOP"));
    EXPECT_TRUE(ReadAll(File("b.lgf")).startsWith("[ZRV2-LOGSTART="));
}

TEST_F(ErrorLogger, AutoSelectsTheMonthlyName) {
    // With the clock stopped, AutoFileName builds the name from that year and month, and the month
    // is written without a leading zero.
    TZRVClock::Stop(EncodeDateTime(2011, 7, 31, 23, 59, 59));
    EXPECT_EQ(TZRVErrorLogger::AutoFileName(), "2011-7.lgf");
    const QString saved = QDir::currentPath();
    // The automatic name is relative, so the current folder is moved into the temporary folder for
    // the file to land there, then restored so later tests are unaffected.
    QDir::setCurrent(fDir.path());
    {
        TZRVErrorLogger logger;
        logger.SetLogFile(c_AutoFileName);
        // c_AutoFileName asks the logger to choose the monthly name itself, and LogFile then
        // reports the chosen name rather than the request.
        EXPECT_EQ(logger.LogFile(), TZRVErrorLogger::AutoFileName());
    }
    QDir::setCurrent(saved);
    EXPECT_TRUE(QFile::exists(File(TZRVErrorLogger::AutoFileName())));
}

TEST_F(ErrorLogger, CreatesOneMissingFolderLevelAndGivesUpOnDeeperOnes) {
    TZRVErrorLogger logger;
    // One missing folder level is created so the file can be opened.
    logger.SetLogFile(File("logs/a.lgf"));
    EXPECT_TRUE(QFile::exists(File("logs/a.lgf")));
    // Two missing levels make the logger give up: its file name is cleared and none of the folders
    // is created.
    logger.SetLogFile(File("x/y/z.lgf"));
    EXPECT_EQ(logger.LogFile(), "");
    EXPECT_FALSE(QDir(File("x")).exists());
}

TEST_F(ErrorLogger, DeletedFileGetsNoStopMarkerAndIsNotRecreated) {
    {
        TZRVErrorLogger logger;
        logger.SetLogFile(File("a.lgf"));
        // Removing the file while the logger holds it makes destruction skip the stop marker
        // instead of creating the file again.
        QFile::remove(File("a.lgf"));
    }
    EXPECT_FALSE(QFile::exists(File("a.lgf")));
}

TEST_F(ErrorLogger, UnwritableFileIsReportedNotRaised) {
    TZRVErrorLogger logger;
    logger.SetLogFile(fDir.path()); // a folder cannot be opened as a file
    // A failure to open is reported through the false result, and no exception escapes the call.
    EXPECT_FALSE(logger.LogError("m", "u", "r", "a"));
}

TEST(Crypt, LeavesTextUnchangedWithEitherAlgorithm) {
    TZRVCrypt crypt;
    EXPECT_EQ(crypt.CryptAlgorythm(), ca2Complement);
    for (auto algorithm : {ca2Complement, caInvert}) {
        crypt.SetCryptAlgorythm(algorithm);
        QString text = "abc";
        EXPECT_TRUE(crypt.Encrypt(text));
        EXPECT_EQ(text, "abc");
        EXPECT_TRUE(crypt.Decrypt(text));
        EXPECT_EQ(text, "abc");
    }
}

// What a workstation sent reaches the log on one line, its escape sequences shown, not run.
TEST_F(ErrorLogger, ControlCharactersAreShownEscaped) {
    TZRVErrorLogger logger;
    logger.SetLogFile(File("a.lgf"));
    // The message carries escape sequences, a bell, CR LF, and a bracketed stamp with semicolons;
    // all of these must stay on the single error line as visible text.
    EXPECT_TRUE(logger.LogError("The workstation PC\x1b]0;pwned\x07 is not ready\r\n[01/01/2030];forged;",
                                "Unit\x1b[2K", "Routine", "Action"));
    const QString text = ReadAll(File("a.lgf"));
    EXPECT_FALSE(text.contains(QChar(0x1b)));
    const QStringList lines = text.split("\r\n");
    // Only three parts: the logger is still open, so no stop marker has been written, and the CR
    // LF inside the message did not break the line.
    ASSERT_EQ(lines.size(), 3) << text.toStdString(); // start, error, end
    // Control characters become backslash escapes, while brackets and semicolons pass unchanged.
    // The message's own semicolons therefore show up just before the real separator.
    EXPECT_TRUE(
        lines[1].endsWith("];The workstation PC\\x1b]0;pwned\\x07 is not ready\\r\\n[01/01/2030];forged;;"
                          "Unit\\x1b[2K;Routine;Action;"))
        << lines[1].toStdString();
}

} // namespace

/*
 * Gathers facts about the machine and the current user from uname, sysconf, the password database
 * and small text files under /proc and /etc, and starts or watches other processes. UserName and
 * CpuMhz are worked out once per process and kept in function-local statics. A process is
 * identified by its pid together with the start time read from /proc/<pid>/stat, so a pid reused
 * by a later process is not taken for the first one. AwaitOrKill polls through a QTimer and
 * answers 0, 1 or 2 through aDone.
 */
#include "ZRVPosix.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// /proc/cpuinfo and os-release are a few kilobytes; anything past this is not read.
constexpr qint64 c_MaxSystemFileSize = 256 * 1024;

// A file that cannot be opened gives the empty array, which the parsers below read as having no
// entry.
QByteArray ReadSystemFile(const QString& aPath) {
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(c_MaxSystemFileSize);
}

QString KernelRelease() {
    utsname names{};
    if (uname(&names) != 0)
        return QString();
    return QString::fromLocal8Bit(names.release);
}

QString LookUpUserName() {
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; 16384 bytes are used then.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // Looks up the effective user; an error or a missing entry gives the empty name, and UserName
    // keeps that for the rest of the process.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace

QString TZRVPosixMachineFacts::HostName() {
    return QSysInfo::machineHostName();
}

QString TZRVPosixMachineFacts::UserName() {
    static const QString name = LookUpUserName();
    return name;
}

// Only the first "cpu MHz" line counts, so a value that does not parse, or lies outside [1, 1e6),
// gives -1 without looking at later lines; "cpu MHz : 2399.7" gives 2400.
int TZRVPosixMachineFacts::CpuMhzIn(const QByteArray& aCpuInfo) {
    for (const QByteArray& line : aCpuInfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "cpu MHz")
            continue;
        bool ok = false;
        const double mhz = line.mid(colon + 1).trimmed().toDouble(&ok);
        return ok && mhz >= 1 && mhz < 1e6 ? int(std::lround(mhz)) : -1;
    }
    return -1;
}

int TZRVPosixMachineFacts::CpuMhz() {
    static const int mhz = CpuMhzIn(ReadSystemFile(QStringLiteral("/proc/cpuinfo")));
    return mhz;
}

uint32_t TZRVPosixMachineFacts::RamMegabytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // The product is taken in 64 bits and shifted right by 20, which divides by 1048576: 4000000
    // pages of 4096 bytes give 15625, capped at UINT32_MAX.
    const unsigned long long megabytes = (unsigned long long)pages * (unsigned long long)pageSize >> 20;
    return uint32_t(std::min<unsigned long long>(megabytes, UINT32_MAX));
}

// The first PRETTY_NAME line wins; one matching pair of outer quotes is removed, then each
// backslash makes the next character literal, so "A \"B\"" gives A "B"; a lone trailing backslash
// is kept.
QString TZRVPosixMachineFacts::PrettyName(const QString& aOsRelease) {
    static const QString key = QStringLiteral("PRETTY_NAME=");
    for (const QString& line : aOsRelease.split(u'\n')) {
        if (!line.startsWith(key))
            continue;
        QString value = line.mid(key.size()).trimmed();
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        QString result;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size())
                ++i;
            result += value[i];
        }
        return result;
    }
    return QString();
}

QString TZRVPosixMachineFacts::OSystem() {
    const QString prettyName =
        PrettyName(QString::fromUtf8(ReadSystemFile(QStringLiteral("/etc/os-release"))));
    const QString system = QStringLiteral("[Linux v") + KernelRelease() + u']';
    return prettyName.isEmpty() ? system : prettyName + u' ' + system;
}

// The name ends at the last ')'; fields[0] is the state and fields[19] the start time. Zombie
// ('Z') and dead ('X') processes count as gone.
bool ParseProcessStat(const QByteArray& aStat, quint64& aStartTime) {
    // "pid (name) state ppid ..." where the name may hold spaces and parentheses.
    const qsizetype nameEnd = aStat.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    const QList<QByteArray> fields = aStat.mid(nameEnd + 2).split(' ');
    // The state, then the start time as the twentieth field after it.
    if (fields.size() < 20 || fields[0].isEmpty() || fields[0][0] == 'Z' || fields[0][0] == 'X')
        return false;
    bool ok = false;
    aStartTime = fields[19].toULongLong(&ok);
    return ok;
}

bool ProcessInfo(qint64 aProcessID, TZRVProcessInfo& aInfo) {
    // The upper bound keeps the later cast to pid_t exact.
    if (aProcessID <= 0 || aProcessID > std::numeric_limits<pid_t>::max())
        return false;
    const QByteArray folder = "/proc/" + QByteArray::number(aProcessID);
    struct stat status {};
    if (stat(folder.constData(), &status) != 0)
        return false;
    aInfo.UserID = status.st_uid;
    return ParseProcessStat(ReadSystemFile(QString::fromLatin1(folder + "/stat")), aInfo.StartTime);
}

namespace {

// How often a process that was asked to end is looked at.
constexpr int c_ProcessWatchMs = 10;

bool SameProcess(qint64 aProcessID, quint64 aStartTime) {
    TZRVProcessInfo now;
    return ProcessInfo(aProcessID, now) && now.StartTime == aStartTime;
}

} // namespace

void AwaitOrKill(qint64 aProcessID, int aTimeoutMs, QObject* aContext,
                 std::function<void(int aResult)> aDone) {
    TZRVProcessInfo process;
    // The caller's own process is never awaited; it is answered 0 at once, like one that does not
    // exist.
    if (aProcessID == QCoreApplication::applicationPid() || !ProcessInfo(aProcessID, process))
        return AnswerLater(aContext, std::move(aDone), 0);
    // A context given as parent ends the watch when the context is destroyed.
    auto* watch = new QTimer(aContext ? aContext : QCoreApplication::instance());
    const QDeadlineTimer deadline(std::max(aTimeoutMs, 0));
    QObject::connect(watch, &QTimer::timeout, [=] {
        int result = -1;
        // A different start time means the pid now belongs to another process, so the first one
        // has ended (1). Past the deadline a kill answers 2, or 0 if the signal fails; -1 keeps
        // polling.
        if (!SameProcess(aProcessID, process.StartTime))
            result = 1;
        else if (deadline.hasExpired())
            result = ::kill(pid_t(aProcessID), SIGKILL) == 0 ? 2 : 0;
        if (result < 0)
            return;
        // deleteLater, since this runs inside the timer's own signal.
        watch->deleteLater();
        if (aDone)
            aDone(result);
    });
    watch->start(c_ProcessWatchMs);
}

bool TZRVProcessLauncher::Start(const QString& aProgram, const QStringList& aArguments) {
    QProcess process;
    process.setProgram(aProgram);
    process.setArguments(aArguments);
    // An empty program is refused without an attempt; on any failure the reason is kept in
    // fLastError.
    if (!aProgram.isEmpty() && process.startDetached())
        return true;
    fLastError = process.errorString();
    return false;
}

bool TZRVProcessLauncher::Open(const QString& aTarget) {
    // True only means xdg-open started, not that the target opened.
    return !aTarget.isEmpty() && Start(QStringLiteral("xdg-open"), {aTarget});
}

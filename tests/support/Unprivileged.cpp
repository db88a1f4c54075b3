/*
 * Runs file work as the unprivileged user when this process is root. GiveToUnprivileged first
 * checks that every folder above the target lets others pass, then chowns the folder and
 * everything under it to 65534. RunAsUnprivileged forks a child that drops to that user for good,
 * runs the work and writes its failure text into a pipe. The parent reads the pipe to its end,
 * reaps the child, and prefers the child's text over its exit status. For any other user the work
 * runs here directly and nothing is chowned.
 */
#include "Unprivileged.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zrvtest {
namespace {

constexpr uid_t c_Uid = 65534;
constexpr gid_t c_Gid = 65534;

bool RunsAsRoot() {
    return geteuid() == 0;
}

QString SystemError(const char* aCall) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(aCall),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// The first folder above aFolder that others may not pass; empty when there is none.
QString ClosedFolderAbove(const QString& aFolder) {
    // The walk starts at aFolder's parent and stops before the root, which is never checked: for
    // /tmp/a/b it checks /tmp/a, then /tmp.
    for (QFileInfo above(QFileInfo(aFolder).absolutePath()); !above.isRoot();
         above.setFile(above.absolutePath()))
        if (!(above.permissions() & QFile::ExeOther))
            return above.absoluteFilePath();
    return QString();
}

QString GiveAway(const QString& aPath) {
    return chown(QFile::encodeName(aPath).constData(), c_Uid, c_Gid) == 0
               ? QString()
               : SystemError("chown") + u' ' + aPath;
}

// Becomes the unprivileged user for good: its group, no other group, then its user, in that order
// (once the user has changed, the groups cannot).
QString DropPrivileges() {
    if (setgroups(0, nullptr) != 0)
        return SystemError("setgroups");
    if (setgid(c_Gid) != 0)
        return SystemError("setgid");
    if (setuid(c_Uid) != 0)
        return SystemError("setuid");
    // A successful setuid(0) would mean root could be regained, so it counts as a failure like
    // wrong effective ids.
    if (geteuid() != c_Uid || getegid() != c_Gid || setuid(0) == 0)
        return QStringLiteral("root's privileges were not dropped for good");
    return QString();
}

// Anything aWork throws becomes failure text, so no exception unwinds through the child or the
// caller.
QString RunCaught(const std::function<QString()>& aWork) {
    try {
        return aWork();
    } catch (const std::exception& e) {
        return QStringLiteral("raised: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("raised something that is no std::exception");
    }
}

void WriteAll(int aFd, const QByteArray& aBytes) {
    // Short writes are resumed and EINTR is retried; any other error or a zero write ends the
    // loop, leaving the message cut short.
    for (qsizetype done = 0; done < aBytes.size();) {
        const ssize_t written = write(aFd, aBytes.constData() + done, size_t(aBytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += written;
    }
}

QByteArray ReadAll(int aFd) {
    QByteArray bytes;
    char buffer[4096];
    // End of file comes only once every write end is closed, so this returns after the child has
    // ended; a read error also returns what was gathered.
    for (;;) {
        const ssize_t got = read(aFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

// In the child: the work's failure goes through the pipe, and the exit status says whether there
// was one. Nothing of the parent's runs on: no destructor, no atexit handler, no buffered output.
[[noreturn]] void RunInChild(int aPipe, const std::function<QString()>& aWork) {
    QString failure = DropPrivileges();
    if (failure.isEmpty())
        failure = RunCaught(aWork);
    WriteAll(aPipe, failure.toUtf8());
    // Exit status 1 marks a failure even when its text did not reach the pipe.
    _exit(failure.isEmpty() ? 0 : 1);
}

QString Ending(int aStatus) {
    if (WIFEXITED(aStatus))
        return WEXITSTATUS(aStatus) == 0
                   ? QString()
                   : QStringLiteral("the child ended with status %1").arg(WEXITSTATUS(aStatus));
    if (WIFSIGNALED(aStatus))
        return QStringLiteral("the child was ended by signal %1").arg(WTERMSIG(aStatus));
    return QStringLiteral("the child ended in an unknown way");
}

} // namespace

QString GiveToUnprivileged(const QString& aFolder) {
    if (!RunsAsRoot())
        return QString();
    if (const QString closed = ClosedFolderAbove(aFolder); !closed.isEmpty())
        return QStringLiteral("others may not pass ") + closed;
    // The folder itself is given away first, then its entries, hidden ones included; the first
    // chown that fails stops the walk.
    QString failure = GiveAway(aFolder);
    QDirIterator it(aFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (failure.isEmpty() && it.hasNext())
        failure = GiveAway(it.next());
    return failure;
}

QString RunAsUnprivileged(const std::function<QString()>& aWork) {
    if (!RunsAsRoot())
        return RunCaught(aWork);
    int fds[2];
    if (pipe(fds) != 0)
        return SystemError("pipe");
    std::fflush(nullptr); // what waits in the buffers is written once, by this process
    const pid_t child = fork();
    if (child < 0) {
        const QString failure = SystemError("fork");
        close(fds[0]);
        close(fds[1]);
        return failure;
    }
    if (child == 0) {
        close(fds[0]);
        RunInChild(fds[1], aWork);
    }
    // The parent's copy of the write end must be closed first, or ReadAll would never see end of
    // file.
    close(fds[1]);
    const QString told = QString::fromUtf8(ReadAll(fds[0]));
    close(fds[0]);
    int status = 0;
    // EINTR is retried; any other waitpid error is returned even though the pipe's text was
    // already read.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return SystemError("waitpid");
    const QString ending = Ending(status);
    // A child that wrote "file missing" and exited 1 reports that text; one killed by signal 9
    // without writing reports "the child was ended by signal 9".
    return told.isEmpty() ? ending : told;
}

} // namespace zrvtest

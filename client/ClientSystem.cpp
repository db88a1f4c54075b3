/*
 * Starts the session's startup programs, closes browser and file-manager windows, opens addresses
 * and keeps a list of start pages. Startup programs come from two places: the registry's Run keys
 * (LM_Run, CU_Run) and the desktop entry files of the autostart folders (AllUsersStartUp,
 * UserStartUp). None of these starts anything while the desktop's shell runs, and each skips the
 * program's own entry. Start pages are the values url1 to url25 of one registry key.
 * GetIEHistoryList reads them in order, and RememberStartPage rewrites the whole set with the
 * newest page first.
 */
#include "ClientSystem.h"

#include "ZRVClientConfig.h"
#include "ZRVFunctions.h"
#include "ZRVPlatform.h"
#include "ZRVRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace ZRVClientSystem {

namespace {

// Name of the program's own startup entry. A Run value of this name (compared without case) and a
// file of this name plus ".desktop" are never started, so the program does not start itself a
// second time.
const QString c_OwnEntry = QStringLiteral("zrv2_client");
// Most start pages kept, as the values url1 to url25.
constexpr int c_MaxStartPages = 25;

// A desktop session starts its startup programs itself; only a session whose shell is this
// program needs them started.
bool StartsItsOwnPrograms() {
    return Platform().Restrictions().ShellRunning();
}

// QProcess::splitCommand honours quotes: "\"/opt/a b/run\" -x" gives the program "/opt/a b/run"
// and the one argument "-x". A blank command gives no parts and starts nothing.
void Launch(const QString& aCommand) {
    QStringList parts = QProcess::splitCommand(aCommand);
    if (!parts.isEmpty()) {
        const QString program = parts.takeFirst();
        Platform().Launcher().Start(program, parts);
    }
}

void RunKey(TZRVRootKey aRoot) {
    if (StartsItsOwnPrograms())
        return;
    TZRVRegistry reg(aRoot);
    if (!reg.OpenKeyReadOnly(c_RunAtStartupKey))
        return;
    // Each value of the key is a command line. Only the value whose read fails is skipped.
    for (const QString& name : reg.GetValueNames()) {
        if (name.compare(c_OwnEntry, Qt::CaseInsensitive) == 0)
            continue;
        try {
            Launch(reg.ReadString(name));
        } catch (const std::exception&) {
            // A value that cannot be read is passed over like a program that cannot start.
        }
    }
}

// The command of a desktop entry file; empty when the entry is hidden or has none.
QString AutostartCommand(const QString& aFile) {
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // Only keys of the [Desktop Entry] group count, since any other header turns inEntry off until
    // that group comes again. Hidden=true there ends the read at once with an empty command. When
    // Exec= appears more than once, the last one wins.
    bool inEntry = false;
    QString exec;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Hidden=")))
            if (line.mid(7).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
                return QString();
        if (inEntry && line.startsWith(QStringLiteral("Exec=")))
            exec = line.mid(5);
    }
    // Field codes (%f, %u, ...) stand for files the session has none of here.
    static const QRegularExpression fieldCode(QStringLiteral("%[fFuUdDnNickvm]"));
    // For example, "Exec=viewer %U --full" loses "%U" and is trimmed at both ends to "viewer
    // --full". A "%%" becomes one "%" only after the codes are gone.
    return exec.remove(fieldCode).replace(QStringLiteral("%%"), QStringLiteral("%")).trimmed();
}

// aOverridden holds the file names that the user's own folder provides, and these are skipped
// here. An entry whose command comes out empty, because it is hidden, has no Exec= or cannot be
// read, is skipped too.
void RunAutostartFolder(const QString& aFolder, const QStringList& aOverridden) {
    if (StartsItsOwnPrograms())
        return;
    const QDir folder(aFolder);
    for (const QString& name : folder.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
        if (name == c_OwnEntry + QStringLiteral(".desktop") || aOverridden.contains(name))
            continue;
        const QString command = AutostartCommand(folder.filePath(name));
        if (!command.isEmpty())
            Launch(command);
    }
}

// On Linux this is usually ~/.config/autostart.
QString UserAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

// A class matches when it is in the list exactly, or when it contains the literal text shown.
bool ClassIn(const QString& aClass, const QStringList& aClasses) {
    return aClasses.contains(aClass) || aClass.contains(QStringLiteral("tfrmavantbrowser"));
}

// The window's caption shows aFolder or a folder below it.
bool ShowsFolder(const QString& aCaption, const QString& aFolder) {
    const qsizetype at = aCaption.indexOf(aFolder);
    if (at < 0)
        return false;
    // The match must end the caption, or be followed by "/" or a space. For "/usr/lib", the
    // caption "/usr/lib/x86" matches and "/usr/lib64" does not.
    const qsizetype end = at + aFolder.size();
    return end == aCaption.size() || aCaption[end] == u'/' || aCaption[end].isSpace();
}

} // namespace

void LM_Run() {
    RunKey(TZRVRootKey::HKEY_LOCAL_MACHINE);
}

void CU_Run() {
    RunKey(TZRVRootKey::HKEY_CURRENT_USER);
}

void AllUsersStartUp() {
    // An entry of the user's own folder replaces the system's entry of the same name.
    const QStringList overridden =
        QDir(UserAutostartFolder()).entryList({QStringLiteral("*.desktop")}, QDir::Files);
    // An unset XDG_CONFIG_DIRS falls back to "/etc/xdg". A value "a::b" gives the two folders a
    // and b, because empty parts are dropped.
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
        RunAutostartFolder(dir + QStringLiteral("/autostart"), overridden);
}

void UserStartUp() {
    RunAutostartFolder(UserAutostartFolder(), {});
}

// Returns how many windows of a listed browser class had RequestClose return true. Returns 0 when
// the window list cannot be had.
int CloseNavigators() {
    static const QStringList browsers = {c_IEFrame,
                                         c_FirefoxClass,
                                         c_GoogleChrome,
                                         c_Operaclass,
                                         c_MozillaClass,
                                         QStringLiteral("navigator"),
                                         QStringLiteral("firefox"),
                                         QStringLiteral("firefox-esr"),
                                         QStringLiteral("chromium"),
                                         QStringLiteral("google-chrome"),
                                         QStringLiteral("epiphany"),
                                         QStringLiteral("falkon")};
    IZRVWindows& windows = Platform().Windows();
    QList<TZRVWindowInfo> list;
    if (!windows.TopLevelWindows(list))
        return 0;
    int asked = 0;
    for (const TZRVWindowInfo& window : list)
        if (ClassIn(window.ClassName, browsers) && windows.RequestClose(window.Handle))
            ++asked;
    return asked;
}

bool OpenUrl(const QString& aUrl) {
    return Platform().Launcher().Open(aUrl);
}

// The list stops at the first url value that is missing or empty, so url1=a, no url2 and url3=c
// give only [a]. A missing key is no error: the result is true with an empty list. A registry
// exception gives false, and aList keeps what was read before it.
bool GetIEHistoryList(QStringList& aList) {
    aList.clear();
    try {
        TZRVRegistry reg(TZRVRootKey::HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(c_IEUrlsKey))
            return true;
        for (int i = 1; i <= c_MaxStartPages; ++i) {
            const QString name = QStringLiteral("url%1").arg(i);
            if (!reg.ValueExists(name) || reg.ReadString(name).isEmpty())
                break;
            aList.append(reg.ReadString(name));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Moves aUrl to the front with no duplicate. For example, [a, b, c] with b gives [b, a, c],
// written as url1=b, url2=a, url3=c, and url4 to url25 are deleted. If the read failed, the list
// holds aUrl plus whatever was read before the failure. Pages past the 25th are dropped.
void RememberStartPage(const QString& aUrl) {
    QStringList pages;
    GetIEHistoryList(pages);
    pages.removeAll(aUrl);
    pages.prepend(aUrl);
    TZRVRegistry reg(TZRVRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(c_IEUrlsKey, true))
        return;
    for (int i = 0; i < c_MaxStartPages; ++i) {
        const QString name = QStringLiteral("url%1").arg(i + 1);
        if (i < pages.size())
            reg.WriteString(name, pages[i]);
        else
            reg.DeleteValue(name);
    }
}

// Returns how many file-manager windows that show a locked folder, or one below it, had
// RequestClose return true.
int KillLockedFolders(const TZRVClientConfig& aConfig) {
    static const QStringList fileManagers = {
        c_CabinetWClass,          QStringLiteral("nautilus"), QStringLiteral("org.gnome.nautilus"),
        QStringLiteral("thunar"), QStringLiteral("pcmanfm"),  QStringLiteral("pcmanfm-qt"),
        QStringLiteral("nemo"),   QStringLiteral("caja"),     QStringLiteral("dolphin")};
    // The folders standing for the program files, the system and the Windows folders.
    QStringList locked;
    if (aConfig.WRLockProgramFilesFolder())
        locked << QStringLiteral("/opt") << QStringLiteral("/usr/local");
    if (aConfig.WRLockSystemFolder())
        locked << QStringLiteral("/usr/lib") << QStringLiteral("/usr/bin") << QStringLiteral("/usr/sbin");
    if (aConfig.WRLockWindowsFolder())
        locked << QStringLiteral("/etc") << QStringLiteral("/boot");
    // With no lock setting on, no window is even listed.
    if (locked.isEmpty())
        return 0;
    IZRVWindows& windows = Platform().Windows();
    QList<TZRVWindowInfo> list;
    if (!windows.TopLevelWindows(list))
        return 0;
    int closed = 0;
    for (const TZRVWindowInfo& window : list) {
        // The class must match exactly, case included. The browser check in CloseNavigators also
        // accepts the text matched by ClassIn.
        if (!fileManagers.contains(window.ClassName))
            continue;
        const bool shows = std::any_of(locked.cbegin(), locked.cend(), [&](const QString& folder) {
            return ShowsFolder(window.Caption, folder);
        });
        if (shows && windows.RequestClose(window.Handle))
            ++closed;
    }
    return closed;
}

} // namespace ZRVClientSystem

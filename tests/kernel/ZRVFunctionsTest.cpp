/*
 * Checks the free functions of ZRVFunctions: typed conditional values, number and credit text,
 * packed hour fields, paths, ending the session, desktop and window helpers, typed start pages,
 * folders, startup programs and list-view files. Platform effects go through FakePlatform, whose
 * fakes record each request as text that the tests compare with an expected list. Tests that read
 * or write the registry hold a zrvtest::TempRegistry for their whole body. The launcher fixture
 * sets the XDG variables through ScopedEnv members so that every folder they name lies inside a
 * temporary folder.
 */
#include "ZRVFunctions.h"

#include "ZRVItemModelListView.h"
#include "ZRVRegistry.h"

#include "support/EventLoop.h"
#include "support/FakePlatform.h"
#include "support/TempDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <type_traits>

namespace {

// ----- conditional value

template <class A>
concept IIFAccepts = requires(A a) {
    // The concept holds when IIF accepts two values of type A. The static_assert below uses it to
    // prove that two string literals match no overload at all.
    IIF(true, a, a);
};
// Each overload returns the type of its branches: a pair of doubles yields TDateTime, and unsigned
// int yields uint32_t.
static_assert(std::is_same_v<decltype(IIF(true, uint8_t(1), uint8_t(2))), uint8_t>);
static_assert(std::is_same_v<decltype(IIF(true, 1u, 2u)), uint32_t>);
static_assert(std::is_same_v<decltype(IIF(true, 1.5, 2.5)), TDateTime>);
static_assert(std::is_same_v<decltype(IIF(true, QString(), QString())), QString>);
static_assert(!IIFAccepts<const char*>, "a bare literal must not choose the Boolean overload");

// ----- numbers

TEST(FunctionsNValue, DecimalIntegerOrZero) {
    struct Case {
        const char* Text;
        int Expected;
    } cases[] = {
        {"42", 42},        {"-7", -7}, {"2147483647", 2147483647},
        {"2147483648", 0}, {"", 0},    {"12a", 0},
        {"0x1F", 0},       {" 5", 0},  {"1.5", 0},
        {"abc", 0},
    };
    // Only a whole decimal text within int range converts. Overflow, hex, a leading space, a
    // fraction or trailing letters all give 0 rather than raising.
    for (const auto& c : cases)
        EXPECT_EQ(NValue(c.Text), c.Expected) << c.Text;
}

// ----- credit text

TEST(FunctionsCredit, FormatsHoursMinutesSecondsWithTwoDigitsAtLeast) {
    EXPECT_EQ(CreditFormatted(0), "00h00m00s");
    // Hours are never wrapped at 24 and take as many digits as needed. 3725 s is 1 h, 2 min and 5
    // s; the largest uint32_t gives 1193046 h with 1695 s left over, which is 28 min 15 s.
    EXPECT_EQ(CreditFormatted(3725), "01h02m05s");
    EXPECT_EQ(CreditFormatted(360000), "100h00m00s");
    EXPECT_EQ(CreditFormatted(4294967295u), "1193046h28m15s");
}

TEST(FunctionsCredit, ReadsBackOnlyNineCharacters) {
    struct Case {
        const char* Text;
        uint32_t Expected;
    } cases[] = {
        {"01h02m05s", 3725}, {"99h59m59s", 359999}, {"00:00:07x", 7}, // separators are not read
        {"1h02m05s", 0},     {"100h00m00s", 0},     {"", 0},
    };
    // Exactly nine characters are required. Digits are read at fixed positions and the separator
    // positions are skipped, not checked, so "00:00:07x" gives 7, while texts of eight or ten
    // characters give 0.
    for (const auto& c : cases)
        EXPECT_EQ(UnformatCredit(c.Text), c.Expected) << c.Text;
    // The round trip holds up to 359999 s, which is 99h59m59s and the most that two hour digits
    // can carry.
    for (uint32_t s : {0u, 59u, 3600u, 86399u, 359999u})
        EXPECT_EQ(UnformatCredit(CreditFormatted(s)), s);
}

TEST(FunctionsCredit, NonDigitsRaiseConversionError) {
    // Unlike a wrong length, a letter, sign or space at a digit position raises EConvertError
    // instead of giving 0.
    for (const char* bad : {"0ah02m05s", "01h-2m05s", "01h02m+5s", "01h 2m05s", "xxhxxmxxs"})
        EXPECT_THROW(UnformatCredit(bad), EConvertError) << bad;
}

// ----- hour formula

TEST(FunctionsHourFormula, FieldsOfThePackedValue) {
    TZRVHourFormulaData f;
    f.SetStartDay(2);
    f.SetStartHour(8);
    f.SetEndDay(6);
    f.SetEndHour(23);
    const int32_t v = f.GetValue();
    EXPECT_EQ(GetStartDay(v), 2);
    EXPECT_EQ(GetStartHour(v), 8);
    EXPECT_EQ(GetEndDay(v), 6);
    EXPECT_EQ(GetEndHour(v), 23);
    // The results 31 and 7 show that an hour field keeps five bits and a day field three, whatever
    // the other bits of the value hold.
    EXPECT_EQ(GetEndHour(0xFFFF), 31); // every field masked to its bits
    EXPECT_EQ(GetStartDay(0xFFFF), 7);
}

// ----- paths

TEST(FunctionsPaths, LastDirectoryIsThePartAfterTheLastSeparator) {
    struct Case {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"C:\\WINDOWS\\system32", "system32"},
        {"/var/lib/zrv2", "zrv2"},
        {"C:\\Program Files/zrv\\Client", "Client"},
        {"/usr/share\\mixed", "mixed"},
        {"Client", "Client"},
        {"C:\\WINDOWS\\", ""},
        {"", ""},
    };
    // Backslash and slash both count as separators, whichever comes last. A trailing separator
    // leaves an empty last part, and a path without any separator comes back whole.
    for (const auto& c : cases)
        EXPECT_EQ(GetLastDirectory(c.Path), c.Expected) << c.Path;
}

// ----- ending the session

std::optional<bool> WinExitAnswer(TZRVWinExitFlags aFlags) {
    std::optional<bool> ended;
    // WinExit answers through a callback that may run later, so the helper pumps the event loop
    // until the answer arrives. An empty optional means no answer came and fails the comparison.
    WinExit(aFlags, QCoreApplication::instance(), [&ended](bool aEnded) { ended = aEnded; });
    zrvtest::WaitUntil([&] { return ended.has_value(); });
    return ended;
}

TEST(FunctionsWinExit, TheFlagsChooseTheEnd) {
    struct Case {
        TZRVWinExitFlags Flags;
        const char* Call;
    } cases[] = {
        {4, "End(LogOff,force)"},  {6, "End(Reboot,force)"}, {13, "End(PowerOff,force)"},
        {14, "End(Reboot,force)"}, {0, "End(LogOff)"},       {1, "End(PowerOff)"},
    };
    for (const auto& c : cases) {
        // The call list is cleared before each case, so each flag value must produce exactly one
        // recorded request.
        FakePlatform().FakeSession().ClearCalls();
        EXPECT_EQ(WinExitAnswer(c.Flags), true) << c.Flags;
        EXPECT_EQ(FakePlatform().FakeSession().Calls(), QStringList{c.Call}) << c.Flags;
    }
}

TEST(FunctionsWinExit, ARefusalOrOurOwnBlockWithoutForceIsFalse) {
    TZRVFakeSession& session = FakePlatform().FakeSession();
    session.SetEndBlocked(true, QStringLiteral("session"));
    // With the session's end blocked, a reboot without c_EWX_FORCE answers false. Adding the force
    // bit succeeds and also lifts the block.
    EXPECT_EQ(WinExitAnswer(c_EWX_REBOOT), false);
    EXPECT_EQ(WinExitAnswer(c_EWX_REBOOT | c_EWX_FORCE), true);
    EXPECT_FALSE(session.EndBlocked());
    session.SetRefuses(true);
    // A refusing session makes even the value that gave a forced reboot above answer false.
    EXPECT_EQ(WinExitAnswer(14), false);
    // The shutdown privilege name is accepted when written in lower case, while another privilege
    // is refused.
    EXPECT_TRUE(SetPrivilege(QStringLiteral("seshutdownprivilege"), true));
    EXPECT_FALSE(SetPrivilege(QStringLiteral("SeDebugPrivilege"), true));
}

// ----- windows, keys, the desktop

TEST(FunctionsDesktop, ForegroundModifiersAndTheDesktopGoThroughThePlatform) {
    TZRVFakeDesktop& desktop = FakePlatform().FakeDesktop();
    EXPECT_TRUE(ForceForegroundWindow(7));
    MinimizeForegroundWindow(7);
    // The key checks read the modifier state set on the fake.
    desktop.SetModifiers(Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(CtrlDown());
    EXPECT_FALSE(ShiftDown());
    EXPECT_TRUE(AltDown());

    QTemporaryDir folder;
    // A missing folder fails without reaching the platform. For an existing folder, the calls
    // alternate between showing the desktop and restoring the windows, as the recorded true and
    // then false show.
    EXPECT_FALSE(ShowDesktop(folder.filePath("missing")));
    EXPECT_TRUE(ShowDesktop(folder.path()));
    EXPECT_TRUE(ShowDesktop(folder.path())); // the second time gives the windows back
    EXPECT_EQ(desktop.Calls(), QStringList({"ForceForeground(7)", "MinimizeForeground(7)",
                                            "ShowDesktop(true)", "ShowDesktop(false)"}));
}

TEST(FunctionsDesktop, ClosersAskTheirWindowsOnly) {
    QList<TZRVWindowInfo> windows;
    const char* classes[] = {"ieframe", "firefox-esr",   "chrome_widgetwin_0", "tfrmavantbrowser.x",
                             "thunar",  "cabinetwclass", "mousepad",           "org.gnome.nautilus"};
    TZRVWindowHandle handle = 1;
    for (const char* c : classes) {
        TZRVWindowInfo w;
        w.Handle = handle++;
        w.ClassName = QLatin1String(c);
        windows.append(w);
    }
    TZRVFakeWindows& fake = FakePlatform().FakeWindows();
    fake.SetWindows(windows);
    // Each closer asks only the windows whose class is in its own set and returns how many it
    // asked. Handle 1 belongs to two sets and is asked twice, while handle 7 matches no set.
    EXPECT_EQ(CloseAllInternetExplorer(), 1);
    EXPECT_EQ(CloseAllNavigators(), 4);
    EXPECT_EQ(CloseAllExplorer(), 3);
    EXPECT_EQ(fake.Calls(),
              QStringList({"RequestClose(1)", "RequestClose(1)", "RequestClose(2)", "RequestClose(3)",
                           "RequestClose(4)", "RequestClose(5)", "RequestClose(6)", "RequestClose(8)"}));
}

TEST(FunctionsDesktop, AddressesGoToTheDefaultHandlerOrTheConfiguredBrowser) {
    EXPECT_TRUE(OpenUrl(QStringLiteral("http://cafe.example/"), false));
    EXPECT_TRUE(OpenUrl(QStringLiteral("http://cafe.example/"), true));
    // With false, the address goes to the default handler. With true, a browser command is started
    // with the address as its argument.
    EXPECT_EQ(FakePlatform().FakeLauncher().Calls(),
              QStringList({"Open(http://cafe.example/)", "Start(x-www-browser http://cafe.example/)"}));
}

// ----- typed start pages

TEST(FunctionsHistory, TheListStopsAtTheFirstMissingAddress) {
    zrvtest::TempRegistry registry;
    QStringList list{"stale"};
    // A null list fails. Reading an empty store succeeds and clears the list's stale content.
    EXPECT_FALSE(GetIEHistoryList(nullptr));
    EXPECT_TRUE(GetIEHistoryList(&list));
    EXPECT_TRUE(list.isEmpty());
    {
        TZRVRegistry store(TZRVRootKey::HKEY_CURRENT_USER);
        ASSERT_TRUE(store.OpenKey(c_IEUrlsKey, true));
        store.WriteString("url1", "http://one.example/");
        store.WriteString("url3", "http://three.example/");
    }
    EXPECT_TRUE(GetIEHistoryList(&list));
    // Names are read as url1, url2 and so on, and reading stops at the first missing name, so url3
    // after a missing url2 is never reached.
    EXPECT_EQ(list, QStringList{"http://one.example/"});
}

TEST(FunctionsHistory, AddedAddressesComeFirstOnceAndAreBounded) {
    zrvtest::TempRegistry registry;
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(AddIEHistoryUrl(QStringLiteral("http://%1.example/").arg(i), 4));
    ASSERT_TRUE(AddIEHistoryUrl(QStringLiteral("http://3.example/"), 4));
    EXPECT_FALSE(AddIEHistoryUrl(QStringLiteral("  ")));
    QStringList list;
    ASSERT_TRUE(GetIEHistoryList(&list));
    // Six additions with a bound of 4 keep 5, 4, 3, 2, newest first. Adding 3 again moves it to
    // the front instead of duplicating it, and text made only of blanks is refused.
    EXPECT_EQ(list, QStringList({"http://3.example/", "http://5.example/", "http://4.example/",
                                 "http://2.example/"}));
    ASSERT_TRUE(AddIEHistoryUrl(QStringLiteral("http://new.example/"), 2)); // a smaller bound cuts the rest
    ASSERT_TRUE(GetIEHistoryList(&list));
    EXPECT_EQ(list, QStringList({"http://new.example/", "http://3.example/"}));
    ASSERT_TRUE(AddIEHistoryUrl(QStringLiteral("http://newer.example/"), 4)); // the cut ones stay gone
    ASSERT_TRUE(GetIEHistoryList(&list));
    EXPECT_EQ(list, QStringList({"http://newer.example/", "http://new.example/", "http://3.example/"}));
}

// ----- folders

TEST(FunctionsFolders, TheLinuxCounterpartsAndTheirFallbacks) {
    zrvtest::TempRegistry registry;
    // On Linux, the Windows folder lookups return fixed system folders.
    EXPECT_EQ(GetWindowsDir(), "/etc");
    EXPECT_EQ(GetSystemDir(), "/usr/bin");
    EXPECT_EQ(GetProgramFilesDir(), "/usr");
    EXPECT_EQ(GetLastDirectory(GetSystemDir("System")).toUpper(), "BIN");
    {
        TZRVRegistry store;
        ASSERT_TRUE(store.OpenKey(c_CurrentVersionKey, true));
        store.WriteString("ProgramFilesDir", "/nonexistent/Program Files");
    }
    // A registered folder that does not exist falls back to the given default, or raises EZRVError
    // when no default is given. Once the value names an existing folder, that folder is returned.
    EXPECT_EQ(GetProgramFilesDir("Program Files"), "Program Files");
    EXPECT_THROW(GetProgramFilesDir(), EZRVError);
    QTemporaryDir opt;
    {
        TZRVRegistry store;
        ASSERT_TRUE(store.OpenKey(c_CurrentVersionKey, true));
        store.WriteString("ProgramFilesDir", opt.path());
    }
    EXPECT_EQ(GetProgramFilesDir(), opt.path());
}

// ----- startup programs

TEST(FunctionsStartup, AutostartEntries) {
    const QStringList ours{"ZRV2"};
    struct Case {
        const char* Label;
        QString Entry;
        QStringList Command;
    } cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=prog --flag\n", {"prog", "--flag"}},
        {"quoted and field codes",
         R"([Desktop Entry]
Exec="/opt/My App/run" "a \\"b\\"" %U 100%%
)",
         {"/opt/My App/run", R"(a "b")", "100%"}},
        {"escapes", "[Desktop Entry]\nExec=prog\\sone two\n", {"prog", "one", "two"}},
        {"hidden", "[Desktop Entry]\nExec=prog\nHidden=true\n", {}},
        {"other desktops", "[Desktop Entry]\nExec=prog\nOnlyShowIn=GNOME;KDE;\n", {}},
        {"ours only", "[Desktop Entry]\nExec=prog\nOnlyShowIn=XFCE;ZRV2;\n", {"prog"}},
        {"not ours", "[Desktop Entry]\nExec=prog\nNotShowIn=ZRV2;\n", {}},
        {"switched off", "[Desktop Entry]\nExec=prog\nX-GNOME-Autostart-enabled=false\n", {}},
        {"missing program", "[Desktop Entry]\nExec=prog\nTryExec=/nonexistent/prog\n", {}},
        {"a link", "[Desktop Entry]\nType=Link\nExec=prog\n", {}},
        {"another group", "[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=prog\n", {"prog"}},
        {"no entry", "Exec=prog\n", {}},
    };
    // AutostartCommand returns the command split into arguments, or an empty list when the entry
    // must not start. Only the [Desktop Entry] group is read. Quotes and backslash escapes are
    // undone, \s splits like a space, field codes such as %U are dropped and %% becomes %. Desktop
    // lists are checked against the names given, here ZRV2, and Hidden, TryExec, Type=Link and a
    // false autostart-enabled key each stop the entry.
    for (const auto& c : cases)
        EXPECT_EQ(AutostartCommand(c.Entry, ours), c.Command) << c.Label;
}

class FunctionsLaunchers : public ::testing::Test {
protected:
    void WriteEntry(const QString& aFolder, const QString& aName, const QString& aText) {
        // mkpath creates every missing level, so the first entry written creates the whole
        // autostart folder.
        QDir().mkpath(aFolder);
        QFile file(aFolder + u'/' + aName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText.toUtf8());
    }
    // Lists the start requests recorded by the fake launcher.
    QStringList Started() const { return FakePlatform().FakeLauncher().Calls(); }

    zrvtest::TempRegistry fRegistry;
    QTemporaryDir fConfig;
    // XDG_CONFIG_HOME and a two-entry XDG_CONFIG_DIRS point into the temporary folder, and the
    // current desktop is set to ZRV2, the value under which the launchers run.
    zrvtest::ScopedEnv fHome{"XDG_CONFIG_HOME", fConfig.filePath("home")};
    zrvtest::ScopedEnv fDirs{"XDG_CONFIG_DIRS",
                             fConfig.filePath("first") + u':' + fConfig.filePath("second")};
    zrvtest::ScopedEnv fDesktop{"XDG_CURRENT_DESKTOP", "ZRV2"};
};

TEST_F(FunctionsLaunchers, RunValuesStartInTheStoresOrder) {
    for (TZRVRootKey root : {TZRVRootKey::HKEY_LOCAL_MACHINE, TZRVRootKey::HKEY_CURRENT_USER}) {
        TZRVRegistry store(root);
        ASSERT_TRUE(store.OpenKey(c_RunKey, true));
        const QString prefix = root == TZRVRootKey::HKEY_LOCAL_MACHINE ? "machine" : "user";
        store.WriteString("zrv2_client", prefix + "-b REGISTRYRUN");
        store.WriteString("Another", '"' + prefix + " a\" --x");
        store.WriteInteger("NotAText", 1);
    }
    // Each store's text values start in the order written, with the machine store's values first.
    // The integer value is skipped, and the quotes around a program are removed.
    LM_Run();
    CU_Run();
    EXPECT_EQ(Started(), QStringList({"Start(machine-b REGISTRYRUN)", "Start(machine a --x)",
                                      "Start(user-b REGISTRYRUN)", "Start(user a --x)"}));
}

TEST_F(FunctionsLaunchers, AutostartFoldersOfTheSystemAndTheUser) {
    const QString first = fConfig.filePath("first/autostart"), second = fConfig.filePath("second/autostart"),
                  user = fConfig.filePath("home/autostart");
    WriteEntry(first, "b.desktop", "[Desktop Entry]\nExec=first-b\n");
    WriteEntry(second, "b.desktop", "[Desktop Entry]\nExec=second-b\n");
    WriteEntry(second, "a.desktop", "[Desktop Entry]\nExec=second-a\n");
    WriteEntry(second, "c.desktop", "[Desktop Entry]\nExec=system-c\n");
    WriteEntry(second, "d.desktop", "[Desktop Entry]\nExec=hidden-d\nHidden=true\n");
    WriteEntry(second, "notes.txt", "[Desktop Entry]\nExec=not-an-entry\n");
    WriteEntry(user, "c.desktop", "[Desktop Entry]\nExec=user-c\n");
    WriteEntry(user, "e.desktop", "[Desktop Entry]\nExec=user-e\nNotShowIn=ZRV2;\n");
    AllUsersStartUp();
    UserStartUp();
    // Each file name starts only once. The earlier folder in XDG_CONFIG_DIRS wins over the later
    // one and the user's folder wins over both. Hidden or excluded entries, and files not ending
    // in .desktop, start nothing.
    EXPECT_EQ(Started(), QStringList({"Start(first-b)", "Start(second-a)", "Start(user-c)"}));
}

TEST_F(FunctionsLaunchers, NothingStartsInADesktopSessionThatStartsItsOwn) {
    zrvtest::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    // Under any other desktop, the session starts its own programs, so neither store values nor
    // autostart files may start anything.
    EXPECT_FALSE(ClientIsTheShell());
    WriteEntry(fConfig.filePath("home/autostart"), "a.desktop", "[Desktop Entry]\nExec=a\n");
    TZRVRegistry store;
    ASSERT_TRUE(store.OpenKey(c_RunKey, true));
    store.WriteString("x", "x");
    LM_Run();
    CU_Run();
    AllUsersStartUp();
    UserStartUp();
    EXPECT_TRUE(Started().isEmpty());
}

// ----- list-view files

class FunctionsListViewFiles : public ::testing::Test {
protected:
    // Fills three rows with an accented caption, image indexes 1 to 3 and sub-items 0 and 7,
    // leaving the sub-items between them empty.
    void Fill(TZRVListView& aView) {
        for (int i = 0; i < 3; ++i) {
            const int row = aView.Add();
            aView.SetCaption(row, QStringLiteral("Poste %1 é").arg(i));
            aView.SetImageIndex(row, i + 1);
            aView.SetSubItem(row, 0, QStringLiteral("192.168.0.%1").arg(i));
            aView.SetSubItem(row, 7, QStringLiteral("last"));
        }
    }
    // Flattens each row into caption, sub-items and, on request, the image index, so that whole
    // views compare as string lists. Images are compared only for the binary file.
    static QStringList Rows(const TZRVListView& aView, bool aImages) {
        QStringList rows;
        for (int r = 0; r < aView.Count(); ++r) {
            QStringList cells{aView.Caption(r)};
            for (int i = 0; i < TZRVListView::c_SubItemCount; ++i)
                cells.append(aView.SubItem(r, i));
            if (aImages)
                cells.append(QString::number(aView.ImageIndex(r)));
            rows.append(cells.join(u'|'));
        }
        return rows;
    }
    QTemporaryDir fDir;
};

TEST_F(FunctionsListViewFiles, BothFilesReadBackWhatWasWritten) {
    TZRVItemModelListView original, ini, binary;
    Fill(original);
    ini.Add(); // replaced by the file's rows
    ini.SetVisible(false);
    SaveListViewItems(&original, fDir.filePath("list.ini"), false);
    // Loading replaces the row added beforehand, and the hidden view is visible again after the
    // load.
    LoadListViewItems(&ini, fDir.filePath("list.ini"), true);
    EXPECT_EQ(Rows(ini, false), Rows(original, false));
    EXPECT_TRUE(ini.Visible());

    SauverListViewDansFichier(&original, fDir.filePath("list.lvf"));
    ChargerListViewDuFichier(&binary, fDir.filePath("list.lvf"));
    EXPECT_EQ(Rows(binary, true), Rows(original, true));
    QFile file(fDir.filePath("list.lvf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The binary file must start with the fixed eight-byte header the test expects.
    EXPECT_EQ(file.read(8), QByteArray("L\0V\0F\0\x03\0", 8));
}

TEST_F(FunctionsListViewFiles, BadArgumentsAndBadFilesRaiseAndLeaveTheRows) {
    TZRVItemModelListView view;
    Fill(view);
    const QStringList before = Rows(view, true);
    // Returns the EZRVError message, or an empty string when nothing was raised.
    auto message = [](const std::function<void()>& aCall) {
        try {
            aCall();
        } catch (const EZRVError& e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { SaveListViewItems(nullptr, "x", false); }), "Objet vue liste absent");
    EXPECT_EQ(message([&] { LoadListViewItems(&view, "", false); }), "Nom de fichier absent");
    EXPECT_EQ(message([&] { ChargerListViewDuFichier(&view, fDir.filePath("none")); }),
              QStringLiteral("Le fichier \"%1\" n'existe pas!").arg(fDir.filePath("none")));

    const QString wrong = fDir.filePath("wrong");
    QFile file(wrong);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NOT A LIST");
    file.close();
    EXPECT_EQ(message([&] { ChargerListViewDuFichier(&view, wrong); }),
              QStringLiteral("\"%1\" n'est pas un fichier de vue liste correct!").arg(wrong));

    // A file cut short in the middle of a row.
    SauverListViewDansFichier(&view, fDir.filePath("cut"));
    QFile cut(fDir.filePath("cut"));
    // Cutting three bytes ends the file in the middle of a row. The load must raise and keep the
    // target's single row, and saving left the source view unchanged.
    ASSERT_TRUE(cut.resize(cut.size() - 3));
    TZRVItemModelListView other;
    other.Add();
    EXPECT_FALSE(message([&] { ChargerListViewDuFichier(&other, fDir.filePath("cut")); }).isEmpty());
    EXPECT_EQ(other.Count(), 1);
    EXPECT_EQ(Rows(view, true), before);
}

} // namespace

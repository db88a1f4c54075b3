// Plug-ins loaded from real shared libraries: the example menu plug-in built with the project,
// two plug-ins of the tests, and files that are not plug-ins.

#include "ZRVPlugIn.h"

#include "ZRVErrorLogger.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/TempDirs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace zrvtest;

namespace {

// The three paths come from compile definitions naming libraries built with the tests; the tests
// either copy them into the plug-in folder or load them in place.
const QString c_Example = QStringLiteral(ZRV_EXAMPLE_PLUGIN);
const QString c_CfgPlugIn = QStringLiteral(ZRV_TEST_CFG_PLUGIN);
const QString c_Bare = QStringLiteral(ZRV_TEST_BARE_PLUGIN);

// Whether the library is mapped in the process now.
bool Loaded(const QString& aFile) {
    // RTLD_NOLOAD only looks up a library that is already mapped and never loads one, so the probe
    // cannot change its own answer; the reference it takes is released at once.
    void* handle = dlopen(QFile::encodeName(aFile).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Calls a function the library exports beside the plug-in interface. The library is opened with
// the system's loader, whose count of users keeps it loaded for the plug-in object meanwhile.
template <class TResult> TResult Call(const QString& aFile, const char* aSymbol) {
    // Each dlopen raises the loader's reference count and the dlclose below lowers it again, so
    // the call leaves the count as it found it.
    void* handle = dlopen(QFile::encodeName(aFile).constData(), RTLD_NOW);
    EXPECT_NE(handle, nullptr);
    // A missing library or symbol records a test failure and yields a value-initialized TResult
    // instead of calling through null.
    const auto function = handle ? reinterpret_cast<TResult (*)()>(dlsym(handle, aSymbol)) : nullptr;
    EXPECT_NE(function, nullptr);
    const TResult result = function ? function() : TResult{};
    if (handle)
        dlclose(handle);
    return result;
}

class PlugIns : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test before its body if the temporary folder cannot be made.
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        ASSERT_TRUE(QDir().mkpath(Folder()));
    }
    // The plug-in folder lives inside the temporary directory, which removes it and its contents
    // when the fixture goes.
    QString Folder() const { return fDir.filePath("Plugins"); }
    QString InFolder(const QString& aName) const { return Folder() + '/' + aName; }

    QTemporaryDir fDir;
};

TEST_F(PlugIns, ExampleLoadsWithItsItemAndItsCommandRuns) {
    // The copy is given the ".pi" extension, which is the one the folder scan picks up; example.so
    // in the next test shows that other extensions are ignored.
    ASSERT_TRUE(QFile::copy(c_Example, InFolder("example.pi")));
    QObject owner;
    const std::vector<TZRVPlugIn*> loaded = LoadPlugIns(Folder(), &owner);
    ASSERT_EQ(loaded.size(), 1u);
    TZRVPlugIn* plugIn = loaded[0];
    EXPECT_EQ(plugIn->parent(), &owner);
    EXPECT_EQ(plugIn->Caption(), "Exemple de plug-in");
    EXPECT_EQ(plugIn->ShortCutKey(), QKeyCombination(Qt::ControlModifier, Qt::Key_F12));
    ASSERT_EQ(plugIn->Bitmap().Size, QSize(16, 16));
    EXPECT_EQ(plugIn->Bitmap().Pixels.at(0), 0xFF000000u);
    // With 16 pixels per row, index 8 * 16 + 8 = 136 is row 8, column 8.
    EXPECT_EQ(plugIn->Bitmap().Pixels.at(8 * 16 + 8), 0xFF00FF00u);

    const QString file = InFolder("example.pi");
    // The click counter is exported by the example library itself, so reading it before and after
    // shows that DoClick reached the library's command.
    const int before = Call<int>(file, "ExamplePlugInClicks");
    plugIn->DoClick();
    plugIn->DoClick();
    EXPECT_EQ(Call<int>(file, "ExamplePlugInClicks"), before + 2);

    // Deleting the plug-in drops its hold on the copied library, and the library is no longer
    // mapped afterwards.
    delete plugIn;
    EXPECT_FALSE(Loaded(file));
}

TEST_F(PlugIns, DamagedAndForeignFilesAreSkippedWithALogLine) {
    // The literal is split so the hex escape stops after 7f instead of swallowing the E and F; the
    // length of 20 covers its 19 characters and the terminating zero.
    ASSERT_TRUE(WriteFile(InFolder("damaged.pi"), QByteArray("\x7f"
                                                             "ELF but not really",
                                                             20)));
    ASSERT_TRUE(QFile::copy(c_CfgPlugIn, InFolder("config.pi")));
    ASSERT_TRUE(QFile::copy(c_Example, InFolder("example.pi")));
    ASSERT_TRUE(QFile::copy(c_Example, InFolder("example.so"))); // not a "*.pi" file
    TZRVErrorLogger logger;
    logger.SetLogFile(fDir.filePath("log.lgf"));
    QObject owner;
    // With a logger given, the damaged file and the configuration plug-in are skipped and logged
    // rather than ending the scan, and only example.pi comes back.
    const std::vector<TZRVPlugIn*> loaded = LoadPlugIns(Folder(), &owner, &logger);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->FileName(), InFolder("example.pi"));
    const QString log = QString::fromUtf8(ReadFile(fDir.filePath("log.lgf")));
    // The log holds the message's line break as the escaped text \r\n, hence the doubled
    // backslashes, while the error in MenuPlugInLoadErrors carries a real CR LF.
    EXPECT_TRUE(log.contains("DLL loading failure\\r\\n" + InFolder("damaged.pi")));
    EXPECT_TRUE(log.contains("This is not a plugin"));
    EXPECT_FALSE(Loaded(InFolder("config.pi")));
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(LoadPlugIns(fDir.filePath("no such folder"), &owner).empty());
}

TEST_F(PlugIns, MenuPlugInLoadErrors) {
    ASSERT_TRUE(WriteFile(InFolder("damaged.pi"), "not a library"));
    // A file that is not a library and a file that is absent fail alike, with the path after a CR
    // LF line break.
    EXPECT_EQ(ErrorOf([&] { TZRVPlugIn(nullptr, InFolder("damaged.pi")); }),
              "DLL loading failure\r\n" + InFolder("damaged.pi"));
    EXPECT_EQ(ErrorOf([&] { TZRVPlugIn(nullptr, InFolder("missing.pi")); }),
              "DLL loading failure\r\n" + InFolder("missing.pi"));
    // A real library that lacks the menu plug-in interface gets its own message, distinct from one
    // that cannot load.
    EXPECT_EQ(ErrorOf([] { TZRVPlugIn(nullptr, c_CfgPlugIn); }), "This is not a plugin");
    EXPECT_FALSE(Loaded(c_CfgPlugIn)); // rejected and unloaded again
}

TEST_F(PlugIns, BarePlugInGetsItsFileNameAsCaptionAndACommandThatDoesNothing) {
    // The bare library is loaded in place, without any folder scan.
    TZRVPlugIn plugIn(nullptr, c_Bare);
    EXPECT_EQ(plugIn.Caption(), "bare");
    EXPECT_EQ(plugIn.Options().OnClick, nullptr);
    // With OnClick null, DoClick must simply return.
    plugIn.DoClick();
    // The raw shortcut keeps the Ctrl flag with code 0x01, yet ShortCutKey turns it into an empty
    // combination.
    EXPECT_EQ(plugIn.ShortCut(), ZRV_SHORTCUT_CTRL | 0x01u);
    EXPECT_EQ(plugIn.ShortCutKey(), QKeyCombination());
    EXPECT_TRUE(plugIn.Bitmap().Pixels.isEmpty());
}

TEST(PlugInText, IsReadUpToItsEndOrTheLimit) {
    // Null reads as the empty string.
    EXPECT_EQ(PlugInText(nullptr), "");
    // The UTF-16 text is read up to its terminating zero, and the é checks that a non-ASCII code
    // unit comes through.
    EXPECT_EQ(PlugInText(reinterpret_cast<const uint16_t*>(u"Café")), "Café");
    const std::u16string endless(3000, u'x'); // its end lies beyond the limit
    // The reader stops after c_MaxPlugInText units instead of scanning on to the zero.
    EXPECT_EQ(PlugInText(reinterpret_cast<const uint16_t*>(endless.c_str())).size(), c_MaxPlugInText);
}

TEST(DefClientCfgPlugIn, HandsTheHostItsObjectAndReleasesIt) {
    // Keeps the library mapped to read its count after the wrapper goes.
    void* keep = dlopen(QFile::encodeName(c_CfgPlugIn).constData(), RTLD_NOW);
    ASSERT_NE(keep, nullptr);
    {
        // The wrapper's scope ends at the closing brace, so its release of the object can be
        // checked afterwards.
        TZRVDefClientCfgPlugIn wrapper(c_CfgPlugIn);
        IZRVDefClientCfgPlugIn* plugIn = wrapper.PlugIn();
        ASSERT_NE(plugIn, nullptr);
        EXPECT_EQ(plugIn->Vtbl->GetVersion(plugIn), ZRV_DEFCLIENTCFG_VERSION);
        EXPECT_EQ(PlugInText(plugIn->Vtbl->GetCaption(plugIn)), "Configuration d'essai");
        EXPECT_EQ(PlugInText(plugIn->Vtbl->GetDefaultConfig(plugIn)), "ClC_AL=-1\r\nClC_SPt=12345\r\n");
        // While the wrapper lives, the library counts exactly one reference to the object it
        // handed out.
        EXPECT_EQ(Call<uint32_t>(c_CfgPlugIn, "TestCfgPlugInReferences"), 1u);
    }
    // The wrapper released the object when it went, bringing the library's count back to zero.
    EXPECT_EQ(Call<uint32_t>(c_CfgPlugIn, "TestCfgPlugInReferences"), 0u);
    // Dropping this last handle unmaps the library.
    dlclose(keep);
    EXPECT_FALSE(Loaded(c_CfgPlugIn));
}

TEST(DefClientCfgPlugIn, LoadErrors) {
    QTemporaryDir dir;
    const QString damaged = dir.filePath("damaged.so");
    ASSERT_TRUE(WriteFile(damaged, "not a library"));
    // This wrapper words a load failure differently from the menu plug-in, and the example menu
    // plug-in loads but is refused for lacking this interface.
    EXPECT_EQ(ErrorOf([&] { TZRVDefClientCfgPlugIn{damaged}; }), "Unable to load DLL\r\n" + damaged);
    EXPECT_EQ(ErrorOf([] { TZRVDefClientCfgPlugIn{c_Example}; }), "That is not an i-DefClientCfgPlugIn");
    // The environment variable makes the test library hand back a null object or an incomplete
    // one; both are refused like a foreign library, and the library is unmapped each time.
    for (const char* mode : {"null", "incomplete"}) {
        ScopedEnv env("ZRV_TEST_CFG_PLUGIN_MODE", mode);
        EXPECT_EQ(ErrorOf([] { TZRVDefClientCfgPlugIn{c_CfgPlugIn}; }), "That is not an i-DefClientCfgPlugIn")
            << mode;
        EXPECT_FALSE(Loaded(c_CfgPlugIn)) << mode;
    }
}

} // namespace

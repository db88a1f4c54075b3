/*
 * Loads plug-in shared libraries through QLibrary and wraps their C entry points in Qt objects.
 * Both plug-in classes first place the library in an owning pointer whose deleter unloads it, then
 * resolve one export. If a later step raises, destroying that already built member unloads the
 * library again. TZRVPlugIn copies what InitPlugIn fills in (caption, shortcut, bitmap pixels)
 * into Qt values. TZRVDefClientCfgPlugIn checks every slot of the returned table and releases the
 * object before the library goes. LoadPlugIns runs the menu constructor over a folder and logs
 * each file that raises.
 */
#include "ZRVPlugIn.h"

#include "ZRVErrorLogger.h"
#include "ZRVFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

using namespace Qt::StringLiterals;

namespace {

TZRVLibraryPtr LoadLibrary(const QString& aFileName, const QString& aFailure) {
    // An absolute name is tried as it is first, whatever its extension.
    TZRVLibraryPtr library(new QLibrary(QFileInfo(aFileName).absoluteFilePath()));
    if (!library->load())
        throw EZRVError(aFailure + u"\r\n"_s + aFileName);
    return library;
}

template <class TProc>
TProc Resolve(const TZRVLibraryPtr& aLibrary, const char* aSymbol, const QString& aFailure) {
    // The cast trusts that the export has the signature of TProc; nothing checks the library's
    // real function type.
    const QFunctionPointer entry = aLibrary->resolve(aSymbol);
    if (!entry)
        throw EZRVError(aFailure);
    return reinterpret_cast<TProc>(entry);
}

// The modifiers of a shortcut code and their keys.
constexpr std::pair<uint16_t, Qt::KeyboardModifier> c_ShortCutModifiers[] = {
    {ZRV_SHORTCUT_SHIFT, Qt::ShiftModifier},
    {ZRV_SHORTCUT_CTRL, Qt::ControlModifier},
    {ZRV_SHORTCUT_ALT, Qt::AltModifier}};
// Codes ZRV_KEY_F1 ... ZRV_KEY_F1 + 23 map to F1 ... F24.
constexpr int c_FunctionKeys = 24;

} // namespace

QString ZRVPlugInsFolder() {
    return ZRVDataFolder() + u'/' + c_PlugInsFolderName;
}

QString PlugInText(const uint16_t* aText) {
    if (!aText)
        return {};
    qsizetype length = 0;
    // The cap bounds the scan: a text lacking its terminator, or longer than the cap, comes back
    // as its first 1024 characters.
    while (length < c_MaxPlugInText && aText[length] != 0)
        ++length;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(aText), length);
}

void TZRVLibraryUnloader::operator()(QLibrary* aLibrary) const {
    aLibrary->unload();
    delete aLibrary;
}

// =============================================================================================

TZRVPlugIn::TZRVPlugIn(QObject* aOwner, const QString& aFileName)
    : QObject(aOwner), fHandle(LoadLibrary(aFileName, u"DLL loading failure"_s)),
      fInit(Resolve<TZRVInitPlugInProc>(fHandle, "InitPlugIn", u"This is not a plugin"_s)),
      fFileName(aFileName) {
    // fOptions starts zeroed, so any field the plug-in leaves alone reads as null or 0.
    fInit(&fOptions);
    // The text is copied now. Without a caption, "Tools.menu.pi" gives "Tools.menu".
    fCaption = fOptions.Caption ? PlugInText(fOptions.Caption) : QFileInfo(aFileName).completeBaseName();
    const TZRVPlugInBitmap* bitmap = fOptions.Bitmap;
    // With both sides within 1 ... 256, Width * Height is at most 65536 and fits an int. A 16 x 16
    // picture copies 256 values; a side of 0, a negative side or 300 leaves no picture.
    if (bitmap && bitmap->Pixels && bitmap->Width > 0 && bitmap->Width <= c_MaxBitmapSide &&
        bitmap->Height > 0 && bitmap->Height <= c_MaxBitmapSide) {
        fBitmap.Size = QSize(bitmap->Width, bitmap->Height);
        fBitmap.Pixels = QList<quint32>(bitmap->Pixels, bitmap->Pixels + bitmap->Width * bitmap->Height);
    }
}

TZRVPlugIn::~TZRVPlugIn() = default;

void TZRVPlugIn::DoClick() {
    if (fOptions.OnClick)
        fOptions.OnClick();
}

QKeyCombination TZRVPlugIn::ShortCutKey() const {
    // ShortCut 0x4041 gives code 'A' with Ctrl, so Ctrl+A; 0x2071 gives F2 with Shift. Lower-case
    // letters fall through to no key.
    const int code = fOptions.ShortCut & 0xFF;
    Qt::Key key = Qt::Key_unknown;
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        key = Qt::Key(code); // Qt's codes of letters and digits are their ASCII codes
    else if (code >= int(ZRV_KEY_F1) && code < int(ZRV_KEY_F1) + c_FunctionKeys)
        key = Qt::Key(Qt::Key_F1 + (code - int(ZRV_KEY_F1)));
    if (key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers modifiers;
    for (const auto& [bit, modifier] : c_ShortCutModifiers)
        if (fOptions.ShortCut & bit)
            modifiers |= modifier;
    return QKeyCombination(modifiers, key);
}

// =============================================================================================

TZRVDefClientCfgPlugIn::TZRVDefClientCfgPlugIn(const QString& aFileName, QObject* aOwner)
    : QObject(aOwner), fHandle(LoadLibrary(aFileName, u"Unable to load DLL"_s)),
      fCreate(
          Resolve<TZRVCreatePlugInProc>(fHandle, "CreatePlugIn", u"That is not an i-DefClientCfgPlugIn"_s)) {
    // fPlugIn starts null, so a plug-in that stores nothing fails the check below.
    fCreate(&fPlugIn);
    const IZRVDefClientCfgPlugInVtbl* calls = fPlugIn ? fPlugIn->Vtbl : nullptr;
    // Every slot is required up front, so later calls through the table need no null tests.
    if (!calls || !calls->AddRef || !calls->Release || !calls->GetVersion || !calls->GetCaption ||
        !calls->GetDefaultConfig || !calls->SetDefaultConfig) {
        // The object is released before raising because the destructor does not run for a
        // constructor that throws; fHandle then unloads the library.
        if (calls && calls->Release)
            calls->Release(fPlugIn);
        throw EZRVError(u"That is not an i-DefClientCfgPlugIn"_s);
    }
}

TZRVDefClientCfgPlugIn::~TZRVDefClientCfgPlugIn() {
    // The constructor guarantees a complete object here. fHandle is destroyed only after this
    // body, so Release runs while the library is still loaded.
    fPlugIn->Vtbl->Release(fPlugIn);
}

// =============================================================================================

std::vector<TZRVPlugIn*> LoadPlugIns(const QString& aFolder, QObject* aOwner, TZRVErrorLogger* aLogger) {
    std::vector<TZRVPlugIn*> plugIns;
    // Plain files only, sorted by name, which fixes the order of the menu items.
    const QFileInfoList files = QDir(aFolder).entryInfoList({c_PlugInFilePattern}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        try {
            // aOwner becomes the Qt parent; the vector only lists the pointers.
            plugIns.push_back(new TZRVPlugIn(aOwner, file.absoluteFilePath()));
        } catch (const EZRVError& e) {
            LogErrorTo(aLogger, e.Message(), u"ZRVPlugIn"_s, u"LoadPlugIns"_s, u"LOG-CONTINUE"_s);
        }
    }
    return plugIns;
}

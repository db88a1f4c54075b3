/*
 * Keeps the program's language and its installed translators in one process-wide state. InitReg
 * picks the language from a registry value, or else the source language. SwitchToExt loads the
 * program's translation for the new language before it removes the current translators, then
 * installs Qt's and the program's new ones. Language and Locale read that state back.
 */
#include "KLocalizerOnFly.h"

#include "ZRVRegistry.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

// The program's compiled translations, embedded at build time.
const QString c_DefaultLangDir = QStringLiteral(":/translations");
// Program translations are looked up as this prefix, an underscore and the lower-cased language,
// e.g. "FR" loads "zrvclient_fr" from the language directory.
const QString c_FilePrefix = QStringLiteral("zrvclient");

struct TState {
    QString LangDir = c_DefaultLangDir;
    QString Language = TKLocalizerOnFly::SourceLanguage();
    // The program's own texts, and Qt's (the buttons of its dialogs).
    std::unique_ptr<QTranslator> Program;
    std::unique_ptr<QTranslator> Qt;
};

TState& State() {
    static TState state;
    return state;
}

// The translator is removed from the application before it is deleted, so that the application
// never keeps a pointer to a freed translator.
void Uninstall(std::unique_ptr<QTranslator>& aTranslator) {
    if (aTranslator)
        QCoreApplication::removeTranslator(aTranslator.get());
    aTranslator.reset();
}

// Qt's own translation of its dialogs for aLanguage, when the system has it.
std::unique_ptr<QTranslator> QtTranslator(const QString& aLanguage) {
    auto translator = std::make_unique<QTranslator>();
    // No qtbase file for the language gives nullptr, and SwitchToExt then installs only the
    // program's translator.
    if (!translator->load(QStringLiteral("qtbase_") + aLanguage,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

} // namespace

void TKLocalizerOnFly::InitReg(const QString& ARegKey, const QString& ALangDir) {
    TState& state = State();
    state.LangDir = ALangDir.isEmpty() ? c_DefaultLangDir : ALangDir;
    QString language = SourceLanguage();
    if (!ARegKey.isEmpty()) {
        TZRVRegistry reg;
        if (reg.OpenKeyReadOnly(ARegKey) && reg.ValueExists(QStringLiteral("Language")))
            language = reg.ReadString(QStringLiteral("Language"));
    }
    // A stored language without a translation file falls back to the source language.
    if (!SwitchToExt(language))
        SwitchToExt(SourceLanguage());
}

bool TKLocalizerOnFly::SwitchToExt(const QString& aLanguage) {
    TState& state = State();
    const QString language = aLanguage.toLower();
    std::unique_ptr<QTranslator> program;
    if (language != SourceLanguage()) {
        program = std::make_unique<QTranslator>();
        // A missing file returns false before anything is uninstalled, so the current language
        // stays in effect.
        if (!program->load(c_FilePrefix + u'_' + language, state.LangDir))
            return false;
    }
    Uninstall(state.Program);
    Uninstall(state.Qt);
    state.Language = language;
    // Qt's translation first, so that the program's own texts win where both translate one.
    state.Qt = QtTranslator(language);
    if (state.Qt)
        QCoreApplication::installTranslator(state.Qt.get());
    state.Program = std::move(program);
    if (state.Program)
        QCoreApplication::installTranslator(state.Program.get());
    return true;
}

QString TKLocalizerOnFly::Language() {
    return State().Language;
}

QLocale TKLocalizerOnFly::Locale() {
    return QLocale(Language());
}

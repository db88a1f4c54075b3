// The language buttons: English leaves no French text of the program on any form, and French
// comes back exactly as it was.

#include "ClientTestFixture.h"

#include "ConfigForm.h"
#include "KLocalizerOnFly.h"
#include "LocalAccountsForm.h"
#include "SendMessageForm.h"
#include "SetupClientConnectionForm.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QXmlStreamReader>

using namespace zrvtest;

namespace {

// The program's French texts whose English translation differs, mnemonics taken out.
QStringList TranslatedSources() {
    // Reads the translation file at ZRV_TRANSLATION_SOURCE. If it cannot be opened, the list comes
    // back empty, and the test's check for more than 100 entries stops it.
    QFile file(QStringLiteral(ZRV_TRANSLATION_SOURCE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QStringList sources;
    QString source;
    // readNextStartElement goes down into elements. When it returns false at an end element, the
    // loop goes on until atEnd, and the last branch steps past that token.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QStringLiteral("source")) {
            // Each source is remembered until the translation element that follows it within the
            // same message.
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isStartElement() && xml.name() == QStringLiteral("translation")) {
            // A source whose translation reads the same is left out, since finding it on a form in
            // English would be no fault. For example, a source of "OK" translated as "OK" is
            // dropped.
            if (xml.readElementText(QXmlStreamReader::IncludeChildElements) != source)
                sources << QString(source).remove(u'&');
        } else if (!xml.isStartElement()) {
            xml.readNext();
        }
    }
    return sources;
}

// Every text a widget of these windows shows, named by where it is.
QStringList Texts(const QList<QWidget*>& aWindows) {
    QStringList texts;
    // Empty texts are skipped. Each entry reads "objectName.what: text", for example
    // "ButtonOk.text: &Valider". The text itself is cut back out after the first ": ".
    const auto add = [&texts](const QObject* aOwner, const QString& aWhat, const QString& aText) {
        if (!aText.isEmpty())
            texts << aOwner->objectName() + u'.' + aWhat + QStringLiteral(": ") + aText;
    };
    for (QWidget* window : aWindows) {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // The window itself is added because findChildren returns only its descendants, and its
        // own title is needed too.
        widgets.prepend(window);
        for (const QWidget* w : widgets) {
            add(w, QStringLiteral("title"), w->windowTitle());
            add(w, QStringLiteral("hint"), w->toolTip());
            if (const auto* label = qobject_cast<const QLabel*>(w))
                add(w, QStringLiteral("text"), label->text());
            if (const auto* button = qobject_cast<const QAbstractButton*>(w))
                add(w, QStringLiteral("text"), button->text());
            if (const auto* group = qobject_cast<const QGroupBox*>(w))
                add(w, QStringLiteral("title"), group->title());
            if (const auto* edit = qobject_cast<const QLineEdit*>(w))
                add(w, QStringLiteral("placeholder"), edit->placeholderText());
            if (const auto* tabs = qobject_cast<const QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    add(w, QStringLiteral("tab%1").arg(i), tabs->tabText(i));
            if (const auto* list = qobject_cast<const QComboBox*>(w))
                for (int i = 0; i < list->count(); ++i)
                    add(w, QStringLiteral("item%1").arg(i), list->itemText(i));
        }
        // Actions are not widgets, so they are collected separately from the widget walk.
        for (const QAction* action : window->findChildren<QAction*>())
            add(action, QStringLiteral("action"), action->text());
    }
    return texts;
}

// The French texts of the program a widget text still shows: the whole text, or a long one inside.
QStringList FrenchLeft(const QStringList& aTexts, const QStringList& aSources) {
    QStringList left;
    for (const QString& entry : aTexts) {
        // Keeps what follows the first ": ". "ButtonOk.text: &Valider" gives "Valider".
        const QString text = entry.mid(entry.indexOf(QStringLiteral(": ")) + 2).remove(u'&');
        for (const QString& source : aSources) {
            // Keeps the part of the source before its first '%' placeholder. With no '%', indexOf
            // gives -1, and left(-1) keeps the whole source. "Il reste %1 minutes" gives "Il
            // reste", which has 8 characters. That is under 12, so it matches only as a whole
            // text. Longer fixed parts are also found inside texts that were filled in.
            const QString fixed = source.left(source.indexOf(u'%')).trimmed();
            if (text == source || (fixed.size() >= 12 && text.contains(fixed)))
                left << entry + QStringLiteral("  <- ") + source;
        }
    }
    return left;
}

using Languages = ClientTest;

TEST_F(Languages, EnglishLeavesNoFrenchTextAndFrenchComesBackExactly) {
    const QStringList sources = TranslatedSources();
    // This guards against an empty or unread translation file, which would make the English check
    // below pass with nothing to compare.
    ASSERT_GT(sources.size(), 100);
    StartServer();
    AddTicket(QStringLiteral("TICKET20"), 3600);
    StartClient();
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(LoginTicket(QStringLiteral("TICKET20")));
    // The status line is cleared so its passing message takes no part in either walk. Otherwise
    // the French and restored lists could differ for reasons other than language.
    Child<QLabel>(Lock(), "LabelInfos")->clear();
    const QList<QWidget*> forms = {
        &Main(),
        &Credit(),
        &Bar(),
        &Lock(),
        TfrmLocalAccounts::Execute(&Main(), Main().ZRVErrorLogger),
        TfrmSendMessage::Show(Main().ZRVClientConnection, &Main()),
        TfrmSetupClientConnection::SetupClientConnection(&Main(), Main().ZRVErrorLogger),
        TfrmConfig::Execute(&Main(), Main().ZRVErrorLogger)};
    const QStringList french = Texts(forms);
    // The walk sees the forms' texts, French ones among them.
    ASSERT_FALSE(FrenchLeft(french, sources).isEmpty());

    Click(Child<QToolButton>(Lock(), "sb_english"));
    // The forms hear of the new language through the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(TKLocalizerOnFly::Language(), QStringLiteral("en"));
    const QStringList english = Texts(forms);
    // Comparing with an empty list makes a failure print every widget text that kept its French,
    // next to the source it matched.
    EXPECT_EQ(FrenchLeft(english, sources), QStringList());
    EXPECT_EQ(Child<QPushButton>(Lock(), "ButtonOpenTicket")->text(), QStringLiteral("&Log in"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelUserType")->text(), QStringLiteral("User ticket"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelHourFormula")->text(),
              QStringLiteral("Valid from Monday 0 h to Sunday 23 h"));
    EXPECT_EQ(Child<QLabel>(Lock(), "LabelExpireDate")->text(), QStringLiteral("Friday, August 19, 2011"));
    EXPECT_TRUE(Child<QLabel>(Lock(), "LabelDateTime")->text().contains(QStringLiteral("Jul")))
        << Child<QLabel>(Lock(), "LabelDateTime")->text().toStdString();
    EXPECT_EQ(Child<QComboBox>(Lock(), "ComboBoxSex")->itemText(2), QStringLiteral("Female"));
    // forms[5] is the message form opened by TfrmSendMessage::Show in the list above.
    EXPECT_EQ(forms[5]->findChild<QLabel*>(QStringLiteral("LabelDestinater"))->text(),
              QStringLiteral("THE EMPLOYEE AT THE SERVER"));

    Click(Child<QToolButton>(Lock(), "sb_french"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(TKLocalizerOnFly::Language(), QStringLiteral("fr"));
    // The whole list must match the first walk entry for entry, in order, so every text is back
    // exactly.
    EXPECT_EQ(Texts(forms), french);
}

TEST_F(Languages, ALanguageWithoutTranslationChangesNothing) {
    StartClient();
    // SwitchToExt reports false for a language with no translation. The language then stays "fr",
    // and the lock screen keeps its French button text.
    EXPECT_FALSE(TKLocalizerOnFly::SwitchToExt(QStringLiteral("de")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(TKLocalizerOnFly::Language(), QStringLiteral("fr"));
    EXPECT_EQ(Child<QPushButton>(Lock(), "ButtonOpenTicket")->text(), QStringLiteral("&Connection"));
}

} // namespace

// Qt's own dialogs in the language of the locale: message box buttons and the file dialog.
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <memory>

namespace zel {
namespace {

// The catalog installed for one case, taken out again afterwards so the next case starts from English.
struct Installed {
    QTranslator* translator;
    explicit Installed(QTranslator* t) : translator(t) {}
    ~Installed() {
        if (translator) QCoreApplication::removeTranslator(translator);
        delete translator;
    }
};

struct DialogTexts {
    QString yes, no, look_in, file_name, save, cancel;
};

DialogTexts shown_texts() {
    DialogTexts t;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Löschen"), QStringLiteral("Wirklich löschen ?"),
                    QMessageBox::Yes | QMessageBox::No);
    t.yes = box.button(QMessageBox::Yes)->text();
    t.no = box.button(QMessageBox::No)->text();
    // The widget dialog is what Qt shows where the desktop offers no file dialog of its own.
    QFileDialog dialog(nullptr, QStringLiteral("Speichern"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    t.look_in = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
    t.file_name = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text();
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    t.save = buttons->button(QDialogButtonBox::Save)->text();
    t.cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    return t;
}

struct LocaleCase {
    const char* name;
    QLocale locale;
    bool catalog;
    DialogTexts texts;
};
void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.name;
}

class QtTranslations : public testing::TestWithParam<LocaleCase> {};

TEST_P(QtTranslations, DialogsSpeakTheLocalesLanguage) {
    const LocaleCase& c = GetParam();
    Installed installed(install_qt_translations(c.locale));
    ASSERT_EQ(installed.translator != nullptr, c.catalog) << "is qt6-translations-l10n installed?";
    const DialogTexts t = shown_texts();
    EXPECT_EQ(t.yes, c.texts.yes);
    EXPECT_EQ(t.no, c.texts.no);
    EXPECT_EQ(t.look_in, c.texts.look_in);
    EXPECT_EQ(t.file_name, c.texts.file_name);
    EXPECT_EQ(t.save, c.texts.save);
    EXPECT_EQ(t.cancel, c.texts.cancel);
}

const DialogTexts kEnglish{"&Yes", "&No", "Look in:", "File &name:", "&Save", "Cancel"};
const DialogTexts kGerman{"&Ja", "&Nein", "Suchen in:", "Datei&name:", "S&peichern", "Abbrechen"};

INSTANTIATE_TEST_SUITE_P(
    Locale, QtTranslations,
    testing::Values(LocaleCase{"German", QLocale(QLocale::German, QLocale::Germany), true, kGerman},
                    LocaleCase{"Austrian", QLocale(QLocale::German, QLocale::Austria), true, kGerman},
                    LocaleCase{"C", QLocale::c(), false, kEnglish}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return info.param.name; });

// Without arguments the catalog follows the system locale. The suite runs this once more with LANG=de_DE.UTF-8
// (ZEL08_TEST_UI_LANGUAGE=de), as a German desktop starts the recorder.
TEST(QtTranslationsSystem, FollowsTheSystemLocale) {
    const QString system = QLocale::system().name();
    ASSERT_TRUE(system.startsWith(qEnvironmentVariable("ZEL08_TEST_UI_LANGUAGE"))) << system.toStdString();
    const bool german = QLocale::system().language() == QLocale::German;
    Installed installed(install_qt_translations());
    const DialogTexts t = shown_texts();
    EXPECT_EQ(t.yes, german ? kGerman.yes : kEnglish.yes);
    EXPECT_EQ(t.file_name, german ? kGerman.file_name : kEnglish.file_name);
}

} // namespace
} // namespace zel

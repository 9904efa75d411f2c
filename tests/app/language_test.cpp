// Language files: the captions of the four windows, and the shipped English and Dutch files.
#include "app/application.h"
#include "app/chanels.h"
#include "chart/set_tol.h"
#include "device/sel_if.h"
#include "platform/inifile.h"
#include "platform/qt_translations.h"
#include "platform/textfile.h"
#include "support/fixtures.h"
#include "ui/strload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zel {
namespace {

// Points into the source tree; Recorder copies this tree into each scratch folder, so tests that
// load or overwrite language files never touch the shipped ones.
const QString kShipped = QStringLiteral(ZEL08_SOURCE_DIR "/examples/language");

// Mirrors every file below from into to, keeping relative paths: from ".../language" and file
// ".../language/English/recmain1.ini" give to + "/English/recmain1.ini". Parent folders are made
// first because QFile::copy does not create them, and a failed copy is ignored.
void copy_tree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// A recorder started in a scratch folder with the given LANGUAGE, its start-up tick not yet run. Qt's German
// catalog is installed as on a German desktop: the captions must still be the language files' own.
struct Recorder {
    // A member initialiser, so the German catalog is active before app is built in the constructor
    // body; it is null when the catalog cannot be loaded, which TranslatesTheFourWindows checks.
    QTranslator* qt_german = install_qt_translations(QLocale(QLocale::German, QLocale::Germany));
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    // Built last, after the folder, prompts and clock that its Seams refer to.
    std::unique_ptr<Zel08App> app;

    // prepare writes what the folder holds beyond the settings before the recorder starts.
    explicit Recorder(int language, bool shipped_files = true,
                      const std::function<void(test::ScratchDir&)>& prepare = {}) {
        // Shipped files go in before zel08.ini and before prepare, so prepare can overwrite a
        // shipped file, as HandEditedFiles does with recmain1.ini.
        if (shipped_files) copy_tree(kShipped, scratch.file(QStringLiteral("language")));
        // Language 2, for example, gives the file "[Parameter]\r\nLANGUAGE=2\r\n".
        scratch.write(QStringLiteral("zel08.ini"),
                      QStringLiteral("[Parameter]\r\nLANGUAGE=%1\r\n").arg(language).toLatin1());
        if (prepare) prepare(scratch);
        app = std::make_unique<Zel08App>(Seams{prompts, clock, scratch.path()});
        // Stopping the start-up tick leaves the German design texts in place until a test calls
        // language_setup itself.
        form().Timer1->stop();
    }
    ~Recorder() {
        // The app goes before the translator is removed and deleted, so no window outlives the
        // catalog installed for it.
        app.reset();
        QCoreApplication::removeTranslator(qt_german);
        delete qt_german;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    TForm1& form() { return app->form(); }
    Zel08Windows& windows() { return app->windows; }
    // Channels are counted from 1, so index i runs 1..kChannels and element 0 of the result is
    // channel 1.
    QStringList checks() {
        QStringList out;
        for (int i = 1; i <= kChannels; ++i)
            out.append(form().channel_check[i]->text());
        return out;
    }
    // Same order as LanguageCase::titles: channels, interface chooser, scaling.
    QStringList titles() {
        return {windows().Kanaele->windowTitle(), windows().SelIfDlg->windowTitle(),
                windows().set_toleranz->windowTitle()};
    }
};

// numbered("Kanal") gives "Kanal 1", "Kanal 2", and so on up to kChannels, the shape the check
// boxes take after set-up.
QStringList numbered(const QString& word) {
    QStringList out;
    for (int i = 1; i <= kChannels; ++i)
        out.append(word + u' ' + QString::number(i));
    return out;
}

// An empty language_dir marks a case with no language folder, in which the window titles must stay
// as they were and titles is left empty.
struct LanguageCase {
    const char* name;
    int language;
    QString check_word;
    QStringList titles; // channels, interface chooser, scaling
    QString inspector_label;
    QString language_dir;
};
// Lets gtest print the case name in failure messages instead of the raw struct.
void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

class LanguageSetup : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageSetup, TranslatesTheFourWindows) {
    const LanguageCase& c = GetParam();
    Recorder r(c.language);
    ASSERT_NE(r.qt_german, nullptr) << "is qt6-translations-l10n installed?";
    const QStringList titles_before = r.titles();
    r.form().language_setup();
    EXPECT_EQ(r.checks(), numbered(c.check_word));
    // For German cases c.titles is empty, so the comparison is against the titles read before
    // set-up.
    EXPECT_EQ(r.titles(), c.language_dir.isEmpty() ? titles_before : c.titles);
    EXPECT_EQ(r.form().findChild<QLabel*>(QStringLiteral("Label9"))->text(), c.inspector_label);
    EXPECT_EQ(r.form().main_state.language_dir, c.language_dir);
    // The channel colours must not depend on the language; design[i - 1] matches channel i because
    // channels start at 1.
    const QColor design[] = {
        Qt::red,           Qt::blue, QColor(0, 128, 64), Qt::yellow, QColor(128, 0, 128), Qt::cyan, QColor(255, 128, 0),
        QColor(0, 255, 64)};
    for (int i = 1; i <= kChannels; ++i)
        EXPECT_EQ(r.form().channel_colour[i], design[i - 1]) << i;
}

// LANGUAGE=7 names no known language and must behave like 0; language_dir values keep the
// backslash form the recorder stores.
INSTANTIATE_TEST_SUITE_P(Language, LanguageSetup,
                         testing::Values(LanguageCase{"German", 0, "Kanal", {}, "Prüfer", ""},
                                         LanguageCase{"UnknownStaysGerman", 7, "Kanal", {}, "Prüfer", ""},
                                         LanguageCase{"English",
                                                      1,
                                                      "Channel",
                                                      {"Channels", "Select interface", "Scaling"},
                                                      "Inspector",
                                                      ".\\language\\English\\"},
                                         LanguageCase{"Dutch",
                                                      2,
                                                      "Kanaal",
                                                      {"Kanalen", "Interface selecteren", "Schaal"},
                                                      "Controleur",
                                                      ".\\language\\Dutch\\"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

TEST(Language, MissingFilesKeepGermanTexts) {
    // Without the shipped files an English setting finds nothing to read, and every caption, title
    // and button keeps its German text.
    Recorder r(1, /*shipped_files=*/false);
    r.form().language_setup();
    EXPECT_EQ(r.checks(), numbered(QStringLiteral("Kanal")));
    EXPECT_EQ(r.titles(), QStringList({"Kanäle", "Auswahl Interface", "Skalierung"}));
    EXPECT_EQ(r.form().BitBtn2->text(), "&Beenden");
}

// The file holds only items 0 to 2 of lb1Items: those become the window titles, while the check
// boxes (item 4) and item 8 fall back to German.
TEST(Language, ShortCaptionListKeepsGermanWhereItemsAreMissing) {
    Recorder r(1, false);
    QDir().mkpath(QStringLiteral("language/English"));
    r.scratch.write(QStringLiteral("language/English/recmain1.ini"),
                    "[lb1Items]\r\nItems0=Channels\r\nItems1=Select interface\r\nItems2=Scaling\r\n");
    r.form().language_setup();
    EXPECT_EQ(r.titles(), QStringList({"Channels", "Select interface", "Scaling"}));
    EXPECT_EQ(r.checks(), numbered(QStringLiteral("Kanal")));
    EXPECT_EQ(r.form().caption_list(8), "Wirklich löschen");
}

TEST(Language, CheckBoxesFollowItemFour) {
    Recorder r(2, false);
    // Folder and file are written in a different case from the shipped names, so the lookup must
    // ignore case; the keys a to e show that items are taken by order, not by key name.
    QDir().mkpath(QStringLiteral("LANGUAGE/dutch"));
    r.scratch.write(QStringLiteral("LANGUAGE/dutch/RecMain1.INI"),
                    "[lb1Items]\r\na=\r\nb=\r\nc=\r\nd=\r\ne=Channel\r\n");
    r.form().language_setup();
    // The fifth entry, "e", feeds the check box word, and it is used as written even with Dutch
    // selected.
    EXPECT_EQ(r.checks(), numbered(QStringLiteral("Channel")));
}

// The inspector list and the language files are edited by hand, on Linux often in UTF-8: a byte-order mark or
// valid UTF-8 with umlauts makes them UTF-8, anything else stays Windows-1252.
struct HandEditedCase {
    const char* name;
    QByteArray inspectors;
    QByteArray captions; // of the main window, English
};
void PrintTo(const HandEditedCase& c, std::ostream* os) {
    *os << c.name;
}

class HandEditedFiles : public testing::TestWithParam<HandEditedCase> {};

TEST_P(HandEditedFiles, ReadAsTheirEditorSavedThem) {
    const HandEditedCase& c = GetParam();
    // Runs after the shipped tree is copied, so the hand-edited recmain1.ini replaces the shipped
    // English one.
    Recorder r(1, true, [&](test::ScratchDir& dir) {
        dir.write(QStringLiteral("PRUEFER.TXT"), c.inspectors);
        dir.write(QStringLiteral("language/English/recmain1.ini"), c.captions);
    });
    const QStringList want = {QStringLiteral("Anna Müller"), QStringLiteral("Jörg Weiß")};
    auto items = [&] {
        QStringList out;
        for (int i = 0; i < r.form().Combo1->count(); ++i)
            out.append(r.form().Combo1->itemText(i));
        return out;
    };
    // The inspector list is read at start and read again by language_setup; both reads must decode
    // the same way.
    EXPECT_EQ(items(), want) << "at start";
    r.form().language_setup();
    EXPECT_EQ(items(), want) << "after the language set-up";
    const auto* label = r.form().findChild<QLabel*>(QStringLiteral("Label9"));
    ASSERT_NE(label, nullptr);
    // The label comes from the hand-edited captions, so each encoding must yield the same umlaut.
    EXPECT_EQ(label->text(), QStringLiteral("Prüfer"));
}

INSTANTIATE_TEST_SUITE_P(Language, HandEditedFiles,
                         testing::Values(HandEditedCase{"Utf8", "Anna M\xc3\xbcller\r\nJ\xc3\xb6rg Wei\xc3\x9f\r\n",
                                                        "[Label9]\r\nCaption=Pr\xc3\xbc"
                                                        "fer\r\n"},
                                         HandEditedCase{"Utf8WithByteOrderMark",
                                                        "\xef\xbb\xbf"
                                                        "Anna M\xc3\xbcller\nJ\xc3\xb6rg Wei\xc3\x9f",
                                                        "\xef\xbb\xbf[Label9]\nCaption=Pr\xc3\xbc"
                                                        "fer\n"},
                                         HandEditedCase{"Windows1252", "Anna M\xfcller\r\nJ\xf6rg Wei\xdf\r\n",
                                                        "[Label9]\r\nCaption=Pr\xfc"
                                                        "fer\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pruefer.TXT is written after the recorder is built, so only the list read by language_setup can
// pick it up.
TEST(Language, InspectorListFoundWhateverItsCase) {
    for (int language : {0, 1}) {
        Recorder r(language);
        r.scratch.write(QStringLiteral("Pruefer.TXT"), "Meier\r\nSchulz\r\n");
        r.form().language_setup();
        QStringList items;
        for (int i = 0; i < r.form().Combo1->count(); ++i)
            items.append(r.form().Combo1->itemText(i));
        if (language == 0) {
            // German reads no inspector list at all, even when the file exists.
            EXPECT_TRUE(items.isEmpty()) << "read only with a translated language";
        } else {
            EXPECT_EQ(items, QStringList({"Meier", "Schulz"}));
            // A filled list selects its first name.
            EXPECT_EQ(r.form().Combo1->currentIndex(), 0);
        }
    }
}

// Texts that change at run time or are names in any language: nothing to translate.
const QSet<QString> kRuntimeTexts = {"----", "-", "x", "MAX187/KW60"};

// Words that read the same in the translation.
const QSet<QString> kSameIn[] = {
    {},
    {"OK", "Interval", "Interval [x 0.1 s]", "&Record", "min", "Request", "Time-out"},
    {"OK", "Interval", "min", "Time-out"},
};

struct FileKey {
    QString section;
    QString key;
};

// Section and key names as they stand in an ini file.
QList<FileKey> file_keys(const QString& path) {
    QList<FileKey> out;
    QString section;
    // A missing or unreadable file gives no keys rather than an error.
    for (const QString& raw : read_text_lines(path).value_or(QStringList())) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        // "[ lb1Items ]" gives "lb1Items"; keys before any section line get an empty section name.
        if (line.startsWith(u'['))
            section = line.mid(1, line.indexOf(u']') - 1).trimmed();
        else if (line.contains(u'='))
            out.append({section, line.left(line.indexOf(u'=')).trimmed()});
    }
    return out;
}

// Section and key names are compared without case, as in the case-insensitive lookups above.
bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct ShippedCase {
    int language;
    const char* file;
};
void PrintTo(const ShippedCase& c, std::ostream* os) {
    *os << c.language << " " << c.file;
}

class ShippedFile : public testing::TestWithParam<ShippedCase> {};

// Every text of the window is in the file and comes out translated; every key of the file names a property
// of a control that exists.
TEST_P(ShippedFile, TranslatesEveryTextOfItsWindow) {
    const auto [language, file] = GetParam();
    Recorder r(language);
    const QString dir = language == 1 ? QStringLiteral("English") : QStringLiteral("Dutch");
    const QString path = r.scratch.file(QStringLiteral("language/%1/%2").arg(dir, QLatin1String(file)));
    ASSERT_TRUE(QFile::exists(path));
    const QString name = QLatin1String(file);
    // Picks the window whose loader reads this file; any name not matched, here scale1.ini, goes
    // to the scaling window.
    TStringLoader* loader = name == u"recmain1.ini"   ? r.form().StringLoader1
                            : name == u"selif1.ini"   ? r.windows().SelIfDlg->StringLoader1
                            : name == u"channel1.ini" ? r.windows().Kanaele->StringLoader1
                                                      : r.windows().set_toleranz->StringLoader1;
    // Taken before loading, these are the German design texts the translation is checked against.
    const auto before = loader->texts();
    const QList<FileKey> keys = file_keys(path);

    for (const FileKey& k : keys) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const TStringLoader::Slot& s) {
            // A list slot matches its whole section, because a list's keys name items, not
            // properties.
            return same(s.section, k.section) && (s.list || same(s.key, k.key));
        });
        EXPECT_TRUE(known) << "[" << qPrintable(k.section) << "] " << qPrintable(k.key);
    }

    loader->IniFileName = path;
    ASSERT_TRUE(loader->Load());
    const auto after = loader->texts();
    // Loading may change values but not the slot layout, so index i pairs the same slot before and
    // after.
    ASSERT_EQ(before.size(), after.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const TStringLoader::Slot& b = before[i];
        // Operator input and lists the recorder fills itself (inspectors, history, interfaces) stay as they are.
        const bool runtime = b.list ? b.section != u"lb1Items" : b.key == u"Text";
        const bool in_file = std::any_of(keys.begin(), keys.end(), [&](const FileKey& k) {
            return same(k.section, b.section) && (b.list || same(k.key, b.key));
        });
        for (qsizetype j = 0; j < b.values.size(); ++j) {
            const QString& german = b.values[j];
            if (german.isEmpty() || runtime || kRuntimeTexts.contains(german)) continue;
            const QString where = b.section + u'.' + b.key + u' ' + german;
            EXPECT_TRUE(in_file) << qPrintable(where);
            // ASSERT stops here, because indexing after[i].values[j] past its end would be out of
            // range.
            ASSERT_LT(j, after[i].values.size()) << qPrintable(where);
            // kSameIn is indexed by language number, and entry 0 is empty because German is never
            // compared against itself.
            if (!kSameIn[language].contains(german)) {
                EXPECT_NE(after[i].values[j], german) << qPrintable(where);
            }
        }
    }
}

// A translated list stands in for the German one item by item: the recorder picks items by position and adds
// its own punctuation (item 8 becomes a question with " ?"), so each item keeps the count, the place and the
// punctuation of its German counterpart.
TEST_P(ShippedFile, ListsMatchTheGermanItemsOneForOne) {
    const auto [language, file] = GetParam();
    Recorder r(language);
    const QString dir = language == 1 ? QStringLiteral("English") : QStringLiteral("Dutch");
    const QString path = r.scratch.file(QStringLiteral("language/%1/%2").arg(dir, QLatin1String(file)));
    QList<TStringLoader::Slot> german;
    for (TStringLoader* loader : {r.form().StringLoader1, r.windows().SelIfDlg->StringLoader1,
                                  r.windows().Kanaele->StringLoader1, r.windows().set_toleranz->StringLoader1})
        for (const TStringLoader::Slot& s : loader->texts())
            if (s.list) german.append(s);
    const IniFile shipped = IniFile::load(path);
    // Returns the trailing run of punctuation and spaces: "Interval [x 0.1 s]" gives "]", a text
    // ending in a letter gives "".
    auto ending = [](const QString& t) {
        QString tail;
        for (qsizetype i = t.size() - 1; i >= 0 && (t[i].isPunct() || t[i].isSpace()); --i)
            tail.prepend(t[i]);
        return tail;
    };
    int lists = 0;
    for (const TStringLoader::Slot& g : german) {
        // Only lists the file translates are checked, and lists counts them for the check at the
        // end.
        if (!shipped.has_section(g.section)) continue;
        ++lists;
        const QStringList items = shipped.values(g.section);
        const QString where = QStringLiteral("%1 [%2]").arg(QLatin1String(file), g.section);
        ASSERT_EQ(items.size(), g.values.size()) << qPrintable(where);
        for (qsizetype j = 0; j < items.size(); ++j) {
            const QString item = QStringLiteral("%1 item %2: %3").arg(where).arg(j).arg(items[j]);
            // An empty German position must stay empty, and a filled one must stay filled.
            EXPECT_EQ(items[j].isEmpty(), g.values[j].isEmpty()) << qPrintable(item);
            EXPECT_EQ(ending(items[j]), ending(g.values[j])) << qPrintable(item);
            // Leading or trailing spaces would double the punctuation the recorder adds.
            EXPECT_EQ(items[j].trimmed(), items[j]) << qPrintable(item);
            // An item that is another position's German text shows a list out of order.
            for (qsizetype k = 0; k < g.values.size(); ++k)
                if (k != j) {
                    EXPECT_NE(items[j], g.values[k]) << qPrintable(item);
                }
        }
    }
    // The main window's caption list is the one list the files translate.
    EXPECT_EQ(lists, QLatin1String(file) == u"recmain1.ini" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Language, ShippedFile,
                         testing::Values(ShippedCase{1, "recmain1.ini"}, ShippedCase{1, "selif1.ini"},
                                         ShippedCase{1, "channel1.ini"}, ShippedCase{1, "scale1.ini"},
                                         ShippedCase{2, "recmain1.ini"}, ShippedCase{2, "selif1.ini"},
                                         ShippedCase{2, "channel1.ini"}, ShippedCase{2, "scale1.ini"}),
                         [](const testing::TestParamInfo<ShippedCase>& info) {
                             QString n = QString::fromLatin1(info.param.file);
                             n.chop(4);
                             return (info.param.language == 1 ? "English_" : "Dutch_") + n.toStdString();
                         });

// Reads the source tree itself, not a copy.
TEST(Language, ShippedFilesAreWindows1252WithCrLf) {
    QDirIterator it(kShipped, {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ++files;
        // Every line feed must be part of a CRLF pair.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << qPrintable(f.fileName());
        EXPECT_TRUE(bytes.endsWith("\r\n")) << qPrintable(f.fileName());
        for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
            const auto lead = static_cast<uchar>(bytes[i]), next = static_cast<uchar>(bytes[i + 1]);
            // A byte 0xC2 or 0xC3 followed by a continuation byte is how UTF-8 writes characters
            // from U+0080 to U+00FF, umlauts among them; in Windows-1252 those characters take a
            // single byte.
            EXPECT_FALSE((lead == 0xC2 || lead == 0xC3) && next >= 0x80 && next < 0xC0)
                << "UTF-8 on disk: " << qPrintable(f.fileName());
        }
    }
    // Two languages with four windows each.
    EXPECT_EQ(files, 8);
}

// Mnemonics of one window must not collide once translated.
TEST(Language, MnemonicsStayUnique) {
    for (int language : {1, 2}) {
        Recorder r(language);
        r.form().language_setup();
        QSet<QChar> seen;
        for (const auto& s : r.form().StringLoader1->texts()) {
            // Only single captions carry mnemonics here; lists and other properties are skipped.
            if (s.list || s.key != u"Caption") continue;
            const QString& t = s.values.value(0);
            const qsizetype amp = t.indexOf(u'&');
            // A '&' at the very end marks no key.
            if (amp < 0 || amp + 1 >= t.size()) continue;
            // Lower-cased, so "&R" and "&r" count as the same key.
            const QChar key = t[amp + 1].toLower();
            EXPECT_FALSE(seen.contains(key)) << qPrintable(t);
            seen.insert(key);
        }
        // Exactly five distinct mnemonics must remain in each language.
        EXPECT_EQ(seen.size(), 5);
    }
}

// The whole main window written by Save comes back unchanged, the chart picture included.
TEST(Language, MainWindowSaveLoadsBackUnchanged) {
    Recorder r(1);
    r.form().language_setup();
    // Operator input typed after set-up, so the save also holds a value the language files never
    // set.
    r.form().Edit1->setText(QStringLiteral("Charge 42"));
    r.form().StringLoader1->IniFileName = r.scratch.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(r.form().StringLoader1->Save());
    const auto saved = r.form().StringLoader1->texts();

    // A German recorder loads the saved file, so any value that came back wrong would still show
    // its German text.
    Recorder fresh(0);
    fresh.form().StringLoader1->IniFileName = r.scratch.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(fresh.form().StringLoader1->Load());
    const auto loaded = fresh.form().StringLoader1->texts();
    ASSERT_EQ(saved.size(), loaded.size());
    for (qsizetype i = 0; i < saved.size(); ++i)
        EXPECT_EQ(saved[i].values, loaded[i].values) << qPrintable(saved[i].section);
    // Loading captions must not touch the chart picture: the pixel at (2, 5) stays black.
    EXPECT_EQ(fresh.form().chart_bitmap.pixel(2, 5), qRgb(0, 0, 0)); // the frame survives the captions
}

} // namespace
} // namespace zel

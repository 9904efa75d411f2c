// Tests of the caption loader.
#include "platform/cp1252.h"
#include "support/fixtures.h"
#include "ui/strload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zel {

// A component of our own that publishes its texts as properties, as a file dialog's settings would.
class TestFileDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Filter MEMBER Filter)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(QStringList History MEMBER History)
    Q_PROPERTY(QString lowercase MEMBER lowercase)
public:
    using QObject::QObject;
    // Published properties with default texts: Filter and History are in the test's file, FileName
    // is not and keeps its value, and lowercase is published but expected to be left alone.
    QString Filter = QStringLiteral("Bitmap (*.bmp)");
    QString FileName = QStringLiteral("kurve.bmp");
    QStringList History;
    QString lowercase = QStringLiteral("not a published text");
};

namespace {

// A small window with one control of each kind the loader knows, a control inside a group box, a picture,
// and a dialog of its own whose control shares a name with one of the window's.
struct Window {
    QWidget window;
    QLabel* Label1 = new QLabel(QStringLiteral("Prüfer"), &window);
    QPushButton* Button1 = new QPushButton(QStringLiteral("&Löschen"), &window);
    QCheckBox* CheckBox1 = new QCheckBox(QStringLiteral("Kanal 1"), &window);
    QGroupBox* GroupBox1 = new QGroupBox(QStringLiteral("Grenzwerte"), &window);
    QLabel* Label2 = new QLabel(QStringLiteral("UT"), GroupBox1);
    QLineEdit* Edit1 = new QLineEdit(QStringLiteral("Charge 7"), &window);
    QComboBox* Combo1 = new QComboBox(&window);
    QListWidget* lb1 = new QListWidget(&window);
    QPlainTextEdit* Memo1 = new QPlainTextEdit(QStringLiteral("eins\nzwei"), &window);
    QLabel* img1 = new QLabel(&window);
    // other is a dialog of its own, a separate window; its label is later named Label1 like the
    // main window's label, which the loader must keep apart.
    QDialog* other = new QDialog(&window);
    QLabel* other_label = new QLabel(QStringLiteral("fremd"), other);
    TStringLoader* loader = new TStringLoader(&window);

    Window() {
        auto name = [](QObject* o, const char* n) { o->setObjectName(QLatin1String(n)); };
        name(Label1, "Label1");
        name(Button1, "Button1");
        name(CheckBox1, "CheckBox1");
        name(GroupBox1, "GroupBox1");
        name(Label2, "Label2");
        name(Edit1, "Edit1");
        name(Combo1, "Combo1");
        name(lb1, "lb1");
        name(Memo1, "Memo1");
        name(img1, "img1");
        name(other, "other");
        name(other_label, "Label1");
        // Sized to its text once; the auto-size test expects the size to follow a new caption as
        // well.
        Label1->adjustSize();
        Combo1->setEditable(true);
        Combo1->addItems({QStringLiteral("Meier"), QStringLiteral("Schulz")});
        // Nine items, Text 0 to Text 8, the list kGermanItems expects whenever a list is left
        // unchanged.
        for (int i = 0; i < 9; ++i)
            lb1->addItem(QStringLiteral("Text %1").arg(i));
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        img1->setPixmap(picture);
    }

    QStringList items() const {
        QStringList out;
        for (int i = 0; i < lb1->count(); ++i)
            out.append(lb1->item(i)->text());
        return out;
    }

    // Writes the file, points the loader at it and loads, returning Load()'s result.
    bool load(const test::ScratchDir& dir, const QByteArray& file) {
        dir.write(QStringLiteral("lang.ini"), file);
        loader->IniFileName = dir.file(QStringLiteral("lang.ini"));
        return loader->Load();
    }
};

// Saved files hold one byte per character (the layout test expects ü as a single byte), so file
// text for the loader is encoded with to_cp1252.
QByteArray cp1252(const QString& text) {
    return to_cp1252(text);
}

// Bytes of a literal, NULs included.
template <std::size_t N> QByteArray bytes(const char (&s)[N]) {
    // N - 1 drops only the literal's closing NUL, so NULs inside it stay in the bytes.
    return QByteArray(s, N - 1);
}

struct LoadCase {
    const char* name;
    QByteArray file;
    std::function<void(const Window&)> check;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, AppliesFileToControls) {
    // Each row gets a fresh scratch folder and window, so no row sees another's texts.
    test::ScratchDir dir;
    Window w;
    ASSERT_TRUE(w.load(dir, GetParam().file));
    GetParam().check(w);
}

const QStringList kGermanItems = {"Text 0", "Text 1", "Text 2", "Text 3", "Text 4",
                                  "Text 5", "Text 6", "Text 7", "Text 8"};

INSTANTIATE_TEST_SUITE_P(
    StringLoader, LoadTest,
    testing::Values(
        LoadCase{"EveryKindOfText",
                 cp1252("[Label1]\r\nCaption=Inspector\r\n[Button1]\r\nCaption=&Clear\r\n[CheckBox1]\r\nCaption="
                        "Channel 1\r\n[GroupBox1]\r\nCaption=Limits\r\n[Label2]\r\nCaption=Lower\r\n[Edit1]\r\nText="
                        "Batch 7\r\n[Combo1]\r\nText=Smith\r\n"),
                 [](const Window& w) {
                     // Section names are object names; Caption sets the text of a label, button or
                     // check box and a group box's title, Text sets a line edit's text and an
                     // editable combo's current text, and Label2 inside the group box is reached
                     // too.
                     EXPECT_EQ(w.Label1->text(), "Inspector");
                     EXPECT_EQ(w.Button1->text(), "&Clear");
                     EXPECT_EQ(w.CheckBox1->text(), "Channel 1");
                     EXPECT_EQ(w.GroupBox1->title(), "Limits");
                     EXPECT_EQ(w.Label2->text(), "Lower");
                     EXPECT_EQ(w.Edit1->text(), "Batch 7");
                     EXPECT_EQ(w.Combo1->currentText(), "Smith");
                 }},
        LoadCase{"NamesIgnoreCase", "[LABEL1]\r\ncaption=Inspector\r\n[edit1]\r\nTEXT=x\r\n",
                 [](const Window& w) {
                     // Section and key names both match whatever their case.
                     EXPECT_EQ(w.Label1->text(), "Inspector");
                     EXPECT_EQ(w.Edit1->text(), "x");
                 }},
        LoadCase{"HintIsTheToolTip", "[Button1]\r\nHint=Clears the chart\r\n",
                 [](const Window& w) { EXPECT_EQ(w.Button1->toolTip(), "Clears the chart"); }},
        LoadCase{"MissingKeyKeepsText", "[Label1]\r\nHint=x\r\n",
                 [](const Window& w) { EXPECT_EQ(w.Label1->text(), "Prüfer"); }},
        LoadCase{"EmptyValueEmptiesText", "[Label1]\r\nCaption=\r\n",
                 [](const Window& w) { EXPECT_EQ(w.Label1->text(), ""); }},
        LoadCase{"NameKeyIsNeverRead", "[Label1]\r\nName=Label9\r\nCaption=a\r\n",
                 [](const Window& w) {
                     // A Name key never renames the control, and the Caption after it still
                     // applies.
                     EXPECT_EQ(w.Label1->objectName(), "Label1");
                     EXPECT_EQ(w.Label1->text(), "a");
                 }},
        LoadCase{"ListTakesValuesInFileOrder", "[lb1Items]\r\nzz=first\r\nItems0=second\r\nb=third\r\n",
                 [](const Window& w) {
                     // A nameItems section replaces the whole list with its values in file order
                     // whatever the keys are called; a section holding only a comment and a line
                     // without = leaves the items as they were instead of emptying them.
                     EXPECT_EQ(w.items(), QStringList({"first", "second", "third"}));
                 }},
        LoadCase{"ListSectionWithoutKeysKeepsItems", "[lb1Items]\r\n; nothing here\r\nno equals sign\r\n[x]\r\n",
                 [](const Window& w) { EXPECT_EQ(w.items(), kGermanItems); }},
        LoadCase{"ComboItemsAndMemoLines",
                 "[Combo1Items]\r\nItems0=Smith\r\n[Memo1Lines]\r\nLines0=one\r\nLines1=\r\nLines2=three\r\n",
                 [](const Window& w) {
                     // Combo items are replaced, two becoming one, and memo lines joined by
                     // newlines, the empty Lines1 kept as an empty line.
                     EXPECT_EQ(w.Combo1->count(), 1);
                     EXPECT_EQ(w.Combo1->itemText(0), "Smith");
                     EXPECT_EQ(w.Memo1->toPlainText(), "one\n\nthree");
                 }},
        LoadCase{"UnknownControlsAndKeysChangeNothing",
                 "[Label99]\r\nCaption=x\r\n[Label1]\r\nColor=red\r\n[lb2Items]\r\nItems0=x\r\n",
                 [](const Window& w) {
                     // An unknown section, an unknown key and a list section for an unknown
                     // control change nothing.
                     EXPECT_EQ(w.Label1->text(), "Prüfer");
                     EXPECT_EQ(w.items(), kGermanItems);
                 }},
        LoadCase{"OtherWindowsAreNotComponents", "[Label1]\r\nCaption=Inspector\r\n[other]\r\nHint=x\r\n",
                 [](const Window& w) {
                     // The separate dialog and its children are no components, not even its label
                     // named Label1: that label keeps its text and the dialog gets no tooltip.
                     EXPECT_EQ(w.other_label->text(), "fremd");
                     EXPECT_EQ(w.other->toolTip(), "");
                 }},
        LoadCase{"PictureIsNoCaption", "[img1]\r\nCaption=Chart\r\n",
                 [](const Window& w) {
                     // A label showing a picture takes no caption: its pixmap stays and its text
                     // stays empty.
                     EXPECT_FALSE(w.img1->pixmap().isNull());
                     EXPECT_EQ(w.img1->text(), "");
                 }},
        LoadCase{"LongValueIsCutTo1023", "[Label1]\r\nCaption=" + QByteArray(1500, 'a') + "\r\n",
                 [](const Window& w) { EXPECT_EQ(w.Label1->text(), QString(1023, u'a')); }},
        LoadCase{"ValueEndsAtNul", bytes("[Label1]\r\nCaption=ab\0cd\r\n"),
                 [](const Window& w) { EXPECT_EQ(w.Label1->text(), "ab"); }},
        LoadCase{"BinaryJunk", bytes("\x00\xff\xfe[\x01\x02]\r\n=\x80\x81\r\n[Label1\r\nCaption=\x9f\r\n\xc0"),
                 [](const Window& w) { EXPECT_EQ(w.Label1->text(), QString(QChar(0x178))); }},
        LoadCase{"EmptyFile", "", [](const Window& w) { EXPECT_EQ(w.Label1->text(), "Prüfer"); }}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST(StringLoader, ListKeysBeyondTheKeyNameBufferAreNotRead) {
    test::ScratchDir dir;
    Window w;
    // Key names with their NULs fill 8192 bytes long before the 2000th key.
    QByteArray file = "[lb1Items]\r\n";
    for (int i = 0; i < 2000; ++i)
        file += "Items" + QByteArray::number(i) + "=v\r\n";
    ASSERT_TRUE(w.load(dir, file));
    // Counts the keys that fit: used starts at 1 for the list's closing NUL and each key adds
    // Items, its digits and a NUL. Keys 0-9 take 7 bytes and 10-99 take 8, reaching 791; 822
    // three-digit keys at 9 bytes reach 8189, and Items922 would need 8198, so 922 keys are read.
    qsizetype used = 1, fit = 0;
    for (int i = 0; i < 2000 && used + 6 + QByteArray::number(i).size() <= 8192; ++i, ++fit)
        used += 6 + QByteArray::number(i).size();
    EXPECT_EQ(w.lb1->count(), fit);
    EXPECT_LT(fit, 2000);
}

// Load fails without a file name, takes a missing file as an empty one and succeeds, and fails on
// a path naming a folder; neither failure changes any text.
TEST(StringLoader, LoadResults) {
    test::ScratchDir dir;
    Window w;
    EXPECT_FALSE(w.loader->Load()) << "no file name";
    w.loader->IniFileName = dir.file(QStringLiteral("missing.ini"));
    EXPECT_TRUE(w.loader->Load()) << "a missing file is an empty one";
    EXPECT_EQ(w.Label1->text(), "Prüfer");
    w.loader->IniFileName = dir.path(); // exists, but is no readable file
    EXPECT_FALSE(w.loader->Load());
    EXPECT_EQ(w.Label1->text(), "Prüfer");
}

// The name is relative, uses backslashes and differs in case from the folder and file on disk, yet
// is expected to find the file.
TEST(StringLoader, FileNameWithBackslashesAndOtherCase) {
    test::ScratchDir dir;
    Window w;
    QDir().mkpath(QStringLiteral("language/English"));
    dir.write(QStringLiteral("language/English/RECMAIN1.INI"), "[Label1]\r\nCaption=Inspector\r\n");
    w.loader->IniFileName = QStringLiteral(".\\language\\english\\recmain1.ini");
    EXPECT_TRUE(w.loader->Load());
    EXPECT_EQ(w.Label1->text(), "Inspector");
}

TEST(StringLoader, AutoSizedLabelFitsItsNewText) {
    test::ScratchDir dir;
    Window w;
    ASSERT_TRUE(w.load(dir, "[Label1]\r\nCaption=A much longer inspector caption\r\n"));
    // After a new caption the auto-sized label is as big as its size hint, so it was refitted to
    // the text.
    EXPECT_EQ(w.Label1->size(), w.Label1->sizeHint());
}

// The loader also reaches a plain QObject child through its published properties: a string by its
// key, a string list from a nameHistory section; FileName, absent from the file, keeps its value,
// and lowercase stays unwritten though the file names it.
TEST(StringLoader, OwnComponentsPublishTheirTexts) {
    test::ScratchDir dir;
    Window w;
    auto* dialog = new TestFileDialog(&w.window);
    dialog->setObjectName(QStringLiteral("SaveDialog1"));
    ASSERT_TRUE(w.load(dir, "[SaveDialog1]\r\nFilter=Bitmaps (*.bmp)\r\nlowercase=x\r\n"
                            "[SaveDialog1History]\r\nHistory0=a.bmp\r\n"));
    EXPECT_EQ(dialog->Filter, "Bitmaps (*.bmp)");
    EXPECT_EQ(dialog->FileName, "kurve.bmp");
    EXPECT_EQ(dialog->History, QStringList({"a.bmp"}));
    EXPECT_EQ(dialog->lowercase, "not a published text");
}

// Components come in the order the controls were made, GroupBox1's Label2 right after it; the
// other dialog, its label and the loader are absent.
TEST(StringLoader, ComponentsInWindowOrder) {
    Window w;
    QStringList names;
    for (const QObject* c : w.loader->components())
        names.append(c->objectName());
    EXPECT_EQ(names, QStringList({"Label1", "Button1", "CheckBox1", "GroupBox1", "Label2", "Edit1", "Combo1", "lb1",
                                  "Memo1", "img1"}));
}

// Texts that the file format has to carry exactly.
void set_awkward_texts(Window& w) {
    // Blanks at both ends, quotes, semicolon, equals sign and brackets, a non-ASCII letter, empty
    // values, an empty list item, an empty memo line and a trailing newline must all survive a
    // save and load.
    w.Label1->setText(QStringLiteral("  Blanks around  "));
    w.Button1->setText(QStringLiteral("\"quoted\""));
    w.CheckBox1->setText(QStringLiteral("Grüße; = [x]"));
    w.Edit1->setText(QString());
    w.GroupBox1->setToolTip(QStringLiteral("'single'"));
    w.lb1->clear();
    w.lb1->addItems({QStringLiteral("eins"), QString(), QStringLiteral(" zwei ")});
    w.Memo1->setPlainText(QStringLiteral("a\n\nc\n"));
    w.Combo1->addItem(QStringLiteral("Weber"));
    w.Combo1->setEditText(QStringLiteral("Neumann"));
}

// Saves from one window and loads into a fresh one, then compares texts() entry by entry, section
// and values; the picture and the other dialog's label must come through untouched.
TEST(StringLoader, SavedFileLoadsBackUnchanged) {
    test::ScratchDir dir;
    Window source;
    set_awkward_texts(source);
    source.loader->IniFileName = dir.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(source.loader->Save());

    Window target;
    target.loader->IniFileName = dir.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(target.loader->Load());
    const auto a = source.loader->texts(), b = target.loader->texts();
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].section, b[i].section);
        EXPECT_EQ(a[i].values, b[i].values) << qPrintable(a[i].section) << " " << qPrintable(a[i].key);
    }
    EXPECT_FALSE(target.img1->pixmap().isNull());
    EXPECT_EQ(target.other_label->text(), "fremd");
}

// Each control gets a section of CRLF lines, Caption then Hint even when empty; lists go to
// nameItems and memos to nameLines, with numbered keys from 0.
TEST(StringLoader, SaveLayout) {
    test::ScratchDir dir;
    Window w;
    w.loader->IniFileName = dir.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(w.loader->Save());
    const QByteArray file = dir.read(QStringLiteral("saved.ini"));
    EXPECT_TRUE(file.contains("[Label1]\r\nCaption=Pr\xfc"
                              "fer\r\nHint=\r\n"));
    EXPECT_TRUE(file.contains("[lb1Items]\r\nItems0=Text 0\r\nItems1=Text 1\r\n"));
    EXPECT_TRUE(file.contains("[Memo1Lines]\r\nLines0=eins\r\nLines1=zwei\r\n"));
    EXPECT_FALSE(file.contains("Name=")) << "the name is never written";
    EXPECT_FALSE(file.contains("fremd")) << "another window's text";
    EXPECT_FALSE(file.contains("StringLoader1"));
}

// An existing file keeps its comment and unrelated section at the start, while its list section,
// named in other case with nine items, loses every old item, so reloading gives only the two new
// ones.
TEST(StringLoader, SaveIntoExistingFileDropsOldListTail) {
    test::ScratchDir dir;
    QByteArray old = "; translator's note\r\n[Other]\r\nKey=kept\r\n[LB1ITEMS]\r\n";
    for (int i = 0; i < 9; ++i)
        old += "Items" + QByteArray::number(i) + "=old " + QByteArray::number(i) + "\r\n";
    dir.write(QStringLiteral("saved.ini"), old);
    Window w;
    w.lb1->clear();
    w.lb1->addItems({QStringLiteral("new 0"), QStringLiteral("new 1")});
    w.loader->IniFileName = dir.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(w.loader->Save());
    const QByteArray file = dir.read(QStringLiteral("saved.ini"));
    EXPECT_TRUE(file.startsWith("; translator's note\r\n[Other]\r\nKey=kept\r\n"));
    EXPECT_FALSE(file.contains("old"));

    Window back;
    back.loader->IniFileName = dir.file(QStringLiteral("saved.ini"));
    ASSERT_TRUE(back.loader->Load());
    EXPECT_EQ(back.items(), QStringList({"new 0", "new 1"}));
}

// Save fails without a file name and when the folder to write into does not exist.
TEST(StringLoader, SaveFailures) {
    test::ScratchDir dir;
    Window w;
    EXPECT_FALSE(w.loader->Save()) << "no file name";
    w.loader->IniFileName = dir.file(QStringLiteral("no/such/folder/x.ini"));
    EXPECT_FALSE(w.loader->Save());
}

// Automatic loading or saving needs a file name: without one SetOptions fails, sets the error text
// and leaves the options empty, while slRuntimeOnly alone is accepted. With a name, Loaded(true)
// under runtime only changes nothing and Loaded() loads; clearing the name drops the automatic
// options but keeps slRuntimeOnly.
TEST(StringLoader, Options) {
    test::ScratchDir dir;
    Window w;
    using enum TStringLoaderOption;
    EXPECT_FALSE(w.loader->SetOptions(slAutoLoad));
    EXPECT_EQ(w.loader->error(), "Es ist kein Name der Initialisierungsdatei angegeben");
    EXPECT_FALSE(w.loader->SetOptions(slAutoSave | slRuntimeOnly));
    EXPECT_EQ(w.loader->Options(), TStringLoaderOptions());
    EXPECT_TRUE(w.loader->SetOptions(slRuntimeOnly));

    dir.write(QStringLiteral("lang.ini"), "[Label1]\r\nCaption=Inspector\r\n");
    w.loader->IniFileName = dir.file(QStringLiteral("lang.ini"));
    ASSERT_TRUE(w.loader->SetOptions(slAutoLoad | slAutoSave | slRuntimeOnly));
    w.loader->Loaded(/*designing=*/true);
    EXPECT_EQ(w.Label1->text(), "Prüfer") << "runtime only: nothing while designing";
    w.loader->Loaded();
    EXPECT_EQ(w.Label1->text(), "Inspector");

    w.loader->IniFileName = QString();
    EXPECT_EQ(w.loader->Options(), TStringLoaderOptions(slRuntimeOnly)) << "an empty name ends automatic use";
}

// With only slAutoSave, Loaded() neither loads nor writes the file; DesignStored() writes it.
TEST(StringLoader, AutoSaveWritesWhenTheDesignIsStored) {
    test::ScratchDir dir;
    Window w;
    w.loader->IniFileName = dir.file(QStringLiteral("auto.ini"));
    ASSERT_TRUE(w.loader->SetOptions(TStringLoaderOption::slAutoSave));
    w.loader->Loaded();
    EXPECT_FALSE(dir.exists(QStringLiteral("auto.ini"))) << "auto save does not load or write on build";
    w.loader->DesignStored();
    EXPECT_TRUE(dir.read(QStringLiteral("auto.ini")).contains("[Label1]\r\nCaption="));
}

} // namespace
} // namespace zel

#include "strload_test.moc"

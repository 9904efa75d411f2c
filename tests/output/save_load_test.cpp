// Tests: saving a recording and loading it back, the comment-line rules and the files a load refuses.
#include "app/application.h"
#include "output/recording_set.h"
#include "platform/textfile.h"
#include "support/hostile_files.h"
#include "support/recorder_fixture.h"
#include "support/write_faults.h"
#include "ui/txt_inp.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cerrno>

using namespace zel;

namespace {

// An eight-character prefix, so the inspector value starts at character nine.
const QString kInspector = QStringLiteral("Prüfer: ");

// --- plain rules ---

struct NameCase {
    const char* name;
    QString chosen;
    QString with_extension;
    QString base;
};

TEST(RecordingNames, BaseDropsTheExtensionOfNamesLongerThanFive) {
    const NameCase cases[] = {
        {"WindowsPath", "C:\\data\\run1.bmp", "C:\\data\\run1.bmp", "C:\\data\\run1"},
        {"PosixPath", "/data/run1.BMP", "/data/run1.BMP", "/data/run1"},
        {"NoExtensionGetsBmp", "/data/run1", "/data/run1.bmp", "/data/run1"},
        {"DotInFolderOnly", "/data.v2/run1", "/data.v2/run1.bmp", "/data.v2/run1"},
        {"SixCharacters", "ab.bmp", "ab.bmp", "ab"},
        {"FiveCharactersKept", "a.bmp", "a.bmp", "a.bmp"},
        {"Cancelled", "", "", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(with_bitmap_extension(c.chosen), c.with_extension);
        EXPECT_EQ(recording_base_name(c.with_extension), c.base);
    }
    // A sample file name is the base plus ".D" and the channel number.
    EXPECT_EQ(sample_file_name("C:\\data\\run1", 3), "C:\\data\\run1.D3");
}

struct CommentCase {
    const char* name;
    QStringList current;
    bool loaded;
    QStringList expected;
};

// Not loaded: only the two field lines are kept, whatever was there. Loaded: if the first line
// contains "Prüfer" anywhere (case-sensitive), the lines are returned unchanged; otherwise the two
// field lines are placed above them. A "Prüfer" that only appears in a later line does not count.
TEST(CommentLines, PreparedFromTheFieldsAndTheLoadedFlag) {
    const QString p = QStringLiteral("Prüfer: Anna"), c = QStringLiteral("Charge: B7");
    const CommentCase cases[] = {
        {"NotLoadedDropsEarlierComment", {"Prüfer: Old", "Charge: X", "note"}, false, {p, c}},
        {"NotLoadedEmpty", {}, false, {p, c}},
        {"LoadedInsertsAboveComment", {"note 1", "note 2"}, true, {p, c, "note 1", "note 2"}},
        {"LoadedWithoutComment", {}, true, {p, c}},
        {"LoadedKeepsEarlierLines", {"Prüfer: Old", "Charge: X", "note"}, true, {"Prüfer: Old", "Charge: X", "note"}},
        {"PrueferAnywhereInFirstLine", {"an Prüfer gezeigt"}, true, {"an Prüfer gezeigt"}},
        {"PrueferOnlyInSecondLine", {"note", "Prüfer"}, true, {p, c, "note", "Prüfer"}},
        {"OtherCaseIsNotThePrefix", {"prüfer x"}, true, {p, c, "prüfer x"}},
        {"EmptyFirstLine", {"", "note"}, true, {p, c, "", "note"}},
    };
    for (const CommentCase& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(prepare_comment_lines(k.current, k.loaded, "Anna", "B7"), k.expected);
    }
    // A line break from a field never makes a line of its own: the loader would take it for a comment line.
    EXPECT_EQ(prepare_comment_lines({"note"}, true, "An\nna", "B\r7"),
              (QStringList{"Prüfer: An na", "Charge: B 7", "note"}));
}

struct TextCase {
    const char* name;
    QStringList lines;
    QString inspector;
    QString batch;
    QStringList comment;
};

// The first line gives the inspector and the second the batch, as characters 9 to 38 (30
// characters); the first eight characters are ignored whatever they are. Lines shorter than nine
// characters give an empty value. Every line after the second is comment.
TEST(CommentFile, InspectorAndBatchAreCharactersNineToThirtyEight) {
    const QString forty = QString(40, u'x');
    const TextCase cases[] = {
        {"Saved", {"Prüfer: Anna", "Charge: B7", "a", "b"}, "Anna", "B7", {"a", "b"}},
        {"FortyCharactersComeBackAsThirty", {kInspector + forty}, QString(30, u'x'), "", {}},
        {"PrefixesAreNotRead", {"XXXXXXXXAnna", "12345678B7"}, "Anna", "B7", {}},
        {"ShortLines", {"Prüfer", ""}, "", "", {}},
        {"OneLineOnly", {"Prüfer: Anna"}, "Anna", "", {}},
        {"Empty", {}, "", "", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedRecording::Text t = parse_comment_file(c.lines);
        EXPECT_EQ(t.inspector, c.inspector);
        EXPECT_EQ(t.batch, c.batch);
        EXPECT_EQ(t.comment_lines, c.comment);
    }
}

// Channel 2 needs 1000 × 8 = 8000 bytes, more than the 4096-byte limit, so its write fails. D1 was
// already written, D2 keeps its earlier content rather than being truncated, and D3 is never
// attempted.
TEST(SaveFiles, WriteCutShortKeepsTheEarlierFileAndStops) {
    test::ScratchDir dir;
    dir.write("run.D2", "earlier\r\n");
    PerChannel<QStringList> h;
    h[1] = {"1"};
    h[2] = QStringList(1000, QStringLiteral("12.345"));
    h[3] = {"3"};
    QString error;
    {
        // The limit holds only for this block.
        test::FileSizeLimit full(4096); // part of the file gets out, the rest does not
        ASSERT_TRUE(full.ok());
        error = save_sample_files("run", h, PerChannel<bool>(true));
    }
    EXPECT_EQ(error, cannot_create_text("run.D2"));
    EXPECT_EQ(dir.read("run.D1"), "1\r\n");
    EXPECT_EQ(dir.read("run.D2"), "earlier\r\n");
    EXPECT_FALSE(dir.exists("run.D3")) << "the save stops at the first failure";
}

// --- bitmaps ---

QByteArray bmp_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A deterministic image for each seed, so an expected picture can be rebuilt after a load.
QImage pattern(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x ^ y) & 255));
    return image;
}

// Overwrites the width (offset 18) and height (offset 22) fields of the BMP info header, leaving
// the pixel data unchanged.
QByteArray with_size(QByteArray bmp, qint32 w, qint32 h) {
    qToLittleEndian(w, bmp.data() + 18);
    qToLittleEndian(h, bmp.data() + 22);
    return bmp;
}

struct BitmapCase {
    const char* name;
    QByteArray bytes; // empty: no file at all
    QString error;
};

TEST(LoadBitmap, RefusesWhatIsNoSoundBitmapBeforeDecodingIt) {
    test::ScratchDir dir;
    const QByteArray good = bmp_bytes(pattern(64, 40, 1));
    QByteArray top_down = good;
    // A negative height marks rows stored top first. The pixel bytes are unchanged, so the decoded
    // image is the original flipped vertically.
    qToLittleEndian<qint32>(-40, top_down.data() + 22);
    // Apart from Missing, every bad case gets the same invalid-bitmap text: 54 bytes is only the
    // headers, 0 × 0 and 60000 × 60000 are refused by their header alone, and the most negative
    // height cannot be negated.
    const BitmapCase cases[] = {
        {"Sound", good, ""},
        {"TopDownRows", top_down, ""},
        {"Missing", "", cannot_open_text("case.bmp")},
        {"NotABitmap", "Prüfer: Anna\r\n", kInvalidBitmapText},
        {"HalfTheRows", good.left(good.size() / 2), kInvalidBitmapText},
        {"HeaderOnly", good.left(54), kInvalidBitmapText},
        {"CutInHeader", good.left(20), kInvalidBitmapText},
        {"ZeroByZero", with_size(good, 0, 0), kInvalidBitmapText},
        {"HugeInHeader", with_size(good, 60000, 60000), kInvalidBitmapText},
        {"NegativeWidth", with_size(good, -64, 40), kInvalidBitmapText},
        {"MostNegativeHeight", with_size(good, 64, std::numeric_limits<qint32>::min()), kInvalidBitmapText},
    };
    for (const BitmapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, so Missing really finds nothing.
        QFile::remove(dir.file("case.bmp"));
        if (!c.bytes.isEmpty()) dir.write("case.bmp", c.bytes);
        QImage picture;
        EXPECT_EQ(read_bitmap("case.bmp", picture), c.error);
        if (c.error.isEmpty()) {
            const QImage expected = pattern(64, 40, 1);
            // The same rows read the other way round.
            EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32),
                      c.bytes == top_down ? expected.mirrored(false, true) : expected);
        } else {
            // After a failed read the output picture stays null.
            EXPECT_TRUE(picture.isNull());
        }
    }
}

// A pipe or an endless device in place of a file of a saved set: the bitmap cannot be opened, a text or sample
// file reads as missing, and the load neither waits nor fills the memory.
TEST(LoadSet, PipeOrEndlessDeviceInPlaceOfAFile) {
    struct Case {
        const char* file;
        bool loads;
    };
    const Case cases[] = {{"set.bmp", false}, {"set.txt", true}, {"set.D1", true}};
    // A fresh directory for each file and kind. A sound set (bitmap, text and D2) is written, and
    // then one of its files is replaced by a pipe or an endless device.
    for (const Case& c : cases) {
        for (const test::Hostile kind : {test::Hostile::Fifo, test::Hostile::EndlessDev}) {
            test::ScratchDir dir;
            QImage chart(40, 30, QImage::Format_RGB32);
            chart.fill(Qt::white);
            ASSERT_EQ(save_chart_bitmap(chart, dir.file("set.bmp")), QString());
            dir.write("set.txt", "Pr\xfc"
                                 "fer: A\r\nCharge: B\r\n");
            dir.write("set.D2", "0.5\r\n");
            QFile::remove(dir.file(c.file));
            ASSERT_TRUE(test::plant(kind, dir.file(c.file)));
            const QString bitmap = dir.file("set.bmp");
            // run_bounded runs the load under a limit; an exit code of 142 means it hung. Code 1,
            // 2 or 3 tells which expectation failed.
            const int code = test::run_bounded([&] {
                const LoadResult r = read_recording(bitmap);
                if (!c.loads) return r.error == cannot_open_text(bitmap) && !r.set ? 0 : 1;
                if (!r.error.isEmpty() || !r.set) return 2;
                // D1 never held sound data, so its slot must be empty while D2 loads normally.
                return !r.set->samples[1] && r.set->samples[2] == QStringList{"0.5"} ? 0 : 3;
            });
            EXPECT_EQ(code, 0) << c.file << " as a " << test::hostile_name(kind) << " (142: a hang)";
        }
    }
}

// Chart row 0 and column 0 keep their black. From (1, 1) on, each chart pixel takes the picture
// pixel at the same coordinates: a larger picture is cut off, and beyond a smaller one the chart
// becomes white.
TEST(LoadBitmap, CopiesFromOneOneWithoutScaling) {
    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case& c : {Case{"SameSize", {671, 391}}, Case{"Larger", {900, 500}}, Case{"Smaller", {300, 200}}}) {
        SCOPED_TRACE(c.name);
        QImage chart(671, 391, QImage::Format_RGB32);
        chart.fill(Qt::black);
        const QImage picture = pattern(c.size.width(), c.size.height(), 9);
        copy_loaded_picture(chart, picture);
        for (const QPoint pt : {QPoint(0, 0), QPoint(0, 200), QPoint(300, 0)})
            EXPECT_EQ(chart.pixel(pt), qRgb(0, 0, 0)) << "top row and left column keep what they showed";
        for (const QPoint pt : {QPoint(1, 1), QPoint(150, 77), QPoint(299, 199), QPoint(670, 390)}) {
            const QRgb expected = picture.rect().contains(pt) ? picture.pixel(pt) : qRgb(255, 255, 255);
            EXPECT_EQ(chart.pixel(pt), expected) << pt.x() << "," << pt.y();
        }
    }
}

// --- through the main window ---

class SaveLoad : public test::RecorderTest {
protected:
    TForm1* f = nullptr;
    Ttxt_input* memo = nullptr;

    // Ticked channels are 1, 3 and 4. Channel 2 has data but is not ticked, channel 4 is ticked
    // but empty, and channel 3 mixes a point and a comma as decimal separator.
    void SetUp() override {
        f = &start_recorder(false);
        memo = app->windows.txt_input;
        f->chart_bitmap = pattern(671, 391, 3);
        f->Combo1->setCurrentText(QStringLiteral("Anna Müller"));
        f->Edit1->setText(QStringLiteral("B-42"));
        for (int c = 1; c <= 8; ++c)
            f->channel_check[c]->setChecked(c == 1 || c == 3 || c == 4);
        f->history.channel_history[1] = numbered("1.", 628);
        f->history.channel_history[2] = numbered("2.", 628);
        f->history.channel_history[3] = {"-0.500", "0,25"};
        f->history.channel_history[4] = {}; // ticked, but nothing recorded
    }

    // For example, prefix "1." and i = 7 give "1.007".
    static QStringList numbered(const QString& prefix, int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out.append(prefix + QString::number(i).rightJustified(3, u'0'));
        return out;
    }

    // One save: the file answer, then the text-input dialog and the Yes/No question as given.
    void save(const QString& file, std::function<int(QDialog&)> dialog, bool yes) {
        prompts.file_answers.push_back(file);
        prompts.dialog_answers.push_back(std::move(dialog));
        prompts.confirm_answers.push_back(yes);
        f->BitBtn7Click();
    }
    // The returned handler records the offered lines, checks that the hint label is hidden while
    // saving, optionally replaces the lines, and accepts.
    static std::function<int(QDialog&)> accept_with(QStringList* seen, QStringList replace = {}) {
        return [seen, replace](QDialog& d) {
            auto& t = static_cast<Ttxt_input&>(d);
            if (seen) *seen = t.lines();
            EXPECT_FALSE(t.Label1->isVisible()) << "the hint is hidden while saving";
            if (!replace.isEmpty()) t.set_lines(replace);
            return int(QDialog::Accepted);
        };
    }
    // Queues the file answer, then presses the load button.
    void load(const QString& file) {
        prompts.file_answers.push_back(file);
        f->BitBtn8Click();
    }
    QStringList messages() const {
        QStringList out;
        for (const auto& r : prompts.records)
            if (r.kind == "message") out.append(r.text);
        return out;
    }
    QStringList kinds() const {
        QStringList out;
        for (const auto& r : prompts.records)
            out.append(r.kind);
        return out;
    }
    // What a load must leave untouched when it fails.
    struct Snapshot {
        QImage chart;
        PerChannel<QStringList> histories;
        QString inspector, batch;
        QStringList comment;
        bool loaded, record_enabled;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        return {f->chart_bitmap, f->history.channel_history, f->Combo1->currentText(), f->Edit1->text(),
                memo->lines(),   f->output.comment_loaded,   f->CheckBox9->isEnabled()};
    }
};

TEST_F(SaveLoad, SavedSetComesBackWhole) {
    const QString bmp = dir.file("run1.bmp");
    QStringList seen;
    save(bmp, accept_with(&seen, {"Prüfer: Anna Müller", "Charge: B-42", "Öl gewechselt", ""}), true);
    EXPECT_EQ(seen, QStringList({"Prüfer: Anna Müller", "Charge: B-42"}));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    // A save asks three things in turn: file, comment, and whether to save the sample data as
    // well.
    EXPECT_EQ(kinds(), QStringList({"save", "exec", "confirm"}));
    EXPECT_EQ(prompts.records[2].text, "Daten auch speichern");
    EXPECT_EQ(f->status(4), dir.file("run1"));
    EXPECT_FALSE(memo->Label1->isHidden()) << "the hint is back after saving";

    // The text file is one byte per character, with a CRLF after every line, including the empty
    // last comment line.
    EXPECT_EQ(dir.read("run1.txt"), "Pr\xfc"
                                    "fer: Anna M\xfcller\r\nCharge: B-42\r\n\xd6l gewechselt\r\n\r\n");
    EXPECT_EQ(dir.read("run1.D3"), "-0.500\r\n0,25\r\n");
    EXPECT_EQ(dir.read("run1.D1").count("\r\n"), 628);
    EXPECT_FALSE(dir.exists("run1.D2")) << "channel 2 is not ticked";
    EXPECT_FALSE(dir.exists("run1.D4")) << "channel 4 has no data";

    // Everything changed, then the set loaded back.
    const PerChannel<QStringList> saved = f->history.channel_history;
    f->chart_bitmap.fill(Qt::black);
    f->Combo1->setCurrentText("x");
    f->Edit1->setText("y");
    memo->set_lines({"other"});
    for (int c = 1; c <= 8; ++c)
        f->history.channel_history[c] = {"old" + QString::number(c)};
    prompts.records.clear();
    load(bmp);
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();

    const QImage original = pattern(671, 391, 3);
    // Row 0 and column 0 keep the black fill from before the load, as copy_loaded_picture leaves
    // them.
    for (int y = 0; y < 391; ++y)
        for (int x = 0; x < 671; ++x)
            ASSERT_EQ(f->chart_bitmap.pixel(x, y), x == 0 || y == 0 ? qRgb(0, 0, 0) : original.pixel(x, y))
                << x << "," << y;
    EXPECT_EQ(f->Combo1->currentText(), "Anna Müller");
    EXPECT_EQ(f->Edit1->text(), "B-42");
    // The memo shows only the lines after the inspector and batch lines.
    EXPECT_EQ(memo->lines(), QStringList({"Öl gewechselt", ""}));
    EXPECT_TRUE(f->output.comment_loaded);
    EXPECT_EQ(f->history.channel_history[1], saved[1]);
    EXPECT_EQ(f->history.channel_history[3], saved[3]);
    // Channels 2 and 4 have no sample file, so their histories stay as they were.
    EXPECT_EQ(f->history.channel_history[2], QStringList{"old2"}) << "no file: the history stays";
    EXPECT_EQ(f->history.channel_history[4], QStringList{"old4"});
    EXPECT_FALSE(f->CheckBox9->isEnabled());
    EXPECT_EQ(f->status(4), dir.file("run1"));
}

// The second save, without a load, drops "first note". After the load the memo holds only "first
// note", so the third save inserts the current fields above it. The fourth save then finds
// "Prüfer" in the memo's first line and keeps all three lines, even though the batch field has
// changed to C-1.
TEST_F(SaveLoad, CommentLinesFollowTheLoadedFlagAcrossSaves) {
    QStringList seen;
    save(dir.file("a.bmp"), accept_with(&seen, {"Prüfer: Anna Müller", "Charge: B-42", "first note"}), false);
    // Without a load, the earlier comment does not come back.
    save(dir.file("b.bmp"), accept_with(&seen), false);
    EXPECT_EQ(seen, QStringList({"Prüfer: Anna Müller", "Charge: B-42"}));

    load(dir.file("a.bmp"));
    ASSERT_TRUE(f->output.comment_loaded);
    EXPECT_EQ(memo->lines(), QStringList{"first note"});
    f->Combo1->setCurrentText("Bert");
    save(dir.file("c.bmp"), accept_with(&seen), false);
    EXPECT_EQ(seen, QStringList({"Prüfer: Bert", "Charge: B-42", "first note"}));
    f->Edit1->setText("C-1");
    save(dir.file("d.bmp"), accept_with(&seen), false);
    EXPECT_EQ(seen, QStringList({"Prüfer: Bert", "Charge: B-42", "first note"})) << "kept, fields changed or not";
    EXPECT_TRUE(f->output.comment_loaded) << "saving leaves the flag alone";
}

TEST_F(SaveLoad, LongInspectorIsSavedWholeAndComesBackCut) {
    const QString forty = QStringLiteral("Ä123456789012345678901234567890123456789");
    f->Combo1->setCurrentText(forty);
    save(dir.file("long.bmp"), accept_with(nullptr), false);
    // 8 + 40 + 2 for the inspector line and 8 + 4 + 2 for "Charge: B-42": 64 bytes, so "Ä" is
    // stored as one byte.
    EXPECT_EQ(dir.read("long.txt").size(), 8 + 40 + 2 + 8 + 4 + 2) << "one byte a character";
    load(dir.file("long.bmp"));
    EXPECT_EQ(f->Combo1->currentText(), forty.left(30));
}

TEST_F(SaveLoad, CancelledStepsWriteNothingOfTheirOwn) {
    // An empty file answer cancels the choice.
    prompts.file_answers.push_back({});
    f->BitBtn7Click();
    EXPECT_EQ(kinds(), QStringList{"save"});
    EXPECT_EQ(QDir(dir.path()).entryList({"*.bmp"}, QDir::Files).size(), 0);

    prompts.records.clear();
    // A rejected comment dialog still leads to the data question. No text file is written, but the
    // bitmap and D1 are.
    save(
        dir.file("run2"), [](QDialog&) { return int(QDialog::Rejected); }, true);
    EXPECT_EQ(kinds(), QStringList({"save", "exec", "confirm"})) << "the question comes after a cancelled comment";
    EXPECT_TRUE(dir.exists("run2.bmp")) << "the dialog's default extension";
    EXPECT_FALSE(dir.exists("run2.txt"));
    EXPECT_TRUE(dir.exists("run2.D1"));
    EXPECT_FALSE(memo->Label1->isHidden());

    save(dir.file("run3.bmp"), accept_with(nullptr), false);
    EXPECT_TRUE(dir.exists("run3.txt"));
    EXPECT_FALSE(dir.exists("run3.D1")) << "No: no sample files";
}

struct SaveFailure {
    const char* name;
    // Null for the Bitmap case, which fails because its folder does not exist.
    const char* blocked; // made a folder, so the file of that name cannot be created
    QString failing;     // the name the message gives
    QStringList asked;
    QStringList written;
    QStringList absent;
};

TEST_F(SaveLoad, FailedSaveStopsAndKeepsWhatWasWrittenBefore) {
    const SaveFailure cases[] = {
        {"Bitmap", nullptr, "nodir/run.bmp", {"save"}, {}, {"run.txt", "run.D1"}},
        {"Text", "run.txt", "run.txt", {"save", "exec"}, {"run.bmp"}, {"run.D1"}},
        {"ThirdSampleFile", "run.D3", "run.D3", {"save", "exec", "confirm"}, {"run.bmp", "run.txt", "run.D1"}, {}},
    };
    for (const SaveFailure& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir scratch;
        prompts.records.clear();
        if (c.blocked) QDir(scratch.path()).mkdir(c.blocked);
        // Channel 4 is ticked but empty, so this earlier file must survive any save.
        scratch.write("run.D4", "earlier\r\n");
        const QString chosen = c.blocked ? scratch.file("run.bmp") : scratch.file("nodir/run.bmp");
        save(chosen, accept_with(nullptr), true);
        // A save that stops early leaves answers unused; clearing them keeps them from feeding the
        // next case.
        prompts.dialog_answers.clear();
        prompts.confirm_answers.clear();
        QStringList asked = kinds();
        ASSERT_EQ(asked.takeLast(), "message");
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(prompts.records.back().text, cannot_create_text(scratch.file(c.failing)));
        for (const QString& name : c.written)
            EXPECT_FALSE(scratch.read(name).isEmpty()) << name.toStdString();
        for (const QString& name : c.absent)
            EXPECT_FALSE(scratch.exists(name)) << name.toStdString();
        EXPECT_EQ(scratch.read("run.D4"), "earlier\r\n") << "a channel without data keeps its earlier file";
        // Any file starting with a dot left in the scratch directory fails the check.
        EXPECT_TRUE(QDir(scratch.path()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty())
            << "no temporary file left";
        EXPECT_FALSE(memo->Label1->isHidden());
    }
}

TEST_F(SaveLoad, OverwrittenSetReplacesItsFiles) {
    save(dir.file("run.bmp"), accept_with(nullptr, {"Prüfer: A", "Charge: B", "long comment"}), true);
    // Owner and group read/write set on the text file before it is replaced, to check that the new
    // file keeps them.
    const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(dir.file("run.txt"), shared));
    f->history.channel_history[1] = {"9"};
    save(
        dir.file("run.bmp"),
        [](QDialog& d) {
            static_cast<Ttxt_input&>(d).set_lines({"Prüfer: A"});
            return int(QDialog::Accepted);
        },
        true);
    EXPECT_EQ(dir.read("run.txt"), "Pr\xfc"
                                   "fer: A\r\n");
    EXPECT_EQ(dir.read("run.D1"), "9\r\n");
    EXPECT_EQ(QFile::permissions(dir.file("run.txt")) & 0x7077, shared) << "the replaced file keeps its permissions";
}

TEST_F(SaveLoad, FilesAreFoundWhateverTheirCase) {
    // The save keeps the chosen base's case (RUN1). The text file is then renamed to another case,
    // and the load is asked for a third spelling.
    save(dir.file("RUN1.BMP"), accept_with(nullptr, {"Prüfer: Anna", "Charge: B7", "note"}), true);
    QDir(dir.path()).rename("RUN1.txt", "run1.TXT");
    // Cleared so that the load must refill it from RUN1.D3.
    f->history.channel_history[3] = {};
    f->Combo1->setCurrentText("x");
    load(dir.file("Run1.bmp"));
    EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
    EXPECT_EQ(f->Combo1->currentText(), "Anna");
    EXPECT_EQ(f->history.channel_history[3], QStringList({"-0.500", "0,25"}));
}

struct LoadFailure {
    const char* name;
    QByteArray bitmap; // empty: no bitmap file
    QString error;
};

TEST_F(SaveLoad, FailedLoadRestoresNothing) {
    // The last successful save, so status(4) must stay at "good" after every failed load below.
    save(dir.file("good.bmp"), accept_with(nullptr, {"Prüfer: Saved", "Charge: Set", "comment"}), true);
    const QByteArray good = dir.read("good.bmp");
    f->Combo1->setCurrentText("Current");
    memo->set_lines({"current comment"});
    f->history.channel_history[1] = {"current"};
    const Snapshot before = snapshot();

    const LoadFailure cases[] = {
        {"Missing", {}, cannot_open_text(dir.file("bad.bmp"))},
        {"NotABitmap",
         "Pr\xfc"
         "fer: Saved\r\n",
         kInvalidBitmapText},
        {"Truncated", good.left(good.size() - 100), kInvalidBitmapText},
        {"ZeroByZero", with_size(good, 0, 0), kInvalidBitmapText},
        {"HugeInHeader", with_size(good, 60000, 60000), kInvalidBitmapText},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.records.clear();
        QFile::remove(dir.file("bad.bmp"));
        if (!c.bitmap.isEmpty()) dir.write("bad.bmp", c.bitmap);
        // The rest of the set is there and sound: none of it may be restored.
        QFile::copy(dir.file("good.txt"), dir.file("bad.txt"));
        QFile::copy(dir.file("good.D1"), dir.file("bad.D1"));
        load(dir.file("bad.bmp"));
        EXPECT_EQ(messages(), QStringList{c.error});
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(f->status(4), dir.file("good")) << "the panel keeps the last set";
    }
}

struct BadTextCase {
    const char* name;
    QByteArray txt;
    QByteArray d1;
    qsizetype comment_lines;
    qsizetype samples;
};

// n copies of a line, with the space reserved up front.
QByteArray repeated(const QByteArray& line, qsizetype n) {
    QByteArray out;
    out.reserve(line.size() * n);
    for (qsizetype i = 0; i < n; ++i)
        out += line;
    return out;
}

TEST_F(SaveLoad, DamagedTextAndSampleFilesWithinTheLimitsLoadWhole) {
    save(dir.file("set.bmp"), accept_with(nullptr), true);
    const QByteArray mb_line = QByteArray(1024 * 1024, 'x') + "\r\n";
    // The comment reaches exactly max_comment_lines after the two header lines.
    const QByteArray full_comment = "Prüfer: A\r\nCharge: B\r\n" + repeated("c\r\n", LoadLimits::max_comment_lines);
    const QByteArray long_comment = "P\r\nC\r\n" + QByteArray(LoadLimits::max_comment_chars, 'c') + "\r\n";
    // Nine bytes forming two CRLF lines, "\0\0a\0" and "\0".
    const QByteArray nul("\0\0a\0\r\n\0\r\n", 9);
    // Tracing the counts: NulBytes gives six text lines, minus the two header lines, for four
    // comment lines. NoLineEnd gives one line that only fills the inspector, so no comment.
    // AtTheByteLimit uses LF-only lines of 1024 bytes totalling exactly max_sample_bytes. An empty
    // D1 loads as an empty history.
    const BadTextCase cases[] = {
        // Only characters 9 to 38 of the inspector and batch lines count, whatever their length.
        {"MegabyteHeaderLines", mb_line + mb_line + "note\r\n", mb_line + mb_line, 1, 2},
        {"NulBytes", nul + nul + nul, nul, 4, 2},
        {"AtTheLineLimits", full_comment, repeated("1\r\n", LoadLimits::max_sample_lines),
         LoadLimits::max_comment_lines, LoadLimits::max_sample_lines},
        {"LongestCommentLine", long_comment, "1", 1, 1},
        {"AtTheByteLimit", "", repeated(QByteArray(1023, '7') + '\n', LoadLimits::max_sample_bytes / 1024), 0,
         LoadLimits::max_sample_bytes / 1024},
        {"NoLineEnd", QByteArray(300, 'y'), QByteArray(300, 'y'), 0, 1},
        {"Empty", "", "", 0, 0},
    };
    for (const BadTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.records.clear();
        dir.write("set.txt", c.txt);
        dir.write("set.D1", c.d1);
        load(dir.file("set.bmp"));
        EXPECT_TRUE(messages().isEmpty()) << messages().join('|').toStdString();
        EXPECT_EQ(memo->lines().size(), c.comment_lines);
        EXPECT_EQ(f->history.channel_history[1].size(), c.samples);
    }
    // Sample texts with NUL bytes come back as they were.
    dir.write("set.D1", nul);
    load(dir.file("set.bmp"));
    EXPECT_EQ(f->history.channel_history[1],
              QStringList({QString::fromLatin1("\0\0a\0", 4), QString::fromLatin1("\0", 1)}));
}

struct OversizeCase {
    const char* name;
    const char* file;                            // the file made too large; the rest of the set is sound
    std::function<void(const QString&)> make;    // writes it
    std::function<QString(const QString&)> text; // the message for its path
};

// A set that cannot be loaded whole is refused: loading it cut would make the loss permanent at the next save.
TEST_F(SaveLoad, OversizeFilesRefuseTheWholeSet) {
    save(dir.file("set.bmp"), accept_with(nullptr, {"Prüfer: Saved", "Charge: Set", "comment"}), true);
    const QByteArray good_txt = dir.read("set.txt");
    const QByteArray good_d1 = dir.read("set.D1");
    f->Combo1->setCurrentText("Current");
    memo->set_lines({"current comment"});
    f->history.channel_history[3] = {"current"};
    const Snapshot before = snapshot();

    // Returns a maker that writes these bytes under the name it is given.
    auto write = [this](const QByteArray& bytes) {
        return [this, bytes](const QString& name) { dir.write(name, bytes); };
    };
    // The sample-file byte limit, which the messages below give as 16 MiB.
    const qint64 mib16 = LoadLimits::max_sample_bytes;
    const OversizeCase cases[] = {
        {"SampleLinesOverAMillion", "set.D3", write(repeated("1\r\n", LoadLimits::max_sample_lines + 1)),
         [](const QString& p) { return too_many_lines_text(p, 1'000'000); }},
        {"SampleLastLineWithoutEndOverAMillion", "set.D3", write(repeated("1\n", LoadLimits::max_sample_lines) + "1"),
         [](const QString& p) { return too_many_lines_text(p, 1'000'000); }},
        {"SampleBytesOver16MiB", "set.D3", write(repeated(QByteArray(1023, '7') + '\n', mib16 / 1024) + "7"),
         [mib16](const QString& p) { return too_large_text(p, mib16); }},
        // One line of 100 MB: a sparse file, so the test writes nothing of it.
        {"OneLineOf100MB", "set.D3",
         [this](const QString& name) {
             QFile file(dir.file(name));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(100'000'000));
         },
         [](const QString& p) { return QStringLiteral("Datei %1 wird nicht geladen: größer als 16 MiB").arg(p); }},
        {"CommentLinesOver1000", "set.txt", write("P\r\nC\r\n" + repeated("c\r\n", 1001)),
         [](const QString& p) { return QStringLiteral("Datei %1 wird nicht geladen: mehr als 1000 Zeilen").arg(p); }},
        {"CommentLineOver1000Characters", "set.txt", write("P\r\nC\r\n" + QByteArray(1001, 'c') + "\r\n"),
         [](const QString& p) { return too_long_line_text(p, 1000); }},
        {"CommentLineOver1000WithoutLineEnd", "set.txt", write("P\r\nC\r\n" + QByteArray(5000, 'c')),
         [](const QString& p) { return too_long_line_text(p, 1000); }},
    };
    for (const OversizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.records.clear();
        // Restores the text and D1 and removes D3 before each case, so only the one oversize file
        // differs.
        dir.write("set.txt", good_txt);
        dir.write("set.D1", good_d1);
        QFile::remove(dir.file("set.D3"));
        c.make(QString::fromLatin1(c.file));
        load(dir.file("set.bmp"));
        // Exactly one message, naming the oversize file by its full path.
        EXPECT_EQ(messages(), QStringList{c.text(dir.file(QString::fromLatin1(c.file)))});
        EXPECT_TRUE(snapshot() == before) << "chart, histories and comment stay as they were";
        EXPECT_EQ(f->status(4), dir.file("set")) << "the panel keeps the last set";
    }
}

} // namespace

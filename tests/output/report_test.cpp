// Tests: the printed report measured in millimetres on a rendered PDF page, its failures and the print pause.
#include "app/application.h"
#include "output/recording_set.h"
#include "output/report.h"
#include "support/recorder_fixture.h"
#include "ui/txt_inp.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;

namespace {

TEST(PageGeometry, HalvesRoundToTheEvenDot) {
    const std::pair<double, int> cases[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},  {3.5, 4},    {-0.5, 0},
                                            {-1.5, -2}, {2.49, 2}, {2.51, 3}, {855.0, 855}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(round_half_even(value), expected) << value;
}

// Renders at 254 dots per inch: ten pixels a millimetre.
constexpr int kPxPerMm = 10;

// Rasterises the PDF into one PNG named after the PDF plus "-page". It returns a null image if the
// process does not finish within 60 s or exits non-zero, so the page-width assertion that follows
// stops the case. The RGB32 conversion lets box_mm read each scan line as a QRgb array.
QImage render(const QString& pdf) {
    QProcess p;
    const QString out = pdf + QStringLiteral("-page");
    p.start(QStringLiteral("pdftoppm"), {"-r", "254", "-png", "-singlefile", pdf, out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// All three channels must be dark, so lines and text match but neither the pure red chart nor the
// green logo does, since each has one channel far above 110.
bool dark(QRgb c) {
    return qRed(c) < 110 && qGreen(c) < 110 && qBlue(c) < 110;
}
// Matches the pure red chart from the fixture's request().
bool red(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
// Matches both logo colours used here: (0, 200, 0) in Report and Qt::green in PrintButton.
bool green(QRgb c) {
    return qGreen(c) > 150 && qRed(c) < 60 && qBlue(c) < 60;
}

// Bounding box in millimetres of the pixels that pass, inside the area given in millimetres.
QRectF box_mm(const QImage& page, bool (*pass)(QRgb), QRectF area = QRectF(0, 0, 1000, 1000)) {
    // Starting values that make the first passing pixel set all four edges; x1 still at -1 after
    // the scan means nothing passed.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    // Millimetres become pixels by truncation. Right and bottom are clamped to the page, so the
    // default 1000 × 1000 mm area scans the whole page.
    const int ax = int(area.left() * kPxPerMm), ay = int(area.top() * kPxPerMm);
    const int bx = std::min(page.width(), int(area.right() * kPxPerMm));
    const int by = std::min(page.height(), int(area.bottom() * kPxPerMm));
    for (int y = ay; y < by; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = ax; x < bx; ++x)
            if (pass(row[x])) {
                // Grows the box to take in this pixel, using the comma operator to do all four
                // updates in one statement.
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    }
    // A null rectangle means nothing passed; line_at and ink_in test for it with isNull().
    if (x1 < 0) return {};
    // The +1 gives the last pixel its full width: pixel columns 200 to 209 give 20.0 to 21.0 mm.
    return QRectF(QPointF(double(x0) / kPxPerMm, double(y0) / kPxPerMm),
                  QPointF(double(x1 + 1) / kPxPerMm, double(y1 + 1) / kPxPerMm));
}

// A line of dark pixels from (x1, y1) to (x2, y2) mm, horizontal or vertical, found within half a millimetre.
bool line_at(const QImage& page, double x1, double y1, double x2, double y2) {
    // Only axis-aligned lines are supported; equal y values select the horizontal case.
    const bool horizontal = y1 == y2;
    const double length = horizontal ? x2 - x1 : y2 - y1;
    // For 10 to 190 mm the length is 180, so probes run at t = 0.5, 1.0, … 179.0: 358 probes. Each
    // is a one-pixel strip 1 mm across the line, and the half millimetre at each end is skipped. A
    // single probe with no dark pixel fails the whole line.
    for (double t = 0.5; t < length - 0.5; t += 0.5) {
        const QRectF probe = horizontal ? QRectF(x1 + t, y1 - 0.5, 0.1, 1) : QRectF(x1 - 0.5, y1 + t, 1, 0.1);
        if (box_mm(page, dark, probe).isNull()) return false;
    }
    return true;
}
// True when at least one dark pixel lies in the area.
bool ink_in(const QImage& page, QRectF area) {
    return !box_mm(page, dark, area).isNull();
}

void expect_near(const QRectF& got, const QRectF& expected, const char* what) {
    // 0.3 mm is three pixels at the rendering resolution.
    constexpr double kTolerance = 0.3;
    EXPECT_NEAR(got.left(), expected.left(), kTolerance) << what;
    EXPECT_NEAR(got.top(), expected.top(), kTolerance) << what;
    EXPECT_NEAR(got.right(), expected.right(), kTolerance) << what;
    EXPECT_NEAR(got.bottom(), expected.bottom(), kTolerance) << what;
}

// A page whose printable width is 200 mm, without margins.
std::unique_ptr<QPrinter> printer_200mm(const QString& file) {
    // 254 dpi matches render(), so one device dot is 0.1 mm. Zero margins on a 200 × 287 mm page
    // make the printable width equal the paper width.
    auto printer = make_pdf_printer(file);
    printer->setResolution(254);
    printer->setPageLayout(
        QPageLayout(QPageSize(QSizeF(200, 287), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    return printer;
}

QImage solid(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each test gets its own scratch directory. asked counts how many times the comment dialog was
// asked for.
class Report : public testing::Test {
protected:
    test::ScratchDir dir;
    int asked = 0;

    // A 40 × 30 green logo bitmap. FailuresLeaveNoPage calls this again before each case to
    // restore it.
    void SetUp() override { solid({40, 30}, QColor(0, 200, 0)).save(dir.file("LOGO.BMP"), "BMP"); }

    // ask_comment stands in for the comment dialog. It counts each call and returns the given
    // lines; std::nullopt takes the place of a cancelled dialog. The chart is solid red so the red
    // class locates it on the page.
    ReportRequest request(std::optional<QStringList> comment, const QString& inspector, const QString& batch) {
        ReportRequest r;
        r.header.inspector = inspector;
        r.header.batch = batch;
        r.date = QStringLiteral("06.12.2026");
        r.inspector_caption = QStringLiteral("Prüfer");
        r.batch_caption = QStringLiteral("Charge");
        r.ask_comment = [this, comment] {
            ++asked;
            return comment;
        };
        r.chart = [] { return solid({671, 391}, Qt::red); };
        return r;
    }
};

// g.x converts millimetres to device dots. 200 × 0.5 − 4 − 2.1 × 5 = 85.5 mm gives 855 dots, and
// 148 mm gives 1480, at ten dots a millimetre.
TEST_F(Report, PrinterGeometryOfTwoHundredMillimetres) {
    const auto printer = printer_200mm(dir.file("g.pdf"));
    const PageGeometry g = PageGeometry::of(*printer);
    EXPECT_DOUBLE_EQ(g.width_mm, 200);
    EXPECT_EQ(g.x(200 * 0.5 - 4 - 2.1 * 5), 855) << "the title of five characters";
    EXPECT_EQ(g.x(200 - 52), 1480);
}

struct PageCase {
    const char* name;
    std::optional<QStringList> comment;
    QString inspector;
    QString batch;
    // Expected top of the chart in millimetres: 115 below a comment box, 78 without one.
    double chart_top;
    // Whether ink is expected on the inspector line at 58 mm and the batch line at 68 mm, which
    // are printed only when there is no comment box and the field is not empty.
    bool inspector_line; // identification lines without the box
    bool batch_line;
};

TEST_F(Report, PageMeasuredInMillimetres) {
    const QStringList seven = {"Prüfer: Anna", "Charge: B7", "line 3", "line 4", "line 5", "line 6", "line 7"};
    const PageCase cases[] = {
        {"CommentBox", seven, "Anna", "B7", 115, false, false},
        {"DialogCancelled", std::nullopt, "Anna", "B7", 78, true, true},
        {"CancelledWithoutInspector", std::nullopt, "", "B7", 78, false, true},
        {"CancelledWithEmptyFields", std::nullopt, "", "", 78, false, false},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.file(QString::fromLatin1(c.name) + ".pdf");
        auto printer = printer_200mm(pdf);
        // An empty string from print_report means success.
        ASSERT_EQ(print_report(*printer, request(c.comment, c.inspector, c.batch)), "");
        const QImage page = render(pdf);
        // A render that failed gives width 0; the tolerance is one pixel.
        ASSERT_NEAR(page.width(), 200 * kPxPerMm, 1) << "pdftoppm (poppler-utils) renders the page";

        // Header frame, title, logo.
        EXPECT_TRUE(line_at(page, 10, 10, 190, 10));
        EXPECT_TRUE(line_at(page, 10, 45, 190, 45));
        EXPECT_TRUE(line_at(page, 10, 10, 10, 45));
        EXPECT_TRUE(line_at(page, 190, 10, 190, 45));
        // The title is searched for only within 40 to 140 mm across and 20 to 30 mm down. Its left
        // edge should sit at 85.5 mm, the x checked in PrinterGeometryOfTwoHundredMillimetres.
        const QRectF title = box_mm(page, dark, QRectF(40, 20, 100, 10));
        EXPECT_NEAR(title.left(), 85.5, 0.5) << "title x";
        EXPECT_GE(title.top(), 22);
        // The 40 × 30 pixel logo must fill 32 × 24 mm whatever its pixel size.
        expect_near(box_mm(page, green), QRectF(QPointF(148, 15), QPointF(180, 39)), "logo");

        // The chart, stretched.
        expect_near(box_mm(page, red), QRectF(QPointF(20, c.chart_top), QPointF(180, c.chart_top + 110)), "chart");

        // The comment box frame (48 to 83 mm) and its divider at 130 mm appear only when the
        // dialog returned lines.
        const bool box = c.comment.has_value();
        EXPECT_EQ(line_at(page, 10, 48, 190, 48), box);
        EXPECT_EQ(line_at(page, 10, 83, 190, 83), box);
        EXPECT_EQ(line_at(page, 130, 48, 130, 83), box) << "divider";
        if (box) {
            // Five 4 mm rows starting at 51, 56, 61, 66 and 71 mm. Of the seven lines given, only
            // these five are printed.
            for (int row = 0; row < 5; ++row)
                EXPECT_TRUE(ink_in(page, QRectF(15, 51 + 5 * row, 30, 4))) << "comment line " << row + 1;
            EXPECT_FALSE(ink_in(page, QRectF(11, 76, 115, 6.5))) << "lines 6 and 7 are not printed";
            // The right part of the box has ink at 51, 61 and 71 mm and a gap at 66 to 69 mm.
            for (double y : {51, 61, 71})
                EXPECT_TRUE(ink_in(page, QRectF(132, y, 50, 4))) << "right part at " << y;
            EXPECT_FALSE(ink_in(page, QRectF(132, 66, 50, 3))) << "nothing between date and batch";
        } else {
            // An empty inspector or batch field leaves its line blank, as the last two cases show.
            EXPECT_EQ(ink_in(page, QRectF(10, 58, 60, 4)), c.inspector_line);
            EXPECT_EQ(ink_in(page, QRectF(10, 68, 60, 4)), c.batch_line);
            EXPECT_FALSE(ink_in(page, QRectF(10, 46, 180, 11.5))) << "nothing above the identification lines";
        }
    }
}

// /DCTDecode is the PDF filter for JPEG data, so its absence shows that the pictures were embedded
// without JPEG compression.
TEST_F(Report, PicturesAreStoredLossless) {
    const QString pdf = dir.file("lossless.pdf");
    auto printer = printer_200mm(pdf);
    ASSERT_EQ(print_report(*printer, request(std::nullopt, "", "")), "");
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("/DCTDecode")) << "no JPEG in the page";
}

// The chart goes onto the page without a file in between: the page is the one a bitmap file written and read back
// gives, and the working directory keeps nothing of it, nor needs room for it.
TEST_F(Report, ChartOnThePageAsItsBitmapFileWouldHoldIt) {
    // Every pixel differs from its neighbours, so any resampling, colour loss or shift would
    // change the painted page.
    QImage chart(671, 391, QImage::Format_ARGB32);
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x)
            chart.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QImage through_file;
    // The reference path: write the chart to a bitmap file and read it back.
    ASSERT_EQ(save_chart_bitmap(chart, dir.file("via.bmp")), "");
    ASSERT_EQ(read_bitmap(dir.file("via.bmp"), through_file), "");

    // Paints a report that holds only the given chart onto an A4 image at 10000 dots a metre (ten
    // a millimetre), so two paintings can be compared pixel for pixel.
    auto page_with = [&](const QImage& picture) {
        QImage page(2100, 2970, QImage::Format_RGB32); // A4 at ten dots a millimetre
        page.setDotsPerMeterX(10000);
        page.setDotsPerMeterY(10000);
        page.fill(Qt::white);
        ReportContent content;
        content.chart = picture;
        QPainter painter(&page);
        paint_report(painter, PageGeometry::of(page), content);
        return page;
    };
    auto printer = printer_200mm(dir.file("r.pdf"));
    ReportRequest r = request(std::nullopt, "", "");
    r.chart = [&] { return chart; };
    ASSERT_EQ(print_report(*printer, r), "");
    // The chart taken directly must paint exactly like the one that went through a file.
    EXPECT_EQ(page_with(chart.convertToFormat(QImage::Format_RGB32)), page_with(through_file));
    EXPECT_FALSE(dir.exists("tmp.bmp")) << "a chart file left behind";

    // A folder where the file once went no longer stops printing.
    QDir(dir.path()).mkdir("tmp.bmp");
    auto again = printer_200mm(dir.file("r2.pdf"));
    EXPECT_EQ(print_report(*again, request(std::nullopt, "", "")), "");
    EXPECT_TRUE(QFileInfo(dir.file("tmp.bmp")).isDir());
}

struct FailureCase {
    const char* name;
    // Changes the scratch directory before printing.
    std::function<void(const test::ScratchDir&)> arrange;
    QString pdf;
    QString error;
    // Expected number of comment-dialog calls: a missing or unreadable logo fails before the
    // question, while a PDF that cannot be created fails after it.
    int asked;
};

TEST_F(Report, FailuresLeaveNoPage) {
    const FailureCase cases[] = {
        {"NoLogo", [](auto& d) { QFile::remove(d.file("LOGO.BMP")); }, "r.pdf", cannot_open_text(dir.file("LOGO.BMP")),
         0},
        {"LogoNoBitmap", [](auto& d) { d.write("LOGO.BMP", "logo"); }, "r.pdf", kInvalidBitmapText, 0},
        {"PdfFolderMissing", [](auto&) {}, "missing/r.pdf", cannot_create_text(dir.file("missing/r.pdf")), 1},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the logo that the previous case removed or overwrote.
        SetUp();
        c.arrange(dir);
        // SetUp() does not reset the counter, so it is reset here.
        asked = 0;
        auto printer = printer_200mm(dir.file(c.pdf));
        // A non-empty comment, so a comment dialog that is asked for is answered and the count
        // shows whether it was asked.
        EXPECT_EQ(print_report(*printer, request(QStringList{"x"}, "A", "B")), c.error);
        EXPECT_EQ(asked, c.asked);
        // Whatever failed, no partial PDF may remain.
        EXPECT_FALSE(QFile::exists(dir.file(c.pdf)));
    }
}

// The logo must be found under a lowercase name as well.
TEST_F(Report, LogoFoundWhateverItsCase) {
    QDir(dir.path()).rename("LOGO.BMP", "logo.bmp");
    auto printer = printer_200mm(dir.file("r.pdf"));
    EXPECT_EQ(print_report(*printer, request(std::nullopt, "", "")), "");
}

// --- through the main window ---

class PrintButton : public test::RecorderTest {
protected:
    TForm1* f = nullptr;

    // use_default_printer is false, so the print button first asks for a file name and prints to a
    // PDF. Combo1 and Edit1 hold the inspector and batch that show up as the dialog's first two
    // lines.
    void SetUp() override {
        solid({40, 30}, Qt::green).save(dir.file("LOGO.BMP"), "BMP");
        f = &start_recorder(false);
        f->output.use_default_printer = false;
        f->Combo1->setCurrentText("Anna");
        f->Edit1->setText("B7");
    }
    // One entry per prompt as "kind:title"; a message is given as "message:" followed by its first
    // line.
    QStringList records() const {
        QStringList out;
        for (const auto& r : prompts.records)
            // A message by its first line: the port box's device and reason lines are the protocol tests' part.
            out.append(r.kind + ":" + (r.kind == "message" ? r.text.section(u'\n', 0, 0) : r.title));
        return out;
    }
};

// The file answer "bericht" has no extension, yet bericht.pdf is created. The dialog answer
// records whether the protocol cycle was paused at that moment and which lines were offered.
TEST_F(PrintButton, ReportWhileTheRequestCyclePauses) {
    prompts.file_answers.push_back(dir.file("bericht"));
    bool paused_in_dialog = false;
    QStringList seen;
    prompts.dialog_answers.push_back([&](QDialog& d) {
        paused_in_dialog = f->protocol.comm_paused;
        seen = static_cast<Ttxt_input&>(d).lines();
        return int(QDialog::Accepted);
    });
    f->BitBtn3Click();
    EXPECT_TRUE(paused_in_dialog);
    EXPECT_EQ(seen, QStringList({"Prüfer: Anna", "Charge: B7"}));
    // Order of prompts: file choice, comment dialog, then the port message, once the cycle resumes
    // after the dialog.
    EXPECT_EQ(records(), QStringList({"save:Bericht speichern unter", "exec:Texteingabe", "message:COM1 Error"}))
        << "the port that cannot be reopened is reported";
    EXPECT_FALSE(f->protocol.comm_paused);
    // Resuming waits once, for 200.
    EXPECT_EQ(clock.waits, std::vector<int>{200});
    EXPECT_TRUE(dir.exists("bericht.pdf"));
}

// No file answer is queued, so the file choice is cancelled: no pause, no wait, nothing asked
// after it.
TEST_F(PrintButton, CancelledFileChoiceLeavesTheCycleAlone) {
    f->BitBtn3Click();
    EXPECT_EQ(records(), QStringList{"save:Bericht speichern unter"});
    EXPECT_TRUE(clock.waits.empty());
    EXPECT_FALSE(f->protocol.comm_paused);
}

// With the logo gone the report fails, yet the pause still ends. The port message comes before the
// logo error.
TEST_F(PrintButton, FailureStillEndsThePause) {
    QFile::remove(dir.file("LOGO.BMP"));
    prompts.file_answers.push_back(dir.file("bericht.pdf"));
    f->BitBtn3Click();
    EXPECT_EQ(records(), QStringList({"save:Bericht speichern unter", "message:COM1 Error",
                                      "message:" + cannot_open_text(dir.file("LOGO.BMP"))}));
    EXPECT_FALSE(f->protocol.comm_paused);
    EXPECT_FALSE(dir.exists("bericht.pdf"));
}

} // namespace

// Grid image window: reading and scaling the values, the diagram by its pixels, and the window's events.
#include "app/application.h"
#include "chart/drawing.h"
#include "output/grid2img.h"
#include "support/fixtures.h"
#include "ui/textutil.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>

namespace zel {
namespace {

const QRgb kMaroon = qRgb(128, 0, 0);
const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);

QStringList numbers(int count, const std::function<double(int)>& value) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(QString::number(value(i), 'f', 3));
    return texts;
}

struct ValuesCase {
    const char* name;
    QStringList texts;
    GridScale scale;
    int n;
    double ymin;
    double ymax;
    double xmax;
    std::vector<double> first_y; // the first values as read
};
void PrintTo(const ValuesCase& c, std::ostream* os) {
    *os << c.name;
}

class GridValues : public testing::TestWithParam<ValuesCase> {};

TEST_P(GridValues, ReadsPointsAndRanges) {
    const ValuesCase& c = GetParam();
    GridDiagram d;
    read_grid_values(d, c.texts, c.scale);
    ASSERT_EQ(d.n(), c.n);
    EXPECT_DOUBLE_EQ(d.ymin, c.ymin);
    EXPECT_DOUBLE_EQ(d.ymax, c.ymax);
    EXPECT_EQ(d.xmin, 0.0);
    EXPECT_EQ(d.xmax, c.xmax);
    for (std::size_t i = 0; i < c.first_y.size(); ++i) {
        if (std::isnan(c.first_y[i])) {
            EXPECT_TRUE(std::isnan(d.y[i])) << i;
        } else {
            EXPECT_DOUBLE_EQ(d.y[i], c.first_y[i]) << i;
        }
        EXPECT_EQ(d.x[i], double(i));
    }
}

const double kGap = std::nan("");
const double kMax = std::numeric_limits<double>::max();
const GridScale kAuto{true, -1, 1};
const GridScale kLimits{false, -1, 1};

INSTANTIATE_TEST_SUITE_P(
    Cases, GridValues,
    testing::Values(
        ValuesCase{"AutoscalePositive", {"2", "5", "1"}, kAuto, 3, 0.9, 6.0, 3, {2, 5, 1}},
        ValuesCase{"AutoscaleMixedSigns", {"-2", "3"}, kAuto, 2, -2.1, 3.6, 2, {}},
        ValuesCase{"AutoscaleNegativeKeepsTopAboveData", {"-5", "-3", "-4"}, kAuto, 3, -5.1, -2.4, 3, {}},
        ValuesCase{"AutoscaleAllZero", {"0", "0", "0"}, kAuto, 3, -0.1, 1.0, 3, {}},
        ValuesCase{"LimitsWhenAutoscaleOff", {"7", "8", "9"}, kLimits, 3, -1, 1, 3, {}},
        ValuesCase{"EqualZeroLimitsGiveTopOne", {"5", "5", "5"}, GridScale{false, 0, 0}, 3, 0, 1, 3, {}},
        ValuesCase{"EqualLimitsAwayFromZero", {"5", "5", "5"}, GridScale{false, 2, 2}, 3, 2, 3, 3, {}},
        ValuesCase{"NoValuesAutoscaleUsesLimits", {}, GridScale{true, 2, 4}, 0, 2, 4, 1, {}},
        ValuesCase{"TextForms", {"1,5", " ,25", "abc", "-,5", "1e2"}, kLimits, 5, -1, 1, 5, {1.5, 0.25, kGap, -0.5, 100}},
        // Not a number, beyond the reals, or no number at all: a gap that takes no part in the range.
        ValuesCase{"NotANumberIsAGap",
                   {"1", "nan", "inf", "-inf", "1e400", "-nan", "----", "", "3"},
                   kAuto,
                   9,
                   0.9,
                   3.6,
                   9,
                   {1, kGap, kGap, kGap, kGap, kGap, kGap, kGap, 3}},
        ValuesCase{"OnlyGapsAutoscaleUsesLimits", {"nan", "x", "1e999"}, GridScale{true, 2, 4}, 3, 2, 4, 3, {}},
        ValuesCase{"HeadroomBeyondTheReals", {"1.7e308", "1"}, kAuto, 2, 0.9, kMax, 2, {1.7e308, 1}},
        ValuesCase{"EqualFarOutLimits", {"1"}, GridScale{false, 1e300, 1e300}, 1, 1e300, 1e300 + 1e294, 1, {}},
        ValuesCase{"EqualLargestLimits", {"1"}, GridScale{false, kMax, kMax}, 1, kMax - kMax * 1e-6, kMax, 1, {}},
        ValuesCase{"CutAt5001Points", numbers(6000, [](int i) { return i; }), kAuto, 5001, -0.1, 6000.0, 5001, {0, 1}}),
    [](const testing::TestParamInfo<ValuesCase>& info) { return std::string(info.param.name); });

// A diagram drawn on a bitmap of its own.
class GridPixels : public testing::Test {
protected:
    QImage image;
    GridDiagram d;

    void draw(const QStringList& texts, const GridScale& scale, int w = 634, int h = 601) {
        read_grid_values(d, texts, scale);
        image = QImage(w, h, QImage::Format_RGB32);
        draw_grid_diagram(image, d, w + 20);
    }
    QRgb at(int x, int y) const { return image.pixel(x, y) & 0xffffff; }
    std::vector<QPoint> pixels(QRgb colour) const {
        std::vector<QPoint> out;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) out.emplace_back(x, y);
        return out;
    }
    bool any_in(QRgb colour, const QRect& r) const {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (at(x, y) == (colour & 0xffffff)) return true;
        return false;
    }
};

struct StepCase {
    const char* name;
    int w, h;
    int sx, sy; // pixel steps of the x positions and the y levels
};

TEST_F(GridPixels, FrameTwentyOneLevelsAndTicks) {
    const StepCase cases[] = {
        // sy = round(531 * 0.05) = 27 overruns 531 in twenty steps, so 26; sx = round(564 * 0.05) = 28.
        {"601High", 634, 601, 28, 26},
        // Spans of 600: twenty steps of 30 fill them exactly and stay.
        {"SpansOfTwentySteps", 670, 670, 30, 30},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        draw({"0.5", "-0.5"}, kLimits, c.w, c.h); // two points: no curve
        const int W = c.w;
        const int bottom = c.h - 50;
        // Frame: maroon away from the level lines.
        for (const QPoint p : {QPoint(50, 301), QPoint(W - 20, 301), QPoint(301, bottom)})
            EXPECT_EQ(at(p.x(), p.y()), kMaroon & 0xffffff) << p.x() << "," << p.y();
        // The top edge, unless the twentieth level lies on it.
        EXPECT_EQ(at(301, 20), bottom - 20 * c.sy == 20 ? kSilver & 0xffffff : kMaroon & 0xffffff);
        std::set<int> silver_rows;
        for (int y = 20; y < bottom; ++y)
            if (at(W - 34, y) == (kSilver & 0xffffff)) silver_rows.insert(y);
        std::set<int> expected;
        for (int k = 1; k <= 20; ++k)
            expected.insert(bottom - c.sy * k);
        EXPECT_EQ(silver_rows, expected);
        for (int k = 0; k <= 20; ++k) {
            const int y = bottom - c.sy * k;
            EXPECT_EQ(at(46, y), kBlack & 0xffffff) << k; // tick from 50 to 45, end pixel left out
            EXPECT_NE(at(45, y), kBlack & 0xffffff) << k;
            EXPECT_TRUE(any_in(kBlack, QRect(2, y - 4, 40, 12))) << "label " << k;
        }
        EXPECT_EQ(at(50, bottom), kBlack & 0xffffff);         // the first tick is drawn over the frame
        EXPECT_EQ(at(50, bottom - c.sy), kSilver & 0xffffff); // a level line starts on the frame
        // Black ticks below the frame, nothing right of the last one's column.
        for (int k = 0; k <= 20; ++k) {
            const int x = 50 + c.sx * k;
            for (int y = bottom; y < bottom + 5; ++y)
                EXPECT_EQ(at(x, y), kBlack & 0xffffff) << k << "," << y;
            EXPECT_NE(at(x, bottom + 5), kBlack & 0xffffff) << k;
        }
        EXPECT_TRUE(pixels(kLime).empty());
    }
}

TEST_F(GridPixels, RotatedXLabelsReadDownwardsBelowTheTicks) {
    draw({"0", "1"}, kLimits);
    const int bottom = 601 - 50;
    for (int k = 0; k <= 20; ++k) {
        const int x = 50 + 28 * k;
        // Text rotated to read downwards starts at (x + 4, H - 42) and extends to the left of that column.
        EXPECT_TRUE(any_in(kBlack, QRect(x - 10, bottom + 9, 14, 40))) << k;
        EXPECT_FALSE(any_in(kBlack, QRect(x + 1, bottom + 6, 2, 2))) << k;
    }
}

TEST_F(GridPixels, CurveOnlyFromThreePoints) {
    draw({"0", "0.5"}, kLimits);
    EXPECT_TRUE(pixels(kLime).empty());
    draw({"0", "0.5", "0"}, kLimits);
    EXPECT_FALSE(pixels(kLime).empty());
}

TEST_F(GridPixels, AutoscaledCurveTouchesItsMappedExtremes) {
    // 4 points on a 570 x 570 bitmap: x steps of 125 pixels; y range 2.0 .. 12.0 gives 50 pixels per unit.
    draw({"2.1", "10", "2.1", "10"}, kAuto, 570, 570);
    ASSERT_DOUBLE_EQ(d.ymax, 12.0);
    ASSERT_DOUBLE_EQ(d.ymin, 2.0);
    const std::vector<QPoint> lime = pixels(kLime);
    ASSERT_FALSE(lime.empty());
    const auto [top, low] =
        std::minmax_element(lime.begin(), lime.end(), [](const QPoint& a, const QPoint& b) { return a.y() < b.y(); });
    EXPECT_EQ(top->y(), 520 - 400);
    EXPECT_EQ(low->y(), 520 - 5);
    EXPECT_EQ(at(175, 120), kLime & 0xffffff);
    EXPECT_EQ(at(300, 515), kLime & 0xffffff);
    EXPECT_NE(at(425, 120), kLime & 0xffffff); // the last line leaves out its end pixel
}

TEST_F(GridPixels, DataAtOrBelowZeroStaysInsideTheFrame) {
    for (const QStringList& texts :
         {numbers(300, [](int i) { return -3.0 - (i % 17) * 0.25; }), QStringList{"-2.1", "-10", "-2.1", "-10"},
          QStringList{"0", "-1", "0"}, QStringList{"0", "0", "0"}}) {
        draw(texts, kAuto, 570, 570);
        const std::vector<QPoint> lime = pixels(kLime);
        ASSERT_FALSE(lime.empty()) << texts.join(u' ').left(40).toStdString();
        for (const QPoint& p : lime) {
            ASSERT_TRUE(p.x() >= 50 && p.x() <= 550 && p.y() >= 20 && p.y() <= 520)
                << p.x() << "," << p.y() << " " << texts.join(u' ').left(40).toStdString();
        }
    }
}

TEST_F(GridPixels, ZeroGuardsAndFarOutValuesDrawWithoutFault) {
    draw({"5", "5", "5"}, GridScale{false, 0, 0}, 570, 570); // ymax 1: the curve lies far above the bitmap
    EXPECT_TRUE(pixels(kLime).empty());
    EXPECT_EQ(at(50, 301), kMaroon & 0xffffff);
    draw({}, kAuto, 570, 570);
    EXPECT_EQ(at(550, 301), kMaroon & 0xffffff);
    draw({"1.7e308", "-1.7e308", "0", "1e-300"}, kAuto, 570, 570);
    draw({"1", "2", "3"}, kLimits, 30, 40); // smaller than the margins
    EXPECT_EQ(image.size(), QSize(30, 40));
}

// Whatever the values, the y labels are numbers that end before the frame, and the curve leaves gaps.
TEST_F(GridPixels, LabelsStayNumbersLeftOfTheFrame) {
    const std::vector<std::pair<QStringList, GridScale>> cases = {
        {{"1.7e308", "-1.7e308", "0", "1e-300"}, kAuto},
        {{"1", "2", "3"}, GridScale{false, -kMax, kMax}},
        {{"12345678.9", "-98765432.1", "5"}, kAuto},
        {{"-1000.5", "-999.25", "-1000"}, kAuto},
        {{"nan", "inf", "-1e999"}, kAuto},
        {{"0.5", "-0.5"}, kLimits}};
    const QFontMetrics fm(device_font(Canvas::default_font()));
    for (const auto& [texts, scale] : cases) {
        SCOPED_TRACE(texts.join(u' ').toStdString());
        draw(texts, scale, 570, 570);
        const QStringList labels = grid_y_labels(d);
        ASSERT_EQ(labels.size(), 21);
        for (const QString& label : labels) {
            EXPECT_TRUE(text_to_real(label)) << label.toStdString();
            EXPECT_LE(2 + fm.horizontalAdvance(label), 49) << label.toStdString();
        }
        // Two digits at the reals' edge, cut rather than rounded past it: -1.7E308 for -1.797...E308.
        EXPECT_NEAR(*text_to_real(labels.first()), d.ymin, std::abs(d.ymin) * 0.06 + 0.01);
        EXPECT_NEAR(*text_to_real(labels.last()), d.ymax, std::abs(d.ymax) * 0.06 + 0.01);
        // No text right of the frame's left edge, above the x labels.
        EXPECT_FALSE(any_in(kBlack, QRect(51, 0, 570 - 51, 520)));
    }
    // Known values keep their three decimals.
    draw({"0.5", "-0.5"}, kLimits, 570, 570);
    EXPECT_EQ(grid_y_labels(d).first(), QStringLiteral("-1.000"));
    EXPECT_EQ(grid_y_labels(d)[11], QStringLiteral("0.100"));
    // A gap between two values: the lines on either side of it are left out.
    draw({"0", "0", "nan", "0", "0"}, kLimits, 570, 570);
    EXPECT_TRUE(any_in(kLime, QRect(51, 260, 150, 30)));
    EXPECT_FALSE(any_in(kLime, QRect(152, 260, 196, 30)));
}

TEST_F(GridPixels, FiveThousandAndOnePointsAtMost) {
    draw(numbers(6000, [](int i) { return i < 5001 ? 0.0 : 1.0; }), GridScale{false, -1, 1});
    ASSERT_EQ(d.n(), 5001);
    // The values from point 5001 on would climb to 1.0, the top level; only the zero line is drawn.
    EXPECT_FALSE(any_in(kLime, QRect(51, 21, 563, 250)));
    EXPECT_TRUE(any_in(kLime, QRect(51, 286 - 1, 563, 3)));
}

// The window with its own scale source.
class GridWindow : public testing::Test {
protected:
    GridScale scale{false, -1, 1};
    Tgrid_image w{[this] { return scale; }};

    void fill(const QStringList& texts) {
        w.sg1->setRowCount(int(texts.size()));
        for (int r = 0; r < texts.size(); ++r)
            w.sg1->setItem(r, 0, new QTableWidgetItem(texts[r]));
    }
};

TEST_F(GridWindow, StartsWithItsDesignLayout) {
    EXPECT_EQ(w.size(), QSize(654, 498));
    EXPECT_EQ(w.sg1->geometry(), QRect(70, 50, 206, 166));
    EXPECT_TRUE(w.sg1->isHidden());
    EXPECT_EQ(w.Panel1->geometry(), QRect(0, 498 - 37, 654, 37));
    EXPECT_EQ(w.Panel2->parentWidget(), w.Panel1);
    EXPECT_EQ(w.Button1->text(), QStringLiteral("ZW-Ablage"));
    EXPECT_EQ(w.BitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(w.position_marker, -1);
}

TEST_F(GridWindow, ShowReadsScalesAndDrawsResizeOnlyRedraws) {
    fill(numbers(300, [](int i) { return std::sin(i * 0.05) * 0.8; }));
    w.title_text = QString();
    w.show();
    EXPECT_EQ(w.windowTitle(), QString());
    // The title bar gets a blank: given nothing, Qt would show the program's name there.
    ASSERT_TRUE(w.windowHandle());
    EXPECT_EQ(w.windowHandle()->title(), QStringLiteral(" "));
    EXPECT_EQ(w.diagram.n(), 300);
    EXPECT_EQ(w.bitmap.size(), QSize(634, 431));
    EXPECT_EQ(w.Image1->pixmap().size(), QSize(634, 431));
    const QImage shown = w.Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, w.bitmap.convertToFormat(QImage::Format_RGB32));

    // A new range while the window is open is read at the next showing only.
    fill({"1", "2", "3"});
    scale = GridScale{false, 2, 4};
    w.resize(800, 600);
    EXPECT_EQ(w.bitmap.size(), QSize(780, 533));
    EXPECT_EQ(w.diagram.n(), 300);
    EXPECT_EQ(w.diagram.ymax, 1.0);
    w.hide();
    w.show();
    EXPECT_EQ(w.diagram.n(), 3);
    EXPECT_EQ(w.diagram.ymin, 2.0);
    EXPECT_EQ(w.diagram.ymax, 4.0);
}

TEST_F(GridWindow, PanelDoubleClickTogglesTheValues) {
    w.show();
    QTest::mouseDClick(w.Panel1, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(w.sg1->isHidden());
    QTest::mouseDClick(w.Panel1, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(w.sg1->isHidden());
}

TEST_F(GridWindow, EscapeAndOkClose) {
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    w.show();
    w.BitBtn1->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(GridWindow, CopiesTheDiagramToTheClipboard) {
    fill({"0", "0.5", "-0.5"});
    w.show();
    w.Button1->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), w.bitmap);
}

TEST(GridApplication, ReadsAutoscaleAndChannelOneLimitsOfTheMainWindow) {
    test::ScratchDir dir;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    QByteArray ini = "[Ports]\r\n";
    for (int n = 1; n <= 16; ++n)
        ini += "COM" + QByteArray::number(n) + "=" + dir.file("no-port").toUtf8() + "\r\n";
    dir.write("zel08.ini", ini);
    Zel08App app(Seams{prompts, clock, dir.path()});
    app.form().Timer1->stop();
    Tgrid_image& w = *app.windows.grid_image;
    w.sg1->setRowCount(3);
    for (int r = 0; r < 3; ++r)
        w.sg1->setItem(r, 0, new QTableWidgetItem(QStringLiteral("0")));
    app.form().settings.zoom_autoscale = false;
    app.form().limits.lower_limit[1] = -3;
    app.form().limits.upper_limit[1] = 7;
    w.show();
    EXPECT_EQ(w.diagram.ymin, -3.0);
    EXPECT_EQ(w.diagram.ymax, 7.0);
    w.hide();
    app.form().settings.zoom_autoscale = true;
    w.show();
    EXPECT_DOUBLE_EQ(w.diagram.ymin, -0.1);
}

} // namespace
} // namespace zel

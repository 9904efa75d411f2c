// Chart coordinate systems and drawing operations, checked pixel by pixel on a bitmap.
#include "chart/chart.h"
#include "chart/drawing.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace zel {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// A null area means the whole image; the result is a set, so comparisons ignore the order in which
// pixels were drawn.
Pixels non_white(const QImage& img, const QRect& area = QRect()) {
    Pixels out;
    const QRect r = area.isNull() ? img.rect() : area;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) out.insert({x, y});
    return out;
}

// The default size is that of the main chart image.
QImage white(int w = 671, int h = 391) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// ---- value_to_y ----

struct RowCase {
    const char* name;
    double v_max;
    double v_min;
    double v;
    int row;
};
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class ValueToY : public ::testing::TestWithParam<RowCase> {};

// The plot spans rows 5 to 351, so the band is 346 rows high; for example, ZeroInMiddle maps 0 to
// 351 - 346 * 0.5 = 178, and AboveBand maps 1.5 to 351 - round(432.5) = 351 - 432 = -81.
TEST_P(ValueToY, MapsValueToRow) {
    const RowCase& c = GetParam();
    ChartSystems charts;
    charts.define_chart(1, 3, 631, 5, 351, c.v_max, c.v_min);
    EXPECT_EQ(charts.value_to_y(1, c.v), c.row);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
// kFar is the row that values too large, infinite or NaN saturate to, with a minus sign above the
// chart.
constexpr int kFar = ChartSystems::kFarRow;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValueToY,
    ::testing::Values(RowCase{"ZeroInMiddle", 1, -1, 0, 178}, RowCase{"UpperLimitOnTop", 1, -1, 1, 5},
                      RowCase{"LowerLimitAtBottom", 1, -1, -1, 351}, RowCase{"AboveBandAboveTop", 1, -1, 1.5, -81},
                      RowCase{"BelowBandBelowBottom", 1, -1, -2, 524},
                      // 346 * 0.25 = 86.5 rounds to 86, 346 * 0.75 = 259.5 to 260: halves go to even.
                      RowCase{"HalfRoundsToEvenDown", 4, 0, 1, 265}, RowCase{"HalfRoundsToEvenUp", 4, 0, 3, 91},
                      RowCase{"EmptyRange", 2, 2, 2, 0}, RowCase{"EmptyRangeFarValue", 2, 2, 1e300, 0},
                      RowCase{"HugeSaturatesUp", 1, -1, 1e300, -kFar},
                      RowCase{"HugeSaturatesDown", 1, -1, -1e300, kFar},
                      RowCase{"InfinitySaturates", 1, -1, kInf, -kFar}, RowCase{"MinusInfinity", 1, -1, -kInf, kFar},
                      RowCase{"NanBelowChart", 1, -1, std::nan(""), kFar}, RowCase{"InvertedBand", -1, 1, 1, 351}));

TEST(ChartSystems, DefineChartFillsDifferencesAndClearsCentreLine) {
    ChartSystems charts;
    charts[2].centre_line = true;
    charts.define_chart(2, 3, 631, 5, 351, 1, -1);
    // x_width is 631 - 3 and y_height is 351 - 5.
    EXPECT_EQ(charts[2].x_width, 628);
    EXPECT_EQ(charts[2].y_height, 346);
    EXPECT_DOUBLE_EQ(charts[2].v_range, 2.0);
    EXPECT_FALSE(charts[2].centre_line);
    // Indices 21 and 0 are ignored: charts[1], never defined in this test, still has x_width 0
    // afterwards.
    charts.define_chart(21, 0, 10, 0, 10, 1, 0); // ignored
    charts.define_chart(0, 0, 10, 0, 10, 1, 0);
    EXPECT_EQ(charts[1].x_width, 0);
}

TEST(ChartGeometry, MainChartFromImageSize) {
    const ChartGeometry g{671, 391};
    EXPECT_EQ(g.x_left(), 3);
    EXPECT_EQ(g.x_right(), 631);
    EXPECT_EQ(g.x_width(), 628);
    EXPECT_EQ(g.y_top(), 5);
    EXPECT_EQ(g.y_bottom(), 351);
    EXPECT_EQ(g.chart_x_limit(), 626);
    // These values are the ones define_chart receives for chart 1 elsewhere in these tests.
    EXPECT_EQ(g.axis_label_y(), 389);
}

// ---- lines ----

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
    Pixels pixels;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class Lines : public ::testing::TestWithParam<LineCase> {};

// The image is only 20 x 20, so clipped cases also check that nothing is drawn beyond it.
TEST_P(Lines, SetsPixelsUpToButNotIncludingTheEnd) {
    const LineCase& c = GetParam();
    QImage img = white(20, 20);
    Canvas canvas(img);
    draw_line(canvas, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(non_white(img), c.pixels);
}

// ClippedFarBelow keeps only rows 18 and 19, both in column 3, because the first half of a
// one-column step stays in the first column; ExtremeEnds spans the full int range and still yields
// exactly columns 0 .. 19.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    ::testing::Values(
        LineCase{"Horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        LineCase{"HorizontalLeftwards", 6, 3, 2, 3, {{6, 3}, {5, 3}, {4, 3}, {3, 3}}},
        LineCase{"Vertical", 4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}}}, LineCase{"SinglePoint", 4, 4, 4, 4, {}},
        LineCase{"OneColumnFlat", 5, 5, 6, 5, {{5, 5}}}, LineCase{"OneColumnOneStep", 5, 5, 6, 6, {{5, 5}}},
        // A one-column segment: the upper half stays in the first column, a tie too.
        LineCase{"OneColumnDown2", 5, 5, 6, 7, {{5, 5}, {5, 6}}},
        LineCase{"OneColumnDown3", 5, 5, 6, 8, {{5, 5}, {5, 6}, {6, 7}}},
        LineCase{"OneColumnDown4", 5, 5, 6, 9, {{5, 5}, {5, 6}, {5, 7}, {6, 8}}},
        LineCase{"OneColumnUp4", 5, 9, 6, 5, {{5, 9}, {5, 8}, {5, 7}, {6, 6}}},
        LineCase{"OneColumnUp3", 5, 8, 6, 5, {{5, 8}, {5, 7}, {6, 6}}},
        // x-major with a tie at the middle: the upper pixel.
        LineCase{"FlatTieTakesUpper", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        LineCase{"FlatTieLeftwards", 4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        LineCase{"Diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}}},
        LineCase{"ClippedFarBelow", 3, 18, 4, 100000000, {{3, 18}, {3, 19}}},
        LineCase{"ClippedFarAbove", 3, 1, 4, -2000000000, {{3, 1}, {3, 0}}},
        LineCase{"WhollyOutside", -50, -5, 50, -5, {}},
        LineCase{"ExtremeEnds", -2147483647 - 1, 10, 2147483647, 10, {{0, 10},  {1, 10},  {2, 10},  {3, 10},
                                                                      {4, 10},  {5, 10},  {6, 10},  {7, 10},
                                                                      {8, 10},  {9, 10},  {10, 10}, {11, 10},
                                                                      {12, 10}, {13, 10}, {14, 10}, {15, 10},
                                                                      {16, 10}, {17, 10}, {18, 10}, {19, 10}}}));

TEST(Lines, ConsecutiveSegmentsSetTheJointOnce) {
    QImage img = white(20, 20);
    Canvas canvas(img);
    canvas.pen.setColor(Qt::red);
    // The first segment leaves out its end point (3, 4).
    draw_line(canvas, 2, 10, 3, 4);
    EXPECT_EQ(img.pixel(3, 4), qRgb(255, 255, 255));
    // The second segment starts at that same point and sets it, so every joint is set exactly
    // once.
    draw_line(canvas, 3, 4, 4, 15);
    EXPECT_EQ(img.pixel(3, 4), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(4, 15), qRgb(255, 255, 255));
}

TEST(Lines, DashDotPatternRestartsAtEachLine) {
    QImage img = white(60, 4);
    Canvas canvas(img);
    canvas.pen_code = pen_code_from(4);
    draw_line(canvas, 0, 1, 60, 1);
    std::vector<int> on;
    for (int x = 0; x < 60; ++x)
        on.push_back(img.pixel(x, 1) == qRgb(0, 0, 0) ? 1 : 0);
    std::vector<int> expected;
    for (int x = 0; x < 60; ++x) {
        const int p = x % 24; // 9 on, 6 off, 3 on, 6 off
        expected.push_back(p < 9 || (p >= 15 && p < 18) ? 1 : 0);
    }
    EXPECT_EQ(on, expected);
}

TEST(Lines, PenCodesMapToPatterns) {
    EXPECT_EQ(pen_code_from(2), PenCode::Dash);
    EXPECT_EQ(pen_code_from(3), PenCode::Dot);
    EXPECT_EQ(pen_code_from(4), PenCode::DashDot);
    EXPECT_EQ(pen_code_from(5), PenCode::DashDotDot);
    // Codes without a pattern of their own, such as 1 and 7, draw solid lines.
    EXPECT_EQ(pen_code_from(1), PenCode::Solid);
    EXPECT_EQ(pen_code_from(7), PenCode::Solid);
}

// ---- frame, grid, scale and labels on the main chart ----

class MainChart : public ::testing::Test {
protected:
    QImage img = white();
    Canvas canvas{img};
    ChartSystems charts;

    // Chart 1 gets the main window's plot with the limits 1 and -1, so its middle row is 178.
    void SetUp() override { charts.define_chart(1, 3, 631, 5, 351, 1, -1); }

    static constexpr QRgb kBlack = 0xff000000u;
    static constexpr QRgb kSilver = 0xffc0c0c0u;
    static constexpr QRgb kWhite = 0xffffffffu;
    // The pattern restarts at column 3, where the frame's lines begin.
    static bool dash_dot_on(int x) {
        const int p = (x - 3) % 24;
        return p < 9 || (p >= 15 && p < 18);
    }
};

// The edges cover columns 3 to 630, leaving out 631; the left side runs down to row 351 and the
// right side only to row 350.
TEST_F(MainChart, FrameEdgesSidesAndDashDotMiddleLine) {
    draw_frame(canvas, charts, 1, true, true);
    EXPECT_TRUE(charts[1].centre_line);
    Pixels expected;
    for (int x = 3; x <= 630; ++x) {
        expected.insert({x, 5});
        expected.insert({x, 351});
        if (dash_dot_on(x)) expected.insert({x, 178});
    }
    for (int y = 5; y <= 351; ++y)
        expected.insert({2, y}); // left side one column left of the plot, down to the bottom edge
    for (int y = 5; y <= 350; ++y)
        expected.insert({631, y});
    EXPECT_EQ(non_white(img), expected);
    for (const auto& [x, y] : expected)
        ASSERT_EQ(img.pixel(x, y), kBlack) << x << "," << y;
}

TEST_F(MainChart, FrameWithoutSidesOrMiddle) {
    draw_frame(canvas, charts, 1, false, false);
    EXPECT_FALSE(charts[1].centre_line);
    // Only the top and bottom edges remain: 628 pixels each.
    EXPECT_EQ(non_white(img).size(), 2u * 628u);
}

TEST_F(MainChart, GridOfTenRowsWithMiddleLineOnTop) {
    draw_frame(canvas, charts, 1, true, true);
    draw_grid(canvas, charts, 1, 10);
    // 351 - round(34.6 s), s = 1..9; s = 5 is the middle line's row.
    const std::vector<int> rows{316, 282, 247, 213, 178, 143, 109, 74, 40};
    std::vector<int> found;
    for (int y = 6; y <= 350; ++y)
        if (img.pixel(100, y) != kWhite) found.push_back(y);
    std::sort(found.begin(), found.end(), std::greater<>());
    EXPECT_EQ(found, rows);
    for (int x = 3; x <= 630; ++x) {
        // The grid does not paint over the middle line's dashes: the row is black where the
        // pattern is on and silver elsewhere.
        ASSERT_EQ(img.pixel(x, 178), dash_dot_on(x) ? kBlack : kSilver) << x;
        ASSERT_EQ(img.pixel(x, 40), kSilver) << x;
    }
    // Column 631 still belongs to the right side, so the grid ends before it.
    EXPECT_EQ(img.pixel(631, 40), kBlack); // the grid stops before the right side
}

TEST_F(MainChart, GridBelowTwoDivisionsDrawsNothing) {
    // Fewer than two divisions, negative counts included, draw no line at all.
    for (int n : {0, 1, -3}) {
        draw_grid(canvas, charts, 1, n);
        EXPECT_TRUE(non_white(img).empty()) << n;
    }
}

TEST_F(MainChart, ScaleOfSixtyHasOneLabelForTheMiddleDivision) {
    draw_scale(canvas, charts, 1, 60);
    int lines = 0;
    for (int y = 6; y <= 350; ++y)
        if (img.pixel(100, y) == kSilver) ++lines;
    // Sixty divisions draw 59 inner lines in column 100.
    EXPECT_EQ(lines, 59);
    // s = 30: row 351 - round(173) = 178, label at (635, 172) in the 8 point font.
    const Pixels label = non_white(img, QRect(632, 0, 39, 391));
    ASSERT_FALSE(label.empty());
    const QFontMetrics fm(device_font(canvas.font));
    for (const auto& [x, y] : label) {
        EXPECT_GE(y, 172);
        EXPECT_LT(y, 172 + fm.height());
        EXPECT_GE(x, 635);
    }
    EXPECT_EQ(canvas.font.pointSize(), 8);
}

struct LabelCase {
    const char* name;
    int n;
    std::vector<int> rows; // lines that carry a label in their cell
    int gap_upper;         // nothing between the cells of these two lines (0: not checked)
    int gap_lower;
};
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}
class ScaleLabels : public MainChart, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ScaleLabels, EveryLineHasItsLabel) {
    const LabelCase& c = GetParam();
    draw_scale(canvas, charts, 1, c.n);
    const QFontMetrics fm(device_font(canvas.font));
    for (int row : c.rows) {
        // A line's label cell starts 6 rows above the line and is one font height tall.
        const Pixels label = non_white(img, QRect(632, row - 6, 39, fm.height()));
        EXPECT_FALSE(label.empty()) << row;
    }
    if (c.gap_upper > 0) {
        // The empty band runs from the bottom of the cell for row 40 to the top of the cell for
        // row 74.
        const int top = c.gap_upper - 6 + fm.height();
        EXPECT_TRUE(non_white(img, QRect(632, top, 39, c.gap_lower - 6 - top)).empty());
    }
}

// Ten: nothing in the margin between two labels' cells. Fifty, the most that still labels every line: the
// first and last lines too, far from the one label that more lines get.
INSTANTIATE_TEST_SUITE_P(MainChart, ScaleLabels,
                         ::testing::Values(LabelCase{"Ten", 10, {316, 282, 247, 213, 178, 143, 109, 74, 40}, 40, 74},
                                           LabelCase{"Fifty", 50, {344, 337, 330, 178, 19, 12}, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainChart, ScaleOfOneOrZeroDrawsOnlyTheMiddleLine) {
    draw_frame(canvas, charts, 1, true, true);
    const QImage frame = img.copy();
    // 256 draws no line, just as 1 and 0 do: the image stays equal to the frame alone.
    for (int n : {1, 0, 256}) {
        draw_scale(canvas, charts, 1, n);
        EXPECT_EQ(img, frame) << n;
    }
    // An undefined chart has a band height of zero.
    ChartSystems empty; // no band at all: still nothing to divide by zero
    draw_scale(canvas, empty, 1, 0);
    EXPECT_EQ(img, frame);
}

TEST_F(MainChart, LimitLabelsCoverTheirCellWithTheBrush) {
    // A black background makes every pixel the brush or the text touched visible.
    img.fill(Qt::black);
    canvas.font_colour = Qt::red;
    draw_limit_labels(canvas, charts, 1);
    const QFontMetrics fm(device_font(canvas.font));
    const int w = fm.horizontalAdvance(QStringLiteral("-1.000"));
    const int h = fm.height();
    // "-1.000" at (635, 345): the cell is white or red, the pixels around it stay black.
    for (int y = 345; y < 345 + h; ++y) {
        for (int x = 635; x < 635 + w; ++x)
            ASSERT_NE(img.pixel(x, y), kBlack) << x << "," << y;
        EXPECT_EQ(img.pixel(634, y), kBlack);
    }
    EXPECT_EQ(img.pixel(635, 344), kBlack);
    EXPECT_EQ(img.pixel(635, 345 + h), kBlack);
    // The upper label's cell starts at row 5 - 6 = -1, so only its lower part lands in the image
    // and row 0 turns white.
    EXPECT_EQ(img.pixel(635, 0), kWhite); // "1.000 " at (635, -1), cut at the top
}

TEST(ChartNumber, ThreeDecimalsPaddedToSix) {
    // Positive numbers get a trailing blank, so both signs fill six characters.
    EXPECT_EQ(chart_number(1), QStringLiteral("1.000 "));
    EXPECT_EQ(chart_number(-1), QStringLiteral("-1.000"));
    EXPECT_EQ(chart_number(12.3456), QStringLiteral("12.346"));
}

// ---- texts ----

class Texts : public ::testing::Test {
protected:
    QImage img = white(200, 200);
    Canvas canvas{img};
    QFontMetrics fm{device_font(canvas.font)};
};

TEST_F(Texts, FontIsLiberationSansUnsmoothed) {
    EXPECT_EQ(QFontInfo(device_font(canvas.font)).family(), QStringLiteral("Liberation Sans"));
    // At 96 dpi an 8-point font is 11 pixels tall.
    EXPECT_EQ(QFontInfo(device_font(canvas.font)).pixelSize(), 11); // 8 point at 96 dpi
    draw_value_text(canvas, Qt::blue, 10, 10, QStringLiteral("8.888"));
    for (const auto& [x, y] : non_white(img))
        ASSERT_EQ(img.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y; // no blended edge pixels
}

TEST_F(Texts, ValueTextTakesTheChannelColourThenRestoresTheFontColour) {
    canvas.font_colour = Qt::green;
    draw_value_text(canvas, Qt::red, 20, 30, QStringLiteral("0.5"));
    // The channel colour is used only for this text; the canvas's font colour is set back
    // afterwards.
    EXPECT_EQ(canvas.font_colour, QColor(Qt::green));
    const Pixels ink = non_white(img);
    ASSERT_FALSE(ink.empty());
    // All ink stays inside the text's cell, which starts at (20, 30) and is one advance wide and
    // one font height tall.
    for (const auto& [x, y] : ink) {
        EXPECT_GE(x, 20);
        EXPECT_LT(x, 20 + fm.horizontalAdvance(QStringLiteral("0.5")));
        EXPECT_GE(y, 30);
        EXPECT_LT(y, 30 + fm.height());
        EXPECT_EQ(img.pixel(x, y), qRgb(255, 0, 0));
    }
}

TEST_F(Texts, VerticalTextBothDirectionsAreMirrors) {
    const QString text = QStringLiteral("12:34");
    const int w = fm.horizontalAdvance(text);
    // Direction 0 writes upwards from (50, 150) and direction 1 writes downwards from (50, 20),
    // with the same text in both.
    const int h = fm.height();
    draw_vertical_text(canvas, 50, 150, 0, text);
    const Pixels up = non_white(img);
    img.fill(Qt::white);
    draw_vertical_text(canvas, 50, 20, 1, text);
    const Pixels down = non_white(img);
    ASSERT_FALSE(up.empty());
    Pixels mirrored;
    for (const auto& [x, y] : up) {
        // upwards: column x + j, row y - i; downwards: column x + h + 2 - j, row y + i
        EXPECT_GE(x, 51);
        EXPECT_LE(x, 50 + h);
        EXPECT_GE(y, 150 - w);
        EXPECT_LE(y, 149);
        const int j = x - 50;
        const int i = 150 - y;
        // Each upward pixel is mapped to where the downward text must have it; the two sets must
        // match exactly.
        mirrored.insert({50 + h + 2 - j, 20 + i});
    }
    EXPECT_EQ(down, mirrored);
}

TEST_F(Texts, VerticalTextCopiesTheSampledBackground) {
    img.fill(Qt::yellow);
    // The blue pixel at the anchor is the colour the cell is expected to take as its background.
    img.setPixel(60, 100, qRgb(0, 0, 255));
    draw_vertical_text(canvas, 60, 100, 0, QStringLiteral("1"));
    const int w = fm.horizontalAdvance(QStringLiteral("1"));
    const int h = fm.height();
    int ink = 0;
    for (int i = 1; i <= w; ++i)
        for (int j = 1; j <= h; ++j) {
            const QRgb c = img.pixel(60 + j, 100 - i);
            // Every pixel of the cell is either the sampled blue or black ink, so the yellow fill
            // does not show through.
            ASSERT_TRUE(c == qRgb(0, 0, 255) || c == qRgb(0, 0, 0)) << i << "," << j;
            ink += c == qRgb(0, 0, 0);
        }
    EXPECT_GT(ink, 0);
}

TEST_F(Texts, EmptyTextsDrawNothing) {
    img.fill(Qt::gray);
    const QImage before = img.copy();
    draw_vertical_text(canvas, 50, 50, 0, QString());
    draw_vertical_text(canvas, 50, 50, 1, QString());
    draw_rotated_text(canvas, 50, 50, 2700, QString());
    EXPECT_EQ(img, before);
}

TEST_F(Texts, VerticalTextAtTheEdgeIsClipped) {
    draw_vertical_text(canvas, 195, 5, 0, QStringLiteral("12:34"));
    draw_vertical_text(canvas, -100, -100, 1, QStringLiteral("12:34"));
    // The test passes if neither call writes outside the image.
    SUCCEED(); // no write outside the bitmap (the sanitizer build checks)
}

struct RotatedCase {
    const char* name;
    int angle;
    // ink must lie in x0 + dx_min .. x0 + dx_max, y0 + dy_min .. y0 + dy_max, in units of (w, cell height)
    int w_x_min, w_x_max, h_x_min, h_x_max, w_y_min, w_y_max, h_y_min, h_y_max;
};
void PrintTo(const RotatedCase& c, std::ostream* os) {
    *os << c.name;
}

class Rotated : public ::testing::TestWithParam<RotatedCase> {};

// Angles are given in tenths of a degree: 900 and 2700 are the quarter turns.
TEST_P(Rotated, TextLiesWhereTheAngleTurnsIt) {
    const RotatedCase& c = GetParam();
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::gray);
    Canvas canvas(img);
    const QString text = QStringLiteral("Kanal 1");
    draw_rotated_text(canvas, 100, 100, c.angle, text);
    // The rotated font's cell is as high as the font's size: 8 pixels.
    QFont probe = device_font(canvas.font);
    const int cell = 8;
    probe.setPixelSize(7);
    // The width is measured with a 7-pixel font, plus one column.
    const int w = QFontMetrics(probe).horizontalAdvance(text) + 1;
    int ink = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const QRgb p = img.pixel(x, y);
            // The image is filled with gray, so a white pixel would mean the text painted its
            // background.
            ASSERT_NE(p, qRgb(255, 255, 255)) << "background is transparent";
            if (p == qRgb(128, 128, 128) || p == qRgb(160, 160, 164) || p == QColor(Qt::gray).rgb()) continue;
            ++ink;
            // Flat ink lies in x 100 .. 100 + w and y 100 .. 108; Downwards in x 92 .. 100 and y
            // 100 .. 100 + w; Upwards in x 100 .. 108 and y 100 - w .. 100.
            EXPECT_GE(x, 100 + c.w_x_min * w + c.h_x_min * cell) << x << "," << y;
            EXPECT_LE(x, 100 + c.w_x_max * w + c.h_x_max * cell) << x << "," << y;
            EXPECT_GE(y, 100 + c.w_y_min * w + c.h_y_min * cell) << x << "," << y;
            EXPECT_LE(y, 100 + c.w_y_max * w + c.h_y_max * cell) << x << "," << y;
        }
    // More than ten ink pixels rule out passing on an empty drawing.
    EXPECT_GT(ink, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rotated,
                         ::testing::Values(RotatedCase{"Flat", 0, 0, 1, 0, 0, 0, 0, 0, 1},
                                           // reads downwards: the glyphs' tops face right, the cell lies left
                                           RotatedCase{"Downwards", 2700, 0, 0, -1, 0, 0, 1, 0, 0},
                                           RotatedCase{"Upwards", 900, 0, 0, 0, 1, -1, 0, 0, 0}));

} // namespace
} // namespace zel

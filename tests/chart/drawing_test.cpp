// Chart coordinate systems and drawing operations, checked pixel by pixel on a bitmap.
#include "chart/chart.h"
#include "chart/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace zel {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels non_white(const QImage& img, const QRect& area = QRect()) {
    Pixels out;
    const QRect r = area.isNull() ? img.rect() : area;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) out.insert({x, y});
    return out;
}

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

TEST_P(ValueToY, MapsValueToRow) {
    const RowCase& c = GetParam();
    ChartSystems charts;
    charts.define_chart(1, 3, 631, 5, 351, c.v_max, c.v_min);
    EXPECT_EQ(charts.value_to_y(1, c.v), c.row);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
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
    EXPECT_EQ(charts[2].x_width, 628);
    EXPECT_EQ(charts[2].y_height, 346);
    EXPECT_DOUBLE_EQ(charts[2].v_range, 2.0);
    EXPECT_FALSE(charts[2].centre_line);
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

TEST_P(Lines, SetsPixelsUpToButNotIncludingTheEnd) {
    const LineCase& c = GetParam();
    QImage img = white(20, 20);
    Canvas canvas(img);
    draw_line(canvas, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(non_white(img), c.pixels);
}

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
    draw_line(canvas, 2, 10, 3, 4);
    EXPECT_EQ(img.pixel(3, 4), qRgb(255, 255, 255));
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
    EXPECT_EQ(pen_code_from(1), PenCode::Solid);
    EXPECT_EQ(pen_code_from(7), PenCode::Solid);
}

} // namespace
} // namespace zel

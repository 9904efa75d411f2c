// Chart drawing costs: the reset, one curve segment, one time-axis label, one repainted column, one scrolled frame.
//   bench_chart
#include "chart/chart.h"
#include "chart/chart_view.h"
#include "chart/drawing.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace zel;

struct MainChart {
    QImage image{671, 391, QImage::Format_RGB32};
    Canvas canvas{image};
    ChartSystems charts;
    MainChart() { charts.define_chart(1, 3, 631, 5, 351, 1, -1); }
};

void BM_Reset(benchmark::State& state) {
    MainChart c;
    for (auto _ : state) {
        clear_white(c.image);
        draw_frame(c.canvas, c.charts, 1, true, true);
        draw_scale(c.canvas, c.charts, 1, 10);
        draw_limit_labels(c.canvas, c.charts, 1);
    }
}
BENCHMARK(BM_Reset);

void BM_CurveSegment(benchmark::State& state) {
    MainChart c;
    clear_white(c.image);
    int x = 3;
    int y = 178;
    for (auto _ : state) {
        const int next = (y * 7 + 13) % 346 + 5;
        draw_line(c.canvas, x, y, x + 1, next);
        y = next;
        x = x >= 630 ? 3 : x + 1;
    }
}
BENCHMARK(BM_CurveSegment);

void BM_FarOutSegment(benchmark::State& state) {
    MainChart c;
    clear_white(c.image);
    for (auto _ : state)
        draw_line(c.canvas, 300, 178, 301, c.charts.value_to_y(1, 1e300));
}
BENCHMARK(BM_FarOutSegment);

void BM_VerticalLabel(benchmark::State& state) {
    MainChart c;
    clear_white(c.image);
    for (auto _ : state)
        draw_vertical_text(c.canvas, 300, 389, 0, QStringLiteral("12:34"));
}
BENCHMARK(BM_VerticalLabel);

// A white chart in a view of the window's size, shown and painted once.
struct ShownChart {
    MainChart c;
    ChartView view{c.image, nullptr};
    ShownChart() {
        clear_white(c.image);
        view.resize(671, 391);
        view.show();
        QApplication::processEvents();
    }
};

// What the screen costs for one new column: the view repaints a 1 x 346 strip of the bitmap.
void BM_RepaintColumn(benchmark::State& state) {
    ShownChart shown;
    ChartView& view = shown.view;
    for (auto _ : state)
        view.repaint(QRect(400, 5, 1, 346));
}
BENCHMARK(BM_RepaintColumn);

void BM_RepaintWhole(benchmark::State& state) {
    ShownChart shown;
    ChartView& view = shown.view;
    for (auto _ : state)
        view.repaint();
}
BENCHMARK(BM_RepaintWhole);

// A frame of the full chart: the plot area moves one column and the new one is painted, as the window does it.
void BM_ScrolledFrame(benchmark::State& state) {
    ShownChart shown;
    ChartView& view = shown.view;
    const QRect area(3, 0, 628, 391);
    for (auto _ : state) {
        view.scrolled(area, -1);
        view.show_changes(QRect(area.right(), 0, 1, 391));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScrolledFrame);

// The same frame before the view could move its picture: the whole plot area painted again.
void BM_RepaintedFrame(benchmark::State& state) {
    ShownChart shown;
    ChartView& view = shown.view;
    const QRect area(3, 0, 628, 391);
    for (auto _ : state) {
        view.show_changes(area);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RepaintedFrame);

} // namespace

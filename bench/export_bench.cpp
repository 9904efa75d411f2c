// Output costs on the main thread: one statistics export of eight channels, one grid-window repaint of 5001 points.
//   bench_export
#include "output/grid2img.h"
#include "output/statistics_export.h"
#include "platform/clock.h"

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace zel;

class StepClock final : public Clock {
public:
    QDateTime time = QDateTime(QDate(2026, 12, 6), QTime(13, 25, 56));
    QDateTime now() const override { return time; }
    void wait_ms(int) override {}
};

// The export as Timer6Timer runs it: NPA file, TRF header and eight value blocks, each file opened and closed.
void BM_Export8Channels(benchmark::State& state) {
    QTemporaryDir dir;
    StepClock clock;
    ExportState s;
    s.export_directory = dir.path() + u'/';
    PerChannel<QString> names;
    for (int i = 1; i <= kChannels; ++i)
        names[i] = QStringLiteral("Kanal %1").arg(i);
    fill_characteristics(s, names, -1, 1);
    ExportInput in;
    in.inspector = QStringLiteral("Meier");
    in.batch = QStringLiteral("A-17");
    in.characteristic_count = kChannels;
    for (int i = 1; i <= kChannels; ++i) {
        in.ticked[i] = true;
        in.display[i] = QStringLiteral("%1,234").arg(i);
    }
    for (auto _ : state) {
        if (!run_export(s, in, clock).isEmpty()) state.SkipWithError("export failed");
        state.PauseTiming();
        QFile::remove(dir.filePath(s.npa_base_name + QStringLiteral(".NPA")));
        QFile::remove(dir.filePath(s.trf_base_name + QStringLiteral(".TRF")));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Export8Channels)->Unit(benchmark::kMillisecond);

struct GridWindow {
    Tgrid_image w{[] { return GridScale{true, -1, 1}; }};
    GridWindow() {
        w.sg1->setRowCount(GridDiagram::kMaxPoints);
        for (int r = 0; r < GridDiagram::kMaxPoints; ++r)
            w.sg1->setItem(r, 0, new QTableWidgetItem(QString::number(std::sin(r * 0.01) * 3.0 + 5.0, 'f', 3)));
    }
};

// Showing: read 5001 value texts, scale, draw, hand the picture to Image1.
void BM_GridShow5001(benchmark::State& state) {
    GridWindow g;
    for (auto _ : state)
        g.w.FormShow();
}
BENCHMARK(BM_GridShow5001)->Unit(benchmark::kMillisecond);

// Resizing: redraw the points of the last showing.
void BM_GridResize5001(benchmark::State& state) {
    GridWindow g;
    g.w.FormShow();
    for (auto _ : state)
        g.w.FormResize();
}
BENCHMARK(BM_GridResize5001)->Unit(benchmark::kMillisecond);

} // namespace

// One sampling tick with eight channels on a full, scrolling chart: µs per tick.
//   bench_acquisition                               all
//   bench_acquisition --benchmark_filter=Window     the whole main window tick, repaint bookkeeping included
#include "acquisition/recorder.h"
#include "app/application.h"
#include "chart/chart.h"
#include "device/protocol_state.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace zel;

// Prompts that answer nothing: the benchmark never asks.
class QuietPrompts final : public Prompts {
public:
    void message(QWidget*, const QString&, const QString&) override {}
    // Every answer is negative or empty, and exec returns 0 without showing the dialog, so no
    // prompt can make a tick wait for input.
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int exec(QDialog&) override { return 0; }
    void beep() override {}
};

// The recorder's window side reduced to what the benchmark sets: the display texts of eight
// channels, all switched on. Every other notice is discarded.
class QuietView final : public RecorderView {
public:
    // The loops fill indices 1 to 8 before each tick.
    PerChannel<QString> texts{};
    QString display_text(int c) const override { return texts[c]; }
    bool channel_switched_on(int) const override { return true; }
    int channel_count() const override { return 8; }
    // DoNotOptimize keeps the changed rectangle live, so the work that produced it stays in the
    // measurement.
    void chart_changed(const QRect& r) override { benchmark::DoNotOptimize(r); }
    void start_auto_stop() override {}
    void clear_busy_markers() override {}
    void set_status(int, const QString&) override {}
    void set_setup_buttons_enabled(bool) override {}
    void start_ticks() override {}
    void stop_ticks() override {}
    void clear_record_box() override {}
    void file_error(const QString&) override {}
    void show_message(const QString&) override {}
    QString caption(int) const override { return {}; }
};

// A reading per channel that wanders across the band, as a live interface would.
QString reading(int channel, int tick) {
    // (channel + tick) % 8 moves each channel one entry per tick. Channel 3 at tick 10 reads
    // values[5], "0.120", and at tick 11 it reads values[6], "-0.033".
    static const char* values[] = {"-0.812", "-0.400", "0.000", "0.377", "0.905", "0.120", "-0.033", "0.640"};
    return QString::fromLatin1(values[(channel + tick) % 8]);
}

// The recorder alone; state.range(0) = 1 writes the eight recording files.
void BM_OnTimerCore(benchmark::State& state) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Changing into the temporary directory makes any recording files land there. The previous
    // directory is restored at the end.
    QDir::setCurrent(dir.path());
    MainSettings settings;
    SamplingState sampling;
    ProtocolState protocol;
    ChannelHistory history;
    ChartSystems charts;
    charts.define_chart(1, 3, 631, 5, 351, 1.0, -1.0);
    ChartGeometry geometry;
    QImage bitmap(671, 391, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QImage back(16, 391, QImage::Format_RGB32);
    back.fill(Qt::white);
    PerChannel<QColor> colours{QColor(Qt::red)};
    SystemClock clock;
    QuietView view;
    // Every part the recorder is given is declared before rec, so each one is destroyed after it.
    Recorder rec{{settings, sampling, protocol, history, charts, geometry, bitmap, back, colours, clock, view}};
    RecordingStart start;
    // An empty base name is the Arg(0) run: the same tick without the file output.
    start.base_name = state.range(0) ? QStringLiteral("bench") : QString();
    start.channel_enabled.fill(1);
    rec.start(start);
    int tick = 0;
    // These warm-up ticks run before timing starts, so every measured tick sees a full, scrolling
    // chart.
    for (; tick < 700; ++tick) { // fill the chart and the history
        for (int c = 1; c <= 8; ++c)
            view.texts[c] = reading(c, tick);
        rec.on_timer();
    }
    // tick carries on from 700, so the readings continue the same rotation.
    for (auto _ : state) {
        for (int c = 1; c <= 8; ++c)
            view.texts[c] = reading(c, tick);
        ++tick;
        rec.on_timer();
    }
    // stop runs after the timed loop, so finishing the recording is not measured.
    rec.stop();
    QDir::setCurrent(previous);
}
BENCHMARK(BM_OnTimerCore)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The main window's tick: display texts from the labels, the chart handed to the screen.
void BM_OnTimerWindow(benchmark::State& state) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The ini goes into the temporary directory, which is current now. COM1 to COM16 each name a
    // path no-port inside it, which this code never creates.
    QByteArray ini = "[Parameter]\r\n\r\n[Ports]\r\n";
    for (int n = 1; n <= 16; ++n)
        ini += "COM" + QByteArray::number(n) + "=" + dir.filePath("no-port").toUtf8() + "\r\n";
    QFile f(QStringLiteral("zel08.ini"));
    f.open(QIODevice::WriteOnly);
    f.write(ini);
    f.close();
    QuietPrompts prompts;
    SystemClock clock;
    {
        // The app lives in its own block, so it is destroyed before the previous directory is
        // restored.
        Zel08App app(Seams{prompts, clock, dir.path()});
        TForm1& form = app.form();
        // Timer1 here and Timer4 below are stopped. The loops call on_timer directly instead.
        form.Timer1->stop();
        form.if_def.CNTCH = 8;
        form.channels.channel_enabled.fill(1);
        for (int c = 1; c <= 8; ++c)
            form.channel_check[c]->setChecked(true);
        form.Edit2->setText(state.range(0) ? QStringLiteral("bench") : QString());
        form.CheckBox9->setChecked(true);
        form.Timer4->stop();
        int tick = 0;
        for (; tick < 700; ++tick) {
            for (int c = 1; c <= 8; ++c)
                form.channel_label[c]->setText(reading(c, tick));
            form.on_timer();
        }
        for (auto _ : state) {
            for (int c = 1; c <= 8; ++c)
                form.channel_label[c]->setText(reading(c, tick));
            ++tick;
            form.on_timer();
        }
        // Reverses the tick of CheckBox9 above while the window still exists.
        form.CheckBox9->setChecked(false);
    }
    QDir::setCurrent(previous);
}
BENCHMARK(BM_OnTimerWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

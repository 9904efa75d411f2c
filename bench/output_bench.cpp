// Saving and loading a full recording set: eight channels of 628 samples and the chart bitmap.
//   bench_output                               all
//   bench_output --benchmark_filter=Click      through the main window's buttons, dialogs answered at once
#include "app/application.h"
#include "output/recording_set.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "ui/txt_inp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace zel;

// Fills every channel to history_capacity. Channel 1, entry 7 becomes "-4.007", and entry 1234
// becomes "-4.234", since i % 1000 is padded to three digits.
PerChannel<QStringList> full_histories() {
    PerChannel<QStringList> h;
    for (int c = 1; c <= kChannels; ++c)
        for (int i = 0; i < ChannelHistory::history_capacity; ++i)
            h[c].append(QStringLiteral("%1.%2").arg(c - 5).arg(i % 1000, 3, 10, QLatin1Char('0')));
    return h;
}

// x, y and x*y are each masked to 0..255, so neighbouring pixels differ and the bitmap is not
// uniform.
QImage chart_picture() {
    QImage image(671, 391, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
    return image;
}

// A working directory of its own for one benchmark.
struct Scratch {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    // previous is set by its member initializer before this body switches, so it holds the
    // original directory.
    Scratch() { QDir::setCurrent(dir.path()); }
    ~Scratch() { QDir::setCurrent(previous); }
};

void save_set(const QString& bmp, const QImage& chart, const PerChannel<QStringList>& h) {
    // The comment and sample files take their base name from the bitmap's name.
    const QString base = recording_base_name(bmp);
    save_chart_bitmap(chart, bmp);
    save_comment_file(base, {QStringLiteral("Prüfer: Anna Müller"), QStringLiteral("Charge: B-42"), "note"});
    save_sample_files(base, h, PerChannel<bool>(true));
}

void BM_SaveSet(benchmark::State& state) {
    Scratch s;
    const QImage chart = chart_picture();
    const PerChannel<QStringList> h = full_histories();
    // Every iteration writes to the same names.
    for (auto _ : state)
        save_set(QStringLiteral("run1.bmp"), chart, h);
}
BENCHMARK(BM_SaveSet)->Unit(benchmark::kMillisecond);

void BM_LoadSet(benchmark::State& state) {
    Scratch s;
    // The set is written once, outside timing. The loop only reads it back.
    save_set(QStringLiteral("run1.bmp"), chart_picture(), full_histories());
    QImage chart(671, 391, QImage::Format_RGB32);
    for (auto _ : state) {
        LoadResult r = read_recording(QStringLiteral("run1.bmp"));
        copy_loaded_picture(chart, r.set->picture);
        // Keeping the size live stops the read from being dropped.
        benchmark::DoNotOptimize(r.set->samples[8]->size());
    }
}
BENCHMARK(BM_LoadSet)->Unit(benchmark::kMillisecond);

// Answers every prompt at once: the chosen file, OK, Yes.
class Answers final : public Prompts {
public:
    QString file;
    // Any message aborts through qFatal, so an unexpected box fails the benchmark instead of
    // passing unseen.
    void message(QWidget*, const QString&, const QString& text) override { qFatal("%s", qPrintable(text)); }
    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    int exec(QDialog&) override { return QDialog::Accepted; }
    void beep() override {}
};

class StillClock final : public Clock {
public:
    // A fixed time, so every run sees the same clock.
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 6), QTime(12, 0)); }
    void wait_ms(int) override {}
};

struct Window {
    Scratch s;
    Answers prompts;
    StillClock clock;
    // prompts and clock are declared before app, so they outlive it. app is created in the body,
    // after Scratch has made the temporary directory current.
    std::unique_ptr<Zel08App> app;
    Window() {
        app = std::make_unique<Zel08App>(Seams{prompts, clock, s.dir.path()});
        TForm1& f = app->form();
        f.chart_bitmap = chart_picture();
        f.history.channel_history = full_histories();
        for (int c = 1; c <= kChannels; ++c)
            f.channel_check[c]->setChecked(true);
        // Every open and save dialog answers with run1.bmp in the temporary directory.
        prompts.file = s.dir.filePath(QStringLiteral("run1.bmp"));
    }
};

void BM_SaveClick(benchmark::State& state) {
    Window w;
    for (auto _ : state)
        w.app->form().BitBtn7Click();
}
BENCHMARK(BM_SaveClick)->Unit(benchmark::kMillisecond);

void BM_LoadClick(benchmark::State& state) {
    Window w;
    // Runs the BitBtn7 click that BM_SaveClick times once, outside timing, before BitBtn8 is
    // timed.
    w.app->form().BitBtn7Click();
    for (auto _ : state)
        w.app->form().BitBtn8Click();
}
BENCHMARK(BM_LoadClick)->Unit(benchmark::kMillisecond);

} // namespace

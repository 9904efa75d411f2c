// zel08-spc on a recording of one million samples per channel: reading, figures, and each output.
//   bench_quality                                    all
//   bench_quality --benchmark_filter=Evaluate        read and compute, as the terminal table needs
#include "quality/outputs.h"
#include "quality/pages.h"
#include "quality/spc_command.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace zel::quality;

constexpr int kSamples = 1'000'000;

// One recording as the recorder writes it: header, a million samples with three decimals, the V line.
QByteArray million_sample_file() {
    QByteArray b = "Anna\r\n06:00:00\r\n06.12.2026\r\nB-42\r\n";
    b.reserve(kSamples * 8);
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 0.2);
    for (int i = 0; i < kSamples; ++i)
        b += QByteArray::number(noise(gen), 'f', 3) + "\r\n";
    return b + "V60 -9999.000\r\n";
}

// A working directory with run1.asc and the state file.
struct Workdir {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    Workdir() {
        QDir::setCurrent(dir.path());
        QFile f(QStringLiteral("run1.asc"));
        f.open(QIODevice::WriteOnly);
        f.write(million_sample_file());
    }
    ~Workdir() { QDir::setCurrent(previous); }
};

Evaluation evaluated() {
    SpcOptions o;
    o.name = QStringLiteral("run");
    QString error;
    return evaluate(o, error);
}

void BM_ParseRecordingFile(benchmark::State& state) {
    const QByteArray bytes = million_sample_file();
    for (auto _ : state) {
        std::vector<Run> runs;
        benchmark::DoNotOptimize(parse_recording_file(bytes, QStringLiteral("run1.asc"), runs));
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ParseRecordingFile)->Unit(benchmark::kMillisecond);

void BM_Figures(benchmark::State& state) {
    std::vector<double> v(kSamples);
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 0.2);
    for (double& x : v)
        x = noise(gen);
    for (auto _ : state)
        benchmark::DoNotOptimize(compute_figures(v, {}, 0, 5, -1.0, 1.0));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Figures)->Unit(benchmark::kMillisecond);

// Reading the file from disk and every figure: what the terminal table costs.
void BM_Evaluate(benchmark::State& state) {
    Workdir w;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluated());
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond);

void BM_AqdefFile(benchmark::State& state) {
    Workdir w;
    const Evaluation e = evaluated();
    for (auto _ : state)
        benchmark::DoNotOptimize(dfq_bytes(e));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AqdefFile)->Unit(benchmark::kMillisecond);

void BM_PdfPage(benchmark::State& state) {
    Workdir w;
    const Evaluation e = evaluated();
    for (auto _ : state)
        benchmark::DoNotOptimize(pdf_bytes(e));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_PdfPage)->Unit(benchmark::kMillisecond);

} // namespace

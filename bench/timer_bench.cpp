// Tick lateness of the sampling tick sources at 100 ms while the recorder's request cycle runs against the simulator.
//   bench_timer                                    all three sources, 60 s each
//   bench_timer --benchmark_filter=Timer4B         the high-resolution timer only
//   ZEL08_TIMER_BENCH_SECONDS=10 bench_timer       shorter runs
// Tick n is due at start + n × 100 ms. Lateness is the time from that due time to the handler's entry on the GUI
// thread (negative: early); drift is how far the last tenth of the ticks lies behind the first tenth.
#include "app/application.h"
#include "device/htimer.h"
#include "device/interface_definition.h"
#include "device/rs232srv.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "sim_peer.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <vector>

namespace {

using namespace zel;
using SteadyClock = std::chrono::steady_clock;

constexpr int kIntervalMs = 100;

// A positive integer in ZEL08_TIMER_BENCH_SECONDS is used as the run length; an unset,
// non-numeric, zero or negative value gives 60.
int run_seconds() {
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("ZEL08_TIMER_BENCH_SECONDS", &ok);
    return ok && s > 0 ? s : 60;
}

// The mean of v[from, to); an empty range gives 0 rather than dividing by zero.
double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    return to > from ? std::accumulate(v.begin() + long(from), v.begin() + long(to), 0.0) / double(to - from) : 0;
}

enum class Source { QTimerCoarse, QTimerPrecise, Timer4B };

void BM_TickLateness(benchmark::State& state, Source source) {
#ifndef __unix__
    // Without a pseudo-terminal the timed loop runs empty and the run reports only the error, with
    // no counters.
    state.SkipWithError("needs a pseudo-terminal");
    for (auto _ : state) {
    }
#else
    for (auto _ : state) {
        // The inner block destroys the app, prompts and clock before bench, whose destructor stops
        // the simulator thread, closes the terminal and restores the old current folder.
        bench::SimBench bench;
        {
            bench::NoPrompts prompts;
            SystemClock clock;
            Zel08App app(Seams{prompts, clock, bench.path()});
            TForm1& f = bench.start(app); // set-up pauses, then the request cycle runs on its own
            // Read before the timers start; it sets as_Timer4 for the QTimer runs.
            const bool timer4_precise = f.Timer4->timerType() == Qt::PreciseTimer;

            std::vector<SteadyClock::time_point> ticks;
            // With 60 s this reserves 600 + 16 slots, so push_back in the tick handler does not
            // reallocate during the run.
            ticks.reserve(std::size_t(run_seconds()) * 1000 / kIntervalMs + 16);
            QTimer qtimer;
            THiResTimer hires;
            // Answers given during set-up are subtracted, so request_cycles_per_s counts only the
            // measured run.
            const long cycles_before = bench.peer().answered();
            const SteadyClock::time_point start = SteadyClock::now();
            if (source == Source::Timer4B) {
                hires.setInterval(kIntervalMs);
                hires.OnTimer = [&](THiResTimer*) { ticks.push_back(SteadyClock::now()); };
                hires.setEnabled(true);
            } else {
                qtimer.setTimerType(source == Source::QTimerPrecise ? Qt::PreciseTimer : Qt::CoarseTimer);
                qtimer.setInterval(kIntervalMs);
                QObject::connect(&qtimer, &QTimer::timeout, [&] { ticks.push_back(SteadyClock::now()); });
                qtimer.start();
            }
            QEventLoop loop;
            // The loop quits 50 ms after the last due tick, so the tick due at run_seconds × 1000
            // ms still has half an interval to arrive.
            QTimer::singleShot(run_seconds() * 1000 + kIntervalMs / 2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
            hires.setEnabled(false);
            qtimer.stop();
            const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();

            std::vector<double> late;
            // Tick index n is due at start + (n + 1) × 100 ms: the third tick (n = 2) arriving at
            // 305 ms is 5 ms late.
            for (std::size_t n = 0; n < ticks.size(); ++n)
                late.push_back(std::chrono::duration<double, std::milli>(
                                   ticks[n] - (start + std::chrono::milliseconds(kIntervalMs) * long(n + 1)))
                                   .count());
            // For 600 ticks the first and last 60 are averaged; below 20 ticks a tenth is rounded
            // up to one tick rather than down to none.
            const std::size_t tenth = std::max<std::size_t>(1, late.size() / 10);
            state.counters["ticks"] = double(late.size());
            state.counters["ticks_due"] = double(run_seconds() * 1000 / kIntervalMs);
            state.counters["p50_ms"] = bench::percentile(late, 0.50);
            state.counters["p99_ms"] = bench::percentile(late, 0.99);
            state.counters["max_ms"] = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
            state.counters["min_ms"] = late.empty() ? 0 : *std::min_element(late.begin(), late.end());
            state.counters["drift_ms"] =
                late.size() < 2 ? 0 : mean(late, late.size() - tenth, late.size()) - mean(late, 0, tenth);
            // Answers counted during the run over the measured seconds, which include the extra
            // half interval.
            state.counters["request_cycles_per_s"] = double(bench.peer().answered() - cycles_before) / seconds;
            if (source != Source::Timer4B)
                state.counters["as_Timer4"] = (source == Source::QTimerPrecise) == timer4_precise ? 1 : 0;
            f.Timer2->stop();
            f.Timer3->stop();
        }
    }
#endif
}
// One iteration per source: the figures come from the counters, and the iteration time is reported
// in seconds.
BENCHMARK_CAPTURE(BM_TickLateness, QTimerCoarse, Source::QTimerCoarse)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TickLateness, QTimerPrecise, Source::QTimerPrecise)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TickLateness, Timer4B, Source::Timer4B)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

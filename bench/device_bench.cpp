// Reply path throughput, and the request turnaround of the whole recorder against the simulator.
//   bench_device                          both
//   bench_device --benchmark_filter=Reply the reply path only
#include "app/application.h"
#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/reply_parser.h"
#include "device/rs232srv.h"
#include "device/serialdrv.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "sim_interface.h"
#include "sim_peer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace zel;

// 115200 baud with start and stop bit: ten bits a character.
constexpr double kFastestLineBytesPerSecond = 115200.0 / 10.0;

// The stream of 1000 cycles of eight simulated reply lines is built once. Only feeding it to
// ReplyParser is timed.
void BM_ReplyPath8Channels(benchmark::State& state) {
    InterfaceDefinition def;
    read_interface_definition(IniFile::parse(bench::eight_channel_definition()), def);
    sim::SimOptions o;
    sim::SimInterface sim(def, o);
    QByteArray stream;
    for (int cycle = 0; cycle < 1000; ++cycle)
        for (int c = 1; c <= 8; ++c)
            stream += sim.line(c, (cycle % 200) * 0.125 - 12.5 + c) + "\r";
    ProtocolState ps;
    // Matches the eight channels in the stream.
    ps.last_active_channel = 8;
    ReplyParser parser(def, ps);
    // Nine slots, so the line's channel can be used as the index as given.
    std::array<QString, 9> display;
    long cycles = 0;
    for (auto _ : state) {
        // Blocks as the driver hands them over.
        for (qsizetype at = 0; at < stream.size(); at += 2048)
            parser.feed(stream.constData() + at, int(std::min<qsizetype>(2048, stream.size() - at)),
                        [&](const ReplyLine& l) {
                            if (l.has_display) display[std::size_t(l.channel)] = l.display;
                            cycles += l.completes_cycle;
                        });
        benchmark::DoNotOptimize(display);
    }
    // Turns into parsed bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    // kIsIterationInvariantRate multiplies by the iterations and divides by the time. The result
    // reads as how many times faster than a 115200-baud line the parser consumes bytes, since one
    // iteration holds stream.size() / 11520 seconds of line time.
    state.counters["ratio_to_115200_baud"] = benchmark::Counter(double(stream.size()) / kFastestLineBytesPerSecond,
                                                                benchmark::Counter::kIsIterationInvariantRate);
    // 1000 cycles times 8 channels gives 8000 lines per iteration, reported as lines per second.
    state.counters["lines"] = benchmark::Counter(8000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplyPath8Channels)->Unit(benchmark::kMicrosecond);

// One iteration runs a whole recorder against the simulator until the peer has seen the requested
// number of turnarounds, or until a time limit passes.
void BM_RequestTurnaround(benchmark::State& state) {
    const std::size_t cycles = std::size_t(state.range(0));
    for (auto _ : state) {
        bench::SimBench bench;
        {
            bench::NoPrompts prompts;
            SystemClock clock;
            Zel08App app(Seams{prompts, clock, bench.path()});
            TForm1& f = bench.start(app);
            // How much of the turnaround the window's own handling of a reply block takes.
            std::vector<double> handling;
            // Wraps the form's own handler to time it. SerialPortDriver1ReceiveData still runs for
            // every block.
            f.SerialPortDriver1->OnReceiveData = [&](TSerialPortDriver* sender, const char* data, int32_t size) {
                const auto t0 = std::chrono::steady_clock::now();
                f.SerialPortDriver1ReceiveData(sender, data, size);
                handling.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            };
            QTimer check;
            QEventLoop loop;
            // Polled every 50 ms. The loop ends once enough turnarounds are recorded.
            QObject::connect(&check, &QTimer::timeout, [&] {
                if (bench.peer().turnarounds_ms().size() >= cycles) loop.quit();
            });
            check.start(50);
            // The limit is 100 ms per cycle plus 5 s. For 600 cycles the loop quits after at most
            // 65 s, even if fewer turnarounds came.
            QTimer::singleShot(int(cycles) * 100 + 5000, &loop, &QEventLoop::quit);
            loop.exec();
            const std::vector<double> s = bench.peer().turnarounds_ms();
            // Below the requested count when the time limit ended the loop.
            state.counters["cycles"] = double(s.size());
            state.counters["p50_ms"] = bench::percentile(s, 0.50);
            state.counters["p99_ms"] = bench::percentile(s, 0.99);
            // Guarded because max_element on an empty vector returns end.
            state.counters["max_ms"] = s.empty() ? 0 : *std::max_element(s.begin(), s.end());
            state.counters["block_handling_p50_ms"] = bench::percentile(handling, 0.50);
            // Both timers are stopped before the app is destroyed at the end of the block.
            f.Timer2->stop();
            f.Timer3->stop();
        }
    }
}
// The argument is the cycle count. One iteration, in seconds, because each run starts a whole
// application.
BENCHMARK(BM_RequestTurnaround)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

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
#include "sim_interface.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#ifdef __unix__
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace zel;
using SteadyClock = std::chrono::steady_clock;

constexpr int kIntervalMs = 100;

int run_seconds() {
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("ZEL08_TIMER_BENCH_SECONDS", &ok);
    return ok && s > 0 ? s : 60;
}

QByteArray eight_channel_definition() {
    QByteArray b = "[PARAMETER]\r\nsnd_SIGN0=?\r\nDISALL=D0\r\nIFINIT=I\r\nCNTCH=8\r\n";
    for (int c = 1; c <= 8; ++c) {
        const QByteArray n = QByteArray::number(c);
        b += "MW_SIGN" + n + "=0" + n + "A\r\nMWI_SIGN" + n + "=S" + n + "\r\n";
    }
    return b;
}

class NoPrompts final : public Prompts {
public:
    void message(QWidget*, const QString&, const QString& text) override { qWarning("%s", qPrintable(text)); }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int exec(QDialog&) override { return 0; }
    void beep() override {}
};

#ifdef __unix__
// The simulator's logic on the master side of a terminal, answering every request at once.
class Peer {
public:
    Peer(int master, const InterfaceDefinition& def) : master_(master), sim_(def, {}) {
        thread_ = std::thread([this] { run(); });
    }
    ~Peer() {
        stop_ = true;
        thread_.join();
    }
    long answered() const { return answered_; }

private:
    void run() {
        char buf[1024];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            for (const auto& c : sim_.feed(QByteArrayView(buf, n))) {
                if (!sim_.apply(c)) continue;
                const QByteArray a = sim_.answer(0);
                for (qsizetype at = 0; at < a.size();) {
                    const ssize_t w = ::write(master_, a.constData() + at, std::size_t(a.size() - at));
                    if (w > 0) at += w;
                }
                ++answered_;
            }
        }
    }
    int master_;
    sim::SimInterface sim_;
    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::thread thread_;
};
#endif

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    return to > from ? std::accumulate(v.begin() + long(from), v.begin() + long(to), 0.0) / double(to - from) : 0;
}

enum class Source { QTimerCoarse, QTimerPrecise, Timer4B };

void BM_TickLateness(benchmark::State& state, Source source) {
#ifndef __unix__
    state.SkipWithError("needs a pseudo-terminal");
    for (auto _ : state) {
    }
#else
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        const QByteArray slave = ::ptsname(master);
        {
            const int s = ::open(slave.constData(), O_RDWR | O_NOCTTY);
            termios t{};
            tcgetattr(s, &t);
            cfmakeraw(&t);
            tcsetattr(s, TCSANOW, &t);
            ::close(s);
        }
        QFile ini("zel08.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[Parameter]\r\nIFNAME=VX8K\r\n[Ports]\r\nCOM1=" + slave + "\r\n");
        ini.close();
        QFile val("VX8K.VAL");
        val.open(QIODevice::WriteOnly);
        val.write(eight_channel_definition());
        val.close();
        InterfaceDefinition def;
        read_interface_definition(IniFile::parse(eight_channel_definition()), def);
        {
            Peer peer(master, def);
            NoPrompts prompts;
            SystemClock clock;
            Zel08App app(Seams{prompts, clock, dir.path()});
            TForm1& f = app.form();
            f.Timer1->stop();
            for (int c = 1; c <= 8; ++c)
                f.channels.channel_enabled[c] = 1;
            f.Timer1Timer(); // set-up pauses, then the request cycle runs on its own
            const bool timer4_precise = f.Timer4->timerType() == Qt::PreciseTimer;

            std::vector<SteadyClock::time_point> ticks;
            ticks.reserve(std::size_t(run_seconds()) * 1000 / kIntervalMs + 16);
            QTimer qtimer;
            THiResTimer hires;
            const long cycles_before = peer.answered();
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
            QTimer::singleShot(run_seconds() * 1000 + kIntervalMs / 2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
            hires.setEnabled(false);
            qtimer.stop();
            const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();

            std::vector<double> late;
            for (std::size_t n = 0; n < ticks.size(); ++n)
                late.push_back(std::chrono::duration<double, std::milli>(
                                   ticks[n] - (start + std::chrono::milliseconds(kIntervalMs) * long(n + 1)))
                                   .count());
            const std::size_t tenth = std::max<std::size_t>(1, late.size() / 10);
            state.counters["ticks"] = double(late.size());
            state.counters["ticks_due"] = double(run_seconds() * 1000 / kIntervalMs);
            state.counters["p50_ms"] = percentile(late, 0.50);
            state.counters["p99_ms"] = percentile(late, 0.99);
            state.counters["max_ms"] = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
            state.counters["min_ms"] = late.empty() ? 0 : *std::min_element(late.begin(), late.end());
            state.counters["drift_ms"] =
                late.size() < 2 ? 0 : mean(late, late.size() - tenth, late.size()) - mean(late, 0, tenth);
            state.counters["request_cycles_per_s"] = double(peer.answered() - cycles_before) / seconds;
            if (source != Source::Timer4B)
                state.counters["as_Timer4"] = (source == Source::QTimerPrecise) == timer4_precise ? 1 : 0;
            f.Timer2->stop();
            f.Timer3->stop();
        }
        ::close(master);
        QDir::setCurrent(previous);
    }
#endif
}
BENCHMARK_CAPTURE(BM_TickLateness, QTimerCoarse, Source::QTimerCoarse)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TickLateness, QTimerPrecise, Source::QTimerPrecise)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_TickLateness, Timer4B, Source::Timer4B)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

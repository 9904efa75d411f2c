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

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace zel;

QByteArray eight_channel_definition() {
    QByteArray b = "[PARAMETER]\r\nsnd_SIGN0=?\r\nDISALL=D0\r\nIFINIT=I\r\nCNTCH=8\r\n";
    for (int c = 1; c <= 8; ++c) {
        const QByteArray n = QByteArray::number(c);
        b += "MW_SIGN" + n + "=0" + n + "A\r\nMWI_SIGN" + n + "=S" + n + "\r\n";
    }
    return b;
}

// 115200 baud with start and stop bit: ten bits a character.
constexpr double kFastestLineBytesPerSecond = 115200.0 / 10.0;

void BM_ReplyPath8Channels(benchmark::State& state) {
    InterfaceDefinition def;
    read_interface_definition(IniFile::parse(eight_channel_definition()), def);
    sim::SimOptions o;
    sim::SimInterface sim(def, o);
    QByteArray stream;
    for (int cycle = 0; cycle < 1000; ++cycle)
        for (int c = 1; c <= 8; ++c)
            stream += sim.line(c, (cycle % 200) * 0.125 - 12.5 + c) + "\r";
    ProtocolState ps;
    ps.last_active_channel = 8;
    ReplyParser parser(def, ps);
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
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.counters["ratio_to_115200_baud"] = benchmark::Counter(double(stream.size()) / kFastestLineBytesPerSecond,
                                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = benchmark::Counter(8000, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplyPath8Channels)->Unit(benchmark::kMicrosecond);

class NoPrompts final : public Prompts {
public:
    void message(QWidget*, const QString&, const QString& text) override { qWarning("%s", qPrintable(text)); }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int exec(QDialog&) override { return 0; }
    void beep() override {}
};

// The simulator's logic on the master side of a terminal, answering at once and timing each turnaround:
// from the carriage return of the last reply line to the first byte of the next request.
class TimingPeer {
public:
    TimingPeer(int master, const InterfaceDefinition& def) : master_(master), sim_(def, {}) {
        thread_ = std::thread([this] { run(); });
    }
    ~TimingPeer() {
        stop_ = true;
        thread_.join();
    }
    std::vector<double> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return samples_.size();
    }

private:
    using Clock = std::chrono::steady_clock;
    void run() {
        char buf[1024];
        std::optional<Clock::time_point> answered;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            const auto now = Clock::now();
            if (n <= 0) continue;
            for (const auto& c : sim_.feed(QByteArrayView(buf, n))) {
                if (!sim_.apply(c)) continue;
                if (answered) {
                    std::lock_guard lock(mutex_);
                    samples_.push_back(std::chrono::duration<double, std::milli>(now - *answered).count());
                }
                const QByteArray a = sim_.answer(0);
                for (qsizetype at = 0; at < a.size();) {
                    const ssize_t w = ::write(master_, a.constData() + at, std::size_t(a.size() - at));
                    if (w > 0) at += w;
                }
                answered = Clock::now();
            }
        }
    }
    int master_;
    sim::SimInterface sim_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<double> samples_;
    std::thread thread_;
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_RequestTurnaround(benchmark::State& state) {
    const std::size_t cycles = std::size_t(state.range(0));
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
            TimingPeer peer(master, def);
            NoPrompts prompts;
            SystemClock clock;
            Zel08App app(Seams{prompts, clock, dir.path()});
            TForm1& f = app.form();
            f.Timer1->stop();
            for (int c = 1; c <= 8; ++c)
                f.channels.channel_enabled[c] = 1;
            f.Timer1Timer();
            // How much of the turnaround the window's own handling of a reply block takes.
            std::vector<double> handling;
            f.SerialPortDriver1->OnReceiveData = [&](TSerialPortDriver* sender, const char* data, int32_t size) {
                const auto t0 = std::chrono::steady_clock::now();
                f.SerialPortDriver1ReceiveData(sender, data, size);
                handling.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            };
            QTimer check;
            QEventLoop loop;
            QObject::connect(&check, &QTimer::timeout, [&] {
                if (peer.count() >= cycles) loop.quit();
            });
            check.start(50);
            QTimer::singleShot(int(cycles) * 100 + 5000, &loop, &QEventLoop::quit);
            loop.exec();
            const std::vector<double> s = peer.samples();
            state.counters["cycles"] = double(s.size());
            state.counters["p50_ms"] = percentile(s, 0.50);
            state.counters["p99_ms"] = percentile(s, 0.99);
            state.counters["max_ms"] = s.empty() ? 0 : *std::max_element(s.begin(), s.end());
            state.counters["block_handling_p50_ms"] = percentile(handling, 0.50);
            f.Timer2->stop();
            f.Timer3->stop();
        }
        ::close(master);
        QDir::setCurrent(previous);
    }
}
BENCHMARK(BM_RequestTurnaround)->Arg(600)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

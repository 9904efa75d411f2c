// What the benchmarks against the simulator share: an eight-channel definition, a recorder in a scratch folder
// whose COM1 is a pseudo-terminal, and the simulator's logic answering on the terminal's other side.
#pragma once
#include "app/application.h"
#include "device/interface_definition.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "sim_interface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifdef __unix__
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace zel::bench {

inline QByteArray eight_channel_definition() {
    QByteArray b = "[PARAMETER]\r\nsnd_SIGN0=?\r\nDISALL=D0\r\nIFINIT=I\r\nCNTCH=8\r\n";
    for (int c = 1; c <= 8; ++c) {
        const QByteArray n = QByteArray::number(c);
        b += "MW_SIGN" + n + "=0" + n + "A\r\nMWI_SIGN" + n + "=S" + n + "\r\n";
    }
    return b;
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Messages go to the log; every question is answered No.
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
// The simulator's logic on the master side of a terminal, answering every request at once. It counts the
// answers and times each turnaround: from the last reply line written to the first byte of the next request.
class SimPeer {
public:
    SimPeer(int master, const InterfaceDefinition& def) : master_(master), sim_(def, {}) {
        thread_ = std::thread([this] { run(); });
    }
    ~SimPeer() {
        stop_ = true;
        thread_.join();
    }
    SimPeer(const SimPeer&) = delete;
    SimPeer& operator=(const SimPeer&) = delete;

    long answered() const { return answered_; }
    std::vector<double> turnarounds_ms() {
        std::lock_guard lock(mutex_);
        return turnarounds_;
    }

private:
    using Clock = std::chrono::steady_clock;
    void run() {
        char buf[1024];
        std::optional<Clock::time_point> answered_at;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0) continue;
            const ssize_t n = ::read(master_, buf, sizeof buf);
            const auto now = Clock::now();
            if (n <= 0) continue;
            for (const auto& c : sim_.feed(QByteArrayView(buf, n))) {
                if (!sim_.apply(c)) continue;
                if (answered_at) {
                    std::lock_guard lock(mutex_);
                    turnarounds_.push_back(std::chrono::duration<double, std::milli>(now - *answered_at).count());
                }
                const QByteArray a = sim_.answer(0);
                for (qsizetype at = 0; at < a.size();) {
                    const ssize_t w = ::write(master_, a.constData() + at, std::size_t(a.size() - at));
                    if (w > 0) at += w;
                }
                answered_at = Clock::now();
                ++answered_;
            }
        }
    }
    int master_;
    sim::SimInterface sim_;
    std::atomic<bool> stop_{false};
    std::atomic<long> answered_{0};
    std::mutex mutex_;
    std::vector<double> turnarounds_;
    std::thread thread_;
};

// A scratch folder made current, holding zel08.ini and VX8K.VAL with COM1 on a raw pseudo-terminal, and the
// simulator on its other side. The recorder started here runs its request cycle against the simulator.
class SimBench {
public:
    SimBench() : previous_(QDir::currentPath()) {
        QDir::setCurrent(dir_.path());
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        const QByteArray slave = ::ptsname(master_);
        const int s = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(s, &t);
        cfmakeraw(&t);
        tcsetattr(s, TCSANOW, &t);
        ::close(s);
        QFile ini(QStringLiteral("zel08.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Parameter]\r\nIFNAME=VX8K\r\n[Ports]\r\nCOM1=" + slave + "\r\n");
        ini.close();
        QFile val(QStringLiteral("VX8K.VAL"));
        val.open(QIODevice::WriteOnly);
        val.write(eight_channel_definition());
        val.close();
        InterfaceDefinition def;
        read_interface_definition(IniFile::parse(eight_channel_definition()), def);
        peer_.emplace(master_, def);
    }
    ~SimBench() {
        peer_.reset();
        ::close(master_);
        QDir::setCurrent(previous_);
    }
    SimBench(const SimBench&) = delete;
    SimBench& operator=(const SimBench&) = delete;

    QString path() const { return dir_.path(); }
    SimPeer& peer() { return *peer_; }

    // The recorder with all eight channels on, its set-up sent; the request cycle then runs on its own.
    TForm1& start(Zel08App& app) {
        TForm1& f = app.form();
        f.Timer1->stop();
        for (int c = 1; c <= 8; ++c)
            f.channels.channel_enabled[c] = 1;
        f.Timer1Timer();
        return f;
    }

private:
    QTemporaryDir dir_;
    QString previous_;
    int master_ = -1;
    std::optional<SimPeer> peer_;
};
#endif

} // namespace zel::bench

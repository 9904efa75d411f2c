// The menu launcher's first start: adapters found under a by-id folder of pseudo-terminals, the demo offered.
#include "device/pty.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

using zel::test::Pty;

const char* const kAdapterNames[] = {
    "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
    "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
    "usb-1a86_USB2.0-Ser_-if00-port0",
};

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return true;
}

// An installed tree as cmake --install lays it out, with the programs of this build; the launcher finds
// everything beside itself. A stand-in recorder replaces the real one where the port would stay unmapped:
// the real one would open /dev/ttyS0.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        const QString bin = root_.filePath("prefix/bin");
        const QString share = root_.filePath("prefix/share/zel08");
        ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(share) && QDir().mkpath(home()) && QDir().mkpath(by_id()));
        ASSERT_TRUE(QFile::copy(ZEL08_SOURCE_DIR "/desktop/zel08-start", bin + "/zel08-start"));
        ASSERT_TRUE(QFile::link(ZEL08_SIM_BINARY, bin + "/zel08-sim"));
        ASSERT_TRUE(QFile::link(ZEL08_SOURCE_DIR "/examples", share + "/examples"));
        ASSERT_TRUE(QFile::link(ZEL08_SOURCE_DIR "/demo", share + "/demo"));
        // The dialogs, answered as the row says; each call is logged: mode, title, text, items, a closing line.
        ASSERT_TRUE(write_file(root_.filePath("ask"), R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done >>"$ASK_LOG"
echo ==== >>"$ASK_LOG"
case $1 in
question) exit "$ASK_ANSWER" ;;
choose) [ -n "$ASK_CHOICE" ] || exit 1; echo "$ASK_CHOICE" ;;
esac
)",
                               true));
        ASSERT_TRUE(write_file(root_.filePath("stand-in"), R"(#!/bin/sh
pwd >"$STAND_IN_LOG"
sleep 60 &
trap 'kill $! 2>/dev/null; exit 0' TERM
wait
)",
                               true));
    }

    void TearDown() override {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(15000)) process_->kill();
            process_->waitForFinished(5000);
        }
        // Whatever the launcher left behind in this test's tree must not live on into the next test.
        const QString mine = QFileInfo(root_.path()).canonicalFilePath() + '/';
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (pid.toInt() > 0 && (QFileInfo("/proc/" + pid + "/cwd").symLinkTarget() + '/').startsWith(mine))
                ::kill(pid.toInt(), SIGKILL);
    }

    QString home() const { return root_.filePath("home"); }
    QString by_id() const { return root_.filePath("by-id"); }
    QString asked() const { return QString::fromUtf8(read_all(root_.filePath("asked"))); }
    QString stand_in_dir() const { return QString::fromLocal8Bit(read_all(root_.filePath("stand-in.log"))).trimmed(); }
    QByteArray operator_ini() const { return read_all(home() + "/zel08/zel08.ini"); }

    void use_real_recorder(bool real) {
        const QString target = real ? QStringLiteral(ZEL08_BINARY) : root_.filePath("stand-in");
        ASSERT_TRUE(QFile::link(target, root_.filePath("prefix/bin/zel08")));
    }

    // Pseudo-terminals named as USB serial adapters under the by-id folder.
    void plug(int count) {
        for (int i = 0; i < count; ++i) {
            ptys_.push_back(std::make_unique<Pty>());
            ASSERT_TRUE(ptys_.back()->ok());
            ASSERT_TRUE(QFile::link(ptys_.back()->path(), by_id() + '/' + kAdapterNames[i]));
        }
    }

    void start(const QStringList& args, int answer = 1, const QString& choice = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "ZEL08_WORKDIR", "ZEL08_DEMO_DIR"})
            env.remove(name);
        env.insert("HOME", home());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZEL08_SERIAL_DIR", by_id());
        env.insert("ZEL08_ASK", root_.filePath("ask"));
        env.insert("ASK_LOG", root_.filePath("asked"));
        env.insert("ASK_ANSWER", QString::number(answer));
        env.insert("ASK_CHOICE", choice);
        env.insert("STAND_IN_LOG", root_.filePath("stand-in.log"));
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(env);
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(root_.filePath("prefix/bin/zel08-start"), args);
        ASSERT_TRUE(process_->waitForStarted(5000));
    }

    // What the recorder sent on adapter i within timeout_ms: its interface set-up begins with IFINIT "I".
    QByteArray heard(std::size_t i, int timeout_ms) {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.contains("I\r") && t.elapsed() < timeout_ms)
            got += ptys_[i]->take(100);
        return got;
    }

    // The programs whose working directory is dir: the launcher's children outlive it there, if at all.
    static QStringList running_in(const QString& dir) {
        QStringList found;
        const QString want = QFileInfo(dir).canonicalFilePath();
        if (want.isEmpty()) return found;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (pid.toInt() <= 0) continue;
            if (QFileInfo("/proc/" + pid + "/cwd").symLinkTarget() == want)
                found.append(QFileInfo("/proc/" + pid + "/exe").symLinkTarget());
        }
        return found;
    }

    // Ends the launcher as the desktop does at log-out; true when it ended of itself within the time.
    bool stop() {
        process_->terminate();
        return process_->waitForFinished(20000);
    }

    QTemporaryDir root_;
    std::vector<std::unique_ptr<Pty>> ptys_;
    std::unique_ptr<QProcess> process_;
};

enum class Premapped { Nothing, FirstAdapter, LeftoverSimulator };

struct FirstStart {
    const char* name;
    int adapters;
    Premapped premapped; // what zel08.ini maps COM1 to before the start
    QString choice;      // the operator's pick among several, empty: cancelled
    int mapped;          // index of the adapter COM1 must name afterwards, -1: none
    const char* asked;   // dialog mode the operator sees, empty: none
    QStringList told;    // texts that dialog holds
};

class LauncherFirstStart : public Launcher, public ::testing::WithParamInterface<FirstStart> {};

TEST_P(LauncherFirstStart, MapsTheAdapterAndStartsTheRecorder) {
    const FirstStart& c = GetParam();
    plug(c.adapters);
    const QByteArray leftover = home().toLocal8Bit() + "/zel08/sim.tty";
    if (c.premapped != Premapped::Nothing) {
        // A working directory made before, by hand.
        ASSERT_TRUE(QDir().mkpath(home() + "/zel08"));
        ASSERT_TRUE(QFile::copy(ZEL08_SOURCE_DIR "/examples/VX3K.VAL", home() + "/zel08/VX3K.VAL"));
        const QByteArray device = c.premapped == Premapped::FirstAdapter ? ptys_[0]->path().toLocal8Bit() : leftover;
        ASSERT_TRUE(write_file(home() + "/zel08/zel08.ini",
                               "[Parameter]\r\nIFNAME=VX3K\r\n[Ports]\r\nCOM1=" + device + "\r\n"));
    }
    use_real_recorder(c.mapped >= 0);
    start({}, 1, c.choice);

    // The dialogs come before the recorder, so once it runs they are all in the log.
    if (c.mapped >= 0) {
        EXPECT_TRUE(heard(std::size_t(c.mapped), 15000).contains("I\r")) << "the recorder did not use the adapter";
        for (int i = 0; i < c.adapters; ++i)
            if (i != c.mapped) {
                EXPECT_TRUE(ptys_[std::size_t(i)]->take(0).isEmpty()) << "adapter " << i;
            }
        const QByteArray want =
            c.premapped == Premapped::FirstAdapter
                ? "COM1=" + ptys_[0]->path().toLocal8Bit() + "\r\n"
                : "[Ports]\r\nCOM1=" + by_id().toLocal8Bit() + '/' + QByteArray(kAdapterNames[c.mapped]) + "\r\n";
        EXPECT_TRUE(operator_ini().contains(want)) << operator_ini().toStdString();
        EXPECT_FALSE(operator_ini().contains(leftover)) << operator_ini().toStdString();
    } else {
        ASSERT_TRUE(zel::test::pump_until([&] { return !stand_in_dir().isEmpty(); }, 15000));
        EXPECT_EQ(stand_in_dir(), QFileInfo(home() + "/zel08").canonicalFilePath());
        EXPECT_FALSE(operator_ini().contains("\n[Ports]")) << operator_ini().toStdString();
        EXPECT_TRUE(operator_ini().contains("IFNAME=VX3K")) << "working directory not filled from the examples";
    }
    if (*c.asked) {
        EXPECT_TRUE(asked().startsWith(QString::fromLatin1(c.asked) + "\nZEL08\n")) << asked().toStdString();
        for (const QString& t : c.told)
            EXPECT_TRUE(asked().contains(t)) << "missing " << t.toStdString() << " in\n" << asked().toStdString();
    } else {
        EXPECT_TRUE(asked().isEmpty()) << asked().toStdString();
    }
    EXPECT_TRUE(stop());
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, LauncherFirstStart,
    ::testing::Values(FirstStart{"OneAdapterIsMappedAndTold",
                                 1,
                                 Premapped::Nothing,
                                 {},
                                 0,
                                 "info",
                                 {kAdapterNames[0], "[Ports]", "COM1=", "RSTEST"}},
                      FirstStart{"SeveralLetTheOperatorChoose",
                                 3,
                                 Premapped::Nothing,
                                 kAdapterNames[1],
                                 1,
                                 "choose",
                                 {kAdapterNames[0], kAdapterNames[1], kAdapterNames[2]}},
                      FirstStart{"SeveralCancelledMapsNothing",
                                 2,
                                 Premapped::Nothing,
                                 {},
                                 -1,
                                 "choose",
                                 {"Kein Adapter gewählt", "[Ports]"}},
                      FirstStart{"NoneOffersTheDemoAndSaysHowToConnect",
                                 0,
                                 Premapped::Nothing,
                                 {},
                                 -1,
                                 "question",
                                 {"Kein USB-Seriell-Adapter", "[Ports]", "dialout", "RSTEST", "Demo starten"}},
                      FirstStart{"MappedPortAsksNothing", 2, Premapped::FirstAdapter, {}, 0, "", {}},
                      FirstStart{"LeftoverSimulatorLineGivesWayToTheAdapter",
                                 1,
                                 Premapped::LeftoverSimulator,
                                 {},
                                 0,
                                 "info",
                                 {"Simulator einer früheren Demo", kAdapterNames[0]}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DemoStart {
    const char* name;
    QStringList args;
    int answer; // to the demo offered at a first start without adapter
};

class LauncherDemo : public Launcher, public ::testing::WithParamInterface<DemoStart> {};

// The demo runs in its own directory against the simulator; once the recorder ends, the simulator is gone and
// neither zel08.ini keeps a line naming its terminal.
TEST_P(LauncherDemo, RunsAgainstTheSimulatorAndCleansUp) {
    const DemoStart& c = GetParam();
    use_real_recorder(true);
    start(c.args, c.answer);
    const QString demo = home() + "/zel08-demo";
    const QString link = demo + "/sim.tty";
    const QString recorder = QFileInfo(ZEL08_BINARY).canonicalFilePath();
    const QString sim = QFileInfo(ZEL08_SIM_BINARY).canonicalFilePath();
    ASSERT_TRUE(zel::test::pump_until(
        [&] { return running_in(demo).contains(recorder) && running_in(demo).contains(sim); }, 15000))
        << "recorder and simulator not both running in " << demo.toStdString();
    EXPECT_TRUE(read_all(demo + "/zel08.ini").contains("[Ports]\r\nCOM1=" + link.toLocal8Bit() + "\r\n"))
        << read_all(demo + "/zel08.ini").toStdString();
    EXPECT_TRUE(read_all(demo + "/zel08.ini").contains("IFNAME=VX8K"));
    EXPECT_TRUE(QFileInfo(demo + "/ascii").isDir());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    if (c.answer == 0) {
        EXPECT_TRUE(asked().startsWith("question\n")) << asked().toStdString();
    }

    ASSERT_TRUE(stop());
    EXPECT_TRUE(running_in(demo).isEmpty()) << "the simulator outlived the recorder";
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(read_all(demo + "/zel08.ini").contains(link.toLocal8Bit()));
    EXPECT_FALSE(operator_ini().contains(link.toLocal8Bit()));
    EXPECT_FALSE(operator_ini().contains("\n[Ports]"));
}

INSTANTIATE_TEST_SUITE_P(Starts, LauncherDemo,
                         ::testing::Values(DemoStart{"FromItsMenuEntry", {"--demo"}, 1},
                                           DemoStart{"OfferedAtFirstStart", {}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

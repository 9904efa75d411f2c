// The interface simulator's logic, and the recorder talking to it over a pseudo-terminal.
#include "app/application.h"
#include "chart/chart_limits.h"
#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/reply_parser.h"
#include "device/rs232srv.h"
#include "device/sel_if.h"
#include "platform/inifile.h"
#include "pty.h"
#include "sim_interface.h"
#include "support/fixtures.h"
#include "ui/textutil.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

namespace zel {
namespace {

using sim::SimInterface;
using sim::SimOptions;
using sim::Waveform;

// Parses body as the [PARAMETER] section of a settings file and reads it into a fresh definition.
InterfaceDefinition definition(const QByteArray& body) {
    InterfaceDefinition d;
    read_interface_definition(IniFile::parse("[PARAMETER]\r\n" + body), d);
    return d;
}

// Two channels, each with a reply prefix and a set-up text, plus the request, disable-all and init
// texts. Other tests append layout keys to it.
const QByteArray kTwo =
    "snd_SIGN0=?\r\nMW_SIGN1=01A\r\nMW_SIGN2=02A\r\nMWI_SIGN1=S1#13\r\nMWI_SIGN2=S2\r\nDISALL=D0\r\n"
    "IFINIT=I\r\nCNTCH=2\r\n";

// Options in which channels 1 and 2 play constant values, so expected answers can be written out
// exactly.
SimOptions constants(double v1, double v2) {
    SimOptions o;
    o.waves[1] = Waveform{Waveform::Kind::Constant, v1, 0, 0};
    o.waves[2] = Waveform{Waveform::Kind::Constant, v2, 0, 0};
    return o;
}

// The bytes come in three pieces that split commands in the middle: "D" from "0", and S1's text
// from its closing CR. Recognition must therefore carry state across feed calls.
TEST(SimInterface, RecognisesCommandsAcrossPiecesAndInsideSetUpTexts) {
    SimInterface sim(definition(kTwo), {});
    std::vector<SimInterface::Command> got;
    for (const QByteArray& piece : {QByteArray("I\rD"), QByteArray("0\rS1\r"), QByteArray("\rS2\rjunk\r?\r")})
        for (const auto& c : sim.feed(piece))
            got.push_back(c);
    // Six commands: init, disable-all, two set-ups, the unknown "junk" line and the request.
    ASSERT_EQ(got.size(), 6u);
    using K = SimInterface::Command::Kind;
    EXPECT_EQ(got[0].kind, K::Init);
    EXPECT_EQ(got[1].kind, K::DisableAll);
    EXPECT_EQ(got[2].kind, K::Setup);
    EXPECT_EQ(got[2].channel, 1) << "S1<CR> is one command, its own CR included";
    EXPECT_EQ(got[3].kind, K::Setup);
    EXPECT_EQ(got[4].kind, K::Unknown);
    EXPECT_EQ(got[5].kind, K::Request);
}

TEST(SimInterface, AnswersOnlySetUpChannelsAndForgetsThemOnDisableAll) {
    SimInterface sim(definition(kTwo), constants(12.345, -1));
    // Feeds the bytes, applies each command and appends an answer whenever apply says one is due.
    // The simulator keeps its set-up state between calls of run.
    auto run = [&](const QByteArray& bytes) {
        QByteArray out;
        for (const auto& c : sim.feed(bytes))
            if (sim.apply(c)) out += sim.answer(0);
        return out;
    };
    // No channel is set up yet, so a request gets no answer.
    EXPECT_EQ(run("?\r"), "");
    EXPECT_EQ(run("S2\r?\r"), "02A-00001.000\r");
    // With both channels set up, answers come in channel order. Each value is signed, zero-padded
    // to width 10 with three decimals, and ends in CR.
    EXPECT_EQ(run("S1\r\r?\r"), "01A+00012.345\r02A-00001.000\r");
    // Disable-all forgets both channels again.
    EXPECT_EQ(run("D0\r?\r"), "");
}

TEST(SimInterface, ItsLinesParseBackToTheWaveformValue) {
    // Three layouts of where the value sits in the reply line; the last also has a longer prefix.
    // The simulator's line must parse back under each of them.
    for (const QByteArray& layout :
         {QByteArray("STARTPOS=4\r\nENDPOS=13\r\n"), QByteArray("STARTPOS=2\r\nENDPOS=7\r\n"),
          QByteArray("STARTPOS=10\r\nENDPOS=20\r\nMW_SIGN1=CH1:\r\n")}) {
        InterfaceDefinition d = definition(kTwo + layout);
        SimInterface sim(d, {});
        ProtocolState state;
        ReplyParser parser(d, state);
        // line() adds no line end, and the parser needs one.
        const QByteArray line = sim.line(1, -3.25) + "\r";
        std::vector<ReplyLine> out;
        parser.feed(line.constData(), int(line.size()), [&](const ReplyLine& l) { out.push_back(l); });
        ASSERT_EQ(out.size(), 1u) << line.constData();
        EXPECT_EQ(out[0].channel_status, "1 [OK]") << line.constData();
        // The parser puts the value into the shared protocol state, not into the reply line it
        // reports.
        EXPECT_DOUBLE_EQ(state.raw_value[1], -3.25) << line.constData();
    }
}

TEST(SimInterface, FaultsCanBeSwitchedOn) {
    SimOptions o = constants(1, 2);
    // Turns on CRLF line ends, junk before every second answer, a dropped third answer, and
    // answers for every channel without set-up.
    o.crlf = true;
    o.garbage_every = 2;
    o.drop_every = 3;
    o.answer_all = true;
    SimInterface sim(definition(kTwo), o);
    EXPECT_EQ(sim.answer(0), "01A+00001.000\r\n02A+00002.000\r\n");
    const QByteArray second = sim.answer(0);
    EXPECT_TRUE(second.endsWith("01A+00001.000\r\n02A+00002.000\r\n"));
    // Two value lines of 15 bytes each make 30, so anything longer holds the junk line.
    EXPECT_GT(second.size(), 30) << "junk line first";
    EXPECT_EQ(sim.answer(0), "") << "third request dropped";
}

TEST(SimInterface, WaveformShapes) {
    std::mt19937 rng(1);
    // Each shape is parsed from text of the form "kind:numbers" and sampled at a time in seconds.
    EXPECT_DOUBLE_EQ(Waveform::parse("constant:2.5")->at(7, rng), 2.5);
    EXPECT_DOUBLE_EQ(Waveform::parse("ramp:2")->at(3, rng), 6.0);
    EXPECT_DOUBLE_EQ(Waveform::parse("ramp:1:10:5")->at(12, rng), 7.0);
    EXPECT_NEAR(Waveform::parse("sine:3:4")->at(1, rng), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(Waveform::parse("step:0:5:2")->at(0.5, rng), 0.0);
    EXPECT_DOUBLE_EQ(Waveform::parse("step:0:5:2")->at(1.5, rng), 5.0);
    // The points trace a triangle around 1 that reaches 3 and -1 with period 4. Time 9 is one
    // period beyond 5, so it gives the same value as time 1.
    for (const auto& [t, v] : {std::pair{0.0, 1.0}, {1.0, 3.0}, {2.0, 1.0}, {3.0, -1.0}, {3.5, 0.0}, {9.0, 3.0}})
        EXPECT_NEAR(Waveform::parse("triangle:2:4:1")->at(t, rng), v, 1e-9) << "triangle at " << t;
    // The test expects the noise to stay between 9 and 11.
    const double n = Waveform::parse("noise:1:10")->at(0, rng);
    EXPECT_GE(n, 9.0);
    EXPECT_LE(n, 11.0);
    // Rejected: empty text, missing or non-numeric numbers, an unknown kind, and a count of
    // numbers the kind does not take.
    for (const char* bad : {"", "constant", "sine:x", "square:1", "step:1", "constant:1:2", "triangle:1:2:3:4"})
        EXPECT_FALSE(Waveform::parse(bad).has_value()) << bad;
}

// A new user's first recording: every default curve inside the chart's default band, none a copy of another.
TEST(SimInterface, DefaultWavesFitTheDefaultChartBand) {
    const ChartLimits band;
    const auto waves = sim::default_waves();
    std::mt19937 rng(7);
    std::vector<double> spans;
    std::set<Waveform::Kind> kinds;
    std::set<double> periods;
    for (int c = 1; c <= 8; ++c) {
        const Waveform& w = waves[static_cast<std::size_t>(c)];
        double low = 1e9, high = -1e9;
        // 200001 samples 3 ms apart cover 600 seconds, long enough for slow shapes to reach both
        // extremes.
        for (int i = 0; i <= 200000; ++i) { // ten minutes at 3 ms
            const double v = w.at(i * 0.003, rng);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // A curve on the frame line is lost in it: keep a margin of 5 % of the band.
        const double margin = 0.05 * (band.upper_limit[1] - band.lower_limit[1]) / 2;
        // For a band of -1 to 1 the margin is 0.05, so every sample must lie between -0.95 and
        // 0.95.
        EXPECT_GE(low, band.lower_limit[1] + margin - 1e-9) << "channel " << c;
        EXPECT_LE(high, band.upper_limit[1] - margin + 1e-9) << "channel " << c;
        // Each channel's span must differ by more than 0.05 from the span of every earlier
        // channel.
        for (std::size_t other = 0; other < spans.size(); ++other)
            EXPECT_GT(std::abs(spans[other] - (high - low)), 0.05) << "channels " << other + 1 << " and " << c;
        spans.push_back(high - low);
        // Periodic shapes keep their period in b, and no two of them may share one.
        if (w.kind != Waveform::Kind::Noise && w.kind != Waveform::Kind::Constant) {
            EXPECT_TRUE(periods.insert(w.b).second) << "channel " << c << " repeats a period";
        }
        // Neighbouring channels must differ in kind, and eight channels must show at least five
        // kinds.
        if (c > 1) {
            EXPECT_NE(w.kind, waves[static_cast<std::size_t>(c - 1)].kind) << "channel " << c;
        }
        kinds.insert(w.kind);
    }
    EXPECT_GE(kinds.size(), 5u);
    // What the program plays without --wave.
    EXPECT_EQ(SimOptions{}.waves[3].kind, waves[3].kind);
}

TEST(SimInterface, NumbersKeepTheirPointAndWidth) {
    struct Case {
        double v;
        int width;
        const char* text;
    };
    // Sign first, then zeros up to the width. Decimals give way to stay inside the width: 123456.5
    // keeps two, and 123456789.5 keeps none and is rounded. A value too wide even without decimals
    // overflows the width and is not cut. 1.5 at width 1 rounds to 2, and infinity is
    // right-aligned with blanks.
    for (const Case& c :
         {Case{12.345, 10, "+00012.345"}, Case{-1, 10, "-00001.000"}, Case{-0.0004, 10, "-00000.000"},
          Case{123456.5, 10, "+123456.50"}, Case{123456789.5, 10, "+123456790"}, Case{1e12, 5, "+1000000000000"},
          Case{1.5, 1, "+2"}, Case{std::numeric_limits<double>::infinity(), 10, "      +inf"}})
        EXPECT_EQ(sim::signed_fixed(c.v, c.width, 3), QByteArray(c.text)) << c.v;
}

// A working directory with two definitions that speak differently; zel08.ini names the one that answers.
class SimFollowsTheChooser : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    void SetUp() override {
        // The settings name the first definition. The second file has a lower-case name, and both
        // its texts and its line ends differ from the first's.
        scratch.write("zel08.ini", "[Parameter]\r\nIFNAME=VX3K\r\n");
        scratch.write("VX3K.VAL", "[PARAMETER]\r\n" + kTwo);
        scratch.write("crlf.val", "[PARAMETER]\r\nsnd_SIGN0=MEAS?\r\nMW_SIGN1=CH1:\r\nMWI_SIGN1=ON 1\r\n"
                                  "DISALL=OFF\r\nENDCHAR1=13\r\nENDCHAR2=10\r\nSTARTPOS=5\r\nENDPOS=16\r\nCNTCH=1\r\n");
    }
    // Refreshes first, so a changed zel08.ini takes effect before the bytes are fed. The
    // definition playing at that moment then applies each command and answers.
    QByteArray run(sim::SimDirectory& d, const QByteArray& bytes) {
        QByteArray out;
        d.refresh();
        for (const auto& c : d.feed(bytes))
            if (d.active() && d.active()->apply(c)) out += d.active()->answer(0);
        return out;
    }
};

TEST_F(SimFollowsTheChooser, AnswersAsTheDefinitionTheSettingsName) {
    sim::SimDirectory d(scratch.path(), constants(1, 2));
    EXPECT_EQ(d.playing(), "VX3K");
    EXPECT_EQ(d.definitions().size(), 2);
    EXPECT_EQ(run(d, "S2\r?\r"), "02A+00002.000\r");
    // The new box's set-up arrives before the switch is seen; it still counts.
    EXPECT_EQ(run(d, "OFF\r\nON 1\r\n"), "");
    scratch.write("zel08.ini", "[Parameter]\r\nIFNAME=CRLF\r\n");
    // refresh reports true when the settings now name a different definition.
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.playing(), "CRLF") << "found whatever the case of its file";
    // The value fills positions 5 to 16 after the "CH1:" prefix: twelve characters with the sign.
    // The channel counts as set up from the bytes fed before the switch.
    EXPECT_EQ(run(d, "MEAS?\r\n"), "CH1:+0000001.000\r");
    EXPECT_EQ(run(d, "?\r"), "") << "the old box's request is not this one's";
    EXPECT_FALSE(d.refresh()) << "unchanged settings change nothing";
}

TEST_F(SimFollowsTheChooser, DefinitionAddedLaterAndUnknownNames) {
    sim::SimDirectory d(scratch.path(), constants(1, 2));
    // No file belongs to this name, so the directory has no active simulator.
    scratch.write("zel08.ini", "[Parameter]\r\nIFNAME=NONE\r\n");
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.active(), nullptr);
    EXPECT_EQ(run(d, "S1\r?\r"), "") << "a name without a file answers nothing";
    // A file added after construction is found by the next refresh once the settings name it.
    scratch.write("LATE.VAL", "[PARAMETER]\r\n" + kTwo);
    scratch.write("zel08.ini", "[Parameter]\r\nIFNAME=LATE\r\n");
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(run(d, "S2\r?\r"), "02A+00002.000\r");
}

// The simulator's logic serving a terminal from a thread, answering at once: one definition, or a working
// directory's definitions following its zel08.ini.
class SimPeer {
public:
    // The thread is started in the constructor body, after every member exists. From then on only
    // the thread uses the simulator.
    SimPeer(test::Pty& pty, const InterfaceDefinition& def, SimOptions o)
        : pty_(pty), single_(std::make_unique<SimInterface>(def, std::move(o))) {
        thread_ = std::thread([this] { run(); });
    }
    SimPeer(test::Pty& pty, const QString& dir, SimOptions o)
        : pty_(pty), directory_(std::make_unique<sim::SimDirectory>(dir, std::move(o))) {
        thread_ = std::thread([this] { run(); });
    }
    // The loop checks stop_ at the top of each turn, so join returns once the current turn ends.
    ~SimPeer() {
        stop_ = true;
        thread_.join();
    }

private:
    // Each turn refreshes the directory so that a switched definition answers. Boxes in DTR mode
    // get an unsolicited answer at most every 50 ms. The loop then waits up to 10 ms for bytes
    // from the recorder and answers each command that apply marks as due. The directory is
    // refreshed again after a read, because the settings may have changed during the wait.
    void run() {
        char buf[1024];
        auto last_dtr = std::chrono::steady_clock::now();
        while (!stop_) {
            if (directory_) directory_->refresh();
            SimInterface* sim = single_ ? single_.get() : directory_->active();
            // A terminal carries no DTR: a box asked by it answers at a pace of its own.
            if (sim && sim->dtr_mode() && std::chrono::steady_clock::now() - last_dtr > std::chrono::milliseconds(50)) {
                last_dtr = std::chrono::steady_clock::now();
                send(*sim);
            }
            pollfd p{pty_.master(), POLLIN, 0};
            // With no bytes in time, the loop goes round again, so stop_ and the DTR pace are
            // checked often.
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
            if (n <= 0) continue;
            if (directory_) directory_->refresh();
            sim = single_ ? single_.get() : directory_->active();
            const auto commands =
                single_ ? single_->feed(QByteArrayView(buf, n)) : directory_->feed(QByteArrayView(buf, n));
            for (const auto& c : commands)
                if (sim && sim->apply(c)) send(*sim);
        }
    }
    // Sends the answer in pieces of options().split bytes, or whole when split is zero, pausing 1
    // ms after each piece.
    void send(SimInterface& sim) {
        const QByteArray a = sim.answer(0);
        const int piece = sim.options().split > 0 ? sim.options().split : int(a.size());
        for (qsizetype at = 0; at < a.size(); at += piece) {
            pty_.put(a.mid(at, piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    test::Pty& pty_;
    std::unique_ptr<SimInterface> single_;
    std::unique_ptr<sim::SimDirectory> directory_;
    // Set by the test thread in the destructor and read by the loop's thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct PeerCase {
    const char* name;
    bool crlf;
    int split;
    int garbage;
};
// Lets gtest print the case name instead of the struct's bytes.
void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

class RecorderWithSimulator : public ::testing::TestWithParam<PeerCase> {};

TEST_P(RecorderWithSimulator, ShowsTheSimulatedValues) {
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    // Maps COM1 to the terminal the simulator serves.
    scratch.write("zel08.ini", "[Ports]\r\nCOM1=" + pty.path().toLatin1() + "\r\n");
    scratch.write("VX3K.VAL", "[PARAMETER]\r\n" + kTwo);
    SimOptions o = constants(12.345, -0.5);
    o.crlf = GetParam().crlf;
    o.split = GetParam().split;
    o.garbage_every = GetParam().garbage;
    SimPeer peer(pty, definition(kTwo), o);
    Zel08App app(Seams{prompts, clock, scratch.path()});
    TForm1& f = app.form();
    // The start-up timer is stopped and its handler called by hand, so start-up runs once, at
    // once. Channel 2 is enabled as well.
    f.Timer1->stop();
    f.channels.channel_enabled[2] = 1;
    f.Timer1Timer();
    // Three request cycles: each stops the request timer, fires its handler by hand and waits for
    // the reply of channel 2 to start the timer again.
    for (int cycle = 0; cycle < 3; ++cycle) {
        f.Timer2->stop();
        f.Timer2Timer();
        ASSERT_TRUE(test::pump_until([&] { return f.Timer2->isActive(); })) << "reply of channel 2 asks again";
    }
    EXPECT_EQ(f.display_text(1), "12.345");
    EXPECT_EQ(f.display_text(2), "-0.500");
    // The status shows the last channel read, channel 2.
    EXPECT_EQ(f.status(1), "2 [OK]");
}

// The shipped definitions in a working directory, the simulator following it: after "Interface laden" on any
// of them the displays show the simulated values again.
TEST(RecorderWithSimulator, FollowsEveryShippedDefinitionTheOperatorLoads) {
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    const QDir examples(ZEL08_SOURCE_DIR "/examples");
    // Every shipped definition is copied into the working directory, and at least four must exist.
    const QStringList vals = examples.entryList({"*.VAL"}, QDir::Files);
    ASSERT_GE(vals.size(), 4);
    for (const QString& v : vals)
        ASSERT_TRUE(QFile::copy(examples.filePath(v), scratch.file(v)));
    scratch.write("zel08.ini", "[Parameter]\r\nIFNAME=VX3K\r\n[Ports]\r\nCOM1=" + pty.path().toLatin1() + "\r\n");
    SimPeer peer(pty, scratch.path(), constants(12.345, -0.5));
    Zel08App app(Seams{prompts, clock, scratch.path()});
    TForm1& f = app.form();
    f.Timer1->stop();
    f.channels.channel_enabled[2] = 1;
    f.Timer1Timer();
    // The definition the settings start with goes last, so each step switches to a different one
    // and the last step switches back.
    QStringList order = vals;
    order.removeAll("VX3K.VAL");
    order << "VX3K.VAL";
    for (const QString& v : order) {
        const QString name = v.left(v.size() - 4);
        // Queues the answer for the chooser that BitBtn4Click opens: select the first entry
        // starting with the name, then press OK. name is captured by reference, which holds
        // because the click runs in the same loop step.
        prompts.dialog_answers.push_back([&](QDialog& d) {
            auto& chooser = static_cast<TSelIfDlg&>(d);
            chooser.IfList->setCurrentItem(chooser.IfList->findItems(name, Qt::MatchStartsWith).value(0));
            chooser.OKBtnClick();
            return d.result();
        });
        f.BitBtn4Click();
        ASSERT_EQ(f.settings.if_name, name);
        // Overwriting both displays means only a reply from the newly loaded definition can bring
        // the values back.
        for (int c : {1, 2})
            f.set_display_text(c, QStringLiteral("?"));
        // A reply of the new box completes a request cycle and shows its values.
        ASSERT_TRUE(test::pump_until(
            [&] {
                // Starts the request timer again whenever neither it nor Timer3 is running, so a
                // cycle lost during the switch does not stall the wait.
                if (!f.Timer2->isActive() && !f.Timer3->isActive()) f.Timer2->start();
                return f.display_text(1) == "12.345" && f.display_text(2) == "-0.500";
            },
            5000))
            << qPrintable(name) << ": " << qPrintable(f.display_text(1)) << " " << qPrintable(f.display_text(2));
    }
    // Each switch leaves exactly one prompt record, that of the chooser.
    EXPECT_EQ(prompts.records.size(), std::size_t(order.size())) << "no error box on the way";
}

// The working directory run.sh makes on first use: the demo, then the examples where the demo has no file. With
// the simulator's own waveforms all eight channels are on and every value lies inside the chart's band.
TEST(RecorderWithSimulator, DemoShowsEightChannelsInsideTheChart) {
    test::ScratchDir scratch;
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    // Demo first, then examples. The copy never overwrites, so files from the demo win.
    for (const char* seed : {"demo", "examples"}) {
        const QDir root(QStringLiteral(ZEL08_SOURCE_DIR "/") + QLatin1String(seed));
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString target = scratch.file(root.relativeFilePath(it.next()));
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(it.filePath(), target); // no overwrite, as cp -n
        }
    }
    // Appends the terminal's port mapping to the demo's settings instead of replacing them.
    QFile ini(scratch.file("zel08.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\r\n[Ports]\r\nCOM1=" + pty.path().toLatin1() + "\r\n");
    ini.close();
    // Default options play the simulator's own waveforms on all eight channels.
    SimPeer peer(pty, scratch.path(), SimOptions{});
    Zel08App app(Seams{prompts, clock, scratch.path()});
    TForm1& f = app.form();
    f.Timer1->stop();
    f.Timer1Timer();
    EXPECT_EQ(f.settings.if_name, QStringLiteral("VX8K"));
    EXPECT_EQ(f.if_def.CNTCH, 8);
    // text_to_real gives no value for a display that is not yet a number, so the wait ends only
    // when all eight show values.
    auto shown = [&](int c) { return text_to_real(f.display_text(c)); };
    ASSERT_TRUE(test::pump_until(
        [&] {
            if (!f.Timer2->isActive() && !f.Timer3->isActive()) f.Timer2->start();
            for (int c = 1; c <= 8; ++c)
                if (!shown(c)) return false;
            return true;
        },
        5000))
        << qPrintable(f.display_text(8));
    for (int c = 1; c <= 8; ++c) {
        EXPECT_TRUE(f.channel_check[c]->isChecked()) << c;
        EXPECT_EQ(f.channels.channel_enabled[c], 1) << c;
        EXPECT_GT(*shown(c), f.limits.lower_limit[1]) << c;
        EXPECT_LT(*shown(c), f.limits.upper_limit[1]) << c;
    }
    EXPECT_EQ(f.limits.lower_limit[1], -1.0);
    EXPECT_EQ(f.limits.upper_limit[1], 1.0);
    EXPECT_TRUE(prompts.records.empty()) << "no error box";
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderWithSimulator,
                         ::testing::Values(PeerCase{"Plain", false, 0, 0}, PeerCase{"CrLf", true, 0, 0},
                                           PeerCase{"SplitBlocks", false, 5, 0}, PeerCase{"Garbage", true, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zel

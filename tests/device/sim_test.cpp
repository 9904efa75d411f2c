// The interface simulator's logic, and the recorder talking to it over a pseudo-terminal.
#include "app/application.h"
#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/reply_parser.h"
#include "device/rs232srv.h"
#include "platform/inifile.h"
#include "pty.h"
#include "sim_interface.h"
#include "support/fixtures.h"

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <thread>

namespace zel {
namespace {

using sim::SimInterface;
using sim::SimOptions;
using sim::Waveform;

InterfaceDefinition definition(const QByteArray& body) {
    InterfaceDefinition d;
    read_interface_definition(IniFile::parse("[PARAMETER]\r\n" + body), d);
    return d;
}

const QByteArray kTwo =
    "snd_SIGN0=?\r\nMW_SIGN1=01A\r\nMW_SIGN2=02A\r\nMWI_SIGN1=S1#13\r\nMWI_SIGN2=S2\r\nDISALL=D0\r\n"
    "IFINIT=I\r\nCNTCH=2\r\n";

SimOptions constants(double v1, double v2) {
    SimOptions o;
    o.waves[1] = Waveform{Waveform::Kind::Constant, v1, 0, 0};
    o.waves[2] = Waveform{Waveform::Kind::Constant, v2, 0, 0};
    return o;
}

TEST(SimInterface, RecognisesCommandsAcrossPiecesAndInsideSetUpTexts) {
    SimInterface sim(definition(kTwo), {});
    std::vector<SimInterface::Command> got;
    for (const QByteArray& piece : {QByteArray("I\rD"), QByteArray("0\rS1\r"), QByteArray("\rS2\rjunk\r?\r")})
        for (const auto& c : sim.feed(piece))
            got.push_back(c);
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
    auto run = [&](const QByteArray& bytes) {
        QByteArray out;
        for (const auto& c : sim.feed(bytes))
            if (sim.apply(c)) out += sim.answer(0);
        return out;
    };
    EXPECT_EQ(run("?\r"), "");
    EXPECT_EQ(run("S2\r?\r"), "02A-00001.000\r");
    EXPECT_EQ(run("S1\r\r?\r"), "01A+00012.345\r02A-00001.000\r");
    EXPECT_EQ(run("D0\r?\r"), "");
}

TEST(SimInterface, ItsLinesParseBackToTheWaveformValue) {
    for (const QByteArray& layout :
         {QByteArray("STARTPOS=4\r\nENDPOS=13\r\n"), QByteArray("STARTPOS=2\r\nENDPOS=7\r\n"),
          QByteArray("STARTPOS=10\r\nENDPOS=20\r\nMW_SIGN1=CH1:\r\n")}) {
        InterfaceDefinition d = definition(kTwo + layout);
        SimInterface sim(d, {});
        ProtocolState state;
        ReplyParser parser(d, state);
        const QByteArray line = sim.line(1, -3.25) + "\r";
        std::vector<ReplyLine> out;
        parser.feed(line.constData(), int(line.size()), [&](const ReplyLine& l) { out.push_back(l); });
        ASSERT_EQ(out.size(), 1u) << line.constData();
        EXPECT_EQ(out[0].channel_status, "1 [OK]") << line.constData();
        EXPECT_DOUBLE_EQ(state.raw_value[1], -3.25) << line.constData();
    }
}

TEST(SimInterface, FaultsCanBeSwitchedOn) {
    SimOptions o = constants(1, 2);
    o.crlf = true;
    o.garbage_every = 2;
    o.drop_every = 3;
    o.answer_all = true;
    SimInterface sim(definition(kTwo), o);
    EXPECT_EQ(sim.answer(0), "01A+00001.000\r\n02A+00002.000\r\n");
    const QByteArray second = sim.answer(0);
    EXPECT_TRUE(second.endsWith("01A+00001.000\r\n02A+00002.000\r\n"));
    EXPECT_GT(second.size(), 30) << "junk line first";
    EXPECT_EQ(sim.answer(0), "") << "third request dropped";
}

TEST(SimInterface, WaveformShapes) {
    std::mt19937 rng(1);
    EXPECT_DOUBLE_EQ(Waveform::parse("constant:2.5")->at(7, rng), 2.5);
    EXPECT_DOUBLE_EQ(Waveform::parse("ramp:2")->at(3, rng), 6.0);
    EXPECT_DOUBLE_EQ(Waveform::parse("ramp:1:10:5")->at(12, rng), 7.0);
    EXPECT_NEAR(Waveform::parse("sine:3:4")->at(1, rng), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(Waveform::parse("step:0:5:2")->at(0.5, rng), 0.0);
    EXPECT_DOUBLE_EQ(Waveform::parse("step:0:5:2")->at(1.5, rng), 5.0);
    const double n = Waveform::parse("noise:1:10")->at(0, rng);
    EXPECT_GE(n, 9.0);
    EXPECT_LE(n, 11.0);
    for (const char* bad : {"", "constant", "sine:x", "square:1", "step:1", "constant:1:2"})
        EXPECT_FALSE(Waveform::parse(bad).has_value()) << bad;
}

// The simulator's logic serving a terminal from a thread, answering at once.
class SimPeer {
public:
    SimPeer(test::Pty& pty, const InterfaceDefinition& def, SimOptions o) : pty_(pty), sim_(def, std::move(o)) {
        thread_ = std::thread([this] { run(); });
    }
    ~SimPeer() {
        stop_ = true;
        thread_.join();
    }

private:
    void run() {
        char buf[1024];
        while (!stop_) {
            pollfd p{pty_.master(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::read(pty_.master(), buf, sizeof buf);
            if (n <= 0) continue;
            for (const auto& c : sim_.feed(QByteArrayView(buf, n)))
                if (sim_.apply(c)) {
                    const QByteArray a = sim_.answer(0);
                    const int piece = sim_.options().split > 0 ? sim_.options().split : int(a.size());
                    for (qsizetype at = 0; at < a.size(); at += piece) {
                        pty_.put(a.mid(at, piece));
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
        }
    }
    test::Pty& pty_;
    SimInterface sim_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct PeerCase {
    const char* name;
    bool crlf;
    int split;
    int garbage;
};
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
    scratch.write("zel08.ini", "[Ports]\r\nCOM1=" + pty.path().toLatin1() + "\r\n");
    scratch.write("VX3K.VAL", "[PARAMETER]\r\n" + kTwo);
    SimOptions o = constants(12.345, -0.5);
    o.crlf = GetParam().crlf;
    o.split = GetParam().split;
    o.garbage_every = GetParam().garbage;
    SimPeer peer(pty, definition(kTwo), o);
    Zel08App app(Seams{prompts, clock, scratch.path()});
    TForm1& f = app.form();
    f.Timer1->stop();
    f.channels.channel_enabled[2] = 1;
    f.Timer1Timer();
    for (int cycle = 0; cycle < 3; ++cycle) {
        f.Timer2->stop();
        f.Timer2Timer();
        ASSERT_TRUE(test::pump_until([&] { return f.Timer2->isActive(); })) << "reply of channel 2 asks again";
    }
    EXPECT_EQ(f.channel_label[1]->text(), "12.345");
    EXPECT_EQ(f.channel_label[2]->text(), "-0.500");
    EXPECT_EQ(f.status(1), "2 [OK]");
}

INSTANTIATE_TEST_SUITE_P(Cases, RecorderWithSimulator,
                         ::testing::Values(PeerCase{"Plain", false, 0, 0}, PeerCase{"CrLf", true, 0, 0},
                                           PeerCase{"SplitBlocks", false, 5, 0}, PeerCase{"Garbage", true, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zel

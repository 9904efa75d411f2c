// The state file: its number forms, reading damaged files, and saving it from the main window.
#include "app/state_file.h"

#include "app/application.h"
#include "platform/textfile.h"
#include "support/recorder_fixture.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>

#include <limits>

using namespace zel;

namespace {

TEST(StateFile, RealsIn23CharacterScientificFields) {
    const std::vector<std::pair<double, const char*>> cases = {
        {-1.0, "-1.00000000000000E+0000"},
        {1.0, " 1.00000000000000E+0000"},
        {0.0, " 0.00000000000000E+0000"},
        {12.345, " 1.23450000000000E+0001"},
        {-0.001, "-1.00000000000000E-0003"},
        {1e300, " 1.00000000000000E+0300"},
        {std::numeric_limits<double>::max(), " 1.79769313486232E+0308"},
        {-std::numeric_limits<double>::denorm_min(), "-4.94065645841247E-0324"},
        {0.1 + 0.2, " 3.00000000000000E-0001"}};
    for (const auto& [v, text] : cases)
        EXPECT_EQ(format_state_real(v), QLatin1String(text)) << v;
}

TEST(StateFile, DefaultsWrittenByteForByte) {
    StateFileValues v;
    v.channel_enabled[1] = 1;
    QByteArray expected;
    for (int c = 1; c <= 8; ++c)
        expected += "-1.00000000000000E+0000\r\n 1.00000000000000E+0000\r\n" + QByteArray(c == 1 ? "1" : "0") + "\r\n";
    expected += "\r\n10\r\n";
    EXPECT_EQ(state_file_bytes(v), expected);
}

TEST(StateFile, RoundTrip) {
    StateFileValues v;
    for (int c = 1; c <= 8; ++c) {
        v.limits.lower_limit[c] = -0.125 * c;
        v.limits.upper_limit[c] = 3.75 + c;
        v.channel_enabled[c] = c % 2;
    }
    v.state_note = QStringLiteral("Prüfstand 3");
    v.interval = 25;
    StateFileValues back;
    EXPECT_EQ(parse_state_file(state_file_bytes(v), back), 26);
    EXPECT_EQ(back.limits.lower_limit, v.limits.lower_limit);
    EXPECT_EQ(back.limits.upper_limit, v.limits.upper_limit);
    EXPECT_EQ(back.channel_enabled, v.channel_enabled);
    EXPECT_EQ(back.state_note, v.state_note);
    EXPECT_EQ(back.interval, 25);
}

// One damaged line costs only its own value; the lines after it are still read.
TEST(StateFile, BadLinesCostOnlyTheirOwnValue) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int taken;
        double lower1, upper1, lower2;
        int enabled1, interval;
    };
    QByteArray tail; // channels 2..8, note and interval, all good
    for (int c = 2; c <= 8; ++c)
        tail += "-7\r\n7\r\n1\r\n";
    tail += "note\r\n33\r\n";
    const std::vector<Case> cases = {
        {"empty", "", 0, -1, 1, -1, 1, 10},
        {"too_few_lines", "-2\r\n2\r\n0\r\n-3\r\n", 4, -2, 2, -3, 0, 10},
        {"text_where_a_real_belongs", "-2\r\nabc\r\n0\r\n" + tail, 25, -2, 1, -7, 0, 33},
        {"comma_instead_of_point", "-2,5\r\n2.5\r\n0\r\n" + tail, 25, -1, 2.5, -7, 0, 33},
        {"empty_line_where_a_flag_belongs", "-2\r\n2\r\n\r\n" + tail, 25, -2, 2, -7, 1, 33},
        {"flag_beyond_32_bits", "-2\r\n2\r\n99999999999\r\n" + tail, 25, -2, 2, -7, 1, 33},
        {"bad_interval", "-2\r\n2\r\n0\r\n" + QByteArray(tail).replace("33\r\n", "x\r\n"), 25, -2, 2, -7, 0, 10},
        {"binary_junk", QByteArray("\x01\xff\x00\x80", 4), 0, -1, 1, -1, 1, 10},
        // Ten million digits are still a number, just one beyond the range.
        {"huge_line", QByteArray(10 * 1024 * 1024, '7'), 1, std::numeric_limits<double>::max(), 1, -1, 1, 10},
    };
    for (const Case& c : cases) {
        StateFileValues v;
        v.channel_enabled[1] = 1;
        EXPECT_EQ(parse_state_file(c.bytes, v), c.taken) << c.name;
        EXPECT_EQ(v.limits.lower_limit[1], c.lower1) << c.name;
        EXPECT_EQ(v.limits.upper_limit[1], c.upper1) << c.name;
        EXPECT_EQ(v.limits.lower_limit[2], c.lower2) << c.name;
        EXPECT_EQ(v.channel_enabled[1], c.enabled1) << c.name;
        EXPECT_EQ(v.interval, c.interval) << c.name;
    }
}

// The writer's own extremes read back: the largest real is written rounded up beyond the range of a real.
TEST(StateFile, RealsBeyondTheRangeReadAsTheLargestOfTheirSign) {
    const double max = std::numeric_limits<double>::max();
    const std::vector<std::pair<const char*, double>> cases = {
        {" 1.79769313486232E+0308", max},
        {"-1.79769313486232E+0308", -max},
        {"1E+9999", max},
        {"-0.000001E+0999999999999", -max},
        {"1E-9999", 0.0},
        {" 4.94065645841247E-0324", 4.94065645841247e-324},
    };
    for (const auto& [text, expected] : cases) {
        StateFileValues v;
        EXPECT_EQ(parse_state_file(QByteArray(text) + "\r\n" + text + "\r\n1\r\n", v), 3) << text;
        EXPECT_EQ(v.limits.lower_limit[1], expected) << text;
        EXPECT_EQ(v.limits.upper_limit[1], expected) << text;
    }
    StateFileValues v;
    v.limits.lower_limit[1] = -max;
    v.limits.upper_limit[1] = max;
    StateFileValues back;
    EXPECT_EQ(parse_state_file(state_file_bytes(v), back), 26);
    EXPECT_EQ(back.limits.lower_limit[1], -max);
    EXPECT_EQ(back.limits.upper_limit[1], max);
}

TEST(StateFile, ReadsNumbersWithBlanksAndTrailingText) {
    QByteArray bytes;
    for (int c = 1; c <= 8; ++c)
        bytes += "   -5 rest\r\n  5.5E+0000\r\n257\r\n";
    bytes += "\r\n  7 tenths\r\n";
    StateFileValues v;
    EXPECT_EQ(parse_state_file(bytes, v), 26);
    EXPECT_EQ(v.limits.lower_limit[8], -5.0);
    EXPECT_EQ(v.limits.upper_limit[8], 5.5);
    EXPECT_EQ(v.channel_enabled[3], 1); // low 8 bits of 257
    EXPECT_EQ(v.state_note, QString());
    EXPECT_EQ(v.interval, 7);
}

// A recorder in a scratch folder whose ports lead nowhere; its start-up tick never runs.
class StateFileOfTheRecorder : public test::RecorderTest {
protected:
    TForm1& start() { return start_recorder(); }
    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const auto& r : prompts.records)
            if (r.kind == u"message") out.push_back(r.text);
        return out;
    }
    // Names in the folder besides the ones the test made: a temporary file left behind shows here.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QByteArray state_with_interval(int interval) {
        StateFileValues v;
        v.interval = interval;
        return state_file_bytes(v);
    }
};

TEST_F(StateFileOfTheRecorder, FoundAndWrittenBackWhateverTheCaseOfItsName) {
    dir.write("VMW.VMC", state_with_interval(42));
    TForm1& f = start();
    EXPECT_EQ(f.main_state.interval, 42);
    f.Edit3->setText("17");
    f.BitBtn2Click();
    EXPECT_FALSE(dir.exists("vmw.vmc"));
    EXPECT_EQ(dir.read("VMW.VMC"), state_with_interval(17));
}

// Closing with a full disk: the operator hears of it and the file of the last run stays as it was.
TEST_F(StateFileOfTheRecorder, FailedSaveTellsTheOperatorAndKeepsTheOldFile) {
    const QByteArray before = state_with_interval(42);
    dir.write("vmw.vmc", before);
    TForm1& f = start();
    f.Edit3->setText("17");
    {
        test::FileSizeLimit full(100); // the file needs some 600 bytes
        ASSERT_TRUE(full.ok());
        f.BitBtn2Click();
        app.reset(); // the window's destruction saves once more
    }
    // Both saves of the ending fail alike; the operator is told once, not again after the window closed.
    EXPECT_EQ(messages(), std::vector<QString>{write_error_text(EFBIG, QStringLiteral("vmw.vmc"))});
    EXPECT_EQ(dir.read("vmw.vmc"), before);
    EXPECT_EQ(files(), QStringList({"vmw.vmc", "zel08.ini"}));
}

// A run killed while writing the state file left its temporary file; the next start removes it.
TEST_F(StateFileOfTheRecorder, StartRemovesATemporaryFileOfTheStateFile) {
    dir.write("vmw.vmc", state_with_interval(42));
    dir.write(".vmw.vmc.~0k3x9zq", "half a state file");
    dir.write(".vmw.vmc.~old", "not one of ours");
    start();
    EXPECT_EQ(files(), QStringList({".vmw.vmc.~old", "vmw.vmc", "zel08.ini"}));
}

TEST_F(StateFileOfTheRecorder, ReadOnlyWorkingDirectoryIsReported) {
    const QByteArray before = state_with_interval(42);
    dir.write("vmw.vmc", before);
    // Only the folder forbids it: the file itself may be written by anyone.
    QFile::setPermissions(dir.file("vmw.vmc"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // The check runs as an operator would: root writes anywhere.
    const int result = test::run_as_operator([] {
        StateFileValues v;
        return write_state_file(v) == QStringLiteral("Dateizugriff verweigert\nvmw.vmc") ? 0 : 1;
    });
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dir.read("vmw.vmc"), before);
}

} // namespace

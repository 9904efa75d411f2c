// Reading the recorder's files: runs of a recording file, samples that are no number, broken files.
#include "quality/recording_input.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace zel::quality {
namespace {

struct ParseCase {
    const char* name;
    QByteArray bytes;
    // Expected: sample count per run and how many of them are no number, or the start of the error.
    std::vector<std::pair<int, int>> runs;
    // nullptr means the file must parse; otherwise the returned error has to start with this text.
    const char* error;
};

class RecordingFile : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecordingFile, SplitsRunsAndKeepsEveryTick) {
    const ParseCase& c = GetParam();
    std::vector<quality::Run> runs;
    // The file name is passed only so that error messages can name it; the bytes are parsed from
    // memory.
    const QString error = parse_recording_file(c.bytes, QStringLiteral("probe1.asc"), runs);
    if (c.error) {
        // Only the start is compared, so the rest of the message can change without breaking these
        // cases.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(static_cast<int>(runs[i].samples.size()), c.runs[i].first) << "run " << i;
        // Lines that are no number stay in the run as NaN, so every line keeps its tick position.
        // Counting them checks that nothing was dropped.
        const auto nan =
            std::count_if(runs[i].samples.begin(), runs[i].samples.end(), [](double v) { return std::isnan(v); });
        EXPECT_EQ(nan, c.runs[i].second) << "run " << i;
    }
}

// Each header is four lines: inspector, time, date and batch, in the order the header test below
// reads them back.
const QByteArray kHead = "Anna\r\n13:25:56\r\n06.12.2026\r\nB-42\r\n";
const QByteArray kHead2 = "Bert\r\n14:00:00\r\n06.12.2026\r\nB-43\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingFile,
    ::testing::Values(
        ParseCase{"TwoRunsWithVLines",
                  kHead + "1.000\r\n2.000\r\nV60 1.500\r\n" + kHead2 + "3.000\r\nV60 -9999.000\r\n",
                  {{2, 0}, {1, 0}},
                  nullptr},
        ParseCase{
            "TwoRunsWithoutVLines", kHead + "1.000\r\n" + kHead2 + "3.000\r\n4.000\r\n", {{1, 0}, {2, 0}}, nullptr},
        ParseCase{"LineFeedOnly", "Anna\n13:25:56\n06.12.2026\nB\n1.5\n-2.25\n", {{2, 0}}, nullptr},
        ParseCase{
            "NoNumbersAreKeptAsTicks", kHead + "1.000\r\n----\r\nnan\r\n\r\n12,5\r\n2.000\r\n", {{6, 4}}, nullptr},
        ParseCase{"HeaderWithoutSamples", kHead + kHead2 + "1.0\r\n", {{0, 0}, {1, 0}}, nullptr},
        ParseCase{"EmptyFile", "", {}, nullptr},
        ParseCase{"NoHeader", "1.000\r\n2.000\r\n3.000\r\n4.000\r\n", {}, "Datei probe1.asc, Zeile 1: kein"},
        ParseCase{"HeaderCutShort",
                  "Anna\r\n13:25:56\r\n06.12.2026\r\n",
                  {},
                  "Datei probe1.asc, Zeile 1: Aufzeichnungskopf unvollständig"},
        ParseCase{"ImpossibleDate",
                  kHead + "1.0\r\nAnna\r\n13:25:56\r\n31.02.2026\r\nB\r\n",
                  {},
                  "Datei probe1.asc, Zeile 8: ungültiges Datum"},
        ParseCase{"ImpossibleTime",
                  "Anna\r\n25:61:00\r\n06.12.2026\r\nB\r\n",
                  {},
                  "Datei probe1.asc, Zeile 2: ungültige Uhrzeit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingInput, HeaderFieldsAndSampleValues) {
    std::vector<quality::Run> runs;
    ASSERT_TRUE(
        parse_recording_file("Anna M\xfcller\r\n13:25:56\r\n06.12.2026\r\nB-42\r\n-0.125\r\n+1.5\r\n 2.000 \r\n",
                             QStringLiteral("x"), runs)
            .isEmpty());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].inspector, QStringLiteral("Anna Müller")); // Windows-1252 as the recorder writes
    EXPECT_EQ(runs[0].batch, QStringLiteral("B-42"));
    // header_line is the 1-based line where the run's header starts.
    EXPECT_EQ(runs[0].header_line, 1);
    ASSERT_TRUE(runs[0].start);
    EXPECT_EQ(runs[0].start->toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), QStringLiteral("06.12.2026 13:25:56"));
    EXPECT_EQ(runs[0].samples, (std::vector<double>{-0.125, 1.5, 2.0}));
}

TEST(RecordingInput, RefusesWhatIsNoRegularFile) {
    test::ScratchDir dir;
    // mkfifo gives a directory entry that exists but is no regular file. Reading the FIFO, the
    // directory itself and a missing file each give their own message.
    ASSERT_EQ(::mkfifo(dir.file(QStringLiteral("pipe1.asc")).toLocal8Bit().constData(), 0600), 0);
    QByteArray bytes;
    const QString fifo = read_input_file(dir.file(QStringLiteral("pipe1.asc")), bytes);
    EXPECT_TRUE(fifo.contains(QStringLiteral("keine gewöhnliche Datei"))) << fifo.toStdString();
    EXPECT_TRUE(read_input_file(dir.path(), bytes).contains(QStringLiteral("keine gewöhnliche Datei")));
    EXPECT_TRUE(
        read_input_file(dir.file(QStringLiteral("none.asc")), bytes).contains(QStringLiteral("nicht gefunden")));
}

TEST(RecordingInput, RecordingFilesFoundWhateverTheirCase) {
    test::ScratchDir dir;
    dir.write(QStringLiteral("RUN2.ASC"), kHead + "1.0\r\n");
    // The name RUN2.ASC still matches the lowercase prefix and extension, and the directory is
    // given with a backslash. The digit after the prefix becomes the channel number.
    const ReadResult r = read_recordings(QStringLiteral(".\\"), QStringLiteral("run"), QStringLiteral(".asc"), {});
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0].channel, 2);
}

struct StateCase {
    const char* name;
    QByteArray bytes;
    double lower, upper;
    int interval;
    // nullptr means the state file must parse; otherwise the error has to start with this text.
    const char* error;
};

class StateFile : public ::testing::TestWithParam<StateCase> {};

QByteArray state_lines(const QByteArray& first, const QByteArray& second, const QByteArray& interval) {
    QByteArray b = first + "\r\n" + second + "\r\n1\r\n";
    for (int i = 4; i <= 24; ++i)
        b += "0\r\n";
    return b + "note\r\n" + interval + "\r\n";
}

TEST_P(StateFile, TakesChannelOnesBandAndTheInterval) {
    const StateCase& c = GetParam();
    StateValues v;
    const QString error = parse_state_values(c.bytes, QStringLiteral("vmw.vmc"), v);
    if (c.error) {
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.error))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_DOUBLE_EQ(v.lower, c.lower);
    EXPECT_DOUBLE_EQ(v.upper, c.upper);
    EXPECT_EQ(v.interval, c.interval);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateFile,
    ::testing::Values(
        StateCase{"AsTheRecorderWrites", state_lines("-5.00000000000000E-0001", " 2.50000000000000E+0000", "15"), -0.5,
                  2.5, 15, nullptr},
        StateCase{"IntervalZeroIsTheFloor", state_lines("-1", "1", "0"), -1, 1, 1, nullptr},
        StateCase{"ShortFileKeepsDefaultInterval", "-0.1\r\n0.1\r\n", -0.1, 0.1, 10, nullptr},
        StateCase{"LimitNoNumber", state_lines("abc", "1", "10"), 0, 0, 0, "Datei vmw.vmc, Zeile 1: keine Zahl"},
        StateCase{"IntervalNoNumber", state_lines("-1", "1", "x"), 0, 0, 0, "Datei vmw.vmc, Zeile 26: kein Intervall"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zel::quality

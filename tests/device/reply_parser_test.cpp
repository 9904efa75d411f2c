// Tests of the reply parser: line splitting, channel markers, values.
#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/reply_parser.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace zel {
namespace {

// Fixture whose parser holds def and state, declared above it so both are built first; each test
// tunes them and then inspects the lines the callback collected and the state the parser updated.
class ReplyParserTest : public ::testing::Test {
protected:
    InterfaceDefinition def;
    ProtocolState state;
    ReplyParser parser{def, state};
    std::vector<ReplyLine> lines;

    // Channel 1 answers to the marker "01A" in every test unless a test overrides it; other
    // channels start without one.
    void SetUp() override { def.MW_SIGN[1] = "01A"; }

    // The callback runs once for each line closed by a carriage return; a trailing partial line
    // waits in state.reply_buffer for the next feed.
    void feed(const QByteArray& bytes) {
        parser.feed(bytes.constData(), int(bytes.size()), [&](const ReplyLine& l) { lines.push_back(l); });
    }
};

// One single-line reply and what the parser must report for it: the line as shown, the status
// text, the recognised channel, the display text and the stored raw value.
struct LineCase {
    const char* name;
    QByteArray bytes;
    QString panel0;
    QString panel1;
    int channel;
    const char* display; // nullptr: the display keeps its text
    double raw;          // raw_value of that channel afterwards (0 when untouched)
};
// Makes gtest print only the case name, not the raw bytes, which may hold NUL or high characters.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyLines : public ReplyParserTest, public ::testing::WithParamInterface<LineCase> {};

// Both markers are set because some cases reply on channel 2; every case ends in a carriage
// return, so nothing may stay buffered.
TEST_P(ReplyLines, ParsesOneLine) {
    const LineCase& c = GetParam();
    def.MW_SIGN[1] = "01A";
    def.MW_SIGN[2] = "02A";
    feed(c.bytes);
    ASSERT_EQ(lines.size(), 1u);
    const ReplyLine& l = lines[0];
    EXPECT_EQ(l.line, c.panel0);
    EXPECT_EQ(l.channel_status, c.panel1);
    EXPECT_EQ(l.channel, c.channel);
    EXPECT_EQ(l.has_display, c.display != nullptr);
    if (c.display) {
        EXPECT_EQ(l.display, QString::fromLatin1(c.display));
    }
    // Channel 0 means no marker matched, so there is no raw value to check.
    if (c.channel > 0) {
        EXPECT_DOUBLE_EQ(state.raw_value[c.channel], c.raw);
    }
    EXPECT_TRUE(state.reply_buffer.isEmpty());
}

// Cases cover the value rules: the display defaults to three decimals (12,5 gives "12.500"), the
// line is cut to 30 characters so a marker past them is lost, and the value ends at position 13,
// so "+0012.3456789" reads as 12.3456 and displays rounded as "12.346".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyLines,
    ::testing::Values(LineCase{"LeadingLineFeed", "\n01A+0012.345\r", "01A+0012.345", "1 [OK]", 1, "12.345", 12.345},
                      LineCase{"CommaAndBlank", "01A 12,5\r", "01A 12,5", "1 [OK]", 1, "12.500", 12.5},
                      LineCase{"LeadingPoint", "01A-.5\r", "01A-.5", "1 [OK]", 1, "-0.500", -0.5},
                      LineCase{"TrailingPointFails", "01A 5.\r", "01A 5.", "1 [NOK]", 1, nullptr, 0.0},
                      LineCase{"UnitFails", "01A12mm\r", "01A12mm", "1 [NOK]", 1, nullptr, 0.0},
                      LineCase{"Exponent", "02A1.5E3\r", "02A1.5E3", "2 [OK]", 2, "1500.000", 1500.0},
                      LineCase{"NoMarker", "XYZ+1.0\r", "XYZ+1.0", "0 [NOK]", 0, nullptr, 0.0},
                      LineCase{"OnlyMarker", "01A\r", "01A", "1 [NOK]", 1, nullptr, 0.0},
                      LineCase{"EmptyLine", "\r", "", "0 [NOK]", 0, nullptr, 0.0},
                      LineCase{"MarkerAnywhere", "xx02A\r", "xx02A", "2 [NOK]", 2, nullptr, 0.0},
                      LineCase{"NulAndHighBytes", QByteArray("01A\0+1\xff\r", 8), QString::fromLatin1("01A\0+1\xff", 7),
                               "1 [NOK]", 1, nullptr, 0.0},
                      LineCase{"MarkerBeyond30Unseen", QByteArray(31, 'x') + "01A+1\r", QString(30, u'x'), "0 [NOK]", 0,
                               nullptr, 0.0},
                      LineCase{"ValueCutAtPosition13", "01A+0012.3456789\r", "01A+0012.3456789", "1 [OK]", 1, "12.346",
                               12.3456}),
    [](const auto& info) { return std::string(info.param.name); });

// "A" also occurs in "02A", so both channels match, and the higher one, 2, is chosen.
TEST_F(ReplyParserTest, HighestMatchingChannelWins) {
    def.MW_SIGN[1] = "A";
    def.MW_SIGN[2] = "02A";
    feed("02A+1.0\r");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].channel, 2);
    EXPECT_EQ(lines[0].channel_status, "2 [OK]");
}

// With CNTCH at 2, channel 3's marker is not searched, and channel 1's empty marker is skipped, so
// both lines stay on channel 0.
TEST_F(ReplyParserTest, MarkersAboveTheChannelCountAndEmptyMarkersAreNotRecognised) {
    def.CNTCH = 2;
    def.MW_SIGN[1] = "";
    def.MW_SIGN[3] = "03A";
    feed("03A+1.0\r\r");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].channel, 0);
    EXPECT_EQ(lines[1].channel, 0); // the empty marker would match every line
}

// Pieces of one reply across three feeds join into "01A+0012.345"; the last feed closes two lines
// and leaves "01A" buffered.
TEST_F(ReplyParserTest, LinesAcrossBlocksAndSeveralInOneBlock) {
    def.MW_SIGN[2] = "02A";
    feed("01A+00");
    feed("12.3");
    EXPECT_TRUE(lines.empty());
    feed("45\r02A-1\r01A");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].display, "12.345");
    EXPECT_EQ(lines[1].display, "-1.000");
    EXPECT_EQ(state.reply_buffer, "01A");
}

// The display shows raw minus offset at the set decimals: 5.26 - 2.0 = 3.26, shown as "3.3", while
// raw_value keeps 5.26.
TEST_F(ReplyParserTest, ZeroOffsetAndDecimals) {
    parser.options.decimals = 1;
    state.zero_offset[1] = 2.0;
    feed("01A+5.26\r");
    EXPECT_EQ(lines.at(0).display, "3.3");
    EXPECT_DOUBLE_EQ(state.raw_value[1], 5.26);
}

// value_text takes the unreadable "+x", but raw_value keeps 7 from the line before.
TEST_F(ReplyParserTest, FailedConversionKeepsTheLastGoodValue) {
    feed("01A+7\r01A+x\r");
    EXPECT_DOUBLE_EQ(state.raw_value[1], 7.0);
    EXPECT_EQ(state.value_text, "+x");
}

// Only channel 3's lines end the cycle, readable or not; "00A" matches no marker and does not.
TEST_F(ReplyParserTest, ReplyOfTheLastActiveChannelCompletesTheCycle) {
    def.CNTCH = 4;
    for (int c = 1; c <= 4; ++c)
        def.MW_SIGN[c] = QStringLiteral("0%1A").arg(c);
    state.last_active_channel = 3;
    feed("01A+1\r03A+1\r03Ax\r00A\r");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_FALSE(lines[0].completes_cycle);
    EXPECT_TRUE(lines[1].completes_cycle);
    EXPECT_TRUE(lines[2].completes_cycle) << "an unreadable value still ends the cycle";
    EXPECT_FALSE(lines[3].completes_cycle);
}

// A start beyond the line's five characters, and an end before the start, both fail; a start of 0
// is read like 1, so "77" with marker "7" reads 77.
TEST_F(ReplyParserTest, ValuePositionsOutsideTheLine) {
    def.STARTPOS = 20;
    feed("01A+1\r");
    EXPECT_EQ(lines.at(0).channel_status, "1 [NOK]");
    def.STARTPOS = 6;
    def.ENDPOS = 5; // end before start
    feed("01A+12345\r");
    EXPECT_EQ(lines.at(1).channel_status, "1 [NOK]");
    def.STARTPOS = 0; // counts from the first character
    def.ENDPOS = 3;
    def.MW_SIGN[1] = "7";
    feed("77\r");
    EXPECT_EQ(lines.at(2).display, "77.000");
}

// Four MiB without a carriage return leave only kLineLimit characters buffered, and the line that
// follows shows 30 of them.
TEST_F(ReplyParserTest, LongStreamWithoutCarriageReturnKeepsOnly30Characters) {
    const QByteArray chunk(1 << 20, 'A');
    for (int i = 0; i < 4; ++i)
        feed(chunk);
    EXPECT_EQ(state.reply_buffer.size(), ReplyParser::kLineLimit);
    feed("\r");
    EXPECT_EQ(lines.at(0).line, QString(30, u'A'));
}

// Against a reference of 10 with delta 0.5, 10.4 stays below the threshold and 10.6 starts the
// channel: the offset becomes 10.6, prev_y takes zero_row's 123 and the display shows 0. The
// offset is set only once, so 20 then shows 9.400.
TEST_F(ReplyParserTest, ChangeDetectionStartsAChannelOnce) {
    parser.options.delta_diff = 0.5;
    parser.options.zero_on_start = true;
    parser.options.zero_row = [] { return 123; };
    state.change_detection_armed = true;
    state.reference_value[1] = 10.0;
    feed("01A+10.4\r");
    EXPECT_FALSE(state.channel_started[1]);
    EXPECT_EQ(lines.back().display, "10.400");
    feed("01A+10.6\r");
    EXPECT_TRUE(state.channel_started[1]);
    EXPECT_DOUBLE_EQ(state.zero_offset[1], 10.6);
    EXPECT_EQ(state.prev_y[1], 123);
    EXPECT_EQ(lines.back().display, "0.000");
    feed("01A+20\r");
    EXPECT_DOUBLE_EQ(state.zero_offset[1], 10.6);
    EXPECT_EQ(lines.back().display, "9.400");
}

// With the fixture's default options the first value starts the channel and shows 0 without
// setting an offset; the next line shows the value itself.
TEST_F(ReplyParserTest, ChangeDetectionWithoutZeroingShowsZeroOnceThenTheValue) {
    state.change_detection_armed = true;
    feed("01A-3\r");
    EXPECT_TRUE(state.channel_started[1]);
    EXPECT_DOUBLE_EQ(state.zero_offset[1], 0.0);
    EXPECT_EQ(lines.back().display, "0.000");
    feed("01A-3\r");
    EXPECT_EQ(lines.back().display, "-3.000");
}

// Unarmed, even a large value does not start the channel.
TEST_F(ReplyParserTest, ChangeDetectionDisarmedDoesNothing) {
    feed("01A+99\r");
    EXPECT_FALSE(state.channel_started[1]);
}

} // namespace
} // namespace zel

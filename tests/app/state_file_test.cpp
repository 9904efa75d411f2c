#include "app/state_file.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

TEST(StateFile, RealsIn23CharacterScientificFields) {
    const std::vector<std::pair<double, const char*>> cases = {
        {-1.0, "-1.00000000000000E+0000"},   {1.0, " 1.00000000000000E+0000"},    {0.0, " 0.00000000000000E+0000"},
        {12.345, " 1.23450000000000E+0001"}, {-0.001, "-1.00000000000000E-0003"}, {1e300, " 1.00000000000000E+0300"}};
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

TEST(StateFile, BadFilesKeepWhatWasReadSoFar) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int taken;
    };
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"too_few_lines", "-2\r\n2\r\n1\r\n-3\r\n", 4},
        {"text_where_number_belongs", "-2\r\nabc\r\n1\r\n", 1},
        {"binary_junk", QByteArray("\x01\xff\x00\x80", 4), 0},
        {"huge_line", QByteArray(10 * 1024 * 1024, '7'), 0},
    };
    for (const Case& c : cases) {
        StateFileValues v;
        v.interval = 10;
        EXPECT_EQ(parse_state_file(c.bytes, v), c.taken) << c.name;
        EXPECT_EQ(v.interval, 10) << c.name;
        const double lower = c.taken >= 1 ? -2.0 : -1.0;
        EXPECT_EQ(v.limits.lower_limit[1], lower) << c.name;
        EXPECT_EQ(v.limits.upper_limit[1], c.taken >= 2 ? 2.0 : 1.0) << c.name;
    }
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

} // namespace

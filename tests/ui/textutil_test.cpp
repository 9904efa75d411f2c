// Text and number utilities; the number tables also run under a decimal-comma locale.
#include "platform/inifile.h"
#include "ui/textutil.h"

#include <QTableWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zel;

namespace {

// normalise_decimal turns every comma into a point, with no check of the result ("1,2,3" gives
// "1.2.3"). It puts a "0" before a point only when the point comes first: ",5" gives "0.5" and "."
// gives "0.", but "-,5" gives "-.5" with no zero after the sign. Empty text stays empty.
TEST(TextUtil, CleaningTypedNumbers) {
    const std::vector<std::pair<QString, QString>> normalised = {{",5", "0.5"}, {"1,25", "1.25"}, {"-,5", "-.5"},
                                                                 {".", "0."},   {"", ""},         {"1,2,3", "1.2.3"}};
    for (const auto& [in, out] : normalised)
        EXPECT_EQ(normalise_decimal(in), out) << in.toStdString();
    // Only spaces go; the tab inside is kept, so " 1 2\t3 " gives "12\t3".
    EXPECT_EQ(remove_blanks(" 1 2\t3 "), QStringLiteral("12\t3"));
    // The leading blank hides the point from the "0" rule; the number reader still takes ".05".
    EXPECT_EQ(clean_number_text(" ,05 "), QStringLiteral(".05"));
    // Without the leading blank the comma is the first character, so the "0" rule applies: ",05 "
    // gives "0.05", and the trailing blank is still removed.
    EXPECT_EQ(clean_number_text(",05 "), QStringLiteral("0.05"));
}

// What a single-line field may carry into a file: no character that starts a new line or is no text at all.
TEST(TextUtil, SingleLineFieldsLoseTheirControlCharacters) {
    // One row of the table: a name for failure messages, the text as typed, and the text
    // single_line_text must give.
    struct Case {
        const char* name;
        QString typed;
        QString written;
    };
    // Each control character becomes exactly one blank, so CR LF leaves two blanks. The escape's
    // own "[2J" stays as plain text. The NUL case gives its length explicitly so the embedded zero
    // is kept in the string.
    const Case cases[] = {
        {"pasted cell", QStringLiteral("B-42\n9.999"), QStringLiteral("B-42 9.999")},
        {"Windows line end", QStringLiteral("B-42\r\n"), QStringLiteral("B-42  ")},
        {"lone CR", QStringLiteral("a\rb"), QStringLiteral("a b")},
        {"tab and escape", QStringLiteral("a\tb\x1b[2J"), QStringLiteral("a b [2J")},
        {"NUL and DEL", QStringView(u"a\u0000b\u007f", 4).toString(), QStringLiteral("a b ")},
        {"C1 next line", QString::fromUtf16(u"a\u0085b"), QStringLiteral("a b")},
        {"Unicode separators", QString::fromUtf16(u"a\u2028b\u2029c"), QStringLiteral("a b c")},
        {"umlauts and euro stay", QStringLiteral("Müller €5"), QStringLiteral("Müller €5")},
        {"blanks stay", QStringLiteral("  a  "), QStringLiteral("  a  ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(single_line_text(c.typed), c.written) << c.name;
        // has_line_controls must be true exactly for the texts that single_line_text changes, so a
        // caller may test first and rewrite only when needed.
        EXPECT_EQ(has_line_controls(c.typed), c.typed != c.written) << c.name;
    }
}

// text_to_real is strict. The whole text must be one number, with no blanks, no comma, no trailing
// point ("5."), no inf, nan or hex form. Underflow reads as 0, while overflow ("1e999") is
// rejected. The last row is the smallest subnormal double, written with a padded exponent.
TEST(TextUtil, NumberSyntax) {
    const std::vector<std::pair<const char*, std::optional<double>>> cases = {
        {"12", 12.0},          {"-0.5", -0.5},          {"-.5", -0.5},
        {"+.5", 0.5},          {"1.5E3", 1500.0},       {"2e-1", 0.2},
        {"0012.345", 12.345},  {"5.", std::nullopt},    {"12mm", std::nullopt},
        {"", std::nullopt},    {"-", std::nullopt},     {".", std::nullopt},
        {"1e", std::nullopt},  {"1e+", std::nullopt},   {"1.2.3", std::nullopt},
        {" 1", std::nullopt},  {"1e999", std::nullopt}, {"--1", std::nullopt},
        {"1,5", std::nullopt}, {"1e-999", 0.0},         {"-0.001e-400", 0.0},
        {"+1e3", 1000.0},      {"inf", std::nullopt},   {"0x1p3", std::nullopt},
        {"nan", std::nullopt}, {"0e99999999999", 0.0},  {"4.94065645841247E-0324", 4.94065645841247e-324}};
    for (const auto& [text, expected] : cases) {
        const auto got = text_to_real(QString::fromLatin1(text));
        // This is an ASSERT so a missing value is never dereferenced on the next line.
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (expected) {
            EXPECT_DOUBLE_EQ(*got, *expected) << text;
        }
    }
}

// Beyond the largest real: an error for typed and received values, the largest real of the sign where asked.
TEST(TextUtil, RealsBeyondTheRange) {
    const double max = std::numeric_limits<double>::max();
    const std::vector<std::pair<const char*, double>> cases = {{"1.79769313486232E+0308", max},
                                                               {"-1.8e308", -max},
                                                               {"+1e400", max},
                                                               {"0.00001e400", max},
                                                               {"123456789e305", max},
                                                               {"-1e-400", -0.0},
                                                               {"1.7976931348623157e308", max}};
    for (const auto& [text, expected] : cases) {
        const auto got = text_to_real(QString::fromLatin1(text), RealOverflow::saturate);
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(*got, expected) << text;
        EXPECT_EQ(std::signbit(*got), std::signbit(expected)) << text;
        // Only the exact text of the largest real reads without saturation. The rounded 15-digit
        // text of it lies above the largest real, so it must fail the default call like every
        // other saturated row.
        if (std::fabs(expected) == max && std::string_view(text) != "1.7976931348623157e308") {
            EXPECT_FALSE(text_to_real(QString::fromLatin1(text))) << text;
        }
    }
    // Saturation only changes the handling of overflow; a text that is not a number is still
    // rejected.
    EXPECT_FALSE(text_to_real(u"1e", RealOverflow::saturate)) << "syntax still counts";
}

// text_to_int wants a whole text: trailing letters and a fraction are refused, and 99999999999 is
// refused because it exceeds 2^31-1.
TEST(TextUtil, WholeNumbers) {
    EXPECT_EQ(text_to_int(u"42"), 42);
    EXPECT_EQ(text_to_int(u"-3"), -3);
    EXPECT_EQ(text_to_int(u"4x"), std::nullopt);
    EXPECT_EQ(text_to_int(u"1.5"), std::nullopt);
    EXPECT_EQ(text_to_int(u"99999999999"), std::nullopt);
}

// decimals is the number of decimals asked of format_number, value is the input, and text is the
// exact output expected.
struct FormatCase {
    const char* name;
    int decimals;
    double value;
    const char* text;
};

TEST(TextUtil, FormatNumber) {
    const double max = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const FormatCase cases[] = {
        {"Rounded", 3, 3.14159, "3.142"},
        {"Negative", 2, -0.5, "-0.50"},
        {"NoDecimals", 0, 12.4, "12"},
        {"ExactBinaryValueDecides", 1, -12345.25, "-12345.2"},
        {"Plain", 3, 12.345, "12.345"},
        {"Tiny", 2, 1e-300, "0.00"},
        {"NegativeZero", 3, -0.0, "-0.000"},
        // Longer fixed texts lose only decimals: they still read back as themselves.
        {"ManyDecimalsCut", 255, 1.0, "1.000000000000000000"},
        {"DecimalsCutFromTheRight", 3, 1e17, "100000000000000000.0"},
        {"TwentyDigitsFit", 0, 1e19, "10000000000000000000"},
        {"NegativeTwentyCharactersFit", 0, -1e18, "-1000000000000000000"},
        // Where the cut would take integer digits or leave a bare point, an exponent keeps the magnitude.
        {"TwentyOneDigits", 0, 1e20, "1E+20"},
        {"NegativeTwentyOneCharacters", 0, -1e19, "-1E+19"},
        {"BarePoint", 3, 1e18, "1.000E+18"},
        {"IntegerPartCut", 3, 1e19, "1.000E+19"},
        {"ReplyOf1e30", 3, 1e30, "1.000E+30"},
        {"ReplyOf1e308", 3, 1e308, "1.000E+308"},
        // 1.798E+308 would be beyond the largest real: more digits keep it readable.
        {"NegativeLargest", 3, -max, "-1.79769E+308"},
        {"RoundingWouldPassTheLargest", 0, max, "1.79769E+308"},
        {"ExponentKeepsTwentyCharacters", 255, 1e30, "1.00000000000000E+30"},
        {"NegativeExponentKeepsTwenty", 255, -1.7e308, "-1.700000000000E+308"},
        {"Infinite", 3, inf, "inf"},
        {"NegativeInfinite", 3, -inf, "-inf"},
        {"NotANumber", 3, std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = format_number(0, c.decimals, c.value);
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_LE(text.size(), 20);
        if (std::isfinite(c.value)) {
            const auto back = text_to_real(text);
            ASSERT_TRUE(back) << "every finite value reads back";
            // The tolerance is one part in a thousand for the exponent forms with three decimals,
            // plus one unit of the last asked decimal. For example, 3.14159 with 3 decimals allows
            // about 0.0031 + 0.001.
            EXPECT_NEAR(*back, c.value, std::fabs(c.value) * 1e-3 + std::pow(10.0, -c.decimals));
        } else {
            // inf, -inf and nan are written as words that the strict reader refuses.
            EXPECT_FALSE(text_to_real(text)) << "no reader takes it for a number";
        }
    }
    EXPECT_EQ(format_number(6, 1, 1.0), QStringLiteral("1.0   "));
    // 1e30 with 3 decimals is "1.000E+30", 9 characters; width 0 adds no padding.
    EXPECT_EQ(format_number(0, 3, 1e30).size(), 9);
    // pad_right never shortens a text that is already longer than the width.
    EXPECT_EQ(pad_right("abc", 2), QStringLiteral("abc"));
}

// The limits dialog and the sampling cycle read a typed or displayed text the same way.
TEST(TextUtil, LeadingNumber) {
    const double max = std::numeric_limits<double>::max();
    // leading_number is lenient. It reads the longest numeric prefix, takes a comma as the decimal
    // point, and skips blanks between digits ("1 000,5" gives 1000.5). It ignores a dangling
    // exponent ("1e" gives 1), stops at a second point or a colon, and saturates overflow to the
    // largest real of the sign. When nothing is readable it gives 0.
    const std::vector<std::pair<const char*, double>> cases = {
        {"5.", 5.0},         {"2,5 mm", 2.5},   {"1.5abc", 1.5}, {"abc", 0.0},         {"----", 0.0},
        {"", 0.0},           {"-", 0.0},        {".", 0.0},      {",5", 0.5},          {"-,5", -0.5},
        {"+3", 3.0},         {"1e3x", 1000.0},  {"1e", 1.0},     {"2E-", 2.0},         {"1.2.3", 1.2},
        {"1 000,5", 1000.5}, {"-0.250", -0.25}, {"1e999", max},  {"-1e999", -max},     {"1e-999", 0.0},
        {"12:30", 12.0},     {"inf", 0.0},      {"nan", 0.0},    {"1.000E+308", 1e308}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(leading_number(QString::fromLatin1(text)), expected) << text;
}

TEST(TextUtil, ReadIntHexFallsBackToDefault) {
    // The file text uses CR LF line ends. Key A has an upper-case "0X" prefix; B has the prefix
    // but no digits; C has an "x" without the "0"; D is empty.
    const IniFile ini = IniFile::parse("[S]\r\nA=0X10\r\nB=0x\r\nC=x12\r\nD=\r\n");
    // "0X10" reads as hex 16. Every other key, including a missing one, falls back to the default
    // 7.
    EXPECT_EQ(read_int_hex(ini, u"S", u"A", 7), 16);
    EXPECT_EQ(read_int_hex(ini, u"S", u"B", 7), 7);
    EXPECT_EQ(read_int_hex(ini, u"S", u"C", 7), 7);
    EXPECT_EQ(read_int_hex(ini, u"S", u"D", 7), 7);
    EXPECT_EQ(read_int_hex(ini, u"S", u"missing", 7), 7);
    // The section lookup ignores case ("s" finds "[S]"), and keys come back in file order.
    EXPECT_EQ(read_section_keys(ini, u"s"), (QStringList{"A", "B", "C", "D"}));
}

// date_text writes day.month.year and pads the year to four digits (year 812 gives "0812"). Times
// are on the 24-hour clock.
TEST(TextUtil, DatesAndTimes) {
    const QDateTime t(QDate(2026, 12, 6), QTime(13, 25, 56));
    const QString date = date_text(t);
    EXPECT_EQ(date, QStringLiteral("06.12.2026"));
    EXPECT_EQ(date_text(QDateTime(QDate(812, 1, 2), QTime(0, 0))), QStringLiteral("02.01.0812"));
    EXPECT_EQ(time_text_short(t), QStringLiteral("13:25"));
    EXPECT_EQ(time_text_long(t), QStringLiteral("13:25:56"));
}

// The codes are eight letters long. Both full codes for the same day begin with "UVMG". Moving
// from second 56 to 59 changes the last two letters, and the next minute changes the letter at
// index 5.
TEST(TextUtil, TimeCode) {
    const QDate day(2026, 12, 6);
    EXPECT_EQ(time_code(QDateTime(day, QTime(13, 25, 56))), QStringLiteral("UVMGNZGH"));
    EXPECT_TRUE(time_code(QDateTime(day, QTime(13, 25, 59))).endsWith(QStringLiteral("JK")));
    EXPECT_EQ(time_code(QDateTime(day, QTime(13, 26, 0)))[5], QChar(u'B'));
    EXPECT_EQ(time_code(QDateTime(day, QTime(0, 0, 0))), QStringLiteral("UVMGAAAB"));
}

// clear_grid_cells(grid, 1, 1) empties only cells with row ≥ 1 and column ≥ 1. It must also leave
// the items in place, because the check dereferences every item.
TEST(TextUtil, ClearGridCellsKeepsFixedRowsAndColumns) {
    QTableWidget grid(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid.setItem(r, c, new QTableWidgetItem(QStringLiteral("x")));
    // The first row and the first column are the fixed ones and keep their "x".
    clear_grid_cells(grid, 1, 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid.item(r, c)->text().isEmpty(), r >= 1 && c >= 1) << r << "," << c;
}

} // namespace

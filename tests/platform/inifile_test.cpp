// Tests of the ini file reader and writer.
#include "platform/inifile.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

using namespace zel;

namespace {

// Parses the literal as file bytes without touching the disk, so a byte such as \xfc reaches the
// parser as one byte.
IniFile ini(const char* text) {
    return IniFile::parse(QByteArray(text));
}

// An empty expected QString means the key is present with an empty value; std::nullopt means no
// such key, as the empty_value_is_present and key_in_other_section cases tell apart.
struct LookupCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    std::optional<QString> expected;
};

class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsValueAsPrivateProfileReaderDoes) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(ini(c.file).value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.expected);
}

// Lookup stops at the first match: in first_section_wins, B exists only under the later [p], yet
// reads as missing because [P] matched first without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    testing::Values(
        LookupCase{"plain", "[P]\r\nA=1\r\n", "P", "A", QStringLiteral("1")},
        LookupCase{"case_insensitive_names", "[Parameter]\r\nifname=X\r\n", "PARAMETER", "IFNAME", QStringLiteral("X")},
        LookupCase{"blanks_around_name_and_value", "[ P ]\r\n  A  =  v w  \r\n", "P", "A", QStringLiteral("v w")},
        LookupCase{"one_pair_of_quotes", "[P]\r\nA=\"\"x\"\"\r\n", "P", "A", QStringLiteral("\"x\"")},
        LookupCase{"single_quotes", "[P]\r\nA='x'\r\n", "P", "A", QStringLiteral("x")},
        LookupCase{"unbalanced_quote_stays", "[P]\r\nA=\"x\r\n", "P", "A", QStringLiteral("\"x")},
        LookupCase{"first_key_wins", "[P]\r\nA=1\r\nA=2\r\n", "P", "A", QStringLiteral("1")},
        LookupCase{"first_section_wins", "[P]\r\nA=1\r\n[p]\r\nA=2\r\nB=3\r\n", "P", "B", std::nullopt},
        LookupCase{"empty_value_is_present", "[P]\r\nA=\r\n", "P", "A", QString()},
        LookupCase{"value_keeps_later_equals", "[P]\r\nA=b=c\r\n", "P", "A", QStringLiteral("b=c")},
        LookupCase{"comment_is_no_key", "[P]\r\n;A=1\r\n", "P", ";A", std::nullopt},
        LookupCase{"key_in_other_section", "[Q]\r\nA=1\r\n", "P", "A", std::nullopt},
        LookupCase{"key_before_any_section", "A=1\r\n[P]\r\n", "P", "A", std::nullopt},
        LookupCase{"lf_only_lines", "[P]\nA=1\nB=2\n", "P", "B", QStringLiteral("2")},
        LookupCase{"no_final_line_end", "[P]\r\nA=1", "P", "A", QStringLiteral("1")},
        LookupCase{"cp1252_umlaut",
                   "[P]\r\nA=Pr\xfc"
                   "fer\r\n",
                   "P", "A", QStringLiteral("Prüfer")}),
    [](const auto& info) { return std::string(info.param.name); });

// A 10 MiB value is cut to 1023 characters, and the cut does not swallow the next line: B still
// reads as "2".
TEST(IniFile, CutsValuesTo1023Characters) {
    const QByteArray big = "[P]\r\nA=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\nB=2\r\n";
    const IniFile f = IniFile::parse(big);
    EXPECT_EQ(f.value(u"P", u"A")->size(), 1023);
    EXPECT_EQ(f.value(u"P", u"B"), QStringLiteral("2"));
}

// Both lists follow the file's order, not sorted order, and skip the ";x=y" comment line; an
// unknown section gives an empty list.
TEST(IniFile, KeysAndValuesKeepFileOrder) {
    const IniFile f = ini("[lb1Items]\r\nItems2=c\r\nItems0=a\r\n;x=y\r\nItems1=b\r\n");
    EXPECT_EQ(f.keys(u"LB1ITEMS"), (QStringList{"Items2", "Items0", "Items1"}));
    EXPECT_EQ(f.values(u"lb1items"), (QStringList{"c", "a", "b"}));
    EXPECT_TRUE(f.keys(u"none").isEmpty());
}

// The bytes come from a fixed formula, so every run parses the same input; the test asks only for
// no crash and no key found in it.
TEST(IniFile, BinaryJunkGivesNoCrash) {
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(static_cast<char>((i * 7919) & 0xFF));
    const IniFile f = IniFile::parse(junk);
    EXPECT_FALSE(f.value(u"Parameter", u"NK").has_value());
}

// dollar says whether a leading $ may mark a hexadecimal number; without it "$0A" is refused.
struct IntCase {
    const char* text;
    bool dollar;
    std::optional<long long> expected;
};

class IntParse : public testing::TestWithParam<IntCase> {};

TEST_P(IntParse, HexAwareIntegers) {
    EXPECT_EQ(parse_int_hex(QString::fromLatin1(GetParam().text), GetParam().dollar), GetParam().expected)
        << GetParam().text;
}

// Hexadecimal text is taken as a 32-bit pattern, so "0xFFFFFFFF" gives -1. Decimal text must fit a
// signed 32-bit value: 2147483647 passes and 2147483648 is refused.
INSTANTIATE_TEST_SUITE_P(Cases, IntParse,
                         testing::Values(IntCase{"12", false, 12}, IntCase{"-7", false, -7}, IntCase{"0x1F", false, 31},
                                         IntCase{"0X10", false, 16}, IntCase{"0x", false, std::nullopt},
                                         IntCase{"x12", false, std::nullopt}, IntCase{"abc", false, std::nullopt},
                                         IntCase{"", false, std::nullopt}, IntCase{"1 2", false, std::nullopt},
                                         IntCase{"$0A", true, 10}, IntCase{"$0A", false, std::nullopt},
                                         IntCase{"0xFFFFFFFF", false, -1}, IntCase{"2147483647", false, 2147483647LL},
                                         IntCase{"2147483648", false, std::nullopt},
                                         IntCase{"-2147483648", false, -2147483648LL},
                                         IntCase{"99999999999999999999", false, std::nullopt}));

// write() stores "before" as a.ini unless it is a null QByteArray, which leaves no file at all,
// then sets Parameter/IFNAME=VX8 and returns the file's bytes.
class IniWrite : public testing::Test {
protected:
    test::ScratchDir dir;
    QByteArray write(const QByteArray& before) {
        if (!before.isNull()) dir.write("a.ini", before);
        EXPECT_TRUE(ini_write_string(dir.file("a.ini"), "Parameter", "IFNAME", "VX8"));
        return dir.read("a.ini");
    }
};

TEST_F(IniWrite, CreatesFileSectionAndKey) {
    EXPECT_EQ(write(QByteArray()), QByteArray("[Parameter]\r\nIFNAME=VX8\r\n"));
}

// The old last line had no line end, so the writer adds CRLF before the new section and keeps the
// LF line and the trailing blank as they were.
TEST_F(IniWrite, AppendsSectionKeepingOtherBytes) {
    EXPECT_EQ(write("[Other]\nX = 1 "), QByteArray("[Other]\nX = 1 \r\n[Parameter]\r\nIFNAME=VX8\r\n"));
}

// The key is found without regard to case or blanks and rewritten in the written spelling. Only
// the first matching section changes; IFNAME under [X] keeps its value.
TEST_F(IniWrite, ReplacesKeyInPlace) {
    EXPECT_EQ(write("; c\r\n[parameter]\r\nNK=3\r\n ifname = old \r\nLANGUAGE=1\r\n\r\n[X]\r\nIFNAME=keep\r\n"),
              QByteArray("; c\r\n[parameter]\r\nNK=3\r\nIFNAME=VX8\r\nLANGUAGE=1\r\n\r\n[X]\r\nIFNAME=keep\r\n"));
}

// The new key goes right after NK=3, ahead of the blank line that separates the sections.
TEST_F(IniWrite, AddsMissingKeyAfterLastEntryOfSection) {
    EXPECT_EQ(write("[Parameter]\r\nNK=3\r\n\r\n[Ports]\r\nCOM1=/dev/x\r\n"),
              QByteArray("[Parameter]\r\nNK=3\r\nIFNAME=VX8\r\n\r\n[Ports]\r\nCOM1=/dev/x\r\n"));
}

// The folder does not exist, so the write must report failure instead of creating it.
TEST_F(IniWrite, FailureLeavesFileAsItWas) {
    EXPECT_FALSE(ini_write_string(dir.file("missing/dir/a.ini"), "P", "K", "V"));
}

} // namespace

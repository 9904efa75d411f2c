// Tests of reading .VAL interface definitions.
#include "device/interface_definition.h"
#include "device/rs232srv.h"
#include "device/serialdrv.h"
#include "platform/inifile.h"
#include "support/fixtures.h"
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <functional>

namespace zel {
namespace {

// Wraps body in a [PARAMETER] section, parses it as INI text and reads it over a copy of def,
// returning that copy. Passing an earlier result as def shows which fields a later read keeps; the
// default argument starts from a fresh InterfaceDefinition.
InterfaceDefinition parse(const QByteArray& body, InterfaceDefinition def = {}) {
    read_interface_definition(IniFile::parse(QByteArray("[PARAMETER]\r\n") + body), def);
    return def;
}

TEST(InterfaceDefinition, SectionHeaderAloneGivesEveryDefault) {
    const InterfaceDefinition d = parse("");
    EXPECT_EQ(d.COMx, 1);
    EXPECT_EQ(d.BAUD, 9600);
    EXPECT_EQ(d.PARITY, 0);
    EXPECT_EQ(d.BYTELEN, 8);
    EXPECT_EQ(d.STOPBITS, 1);
    // snd_SIGN 0..16 default to their own index as text, so snd_SIGN[3] is "3"; MW_SIGN and
    // MWI_SIGN are checked from index 1.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(d.snd_SIGN[i], QString::number(i));
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(d.MW_SIGN[i], "01A");
        EXPECT_EQ(d.MWI_SIGN[i], "");
    }
    EXPECT_EQ(d.DISALL, "D0");
    EXPECT_EQ(d.IFINIT, "");
    EXPECT_EQ(d.end_sequence, "\r");
    EXPECT_EQ(d.STARTPOS, 4);
    EXPECT_EQ(d.ENDPOS, 14);
    EXPECT_EQ(d.CNTCH, 2);
    EXPECT_EQ(d.AUTOTRG_S2, 16);
    EXPECT_EQ(d.USE_RTS, 0);
    // With snd_SIGN[0] at its default text, DTR mode is off; only the exact text DTR turns it on,
    // as the DtrMode cases show.
    EXPECT_FALSE(d.dtr_mode());
}

// One parameterised case: name becomes the test name, body holds the lines that follow the section
// header, and check asserts on the parsed result.
struct KeyCase {
    const char* name;
    QByteArray body;
    std::function<void(const InterfaceDefinition&)> check;
};
// Found by gtest through argument lookup, so a failing case prints its name rather than the
// struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class InterfaceDefinitionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(InterfaceDefinitionKeys, ReadsAsTheBoxNeeds) {
    GetParam().check(parse(GetParam().body));
}

// ENDCHAR values take decimal, 0x or $ hex, unreadable text keeps the CR default, and only the low
// 8 bits count, so 269 (256 + 13) gives CR. CNTCH above 8 or below 0 becomes 8, while 0 stays 0.
// In MWI_SIGN3 the first #13 becomes a CR, in MWI_SIGN9 none does. Texts are cut to 5 (MW_SIGN),
// 20 (snd_SIGN) and 12 (MWI_SIGN) characters. ENDPOS is stored plus one and held within 1..255: 20
// gives 21, 300 and 255 give 255, -3 gives 1. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceDefinitionKeys,
    ::testing::Values(
        KeyCase{"EndChar0x0A", "ENDCHAR1=0x0A", [](auto& d) { EXPECT_EQ(d.end_sequence, "\n"); }},
        KeyCase{"EndCharDollar", "ENDCHAR1=$0A", [](auto& d) { EXPECT_EQ(d.end_sequence, "\n"); }},
        KeyCase{"EndCharJunk", "ENDCHAR1=abc", [](auto& d) { EXPECT_EQ(d.end_sequence, "\r"); }},
        KeyCase{"EndCharCrLf", "ENDCHAR1=13\r\nENDCHAR2=10", [](auto& d) { EXPECT_EQ(d.end_sequence, "\r\n"); }},
        KeyCase{"EndCharZeroIsOneNul", "ENDCHAR1=0", [](auto& d) { EXPECT_EQ(d.end_sequence, QString(QChar(0))); }},
        KeyCase{"EndCharLow8Bits", "ENDCHAR1=269", [](auto& d) { EXPECT_EQ(d.end_sequence, "\r"); }},
        KeyCase{"CountAbove8", "CNTCH=12", [](auto& d) { EXPECT_EQ(d.CNTCH, 8); }},
        KeyCase{"Count200", "CNTCH=200", [](auto& d) { EXPECT_EQ(d.CNTCH, 8); }},
        KeyCase{"Count0", "CNTCH=0", [](auto& d) { EXPECT_EQ(d.CNTCH, 0); }},
        KeyCase{"CountNegativeIsFull", "CNTCH=-1", [](auto& d) { EXPECT_EQ(d.CNTCH, 8); }},
        KeyCase{"SetupHash13Once", "MWI_SIGN3=S3#13#13",
                [](auto& d) { EXPECT_EQ(d.MWI_SIGN[3], QStringLiteral("S3\r#13")); }},
        KeyCase{"SetupHash13NotBeyond8", "MWI_SIGN9=X#13", [](auto& d) { EXPECT_EQ(d.MWI_SIGN[9], "X#13"); }},
        KeyCase{"MarkerCutTo5", "MW_SIGN1=ABCDEFG", [](auto& d) { EXPECT_EQ(d.MW_SIGN[1], "ABCDE"); }},
        KeyCase{"RequestCutTo20", "snd_SIGN0=123456789012345678901234",
                [](auto& d) { EXPECT_EQ(d.snd_SIGN[0], "12345678901234567890"); }},
        KeyCase{"SetupCutTo12", "MWI_SIGN1=ABCDEFGHIJKLMNOP",
                [](auto& d) { EXPECT_EQ(d.MWI_SIGN[1], "ABCDEFGHIJKL"); }},
        KeyCase{"EmptyMarkerStaysEmpty", "MW_SIGN1=", [](auto& d) { EXPECT_EQ(d.MW_SIGN[1], ""); }},
        KeyCase{"EmptyRequestStaysEmpty", "snd_SIGN0=", [](auto& d) { EXPECT_EQ(d.snd_SIGN[0], ""); }},
        KeyCase{"EmptyIntegerIsDefault", "STARTPOS=\r\nCOMx=",
                [](auto& d) {
                    // An integer key with no value keeps its default rather than reading as 0:
                    // STARTPOS stays 4 and COMx stays 1.
                    EXPECT_EQ(d.STARTPOS, 4);
                    EXPECT_EQ(d.COMx, 1);
                }},
        KeyCase{"QuotedValue", "MW_SIGN2=\" 2B\"", [](auto& d) { EXPECT_EQ(d.MW_SIGN[2], " 2B"); }},
        KeyCase{"KeysIgnoreCase", "cntch=5\r\nmw_sign5=X",
                [](auto& d) {
                    // Key names match in any case, but the DTR text of snd_SIGN0 must match
                    // exactly: dtr leaves dtr_mode() false. Quotes around a value are removed with
                    // the space inside kept, and keys under another section header are not read.
                    EXPECT_EQ(d.CNTCH, 5);
                    EXPECT_EQ(d.MW_SIGN[5], "X");
                }},
        KeyCase{"EndPosStoredPlusOne", "ENDPOS=20", [](auto& d) { EXPECT_EQ(d.ENDPOS, 21); }},
        KeyCase{"EndPos300IsFurthestEnd", "ENDPOS=300", [](auto& d) { EXPECT_EQ(d.ENDPOS, 255); }},
        KeyCase{"EndPos255DoesNotWrap", "ENDPOS=255", [](auto& d) { EXPECT_EQ(d.ENDPOS, 255); }},
        KeyCase{"EndPosNegativeIsNothing", "ENDPOS=-3", [](auto& d) { EXPECT_EQ(d.ENDPOS, 1); }},
        KeyCase{"DtrMode", "snd_SIGN0=DTR", [](auto& d) { EXPECT_TRUE(d.dtr_mode()); }},
        KeyCase{"DtrModeExactText", "snd_SIGN0=dtr", [](auto& d) { EXPECT_FALSE(d.dtr_mode()); }},
        KeyCase{"OtherSectionIgnored", "[OTHER]\r\nCNTCH=5", [](auto& d) { EXPECT_EQ(d.CNTCH, 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A read resets every field it finds no key for, except DISALL, which keeps the value already in
// the definition.
TEST(InterfaceDefinition, DisableAllKeepsTheValueInForce) {
    InterfaceDefinition d = parse("DISALL=XX");
    // This body has no DISALL key, so XX from the first read is still in force.
    d = parse("CNTCH=3", d);
    EXPECT_EQ(d.DISALL, "XX");
    // Every other field is replaced, defaults included.
    d = parse("DISALL=", d);
    // A DISALL key with an empty value does replace it.
    EXPECT_EQ(d.DISALL, "");
}

// The file is written in lower case, with a lower-case section header, and asked for in upper
// case, and is still read. A name with no file behind it resets CNTCH to 2 while DISALL keeps Z,
// as in the test above.
TEST(InterfaceDefinition, FileIsFoundWithoutRegardToCaseAndMissingFileGivesDefaults) {
    test::ScratchDir scratch;
    scratch.write("vx3k.val", "[parameter]\r\nCNTCH=5\r\nDISALL=Z\r\n");
    InterfaceDefinition d;
    read_interface_file("VX3K.VAL", d);
    EXPECT_EQ(d.CNTCH, 5);
    read_interface_file("MYIF.VAL", d);
    EXPECT_EQ(d.CNTCH, 2);
    EXPECT_EQ(d.DISALL, "Z");
}

// "Interface laden" once wrote the name of a pipe; every later start reads it. It reads as a missing file.
TEST(InterfaceDefinition, PipeOrEndlessDeviceGivesDefaults) {
    for (const test::Hostile kind : {test::Hostile::Fifo, test::Hostile::EndlessDev}) {
        test::ScratchDir scratch;
        ASSERT_TRUE(test::plant(kind, scratch.file("EVIL.VAL")));
        // CNTCH starts at 7 so that a read which touches nothing is told apart from one that falls
        // back to defaults. The lambda returns 0 only when CNTCH became 2, and that code is what
        // run_bounded reports.
        const int code = test::run_bounded([] {
            InterfaceDefinition d;
            d.CNTCH = 7;
            read_interface_file("EVIL.VAL", d);
            return d.CNTCH == 2 ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << test::hostile_name(kind) << " (142: a hang)";
    }
}

TEST(InterfaceDefinition, BinaryJunkGivesDefaults) {
    QByteArray junk;
    // 131 is odd, so (i * 131 + 7) mod 256 passes through all 256 byte values in each run of 256
    // bytes: i = 0 gives 7, i = 1 gives 138. No section header is added before parsing.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 131 + 7) & 0xFF));
    InterfaceDefinition d;
    read_interface_definition(IniFile::parse(junk), d);
    EXPECT_EQ(d.CNTCH, 2);
    EXPECT_EQ(d.end_sequence, "\r");
}

// One definition is reused across the sample files, so each check holds for the file read just
// before it.
TEST(InterfaceDefinition, SampleFilesOfTheRepository) {
    InterfaceDefinition d;
    read_interface_definition(IniFile::load(ZEL08_SOURCE_DIR "/examples/VX3K.VAL"), d);
    EXPECT_EQ(d.CNTCH, 2);
    EXPECT_EQ(d.MW_SIGN[2], "02A");
    read_interface_definition(IniFile::load(ZEL08_SOURCE_DIR "/examples/VX8K.VAL"), d);
    EXPECT_EQ(d.CNTCH, 8);
    read_interface_definition(IniFile::load(ZEL08_SOURCE_DIR "/examples/VXDTR.VAL"), d);
    EXPECT_TRUE(d.dtr_mode());
    read_interface_definition(IniFile::load(ZEL08_SOURCE_DIR "/examples/VXCRLF.VAL"), d);
    EXPECT_EQ(d.end_sequence, "\r\n");
    EXPECT_EQ(d.MWI_SIGN[1], QStringLiteral("ON 1\r"));
}

// port_setup: what reaches the driver, including values the driver has no setting for.
struct SetupCase {
    // The values handed to port_setup, in its argument order.
    const char* name;
    int com, baud, stop, parity, bytelen, use_rts;
    // What the driver's getters must then return; want_port is zero-based, so COM3 gives 2.
    int want_port, want_speed, want_bits, want_parity, want_stop, want_hw;
};
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class PortSetup : public ::testing::TestWithParam<SetupCase> {};

// The driver first gets 2400 baud, 7 data bits and even parity, none of them defaults, so a value
// port_setup cannot map shows up as that earlier setting left in place.
TEST_P(PortSetup, AppliesTheDefinition) {
    const SetupCase& c = GetParam();
    TSerialPortDriver port(nullptr, "none.ini");
    // Something other than the defaults first, so "keeps the previous setting" is visible.
    port.setComPortSpeed(br2400);
    port.setComPortDataBits(db7BITS);
    port.setComPortParity(ptEVEN);
    port_setup(port, c.com, c.baud, c.stop, c.parity, c.bytelen, c.use_rts);
    EXPECT_EQ(port.comPort(), c.want_port);
    EXPECT_EQ(port.comPortSpeed(), c.want_speed);
    EXPECT_EQ(port.comPortDataBits(), c.want_bits);
    EXPECT_EQ(port.comPortParity(), c.want_parity);
    EXPECT_EQ(port.comPortStopBits(), c.want_stop);
    EXPECT_EQ(port.comPortHwHandshaking(), c.want_hw);
    // Software handshaking is expected off in every case.
    EXPECT_EQ(port.comPortSwHandshaking(), shNONE);
}

// Parity 0, 1, 2 and 4 give none, odd, even and space. Stop bits 2 give two, and any other value,
// such as 7, gives one. Only use_rts 1 turns on RTS/CTS. Baud 1234, byte length 9 and parity 7
// have no setting and leave the earlier 2400, 7 bits and even parity. The port is COMx minus one
// taken as a byte: 3 gives 2, 0 gives 255, and INT_MIN, whose low byte is 0, gives 255 too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortSetup,
    ::testing::Values(
        SetupCase{"Defaults", 1, 9600, 1, 0, 8, 0, 0, br9600, db8BITS, ptNONE, sb1BITS, hhNONE},
        SetupCase{"Com3Odd7Bits", 3, 19200, 1, 1, 7, 0, 2, br19200, db7BITS, ptODD, sb1BITS, hhNONE},
        SetupCase{"Slowest5Bits", 1, 110, 1, 4, 5, 0, 0, br110, db5BITS, ptSPACE, sb1BITS, hhNONE},
        SetupCase{"RtsCtsOnlyFor1", 1, 9600, 1, 0, 8, 2, 0, br9600, db8BITS, ptNONE, sb1BITS, hhNONE},
        SetupCase{"RtsCts", 1, 9600, 1, 0, 8, 1, 0, br9600, db8BITS, ptNONE, sb1BITS, hhRTSCTS},
        SetupCase{"TwoStopBits", 1, 9600, 2, 0, 8, 0, 0, br9600, db8BITS, ptNONE, sb2BITS, hhNONE},
        SetupCase{"OddStopBitsAreOne", 1, 9600, 7, 0, 8, 0, 0, br9600, db8BITS, ptNONE, sb1BITS, hhNONE},
        SetupCase{"Baud115200", 1, 115200, 1, 0, 8, 0, 0, br115200, db8BITS, ptNONE, sb1BITS, hhNONE},
        SetupCase{"Baud1234KeepsPrevious", 1, 1234, 1, 2, 8, 0, 0, br2400, db8BITS, ptEVEN, sb1BITS, hhNONE},
        SetupCase{"ByteLen9KeepsPrevious", 1, 9600, 1, 2, 9, 0, 0, br9600, db7BITS, ptEVEN, sb1BITS, hhNONE},
        SetupCase{"Parity7KeepsPrevious", 1, 9600, 1, 7, 8, 0, 0, br9600, db8BITS, ptEVEN, sb1BITS, hhNONE},
        SetupCase{"Port0WrapsLikeAByte", 0, 9600, 1, 0, 8, 0, 255, br9600, db8BITS, ptNONE, sb1BITS, hhNONE},
        SetupCase{"LowestPortNumber", INT_MIN, 9600, 1, 0, 8, 0, 255, br9600, db8BITS, ptNONE, sb1BITS, hhNONE}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zel

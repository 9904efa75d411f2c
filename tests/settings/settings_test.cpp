// The settings file: key rules, finding it whatever its case, and writing the interface name back.
#include "platform/inifile.h"
#include "platform/paths.h"
#include "settings/settings.h"
#include "support/fixtures.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zel;

namespace {

// Wraps the body in a [Parameter] header with CRLF endings, so each test line is parsed as a key
// of that section; the body needs no line ending of its own.
MainSettings read(const QByteArray& body) {
    return read_settings(IniFile::parse("[Parameter]\r\n" + body));
}

TEST(Settings, DefaultsWithoutFile) {
    // The name is looked up relative to the current directory; with no such file every field
    // checked below must come out at its default.
    const MainSettings s = read_settings(IniFile::load("does-not-exist.ini"));
    EXPECT_EQ(s.if_name, QStringLiteral("VX3K"));
    EXPECT_EQ(s.decimals, 3);
    EXPECT_EQ(s.min_interval, 1);
    EXPECT_EQ(s.file_path, QStringLiteral(".\\"));
    EXPECT_EQ(s.file_extension, QStringLiteral(".asc"));
    EXPECT_EQ(s.time_out_ms, 1500);
    EXPECT_EQ(s.val_to_show, -1);
    EXPECT_EQ(s.scale_count, 10);
    EXPECT_TRUE(s.zoom_autoscale);
    EXPECT_FALSE(s.auto_quit);
    EXPECT_EQ(s.timer_mode, 0);
}

// Worked numbers: 258 is 0x102, so its low byte is 2, and 65541 minus 65536 leaves 5.
TEST(Settings, KeyRules) {
    EXPECT_EQ(read("NK=0x2").decimals, 2);
    EXPECT_EQ(read("NK=abc").decimals, 3);
    EXPECT_EQ(read("NK=258").decimals, 2);   // low 8 bits
    EXPECT_EQ(read("DELAY=65541").delay, 5); // low 16 bits
    // 0x10A is 266, whose low byte is 10.
    EXPECT_EQ(read("SCALECOUNT=0x10A").scale_count, 10);
    EXPECT_DOUBLE_EQ(read("DELTADIFF=0,05").delta_diff, 0.05);
    EXPECT_DOUBLE_EQ(read("DELTADIFF=.05").delta_diff, 0.05);
    // A comma is accepted as the decimal point, and the inner space is dropped as a digit group.
    EXPECT_DOUBLE_EQ(read("DELTADIFF= 1 000,5").delta_diff, 1000.5);
    // A value that is not a number gives 0.0, while FAKTOR1 with trailing junk keeps its default
    // of 1.0.
    EXPECT_DOUBLE_EQ(read("DELTADIFF=lots").delta_diff, 0.0);
    EXPECT_DOUBLE_EQ(read("FAKTOR1=2.5x").faktor1, 1.0);
    // Only a value of 1 counts as true, so 2 reads as false.
    EXPECT_FALSE(read("AUTOQUIT=2").auto_quit);
    EXPECT_TRUE(read("AUTOQUIT=1").auto_quit);
    EXPECT_TRUE(read("AUTOQUIT=0x1").auto_quit);
    EXPECT_FALSE(read("ZOOM_AUTOSCALE=0").zoom_autoscale);
    // An out-of-range mode falls back to 0; 257 masks to 1 before that range check.
    EXPECT_EQ(read("TIMER_MODE=5").timer_mode, 0);
    EXPECT_EQ(read("TIMER_MODE=1").timer_mode, 1);
    EXPECT_EQ(read("TIMER_MODE=257").timer_mode, 1); // low 8 bits first
    // The extension is cut to four characters and the path to 100.
    EXPECT_EQ(read("EXTENSION=.text").file_extension, QStringLiteral(".tex"));
    EXPECT_EQ(read("PATH=" + QByteArray(150, 'p')).file_path.size(), 100);
    EXPECT_EQ(read("ifname = \"IF 2\"").if_name, QStringLiteral("IF 2"));
    EXPECT_EQ(read("LANGUAGE=0x102").language, 2);
    EXPECT_EQ(read("TIME_OUT_MS=250").time_out_ms, 250);
}

TEST(Settings, GarbledFileGivesDefaultsAndValuesSoFar) {
    QByteArray junk = "[Parameter]\r\nNK=5\r\n";
    // Since 131 is odd, each run of 256 values of i yields every byte once, including NUL, CR and
    // LF.
    for (int i = 0; i < 2000; ++i)
        junk.append(static_cast<char>((i * 131) & 0xFF));
    const MainSettings s = read_settings(IniFile::parse(junk));
    // The key read before the junk keeps its value; later keys stay at their defaults.
    EXPECT_EQ(s.decimals, 5);
    EXPECT_EQ(s.time_out_ms, 1500);
}

TEST(Settings, WriteInterfaceNameKeepsTheRestOfTheFile) {
    test::ScratchDir dir;
    const QByteArray before = "; mine\r\n[Parameter]\r\nIFNAME=VX3K\r\nNK=4\r\n";
    dir.write("zel08.ini", before);
    write_interface_name(dir.file("zel08.ini"), "VX8");
    // Only the IFNAME value changes, while the comment line, the CRLF endings and NK are kept byte
    // for byte.
    EXPECT_EQ(dir.read("zel08.ini"), QByteArray("; mine\r\n[Parameter]\r\nIFNAME=VX8\r\nNK=4\r\n"));
    EXPECT_EQ(read_settings(IniFile::load(dir.file("zel08.ini"))).decimals, 4);
}

TEST(Settings, FileFoundAndWrittenBackWhateverTheCaseOfItsName) {
    test::ScratchDir dir;
    dir.write("ZEL08.INI", "[Parameter]\r\nIFNAME=VX3K\r\nDELTADIFF=0,05\r\n[Ports]\r\nCOM2=/dev/ttyUSB1\r\n");
    // ScratchDir made the scratch folder current, so the lookup finds the upper-case name there.
    const QString path = settings_file_path();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("ZEL08.INI"));
    EXPECT_DOUBLE_EQ(read_settings(IniFile::load(path)).delta_diff, 0.05);
    // The serial driver asks for "zel08.ini" as written.
    EXPECT_EQ(serial_device_name(2, QStringLiteral("zel08.ini")), QStringLiteral("/dev/ttyUSB1"));
    // An empty result means the write succeeded.
    EXPECT_TRUE(write_interface_name(path, "VX8").isEmpty());
    // The write goes to the existing upper-case file and creates no lower-case duplicate.
    EXPECT_FALSE(dir.exists("zel08.ini"));
    EXPECT_EQ(read_settings(IniFile::load(dir.file("ZEL08.INI"))).if_name, QStringLiteral("VX8"));
}

} // namespace

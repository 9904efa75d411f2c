#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zel;

namespace {

TEST(Cp1252, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    EXPECT_EQ(to_cp1252(from_cp1252(all)), all);
}

TEST(Cp1252, MapsTheHighRangeAndReplacesWhatItLacks) {
    EXPECT_EQ(from_cp1252("\x80\xe4\xdf"), QStringLiteral("€äß"));
    EXPECT_EQ(to_cp1252(u"Prüfer € Ω"), QByteArray("Pr\xfc"
                                                   "fer \x80 ?"));
}

TEST(TextFile, LinesEndInCrLfAndSplitTolerantly) {
    EXPECT_EQ(encode_lines({"a", "", "ü"}), QByteArray("a\r\n\r\n\xfc\r\n"));
    EXPECT_EQ(decode_lines("a\r\nb\nc"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(decode_lines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_TRUE(decode_lines("").isEmpty());
}

TEST(TextFile, AtomicWriteKeepsOldFileWhenTargetCannotBeReplaced) {
    test::ScratchDir dir;
    ASSERT_TRUE(write_file_atomic(dir.file("x.txt"), "old").isEmpty());
    EXPECT_EQ(dir.read("x.txt"), QByteArray("old"));
    EXPECT_EQ(write_file_atomic(dir.file("nodir/x.txt"), "new"), QStringLiteral("Ungültiger Dateiname"));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const QString err = write_file_atomic(dir.file("x.txt"), "new");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (getuid() != 0) {
        EXPECT_FALSE(err.isEmpty()); // root may write anyway
    }
    if (!err.isEmpty()) {
        EXPECT_EQ(dir.read("x.txt"), QByteArray("old"));
    }
}

TEST(Paths, BackslashesAndCaseInsensitiveLookup) {
    test::ScratchDir dir;
    QDir().mkpath("Language/English");
    dir.write("Language/English/RecMain1.INI", "x");
    dir.write("PRUEFER.TXT", "x");
    EXPECT_EQ(resolve_path(".\\pruefer.txt"), QStringLiteral("./PRUEFER.TXT"));
    EXPECT_EQ(resolve_path(".\\language\\English\\recmain1.ini"), QStringLiteral("./Language/English/RecMain1.INI"));
    EXPECT_EQ(resolve_path("ascii\\x.npa"), QStringLiteral("ascii/x.npa")); // nothing matches: as written
    EXPECT_TRUE(file_exists("pruefer.TXT"));
    EXPECT_FALSE(file_exists("pruefer.txt.bak"));
}

TEST(Paths, ListsFilesByPatternWithoutRegardToCase) {
    test::ScratchDir dir;
    for (const char* n : {"VX3K.VAL", "my if.val", "A.B.VAL", "notes.txt"})
        dir.write(n, "");
    QStringList found = list_files("*.VAL");
    found.sort();
    EXPECT_EQ(found, (QStringList{"A.B.VAL", "VX3K.VAL", "my if.val"}));
}

TEST(Paths, SerialDeviceComesFromPortsSectionOrThePlatformName) {
    test::ScratchDir dir;
    dir.write("zel08.ini", "[Ports]\r\ncom2=/dev/ttyUSB0\r\n");
    EXPECT_EQ(serial_device_name(2, "zel08.ini"), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(serial_device_name(1, "zel08.ini"), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(serial_device_name(10, "missing.ini"), QStringLiteral("/dev/ttyS9"));
    EXPECT_EQ(no_save_marker_path("/tmp/root"), QStringLiteral("/tmp/root/menue.cd"));
}

} // namespace

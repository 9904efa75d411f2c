// The one reader of the files the recorder only reads: regular files only, never waiting, never unbounded.
#include "platform/file_reader.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "support/fixtures.h"
#include "support/hostile_files.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace zel;

namespace {

// Each way into the reader, with what it gives for a file that is not there; a hostile file must give the same.
struct Reader {
    const char* name;
    std::function<bool(const QString&)> reads_as_missing;
};

const Reader kReaders[] = {
    {"bytes",
     [](const QString& p) {
         ReadFailure why = ReadFailure::None;
         return !read_file_bytes(p, 1024 * 1024, &why) && why == ReadFailure::NotRegular;
     }},
    {"start of a file",
     [](const QString& p) {
         ReadFailure why = ReadFailure::None;
         return !read_file_start(p, 64, &why) && why == ReadFailure::NotRegular;
     }},
    {"text lines", [](const QString& p) { return !read_text_lines(p).has_value(); }},
    {"ini file", [](const QString& p) { return !IniFile::load(p).has_section(u"Ports"); }},
    {"serial device from the settings",
     [](const QString& p) { return serial_device_name(2, p) == QStringLiteral("/dev/ttyS1"); }},
    // The writer reads before it writes; a file it cannot read is not replaced by one key alone.
    {"ini key written",
     [](const QString& p) {
         QString error;
         return !ini_write_string(p, QStringLiteral("Ports"), QStringLiteral("COM2"), QStringLiteral("x"), &error) &&
                error == cannot_open_text(p);
     }},
};

TEST(FileReader, SomethingOtherThanAFileReadsAsMissingAtOnce) {
    for (const test::Hostile kind : {test::Hostile::Fifo, test::Hostile::EndlessDev, test::Hostile::Directory}) {
        for (const Reader& reader : kReaders) {
            test::ScratchDir dir;
            const QString path = dir.file(QStringLiteral("zel08.ini"));
            ASSERT_TRUE(test::plant(kind, path)) << test::hostile_name(kind);
            const int code = test::run_bounded([&] { return reader.reads_as_missing(path) ? 0 : 1; });
            EXPECT_EQ(code, 0) << reader.name << " on a " << test::hostile_name(kind)
                               << " (129+: ended by a signal, 142 a hang)";
            EXPECT_TRUE(test::still_planted(kind, path)) << reader.name << " replaced the " << test::hostile_name(kind);
        }
    }
}

TEST(FileReader, RegularFilesReadWithinTheirBound) {
    struct Case {
        const char* name;
        std::function<void(const test::ScratchDir&)> make; // makes "f"
        qint64 bound;
        std::optional<QByteArray> whole;
        ReadFailure why;
        std::optional<QByteArray> start; // the first 4 bytes
    };
    const Case cases[] = {
        {"plain", [](const auto& d) { d.write("f", "a=1\r\n"); }, 16, "a=1\r\n", ReadFailure::None, "a=1\r"},
        {"empty", [](const auto& d) { d.write("f", ""); }, 16, "", ReadFailure::None, ""},
        {"exactly the bound", [](const auto& d) { d.write("f", "12345678"); }, 8, "12345678", ReadFailure::None,
         "1234"},
        {"one byte over the bound", [](const auto& d) { d.write("f", "123456789"); }, 8, std::nullopt,
         ReadFailure::TooLarge, "1234"},
        // A sparse file claims gigabytes without taking the disk; the bound refuses it before any read.
        {"huge sparse file",
         [](const auto& d) {
             QFile f(d.file("f"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(qint64(8) << 30));
         },
         1024, std::nullopt, ReadFailure::TooLarge, QByteArray(4, '\0')},
        {"link to a file",
         [](const auto& d) {
             d.write("target", "via link");
             ASSERT_TRUE(QFile::link(d.file("target"), d.file("f")));
         },
         16, "via link", ReadFailure::None, "via "},
        {"missing", [](const auto&) {}, 16, std::nullopt, ReadFailure::Missing, std::nullopt},
        {"dangling link", [](const auto& d) { ASSERT_TRUE(QFile::link(d.file("gone"), d.file("f"))); }, 16,
         std::nullopt, ReadFailure::Missing, std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        c.make(dir);
        ReadFailure why = ReadFailure::Unreadable;
        EXPECT_EQ(read_file_bytes(dir.file("f"), c.bound, &why), c.whole) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(read_file_start(dir.file("f"), 4), c.start) << c.name;
    }
}

// The interface chooser offers what this lists: a pipe named like a definition would freeze every later start.
TEST(FileReader, OnlyRegularFilesAreListed) {
    test::ScratchDir dir;
    dir.write("GOOD.VAL", "[x]\r\n");
    ASSERT_TRUE(QFile::link(dir.file("GOOD.VAL"), dir.file("linked.val")));
    ASSERT_TRUE(test::plant(test::Hostile::Fifo, dir.file("EVIL.VAL")));
    ASSERT_TRUE(test::plant(test::Hostile::EndlessDev, dir.file("ZERO.VAL")));
    ASSERT_TRUE(test::plant(test::Hostile::Directory, dir.file("FOLDER.VAL")));
    ASSERT_TRUE(QFile::link(dir.file("gone"), dir.file("DANGLING.VAL")));
    QStringList found = list_files(QStringLiteral("*.VAL"));
    found.sort();
    EXPECT_EQ(found, (QStringList{"GOOD.VAL", "linked.val"}));
}

} // namespace

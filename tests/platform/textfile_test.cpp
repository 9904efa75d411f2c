// 8-bit text files, their safe replacement, and path lookup.
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "support/fixtures.h"

#include "support/hostile_files.h"
#include "support/write_faults.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <functional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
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

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

TEST(Cp1252, FilesSavedAsUtf8AreReadAsUtf8) {
    const DecodeCase cases[] = {
        {"Utf8Umlaut", "Anna M\xc3\xbcller", QStringLiteral("Anna Müller")},
        {"Cp1252Umlaut", "Anna M\xfcller", QStringLiteral("Anna Müller")},
        {"Ascii", "Anna Mueller", QStringLiteral("Anna Mueller")},
        {"BomAsciiDropsBom",
         "\xef\xbb\xbf"
         "Anna",
         QStringLiteral("Anna")},
        {"BomUtf8", "\xef\xbb\xbf\xe2\x82\xac", QStringLiteral("€")},
        // A lead byte without its continuation is no UTF-8: the file stays Windows-1252.
        {"Cp1252ThatIsNoUtf8", "\xc3\x28", QStringLiteral("Ã(")},
        {"TruncatedUtf8", "M\xc3", QStringLiteral("MÃ")},
        {"Empty", "", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(from_utf8_or_cp1252(c.bytes), c.text) << c.name;
}

TEST(TextFile, LinesEndInCrLfAndSplitTolerantly) {
    EXPECT_EQ(encode_lines({"a", "", "ü"}), QByteArray("a\r\n\r\n\xfc\r\n"));
    EXPECT_EQ(decode_lines("a\r\nb\nc"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(decode_lines("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_TRUE(decode_lines("").isEmpty());
}

// Names in the scratch folder, hidden ones too: a temporary file left behind shows here.
QStringList names_in(const test::ScratchDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(TextFile, AtomicWriteReplacesAndKeepsPermissions) {
    test::ScratchDir dir;
    ASSERT_TRUE(write_file_atomic(dir.file("x.txt"), "old").isEmpty());
    const auto fresh = QFile::permissions(dir.file("x.txt"));
    EXPECT_TRUE(fresh & QFile::WriteOwner);
    EXPECT_TRUE(fresh & QFile::ReadOther) << "a new file follows the umask like any other";
    QFile::setPermissions(dir.file("x.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(write_file_atomic(dir.file("x.txt"), QByteArray(100000, 'n')).isEmpty());
    EXPECT_EQ(dir.read("x.txt"), QByteArray(100000, 'n'));
    const QFileDevice::Permissions mode_bits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(dir.file("x.txt")) & mode_bits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // A link stays a link; the file it points to gets the new bytes.
    ASSERT_TRUE(QFile::link(dir.file("x.txt"), dir.file("link.txt")));
    ASSERT_TRUE(write_file_atomic(dir.file("link.txt"), "via link").isEmpty());
    EXPECT_TRUE(QFileInfo(dir.file("link.txt")).isSymLink());
    EXPECT_EQ(dir.read("x.txt"), QByteArray("via link"));
    EXPECT_EQ(names_in(dir), QStringList({"link.txt", "x.txt"}));
}

// Every way a write can fail leaves the old file byte for byte and no temporary file, and says why in the
// runtime's words.
TEST(TextFile, FailedAtomicWriteKeepsTheOldFile) {
    const QByteArray old = "old\r\nbytes\r\n";
    const QByteArray big(64 * 1024, 'n');
    struct Case {
        const char* name;
        std::function<QString(const test::ScratchDir&)> write; // runs the failing write
        QString error;                                         // %1: the path
        QString named = QStringLiteral("x.txt");               // the file the error names
    };
    const std::vector<Case> cases = {
        {"disk_full_midway",
         [&](const test::ScratchDir& d) {
             test::FileSizeLimit full(4096); // part of the data gets out, the rest does not
             EXPECT_TRUE(full.ok());
             return write_file_atomic(d.file("x.txt"), big);
         },
         QStringLiteral("Fehler beim Schreiben der Datei %1\nDatei zu groß")},
        {"disk_full_at_once",
         [&](const test::ScratchDir& d) {
             test::FileSizeLimit full(0);
             return write_file_atomic(d.file("x.txt"), "n");
         },
         QStringLiteral("Fehler beim Schreiben der Datei %1\nDatei zu groß")},
        {"target_is_a_folder",
         [&](const test::ScratchDir& d) {
             QDir().mkdir(d.file("x.txt.d"));
             return write_file_atomic(d.file("x.txt.d"), big);
         },
         QStringLiteral("Dateizugriff verweigert\n%1"), QStringLiteral("x.txt.d")},
        {"folder_missing", [&](const test::ScratchDir& d) { return write_file_atomic(d.file("nodir/x.txt"), big); },
         QStringLiteral("Ungültiger Dateiname\n%1"), QStringLiteral("nodir/x.txt")},
        {"read_only_folder",
         [&](const test::ScratchDir& d) {
             QFile::setPermissions(d.file("x.txt"),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
             QFile::setPermissions(d.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
             const QString path = d.file("x.txt");
             const int r = test::run_as_operator(
                 [&] { return write_file_atomic(path, big) == access_denied_text(path) ? 0 : 1; });
             QFile::setPermissions(d.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             return r == 0 ? access_denied_text(path) : QStringLiteral("child %1").arg(r);
         },
         QStringLiteral("Dateizugriff verweigert\n%1")},
        {"read_only_file",
         [&](const test::ScratchDir& d) {
             QFile::setPermissions(d.file("x.txt"), QFile::ReadOwner | QFile::ReadOther);
             QFile::setPermissions(d.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::WriteOther | QFile::ExeOther);
             const QString path = d.file("x.txt");
             const int r = test::run_as_operator(
                 [&] { return write_file_atomic(path, big) == access_denied_text(path) ? 0 : 1; });
             QFile::setPermissions(d.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             return r == 0 ? access_denied_text(path) : QStringLiteral("child %1").arg(r);
         },
         QStringLiteral("Dateizugriff verweigert\n%1")},
    };
    for (const Case& c : cases) {
        test::ScratchDir dir;
        dir.write("x.txt", old);
        const QStringList before = names_in(dir);
        const QString error = c.write(dir);
        EXPECT_EQ(error, c.error.contains(u"%1") ? c.error.arg(dir.file(c.named)) : c.error) << c.name;
        EXPECT_EQ(dir.read("x.txt"), old) << c.name;
        QStringList after = names_in(dir);
        after.removeAll(QStringLiteral("x.txt.d"));
        EXPECT_EQ(after, before) << c.name;
    }
}

// A pipe, a device or a folder where a saved file goes, directly or behind a link, stays what it is: replacing
// the target of a link to /dev/zero would turn the system's device into a file.
TEST(TextFile, AtomicWriteReplacesOnlyRegularFiles) {
    for (const test::Hostile kind : {test::Hostile::Fifo, test::Hostile::EndlessDev, test::Hostile::Directory}) {
        for (const bool through_link : {false, true}) {
            test::ScratchDir dir;
            const QString planted = dir.file(QStringLiteral("planted"));
            ASSERT_TRUE(test::plant(kind, planted));
            const QString path = through_link ? dir.file(QStringLiteral("vmw.vmc")) : planted;
            if (through_link) {
                ASSERT_TRUE(QFile::link(planted, path));
            }
            const int code =
                test::run_bounded([&] { return write_file_atomic(path, "new") == access_denied_text(path) ? 0 : 1; });
            EXPECT_EQ(code, 0) << test::hostile_name(kind) << (through_link ? " behind a link" : "");
            EXPECT_TRUE(test::still_planted(kind, path))
                << test::hostile_name(kind) << (through_link ? " behind a link" : "");
        }
    }
}

// A signal whose handler is installed without SA_RESTART (a timer of some library, a debugger) interrupts a write
// that waits for room: the write goes on where it stopped, and every byte arrives once. In a child, with the pipe's
// reader held back until the writer has been interrupted several times while the pipe was full.
TEST(TextFile, WriteAllGoesOnAfterInterruptions) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        static std::atomic<int> interruptions{0};
        struct sigaction on_tick {};
        on_tick.sa_handler = [](int) { interruptions.fetch_add(1); };
        sigemptyset(&on_tick.sa_mask);
        on_tick.sa_flags = 0; // no SA_RESTART: a waiting write returns EINTR
        sigaction(SIGUSR1, &on_tick, nullptr);
        int fds[2];
        if (pipe(fds) != 0) _exit(10);
        const QByteArray data = [] {
            QByteArray d(1024 * 1024, '\0');
            for (qsizetype i = 0; i < d.size(); ++i)
                d[i] = char(i * 7 + i / 4096);
            return d;
        }();
        // The reader thread never takes the signal, so each one lands on the writer.
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        QByteArray received;
        std::thread reader([&] {
            while (interruptions.load() < 5)
                std::this_thread::yield();
            char block[65536];
            for (ssize_t n = 0; (n = ::read(fds[0], block, sizeof block)) > 0;)
                received.append(block, n);
        });
        pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
        timer_t timer{};
        sigevent event{};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGUSR1;
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) _exit(11);
        const itimerspec every{{0, 2'000'000}, {0, 2'000'000}};
        timer_settime(timer, 0, &every, nullptr);
        qsizetype written = 0;
        const int error = write_all(fds[1], data, written);
        timer_delete(timer);
        if (error != 0) _exit(error == EINTR ? 2 : 3); // the reader still waits; _exit ends it too
        ::close(fds[1]);
        reader.join();
        if (written != data.size() || received != data) _exit(4);
        _exit(interruptions.load() >= 5 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the write gave up on EINTR";
}

// A save killed inside its write leaves its temporary file; the next save of that file removes it, and only
// what has exactly its name form, in that folder.
TEST(TextFile, NextSaveRemovesItsOwnLeftoversOnly) {
    test::ScratchDir dir;
    dir.write("set.bmp", "old");
    const pid_t pid = fork();
    if (pid == 0) {
        // A file-size limit with its default signal ends the writer in the middle of the data.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        write_file_atomic(dir.file("set.bmp"), QByteArray(64 * 1024, 'n'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    QStringList left = names_in(dir);
    left.removeAll(QStringLiteral("set.bmp"));
    ASSERT_EQ(left.size(), 1) << "the killed save left its temporary file";
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".set.bmp.~")));
    EXPECT_EQ(dir.read(left[0]).size(), 1000);

    const QStringList look_alikes = {".set.bmp.~abc123",    ".set.bmp.~abc12345", ".set.bmp.~ABC1234",
                                     ".set.bmp.old",        ".set.bmp.1234567",   "set.bmp.~abc1234",
                                     ".other.bmp.~abc1234", ".set.bmp~abc1234"};
    for (const QString& name : look_alikes)
        dir.write(name, "mine");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral(".set.bmp.~dir1234")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    dir.write("sub/.set.bmp.~abc1234", "another folder");
    dir.write("linked", "linked");
    ASSERT_TRUE(QFile::link(dir.file("linked"), dir.file(".set.bmp.~lnk1234")));
    // Exactly our name form, but another user's file: a colleague's save in progress in a shared folder.
    dir.write(".set.bmp.~oth1234", "theirs");
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    const bool chowned = ::chown(QFile::encodeName(dir.file(".set.bmp.~oth1234")).constData(), other, other) == 0;
    if (!chowned) QFile::remove(dir.file(".set.bmp.~oth1234")); // only root can make another user's file here
    const QStringList before = names_in(dir);

    ASSERT_EQ(write_file_atomic(dir.file("set.bmp"), "new"), QString());
    EXPECT_EQ(dir.read("set.bmp"), "new");
    QStringList expected = before;
    expected.removeAll(left[0]);
    EXPECT_EQ(names_in(dir), expected);
    EXPECT_EQ(dir.read("linked"), "linked");
    EXPECT_TRUE(dir.exists("sub/.set.bmp.~abc1234"));
    if (chowned) {
        EXPECT_EQ(dir.read(".set.bmp.~oth1234"), "theirs");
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
    QFile::rename(dir.file("zel08.ini"), dir.file("Zel08.INI"));
    EXPECT_EQ(serial_device_name(2, "zel08.ini"), QStringLiteral("/dev/ttyUSB0")) << "found whatever its case";
    EXPECT_EQ(no_save_marker_path("/tmp/root"), QStringLiteral("/tmp/root/menue.cd"));
    dir.write("MENUE.CD", "");
    EXPECT_EQ(no_save_marker_path(dir.path()), dir.file("MENUE.CD"));
}

} // namespace

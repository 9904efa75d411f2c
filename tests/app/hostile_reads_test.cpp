// A named pipe or an endless device in place of a file the recorder reads at start: it starts as if the file were
// missing, without waiting and without filling the memory.
#include "app/application.h"
#include "support/fixtures.h"
#include "support/hostile_files.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace zel;

namespace {

const QByteArray kPorts = "[Parameter]\r\nLANGUAGE=1\r\n[Ports]\r\nCOM1=no-port\r\n";

// What a start shows of each file: settings, state file, export folder, inspector list, captions.
QStringList started_with(const QString& dir) {
    test::ScriptedPrompts prompts;
    test::FakeClock clock;
    Zel08App app(Seams{prompts, clock, dir});
    TForm1& f = app.form();
    f.Timer1->stop();   // no port is opened: zel08.ini may be the hostile file, and the port then a real one
    f.language_setup(); // what the start-up tick reads: language files and the inspector list
    QStringList seen = {f.settings.if_name,
                        QString::number(f.settings.language),
                        QString::number(f.main_state.interval),
                        f.export_state.export_directory,
                        QString::number(f.Combo1->count()),
                        f.BitBtn2->text()};
    for (const auto& r : prompts.records)
        seen.append(r.kind + u':' + r.text);
    return seen;
}

// The process may grow by 1 GiB meanwhile and must be done within 30 s: a reader without a bound aborts, one that
// waits is ended by the alarm. Both end the test program, which fails the run.
class Bounded {
public:
    Bounded() {
        getrlimit(RLIMIT_AS, &old_);
        const rlimit limit{test::address_space_in_use() + (rlim_t(1) << 30), old_.rlim_max};
        setrlimit(RLIMIT_AS, &limit);
        std::signal(SIGALRM, SIG_DFL);
        alarm(30);
    }
    ~Bounded() {
        alarm(0);
        setrlimit(RLIMIT_AS, &old_);
    }

private:
    rlimit old_{};
};

TEST(HostileReads, StartReadsAsIfTheFileWereMissing) {
    struct Case {
        const char* name;
        QString file;
    };
    const Case cases[] = {
        {"settings", QStringLiteral("zel08.ini")},
        {"state file", QStringLiteral("vmw.vmc")},
        {"inspector list", QStringLiteral("PRUEFER.TXT")},
        {"main window captions", QStringLiteral("language/English/recmain1.ini")},
        {"chooser captions", QStringLiteral("language/English/selif1.ini")},
        {"export folder", QStringLiteral("asc_pfad.cfg")},
    };
    for (const Case& c : cases) {
        for (const test::Hostile kind : {test::Hostile::Fifo, test::Hostile::EndlessDev}) {
            const std::string what = std::string(c.name) + " as a " + test::hostile_name(kind);
            test::ScratchDir dir;
            ASSERT_TRUE(QDir().mkpath(QStringLiteral("language/English")));
            if (c.file != u"zel08.ini") dir.write(QStringLiteral("zel08.ini"), kPorts);
            const QStringList missing = started_with(dir.path());
            QFile::remove(dir.file(c.file)); // the ending wrote the state file
            ASSERT_TRUE(test::plant(kind, dir.file(c.file))) << what;
            QStringList hostile;
            {
                Bounded bounded;
                hostile = started_with(dir.path());
            }
            // The ending saves the state file: a link to a device or a pipe is not replaced by a file.
            EXPECT_TRUE(test::still_planted(kind, dir.file(c.file))) << what;
            if (c.file == u"zel08.ini") {
                QFile::remove(dir.file(c.file));
                EXPECT_EQ(hostile, started_with(dir.path())) << what;
            } else {
                EXPECT_EQ(hostile, missing) << what;
            }
        }
    }
}

} // namespace

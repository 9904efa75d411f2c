// A real signal to a real recorder whose state file cannot be written: the failure goes to standard error and
// the process ends, with no box left waiting for a click.
#include "platform/textfile.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace zel;

namespace {

// Whether the process has its own handler for sig yet (SigCgt in /proc): before that a signal would simply
// kill it, and the test would not see the recorder's ending at all.
bool catches(qint64 pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (sig - 1)) & 1u;
    }
    return false;
}

struct UnwritableCase {
    const char* name;
    std::function<void(const test::ScratchDir&)> prepare;
    rlim_t file_size_limit; // RLIM_INFINITY: none
    QString reported;       // the line on standard error
};

TEST(Ending, SignalWithAnUnwritableStateFileReportsOnStandardErrorAndEnds) {
    const UnwritableCase cases[] = {
        {"directory in its place", [](const auto& d) { ASSERT_TRUE(QDir(d.path()).mkdir(QStringLiteral("vmw.vmc"))); },
         RLIM_INFINITY, QStringLiteral("zel08: Dateizugriff verweigert: vmw.vmc")},
        // As a full disk: the file of some 600 bytes does not fit.
        {"file-size limit", [](const auto&) {}, 100,
         QStringLiteral("zel08: Fehler beim Schreiben der Datei vmw.vmc: Datei zu groß")},
    };
    for (const UnwritableCase& c : cases) {
        test::ScratchDir dir;
        c.prepare(dir);
        // Its port leads nowhere: the start-up's port error box is open when the signal comes.
        dir.write(QStringLiteral("zel08.ini"), "[Ports]\r\nCOM1=" + QFile::encodeName(dir.file("no-port")) + "\r\n");
        QProcess recorder;
        recorder.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        recorder.setProcessEnvironment(env);
        const rlim_t limit = c.file_size_limit;
        recorder.setChildProcessModifier([limit] {
            if (limit == RLIM_INFINITY) return;
            const rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        });
        recorder.start(QStringLiteral(ZEL08_BINARY), {});
        ASSERT_TRUE(recorder.waitForStarted()) << c.name;
        const qint64 pid = recorder.processId();
        QElapsedTimer waited;
        waited.start();
        while (!catches(pid, SIGTERM) && recorder.state() == QProcess::Running && waited.elapsed() < 30000)
            recorder.waitForFinished(20);
        ASSERT_TRUE(catches(pid, SIGTERM)) << c.name << ": the recorder never took its signals";
        ::kill(pid_t(pid), SIGTERM);
        // A recorder that waits for a click ends only by the kill below, and the checks that follow fail.
        const bool ended = recorder.waitForFinished(15000);
        if (!ended) {
            ::kill(pid_t(pid), SIGKILL);
            recorder.waitForFinished();
        }
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(recorder.exitCode(), 0) << c.name << ": 1 means the last-resort timer ended it";
        const QStringList lines = QString::fromUtf8(recorder.readAllStandardError()).split(u'\n');
        EXPECT_TRUE(lines.contains(c.reported)) << c.name << ": " << lines.join(u'|').toStdString();
    }
}

} // namespace

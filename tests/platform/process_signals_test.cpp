// Signals from the operating system: writes that fail instead of ending the process, and termination signals
// that arrive through the event loop.
#include "platform/process_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zel;

namespace {

// Runs write in a forked child whose signal starts at its default, as an operator's shell leaves it, with the
// start-up call made or not. Returns the errno the write met, or 1000 + the signal that ended the child.
int errno_of_write_in_child(int signal, bool ignore, const std::function<ssize_t()>& write) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(signal, SIG_DFL);
        if (ignore) ignore_write_signals();
        alarm(10);
        _exit(write() < 0 ? errno : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
}

ssize_t write_to_pipe_without_reader() {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    ::close(fds[0]);
    return ::write(fds[1], "x", 1);
}

ssize_t write_over_size_limit(const QString& path) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    return ::write(fd, "0.125\r\n", 7) < 0 ? -1 : ::write(fd, "0.125\r\n", 7);
}

TEST(ProcessSignals, WriteFaultsFailTheWriteInsteadOfEndingTheProcess) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.asc"));
    struct Case {
        const char* name;
        int signal;
        std::function<ssize_t()> write;
        int error;
    };
    const Case cases[] = {{"broken pipe", SIGPIPE, write_to_pipe_without_reader, EPIPE},
                          {"file-size limit", SIGXFSZ, [&] { return write_over_size_limit(file); }, EFBIG}};
    for (const Case& c : cases) {
        EXPECT_EQ(errno_of_write_in_child(c.signal, false, c.write), 1000 + c.signal) << c.name;
        EXPECT_EQ(errno_of_write_in_child(c.signal, true, c.write), c.error) << c.name;
    }
}

// The handler only notes the signal; the ending runs later from the event loop. Afterwards the signals end
// the process again.
TEST(ProcessSignals, TerminationSignalsArriveFromTheEventLoop) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        std::vector<int> received;
        {
            TerminationSignals watch;
            QObject::connect(&watch, &TerminationSignals::received, [&](int s) { received.push_back(s); });
            struct sigaction installed {};
            sigaction(signal, nullptr, &installed);
            // A write or wait of the GUI thread interrupted by the signal goes on instead of failing.
            EXPECT_TRUE(installed.sa_flags & SA_RESTART) << signal;
            ASSERT_EQ(::raise(signal), 0);
            // Already at its default while the watcher lives: a second signal ends a recorder that no longer
            // answers, instead of landing in the pipe of a stuck event loop.
            struct sigaction after_first {};
            sigaction(signal, nullptr, &after_first);
            EXPECT_EQ(after_first.sa_handler, SIG_DFL) << signal;
            EXPECT_TRUE(received.empty()) << signal; // nothing ran inside the handler
            QElapsedTimer guard;
            guard.start();
            while (received.empty() && guard.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            EXPECT_EQ(received, std::vector<int>{signal});
        }
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    }
}

// The last resort of an ending that something holds up: the process ends on its own with a line on standard
// error. In a child that then waits for good, as a GUI thread stuck in a write would.
TEST(ProcessSignals, EndingThatHangsEndsTheProcessAnyway) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        end_process_within(1);
        end_process_within(30); // armed once: a later call does not put the end off
        for (;;)
            pause();
    }
    ::close(err[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    char text[256] = {};
    const ssize_t n = ::read(err[0], text, sizeof text - 1);
    ::close(err[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_GT(n, 0);
    EXPECT_EQ(std::string(text), "zel08: Beenden dauerte zu lange, ohne weiteres Warten beendet\n");
}

} // namespace

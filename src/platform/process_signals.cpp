// Ignored write signals and the self-pipe that brings termination signals into the event loop.
#include "platform/process_signals.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zel {

#ifndef Q_OS_WIN

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Made once per process and kept open: the handler may run at any moment, also while an instance goes.
int g_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: should the pipe ever be full, the signals already in it end the recorder anyway.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void set_action(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

extern "C" void on_ending_overdue(int) {
    static const char kText[] = "zel08: Beenden dauerte zu lange, ohne weiteres Warten beendet\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    ::_exit(1);
}

} // namespace

void ignore_write_signals() {
    set_action(SIGPIPE, SIG_IGN, 0);
    set_action(SIGXFSZ, SIG_IGN, 0);
}

void end_process_within(int seconds) {
    static bool armed = false;
    if (armed) return;
    armed = true;
    set_action(SIGALRM, on_ending_overdue, 0);
    ::alarm(static_cast<unsigned>(seconds));
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return; // the signals keep ending the process as before
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    // SA_RESTART: a write or wait of the GUI thread goes on after the handler instead of failing with EINTR.
    for (int signal : kTerminationSignals)
        set_action(signal, on_termination_signal, SA_RESTART | SA_RESETHAND);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    for (int signal : kTerminationSignals)
        set_action(signal, SIG_DFL, 0);
}

void TerminationSignals::drain() {
    // Signals that came together end the recorder once.
    unsigned char numbers[16];
    int first = 0;
    for (ssize_t n = 0; (n = ::read(g_pipe[0], numbers, sizeof numbers)) > 0;)
        if (first == 0) first = numbers[0];
    if (first != 0) emit received(first);
}

#else

void ignore_write_signals() {}
void end_process_within(int) {}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}
TerminationSignals::~TerminationSignals() = default;
void TerminationSignals::drain() {}

#endif

} // namespace zel

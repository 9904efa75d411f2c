// Ignored write signals and the self-pipe that brings termination signals into the event loop.
#include "platform/process_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWinEventNotifier>
#include <qt_windows.h>

#include <atomic>
#include <csignal>
#include <thread>
#else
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

namespace {

// The console's events (Ctrl+C, Ctrl+Break, its window closed, logoff, shutdown) arrive on a thread of the
// system's own. Like the POSIX handler, it only leaves a mark and sets an event; made once per process and
// kept, so a handler still running never meets a freed object.
HANDLE g_event = nullptr;
std::atomic<int> g_pending{0};
// Kinds of console event already delivered once: the second of a kind goes to the default handler.
std::atomic<unsigned> g_delivered{0};
// Set when the recorder's ending has run, which a closing console waits for.
HANDLE g_ended = nullptr;
std::atomic<bool> g_installed{false};

int signal_of(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGBREAK;
    default:
        return SIGTERM;
    }
}

BOOL WINAPI on_console_event(DWORD type) {
    if (!g_installed.load() || type > 31) return FALSE;
    const unsigned kind = 1u << type;
    if ((g_delivered.fetch_or(kind) & kind) != 0) return FALSE;
    int none = 0;
    g_pending.compare_exchange_strong(none, signal_of(type));
    ::SetEvent(g_event);
    // After a closed console, a logoff or a shutdown the system ends the process as soon as this returns; it
    // grants a few seconds, which the close path gets.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(g_ended, 5000);
    return TRUE;
}

// A windowed program hears of the session's end by WM_ENDSESSION to its windows; once that returns, the
// process may be gone, so the ending runs inside it, not later from the event loop.
class SessionEndFilter final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit SessionEndFilter(TerminationSignals* owner) : QObject(owner), owner_(owner) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG" || ended_) return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_ENDSESSION || msg->wParam == FALSE) return false;
        ended_ = true; // every window of the program gets the message
        emit owner_->received(SIGTERM);
        return false;
    }

private:
    TerminationSignals* owner_;
    bool ended_ = false;
};

} // namespace

// Neither signal exists here: a write to a closed pipe or past a limit already fails with an error code.
void ignore_write_signals() {}

void end_process_within(int seconds) {
    static std::atomic<bool> armed{false};
    if (armed.exchange(true)) return;
    std::thread([seconds] {
        ::Sleep(DWORD(seconds) * 1000);
        static const char kText[] = "zel08: Beenden dauerte zu lange, ohne weiteres Warten beendet\n";
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), kText, sizeof kText - 1, &written, nullptr);
        // Ends the process whatever its threads hold, as _exit does on POSIX; no library gets a say.
        ::TerminateProcess(::GetCurrentProcess(), 1);
    }).detach();
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (QCoreApplication::instance()) new SessionEndFilter(this);
    if (!g_event) g_event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_ended) g_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_event || !g_ended) return; // the console's events keep ending the process as before
    auto* notifier = new QWinEventNotifier(g_event, this);
    connect(notifier, &QWinEventNotifier::activated, this, &TerminationSignals::drain);
    ::ResetEvent(g_ended);
    g_delivered.store(0); // each instance takes one event of each kind, as each installs the handlers anew
    g_installed.store(true);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

TerminationSignals::~TerminationSignals() {
    if (!g_installed.exchange(false)) return;
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    ::SetEvent(g_ended);
}

void TerminationSignals::drain() {
    if (const int signal = g_pending.exchange(0); signal != 0) emit received(signal);
}

#endif

} // namespace zel

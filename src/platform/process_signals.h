// Signals of the operating system: those a failed write must survive, and those that ask the recorder to end.
#pragma once
#include <QObject>

class QSocketNotifier;

namespace zel {

// A broken pipe (SIGPIPE) or a file-size limit (SIGXFSZ) fails the write with EPIPE or EFBIG, which takes the
// write-error path, instead of ending the process without a word. Called once at start, before any file is
// written; the dispositions hold for every thread.
void ignore_write_signals();

// The last resort of an ending that something holds up (a write hanging on a lost share): after `seconds` the
// process ends with exit code 1 and a line on standard error, whatever it is doing then. Armed once.
void end_process_within(int seconds);

// SIGTERM, SIGHUP and SIGINT (logout, shutdown, kill, Ctrl+C) arrive as `received` from the event loop: the
// handler only writes the signal's number to a pipe, so the ending runs as ordinary code. The handler is
// installed for one delivery each: a second signal of the same kind ends a recorder that no longer answers.
// On Windows the console's events (Ctrl+C, Ctrl+Break, closed console, logoff, shutdown) stand for them, and
// the end of the session (WM_ENDSESSION) arrives as SIGTERM while the system still waits for the program.
// One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override; // the signals end the process again

signals:
    void received(int signal);

private:
    void drain();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zel

// zel08-sim: plays an interface box on a pseudo-terminal (or a serial device) for the recorder.
#include "device/interface_definition.h"
#include "device/rs232srv.h"
#include "platform/inifile.h"
#include "sim_interface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace zel;
using namespace zel::sim;

namespace {

// The signal handler writes only this flag, which has the volatile sig_atomic_t type the language
// allows a handler to set. The main loop tests it once per pass, and a signal also breaks off
// poll, so the simulator stops quickly.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

using Clock = std::chrono::steady_clock;

// Writes until every byte is out. EINTR retries at once; EAGAIN waits up to 100 ms for the
// descriptor to become writable and tries again. Any other error returns false with part of the
// data possibly already written.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Raw bytes; on a real device also the definition's speed where the system has a constant for it.
void make_raw(int fd, int baud = 0) {
    // If tcgetattr fails, for example because fd is no terminal, nothing is changed. cfmakeraw
    // turns off echo, line editing and character translation.
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    static const std::pair<int, speed_t> kSpeeds[] = {
        {110, B110},   {300, B300},     {600, B600},     {1200, B1200},   {2400, B2400},    {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    // A baud of 0, or a rate missing from the table (such as 14400), leaves the speed as the
    // terminal had it.
    for (const auto& [rate, code] : kSpeeds)
        if (rate == baud) cfsetspeed(&t, code);
    tcsetattr(fd, TCSANOW, &t);
}

// Points link at target through a rename, so a reader never sees the link missing. Only a link (or nothing)
// is ever replaced: the path is the user's and might name a real file.
bool publish_link(const QByteArray& link, const QByteArray& target) {
    struct stat st {};
    // lstat examines the link itself, not what it points to, so a link to a regular file may still
    // be replaced.
    if (lstat(link.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "zel08-sim: %s exists and is no symbolic link; not replaced\n", link.constData());
        return false;
    }
    // The process id in the temporary name keeps two simulators that publish the same path from
    // using the same temporary link.
    const QByteArray tmp = link + ".tmp" + QByteArray::number(getpid());
    ::unlink(tmp.constData());
    // rename swaps the new link over the old one in a single step. On failure, the temporary link
    // is removed so nothing stray is left behind.
    if (::symlink(target.constData(), tmp.constData()) != 0 || ::rename(tmp.constData(), link.constData()) != 0) {
        std::fprintf(stderr, "zel08-sim: cannot create link %s: %s\n", link.constData(), std::strerror(errno));
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

// Removes the link only while it still points at this terminal, so a link that another simulator
// has since taken over is left alone.
void withdraw_link(const QByteArray& link, const QByteArray& target) {
    char buf[4096];
    // readlink does not add a terminating zero, so the QByteArray is built from the returned
    // length.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n > 0 && QByteArray(buf, n) == target) ::unlink(link.constData());
}

// Gives the name printed for each command in verbose mode; "?" covers a value outside the
// enumeration.
const char* kind_name(SimInterface::Command::Kind k) {
    switch (k) {
    case SimInterface::Command::Kind::Init:
        return "IFINIT";
    case SimInterface::Command::Kind::DisableAll:
        return "DISALL";
    case SimInterface::Command::Kind::Setup:
        return "SETUP";
    case SimInterface::Command::Kind::Request:
        return "REQUEST";
    case SimInterface::Command::Kind::Unknown:
        return "UNKNOWN";
    }
    return "?";
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zel08-sim"));
    QCommandLineParser cli;
    // This text is what --help shows.
    cli.setApplicationDescription(QStringLiteral(
        "Plays an interface box for the ZEL08 recorder on a pseudo-terminal: answers each request with one line per "
        "set-up channel. With --val it plays that definition; otherwise every .VAL definition of the working "
        "directory (--dir) at once, answering as the one its zel08.ini names (IFNAME), so it follows "
        "\"Interface laden\". Stops on SIGTERM or SIGINT."));
    cli.addHelpOption();
    const QCommandLineOption val({QStringLiteral("v"), QStringLiteral("val")},
                                 QStringLiteral("Play only this interface definition."), QStringLiteral("file.VAL"));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Working directory whose definitions and zel08.ini to follow "
                                                "(default: the current directory)."),
                                 QStringLiteral("path"), QStringLiteral("."));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Make <path> a symbolic link to the terminal (removed at exit)."),
                                  QStringLiteral("path"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Serve this serial device instead of a new pseudo-terminal."),
                                    QStringLiteral("path"));
    const QCommandLineOption wave(
        QStringLiteral("wave"),
        QStringLiteral("Waveform of channel C: C=constant:V | ramp:SLOPE[:PERIOD[:OFFSET]] | "
                       "sine:AMP[:PERIOD[:OFFSET]] | triangle:AMP[:PERIOD[:OFFSET]] | noise:AMP[:OFFSET] | "
                       "step:LOW:HIGH[:PERIOD]. Times in s. Repeatable. Default: eight different shapes inside "
                       "-1..+1, the chart's default band."),
        QStringLiteral("C=shape"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("Wait this long before each answer."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption crlf(QStringLiteral("crlf"), QStringLiteral("End reply lines with CR LF instead of CR."));
    const QCommandLineOption split(QStringLiteral("split"),
                                   QStringLiteral("Write answers in pieces of n bytes, 2 ms apart."),
                                   QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption garbage(QStringLiteral("garbage"),
                                     QStringLiteral("Every n-th answer starts with a line of junk bytes."),
                                     QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Every n-th request gets no answer."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption all(QStringLiteral("answer-all"),
                                 QStringLiteral("Answer channels 1..CNTCH without waiting for their set-up commands."));
    const QCommandLineOption dtr(QStringLiteral("dtr-period"),
                                 QStringLiteral("DTR mode: answer at this pace (a pseudo-terminal carries no DTR)."),
                                 QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log every command received on stderr."));
    cli.addOptions({val, dir, link, device, wave, delay, crlf, split, garbage, drop, all, dtr, verbose});
    cli.process(app);

    SimOptions options;
    // Each --wave has the form "C=shape" with C from 1 to 8. The check eq > 0 refuses "=sine:1",
    // and any bad entry ends the program with exit code 2.
    for (const QString& shape : cli.values(wave)) {
        const qsizetype eq = shape.indexOf(u'=');
        bool ok = false;
        const int c = eq > 0 ? shape.left(eq).toInt(&ok) : 0;
        const auto w = eq > 0 ? Waveform::parse(shape.mid(eq + 1)) : std::nullopt;
        if (!ok || c < 1 || c > 8 || !w) {
            std::fprintf(stderr, "zel08-sim: bad --wave %s\n", qPrintable(shape));
            return 2;
        }
        // waves is indexed by channel number; slot 0 is not used by any channel.
        options.waves[static_cast<std::size_t>(c)] = *w;
    }
    // Accepts only a non-negative integer; anything else prints the option's long name and exits
    // with code 2 straight from the lambda.
    auto number = [&](const QCommandLineOption& o, int& out) {
        bool ok = false;
        out = cli.value(o).toInt(&ok);
        if (!ok || out < 0) {
            std::fprintf(stderr, "zel08-sim: bad --%s %s\n", qPrintable(o.names().last()), qPrintable(cli.value(o)));
            std::exit(2);
        }
    };
    number(delay, options.delay_ms);
    number(split, options.split);
    number(garbage, options.garbage_every);
    number(drop, options.drop_every);
    number(dtr, options.dtr_period_ms);
    options.crlf = cli.isSet(crlf);
    options.answer_all = cli.isSet(all);
    const bool log = cli.isSet(verbose);

    // One definition, or the directory's definitions following its zel08.ini.
    std::unique_ptr<SimInterface> single;
    // Exactly one of single and directory is set from here on.
    std::unique_ptr<SimDirectory> directory;
    int baud = 0;
    if (cli.isSet(val)) {
        const QString val_path = cli.value(val);
        if (!QFileInfo(val_path).isFile()) {
            std::fprintf(stderr, "zel08-sim: cannot read %s\n", qPrintable(val_path));
            return 2;
        }
        InterfaceDefinition def;
        read_interface_definition(IniFile::load(val_path), def);
        baud = def.BAUD;
        single = std::make_unique<SimInterface>(def, options);
    } else {
        // The constructor already loads every definition and reads zel08.ini, so playing() is
        // known right away.
        directory = std::make_unique<SimDirectory>(cli.value(dir), options);
        if (directory->definitions().isEmpty()) {
            std::fprintf(stderr, "zel08-sim: no .VAL definition in %s\n", qPrintable(cli.value(dir)));
            return 2;
        }
        // playing() is empty while IFNAME names no loaded definition.
        std::fprintf(stderr, "zel08-sim: playing %s of %s\n",
                     directory->playing().isEmpty() ? "nothing yet" : qPrintable(directory->playing()),
                     qPrintable(directory->definitions().join(u' ')));
    }
    // In directory mode this can be null until zel08.ini names a known definition, so every caller
    // checks it.
    auto active = [&]() -> SimInterface* { return single ? single.get() : directory->active(); };

    // fd is the descriptor the loop reads and writes: the pseudo-terminal master or the serial
    // device. slave_keep is the simulator's own handle on the slave side.
    int fd = -1;
    int slave_keep = -1;
    QByteArray terminal;
    if (cli.isSet(device)) {
        terminal = QFile::encodeName(cli.value(device));
        // O_NOCTTY keeps the device from becoming the controlling terminal of this process.
        fd = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            std::fprintf(stderr, "zel08-sim: cannot open %s: %s\n", terminal.constData(), std::strerror(errno));
            return 1;
        }
        make_raw(fd, baud);
    } else {
        fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        // grantpt and unlockpt must succeed before the slave side can be opened by anyone.
        if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
            std::fprintf(stderr, "zel08-sim: no pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        terminal = ::ptsname(fd);
        // Held open so the terminal stays raw and the master sees no hang-up while the recorder reopens it.
        slave_keep = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
        // Called without a baud, so this only makes the slave raw and leaves the speed unchanged.
        if (slave_keep >= 0) make_raw(slave_keep);
    }
    const QByteArray link_path = cli.isSet(link) ? QFile::encodeName(cli.value(link)) : QByteArray();
    if (!link_path.isEmpty() && !publish_link(link_path, terminal)) return 1;
    // The terminal path goes to stdout and is flushed at once, so a script reading the pipe can
    // open it without waiting for exit.
    std::printf("%s\n", terminal.constData());
    std::fflush(stdout);

    // Without SA_RESTART, a signal makes poll return with EINTR, and the loop then sees g_stop
    // set.
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a failed write returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Seconds since start drive the waveforms and the log stamps.
    const auto t0 = Clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    // Fixed form with three decimals, right-aligned to 10 characters; 12.5 s gives "    12.500".
    // If to_chars fails, the stamp is ten blanks.
    auto stamp = [&] {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, seconds(), std::chars_format::fixed, 3);
        const QByteArray t(buf, r.ec == std::errc() ? r.ptr - buf : 0);
        return QByteArray(std::max<qsizetype>(0, 10 - t.size()), ' ') + t;
    };
    // One queued piece of an answer and the time it becomes due.
    struct Out {
        Clock::time_point due;
        QByteArray bytes;
    };
    std::deque<Out> queue;
    // The answer is computed at the moment it is scheduled and then split into pieces sent 2 ms
    // apart. For example, 25 bytes with --split 10 give pieces of 10, 10 and 5 bytes at due, due+2
    // ms and due+4 ms. An empty answer (a dropped request, or no channel set up) queues nothing.
    auto schedule_answer = [&](Clock::time_point due) {
        SimInterface* sim = active();
        if (!sim) return;
        const QByteArray bytes = sim->answer(seconds());
        if (bytes.isEmpty()) return;
        const int piece = options.split > 0 ? options.split : int(bytes.size());
        for (qsizetype at = 0, k = 0; at < bytes.size(); at += piece, ++k)
            queue.push_back({due + std::chrono::milliseconds(2 * k), bytes.mid(at, piece)});
    };
    auto next_dtr = Clock::now() + std::chrono::milliseconds(options.dtr_period_ms);
    char buf[4096];
    while (!g_stop) {
        auto now = Clock::now();
        // Waking at least every 200 ms keeps the zel08.ini check and the stop flag current even
        // with no traffic.
        auto wake = now + std::chrono::milliseconds(200);
        if (!queue.empty()) wake = std::min(wake, queue.front().due);
        // zel08.ini is re-read on every pass; a log line appears only when the played definition
        // changes.
        if (directory && directory->refresh() && log)
            std::fprintf(stderr, "%s now playing %s\n", stamp().constData(), qPrintable(directory->playing()));
        // This is re-evaluated on each pass because the active definition can change between
        // passes.
        const bool dtr_mode = active() && active()->dtr_mode();
        if (dtr_mode) wake = std::min(wake, next_dtr);
        // Rounding up keeps a due time 0.3 ms away from becoming a 0 ms timeout that would spin. A
        // time already past gives 0.
        const int timeout =
            int(std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()));
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeout);
        // Any poll error other than an interrupt leaves the loop and goes to the cleanup below.
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && (p.revents & POLLIN)) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                // The recorder writes IFNAME before it talks to a newly chosen box.
                if (directory) directory->refresh();
                const QByteArrayView bytes(buf, n);
                // Only the commands of the active definition come back, already parsed.
                const auto commands = single ? single->feed(bytes) : directory->feed(bytes);
                for (const auto& command : commands) {
                    if (log)
                        std::fprintf(stderr, "%s %s %s\n", stamp().constData(), kind_name(command.kind),
                                     command.text.toPercentEncoding(" +-.,#").constData());
                    // apply returns true only for a request. The answer is scheduled --delay ms
                    // later.
                    if (active() && active()->apply(command))
                        schedule_answer(Clock::now() + std::chrono::milliseconds(options.delay_ms));
                }
            }
        } else if (r > 0 && (p.revents & (POLLHUP | POLLERR))) {
            // No reader on the other side right now; don't spin.
            ::usleep(20000);
        }
        // The time is read again after poll, which may have blocked.
        now = Clock::now();
        // In DTR mode, one answer goes out per period whether or not anything was received. The
        // next tick counts from now, so a late pass produces no burst of answers.
        if (dtr_mode && now >= next_dtr) {
            schedule_answer(now + std::chrono::milliseconds(options.delay_ms));
            next_dtr = now + std::chrono::milliseconds(options.dtr_period_ms);
        }
        // Only pieces already due are written; the rest wait for a later pass.
        while (!queue.empty() && queue.front().due <= Clock::now()) {
            write_all(fd, queue.front().bytes.constData(), std::size_t(queue.front().bytes.size()));
            queue.pop_front();
        }
    }
    // The link is removed only if it still points at this terminal.
    if (!link_path.isEmpty()) withdraw_link(link_path, terminal);
    if (slave_keep >= 0) ::close(slave_keep);
    ::close(fd);
    return 0;
}

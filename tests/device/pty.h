// A pseudo-terminal pair for tests that need a real serial peer.
#pragma once
// A pseudo-terminal whose master side the test holds: the recorder opens the slave path as its serial port.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace zel::test {

class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = QString::fromLatin1(::ptsname(master_));
        // Raw before anyone opens it, so nothing is echoed or translated.
        const int s = ::open(path_.toLatin1().constData(), O_RDWR | O_NOCTTY);
        if (s >= 0) {
            termios t{};
            tcgetattr(s, &t);
            cfmakeraw(&t);
            tcsetattr(s, TCSANOW, &t);
            ::close(s);
        }
    }
    ~Pty() { close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && !path_.isEmpty(); }
    QString path() const { return path_; }
    int master() const { return master_; }

    // Everything the recorder has written so far (waits up to timeout_ms for the first byte).
    QByteArray take(int timeout_ms = 0) {
        QByteArray out;
        if (master_ < 0) return out;
        pollfd p{master_, POLLIN, 0};
        if (timeout_ms > 0) ::poll(&p, 1, timeout_ms);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, n);
        }
        return out;
    }
    void put(const QByteArray& bytes) {
        qsizetype at = 0;
        while (master_ >= 0 && at < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + at, std::size_t(bytes.size() - at));
            if (n > 0)
                at += n;
            else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
    }
    void close() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    QString path_;
};

// Runs the event loop until pred holds: for input arriving on a real terminal, not for timers a test can tick.
inline bool pump_until(const std::function<bool()>& pred, int timeout_ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::yield();
    }
    return true;
}

} // namespace zel::test

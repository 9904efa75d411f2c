// protocol_floor: the bare request/reply loop on a serial device, the least work the protocol itself needs.
//
//   protocol_floor DEVICE SECONDS [RATE]
//
// Sets the eight-channel box up (I, D0, S1..S8 with the fixed pauses), then for SECONDS: sends "?", reads the
// reply lines up to the one of channel 8, converts each value, and sends the next request 20 ms after that reply
// (or, with RATE, at RATE cycles a second, never sooner than 20 ms after the reply). A request without its
// reply is repeated after 1500 ms. Prints the cycle rate, its own CPU time (% of one core) and its wake-ups a
// second, measured from the first request on. No Qt, no allocation per cycle.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

double now_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleep_until(double when) {
    timespec t{};
    t.tv_sec = time_t(when);
    t.tv_nsec = long((when - double(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

bool send(int fd, const char* text) {
    const std::size_t n = std::strlen(text);
    return ::write(fd, text, n) == ssize_t(n);
}

struct Usage {
    double cpu_s;
    long wakeups;
};

Usage usage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6,
            u.ru_nvcsw + u.ru_nivcsw};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: protocol_floor DEVICE SECONDS [RATE]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const double rate = argc > 3 ? std::atof(argv[3]) : 0.0;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr, "protocol_floor: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B19200);
    tcsetattr(fd, TCSANOW, &t);

    send(fd, "I\r");
    usleep(100000);
    send(fd, "D0\r");
    usleep(500000);
    for (int c = 1; c <= 8; ++c) {
        char cmd[4] = {'S', char('0' + c), '\r', 0};
        usleep(20000);
        send(fd, cmd);
        usleep(50000);
    }
    tcflush(fd, TCIFLUSH);

    double values[9] = {};
    char line[64];
    int used = 0;
    long cycles = 0;
    long lines = 0;
    const Usage u0 = usage();
    const double t0 = now_s();
    const double end = t0 + seconds;
    double next = t0;
    while (now_s() < end) {
        sleep_until(next);
        const double sent = now_s();
        send(fd, "?\r");
        bool complete = false;
        while (!complete) {
            const double left = sent + 1.5 - now_s();
            if (left <= 0) break; // lost: ask again
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\r') {
                    if (used < int(sizeof line)) line[used++] = buf[i];
                    continue;
                }
                // "0cA" marker, value from the fourth character on.
                if (used >= 4 && line[0] == '0' && line[2] == 'A' && line[1] >= '1' && line[1] <= '8') {
                    const int c = line[1] - '0';
                    const char* first = line + 3;
                    if (*first == '+') ++first;
                    double v = 0;
                    if (std::from_chars(first, line + used, v).ec == std::errc()) values[c] = v;
                    ++lines;
                    if (c == 8) complete = true;
                }
                used = 0;
            }
        }
        if (complete) ++cycles;
        const double after = now_s() + 0.020;
        next = rate > 0 ? std::max(after, t0 + double(cycles) / rate) : after;
    }
    const double elapsed = now_s() - t0;
    const Usage u1 = usage();
    std::printf("floor: %ld cycles in %.1f s (%.1f cycles/s, %ld lines), CPU %.3f %% of one core, %.1f wakeups/s\n",
                cycles, elapsed, double(cycles) / elapsed, lines, 100.0 * (u1.cpu_s - u0.cpu_s) / elapsed,
                double(u1.wakeups - u0.wakeups) / elapsed);
    std::fprintf(stderr, "last values: %g %g\n", values[1], values[8]);
    ::close(fd);
    return 0;
}

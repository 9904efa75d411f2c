// A socket wait that other threads can end: a self-pipe with poll on POSIX, short slices on Windows.
#include "platform/socket_wait.h"

#include <algorithm>
#include <chrono>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace zel {

#ifdef Q_OS_WIN

SocketWait::SocketWait() = default;
SocketWait::~SocketWait() = default;

void SocketWait::wake() {
    pending_.store(true);
}

// No descriptor to wake a socket wait on: slices of a few milliseconds, looking at the flag between them.
SocketWait::Ready SocketWait::wait(qintptr socket, bool want_write, int timeout_ms) {
    Ready r;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pending_.exchange(false)) r.woken = true;
        WSAPOLLFD fd{};
        fd.fd = static_cast<SOCKET>(socket);
        fd.events = static_cast<SHORT>(POLLRDNORM | (want_write ? POLLWRNORM : 0));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int slice = r.woken ? 0 : static_cast<int>(std::clamp<long long>(left.count(), 0, 5));
        const int n = WSAPoll(&fd, 1, slice);
        if (n == SOCKET_ERROR) {
            r.failed = true;
            return r;
        }
        r.readable = (fd.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
        r.writable = (fd.revents & POLLWRNORM) != 0;
        if (r.readable || r.writable || r.woken || slice == 0) return r;
    }
}

#else

SocketWait::SocketWait() {
    if (::pipe(pipe_) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    for (int fd : pipe_) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

SocketWait::~SocketWait() {
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void SocketWait::wake() {
    if (pending_.exchange(true) || pipe_[1] < 0) return;
    const char byte = 1;
    if (::write(pipe_[1], &byte, 1) < 0) {
        // Full: the waiting thread wakes anyway.
    }
}

SocketWait::Ready SocketWait::wait(qintptr socket, bool want_write, int timeout_ms) {
    Ready r;
    pollfd fds[2] = {{static_cast<int>(socket), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0},
                     {pipe_[0], POLLIN, 0}};
    if (::poll(fds, pipe_[0] >= 0 ? 2 : 1, timeout_ms) < 0) {
        r.failed = errno != EINTR;
        return r;
    }
    if (fds[1].revents & POLLIN) {
        // Cleared before the drain: a wake() in between leaves a byte for the next wait, never a lost one.
        pending_.store(false);
        char buf[64];
        while (::read(pipe_[0], buf, sizeof buf) > 0) {
        }
        r.woken = true;
    }
    r.readable = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    r.writable = (fds[0].revents & POLLOUT) != 0;
    return r;
}

#endif

} // namespace zel

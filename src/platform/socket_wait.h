// A network thread's wait on its socket that another thread can end at once.
#pragma once
#include <QtGlobal>

#include <atomic>

namespace zel {

// The thread that owns a connection waits here for its socket or for work queued by other threads: wake() ends
// the current wait (or the next one) without the latency of a polling interval.
class SocketWait {
public:
    SocketWait();
    ~SocketWait();
    SocketWait(const SocketWait&) = delete;
    SocketWait& operator=(const SocketWait&) = delete;

    // Any thread. Calls before the waiting thread has looked cost one flag each, no system call.
    void wake();

    struct Ready {
        bool readable = false; // data, a hang-up or an error waits on the socket
        bool writable = false;
        bool woken = false;
        bool failed = false; // the wait itself failed
    };
    // Waits up to timeout_ms for the socket to be readable (or writable, with want_write) or for wake().
    Ready wait(qintptr socket, bool want_write, int timeout_ms);

private:
    std::atomic<bool> pending_{false};
    int pipe_[2] = {-1, -1};
};

} // namespace zel

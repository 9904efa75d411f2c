// The network thread's socket wait: ended by a wake from another thread, by data, and never losing a wake.
#include "platform/socket_wait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace zel {
namespace {

struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
};

// The waits are long enough that only the event under test can end them in a passing run.
constexpr int kLong = 60000;

TEST(SocketWait, AWakeFromAnotherThreadEndsTheWait) {
    SocketPair p;
    SocketWait w;
    std::thread other([&] { w.wake(); });
    const auto r = w.wait(p.fd[0], false, kLong);
    other.join();
    EXPECT_TRUE(r.woken);
    EXPECT_FALSE(r.readable);
}

TEST(SocketWait, AWakeBeforeTheWaitIsNotLostAndIsTakenOnce) {
    SocketPair p;
    SocketWait w;
    w.wake();
    w.wake(); // a second one before the thread looked adds nothing
    EXPECT_TRUE(w.wait(p.fd[0], false, kLong).woken);
    const auto again = w.wait(p.fd[0], false, 0);
    EXPECT_FALSE(again.woken);
    w.wake(); // after the wait took the first, a new wake counts again
    EXPECT_TRUE(w.wait(p.fd[0], false, kLong).woken);
}

TEST(SocketWait, DataOrAHangUpOnTheSocketEndsTheWait) {
    SocketPair p;
    SocketWait w;
    ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
    const auto data = w.wait(p.fd[0], false, kLong);
    EXPECT_TRUE(data.readable);
    EXPECT_FALSE(data.woken);
    char c = 0;
    ASSERT_EQ(::read(p.fd[0], &c, 1), 1);
    ::close(p.fd[1]);
    p.fd[1] = -1;
    EXPECT_TRUE(w.wait(p.fd[0], false, kLong).readable);
}

} // namespace
} // namespace zel

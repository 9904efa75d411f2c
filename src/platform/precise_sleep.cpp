// Sleeping to a deadline: an absolute monotonic sleep on POSIX, a high-resolution waitable timer on Windows.
#include "platform/precise_sleep.h"

#include <QtGlobal>

#include <thread>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION // Windows 10 1803 on; older MinGW headers lack it
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif
#else
#include <cerrno>
#include <ctime>
#include <unistd.h>
#endif

namespace zel {

void precise_sleep_until(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
#if defined(Q_OS_WIN)
    const auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return;
    // One per sleeping thread, closed with it: the worker of the hi-res timer sleeps every period.
    struct WaitableTimer {
        HANDLE handle =
            ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        ~WaitableTimer() {
            if (handle) ::CloseHandle(handle);
        }
    };
    thread_local WaitableTimer timer;
    LARGE_INTEGER due{};
    due.QuadPart = -LONGLONG(duration_cast<nanoseconds>(left).count() / 100); // relative, in 100 ns
    if (timer.handle && ::SetWaitableTimer(timer.handle, &due, 0, nullptr, nullptr, FALSE)) {
        ::WaitForSingleObject(timer.handle, INFINITE);
        return;
    }
    std::this_thread::sleep_until(deadline); // before Windows 10 1803: the ordinary tick
#elif defined(_POSIX_MONOTONIC_CLOCK) && _POSIX_MONOTONIC_CLOCK >= 0
    // steady_clock reads CLOCK_MONOTONIC on these platforms.
    const auto ns = duration_cast<nanoseconds>(deadline.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = time_t(ns / 1'000'000'000);
    at.tv_nsec = long(ns % 1'000'000'000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

std::chrono::milliseconds coarse_wait_slack() {
#ifdef Q_OS_WIN
    return std::chrono::milliseconds(20); // timed waits end on the 15.6 ms system tick
#else
    return std::chrono::milliseconds(2);
#endif
}

} // namespace zel

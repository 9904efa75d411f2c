// The system clock and its fixed, blocking waits.
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace zel {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

// A local time costs a look at the time-zone file; the request cycle asks several times a cycle.
qint64 SystemClock::now_ms() const {
    return QDateTime::currentMSecsSinceEpoch();
}

void SystemClock::wait_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace zel

#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace zel {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

void SystemClock::wait_ms(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace zel

// A sleep to a deadline of the monotonic clock, as precise as the system allows.
#pragma once
#include <chrono>

namespace zel {

// Sleeps until deadline on the monotonic clock, as closely as the system can: an absolute sleep on POSIX
// (no drift from a late wake-up), a high-resolution waitable timer on Windows, whose ordinary sleeps end on
// the 15.6 ms system tick.
void precise_sleep_until(std::chrono::steady_clock::time_point deadline);

} // namespace zel

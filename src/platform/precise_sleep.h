// A sleep to a deadline of the monotonic clock, as precise as the system allows.
#pragma once
#include <chrono>

namespace zel {

// Sleeps until deadline on the monotonic clock, as closely as the system can: an absolute sleep on POSIX
// (no drift from a late wake-up), a high-resolution waitable timer on Windows, whose ordinary sleeps end on
// the 15.6 ms system tick.
void precise_sleep_until(std::chrono::steady_clock::time_point deadline);

// How late an ordinary timed wait (a condition variable's) may end: a caller that must be on time waits that
// way only until this long before its deadline and sleeps the rest with precise_sleep_until.
std::chrono::milliseconds coarse_wait_slack();

} // namespace zel

/*
 * Checks PreciseTick against the event loop: a new arm() replaces a pending one, on_tick runs on
 * the thread the object belongs to, and cancel() or destruction drops a tick that is already due.
 * Time passes only by pumping events for a bounded span.
 */
#include "device/precise_tick.h"
#include "pty.h"

#include <QThread>
#include <gtest/gtest.h>

namespace zel {
namespace {

using namespace std::chrono_literals;

TEST(PreciseTick, OnlyTheLastArmingTicksOnTheGuiThread) {
    PreciseTick tick;
    int ticks = 0;
    tick.on_tick = [&] {
        EXPECT_EQ(QThread::currentThread(), tick.thread());
        ++ticks;
    };
    tick.arm(50ms);
    tick.arm(1ms);
    ASSERT_TRUE(test::pump_until([&] { return ticks == 1; }));
    // Pumps 80 ms more, past the 50 ms of the first arming, to show that arming never fires.
    test::pump_until([] { return false; }, 80);
    EXPECT_EQ(ticks, 1);
}

TEST(PreciseTick, CancelledTickNeverRuns) {
    PreciseTick tick;
    int ticks = 0;
    tick.on_tick = [&] { ++ticks; };
    tick.arm(1ms);
    tick.cancel();
    test::pump_until([] { return false; }, 30);
    EXPECT_EQ(ticks, 0);
}

TEST(PreciseTick, DestroyedWithATickPending) {
    int ticks = 0;
    {
        PreciseTick tick;
        tick.on_tick = [&] { ++ticks; };
        tick.arm(0ms);
        // The tick is due at once, so after the sleep it is pending when the object is destroyed;
        // the pump afterwards would run it if destruction left it queued.
        std::this_thread::sleep_for(5ms); // let the worker post it
    }
    test::pump_until([] { return false; }, 10);
    EXPECT_EQ(ticks, 0);
}

} // namespace
} // namespace zel

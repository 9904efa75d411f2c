// THiResTimer: collapse of late ticks, start and stop rules, ticks already posted, stopping from inside a tick.
#include "device/htimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace zel {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Runs the GUI event loop for ms, or until done() holds.
void run_events(int ms, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
    stop.start(ms);
    QTimer check;
    if (done) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) loop.quit();
        });
        check.start(1);
    }
    if (!done || !done()) loop.exec();
}

// Counts the ticks and checks that no two handlers overlap.
struct TickLog {
    int count = 0;
    int depth = 0;
    int max_depth = 0;
    std::vector<Clock::time_point> starts;
    std::vector<Clock::time_point> ends;
    std::function<void(THiResTimer*)> body;

    void attach(THiResTimer& t) {
        t.OnTimer = [this](THiResTimer* sender) {
            ++count;
            max_depth = std::max(max_depth, ++depth);
            starts.push_back(Clock::now());
            if (body) body(sender);
            ends.push_back(Clock::now());
            --depth;
        };
    }
};

TEST(HiResTimer, SlowHandlerRunsBackToBackWithoutBacklog) {
    THiResTimer t;
    TickLog log;
    bool slow = true;
    log.body = [&](THiResTimer*) {
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    };
    log.attach(t);
    t.setInterval(100);
    t.setEnabled(true);
    run_events(3000, [&] { return log.count >= 5; });
    ASSERT_GE(log.count, 5);
    slow = false;
    const int slow_runs = log.count;
    const auto fast_from = Clock::now();
    EXPECT_EQ(log.max_depth, 1);
    // The tick that waited while a slow run went on starts as soon as that run ends.
    for (int i = 1; i < slow_runs; ++i)
        EXPECT_LT(Ms(log.starts[i] - log.ends[i - 1]).count(), 50.0) << "run " << i;

    // Of the dozen deadlines that passed during the slow runs only the one waiting tick is left; at most one
    // more deadline falls into this short window.
    run_events(60);
    EXPECT_LE(log.count - slow_runs, 2);
    run_events(500);
    const int fast_runs = log.count - slow_runs;
    t.setEnabled(false);
    const double window = Ms(Clock::now() - fast_from).count();
    EXPECT_GE(fast_runs, 2);
    EXPECT_LE(fast_runs, int(window / 100) + 2);
    EXPECT_EQ(log.max_depth, 1);
}

TEST(HiResTimer, IntervalChangeWaitsForTheNextStart) {
    THiResTimer t;
    TickLog log;
    log.attach(t);
    t.setInterval(20);
    t.setEnabled(true);
    t.setInterval(5000);
    EXPECT_EQ(t.Interval(), 5000);
    run_events(2000, [&] { return log.count >= 3; });
    EXPECT_GE(log.count, 3);

    t.setEnabled(false);
    t.setEnabled(true);
    const int before = log.count;
    run_events(150);
    EXPECT_EQ(log.count, before);
}

TEST(HiResTimer, EnablingTwiceStartsOneWorkerAndDisablingTwiceEndsOne) {
    THiResTimer t;
    TickLog log;
    log.attach(t);
    t.setInterval(10);
    t.setEnabled(true);
    t.setEnabled(true);
    EXPECT_TRUE(t.Enabled());
    EXPECT_EQ(t.WorkersStarted(), 1);
    run_events(2000, [&] { return log.count >= 2; });
    EXPECT_GE(log.count, 2);

    t.setEnabled(false);
    t.setEnabled(false);
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.WorkersEnded(), 1);

    t.setEnabled(true);
    EXPECT_EQ(t.WorkersStarted(), 2);
}

struct StopCase {
    const char* name;
    int restart_interval; // 0: stays stopped
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class TickPostedBeforeStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(TickPostedBeforeStop, IsDropped) {
    THiResTimer t;
    TickLog log;
    log.attach(t);
    t.setInterval(5);
    t.setEnabled(true);
    // The GUI thread is busy while deadlines pass, so a tick is posted and waits in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    t.setEnabled(false);
    if (GetParam().restart_interval > 0) {
        t.setInterval(GetParam().restart_interval);
        t.setEnabled(true);
    }
    run_events(100);
    EXPECT_EQ(log.count, 0);
}

INSTANTIATE_TEST_SUITE_P(HiResTimer, TickPostedBeforeStop,
                         ::testing::Values(StopCase{"Stopped", 0}, StopCase{"RestartedWithLongInterval", 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HiResTimer, StopFromInsideTheHandlerEndsTheTicks) {
    THiResTimer t;
    TickLog log;
    log.body = [](THiResTimer* sender) {
        // Deadlines pass while the handler works, so the next tick is already posted when it stops the timer.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sender->setEnabled(false);
    };
    log.attach(t);
    t.setInterval(5);
    t.setEnabled(true);
    run_events(2000, [&] { return log.count >= 1; });
    run_events(60);
    EXPECT_EQ(log.count, 1);
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.WorkersEnded(), 1);
}

TEST(HiResTimer, RestartFromInsideTheHandlerKeepsTicking) {
    THiResTimer t;
    TickLog log;
    log.body = [&](THiResTimer* sender) {
        if (log.count == 1) {
            sender->setEnabled(false);
            sender->setEnabled(true);
        }
    };
    log.attach(t);
    t.setInterval(10);
    t.setEnabled(true);
    run_events(2000, [&] { return log.count >= 3; });
    EXPECT_GE(log.count, 3);
    EXPECT_EQ(t.WorkersStarted(), 2);
    EXPECT_EQ(log.max_depth, 1);
}

// A handler that shows a modal box runs a nested event loop: the tick due meanwhile waits for the handler.
TEST(HiResTimer, NestedEventLoopInHandlerDoesNotStartASecondTick) {
    THiResTimer t;
    TickLog log;
    log.body = [&](THiResTimer*) {
        if (log.count == 1) run_events(80);
    };
    log.attach(t);
    t.setInterval(10);
    t.setEnabled(true);
    run_events(2000, [&] { return log.count >= 3; });
    t.setEnabled(false);
    EXPECT_GE(log.count, 3);
    EXPECT_EQ(log.max_depth, 1);
}

TEST(HiResTimer, DestroyedWhileRunningWithATickPosted) {
    TickLog log;
    auto t = std::make_unique<THiResTimer>();
    log.attach(*t);
    t->setInterval(5);
    t->setEnabled(true);
    run_events(2000, [&] { return log.count >= 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int before = log.count;
    t.reset();
    run_events(50);
    EXPECT_EQ(log.count, before);
}

class NotPositiveInterval : public ::testing::TestWithParam<int> {};

TEST_P(NotPositiveInterval, ThrowsAndStaysDisabled) {
    THiResTimer t;
    t.setInterval(GetParam());
    try {
        t.setEnabled(true);
        FAIL() << "no EHiResTimer";
    } catch (const EHiResTimer& e) {
        EXPECT_STREQ(e.what(), "Unable to create a timer");
    }
    EXPECT_FALSE(t.Enabled());
    EXPECT_EQ(t.WorkersStarted(), 0);
    t.setEnabled(false);
    EXPECT_EQ(t.WorkersEnded(), 0);

    t.setInterval(10);
    t.setEnabled(true);
    EXPECT_TRUE(t.Enabled());
}

INSTANTIATE_TEST_SUITE_P(HiResTimer, NotPositiveInterval, ::testing::Values(0, -100));

} // namespace
} // namespace zel

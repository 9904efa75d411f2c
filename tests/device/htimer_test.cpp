// THiResTimer: collapse of late ticks, start and stop rules, ticks already posted, stopping from inside a tick.
#include "device/htimer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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

struct InsideStopCase {
    const char* name;
    std::function<void()> before_stop; // what the handler does first, while deadlines pass
};
void PrintTo(const InsideStopCase& c, std::ostream* os) {
    *os << c.name;
}
class StopFromInsideTheHandler : public ::testing::TestWithParam<InsideStopCase> {};

// The next tick is already on its way when the handler stops the timer: posted to the queue after busy work,
// or deferred when it came through a nested event loop (a modal box) inside the handler.
TEST_P(StopFromInsideTheHandler, EndsTheTicks) {
    THiResTimer t;
    TickLog log;
    log.body = [&](THiResTimer* sender) {
        GetParam().before_stop();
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

INSTANTIATE_TEST_SUITE_P(
    HiResTimer, StopFromInsideTheHandler,
    ::testing::Values(InsideStopCase{"AfterBusyWork",
                                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }},
                      InsideStopCase{"AfterANestedEventLoop", [] { run_events(80); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A worker clock that jumps to each deadline it is asked to sleep to, stalls once for a while (as a suspended
// process or a starved thread does) and, after a fixed number of sleeps, holds the worker until its stop.
class SteppedClock final : public TickClock {
public:
    struct Sleep {
        time_point asked; // the clock when the worker went to sleep
        time_point deadline;
    };
    SteppedClock(std::size_t stall_at, Clock::duration stall, std::size_t limit)
        : stall_at_(stall_at), stall_(stall), limit_(limit) {}

    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleep_until(time_point deadline) override {
        std::unique_lock lock(mutex_);
        if (sleeps_.size() >= limit_) {
            changed_.wait(lock, [this] { return stopped_; });
            return false;
        }
        sleeps_.push_back({now_, deadline});
        now_ = std::max(now_, deadline);
        if (sleeps_.size() == stall_at_) now_ += stall_;
        changed_.notify_all();
        return !stopped_;
    }
    void stop() override {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // The sleeps once the worker has made all of them (or what it made in ten seconds).
    std::vector<Sleep> sleeps() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [this] { return sleeps_.size() >= limit_; });
        return sleeps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    time_point now_{std::chrono::hours(1)};
    std::vector<Sleep> sleeps_;
    bool stopped_ = false;
    std::size_t stall_at_;
    Clock::duration stall_;
    std::size_t limit_;
};

// After a stall of ten and a half periods the worker sleeps to the next due time still ahead, then on at the
// period: the deadlines that passed meanwhile are not caught up in a burst of ticks.
TEST(HiResTimer, TicksResumeAtThePeriodAfterAStalledWorker) {
    const auto period = std::chrono::milliseconds(10);
    auto clock = std::make_shared<SteppedClock>(3, period * 21 / 2, 8);
    THiResTimer t;
    TickLog log;
    log.attach(t);
    t.setTickClock(clock);
    t.setInterval(10);
    t.setEnabled(true);
    const std::vector<SteppedClock::Sleep> sleeps = clock->sleeps();
    t.setEnabled(false);
    ASSERT_EQ(sleeps.size(), 8u);
    const TickClock::time_point start = sleeps[0].asked;
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
        EXPECT_GT(sleeps[i].deadline, sleeps[i].asked) << "sleep " << i; // never a deadline already past
        EXPECT_LE(sleeps[i].deadline - sleeps[i].asked, period) << "sleep " << i;
    }
    EXPECT_EQ(sleeps[2].deadline, start + 3 * period); // the stall begins here and ends at 13.5 periods
    EXPECT_EQ(sleeps[3].deadline, start + 14 * period);
    for (std::size_t i = 4; i < sleeps.size(); ++i)
        EXPECT_EQ(sleeps[i].deadline - sleeps[i - 1].deadline, period) << "sleep " << i;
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

// THiResTimer: the deadline worker, the hand-over of ticks to the GUI thread and the start and stop rules.
#include "device/htimer.h"

#include "platform/precise_sleep.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zel {

namespace {

using Clock = std::chrono::steady_clock;

// The system clock waits on a condition for all but the last stretch of a period, so a stop wakes it at
// once; the stretch itself is a precise sleep whose precision does not depend on how the library maps the
// condition's clock.

class SystemTickClock final : public TickClock {
public:
    time_point now() override { return Clock::now(); }
    bool sleep_until(time_point deadline) override {
        {
            std::unique_lock lock(mutex_);
            if (wake_.wait_until(lock, deadline - coarse_wait_slack(), [this] { return stop_; })) return false;
        }
        precise_sleep_until(deadline);
        std::lock_guard lock(mutex_);
        return !stop_;
    }
    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by mutex_
};

} // namespace

// The worker: sleeps to each due time and hands the tick to its owner. Ending it (destruction) wakes it and
// joins it; it never waits for the owner's thread, so that is short even when called from inside OnTimer.
class TTimerThread {
public:
    TTimerThread(THiResTimer* owner, std::atomic<bool>& pending, std::shared_ptr<TickClock> clock,
                 Clock::time_point start, Clock::duration period, std::uint64_t generation)
        : owner_(owner), pending_(pending), clock_(std::move(clock)),
          thread_([this, start, period, generation] { run(start, period, generation); }) {}
    ~TTimerThread() {
        clock_->stop();
        thread_.join();
    }
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

private:
    void run(Clock::time_point start, Clock::duration period, std::uint64_t generation) {
        for (std::int64_t n = 1;; ++n) {
            if (!clock_->sleep_until(start + n * period)) return;
            if (!pending_.exchange(true)) owner_->post(generation);
            // After a stall (a suspended process, a starved thread) the deadlines that passed are dropped, not
            // caught up in a burst: the next tick is the next due time still ahead.
            const std::int64_t due = (clock_->now() - start) / period;
            if (due > n) n = due;
        }
    }

    THiResTimer* owner_;
    std::atomic<bool>& pending_;
    std::shared_ptr<TickClock> clock_;
    std::thread thread_; // last: it starts running once everything above is set up
};

class THiResTimer::Impl {
public:
    // Set when a tick is posted, cleared when OnTimer takes it: while it is set, deadlines add nothing.
    std::atomic<bool> pending{false};
    std::unique_ptr<TTimerThread> worker;
};

THiResTimer::THiResTimer(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {}

THiResTimer::~THiResTimer() {
    setEnabled(false);
}

void THiResTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    if (on) {
        if (interval_ <= 0) throw EHiResTimer();
        impl_->pending = false;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(interval_));
        std::shared_ptr<TickClock> clock = tick_clock_ ? tick_clock_ : std::make_shared<SystemTickClock>();
        // Due times count from now, not from whenever the new thread first runs.
        const Clock::time_point start = clock->now();
        try {
            impl_->worker = std::make_unique<TTimerThread>(this, impl_->pending, clock, start, period, generation_);
        } catch (const std::system_error&) {
            throw EHiResTimer();
        }
        ++workers_started_;
        enabled_ = true;
        return;
    }
    impl_->worker.reset();
    ++workers_ended_;
    ++generation_;
    deferred_ = false;
    enabled_ = false;
}

void THiResTimer::post(std::uint64_t generation) {
    QMetaObject::invokeMethod(
        this, [this, generation] { deliver(generation); }, Qt::QueuedConnection);
}

void THiResTimer::deliver(std::uint64_t generation) {
    if (generation != generation_) return;
    if (in_tick_) {
        // A nested event loop inside OnTimer: the tick waits until OnTimer returns.
        deferred_ = true;
        return;
    }
    impl_->pending = false;
    struct InTick {
        bool& flag;
        explicit InTick(bool& f) : flag(f) { flag = true; }
        ~InTick() { flag = false; }
    } in_tick(in_tick_);
    if (OnTimer) OnTimer(this);
    if (deferred_) {
        deferred_ = false;
        post(generation_);
    }
}

} // namespace zel

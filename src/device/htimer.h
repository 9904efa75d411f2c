// THiResTimer: a periodic tick paced by absolute deadlines on a worker thread, delivered on the GUI thread.
#pragma once
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zel {

class TTimerThread;

// The worker's time: the system's steady clock unless a test puts in one it steps itself, to stall the
// worker or to see which deadlines it sleeps to.
class TickClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~TickClock() = default;
    virtual time_point now() = 0;
    // Sleeps until deadline; false when stop() came first (it may come from any thread).
    virtual bool sleep_until(time_point deadline) = 0;
    virtual void stop() = 0;
};

class EHiResTimer : public std::runtime_error {
public:
    EHiResTimer() : std::runtime_error("Unable to create a timer") {}
};

// Tick n is due at start + n × Interval, so lateness never adds up. OnTimer runs on the thread that owns the
// timer (the GUI thread), never twice at once; while it runs, at most one further tick waits and every other
// deadline that passes is dropped. Interval and Resolution take effect at the next start.
class THiResTimer : public QObject {
    Q_OBJECT
public:
    explicit THiResTimer(QObject* parent = nullptr);
    ~THiResTimer() override;

    bool Enabled() const { return enabled_; }
    // Throws EHiResTimer when the interval is not positive or the worker cannot start; Enabled stays false
    // then. Once setEnabled(false) returns, no OnTimer starts, not even for a tick already posted.
    void setEnabled(bool on);
    int Interval() const { return interval_; }
    void setInterval(int ms) { interval_ = ms; }
    // Kept for the callers that set it; the deadline clock is always as fine as the platform gives.
    int Resolution() const { return resolution_; }
    void setResolution(int ms) { resolution_ = ms; }

    std::function<void(THiResTimer*)> OnTimer;
    int Tag = 0; // busy marker of the sampling tick

    // The clock of the next worker started; null: the system's. A clock serves one worker: stop() ends it.
    void setTickClock(std::shared_ptr<TickClock> clock) { tick_clock_ = std::move(clock); }

    // How many workers this timer has started and ended so far (lets tests see that no extra one runs).
    int WorkersStarted() const { return workers_started_; }
    int WorkersEnded() const { return workers_ended_; }

private:
    friend class TTimerThread;
    class Impl;
    void post(std::uint64_t generation);
    void deliver(std::uint64_t generation);

    bool enabled_ = false;
    int interval_ = 100;
    int resolution_ = 100;
    int workers_started_ = 0;
    int workers_ended_ = 0;
    // Bumped at every stop: a tick posted by an earlier run finds another number and is dropped.
    std::uint64_t generation_ = 0;
    bool in_tick_ = false;
    bool deferred_ = false; // a tick arrived through a nested event loop inside OnTimer
    std::shared_ptr<TickClock> tick_clock_;
    std::unique_ptr<Impl> impl_;
};

} // namespace zel

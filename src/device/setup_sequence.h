// Set-up steps (commands, line changes, fixed waits), run either blocking or as a timed sequence.
#pragma once
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

namespace zel {

class Clock;

struct SetupStep {
    enum class Kind { Send, RaiseRts, Wait };
    Kind kind = Kind::Wait;
    QString text; // Send: the command, without end_sequence
    int ms = 0;   // Wait
};

// Builds the list of steps; the caller decides how they run.
class SetupPlan {
public:
    SetupPlan& send(const QString& command) {
        steps_.push_back({SetupStep::Kind::Send, command, 0});
        return *this;
    }
    SetupPlan& raise_rts() {
        steps_.push_back({SetupStep::Kind::RaiseRts, {}, 0});
        return *this;
    }
    SetupPlan& wait(int ms) {
        steps_.push_back({SetupStep::Kind::Wait, {}, ms});
        return *this;
    }
    const std::vector<SetupStep>& steps() const { return steps_; }

private:
    std::vector<SetupStep> steps_;
};

// Runs the non-wait steps of a plan.
using SetupAction = std::function<void(const SetupStep&)>;

// Blocking: each wait goes through the clock, nothing else runs meanwhile.
void run_blocking(const SetupPlan& plan, Clock& clock, const SetupAction& act);

// Timed: each wait is a single-shot timer on the event loop, so other timers (sampling ticks) keep their pace
// while the set-up goes on; the steps keep their order and every wait its length or more.
class SetupSequence {
public:
    SetupSequence();
    SetupSequence(const SetupSequence&) = delete;
    SetupSequence& operator=(const SetupSequence&) = delete;

    // Replaces a sequence still running. Steps up to the first wait run at once; done runs after the last step.
    void start(const SetupPlan& plan, SetupAction act, std::function<void()> done);
    // Forgets the rest; done does not run.
    void cancel();
    bool running() const { return running_; }
    // The wait the sequence stands in; -1 when not running.
    int pending_wait_ms() const { return running_ ? pending_ms_ : -1; }
    // Ends the pending wait now, as its timer does when it expires.
    void fire();

private:
    void advance();

    QTimer timer_;
    std::vector<SetupStep> steps_;
    std::size_t next_ = 0;
    bool running_ = false;
    int pending_ms_ = -1;
    SetupAction act_;
    std::function<void()> done_;
    std::uint64_t generation_ = 0; // counts starts and cancels, so a step that does either ends the older run
};

} // namespace zel

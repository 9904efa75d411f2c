// Set-up steps run blocking through the clock or timed on the event loop.
#include "device/setup_sequence.h"

#include "platform/clock.h"

namespace zel {

void run_blocking(const SetupPlan& plan, Clock& clock, const SetupAction& act) {
    for (const SetupStep& s : plan.steps()) {
        if (s.kind == SetupStep::Kind::Wait)
            clock.wait_ms(s.ms);
        else if (act)
            act(s);
    }
}

SetupSequence::SetupSequence() {
    timer_.setSingleShot(true);
    // A wait is a minimum the box needs; a coarse timer could end it early.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { fire(); });
}

void SetupSequence::start(const SetupPlan& plan, SetupAction act, std::function<void()> done) {
    cancel();
    ++generation_;
    steps_ = plan.steps();
    next_ = 0;
    act_ = std::move(act);
    done_ = std::move(done);
    running_ = true;
    advance();
}

void SetupSequence::cancel() {
    ++generation_;
    timer_.stop();
    running_ = false;
    pending_ms_ = -1;
    steps_.clear();
    next_ = 0;
}

void SetupSequence::fire() {
    if (!running_ || pending_ms_ < 0) return;
    timer_.stop();
    pending_ms_ = -1;
    advance();
}

void SetupSequence::advance() {
    // A step may cancel the sequence or start another one; either way this run of it ends there.
    const std::uint64_t generation = generation_;
    while (generation == generation_ && running_ && next_ < steps_.size()) {
        const SetupStep s = steps_[next_++];
        if (s.kind == SetupStep::Kind::Wait) {
            pending_ms_ = s.ms;
            timer_.start(std::max(s.ms, 0));
            return;
        }
        if (act_) act_(s);
    }
    if (generation != generation_ || !running_) return;
    running_ = false;
    steps_.clear();
    if (auto done = std::move(done_)) done();
}

} // namespace zel

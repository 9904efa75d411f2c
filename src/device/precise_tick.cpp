/*
 * Runs on_tick once on the owner's thread at a deadline: a worker sleeps to due_ and posts a
 * queued call, which first checks that generation_ has not moved since.
 */
#include "device/precise_tick.h"

#include <QMetaObject>

namespace zel {

PreciseTick::PreciseTick(QObject* parent) : QObject(parent), worker_([this] { run(); }) {}

PreciseTick::~PreciseTick() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void PreciseTick::arm(std::chrono::nanoseconds delay) {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        due_ = std::chrono::steady_clock::now() + delay;
    }
    wake_.notify_one();
}

// No notify is sent: the worker sleeps out the old deadline, then sees the changed generation and
// posts nothing.
void PreciseTick::cancel() {
    std::lock_guard lock(mutex_);
    ++generation_;
    due_.reset();
}

void PreciseTick::run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!due_) {
            wake_.wait(lock, [this] { return quit_ || due_.has_value(); });
            continue;
        }
        const auto due = *due_;
        const uint64_t generation = generation_;
        if (wake_.wait_until(lock, due, [&] { return quit_ || generation_ != generation; })) continue;
        due_.reset();
        // Events posted to this object die with it, so a late tick cannot reach a destroyed owner.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // Checked again at delivery, so arming or cancelling after the post still drops
                // this tick.
                if (generation == generation_ && on_tick) on_tick();
            },
            Qt::QueuedConnection);
    }
}

} // namespace zel

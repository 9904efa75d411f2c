#pragma once
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace zel {

// One tick on the GUI thread at a deadline kept to a fraction of a millisecond. QTimer rounds each wait up to
// a whole millisecond, which alone stretches the 20 ms between a reply and the next request by up to one.
// A worker thread sleeps to the deadline and hands the tick over with a queued call; arming again replaces a
// pending tick, and a tick that was replaced or cancelled never runs.
class PreciseTick : public QObject {
    Q_OBJECT
public:
    explicit PreciseTick(QObject* parent = nullptr);
    ~PreciseTick() override;

    std::function<void()> on_tick;

    void arm(std::chrono::nanoseconds delay);
    void cancel();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::chrono::steady_clock::time_point> due_;
    std::atomic<uint64_t> generation_{0};
    bool quit_ = false;
    std::thread worker_;
};

} // namespace zel

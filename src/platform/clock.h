// Clock, the seam for the time of day and the fixed waits.
#pragma once
#include <QDateTime>

namespace zel {

// Time of day and the fixed waits. The waits block the calling thread without processing events: nothing
// else runs during them, on purpose. Tests install a clock that records the waits instead.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same instant in milliseconds since the epoch, for measuring spans; no time-zone work.
    virtual qint64 now_ms() const { return now().toMSecsSinceEpoch(); }
    virtual void wait_ms(int ms) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 now_ms() const override;
    void wait_ms(int ms) override;
};

} // namespace zel

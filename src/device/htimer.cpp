// THiResTimer: periodic ticks on the GUI thread (placeholder pacing until the worker thread lands).
#include "device/htimer.h"

#include <QTimer>

namespace zel {

class THiResTimer::Impl {
public:
    QTimer timer;
};

THiResTimer::THiResTimer(QObject* parent) : QObject(parent), impl_(new Impl) {
    impl_->timer.setTimerType(Qt::PreciseTimer);
    connect(&impl_->timer, &QTimer::timeout, this, [this] {
        if (OnTimer) OnTimer(this);
    });
}

THiResTimer::~THiResTimer() {
    setEnabled(false);
    delete impl_;
}

void THiResTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on)
        impl_->timer.start(interval_);
    else
        impl_->timer.stop();
}

} // namespace zel

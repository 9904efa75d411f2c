// THiResTimer: a periodic tick paced by absolute deadlines on a worker thread, delivered on the GUI thread.
#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

namespace zel {

class EHiResTimer : public std::runtime_error {
public:
    EHiResTimer() : std::runtime_error("Unable to create a timer") {}
};

// Ticks collapse to at most one pending; OnTimer runs on the thread that owns the timer (the GUI thread),
// never twice at once. Interval and Resolution take effect at the next start.
class THiResTimer : public QObject {
    Q_OBJECT
public:
    explicit THiResTimer(QObject* parent = nullptr);
    ~THiResTimer() override;

    bool Enabled() const { return enabled_; }
    // Throws EHiResTimer when the worker cannot start; Enabled stays false then.
    void setEnabled(bool on);
    int Interval() const { return interval_; }
    void setInterval(int ms) { interval_ = ms; }
    int Resolution() const { return resolution_; }
    void setResolution(int ms) { resolution_ = ms; }

    std::function<void(THiResTimer*)> OnTimer;
    int Tag = 0; // busy marker of the sampling tick

private:
    bool enabled_ = false;
    int interval_ = 100;
    int resolution_ = 100;
    class Impl;
    Impl* impl_ = nullptr;
};

} // namespace zel

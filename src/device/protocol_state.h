// ProtocolState, the request/reply protocol's values shared with sampling and printing.
#pragma once
#include "platform/per_channel.h"

#include <QString>

#include <deque>

namespace zel {

// Values of the request/reply protocol shared with sampling, recording and printing.
struct ProtocolState {
    QString reply_buffer;
    QString value_text;
    PerChannel<double> raw_value{0.0};
    PerChannel<double> zero_offset{0.0};
    PerChannel<double> reference_value{0.0};
    PerChannel<bool> channel_started{false};
    bool change_detection_armed = false;
    PerChannel<int> prev_y{0};
    int last_active_channel = 1;
    bool comm_paused = false;
    int timeout_count = 0;
    int send_count = 0;
    // The port is closed against our will (gone while open, or missing when it was to be opened); the
    // re-request tick tries to open it again.
    bool port_lost = false;
    // Send times (ms) of the requests not yet answered by a reply of last_active_channel, oldest first, and
    // how late the last unmistakable answer came. A reply starts the next request only when it answers the
    // last one out, so a late answer to a re-requested value cannot start a second chain of requests.
    std::deque<qint64> unanswered;
    qint64 answer_ms = -1;
};

} // namespace zel

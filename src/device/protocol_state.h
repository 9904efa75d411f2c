#pragma once
#include "platform/per_channel.h"

#include <QString>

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
    // The device went away while open; the re-request tick tries to open it again.
    bool port_lost = false;
};

} // namespace zel

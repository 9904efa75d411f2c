// State of the sampling cycle and of the recording that drives it.
#pragma once
#include "platform/per_channel.h"

#include <QString>

namespace zel {

struct SamplingState {
    PerChannel<int> chart_x{0};
    int axis_x = 0;
    PerChannel<int> shown_counter{0};
    PerChannel<double> shown_value{-9999.0};
    int axis_label_counter = 0;
    int axis_label_spacing = 23;
    QString last_axis_label;
    int sample_number = 0;
    int tick_count = 0;
    bool auto_stopped = false;
    bool recording_files_open = false;
    // A recording file could not be written: the tick source stays blocked until the next recording start.
    bool write_failed = false;
    int timer4_busy = 0; // busy marker of Timer4 (Timer4B keeps its own in Tag)
};

} // namespace zel

// Tolerance limits UT and OT of each channel.
#pragma once
#include "platform/per_channel.h"

namespace zel {

// Tolerance band of each channel: the chart's vertical scale runs from UT to OT.
struct ChartLimits {
    PerChannel<double> lower_limit{-1.0}; // UT
    PerChannel<double> upper_limit{1.0};  // OT
};

} // namespace zel

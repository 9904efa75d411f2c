// Chart coordinate systems and the value-to-row mapping.
#include "chart/chart.h"

#include <algorithm>
#include <cmath>

namespace zel {

void ChartSystems::define_chart(int index, int x_left, int x_right, int y_top, int y_bottom, double v_max,
                                double v_min) {
    if (index < 1 || index > kCount) return;
    ChartSystem& s = systems_[static_cast<std::size_t>(index - 1)];
    s.x_left = x_left;
    s.x_right = x_right;
    s.x_width = x_right - x_left;
    s.y_top = y_top;
    s.y_bottom = y_bottom;
    s.y_height = y_bottom - y_top;
    s.v_max = v_max;
    s.v_min = v_min;
    s.v_range = v_max - v_min;
    s.centre_line = false;
}

int ChartSystems::value_to_y(int index, double v) const {
    const ChartSystem& s = (*this)[index];
    if (s.v_range == 0.0) return 0;
    const double row = s.y_bottom - std::nearbyint((v - s.v_min) * s.y_height / s.v_range);
    // A reply far outside the band must not overflow; a row this far off is off every bitmap anyway and
    // leaves room for the drawing code's own arithmetic. Not a number lies below the chart.
    if (std::isnan(row)) return kFarRow;
    return static_cast<int>(std::clamp(row, double(-kFarRow), double(kFarRow)));
}

ChartSystem& ChartSystems::operator[](int index) {
    return systems_[static_cast<std::size_t>(std::clamp(index, 1, kCount) - 1)];
}

const ChartSystem& ChartSystems::operator[](int index) const {
    return systems_[static_cast<std::size_t>(std::clamp(index, 1, kCount) - 1)];
}

} // namespace zel

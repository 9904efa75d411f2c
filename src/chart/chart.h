// Chart coordinate systems: plot rectangle, value range and the value-to-row mapping.
#pragma once
#include <array>

namespace zel {

struct ChartSystem {
    int x_left = 0;
    int x_right = 0;
    int x_width = 0;
    int y_top = 0;
    int y_bottom = 0;
    int y_height = 0;
    double v_max = 0.0;
    double v_min = 0.0;
    double v_range = 0.0;
    bool centre_line = false; // the frame has its middle line, so grid and scale redraw it on top
};

// Up to 20 independent systems, index 1..20; the main chart is system 1.
class ChartSystems {
public:
    static constexpr int kCount = 20;
    // value_to_y never goes further than this from row 0 (nan gives +kFarRow).
    static constexpr int kFarRow = 1 << 24;

    // An index outside 1..20 changes nothing.
    void define_chart(int index, int x_left, int x_right, int y_top, int y_bottom, double v_max, double v_min);
    // Row of value v: y_bottom - round-half-even((v - v_min) * y_height / v_range); 0 for an empty range.
    // Far-out values (inf, 1e300) saturate at +-kFarRow instead of overflowing; nan gives kFarRow.
    int value_to_y(int index, double v) const;

    ChartSystem& operator[](int index);
    const ChartSystem& operator[](int index) const;

private:
    std::array<ChartSystem, kCount> systems_{};
};

// Main chart geometry, taken once from img1's size.
struct ChartGeometry {
    int width = 671;  // W
    int height = 391; // H
    int x_left() const { return 3; }
    int x_right() const { return width - 40; }
    int x_width() const { return width - 43; }
    int y_top() const { return 5; }
    int y_bottom() const { return height - 40; }
    int chart_x_limit() const { return width - 45; }
    int axis_label_y() const { return height - 2; }
};

} // namespace zel

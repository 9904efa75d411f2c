// The range selection on the chart.
#include "chart/selection.h"

#include <algorithm>
#include <utility>

namespace zel {

int selection_index(int x) {
    return x - 3;
}

void order_selection(int& start, int& end) {
    if (end < start) std::swap(start, end);
}

bool fit_selection(int& start, int& end, int count) {
    const int old_start = start;
    const int old_end = end;
    if (end >= count) {
        end = count - 1;
        order_selection(start, end);
    }
    // Left of the plot area or wholly beyond the last entry: the nearest entries.
    start = std::clamp(start, 0, count - 1);
    end = std::clamp(end, 0, count - 1);
    order_selection(start, end);
    return start != old_start || end != old_end;
}

} // namespace zel

// The range selection on the chart: history indices picked by dragging, kept inside the history when read.
#pragma once

namespace zel {

// Mouse x on the chart to history index: column x shows entry x - 3.
int selection_index(int x);

// Orders start and end.
void order_selection(int& start, int& end);

// Makes the selection name entries of a history of count entries (count >= 1): an end at or beyond the
// history becomes the last entry (then the two are ordered), and whatever still lies outside is moved to
// the nearest entry. Returns true when start or end changed.
bool fit_selection(int& start, int& end, int count);

} // namespace zel

// The state file vmw.vmc that carries limits, channel flags and the interval from one run to the next.
#pragma once
#include "app/app_state.h"
#include "chart/chart_limits.h"

#include <QByteArray>
#include <QString>

namespace zel {

// "vmw.vmc": limits, channel flags, a free text line and the interval, 26 lines with CR LF.
inline constexpr auto kStateFileName = "vmw.vmc";

struct StateFileValues {
    ChartLimits limits;
    PerChannel<uint8_t> channel_enabled;
    QString state_note;
    int interval = 10;
};

// A real in a 23-character field: sign or blank, d.dddddddddddddd, "E", sign, four exponent digits.
QString format_state_real(double value);
QByteArray state_file_bytes(const StateFileValues& values);
// Reads what the bytes hold into values. A missing line or one that holds no number leaves its own value
// untouched and the following lines are still read; a real beyond the largest finite one reads as that
// largest value of its sign. Returns the number of values taken.
int parse_state_file(QByteArrayView bytes, StateFileValues& values);

// "vmw.vmc" in the current directory, found whatever the case of its name; a new file gets the name as
// written.
QString state_file_path();
// Reads the state file into values; false, values untouched, when there is none.
bool read_state_file(StateFileValues& values);
// Replaces the state file; empty on success, else the runtime's German error text.
QString write_state_file(const StateFileValues& values);

} // namespace zel

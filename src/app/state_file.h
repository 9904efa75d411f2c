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
// Reads what the bytes hold into values; a missing or unreadable line stops reading and keeps the rest.
// Returns the number of lines taken.
int parse_state_file(QByteArrayView bytes, StateFileValues& values);

} // namespace zel

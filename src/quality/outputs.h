// The evaluation's text outputs: the terminal table, JSON for scripts and the AQDEF transfer file.
#pragma once
#include "quality/evaluation.h"

#include <QByteArray>
#include <QString>

namespace zel::quality {

// German labels, one column per channel, numbers with a point.
QString table_text(const Evaluation& e);
QByteArray json_text(const Evaluation& e);

// AQDEF field separators of a value line: between the fields of one characteristic, and between characteristics.
constexpr char kAqdefFieldSeparator = '\x14';
constexpr char kAqdefCharacteristicSeparator = '\x0f';
// K-field attribute of a tick that carries no measurement (a "----" sample, or a channel whose run is shorter).
constexpr int kAqdefNoMeasurement = 255;
// Windows-1252, CR LF: part and characteristic fields as K-lines, then one value line per tick with a portion
// per characteristic (value, attribute, date/time, event, batch, nest, inspector).
QByteArray dfq_bytes(const Evaluation& e);

} // namespace zel::quality

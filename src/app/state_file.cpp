// The state file vmw.vmc: its fixed line format, reading it line by line and writing it safely.
#include "app/state_file.h"

#include "platform/file_reader.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/textutil.h"

#include <QFile>

#include <array>
#include <charconv>
#include <cmath>

namespace zel {

QString format_state_real(double value) {
    if (std::isnan(value)) return QStringLiteral("Nan").rightJustified(23);
    if (std::isinf(value)) return (value < 0 ? QStringLiteral("-Inf") : QStringLiteral("+Inf")).rightJustified(23);
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, 14);
    if (ec != std::errc()) return QString(23, u' ');
    // to_chars gives "e" and at least two exponent digits; the file wants "E" and exactly four.
    const QString text = QString::fromLatin1(buf.data(), end - buf.data());
    const qsizetype e = text.indexOf(u'e');
    const QString mantissa = text.left(e);
    const QChar sign = text[e + 1];
    const QString digits = text.mid(e + 2).rightJustified(4, u'0');
    return (mantissa + u'E' + sign + digits).rightJustified(23);
}

QByteArray state_file_bytes(const StateFileValues& v) {
    QStringList lines;
    for (int c = 1; c <= kChannels; ++c) {
        lines << format_state_real(v.limits.lower_limit[c]) << format_state_real(v.limits.upper_limit[c])
              << QString::number(v.channel_enabled[c]);
    }
    lines << v.state_note << QString::number(v.interval);
    return encode_lines(lines);
}

namespace {

// The first word of a line, as a number reader that skips leading blanks sees it.
QStringView first_word(const QString& line) {
    QStringView v = QStringView(line).trimmed();
    qsizetype end = 0;
    while (end < v.size() && !v[end].isSpace())
        ++end;
    return v.first(end);
}

} // namespace

int parse_state_file(QByteArrayView bytes, StateFileValues& v) {
    const QStringList lines = decode_lines(bytes);
    int taken = 0;
    // Each line stands alone: one that is missing or holds no number leaves its value as it was and costs
    // nothing else, so one damaged line does not lose the limits after it to the next save.
    auto take = [&](int index, auto convert, auto& out) {
        if (index >= lines.size()) return;
        const auto value = convert(first_word(lines[index]));
        if (!value) return;
        out = *value;
        ++taken;
    };
    // This file's own writer gives 1.79769313486232E+0308 for the largest real; it must read back.
    auto real = [](QStringView t) { return text_to_real(t, RealOverflow::saturate); };
    for (int c = 1; c <= kChannels; ++c) {
        const int base = 3 * (c - 1);
        take(base, real, v.limits.lower_limit[c]);
        take(base + 1, real, v.limits.upper_limit[c]);
        take(
            base + 2, [](QStringView t) { return text_to_int(t); }, v.channel_enabled[c]);
    }
    if (lines.size() > 24) {
        v.state_note = lines[24];
        ++taken;
    }
    take(
        25, [](QStringView t) { return text_to_int(t); }, v.interval);
    return taken;
}

QString state_file_path() {
    return resolve_path(QString::fromLatin1(kStateFileName));
}

bool read_state_file(StateFileValues& values) {
    // Read once at start: a run killed while writing the state file left its temporary file beside it.
    remove_temp_leftovers(state_file_path());
    const auto bytes = read_file_bytes(state_file_path(), ReadLimits::state_bytes);
    if (!bytes) return false;
    parse_state_file(*bytes, values);
    return true;
}

QString write_state_file(const StateFileValues& values) {
    return write_file_atomic(state_file_path(), state_file_bytes(values));
}

} // namespace zel

#include "app/state_file.h"

#include "platform/textfile.h"
#include "ui/textutil.h"

#include <cmath>
#include <cstdio>

namespace zel {

QString format_state_real(double value) {
    if (std::isnan(value)) return QStringLiteral("Nan").rightJustified(23);
    if (std::isinf(value)) return (value < 0 ? QStringLiteral("-Inf") : QStringLiteral("+Inf")).rightJustified(23);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", value);
    // printf gives at least two exponent digits; the file wants exactly four.
    QString text = QString::fromLatin1(buf);
    const qsizetype e = text.indexOf(u'E');
    const QString mantissa = text.left(e);
    const QChar sign = text[e + 1];
    const QString digits = text.mid(e + 2).rightJustified(4, u'0');
    text = mantissa + u'E' + sign + digits;
    return text.rightJustified(23);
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
    // Converts the first word of a line; false when the line is missing or holds no such number.
    auto take = [&](int index, auto convert, auto& out) {
        if (index >= lines.size()) return false;
        const auto value = convert(first_word(lines[index]));
        if (value) out = *value;
        return value.has_value();
    };
    auto real_at = [&](int index, double& out) { return take(index, text_to_real, out); };
    auto int_at = [&](int index, int& out) { return take(index, text_to_int, out); };
    for (int c = 1; c <= kChannels; ++c) {
        const int base = 3 * (c - 1);
        int flag = 0;
        if (!real_at(base, v.limits.lower_limit[c])) return taken;
        ++taken;
        if (!real_at(base + 1, v.limits.upper_limit[c])) return taken;
        ++taken;
        if (!int_at(base + 2, flag)) return taken;
        v.channel_enabled[c] = static_cast<uint8_t>(flag);
        ++taken;
    }
    if (lines.size() <= 24) return taken;
    v.state_note = lines[24];
    ++taken;
    if (!int_at(25, v.interval)) return taken;
    return ++taken;
}

} // namespace zel

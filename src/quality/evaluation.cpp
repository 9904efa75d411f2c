// One evaluation: the chosen recordings of the chosen channels with their figures, ready for every output.
#include "quality/evaluation.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <cmath>

namespace zel::quality {

// Gives "-" for NaN and infinities, and otherwise the number with exactly `decimals` places. When
// the text does not fit the 400-byte buffer, it falls back to shortest().
QString fixed(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("-");
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return shortest(value);
    QString s = QString::fromLatin1(buf.data(), r.ptr - buf.data());
    // A negative value that rounds to zero, such as -0.0001 with three places, prints as "-0.000".
    // That text has six characters, four zeros and no digit 1 to 9, so the sign is dropped.
    if (s.startsWith(QLatin1Char('-')) && s.count(QLatin1Char('0')) + 2 >= s.size() &&
        s.indexOf(QRegularExpression(QStringLiteral("[1-9]"))) < 0)
        s.remove(0, 1); // no "-0.000"
    return s;
}

QString shortest(double value) {
    if (!std::isfinite(value)) return QStringLiteral("-");
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return QString::fromLatin1(buf.data(), r.ptr - buf.data());
}

void append_sample(QByteArray& out, double value, int decimals) {
    std::array<char, 400> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) {
        double back = 0;
        const auto p = std::from_chars(buf.data(), r.ptr, back);
        // Example: 1.5 with three places gives "1.500", which reads back as 1.5 and is kept. A
        // value whose three-place text reads back as a different number is written in its shortest
        // exact form instead.
        if (p.ec == std::errc() && back == value) {
            out.append(buf.data(), r.ptr - buf.data());
            return;
        }
    }
    out += shortest(value).toLatin1();
}

} // namespace zel::quality

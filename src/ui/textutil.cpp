// Text and number utilities: numbers always with a point, whatever the process locale.
#include "ui/textutil.h"

#include "platform/inifile.h"

#include <QLocale>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace zel {

int read_int_hex(const IniFile& ini, QStringView section, QStringView key, int def) {
    return ini.integer(section, key, def);
}

QStringList read_section_keys(const IniFile& ini, QStringView section) {
    return ini.keys(section);
}

QString normalise_decimal(QString text) {
    // Every comma becomes a point, then a leading point gets a zero: ",5" gives 0.5, but "-,5"
    // gives -.5 because it starts with the sign.
    text.replace(u',', u'.');
    if (text.startsWith(u'.')) text.prepend(u'0');
    return text;
}

namespace {

bool is_line_control(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString single_line_text(QString text) {
    // Each character is replaced one for one, so the length and the positions of the other
    // characters stay the same.
    for (QChar& c : text)
        if (is_line_control(c)) c = u' ';
    return text;
}

bool has_line_controls(QStringView text) {
    return std::any_of(text.begin(), text.end(), is_line_control);
}

QString remove_blanks(QString text) {
    text.remove(u' ');
    return text;
}

QString clean_number_text(const QString& text) {
    // Commas are normalised before blanks are removed: "1 234,5" gives 1234.5, while " ,5" gives
    // .5 because the blank still leads when the zero is checked.
    return remove_blanks(normalise_decimal(text));
}

std::optional<double> text_to_real(QStringView text, RealOverflow overflow) {
    // Accepts only an optional sign, digits, an optional point with at least one digit after it,
    // and an optional exponent, with nothing else: ".5" passes, while "5.", " 5" and "1e" fail.
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    const bool negative = i < n && text[i] == u'-';
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    // Decimal exponent of the first significant digit, without the written exponent: tells an overflow
    // from an underflow when the conversion reports the value out of range.
    long long magnitude = 0;
    bool significant = false;
    bool digits = false;
    // In "0.00123e-400" the two leading fractional zeros count -2 and the exponent -400, giving
    // -402, an underflow; "123e400" gives 3 + 400 = 403, an overflow.
    while (digit(i)) {
        significant = significant || text[i] != u'0';
        if (significant) ++magnitude;
        ++i, digits = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        bool frac = false;
        while (digit(i)) {
            if (!significant && text[i] == u'0') --magnitude;
            significant = significant || text[i] != u'0';
            ++i, frac = true;
        }
        if (!frac) return std::nullopt; // "5." and "." fail
        digits = true;
    }
    if (!digits) return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        const qsizetype exp_start = i + 1;
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        if (!digit(i)) return std::nullopt;
        while (digit(i))
            ++i;
        // Capped far beyond any number of digits a text can hold, so it still outweighs them.
        const QByteArray exp = text.sliced(exp_start, i - exp_start).toLatin1();
        long long e = 0;
        const char* p = exp.constData() + (exp.startsWith('+') || exp.startsWith('-') ? 1 : 0);
        // Summing stops once e reaches 1e14, so e * 10 stays within long long however long the
        // written exponent is.
        for (; p < exp.constData() + exp.size() && e < 100'000'000'000'000; ++p)
            e = e * 10 + (*p - '0');
        magnitude += exp.startsWith('-') ? -e : e;
    }
    if (i != n) return std::nullopt;
    // from_chars reads the C locale's form whatever the process locale; it takes no '+'.
    QByteArray ascii = text.toLatin1();
    if (ascii.startsWith('+')) ascii.remove(0, 1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), v);
    if (ec == std::errc::result_out_of_range) {
        if (magnitude <= 0) return negative ? -0.0 : 0.0; // underflow: as near to zero as a real gets
        // Overflow either fails or, with saturate, gives the largest finite double with the text's
        // sign.
        if (overflow == RealOverflow::fail) return std::nullopt;
        const double max = std::numeric_limits<double>::max();
        return negative ? -max : max;
    }
    if (ec != std::errc() || end != ascii.constData() + ascii.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

double leading_number(const QString& text) {
    // Returns the longest number at the start of the cleaned text, or 0 when there is none: "3,5
    // kg" gives 3.5, "5.x" gives 5, "1e" gives 1, "abc" and "-" give 0, and "1e999" saturates to
    // the largest double.
    const QString clean = clean_number_text(text);
    const qsizetype n = clean.size();
    auto digit = [&](qsizetype k) { return k < n && clean[k] >= u'0' && clean[k] <= u'9'; };
    qsizetype i = 0;
    if (i < n && (clean[i] == u'+' || clean[i] == u'-')) ++i;
    const qsizetype mantissa = i;
    while (digit(i))
        ++i;
    // A point counts only with a digit after it: "5." is the number 5.
    if (i < n && clean[i] == u'.' && digit(i + 1)) {
        ++i;
        while (digit(i))
            ++i;
    }
    if (i == mantissa) return 0.0;
    if (i < n && (clean[i] == u'e' || clean[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < n && (clean[e] == u'+' || clean[e] == u'-')) ++e;
        // An exponent is taken only when a digit follows; otherwise the mantissa stands alone.
        if (digit(e)) {
            while (digit(e))
                ++e;
            i = e;
        }
    }
    return text_to_real(QStringView(clean).left(i), RealOverflow::saturate).value_or(0.0);
}

std::optional<int> text_to_int(QStringView text) {
    // QStringView's conversion always works in the C locale.
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    // The range is checked here, so 2147483648 gives nullopt rather than a wrapped int.
    if (!ok || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
}

namespace {
constexpr qsizetype kNumberChars = 20;
} // namespace

QString format_exponent(int decimals, double value) {
    std::array<char, 64> buf{};
    auto write = [&](int digits) {
        const auto [end, ec] =
            std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, digits);
        return ec == std::errc() ? QByteArray(buf.data(), end - buf.data()).toUpper() : QByteArray();
    };
    auto finite = [](const QByteArray& text) {
        double v = 0.0;
        const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), v);
        return ec == std::errc() && std::isfinite(v);
    };
    // Digits after the point are capped at 16 and dropped one by one until the text is at most 20
    // characters: the largest double with 16 digits reads 1.7976931348623157E+308, 23 characters,
    // and comes down to 13 digits.
    int digits = std::clamp(decimals, 0, 16);
    QByteArray text = write(digits);
    while (digits > 0 && text.size() > kNumberChars)
        text = write(--digits);
    // Rounding can push the text past the largest double: with 0 digits it reads 2E+308, which
    // does not read back, so digits are added while the text still fits in 20 characters.
    while (std::isfinite(value) && !finite(text) && digits < 16) {
        const QByteArray longer = write(++digits);
        if (longer.size() > kNumberChars) break;
        text = longer;
    }
    return QString::fromLatin1(text);
}

QString format_number(int width, int decimals, double value) {
    decimals = std::clamp(decimals, 0, 255);
    // 309 integer digits, a sign, a point and 255 decimals at most.
    std::array<char, 600> buf{};
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    QString text = ec == std::errc() ? QString::fromLatin1(buf.data(), end - buf.data()) : QString();
    if (text.size() > kNumberChars) {
        // Cutting decimals keeps the value; cutting integer digits, or all decimals down to a bare point, would
        // not.
        const qsizetype point = text.indexOf(u'.');
        // 1234.5 with 20 decimals is 25 characters with the point at 4, so it is cut to its first
        // 20, dropping decimals without rounding; 1e20 with no decimals has 21 digits and no
        // point, so it goes to exponent form as 1E+20.
        const bool keeps_a_decimal = point >= 0 && point <= kNumberChars - 2;
        text = keeps_a_decimal ? text.left(kNumberChars) : format_exponent(decimals, value);
    }
    return pad_right(std::move(text), width);
}

QString pad_right(QString text, int width) {
    // A text that is already width long or longer, or any width of 0 or less, is returned
    // unchanged; nothing is cut.
    if (text.size() < width) text += QString(width - text.size(), u' ');
    return text;
}

QString date_text(const QDateTime& now) {
    // The benches run German regional settings; the date must not change with the process locale.
    const QChar sep = u'.';
    const QDate d = now.date();
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    // left(10) caps the text at the length of the two-digit day and month and the four-digit year
    // with their points.
    return (two(d.day()) + sep + two(d.month()) + sep + QString::number(d.year()).rightJustified(4, u'0')).left(10);
}

QString time_text_long(const QDateTime& now) {
    return now.time().toString(QStringLiteral("HH:mm:ss")).left(8);
}

QString time_text_short(const QDateTime& now) {
    return time_text_long(now).left(5);
}

QString time_code(const QDateTime& now) {
    const QDate d = now.date();
    const QTime t = now.time();
    // Values above 25 are reduced by 25 until they are at most 25, then 0 to 25 map to A to Z:
    // minute 30 gives 5, which is F, and second 59 plus one gives 60, then 35, then 10, which is
    // K.
    auto letter = [](int n) {
        while (n > 25)
            n -= 25;
        return QChar(u'A' + n);
    };
    QString code;
    for (int n :
         {d.year() / 100, d.year() - 1980, d.month(), d.day(), t.hour(), t.minute(), t.second(), t.second() + 1})
        code += letter(n);
    return code;
}

void clear_grid_cells(QTableWidget& grid, int fixed_rows, int fixed_cols) {
    // Cells before fixed_rows and fixed_cols are kept; a cell without an item is skipped, so no
    // items are created, and existing items keep everything but their text.
    for (int r = fixed_rows; r < grid.rowCount(); ++r)
        for (int c = fixed_cols; c < grid.columnCount(); ++c)
            if (QTableWidgetItem* item = grid.item(r, c)) item->setText(QString());
}

} // namespace zel

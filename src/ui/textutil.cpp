#include "ui/textutil.h"

#include "platform/inifile.h"

#include <QLocale>
#include <QTableWidget>

#include <cmath>
#include <cstdio>

namespace zel {

int read_int_hex(const IniFile& ini, QStringView section, QStringView key, int def) {
    return ini.integer(section, key, def);
}

QStringList read_section_keys(const IniFile& ini, QStringView section) {
    return ini.keys(section);
}

QString normalise_decimal(QString text) {
    text.replace(u',', u'.');
    if (text.startsWith(u'.')) text.prepend(u'0');
    return text;
}

QString remove_blanks(QString text) {
    text.remove(u' ');
    return text;
}

QString clean_number_text(const QString& text) {
    return remove_blanks(normalise_decimal(text));
}

std::optional<double> text_to_real(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    bool digits = false;
    while (digit(i))
        ++i, digits = true;
    if (i < n && text[i] == u'.') {
        ++i;
        bool frac = false;
        while (digit(i))
            ++i, frac = true;
        if (!frac) return std::nullopt; // "5." and "." fail
        digits = true;
    }
    if (!digits) return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
        if (!digit(i)) return std::nullopt;
        while (digit(i))
            ++i;
    }
    if (i != n) return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    const double v = std::strtod(ascii.constData(), nullptr);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> text_to_int(QStringView text) {
    bool ok = false;
    const long long v = text.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<int>(v);
}

QString format_number(int width, int decimals, double value) {
    decimals = std::clamp(decimals, 0, 255);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    QString text = QString::fromLatin1(buf).left(20);
    return pad_right(std::move(text), width);
}

QString pad_right(QString text, int width) {
    if (text.size() < width) text += QString(width - text.size(), u' ');
    return text;
}

namespace {

QChar date_separator() {
    const QString fmt = QLocale::system().dateFormat(QLocale::ShortFormat);
    for (const QChar c : fmt)
        if (!c.isLetter() && c != u' ') return c;
    return u'/';
}

} // namespace

QString date_text(const QDateTime& now) {
    const QChar sep = date_separator();
    const QDate d = now.date();
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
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
    for (int r = fixed_rows; r < grid.rowCount(); ++r)
        for (int c = fixed_cols; c < grid.columnCount(); ++c)
            if (QTableWidgetItem* item = grid.item(r, c)) item->setText(QString());
}

} // namespace zel

// The evaluation's text outputs: the terminal table, JSON for scripts and the AQDEF transfer file.
#include "quality/outputs.h"

#include "platform/cp1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zel::quality {

namespace {

// An absent value prints as "-", the same as a non-finite one in fixed().
QString opt_fixed(const std::optional<double>& v, int decimals) {
    return v ? fixed(*v, decimals) : QStringLiteral("-");
}

// A share of 0.0125 prints as "1.25 %".
QString percent(double share) {
    return fixed(share * 100.0, 2) + QStringLiteral(" %");
}

// One table line: its label, plus a function that yields the cell for a given channel. table_text
// calls the function twice per cell, once to measure and once to print.
struct Row {
    QString label;
    std::function<QString(const ChannelReport&)> cell;
};

// The lambdas that capture by reference hold on to e, so the rows may be used only while e exists.
// Example: decimals 3 prints the mean, spreads and chart limits with 5 places, minimum, maximum
// and range with 3, and the capability indices with 2.
std::vector<Row> table_rows(const Evaluation& e) {
    const int d = e.decimals + 2; // figures get two places more than the samples
    return {
        {QStringLiteral("Merkmal"), [](const ChannelReport& c) { return c.characteristic; }},
        {QStringLiteral("Anzahl Werte n"), [](const ChannelReport& c) { return QString::number(c.figures.n); }},
        {QStringLiteral("übersprungen (keine Zahl)"),
         [](const ChannelReport& c) { return QString::number(c.figures.skipped); }},
        {QStringLiteral("Mittelwert"),
         [=](const ChannelReport& c) { return c.figures.n ? fixed(c.figures.mean, d) : "-"; }},
        {QStringLiteral("Standardabweichung s"),
         [=](const ChannelReport& c) { return c.figures.n > 1 ? fixed(c.figures.sd, d) : "-"; }},
        {QStringLiteral("Sigma innerhalb (R/d2)"),
         [=](const ChannelReport& c) { return opt_fixed(c.figures.sigma_within, d); }},
        {QStringLiteral("Minimum"),
         [&](const ChannelReport& c) { return c.figures.n ? fixed(c.figures.min, e.decimals) : "-"; }},
        {QStringLiteral("Maximum"),
         [&](const ChannelReport& c) { return c.figures.n ? fixed(c.figures.max, e.decimals) : "-"; }},
        {QStringLiteral("Spannweite"),
         [&](const ChannelReport& c) { return c.figures.n ? fixed(c.figures.range, e.decimals) : "-"; }},
        {QStringLiteral("UGW (untere Grenze)"), [](const ChannelReport& c) { return c.lsl ? shortest(*c.lsl) : "-"; }},
        {QStringLiteral("OGW (obere Grenze)"), [](const ChannelReport& c) { return c.usl ? shortest(*c.usl) : "-"; }},
        {QStringLiteral("Cp"), [](const ChannelReport& c) { return opt_fixed(c.figures.cp, 2); }},
        {QStringLiteral("Cpk"), [](const ChannelReport& c) { return opt_fixed(c.figures.cpk, 2); }},
        {QStringLiteral("Pp"), [](const ChannelReport& c) { return opt_fixed(c.figures.pp, 2); }},
        {QStringLiteral("Ppk"), [](const ChannelReport& c) { return opt_fixed(c.figures.ppk, 2); }},
        {QStringLiteral("außerhalb UGW/OGW"),
         [](const ChannelReport& c) {
             // The share is shown only when there are values, since compute_figures fills it only
             // then.
             return c.figures.n
                        ? QString::number(c.figures.outside) + QStringLiteral(" = ") + percent(c.figures.share_outside)
                        : QStringLiteral("-");
         }},
        {QStringLiteral("Untergruppen"),
         [](const ChannelReport& c) {
             // Counts only complete subgroups of the chosen size; values left over at the end of a
             // run are not included.
             return QString::number(c.figures.subgroups.size()) + QStringLiteral(" x ") +
                    QString::number(c.figures.subgroup_size);
         }},
        {QStringLiteral("x-quer-Karte OEG"),
         [=](const ChannelReport& c) { return c.figures.xbar ? fixed(c.figures.xbar->upper, d) : "-"; }},
        {QStringLiteral("x-quer-Karte Mittellinie"),
         [=](const ChannelReport& c) { return c.figures.xbar ? fixed(c.figures.xbar->center, d) : "-"; }},
        {QStringLiteral("x-quer-Karte UEG"),
         [=](const ChannelReport& c) { return c.figures.xbar ? fixed(c.figures.xbar->lower, d) : "-"; }},
        {QStringLiteral("R-Karte OEG"),
         [=](const ChannelReport& c) { return c.figures.r ? fixed(c.figures.r->upper, d) : "-"; }},
        {QStringLiteral("R-Karte Mittellinie"),
         [=](const ChannelReport& c) { return c.figures.r ? fixed(c.figures.r->center, d) : "-"; }},
        {QStringLiteral("R-Karte UEG"),
         [=](const ChannelReport& c) { return c.figures.r ? fixed(c.figures.r->lower, d) : "-"; }},
        {QStringLiteral("Punkte außerhalb x-quer / R"),
         [](const ChannelReport& c) {
             // Counts the subgroups whose mean or range lies strictly outside its chart's limits.
             return QString::number(c.figures.xbar_beyond) + QStringLiteral(" / ") +
                    QString::number(c.figures.r_beyond);
         }},
    };
}

// JSON has no NaN or infinity, so these become null, as do absent values.
QJsonValue json_number(std::optional<double> v) {
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue json_limits(const std::optional<ControlLimits>& l) {
    if (!l) return QJsonValue(QJsonValue::Null);
    return QJsonObject{{"oeg", l->upper}, {"mitte", l->center}, {"ueg", l->lower}};
}

// Text fields of a value line must not carry the separators or a line break.
QString field_text(QString s) {
    // Every character below 0x20 becomes a space, which covers both value-line separators as well
    // as CR and LF.
    for (QChar& ch : s)
        if (ch.unicode() < 0x20) ch = QLatin1Char(' ');
    return s;
}

} // namespace

QString table_text(const Evaluation& e) {
    QString out;
    // The interval is held in tenths of a second, so 10 prints as "1.0 s".
    out += QStringLiteral("Quelle: %1   %2   Intervall: %3 s   Untergruppe: %4\n")
               .arg(e.source, e.recording_label, fixed(e.interval / 10.0, 1))
               .arg(e.subgroup_size);
    if (!e.part_number.isEmpty() || !e.part_name.isEmpty())
        out += QStringLiteral("Teil: %1 %2\n").arg(e.part_number, e.part_name).trimmed() + QLatin1Char('\n');
    // Inspector, batch and start come from the first run of the first channel only, and the start
    // appears only when that run has one.
    if (!e.channels.empty() && !e.channels.front().runs.empty()) {
        const Run& r = e.channels.front().runs.front();
        out += QStringLiteral("Prüfer: %1   Charge: %2").arg(r.inspector, r.batch);
        if (r.start) out += QStringLiteral("   Beginn: %1 %2").arg(r.date_text, r.time_text);
        out += QLatin1Char('\n');
    }
    if (e.start_on_change)
        out += QStringLiteral("Start bei Änderung: die Zeit des ersten Werts ist der Beginn der Änderung.\n");
    const std::vector<Row> rows = table_rows(e);
    // Widths are in UTF-16 code units. The label column fits the longest label, and each channel
    // column fits its "Kanal N" heading and all of its cells, right-justified after two spaces.
    int label_w = 0;
    for (const Row& r : rows)
        label_w = std::max(label_w, static_cast<int>(r.label.size()));
    std::vector<int> col_w;
    for (const ChannelReport& c : e.channels) {
        int w = static_cast<int>(QStringLiteral("Kanal %1").arg(c.channel).size());
        for (const Row& r : rows)
            w = std::max(w, static_cast<int>(r.cell(c).size()));
        col_w.push_back(w);
    }
    out += QLatin1Char('\n') + QString().leftJustified(label_w);
    for (std::size_t i = 0; i < e.channels.size(); ++i)
        out += QStringLiteral("  ") + QStringLiteral("Kanal %1").arg(e.channels[i].channel).rightJustified(col_w[i]);
    out += QLatin1Char('\n');
    for (const Row& r : rows) {
        out += r.label.leftJustified(label_w);
        for (std::size_t i = 0; i < e.channels.size(); ++i)
            out += QStringLiteral("  ") + r.cell(e.channels[i]).rightJustified(col_w[i]);
        out += QLatin1Char('\n');
    }
    return out;
}

QByteArray json_text(const Evaluation& e) {
    QJsonArray channels;
    for (const ChannelReport& c : e.channels) {
        const Figures& f = c.figures;
        QJsonArray runs;
        for (const Run& r : c.runs)
            runs.append(QJsonObject{{"pruefer", r.inspector},
                                    {"charge", r.batch},
                                    {"datum", r.date_text},
                                    {"uhrzeit", r.time_text},
                                    {"werte", static_cast<qint64>(r.samples.size())}});
        // Figures that need values are null when n is 0, and the standard deviation is also null
        // when n is 1, matching the "-" cells of the table.
        channels.append(QJsonObject{
            {"kanal", c.channel},
            {"datei", c.file},
            {"merkmal", c.characteristic},
            {"aufzeichnungen", runs},
            {"n", f.n},
            {"uebersprungen", f.skipped},
            {"mittelwert", f.n ? QJsonValue(f.mean) : QJsonValue(QJsonValue::Null)},
            {"standardabweichung", f.n > 1 ? QJsonValue(f.sd) : QJsonValue(QJsonValue::Null)},
            {"sigma_innerhalb", json_number(f.sigma_within)},
            {"minimum", f.n ? QJsonValue(f.min) : QJsonValue(QJsonValue::Null)},
            {"maximum", f.n ? QJsonValue(f.max) : QJsonValue(QJsonValue::Null)},
            {"spannweite", f.n ? QJsonValue(f.range) : QJsonValue(QJsonValue::Null)},
            {"ugw", json_number(c.lsl)},
            {"ogw", json_number(c.usl)},
            {"cp", json_number(f.cp)},
            {"cpk", json_number(f.cpk)},
            {"pp", json_number(f.pp)},
            {"ppk", json_number(f.ppk)},
            {"ausserhalb", f.outside},
            {"anteil_ausserhalb", f.n ? QJsonValue(f.share_outside) : QJsonValue(QJsonValue::Null)},
            {"untergruppen", static_cast<qint64>(f.subgroups.size())},
            {"untergruppe_n", f.subgroup_size},
            {"rest_ohne_untergruppe", f.left_over},
            {"xquer_karte", json_limits(f.xbar)},
            {"r_karte", json_limits(f.r)},
            {"xquer_ausserhalb", f.xbar_beyond},
            {"r_ausserhalb", f.r_beyond},
        });
    }
    QJsonObject root{{"quelle", e.source},
                     {"gespeicherter_satz", e.saved_set},
                     {"aufzeichnung", e.recording_label},
                     {"intervall_s", e.interval / 10.0},
                     {"nachkommastellen", e.decimals},
                     {"start_bei_aenderung", e.start_on_change},
                     {"teilenummer", e.part_number},
                     {"teilebezeichnung", e.part_name},
                     {"kanaele", channels},
                     {"hinweise", QJsonArray::fromStringList(e.notices)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray dfq_bytes(const Evaluation& e) {
    QString head;
    // Each head line is the key, a space and the value, ended by CR LF.
    auto line = [&head](const QString& key, const QString& value) { head += key + QLatin1Char(' ') + value + "\r\n"; };
    const int count = static_cast<int>(e.channels.size());
    line(QStringLiteral("K0100"), QString::number(count));
    line(QStringLiteral("K1001"), field_text(e.part_number));
    line(QStringLiteral("K1002"), field_text(e.part_name));
    // Per-characteristic keys carry a 1-based "/i" suffix in channel order, which is also the
    // order of the portions in every value line. The limit lines appear only for limits that
    // exist.
    for (int i = 0; i < count; ++i) {
        const ChannelReport& c = e.channels[static_cast<std::size_t>(i)];
        const QString k = QStringLiteral("/%1").arg(i + 1);
        line(QStringLiteral("K2001") + k, QString::number(c.channel));
        line(QStringLiteral("K2002") + k, field_text(c.characteristic));
        line(QStringLiteral("K2022") + k, QString::number(e.decimals));
        if (c.lsl) line(QStringLiteral("K2110") + k, shortest(*c.lsl));
        if (c.usl) line(QStringLiteral("K2111") + k, shortest(*c.usl));
    }
    QByteArray out = to_cp1252(head);

    // One value line per tick of each recording; the recordings of all channels line up by their start.
    std::vector<RecordingKey> keys;
    // Collects each distinct recording key (date text, time text and start) in the order first met
    // across all channels. Each key becomes one block of value lines.
    for (const ChannelReport& c : e.channels)
        for (const Run& r : c.runs) {
            RecordingKey k{r.date_text, r.time_text, r.start};
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
        }
    const QByteArray no_measurement = QByteArray::number(kAqdefNoMeasurement);
    // A million ticks: the line is put together in bytes, and a tick's date and time are worked out from the
    // seconds since the start rather than formatted anew each time.
    for (const RecordingKey& key : keys) {
        struct Portion {
            const Run* run = nullptr;
            QByteArray batch, inspector;
        };
        std::vector<Portion> portions;
        std::size_t ticks = 0;
        const Run* any = nullptr;
        // For one key, every channel contributes a portion, with run left null when the channel
        // has no run with that key; where a channel has several, the last one wins. ticks is the
        // longest matching run, and any is the first matching run found.
        for (const ChannelReport& c : e.channels) {
            Portion p;
            for (const Run& r : c.runs)
                if (RecordingKey{r.date_text, r.time_text, r.start} == key) p.run = &r;
            if (p.run) {
                ticks = std::max(ticks, p.run->samples.size());
                if (!any) any = p.run;
            }
            portions.push_back(std::move(p));
        }
        // any is never null here, because every key came from some channel's run. It lends its
        // batch and inspector to channels that have no matching run.
        for (Portion& p : portions) {
            const Run* r = p.run ? p.run : any;
            p.batch = to_cp1252(field_text(r->batch));
            p.inspector = to_cp1252(field_text(r->inspector));
        }
        // Reserves about 40 bytes plus the sample places for each portion of each line.
        out.reserve(out.size() + static_cast<qsizetype>(ticks * portions.size() * (40 + e.decimals)));
        long long last_second = -1, last_day = -1;
        QByteArray date, time;
        for (std::size_t t = 0; t < ticks; ++t) {
            // When the key's first run has no start, the date/time field stays empty on every
            // line.
            if (any->start) {
                // The interval in tenths is divided down to whole seconds. With interval 5, ticks
                // 0 and 1 fall in second 0 and tick 2 in second 1, so the text is rebuilt only
                // when the second changes.
                const long long second = static_cast<long long>(t) * e.interval / 10;
                if (second != last_second) {
                    last_second = second;
                    const long long of_day = any->start->time().msecsSinceStartOfDay() / 1000 + second;
                    // Days are counted from the start's date, so a recording that passes midnight
                    // rolls over. A start at 23:59:58 with interval 10 gives 86401 seconds at tick
                    // 3, which is day 1 at 00:00:01.
                    if (of_day / 86400 != last_day) {
                        last_day = of_day / 86400;
                        date = any->start->date().addDays(last_day).toString(QStringLiteral("dd.MM.yyyy/")).toLatin1();
                    }
                    const long long s = of_day % 86400;
                    // Writes hh:mm:ss digit by digit. s = 45296 gives 1 and 2 from 45296/36000 and
                    // 45296/3600 % 10, then 3 and 4 from 75 % 6 and 754 % 10, then 5 and 6 from
                    // 56: 12:34:56.
                    const char hms[8] = {char('0' + s / 36000),   char('0' + s / 3600 % 10), ':',
                                         char('0' + s / 600 % 6), char('0' + s / 60 % 10),   ':',
                                         char('0' + s % 60 / 10), char('0' + s % 10)};
                    // The field is the date text, which ends in a slash, followed by these eight
                    // characters.
                    time = date;
                    time.append(hms, 8);
                }
            }
            // The portion fields, in order: value, attribute, date/time, an empty event, batch, an
            // empty nest, and inspector. Portions are joined by the characteristic separator.
            for (std::size_t i = 0; i < portions.size(); ++i) {
                if (i) out += kAqdefCharacteristicSeparator;
                const Run* r = portions[i].run;
                // A tick has a measurement only where this channel's run exists, reaches tick t
                // and holds a finite number. Otherwise the value stays empty and the attribute is
                // kAqdefNoMeasurement instead of 0.
                const bool has = r && t < r->samples.size() && std::isfinite(r->samples[t]);
                if (has) append_sample(out, r->samples[t], e.decimals);
                out += kAqdefFieldSeparator;
                out += has ? QByteArrayView("0") : QByteArrayView(no_measurement);
                out += kAqdefFieldSeparator;
                out += time;
                out += kAqdefFieldSeparator;
                out += kAqdefFieldSeparator;
                out += portions[i].batch;
                out += kAqdefFieldSeparator;
                out += kAqdefFieldSeparator;
                out += portions[i].inspector;
            }
            out += "\r\n";
        }
    }
    return out;
}

} // namespace zel::quality

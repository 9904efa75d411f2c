// Builds the published JSON by hand, so each sample carries its number exactly as the recording file has it.
#include "plantlink/messages.h"

#include <algorithm>

namespace zel {
namespace {

// Follows the JSON number grammar: an optional minus, then a lone 0 or digits that do not start
// with 0, then an optional fraction and an optional exponent, each needing at least one digit. It
// accepts only if the whole text was used up. So "0.123" and "-1E+5" pass, while "01", "1.", ".5",
// "+1" and "" fail.
bool is_json_number(QStringView t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && t[i] == u'-') ++i;
    if (!digit(i)) return false;
    // digit(i) above already checked that t[i] exists. A leading zero stands alone, so "007" stops
    // after the first 0 and then fails the end check.
    if (t[i] == u'0')
        ++i;
    else
        while (digit(i))
            ++i;
    if (i < n && t[i] == u'.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i))
            ++i;
    }
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        if (!digit(i)) return false;
        while (digit(i))
            ++i;
    }
    return i == n;
}

// Members keep the order of values and duplicates are not merged. The size test puts a comma
// before every member but the first. For example, {(1,"0.5"),(3,"x")} gives {"1":0.5,"3":null}.
QByteArray values_object(const ChannelNumbers& values) {
    QByteArray out = "{";
    for (const auto& [channel, text] : values) {
        if (out.size() > 1) out += ',';
        out += '"' + QByteArray::number(channel) + "\":" + json_number(text);
    }
    return out + '}';
}

} // namespace

// Converting to UTC first makes the text the same whatever zone the given time carries.
QByteArray utc_time_text(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

QByteArray json_string(const QString& text) {
    QByteArray out = "\"";
    for (const char ch : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += ch;
        }
    }
    return out + '"';
}

// The grammar check admits only ASCII characters, so the Latin-1 conversion loses nothing.
QByteArray json_number(const QString& text) {
    return is_json_number(text) ? text.toLatin1() : QByteArray("null");
}

QByteArray status_json(const QDateTime& time, bool online, const PlantStatus& s) {
    return "{\"time\":\"" + utc_time_text(time) + "\",\"online\":" + (online ? "true" : "false") +
           ",\"interface\":" + json_string(s.interface_name) + ",\"port\":" + json_string(s.port) +
           ",\"recording\":" + (s.recording ? "true" : "false") + ",\"base\":" + json_string(s.base) +
           ",\"inspector\":" + json_string(s.inspector) + ",\"batch\":" + json_string(s.batch) + '}';
}

QByteArray will_json(const QDateTime& time) {
    return "{\"time\":\"" + utc_time_text(time) + "\",\"online\":false}";
}

QByteArray sample_json(const QDateTime& time, long long tick, const ChannelNumbers& values,
                       const std::vector<int>& stale) {
    QByteArray out = "{\"time\":\"" + utc_time_text(time) + "\",\"tick\":" + QByteArray::number(tick) +
                     ",\"values\":" + values_object(values);
    // The array appears only when there are stale channels; stale {2,5} adds ,"stale":[2,5].
    if (!stale.empty()) {
        out += ",\"stale\":[";
        for (std::size_t i = 0; i < stale.size(); ++i)
            out += (i ? "," : "") + QByteArray::number(stale[i]);
        out += ']';
    }
    return out + '}';
}

QByteArray influx_lines(const QString& bench, const QDateTime& time, long long tick, const ChannelNumbers& values,
                        const std::vector<int>& stale) {
    // Tag values escape commas, blanks and equals signs; a line end cannot be escaped and becomes a blank.
    QByteArray tag;
    // Escapes on the UTF-8 bytes, so a tag character outside ASCII is copied unchanged.
    for (const char ch : bench.toUtf8()) {
        if (ch == ',' || ch == ' ' || ch == '=' || ch == '\\') tag += '\\';
        tag += (ch == '\n' || ch == '\r') ? ' ' : ch;
    }
    // Appending six zeros to the milliseconds gives nanoseconds without multiplying, so 1500 ms
    // becomes 1500000000.
    const QByteArray ns = QByteArray::number(time.toMSecsSinceEpoch()) + "000000";
    QByteArray out;
    for (const auto& [channel, text] : values) {
        const QByteArray number = json_number(text);
        // A channel without a number gets no line, because the line protocol has no null. If no
        // channel has a number, the result is empty.
        if (number == "null") continue;
        out += "zel08,bench=" + tag + ",channel=" + QByteArray::number(channel) + " value=" + number +
               ",tick=" + QByteArray::number(tick) + 'i';
        if (std::find(stale.begin(), stale.end(), channel) != stale.end()) out += ",stale=true";
        out += ' ' + ns + '\n';
    }
    return out;
}

QByteArray discovery_json(const QString& client_id, int channel, const QByteArray& state_topic,
                          const QByteArray& status_topic, const QString& unit) {
    // With client_id "zel08-pc" and channel 3, name is "zel08-pc Kanal 3" and unique_id is
    // "zel08-pc_channel3".
    const QString name = client_id + QStringLiteral(" Kanal %1").arg(channel);
    QByteArray out = "{\"name\":" + json_string(name) +
                     ",\"unique_id\":" + json_string(client_id + QStringLiteral("_channel%1").arg(channel)) +
                     ",\"state_topic\":" + json_string(QString::fromUtf8(state_topic)) +
                     ",\"value_template\":\"{{ value | float }}\",\"state_class\":\"measurement\"";
    if (!unit.isEmpty()) out += ",\"unit_of_measurement\":" + json_string(unit);
    // The availability template reads the boolean "online" from the status JSON that status_json
    // and will_json publish.
    out += ",\"availability_topic\":" + json_string(QString::fromUtf8(status_topic)) +
           ",\"availability_template\":\"{{ 'online' if value_json.online else 'offline' }}\"" +
           ",\"device\":{\"identifiers\":[" + json_string(client_id) + "],\"name\":" + json_string(client_id) +
           ",\"model\":\"ZEL08\"}}";
    return out;
}

QByteArray live_json(const QDateTime& time, const ChannelNumbers& values) {
    return "{\"time\":\"" + utc_time_text(time) + "\",\"values\":" + values_object(values) + '}';
}

QByteArray event_json(const QDateTime& time, const QString& event, const QString& text, long long count) {
    QByteArray out = "{\"time\":\"" + utc_time_text(time) + "\",\"event\":" + json_string(event);
    if (!text.isEmpty()) out += ",\"text\":" + json_string(text);
    // Only a negative count is left out, so a count of 0 is still published.
    if (count >= 0) out += ",\"count\":" + QByteArray::number(count);
    return out + '}';
}

} // namespace zel

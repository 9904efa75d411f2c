// The JSON texts the plant link publishes: status, sample, live and event.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace zel {

// What <prefix>/status tells besides the time and "online".
struct PlantStatus {
    QString interface_name;
    QString port;
    bool recording = false;
    QString base;
    QString inspector;
    QString batch;
    bool operator==(const PlantStatus&) const = default;
};

// Channel number and its number as text ("0.123"); a text that is no JSON number is published as null.
using ChannelNumbers = std::vector<std::pair<int, QString>>;

// "2026-12-13T06:40:51.123Z"
QByteArray utc_time_text(const QDateTime& time);
QByteArray json_string(const QString& text);
// The text itself when it is a JSON number, else "null".
QByteArray json_number(const QString& text);

QByteArray status_json(const QDateTime& time, bool online, const PlantStatus& status);
// The last will: all the broker can say once the recorder is gone.
QByteArray will_json(const QDateTime& time);
// stale: channels whose value repeats the display because no new reading came (cycle paused, interface gone);
// listed as "stale" only when there are any.
QByteArray sample_json(const QDateTime& time, long long tick, const ChannelNumbers& values,
                       const std::vector<int>& stale = {});
// InfluxDB line protocol, one line per channel with a number:
// zel08,bench=<bench>,channel=<n> value=<number>,tick=<tick>i[,stale=true] <time in ns>
QByteArray influx_lines(const QString& bench, const QDateTime& time, long long tick, const ChannelNumbers& values,
                        const std::vector<int>& stale = {});
// Home Assistant's discovery config of one channel: its value on state_topic, available while the status
// topic says online. unit is left out when empty.
QByteArray discovery_json(const QString& client_id, int channel, const QByteArray& state_topic,
                          const QByteArray& status_topic, const QString& unit);
QByteArray live_json(const QDateTime& time, const ChannelNumbers& values);
// text is left out when empty, count when negative.
QByteArray event_json(const QDateTime& time, const QString& event, const QString& text, long long count = -1);

} // namespace zel

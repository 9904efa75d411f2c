// The [MQTT] section of zel08.ini: where the plant link publishes and how it logs on.
#pragma once
#include "platform/per_channel.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zel {

class IniFile;

// How a sample goes out on <prefix>/sample.
enum class SampleFormat {
    json,  // {"time":…,"tick":…,"values":{…}}
    influx // one line of InfluxDB line protocol per channel, with the tick's own time
};

struct PlantLinkSettings {
    QString host;
    int port = 1883;
    QString topic; // prefix without a trailing '/'
    QString client_id;
    QString user;
    QString password; // from PASSWORD or the first line of PASSWORD_FILE; never shown anywhere
    bool tls = false;
    QString ca_file;   // empty: the system's certificate store
    QString cert_file; // client certificate for brokers that ask for one; empty: none
    QString key_file;  // its private key, never shown
    int qos = 1;
    SampleFormat format = SampleFormat::json;
    // Each sample and live value also as a bare number on <prefix>/channel/<n>.
    bool channel_topics = false;
    // Retained discovery configs under this prefix (Home Assistant's "homeassistant"); empty: none.
    QString discovery_prefix;
    PerChannel<QString> units; // unit per channel for the discovery configs; empty: none
    // Messages kept while the broker is away: an hour of samples at 0.1 s.
    int buffer_limit = 36000;
    // Messages handed to the client library before their acknowledgement; libmosquitto resends exactly
    // these after a reconnect, so they stay few.
    int max_in_flight = 10;
    int retry_min_s = 1;
    int retry_max_s = 30;
    int keepalive_s = 15;
    // A broker that takes the connection but never answers its log-on is given up after this long.
    int connect_timeout_s = 10;
};

struct PlantLinkConfig {
    bool enabled = false; // a HOST is set and nothing below is wrong
    PlantLinkSettings settings;
    QString error; // German text for the operator when the section is broken
};

// Reads [MQTT] like every other key (names without regard to case, defaults, flags on only for 1); values are
// taken as UTF-8 where they are valid UTF-8. Without HOST the link stays off and error is empty. machine is the
// host name and device the interface's serial device: the defaults of TOPIC and CLIENTID are made from both, so
// two recorders on one PC differ and each keeps its own across restarts.
PlantLinkConfig read_plant_link_config(const IniFile& ini, const QString& machine, const QString& device = {});

// The first line of a small regular file without its line end; nullopt for anything else (missing, a named
// pipe, a device, a directory, too large). Never blocks: a named pipe is refused, not waited on.
std::optional<QByteArray> read_secret_line(const QString& path);
// True when path names a regular file that can be opened for reading; never blocks.
bool is_readable_regular_file(const QString& path);

} // namespace zel

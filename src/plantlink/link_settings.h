// The [MQTT] section of zel08.ini: where the plant link publishes and how it logs on.
#pragma once
#include <QString>

namespace zel {

class IniFile;

struct PlantLinkSettings {
    QString host;
    int port = 1883;
    QString topic; // prefix without a trailing '/'
    QString client_id;
    QString user;
    QString password; // from PASSWORD or the first line of PASSWORD_FILE; never shown anywhere
    bool tls = false;
    QString ca_file; // empty: the system's certificate store
    int qos = 1;
    // Messages kept while the broker is away: an hour of samples at 0.1 s.
    int buffer_limit = 36000;
    // Messages handed to the client library before their acknowledgement; libmosquitto resends exactly
    // these after a reconnect, so they stay few.
    int max_in_flight = 10;
    int retry_min_s = 1;
    int retry_max_s = 30;
    int keepalive_s = 15;
};

struct PlantLinkConfig {
    bool enabled = false; // a HOST is set and nothing below is wrong
    PlantLinkSettings settings;
    QString error; // German text for the operator when the section is broken
};

// Reads [MQTT] like every other key (names without regard to case, defaults, flags on only for 1). Without
// HOST the link stays off and error is empty. machine is the host name the defaults of TOPIC and CLIENTID
// are made from.
PlantLinkConfig read_plant_link_config(const IniFile& ini, const QString& machine);

} // namespace zel

// Reads the plant link's section of zel08.ini and checks it before anything connects.
#include "plantlink/link_settings.h"

#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/textutil.h"

#include <QFile>

namespace zel {
namespace {

constexpr auto kSection = u"MQTT";

// Topic and client id defaults: the host name with anything a topic level or client id should not hold
// replaced.
QString machine_word(const QString& machine) {
    QString word;
    for (QChar ch : machine)
        word += (ch.isLetterOrNumber() || ch == u'-' || ch == u'_') ? ch : u'_';
    return word.isEmpty() ? QStringLiteral("bench") : word;
}

} // namespace

PlantLinkConfig read_plant_link_config(const IniFile& ini, const QString& machine) {
    PlantLinkConfig config;
    PlantLinkSettings& s = config.settings;
    s.host = ini.string(kSection, u"HOST", QString()).trimmed();
    if (s.host.isEmpty()) return config;

    s.tls = read_int_hex(ini, kSection, u"TLS", 0) == 1;
    const QString port_text = ini.string(kSection, u"PORT", s.tls ? QStringLiteral("8883") : QStringLiteral("1883"));
    const std::optional<long long> port = parse_int_hex(port_text);
    if (!port || *port < 1 || *port > 65535) {
        config.error = QStringLiteral("Ungültiger MQTT-Port %1").arg(port_text);
        return config;
    }
    s.port = static_cast<int>(*port);

    s.topic = ini.string(kSection, u"TOPIC", QString());
    if (s.topic.isEmpty()) s.topic = QStringLiteral("zel08/") + machine_word(machine);
    while (s.topic.endsWith(u'/'))
        s.topic.chop(1);
    if (s.topic.isEmpty() || s.topic.contains(u'+') || s.topic.contains(u'#') || s.topic.contains(QChar(0))) {
        config.error = QStringLiteral("Ungültiges MQTT-Thema \"%1\": +, # und leere Namen sind nicht erlaubt")
                           .arg(QString(s.topic).replace(QChar(0), u' '));
        return config;
    }

    s.client_id = ini.string(kSection, u"CLIENTID", QString());
    if (s.client_id.isEmpty()) s.client_id = QStringLiteral("zel08-") + machine_word(machine);
    s.user = ini.string(kSection, u"USER", QString());
    s.password = ini.string(kSection, u"PASSWORD", QString());
    const QString password_file = ini.string(kSection, u"PASSWORD_FILE", QString());
    if (!password_file.isEmpty()) {
        // The file wins over PASSWORD: it is the place a plant keeps secrets out of a shared ini.
        const QString path = resolve_path(password_file);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            config.error = cannot_open_text(password_file);
            return config;
        }
        QByteArray line = file.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        s.password = QString::fromUtf8(line);
    }

    s.ca_file = ini.string(kSection, u"CAFILE", QString());
    if (s.tls && !s.ca_file.isEmpty()) {
        const QString path = resolve_path(s.ca_file);
        if (!QFile(path).open(QIODevice::ReadOnly)) {
            config.error = cannot_open_text(s.ca_file);
            return config;
        }
        s.ca_file = path;
    }
    s.qos = read_int_hex(ini, kSection, u"QOS", 1) == 0 ? 0 : 1;
    config.enabled = true;
    return config;
}

} // namespace zel

// Reads the plant link's section of zel08.ini and checks it before anything connects.
#include "plantlink/link_settings.h"

#include "platform/cp1252.h"
#include "platform/file_reader.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/textutil.h"

#include <QFile>
#include <QFileInfo>

#include <mosquitto.h>

namespace zel {
namespace {

constexpr auto kSection = u"MQTT";
// The ini reader cuts values at 1023 characters: one that long may have been cut.
constexpr qsizetype kMaxText = IniFile::kMaxValue - 1;
// A password file's line may be a long token; MQTT carries at most 65535 bytes.
constexpr qsizetype kMaxSecretFile = 65535;

// Topic and client id defaults: the host name with anything a topic level or client id should not hold
// replaced.
QString machine_word(const QString& machine) {
    QString word;
    for (QChar ch : machine)
        word += (ch.isLetterOrNumber() || ch == u'-' || ch == u'_') ? ch : u'_';
    return word.isEmpty() ? QStringLiteral("bench") : word;
}

// The ini reader decodes Windows-1252; a value typed in UTF-8 is taken as UTF-8.
QString text(const IniFile& ini, QStringView key) {
    return from_utf8_or_cp1252(to_cp1252(ini.string(kSection, key, QString())));
}

bool has_control(const QString& s) {
    for (QChar ch : s)
        if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F)) return true;
    return false;
}

// What the operator sees of a refused text: control characters as '?', so the box shows where they are.
QString shown(QString s) {
    for (QChar& ch : s)
        if (ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F)) ch = u'?';
    return s;
}

bool valid_utf8(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return mosquitto_validate_utf8(bytes.constData(), static_cast<int>(bytes.size())) == MOSQ_ERR_SUCCESS;
}

QString too_long(const QString& what) {
    return QStringLiteral("%1 zu lang: höchstens %2 Zeichen").arg(what).arg(kMaxText);
}

} // namespace

std::optional<QByteArray> read_secret_line(const QString& path) {
    // Enough for the longest line allowed and its line end; a longer line is refused, not cut.
    const auto bytes = read_file_start(path, kMaxSecretFile + 3);
    if (!bytes) return std::nullopt;
    const qsizetype end = bytes->indexOf('\n');
    QByteArray line = end < 0 ? *bytes : bytes->left(end);
    if (line.endsWith('\r')) line.chop(1);
    if (line.size() > kMaxSecretFile) return std::nullopt;
    return line;
}

bool is_readable_regular_file(const QString& path) {
    QFile file;
    return open_regular_file(file, path);
}

PlantLinkConfig read_plant_link_config(const IniFile& ini, const QString& machine, const QString& device) {
    PlantLinkConfig config;
    PlantLinkSettings& s = config.settings;
    s.host = text(ini, u"HOST").trimmed();
    if (s.host.isEmpty()) return config;
    auto refuse = [&](const QString& error) {
        config.error = error;
        return config;
    };

    s.tls = read_int_hex(ini, kSection, u"TLS", 0) == 1;
    const QString port_text = ini.string(kSection, u"PORT", s.tls ? QStringLiteral("8883") : QStringLiteral("1883"));
    const std::optional<long long> port = parse_int_hex(port_text);
    if (!port || *port < 1 || *port > 65535) return refuse(QStringLiteral("Ungültiger MQTT-Port %1").arg(port_text));
    s.port = static_cast<int>(*port);

    // Two recorders on one PC differ by their port's device; each keeps its name across restarts.
    const QString device_word = QFileInfo(device).fileName();
    const QString own = machine_word(machine) + (device_word.isEmpty() ? QString() : u'-' + machine_word(device_word));
    s.topic = text(ini, u"TOPIC");
    if (s.topic.size() > kMaxText) return refuse(too_long(QStringLiteral("MQTT-Thema")));
    if (s.topic.isEmpty()) s.topic = QStringLiteral("zel08/") + own;
    while (s.topic.endsWith(u'/'))
        s.topic.chop(1);
    if (s.topic.isEmpty() || s.topic.contains(u'+') || s.topic.contains(u'#') || s.topic.contains(QChar(0)))
        return refuse(QStringLiteral("Ungültiges MQTT-Thema \"%1\": +, # und leere Namen sind nicht erlaubt")
                          .arg(QString(s.topic).replace(QChar(0), u' ')));
    // The library refuses such a topic at every publish, the will included: nothing would ever arrive.
    if (has_control(s.topic) || !valid_utf8(s.topic))
        return refuse(
            QStringLiteral("Ungültiges MQTT-Thema \"%1\": Steuerzeichen sind nicht erlaubt").arg(shown(s.topic)));

    s.client_id = text(ini, u"CLIENTID");
    if (s.client_id.size() > kMaxText) return refuse(too_long(QStringLiteral("MQTT-Client-ID")));
    if (s.client_id.isEmpty()) s.client_id = QStringLiteral("zel08-") + own;
    if (has_control(s.client_id) || !valid_utf8(s.client_id))
        return refuse(QStringLiteral("Ungültige MQTT-Client-ID \"%1\": Steuerzeichen sind nicht erlaubt")
                          .arg(shown(s.client_id)));
    s.user = text(ini, u"USER");
    if (s.user.size() > kMaxText) return refuse(too_long(QStringLiteral("MQTT-Benutzername")));
    s.password = text(ini, u"PASSWORD");
    if (s.password.size() > kMaxText) return refuse(too_long(QStringLiteral("MQTT-Passwort")));
    const QString password_file = text(ini, u"PASSWORD_FILE");
    if (!password_file.isEmpty()) {
        // The file wins over PASSWORD: it is the place a plant keeps secrets out of a shared ini.
        const std::optional<QByteArray> line = read_secret_line(resolve_path(password_file));
        if (!line) return refuse(cannot_open_text(password_file));
        s.password = QString::fromUtf8(*line);
    }

    auto tls_file = [&](QStringView key, QString& out) {
        const QString name = text(ini, key);
        if (name.isEmpty()) return true;
        const QString path = resolve_path(name);
        if (!is_readable_regular_file(path)) {
            config.error = cannot_open_text(name);
            return false;
        }
        out = path;
        return true;
    };
    if (s.tls) {
        if (!tls_file(u"CAFILE", s.ca_file) || !tls_file(u"CERTFILE", s.cert_file) || !tls_file(u"KEYFILE", s.key_file))
            return config;
        if (s.cert_file.isEmpty() != s.key_file.isEmpty())
            return refuse(QStringLiteral("MQTT: CERTFILE und KEYFILE gehören zusammen"));
    }

    const QString qos_text = ini.string(kSection, u"QOS", QStringLiteral("1"));
    const std::optional<long long> qos = parse_int_hex(qos_text);
    if (!qos || *qos < 0 || *qos > 2)
        return refuse(QStringLiteral("Ungültige MQTT-QoS %1: erlaubt sind 0, 1 und 2").arg(qos_text));
    s.qos = static_cast<int>(*qos);

    const QString format = text(ini, u"FORMAT").trimmed();
    if (format.compare(QStringLiteral("influx"), Qt::CaseInsensitive) == 0)
        s.format = SampleFormat::influx;
    else if (!format.isEmpty() && format.compare(QStringLiteral("json"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("Ungültiges MQTT-Format \"%1\": erlaubt sind json und influx").arg(shown(format)));
    s.channel_topics = read_int_hex(ini, kSection, u"CHANNEL_TOPICS", 0) == 1;
    if (read_int_hex(ini, kSection, u"DISCOVERY", 0) == 1) {
        s.discovery_prefix = text(ini, u"DISCOVERY_PREFIX");
        if (s.discovery_prefix.isEmpty()) s.discovery_prefix = QStringLiteral("homeassistant");
        while (s.discovery_prefix.endsWith(u'/'))
            s.discovery_prefix.chop(1);
        if (s.discovery_prefix.isEmpty() || s.discovery_prefix.contains(u'+') || s.discovery_prefix.contains(u'#') ||
            has_control(s.discovery_prefix) || !valid_utf8(s.discovery_prefix))
            return refuse(QStringLiteral("Ungültiges MQTT-Thema \"%1\": +, #, Steuerzeichen und leere Namen sind "
                                         "nicht erlaubt")
                              .arg(shown(s.discovery_prefix)));
        for (int c = 1; c <= kChannels; ++c)
            s.units[c] = text(ini, QStringLiteral("UNIT%1").arg(c));
    }
    config.enabled = true;
    return config;
}

} // namespace zel

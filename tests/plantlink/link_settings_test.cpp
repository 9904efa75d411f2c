// The [MQTT] section as read from zel08.ini, and the JSON texts the link publishes.
#include "plantlink/link_settings.h"
#include "plantlink/messages.h"
#include "platform/inifile.h"
#include "support/fixtures.h"
#include "ui/textutil.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zel;

namespace {

// One table row. The default values are the expected settings for a section that gives only HOST,
// so each row lists just what differs. Designated initializers have to keep the fields in
// declaration order.
struct SettingsCase {
    const char* name;
    // These lines are appended after a [Parameter] section, so the rows can also test what happens
    // when [MQTT] is missing.
    QByteArray section; // lines after the section header
    bool enabled;
    // For rows with enabled false and an empty error, the section counts as absent and disables
    // the link without complaint, as when HOST is missing or blank.
    QString error = {}; // the operator's text; empty when none
    // 1883 without TLS and 8883 with TLS=1. Hex is accepted (0x50 gives 80), while 0, 70000 and
    // non-numbers are rejected with the text shown.
    int port = 1883;
    // The default comes from the name "bench.7", read with the dot as an underscore, plus the
    // device. One trailing slash is dropped. Topics up to 1022 characters are taken; +, #, NUL,
    // control characters and empty levels are refused. A topic of only slashes is reported as "".
    // Bytes that are not UTF-8 are read as Windows-1252, and 0x81, which that code page leaves
    // undefined, appears as ? and is refused.
    QString topic = QStringLiteral("zel08/bench_7");
    // The default has the same suffix as the topic with a "zel08-" prefix, and control characters
    // are refused here too.
    QString client_id = QStringLiteral("zel08-bench_7");
    // PASSWORD_FILE wins over PASSWORD, and only the file's first line is used. The file name is
    // matched without regard to case, so pw.txt finds PW.TXT. A missing file or a named pipe
    // disables the link with an open error.
    QString password = {};
    // Only TLS=1 turns TLS on; TLS=2 is read as off without an error. CAFILE is matched without
    // regard to case, and CERTFILE without KEYFILE is an error.
    bool tls = false;
    // Only 0, 1 and 2 are accepted. The message quotes the text as written, so "once" appears in
    // it unchanged.
    int qos = 1;
    // The default topic and client ID take this path without /dev/ and without serial/by-id/, with
    // the colon turned into an underscore.
    QString device = {}; // the interface's serial device
    // FORMAT is read without regard to case, and only json and influx are accepted.
    SampleFormat format = SampleFormat::json;
    // DISCOVERY=1 turns on the default prefix "homeassistant". It stays empty otherwise.
    QString discovery_prefix = {};
    // Expected only when discovery is on; UNIT1 without DISCOVERY leaves it empty.
    QString unit1 = {};
};

class LinkSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(LinkSettings, ReadsTheSectionLikeEveryOtherKey) {
    const SettingsCase& c = GetParam();
    test::ScratchDir dir;
    dir.write(QStringLiteral("PW.TXT"), "from-file\r\nsecond line\r\n");
    dir.write(QStringLiteral("ca.crt"), "-----BEGIN CERTIFICATE-----\n");
    // A named pipe nobody writes to: reading it must not wait for a writer.
    ASSERT_EQ(::mkfifo(dir.file(QStringLiteral("pipe")).toLocal8Bit().constData(), 0600), 0);
    const IniFile ini = IniFile::parse("[Parameter]\r\nIFNAME=VX3K\r\n" + c.section);
    const PlantLinkConfig config = read_plant_link_config(ini, QStringLiteral("bench.7"), c.device);
    EXPECT_EQ(config.enabled, c.enabled);
    EXPECT_EQ(config.error, c.error);
    // Whatever goes wrong, the password stays out of the operator's text.
    EXPECT_FALSE(config.error.contains(QStringLiteral("topsecret")));
    EXPECT_FALSE(config.error.contains(QStringLiteral("from-file")));
    // A disabled config carries no settings worth checking.
    if (!c.enabled) return;
    const PlantLinkSettings& s = config.settings;
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.topic, c.topic);
    EXPECT_EQ(s.client_id, c.client_id);
    EXPECT_EQ(s.password, c.password);
    EXPECT_EQ(s.tls, c.tls);
    EXPECT_EQ(s.qos, c.qos);
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(s.discovery_prefix, c.discovery_prefix);
    // Index 1 is the UNIT1 key, the unit of channel 1.
    EXPECT_EQ(s.units[1], c.unit1);
}

const SettingsCase kSettingsCases[] = {
    {.name = "NoSection", .section = "", .enabled = false},
    {.name = "NoHost", .section = "[MQTT]\r\nPORT=1884\r\nTOPIC=a/b\r\n", .enabled = false},
    {.name = "BlankHost", .section = "[MQTT]\r\nHOST=  \r\n", .enabled = false},
    {.name = "Defaults", .section = "[MQTT]\r\nHOST=broker\r\n", .enabled = true},
    {.name = "NamesWithoutRegardToCase",
     .section = "[mqtt]\r\nhost = \"broker\"\r\nPort=0x50\r\nTopic=plant/b7/\r\nClientId=b7\r\n",
     .enabled = true,
     .port = 80,
     .topic = QStringLiteral("plant/b7"),
     .client_id = QStringLiteral("b7")},
    {.name = "TlsTakesItsOwnDefaultPort",
     .section = "[MQTT]\r\nHOST=broker\r\nTLS=1\r\n",
     .enabled = true,
     .port = 8883,
     .tls = true},
    {.name = "TlsOnlyForOne", .section = "[MQTT]\r\nHOST=broker\r\nTLS=2\r\n", .enabled = true},
    {.name = "QosZero", .section = "[MQTT]\r\nHOST=broker\r\nQOS=0\r\n", .enabled = true, .qos = 0},
    {.name = "QosTwo", .section = "[MQTT]\r\nHOST=broker\r\nQOS=2\r\n", .enabled = true, .qos = 2},
    {.name = "QosThree",
     .section = "[MQTT]\r\nHOST=broker\r\nQOS=3\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültige MQTT-QoS 3: erlaubt sind 0, 1 und 2")},
    {.name = "QosNoNumber",
     .section = "[MQTT]\r\nHOST=broker\r\nQOS=once\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültige MQTT-QoS once: erlaubt sind 0, 1 und 2")},
    {.name = "DefaultsNameThePortsDevice",
     .section = "[MQTT]\r\nHOST=broker\r\n",
     .enabled = true,
     .topic = QStringLiteral("zel08/bench_7-ttyUSB1"),
     .client_id = QStringLiteral("zel08-bench_7-ttyUSB1"),
     .device = QStringLiteral("/dev/ttyUSB1")},
    {.name = "DefaultsFromADeviceLinkName",
     .section = "[MQTT]\r\nHOST=broker\r\n",
     .enabled = true,
     .topic = QStringLiteral("zel08/bench_7-usb-FTDI_A50_if00"),
     .client_id = QStringLiteral("zel08-bench_7-usb-FTDI_A50_if00"),
     .device = QStringLiteral("/dev/serial/by-id/usb-FTDI_A50:if00")},
    {.name = "TopicInUtf8",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=plant/\xc3\xa4\r\n",
     .enabled = true,
     .topic = QStringLiteral("plant/ä")},
    {.name = "TopicInWindows1252",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=plant/\xe4\r\n",
     .enabled = true,
     .topic = QStringLiteral("plant/ä")},
    {.name = "TopicWithTab",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=plant/a\tb\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Thema \"plant/a?b\": Steuerzeichen sind nicht erlaubt")},
    {.name = "TopicWithAByteNoCodePageHas",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=plant/\x81\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Thema \"plant/?\": Steuerzeichen sind nicht erlaubt")},
    {.name = "ClientIdWithEscape",
     .section = "[MQTT]\r\nHOST=broker\r\nCLIENTID=b\x1b"
                "7\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültige MQTT-Client-ID \"b?7\": Steuerzeichen sind nicht erlaubt")},
    {.name = "TopicTooLong",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=" + QByteArray(1100, 't') + "\r\n",
     .enabled = false,
     .error = QStringLiteral("MQTT-Thema zu lang: höchstens 1022 Zeichen")},
    {.name = "TopicLongestTaken",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=" + QByteArray(1022, 't') + "\r\n",
     .enabled = true,
     .topic = QString(1022, u't')},
    {.name = "PasswordTooLong",
     .section = "[MQTT]\r\nHOST=broker\r\nPASSWORD=topsecret" + QByteArray(1100, 'x') + "\r\n",
     .enabled = false,
     .error = QStringLiteral("MQTT-Passwort zu lang: höchstens 1022 Zeichen")},
    {.name = "PasswordFileIsANamedPipe",
     .section = "[MQTT]\r\nHOST=broker\r\nPASSWORD_FILE=pipe\r\n",
     .enabled = false,
     .error = QStringLiteral("Kann Datei pipe nicht öffnen")},
    {.name = "CaFileIsANamedPipe",
     .section = "[MQTT]\r\nHOST=broker\r\nTLS=1\r\nCAFILE=pipe\r\n",
     .enabled = false,
     .error = QStringLiteral("Kann Datei pipe nicht öffnen")},
    {.name = "KeyFileIsANamedPipe",
     .section = "[MQTT]\r\nHOST=broker\r\nTLS=1\r\nCERTFILE=ca.crt\r\nKEYFILE=pipe\r\n",
     .enabled = false,
     .error = QStringLiteral("Kann Datei pipe nicht öffnen")},
    {.name = "CertificateWithoutKey",
     .section = "[MQTT]\r\nHOST=broker\r\nTLS=1\r\nCERTFILE=ca.crt\r\n",
     .enabled = false,
     .error = QStringLiteral("MQTT: CERTFILE und KEYFILE gehören zusammen")},
    {.name = "FormatInflux",
     .section = "[MQTT]\r\nHOST=broker\r\nFORMAT=Influx\r\n",
     .enabled = true,
     .format = SampleFormat::influx},
    {.name = "FormatUnknown",
     .section = "[MQTT]\r\nHOST=broker\r\nFORMAT=xml\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Format \"xml\": erlaubt sind json und influx")},
    {.name = "DiscoveryWithUnits",
     .section = "[MQTT]\r\nHOST=broker\r\nDISCOVERY=1\r\nUNIT1=\xc2\xb5m\r\n",
     .enabled = true,
     .discovery_prefix = QStringLiteral("homeassistant"),
     .unit1 = QStringLiteral("µm")},
    {.name = "UnitsWithoutDiscoveryUnused", .section = "[MQTT]\r\nHOST=broker\r\nUNIT1=mm\r\n", .enabled = true},
    {.name = "Password",
     .section = "[MQTT]\r\nHOST=broker\r\nUSER=u\r\nPASSWORD=topsecret\r\n",
     .enabled = true,
     .password = QStringLiteral("topsecret")},
    {.name = "PasswordFileWinsAndIsFoundWhateverItsCase",
     .section = "[MQTT]\r\nHOST=broker\r\nPASSWORD=topsecret\r\nPASSWORD_FILE=pw.txt\r\n",
     .enabled = true,
     .password = QStringLiteral("from-file")},
    {.name = "PasswordFileMissing",
     .section = "[MQTT]\r\nHOST=broker\r\nPASSWORD=topsecret\r\nPASSWORD_FILE=none.txt\r\n",
     .enabled = false,
     .error = QStringLiteral("Kann Datei none.txt nicht öffnen")},
    {.name = "CaFileFound",
     .section = "[MQTT]\r\nHOST=broker\r\nTLS=1\r\nCAFILE=CA.CRT\r\n",
     .enabled = true,
     .port = 8883,
     .tls = true},
    {.name = "CaFileMissing",
     .section = "[MQTT]\r\nHOST=broker\r\nTLS=1\r\nCAFILE=none.crt\r\n",
     .enabled = false,
     .error = QStringLiteral("Kann Datei none.crt nicht öffnen")},
    {.name = "PortTooLarge",
     .section = "[MQTT]\r\nHOST=broker\r\nPORT=70000\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiger MQTT-Port 70000")},
    {.name = "PortZero",
     .section = "[MQTT]\r\nHOST=broker\r\nPORT=0\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiger MQTT-Port 0")},
    {.name = "PortNoNumber",
     .section = "[MQTT]\r\nHOST=broker\r\nPORT=mqtt\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiger MQTT-Port mqtt")},
    {.name = "TopicWithPlus",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=plant/+/b7\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Thema \"plant/+/b7\": +, # und leere Namen sind nicht erlaubt")},
    {.name = "TopicWithHash",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=plant/#\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Thema \"plant/#\": +, # und leere Namen sind nicht erlaubt")},
    {.name = "TopicWithNul",
     .section = QByteArray("[MQTT]\r\nHOST=broker\r\nTOPIC=a\0b\r\n", 32),
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Thema \"a b\": +, # und leere Namen sind nicht erlaubt")},
    {.name = "TopicOnlySlashes",
     .section = "[MQTT]\r\nHOST=broker\r\nTOPIC=//\r\n",
     .enabled = false,
     .error = QStringLiteral("Ungültiges MQTT-Thema \"\": +, # und leere Namen sind nicht erlaubt")},
};
// Row names become the test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Table, LinkSettings, testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    QString text;
    QByteArray json;
};
class JsonNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumber, FileTextGoesOutAsWrittenOrAsNull) {
    // A number goes out as the exact text: no leading zero, digits on both sides of a point and
    // digits after an exponent's sign. Trailing zeros and the exponent's case are kept, and any
    // other text becomes null.
    EXPECT_EQ(json_number(GetParam().text), GetParam().json);
}

const NumberCase kNumberCases[] = {
    {"Decimals", QStringLiteral("0.123"), "0.123"},
    {"NegativeTrailingZeros", QStringLiteral("-4.500"), "-4.500"},
    {"NoDecimals", QStringLiteral("12"), "12"},
    {"Exponent", QStringLiteral("1.5e+21"), "1.5e+21"},
    {"UpperCaseExponent", QStringLiteral("1.000E+30"), "1.000E+30"},
    {"ExponentWithoutDigits", QStringLiteral("1E+"), "null"},
    {"Zero", QStringLiteral("0"), "0"},
    {"Dashes", QStringLiteral("----"), "null"},
    {"Empty", QString(), "null"},
    {"Comma", QStringLiteral("0,5"), "null"},
    {"LeadingZero", QStringLiteral("01"), "null"},
    {"TrailingPoint", QStringLiteral("1."), "null"},
    {"LeadingPoint", QStringLiteral(".5"), "null"},
    {"Blank", QStringLiteral(" 1"), "null"},
    {"Infinity", QStringLiteral("inf"), "null"},
};
INSTANTIATE_TEST_SUITE_P(Table, JsonNumber, testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlantMessages, AreJsonWithUtcMillisecondTimes) {
    // 07:40:51.123 in Berlin in winter is 06:40:51.123 UTC.
    const QDateTime local(QDate(2026, 12, 13), QTime(7, 40, 51, 123), QTimeZone("Europe/Berlin"));
    EXPECT_EQ(utc_time_text(local), QByteArray("2026-12-13T06:40:51.123Z"));

    // Backslash, quotes, tab and newline are parsed back with QJsonDocument, which tests the
    // escaping by round trip and not by exact bytes.
    PlantStatus s;
    s.interface_name = QStringLiteral("VX3K");
    s.port = QStringLiteral("COM1 OK");
    s.recording = true;
    s.base = QStringLiteral("run\\1");
    s.inspector = QStringLiteral("Jürgen \"Jo\" Maier");
    s.batch = QStringLiteral("C-12\tB\n");
    const QJsonObject status = QJsonDocument::fromJson(status_json(local, true, s)).object();
    EXPECT_EQ(status.value(u"time").toString(), QStringLiteral("2026-12-13T06:40:51.123Z"));
    EXPECT_TRUE(status.value(u"online").toBool());
    EXPECT_TRUE(status.value(u"recording").toBool());
    EXPECT_EQ(status.value(u"interface").toString(), s.interface_name);
    EXPECT_EQ(status.value(u"port").toString(), s.port);
    EXPECT_EQ(status.value(u"base").toString(), s.base);
    EXPECT_EQ(status.value(u"inspector").toString(), s.inspector);
    EXPECT_EQ(status.value(u"batch").toString(), s.batch);

    // Channel numbers become string keys, and each value is the channel's text copied verbatim, so
    // -4.500 keeps its zeros.
    EXPECT_EQ(sample_json(local, 17, {{1, QStringLiteral("0.123")}, {2, QStringLiteral("-4.500")}}),
              QByteArray(R"({"time":"2026-12-13T06:40:51.123Z","tick":17,"values":{"1":0.123,"2":-4.500}})"));
    // A live message has no tick, and an empty channel text becomes null.
    EXPECT_EQ(live_json(local, {{3, QString()}}),
              QByteArray(R"({"time":"2026-12-13T06:40:51.123Z","values":{"3":null}})"));
    const QJsonObject event = QJsonDocument::fromJson(event_json(local, QStringLiteral("error"),
                                                                 QStringLiteral("Kann Datei a\\b nicht öffnen")))
                                  .object();
    EXPECT_EQ(event.value(u"event").toString(), QStringLiteral("error"));
    EXPECT_EQ(event.value(u"text").toString(), QStringLiteral("Kann Datei a\\b nicht öffnen"));
    // Without a count argument, the event has no count key at all.
    EXPECT_FALSE(event.contains(u"count"));
}

// Whatever the formatter makes of a huge or tiny value, the payload stays JSON and carries that value.
TEST(PlantMessages, FormatterOutputIsJsonInTheSample) {
    const QDateTime time(QDate(2026, 12, 13), QTime(6, 0), QTimeZone(QByteArrayLiteral("UTC")));
    // Huge, tiny, negative and zero values each have to come out of format_number as text that
    // json_number passes through rather than replacing with null.
    for (const double v : {1e30, -1e25, 1e-30, 123.456, -0.0004, 0.0}) {
        const QString text = format_number(0, 3, v);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(sample_json(time, 1, {{1, text}}), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        // The value in the JSON equals the formatter's own text read as a double, so nothing is
        // rounded or rewritten on the way.
        EXPECT_DOUBLE_EQ(doc.object().value(u"values").toObject().value(u"1").toDouble(), text.toDouble())
            << text.toStdString();
        EXPECT_FALSE(doc.object().value(u"values").toObject().value(u"1").isNull()) << text.toStdString();
    }
}

TEST(PlantMessages, StaleChannelsAreListedOnlyWhenThereAreAny) {
    const QDateTime time(QDate(2026, 12, 13), QTime(6, 0), QTimeZone(QByteArrayLiteral("UTC")));
    const ChannelNumbers values = {{1, QStringLiteral("1.5")}, {3, QStringLiteral("2")}};
    EXPECT_EQ(sample_json(time, 4, values),
              QByteArray(R"({"time":"2026-12-13T06:00:00.000Z","tick":4,"values":{"1":1.5,"3":2}})"));
    // With an empty stale list, the key is left out. Otherwise it lists the channels in the given
    // order.
    EXPECT_EQ(sample_json(time, 4, values, {1, 3}),
              QByteArray(R"({"time":"2026-12-13T06:00:00.000Z","tick":4,"values":{"1":1.5,"3":2},"stale":[1,3]})"));
}

TEST(PlantMessages, InfluxLinesOnePerChannelWithTheTicksTime) {
    const QDateTime time(QDate(2026, 12, 13), QTime(6, 40, 51, 123), QTimeZone(QByteArrayLiteral("UTC")));
    const ChannelNumbers values = {{1, QStringLiteral("12.345")}, {2, QString()}, {3, QStringLiteral("-1.000E+30")}};
    // The tag value escapes space, comma and equals sign with a backslash. Channel 2 has empty
    // text and produces no line. The tick carries the integer suffix i, stale=true appears only on
    // channel 3, and the timestamp is the time in nanoseconds, the .123 seconds followed by six
    // zeros.
    EXPECT_EQ(influx_lines(QStringLiteral("plant/b 7,x=y"), time, 17, values, {3}),
              QByteArray("zel08,bench=plant/b\\ 7\\,x\\=y,channel=1 value=12.345,tick=17i 1797144051123000000\n"
                         "zel08,bench=plant/b\\ 7\\,x\\=y,channel=3 value=-1.000E+30,tick=17i,stale=true "
                         "1797144051123000000\n"));
    // "----" is no number, so that channel produces no line and the output is empty.
    EXPECT_EQ(influx_lines(QStringLiteral("b"), time, 1, {{1, QStringLiteral("----")}}), QByteArray());
}

TEST(PlantMessages, DiscoveryConfigNamesStateAvailabilityAndUnit) {
    const QJsonObject with =
        QJsonDocument::fromJson(
            discovery_json(QStringLiteral("zel08-pc-ttyS0"), 2, "z/b/channel/2", "z/b/status", QStringLiteral("µm")))
            .object();
    EXPECT_EQ(with.value(u"state_topic").toString(), QStringLiteral("z/b/channel/2"));
    EXPECT_EQ(with.value(u"availability_topic").toString(), QStringLiteral("z/b/status"));
    EXPECT_TRUE(with.value(u"availability_template").toString().contains(QStringLiteral("value_json.online")));
    EXPECT_EQ(with.value(u"unit_of_measurement").toString(), QStringLiteral("µm"));
    // unique_id is the given ID followed by "_channel" and the channel number.
    EXPECT_EQ(with.value(u"unique_id").toString(), QStringLiteral("zel08-pc-ttyS0_channel2"));
    EXPECT_FALSE(with.value(u"value_template").toString().isEmpty());
    const QJsonObject without =
        QJsonDocument::fromJson(discovery_json(QStringLiteral("b"), 1, "t", "s", QString())).object();
    EXPECT_FALSE(without.isEmpty());
    // Without a unit, the key is left out instead of being sent as an empty string.
    EXPECT_FALSE(without.contains(u"unit_of_measurement"));
}

} // namespace

// The [MQTT] section as read from zel08.ini, and the JSON texts the link publishes.
#include "plantlink/link_settings.h"
#include "plantlink/messages.h"
#include "platform/inifile.h"
#include "support/fixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zel;

namespace {

struct SettingsCase {
    const char* name;
    QByteArray section; // lines after the section header
    bool enabled;
    QString error = {}; // the operator's text; empty when none
    int port = 1883;
    QString topic = QStringLiteral("zel08/bench_7");
    QString client_id = QStringLiteral("zel08-bench_7");
    QString password = {};
    bool tls = false;
    int qos = 1;
};

class LinkSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(LinkSettings, ReadsTheSectionLikeEveryOtherKey) {
    const SettingsCase& c = GetParam();
    test::ScratchDir dir;
    dir.write(QStringLiteral("PW.TXT"), "from-file\r\nsecond line\r\n");
    dir.write(QStringLiteral("ca.crt"), "-----BEGIN CERTIFICATE-----\n");
    const IniFile ini = IniFile::parse("[Parameter]\r\nIFNAME=VX3K\r\n" + c.section);
    const PlantLinkConfig config = read_plant_link_config(ini, QStringLiteral("bench.7"));
    EXPECT_EQ(config.enabled, c.enabled);
    EXPECT_EQ(config.error, c.error);
    // Whatever goes wrong, the password stays out of the operator's text.
    EXPECT_FALSE(config.error.contains(QStringLiteral("topsecret")));
    EXPECT_FALSE(config.error.contains(QStringLiteral("from-file")));
    if (!c.enabled) return;
    const PlantLinkSettings& s = config.settings;
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.topic, c.topic);
    EXPECT_EQ(s.client_id, c.client_id);
    EXPECT_EQ(s.password, c.password);
    EXPECT_EQ(s.tls, c.tls);
    EXPECT_EQ(s.qos, c.qos);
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
    {.name = "QosOtherIsOne", .section = "[MQTT]\r\nHOST=broker\r\nQOS=2\r\n", .enabled = true},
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
INSTANTIATE_TEST_SUITE_P(Table, LinkSettings, testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    QString text;
    QByteArray json;
};
class JsonNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumber, FileTextGoesOutAsWrittenOrAsNull) {
    EXPECT_EQ(json_number(GetParam().text), GetParam().json);
}

const NumberCase kNumberCases[] = {
    {"Decimals", QStringLiteral("0.123"), "0.123"},
    {"NegativeTrailingZeros", QStringLiteral("-4.500"), "-4.500"},
    {"NoDecimals", QStringLiteral("12"), "12"},
    {"Exponent", QStringLiteral("1.5e+21"), "1.5e+21"},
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

    EXPECT_EQ(sample_json(local, 17, {{1, QStringLiteral("0.123")}, {2, QStringLiteral("-4.500")}}),
              QByteArray(R"({"time":"2026-12-13T06:40:51.123Z","tick":17,"values":{"1":0.123,"2":-4.500}})"));
    EXPECT_EQ(live_json(local, {{3, QString()}}),
              QByteArray(R"({"time":"2026-12-13T06:40:51.123Z","values":{"3":null}})"));
    const QJsonObject event = QJsonDocument::fromJson(event_json(local, QStringLiteral("error"),
                                                                 QStringLiteral("Kann Datei a\\b nicht öffnen")))
                                  .object();
    EXPECT_EQ(event.value(u"event").toString(), QStringLiteral("error"));
    EXPECT_EQ(event.value(u"text").toString(), QStringLiteral("Kann Datei a\\b nicht öffnen"));
    EXPECT_FALSE(event.contains(u"count"));
}

} // namespace

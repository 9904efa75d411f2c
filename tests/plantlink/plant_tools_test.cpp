// The link against what a plant runs beside Mosquitto: RabbitMQ's MQTT plugin (no MQTT 5) and InfluxDB, which
// must take the line protocol samples as they come.
#include "plantlink/broker.h"
#include "plantlink/plant_link.h"
#include "plantlink/servers.h"
#include "support/fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

using namespace zel;
using namespace zel::test;

namespace {

// Gathers the "tick" field of each payload on the given topic, keeping a tick only when it is
// larger than every tick seen before. Repeated or late older messages therefore drop out. A
// payload without a tick reads as 0 and is never kept. Example: ticks 1, 2, 2, 1, 3 yield 1, 2, 3.
std::vector<int> ticks_on(const std::vector<Received>& all, const QString& topic) {
    std::vector<int> ticks;
    int last = 0;
    for (const Received& r : all) {
        if (r.topic != topic) continue;
        const int tick = QJsonDocument::fromJson(r.payload).object().value(u"tick").toInt();
        if (tick > last) ticks.push_back(tick);
        last = std::max(last, tick);
    }
    return ticks;
}

// Reads the "online" flag of every payload on the topic in arrival order, repeats included. A
// missing flag or an unparsable payload reads as false. Callers look at back() for the latest
// state.
std::vector<bool> onlines(const std::vector<Received>& all, const QString& topic) {
    std::vector<bool> out;
    for (const Received& r : all)
        if (r.topic == topic) out.push_back(QJsonDocument::fromJson(r.payload).object().value(u"online").toBool());
    return out;
}

// One RabbitMQ for the suite: it takes long to start.
class PlantLinkRabbit : public testing::Test {
protected:
    // Runs once for the whole suite. The start error is stored rather than asserted, so each test
    // decides in SetUp whether to skip or fail.
    static void SetUpTestSuite() {
        rabbit_ = new Rabbit;
        error_ = rabbit_->start();
    }
    // Deleting the Rabbit object stops the server's process group and its port mapper (see
    // Rabbit::~Rabbit).
    static void TearDownTestSuite() {
        delete rabbit_;
        rabbit_ = nullptr;
    }
    // A server that is not installed skips the test with the install hint. Any other start error
    // fails it.
    void SetUp() override {
        if (rabbit_->missing()) GTEST_SKIP() << error_.toStdString();
        ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
    }
    static inline Rabbit* rabbit_ = nullptr;
    static inline QString error_;
};

TEST_F(PlantLinkRabbit, FallsBackToMqtt311AndDeliversInOrder) {
    const QString prefix = QStringLiteral("rabbit/b1");
    Subscriber sub(rabbit_->mqtt_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-rabbit-1"));
    ASSERT_TRUE(sub.wait_subscribed());
    PlantLinkSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = rabbit_->mqtt_port;
    s.topic = prefix;
    s.client_id = QStringLiteral("zel08-rabbit-b1");
    // Declared outside the block so the reports outlive the link that is destroyed at the block's
    // end.
    QStringList reports;
    {
        // The link lives only in this scope. After the scope ends, the test waits for the status
        // to turn offline.
        PlantLink link(s);
        PlantStatus status;
        status.recording = true;
        link.set_status(status);
        // One hundred samples on channel 1, each carrying its own tick number as text.
        for (int tick = 1; tick <= 100; ++tick)
            link.sample({{1, QString::number(tick)}});
        // The test expects 101 deliveries, one more than the samples sent.
        ASSERT_TRUE(wait_for([&] { return link.counters().delivered == 101; }))
            << link.counters().delivered << " delivered";
        // Protocol level 4 is MQTT 3.1.1, the version the link must fall back to on this broker.
        EXPECT_EQ(link.counters().protocol, 4);
        reports = link.take_reports();
    }
    ASSERT_TRUE(sub.wait([&](const auto& all) {
        const auto o = onlines(all, prefix + QStringLiteral("/status"));
        return !o.empty() && !o.back();
    }));
    // Expected ticks 1..100. Because ticks_on drops anything not newer, equality proves every tick
    // arrived in order with none missing, though a duplicate would go unseen.
    std::vector<int> all_ticks(100);
    for (int i = 0; i < 100; ++i)
        all_ticks[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(ticks_on(sub.received(), prefix + QStringLiteral("/sample")), all_ticks);
    // Exactly one report is expected, and it must carry the notice about the missing MQTT 5.
    ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("spricht kein MQTT 5"))) << reports[0].toStdString();
}

// The recorder itself, killed: RabbitMQ publishes its will.
TEST_F(PlantLinkRabbit, KilledRecorderIsMarkedOfflineByTheWill) {
    const QString prefix = QStringLiteral("rabbit/will");
    Subscriber sub(rabbit_->mqtt_port, prefix + QStringLiteral("/status"), QStringLiteral("sub-rabbit-will"));
    ASSERT_TRUE(sub.wait_subscribed());
    ScratchDir dir;
    // A recorder INI with CRLF line ends: the interface name plus an MQTT section pointing at this
    // suite's RabbitMQ.
    const QByteArray ini =
        "[Parameter]\r\nIFNAME=VX3K\r\n[MQTT]\r\nHOST=127.0.0.1\r\nPORT=" + QByteArray::number(rabbit_->mqtt_port) +
        "\r\nTOPIC=" + prefix.toUtf8() + "\r\n";
    QProcess recorder;
    ASSERT_TRUE(start_recorder_process(recorder, dir.path(), ini));
    // The online state is only stored here and asserted after the kill and wait, so a failed wait
    // still leaves no recorder process running.
    const bool online = sub.wait([&](const auto& all) {
        const auto o = onlines(all, prefix + QStringLiteral("/status"));
        return !o.empty() && o.back();
    });
    ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    recorder.waitForFinished();
    ASSERT_TRUE(online);
    EXPECT_TRUE(sub.wait([&](const auto& all) {
        const auto o = onlines(all, prefix + QStringLiteral("/status"));
        return !o.empty() && !o.back();
    }));
}

// The samples in line protocol go into a real InfluxDB as the broker hands them on, and read back as taken.
TEST(PlantLinkInflux, SamplesWrittenAsTheyArriveReadBack) {
    Influx influx;
    const QString influx_error = influx.start();
    if (influx.missing()) GTEST_SKIP() << influx_error.toStdString();
    ASSERT_TRUE(influx_error.isEmpty()) << influx_error.toStdString();
    Broker broker;
    const QString broker_error = broker.start();
    ASSERT_TRUE(broker_error.isEmpty()) << broker_error.toStdString();

    // The prefix contains a space. The rows later compare the bench tag with this prefix, so the
    // space must survive the line protocol's escaping.
    const QString prefix = QStringLiteral("plant/b 7");
    Subscriber sub(broker.plain_port, prefix + QStringLiteral("/sample"), QStringLiteral("sub-influx"));
    ASSERT_TRUE(sub.wait_subscribed());
    PlantLinkSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.plain_port;
    s.topic = prefix;
    s.client_id = QStringLiteral("zel08-influx");
    s.format = SampleFormat::influx;
    // A fixed UTC start time. The link's clock below returns t0 plus 100 ms per tick, so the three
    // samples lie 0, 100 and 200 ms apart.
    const QDateTime t0(QDate(2026, 12, 13), QTime(6, 40, 51, 123), QTimeZone(QByteArrayLiteral("UTC")));
    int tick = 0;
    // The clock lambda captures tick by reference and reads its value at each sample call, before
    // the loop increments it.
    PlantLink link(s, [&] { return t0.addMSecs(100 * tick); });
    // The second sample has a very large value and a channel with no number ("----"). Only the
    // numbered channel yields a row.
    const std::vector<ChannelNumbers> taken = {
        {{1, QStringLiteral("12.345")}, {2, QStringLiteral("-0.50")}},
        {{1, QStringLiteral("1.000E+30")}, {2, QStringLiteral("----")}},
        {{1, QStringLiteral("0")}, {2, QStringLiteral("7")}},
    };
    for (const ChannelNumbers& values : taken) {
        // Only in the second sample (tick 1) is channel 1 passed as stale. The expected row at
        // t0+100 is the only one with stale true.
        link.sample(values, tick == 1 ? std::vector<int>{1} : std::vector<int>{});
        ++tick;
    }
    // One MQTT message per sample. Each payload holds all line protocol lines of that sample and
    // is written to InfluxDB as it is.
    ASSERT_TRUE(sub.wait([](const auto& all) { return all.size() == 3; }));

    ASSERT_EQ(http(influx.http_port, "POST", "/query?q=CREATE%20DATABASE%20plant").status, 200);
    for (const Received& r : sub.received()) {
        // precision=ns makes InfluxDB read the payload's timestamps as nanoseconds. 204 is its
        // success answer to a write.
        const HttpReply written = http(influx.http_port, "POST", "/write?db=plant&precision=ns", r.payload);
        EXPECT_EQ(written.status, 204) << r.payload.toStdString() << " -> " << written.body.toStdString();
    }
    const QByteArray q =
        QUrl::toPercentEncoding(QStringLiteral("SELECT value, tick, stale, bench, channel FROM zel08 ORDER BY time"));
    // epoch=ms returns the time column as milliseconds, so it compares directly with
    // t0.toMSecsSinceEpoch().
    const HttpReply read = http(influx.http_port, "GET", "/query?db=plant&epoch=ms&q=" + q);
    ASSERT_EQ(read.status, 200) << read.body.toStdString();
    // Walks results[0].series[0].values. A missing level yields an empty array, which the size
    // check below then reports with the body.
    const QJsonArray rows = QJsonDocument::fromJson(read.body)
                                .object()
                                .value(u"results")[0]
                                .toObject()
                                .value(u"series")[0]
                                .toObject()
                                .value(u"values")
                                .toArray();
    // time, value, tick, stale, bench, channel; the channel without a number has no line.
    struct Row {
        qint64 ms;
        double value;
        int tick;
        bool stale;
        QString channel;
    };
    // Five rows: two from the first sample, one from the second (channel 2 had no number), two
    // from the third. The tick column counts from 1, although the loop's tick started at 0.
    const std::vector<Row> expected = {
        {t0.toMSecsSinceEpoch(), 12.345, 1, false, QStringLiteral("1")},
        {t0.toMSecsSinceEpoch(), -0.5, 1, false, QStringLiteral("2")},
        {t0.toMSecsSinceEpoch() + 100, 1e30, 2, true, QStringLiteral("1")},
        {t0.toMSecsSinceEpoch() + 200, 0, 3, false, QStringLiteral("1")},
        {t0.toMSecsSinceEpoch() + 200, 7, 3, false, QStringLiteral("2")},
    };
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size())) << read.body.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QJsonArray row = rows[static_cast<qsizetype>(i)].toArray();
        SCOPED_TRACE(QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString());
        // The time arrives as a JSON number read through double. Millisecond epochs fit a double
        // exactly, so the cast back is lossless.
        EXPECT_EQ(static_cast<qint64>(row[0].toDouble()), expected[i].ms);
        EXPECT_DOUBLE_EQ(row[1].toDouble(), expected[i].value);
        EXPECT_EQ(row[2].toInt(), expected[i].tick);
        EXPECT_EQ(row[3].toBool(), expected[i].stale);
        EXPECT_EQ(row[4].toString(), prefix);
        EXPECT_EQ(row[5].toString(), expected[i].channel);
    }
}

} // namespace

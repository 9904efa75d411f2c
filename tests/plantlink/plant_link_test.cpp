// The plant link against a real Mosquitto broker: connections, the buffer across a broker outage, the will.
#include "plantlink/broker.h"
#include "plantlink/plant_link.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zel;
using namespace zel::test;
using namespace std::chrono_literals;

namespace {

QJsonObject json(const Received& r) {
    return QJsonDocument::fromJson(r.payload).object();
}

std::vector<QJsonObject> on_topic(const std::vector<Received>& all, const QString& topic) {
    std::vector<QJsonObject> out;
    for (const Received& r : all)
        if (r.topic == topic) out.push_back(json(r));
    return out;
}

// The ticks of the samples in arrival order, a repeat of one already seen left out: QoS 1 may deliver a
// message twice, but never loses or reorders one.
std::vector<int> first_ticks(const std::vector<Received>& all, const QString& topic) {
    std::vector<int> ticks;
    int last = 0;
    for (const QJsonObject& o : on_topic(all, topic)) {
        const int tick = o.value(u"tick").toInt();
        if (tick <= last) continue;
        ticks.push_back(tick);
        last = tick;
    }
    return ticks;
}

bool has_status(const std::vector<Received>& all, const QString& prefix, bool online) {
    for (const QJsonObject& o : on_topic(all, prefix + QStringLiteral("/status")))
        if (o.value(u"online").toBool() == online) return true;
    return false;
}

std::vector<int> one_to(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = i + 1;
    return v;
}

ChannelNumbers numbers_for(int tick) {
    return {{1, QString::number(tick)}, {2, QStringLiteral("-%1.500").arg(tick)}};
}

class PlantLinkBroker : public WithBroker<testing::Test> {
protected:
    PlantLinkSettings settings(const QString& prefix) const {
        PlantLinkSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = broker_->plain_port;
        s.topic = prefix;
        s.client_id = prefix;
        s.retry_max_s = 2;
        return s;
    }
};

struct ConnectCase {
    const char* name;
    // refused: nothing listens; silent: a listener that takes the connection and never answers; cert: TLS
    // that takes only clients with a certificate of the test CA; tls_plain: TLS=1 against the plain listener.
    enum class Port { plain, tls, auth, refused, silent, cert, tls_plain } port;
    const char* host;
    bool other_ca;
    const char* password;
    const char* report; // part of the operator's text; empty: the bench goes online
    bool client_certificate = false;
};

// A loopback listener whose backlog takes connections that nobody ever reads from.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port = 0;

private:
    int fd_ = -1;
};

class PlantLinkConnect : public PlantLinkBroker, public testing::WithParamInterface<ConnectCase> {};

TEST_P(PlantLinkConnect, GoesOnlineOrFailsClosedWithOneReport) {
    const ConnectCase& c = GetParam();
    const QString prefix = QStringLiteral("connect/") + QLatin1String(c.name);
    Subscriber sub(broker_->plain_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-") + c.name);
    ASSERT_TRUE(sub.wait_subscribed());
    PlantLinkSettings s = settings(prefix);
    s.host = QLatin1String(c.host);
    SilentListener silent;
    using Port = ConnectCase::Port;
    if (c.port == Port::tls || c.port == Port::cert || c.port == Port::tls_plain) {
        s.port = c.port == Port::tls    ? broker_->tls_port
                 : c.port == Port::cert ? broker_->cert_port
                                        : broker_->plain_port;
        s.tls = true;
        s.ca_file = c.other_ca ? broker_->other_ca_file : broker_->ca_file;
        if (c.client_certificate) {
            s.cert_file = broker_->client_cert_file;
            s.key_file = broker_->client_key_file;
        }
    } else if (c.port == Port::auth) {
        s.port = broker_->auth_port;
        s.user = QStringLiteral("bench");
        s.password = QLatin1String(c.password);
    } else if (c.port == Port::refused) {
        s.port = free_port();
    } else if (c.port == Port::silent) {
        s.port = silent.port;
        s.connect_timeout_s = 1;
    }
    auto link = std::make_unique<PlantLink>(s);
    PlantStatus status;
    status.interface_name = QStringLiteral("VX3K");
    link->set_status(status);
    link->sample(numbers_for(1));

    if (QString::fromUtf8(c.report).isEmpty()) {
        EXPECT_TRUE(sub.wait([&](const auto& all) {
            return has_status(all, prefix, true) && !on_topic(all, prefix + QStringLiteral("/sample")).empty();
        }));
        EXPECT_TRUE(link->take_reports().isEmpty());
        return;
    }
    QStringList reports;
    ASSERT_TRUE(wait_for([&] {
        reports += link->take_reports();
        return !reports.isEmpty();
    }));
    // A second failed attempt reports nothing more.
    ASSERT_TRUE(wait_for([&] { return link->counters().attempts >= 3; }));
    reports += link->take_reports();
    ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
    EXPECT_TRUE(reports[0].contains(QString::fromUtf8(c.report))) << reports[0].toStdString();
    EXPECT_FALSE(reports[0].contains(QStringLiteral("wrong-secret")));
    // Failed closed: nothing of this bench reached the broker; its status and the sample still wait.
    EXPECT_TRUE(sub.received().empty());
    EXPECT_FALSE(link->counters().connected);
    EXPECT_EQ(link->counters().queued, 2);
}

const ConnectCase kConnectCases[] = {
    {"Plain", ConnectCase::Port::plain, "127.0.0.1", false, "", ""},
    {"TlsRightCa", ConnectCase::Port::tls, "localhost", false, "", ""},
    {"TlsWrongCa", ConnectCase::Port::tls, "localhost", true, "", "Zertifikat nicht bestätigt"},
    {"TlsWrongHostName", ConnectCase::Port::tls, "127.0.0.1", false, "", "Zertifikat nicht bestätigt"},
    {"RightPassword", ConnectCase::Port::auth, "127.0.0.1", false, "secret", ""},
    {"WrongPassword", ConnectCase::Port::auth, "127.0.0.1", false, "wrong-secret", "lehnt die Anmeldung ab"},
    {"UnknownHost", ConnectCase::Port::plain, "no-such-broker.invalid", false, "",
     "MQTT-Server no-such-broker.invalid nicht gefunden"},
    {"NothingListens", ConnectCase::Port::refused, "127.0.0.1", false, "", "nicht erreichbar: Verbindung abgelehnt"},
    {"NeverAnswers", ConnectCase::Port::silent, "127.0.0.1", false, "", "antwortet nicht auf die Anmeldung"},
    {"TlsOnPlainListener", ConnectCase::Port::tls_plain, "localhost", false, "", "der Server spricht kein TLS"},
    {"ClientCertificate", ConnectCase::Port::cert, "localhost", false, "", "", true},
    {"ClientCertificateMissing", ConnectCase::Port::cert, "localhost", false, "",
     "Client-Zertifikat (CERTFILE, KEYFILE)"},
};
INSTANTIATE_TEST_SUITE_P(Table, PlantLinkConnect, testing::ValuesIn(kConnectCases),
                         [](const auto& info) { return std::string(info.param.name); });

class PlantLinkQos : public PlantLinkBroker, public testing::WithParamInterface<int> {};

TEST_P(PlantLinkQos, CleanExitSaysOfflineAfterWhatWasQueued) {
    const QString prefix = QStringLiteral("exit/qos%1").arg(GetParam());
    Subscriber sub(broker_->plain_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-") + prefix);
    ASSERT_TRUE(sub.wait_subscribed());
    {
        PlantLinkSettings s = settings(prefix);
        s.qos = GetParam();
        PlantLink link(s);
        PlantStatus status;
        status.recording = true;
        status.batch = QStringLiteral("C-12");
        link.set_status(status);
        ASSERT_TRUE(wait_for([&] { return link.counters().connected; }));
        for (int tick = 1; tick <= 50; ++tick)
            link.sample(numbers_for(tick));
    }
    ASSERT_TRUE(sub.wait([&](const auto& all) { return has_status(all, prefix, false); }));
    const std::vector<Received> all = sub.received();
    EXPECT_EQ(first_ticks(all, prefix + QStringLiteral("/sample")), one_to(50));
    const QJsonObject last = json(all.back());
    EXPECT_EQ(all.back().topic, prefix + QStringLiteral("/status"));
    EXPECT_FALSE(last.value(u"online").toBool());
    EXPECT_EQ(last.value(u"batch").toString(), QStringLiteral("C-12"));
}

INSTANTIATE_TEST_SUITE_P(Table, PlantLinkQos, testing::Values(0, 1, 2),
                         [](const auto& info) { return "Qos" + std::to_string(info.param); });

// A broker that refuses a message acknowledges it all the same; MQTT 5 says why, and the link must not count it.
struct AclCase {
    const char* name;
    const char* prefix;
    bool denied;
};

class PlantLinkAcl : public PlantLinkBroker, public testing::WithParamInterface<AclCase> {};

TEST_P(PlantLinkAcl, RefusedMessagesAreReportedOncePerTopicAndNotDelivered) {
    const AclCase& c = GetParam();
    const QString prefix = QLatin1String(c.prefix);
    Subscriber sub(broker_->plain_port, QStringLiteral("acl/#"), QStringLiteral("sub-acl-") + c.name);
    ASSERT_TRUE(sub.wait_subscribed());
    PlantLinkSettings s = settings(prefix);
    s.port = broker_->acl_port;
    PlantLink link(s);
    link.set_status(PlantStatus{});
    for (int tick = 1; tick <= 20; ++tick)
        link.sample(numbers_for(tick));
    ASSERT_TRUE(wait_for([&] {
        const auto k = link.counters();
        return k.queued == 0 && k.in_flight == 0 && k.delivered + k.refused == 21;
    })) << link.counters().delivered
        << " delivered, " << link.counters().refused << " refused";
    QStringList reports = link.take_reports();
    if (c.denied) {
        EXPECT_EQ(link.counters().refused, 21);
        EXPECT_EQ(link.counters().delivered, 0);
        reports.sort();
        ASSERT_EQ(reports.size(), 2) << reports.join(u'|').toStdString();
        EXPECT_TRUE(reports[0].contains(prefix + QStringLiteral("/sample"))) << reports[0].toStdString();
        EXPECT_TRUE(reports[1].contains(prefix + QStringLiteral("/status"))) << reports[1].toStdString();
        EXPECT_TRUE(reports[0].contains(QStringLiteral("nicht zugestellt")));
        EXPECT_TRUE(sub.received().empty());
    } else {
        EXPECT_EQ(link.counters().refused, 0);
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'|').toStdString();
        EXPECT_TRUE(sub.wait(
            [&](const auto& all) { return first_ticks(all, prefix + QStringLiteral("/sample")) == one_to(20); }));
    }
}

const AclCase kAclCases[] = {{"Denied", "acl/denied", true}, {"Allowed", "acl/allowed", false}};
INSTANTIATE_TEST_SUITE_P(Table, PlantLinkAcl, testing::ValuesIn(kAclCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two recorders with one client id: the broker hands the session to the newer one each time. Each link says
// so once and backs off instead of taking the session back within a second, over and over.
TEST_F(PlantLinkBroker, TwoLinksWithOneClientIdStopFighting) {
    PlantLinkSettings s = settings(QStringLiteral("takeover/a"));
    s.client_id = QStringLiteral("zel08-same-ttyS0");
    s.retry_max_s = 30;
    PlantLink a(s);
    ASSERT_TRUE(wait_for([&] { return a.counters().connected; }));
    s.topic = QStringLiteral("takeover/b");
    PlantLink b(s);
    QStringList reports;
    ASSERT_TRUE(wait_for([&] {
        reports += a.take_reports() + b.take_reports();
        return a.counters().taken_over > 0 && b.counters().taken_over > 0;
    })) << a.counters().taken_over
        << " " << b.counters().taken_over << " " << a.counters().attempts << " " << b.counters().attempts << " "
        << reports.join(u'|').toStdString();
    // Fighting on, each would connect every second: eight times in eight seconds.
    const long long a_before = a.counters().attempts;
    const long long b_before = b.counters().attempts;
    QThread::sleep(8);
    reports += a.take_reports() + b.take_reports();
    EXPECT_LE(a.counters().attempts - a_before, 4);
    EXPECT_LE(b.counters().attempts - b_before, 4);
    ASSERT_EQ(reports.size(), 2) << reports.join(u'|').toStdString();
    for (const QString& r : reports)
        EXPECT_TRUE(r.contains(QStringLiteral("\"zel08-same-ttyS0\""))) << r.toStdString();
}

// A subscriber that comes later still learns the bench's state from the retained status, and after a clean
// exit that it is offline.
TEST_F(PlantLinkBroker, LateSubscriberSeesTheRetainedStatus) {
    const QString prefix = QStringLiteral("late/status");
    auto link = std::make_unique<PlantLink>(settings(prefix));
    PlantStatus status;
    status.batch = QStringLiteral("C-7");
    link->set_status(status);
    ASSERT_TRUE(wait_for([&] { return link->counters().delivered == 1; }));
    {
        Subscriber late(broker_->plain_port, prefix + QStringLiteral("/status"), QStringLiteral("sub-late-1"));
        ASSERT_TRUE(late.wait([](const auto& all) { return !all.empty(); }));
        const Received r = late.received().front();
        EXPECT_TRUE(r.retained);
        EXPECT_TRUE(json(r).value(u"online").toBool());
        EXPECT_EQ(json(r).value(u"batch").toString(), QStringLiteral("C-7"));
    }
    link.reset();
    Subscriber later(broker_->plain_port, prefix + QStringLiteral("/status"), QStringLiteral("sub-late-2"));
    ASSERT_TRUE(later.wait([](const auto& all) { return !all.empty(); }));
    EXPECT_TRUE(later.received().front().retained);
    EXPECT_FALSE(json(later.received().front()).value(u"online").toBool());
}

// Home Assistant finds each switched-on channel by its retained config, and reads its value as a bare number
// from the channel's own topic; a channel switched off leaves the plant's view.
TEST_F(PlantLinkBroker, DiscoveryConfigsFollowTheSwitchedOnChannels) {
    const QString prefix = QStringLiteral("disc/b");
    Subscriber values(broker_->plain_port, prefix + QStringLiteral("/channel/#"), QStringLiteral("sub-disc-values"));
    ASSERT_TRUE(values.wait_subscribed());
    PlantLinkSettings s = settings(prefix);
    s.client_id = QStringLiteral("zel08-pc-ttyS0");
    s.discovery_prefix = QStringLiteral("ha");
    s.units[1] = QStringLiteral("mm");
    {
        PlantLink link(s);
        link.set_channels({1, 2});
        link.sample({{1, QStringLiteral("1.50")}, {2, QStringLiteral("----")}});
        link.set_channels({1});
        // Eight configs (six of them empty: channels switched off), the sample, channel 1's number, and the empty
        // config that takes channel 2 away.
        ASSERT_TRUE(wait_for([&] { return link.counters().delivered == 11; })) << link.counters().delivered;
    }
    ASSERT_TRUE(values.wait([](const auto& all) { return !all.empty(); }));
    ASSERT_EQ(values.received().size(), 1u);
    EXPECT_EQ(values.received()[0].topic, prefix + QStringLiteral("/channel/1"));
    EXPECT_EQ(values.received()[0].payload, QByteArray("1.50"));

    // What a Home Assistant started now finds: channel 1 only.
    Subscriber late(broker_->plain_port, QStringLiteral("ha/#"), QStringLiteral("sub-disc-late"));
    ASSERT_TRUE(late.wait([](const auto& all) { return !all.empty(); }));
    // The broker hands out a subscription's retained messages together: channel 2's would be here by now.
    EXPECT_FALSE(late.wait([](const auto& all) { return all.size() > 1; }, std::chrono::milliseconds(500)));
    const std::vector<Received> configs = late.received();
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].topic, QStringLiteral("ha/sensor/zel08-pc-ttyS0/channel1/config"));
    EXPECT_TRUE(configs[0].retained);
    const QJsonObject config = json(configs[0]);
    EXPECT_EQ(config.value(u"state_topic").toString(), prefix + QStringLiteral("/channel/1"));
    EXPECT_EQ(config.value(u"availability_topic").toString(), prefix + QStringLiteral("/status"));
    EXPECT_EQ(config.value(u"unit_of_measurement").toString(), QStringLiteral("mm"));
}

// A message the broker cannot take (here larger than its packet limit, which MQTT 5 announces) is not sent;
// the operator hears of it once, and the rest goes on.
TEST(PlantLinkLimits, MessageTooLargeForTheBrokerIsReportedOnce) {
    Broker broker("max_packet_size 180\n");
    const QString error = broker.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString prefix = QStringLiteral("limit/b");
    Subscriber sub(broker.plain_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-limit"));
    ASSERT_TRUE(sub.wait_subscribed());
    PlantLinkSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.plain_port;
    s.topic = prefix;
    s.client_id = prefix;
    PlantLink link(s);
    ASSERT_TRUE(wait_for([&] { return link.counters().connected; }));
    for (int tick = 1; tick <= 3; ++tick) {
        ChannelNumbers values = numbers_for(tick);
        if (tick == 2)
            for (int c = 3; c <= 8; ++c)
                values.emplace_back(c, QStringLiteral("-123456.789"));
        link.sample(values);
    }
    ASSERT_TRUE(
        sub.wait([&](const auto& all) { return first_ticks(all, prefix + QStringLiteral("/sample")).size() == 2; }));
    EXPECT_EQ(first_ticks(sub.received(), prefix + QStringLiteral("/sample")), (std::vector<int>{1, 3}));
    EXPECT_EQ(link.counters().failed, 1);
    const QStringList reports = link.take_reports();
    ASSERT_EQ(reports.size(), 1) << reports.join(u'|').toStdString();
    EXPECT_TRUE(reports[0].contains(prefix + QStringLiteral("/sample"))) << reports[0].toStdString();
}

// The subscriber's session outlives the broker's restart, so the test itself loses nothing; what it checks
// is that the link loses nothing either.
struct OutageCase {
    const char* name;
    enum class Away { stopped, absent_at_start, hung_then_killed } away;
    int buffer_limit;
    int after; // samples taken once the broker is back
    int dropped;
};

class PlantLinkOutage : public testing::TestWithParam<OutageCase> {};

TEST_P(PlantLinkOutage, SamplesTakenWhileTheBrokerIsAwayArriveInOrder) {
    const OutageCase& c = GetParam();
    Broker broker;
    const QString error = broker.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString prefix = QStringLiteral("outage/") + QLatin1String(c.name);
    const QString samples = prefix + QStringLiteral("/sample");
    Subscriber sub(broker.plain_port, prefix + QStringLiteral("/#"), QStringLiteral("sub-") + c.name);
    ASSERT_TRUE(sub.wait_subscribed());

    PlantLinkSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.plain_port;
    s.topic = prefix;
    s.client_id = prefix;
    s.retry_max_s = 2;
    s.buffer_limit = c.buffer_limit;
    std::unique_ptr<PlantLink> link;
    int tick = 0;
    // One sample every 0.1 s, as a recording at the fastest interval takes them.
    auto record = [&](int count) {
        for (int i = 0; i < count; ++i) {
            link->sample(numbers_for(++tick));
            QThread::msleep(100);
        }
    };
    if (c.away == OutageCase::Away::absent_at_start) {
        broker.stop();
        link = std::make_unique<PlantLink>(s);
        record(30);
        EXPECT_FALSE(link->counters().connected);
    } else if (c.away == OutageCase::Away::hung_then_killed) {
        link = std::make_unique<PlantLink>(s);
        record(20);
        ASSERT_TRUE(sub.wait([&](const auto& all) { return first_ticks(all, samples).size() == 20; }));
        // A hung broker acknowledges nothing: the messages handed to the library stay unconfirmed and must
        // be sent again on the next connection, ahead of everything newer.
        broker.freeze();
        record(30);
        EXPECT_EQ(link->counters().in_flight, s.max_in_flight);
        broker.kill();
        record(10);
    } else {
        link = std::make_unique<PlantLink>(s);
        record(20);
        ASSERT_TRUE(sub.wait([&](const auto& all) { return first_ticks(all, samples).size() == 20; }));
        broker.stop();
        record(100); // ten seconds without a broker
    }
    const QString restart = broker.start();
    ASSERT_TRUE(restart.isEmpty()) << restart.toStdString();
    record(c.after);
    const int total = tick;
    ASSERT_TRUE(sub.wait([&](const auto& all) {
        const auto ticks = first_ticks(all, samples);
        return !ticks.empty() && ticks.back() == total;
    })) << "received "
        << first_ticks(sub.received(), samples).size() << " of " << total;

    const std::vector<Received> all = sub.received();
    std::vector<int> expected;
    for (int t = 1; t <= total; ++t)
        if (t > c.dropped) expected.push_back(t);
    EXPECT_EQ(first_ticks(all, samples), expected);
    for (const Received& r : all)
        if (r.topic == samples) {
            const QJsonObject o = json(r);
            const int t = o.value(u"tick").toInt();
            EXPECT_EQ(o.value(u"values").toObject().value(u"2").toDouble(), -(t + 0.5));
        }
    const std::vector<QJsonObject> events = on_topic(all, prefix + QStringLiteral("/event"));
    EXPECT_EQ(events.size(), c.dropped > 0 ? 1u : 0u);
    if (c.dropped > 0) {
        EXPECT_EQ(events[0].value(u"event").toString(), QStringLiteral("dropped"));
        EXPECT_EQ(events[0].value(u"count").toInt(), c.dropped);
    }
    EXPECT_EQ(link->counters().dropped, c.dropped);
}

const OutageCase kOutageCases[] = {
    {"BrokerStoppedTenSeconds", OutageCase::Away::stopped, 36000, 20, 0},
    {"BrokerAbsentAtStart", OutageCase::Away::absent_at_start, 36000, 20, 0},
    {"BrokerHungThenKilled", OutageCase::Away::hung_then_killed, 36000, 20, 0},
    {"BoundDropsTheOldest", OutageCase::Away::absent_at_start, 10, 0, 20},
};
INSTANTIATE_TEST_SUITE_P(Table, PlantLinkOutage, testing::ValuesIn(kOutageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

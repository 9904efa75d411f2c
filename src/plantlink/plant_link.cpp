// The plant link's queue and its network thread around libmosquitto.
#include "plantlink/plant_link.h"

#include "platform/socket_wait.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <cerrno>

namespace zel {
namespace {

enum class Topic { status, sample, live, event, channel, config };

struct Message {
    Topic kind;
    QByteArray topic;
    QByteArray payload;
    int qos = 1;
    bool retain = false;
    long long tick = 0; // a sample and its channel values share it
};

constexpr auto kExitWait = std::chrono::seconds(2);
using Clock = std::chrono::steady_clock;

} // namespace

struct PlantLink::Core {
    PlantLinkSettings s;
    QByteArray topics[4]; // status, sample, live, event
    QByteArray will;
    SocketWait waiter; // a queued message ends the network thread's wait at once

    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<Message> queue; // statuses, samples and events in the order they were made
    long long queued_channel_values = 0;
    std::vector<Message> live;
    QByteArray last_status; // republished after every connect
    bool connected = false;
    bool accepted = false;               // the broker accepted this connection
    bool answered = false;               // the broker answered the log-on, yes or no
    bool draining = false;               // messages of the lost connection are being resent
    std::map<int, QByteArray> in_flight; // message id, topic (QoS 0 messages are written at once)
    int protocol = MQTT_PROTOCOL_V5;
    bool version_refused = false; // the broker answered the MQTT 5 log-on with "unsupported version"
    bool taken_over = false;      // this connection ended because another took the client id
    bool fighting = false;        // take-overs seen lately: keep backing off
    bool settled = false;         // this connection has held for a while
    int closed_in_a_row = 0;      // accepted connections the broker closed, one after the other
    QString tls_log;              // the library's last TLS complaint
    long long dropped_unreported = 0;
    long long dropped = 0;
    long long delivered = 0;
    long long attempts = 0;
    long long refused = 0;
    long long failed = 0;
    long long taken_over_count = 0;
    QStringList reports;
    std::set<QString> reported;
    bool stop = false;
    std::promise<void> done;

    void report(const QString& kind, const QString& text) {
        if (reported.insert(kind).second) reports.append(text);
    }
    QString where() const { return s.host + u':' + QString::number(s.port); }
    // At least once, and with QOS=2 exactly once like the samples: the broker passes QoS 2 messages on only
    // when their exchange is done, and a status of lower QoS would overtake the samples before it.
    int status_qos() const { return std::max(1, s.qos); }
    // Called with m held.
    void notify() {
        cv.notify_all();
        waiter.wake();
    }
};

namespace {

using Core = PlantLink::Core;

void on_connect(mosquitto*, void* obj, int rc, int, const mosquitto_property*) {
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    c->answered = true;
    if (rc != 0) {
        const bool v5 = c->protocol == MQTT_PROTOCOL_V5;
        if (v5 ? (rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD || rc == MQTT_RC_NOT_AUTHORIZED ||
                  rc == MQTT_RC_BAD_AUTHENTICATION_METHOD)
               : (rc == 4 || rc == 5))
            c->report(QStringLiteral("auth"),
                      QStringLiteral("MQTT-Server %1 lehnt die Anmeldung ab (Benutzer oder Passwort falsch)")
                          .arg(c->where()));
        else if (v5 && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == 1))
            c->version_refused = true;
        else
            c->report(QStringLiteral("connack%1").arg(rc),
                      QStringLiteral("MQTT-Server %1 lehnt die Verbindung ab: %2")
                          .arg(c->where(),
                               QString::fromUtf8(v5 ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc))));
        return;
    }
    c->connected = true;
    c->accepted = true;
    // libmosquitto resends the unacknowledged messages of the lost connection itself; anything newer waits
    // until they are through, or it would overtake them.
    c->draining = !c->in_flight.empty();
    // The will may have said offline meanwhile: the newest status goes first, older ones still queued would
    // only overwrite it.
    if (!c->last_status.isEmpty()) {
        std::erase_if(c->queue, [](const Message& m) { return m.kind == Topic::status; });
        c->queue.push_front(Message{Topic::status, c->topics[0], c->last_status, c->status_qos(), true});
    }
    c->cv.notify_all();
}

void on_disconnect(mosquitto*, void* obj, int rc, const mosquitto_property*) {
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    c->connected = false;
    if (c->protocol == MQTT_PROTOCOL_V5 && rc == MQTT_RC_SESSION_TAKEN_OVER) {
        c->taken_over = true;
        ++c->taken_over_count;
        c->report(QStringLiteral("takeover"),
                  QStringLiteral("MQTT-Server %1: eine andere Verbindung mit der Client-ID \"%2\" hat diese "
                                 "abgelöst. Jeder Messplatz braucht seine eigene CLIENTID; bis dahin wird seltener "
                                 "neu verbunden.")
                      .arg(c->where(), c->s.client_id));
    }
    c->cv.notify_all();
}

// Some brokers (Mosquitto 2.0 among them) close a session taken over without saying why, and some close a
// connection over a message they refuse. A broker that closes an accepted connection again and again while it
// takes every new one is treated like a take-over: told once, and answered by backing off.
void suspect_take_over(Core& c) {
    c.taken_over = true;
    ++c.taken_over_count;
    c.report(QStringLiteral("takeover"),
             QStringLiteral("MQTT-Server %1 schließt die Verbindung immer wieder, sobald sie steht: vermutlich "
                            "benutzt ein anderer Messplatz die Client-ID \"%2\" (jeder braucht seine eigene "
                            "CLIENTID), oder der Server nimmt die Nachrichten nicht an. Bis dahin wird seltener neu "
                            "verbunden.")
                 .arg(c.where(), c.s.client_id));
}

void on_publish(mosquitto*, void* obj, int mid, int reason, const mosquitto_property*) {
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    const auto it = c->in_flight.find(mid);
    if (it == c->in_flight.end()) return;
    if (reason >= 0x80) {
        // The broker took the message and threw it away: an ACL, a quota, a topic it does not want.
        ++c->refused;
        c->report(
            QStringLiteral("refused:") + QString::fromUtf8(it->second),
            QStringLiteral("MQTT-Server %1 nimmt keine Nachrichten an %2 an (%3): sie gelten als nicht "
                           "zugestellt")
                .arg(c->where(), QString::fromUtf8(it->second), QString::fromUtf8(mosquitto_reason_string(reason))));
    } else {
        ++c->delivered;
    }
    c->in_flight.erase(it);
    c->cv.notify_all();
}

void on_log(mosquitto*, void* obj, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    c->tls_log = QString::fromUtf8(text);
}

// Hands queued messages to the library while fewer than max_in_flight await their acknowledgement. Runs on
// the network thread only, so the library is never entered from two threads.
void pump(mosquitto* mosq, Core& c) {
    std::unique_lock lock(c.m);
    while (c.connected) {
        if (c.draining) {
            if (!c.in_flight.empty()) return;
            c.draining = false;
        }
        if (static_cast<int>(c.in_flight.size()) >= c.s.max_in_flight) return;
        if (c.dropped_unreported > 0) {
            c.queue.push_front(
                Message{Topic::event, c.topics[3],
                        event_json(QDateTime::currentDateTimeUtc(), QStringLiteral("dropped"),
                                   QStringLiteral("Puffer voll: älteste Messwerte verworfen"), c.dropped_unreported),
                        c.s.qos});
            c.dropped_unreported = 0;
        }
        std::optional<Message> next;
        if (!c.queue.empty()) {
            next = std::move(c.queue.front());
            c.queue.pop_front();
            if (next->kind == Topic::channel) --c.queued_channel_values;
        } else if (!c.live.empty()) {
            next = std::move(c.live.front());
            c.live.erase(c.live.begin());
        } else {
            return;
        }
        lock.unlock();
        int mid = 0;
        const int rc = mosquitto_publish(mosq, &mid, next->topic.constData(), static_cast<int>(next->payload.size()),
                                         next->payload.constData(), next->qos, next->retain);
        lock.lock();
        const bool lost_connection = rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST;
        if (next->qos == 0 && rc == MOSQ_ERR_SUCCESS) {
            // Written at once, its callback already run inside the call: nothing left to wait for.
            ++c.delivered;
        } else if (rc == MOSQ_ERR_SUCCESS || (next->qos > 0 && lost_connection)) {
            // A QoS 1 or 2 message is the library's once it has an id, connection or not: it resends it.
            c.in_flight.emplace(mid, next->topic);
        } else if (lost_connection) {
            if (next->kind != Topic::live && next->kind != Topic::channel) c.queue.push_front(std::move(*next));
            return;
        } else {
            // Too large for the broker, a QoS it does not offer, a topic it cannot take: sending again will not
            // help, and the operator hears of it once for each kind.
            ++c.failed;
            c.report(QStringLiteral("publish%1").arg(rc),
                     QStringLiteral("Nachricht an MQTT-Thema %1 nicht gesendet: %2")
                         .arg(QString::fromUtf8(next->topic), QString::fromUtf8(mosquitto_strerror(rc))));
        }
    }
}

// Waits for the next connection attempt; false when the link is stopping.
bool back_off(Core& c, int& delay_s) {
    std::unique_lock lock(c.m);
    const bool stopping = c.cv.wait_for(lock, std::chrono::seconds(delay_s), [&] { return c.stop; });
    delay_s = std::min(delay_s * 2, std::max(c.s.retry_max_s, 1));
    return !stopping;
}

// Called with c.m held, after a TLS failure: a plain listener answers a handshake with something that is no
// TLS at all, a certificate that does not check out is named as such.
void report_tls_failure(Core& c) {
    const bool certificate = c.tls_log.contains(QStringLiteral("certificate"), Qt::CaseInsensitive);
    if (c.tls_log.contains(QStringLiteral("certificate required"), Qt::CaseInsensitive))
        c.report(QStringLiteral("tls"),
                 QStringLiteral("Keine gesicherte Verbindung zum MQTT-Server %1: der Server verlangt ein "
                                "Client-Zertifikat (CERTFILE, KEYFILE)")
                     .arg(c.where()));
    else if (certificate)
        c.report(QStringLiteral("tls"),
                 QStringLiteral("Keine gesicherte Verbindung zum MQTT-Server %1: Zertifikat nicht bestätigt")
                     .arg(c.where()));
    else
        c.report(QStringLiteral("notls"),
                 QStringLiteral("Keine gesicherte Verbindung zum MQTT-Server %1: der Server spricht kein TLS")
                     .arg(c.where()));
}

// One connection until it ends: messages out as they are queued, acknowledgements in. Returns the library's
// reason for the end (MOSQ_ERR_SUCCESS when the link is stopping).
int serve(mosquitto* mosq, Core& c, int& delay_s) {
    const auto started = Clock::now();
    const auto give_up = started + std::chrono::seconds(std::max(c.s.connect_timeout_s, 1));
    const auto settled = started + std::chrono::seconds(std::max(c.s.retry_max_s * 2, 10));
    for (;;) {
        pump(mosq, c);
        const int sock = mosquitto_socket(mosq);
        if (sock < 0) return MOSQ_ERR_NO_CONN;
        // Keep-alive and the log-on's deadline need a look now and then; TLS may hold read data the socket
        // no longer shows. A message queued meanwhile ends the wait, and pump() above takes it next round.
        const int timeout_ms = c.s.tls ? 50 : 500;
        const auto ready = c.waiter.wait(sock, mosquitto_want_write(mosq), timeout_ms);
        if (ready.failed) return MOSQ_ERR_ERRNO;
        if (ready.readable || c.s.tls) {
            if (const int rc = mosquitto_loop_read(mosq, 1); rc != MOSQ_ERR_SUCCESS) return rc;
        }
        if (mosquitto_socket(mosq) >= 0 && mosquitto_want_write(mosq)) {
            if (const int rc = mosquitto_loop_write(mosq, 1); rc != MOSQ_ERR_SUCCESS) return rc;
        }
        if (const int rc = mosquitto_loop_misc(mosq); rc != MOSQ_ERR_SUCCESS) return rc;
        std::lock_guard lock(c.m);
        if (c.stop) return MOSQ_ERR_SUCCESS;
        const auto now = Clock::now();
        if (c.accepted) {
            // A connection that keeps its place for a while is no fight over the client id any more.
            if (now > settled) {
                c.settled = true;
                c.fighting = false;
            }
            if (!c.fighting) delay_s = std::max(c.s.retry_min_s, 1);
        } else if (!c.answered && now > give_up) {
            c.report(QStringLiteral("noanswer"),
                     QStringLiteral("MQTT-Server %1 antwortet nicht auf die Anmeldung").arg(c.where()));
            return MOSQ_ERR_KEEPALIVE;
        } else if (c.answered) {
            return c.version_refused ? MOSQ_ERR_PROTOCOL : MOSQ_ERR_CONN_REFUSED;
        }
    }
}

void run(std::shared_ptr<Core> core) {
    Core& c = *core;
    mosquitto* mosq = mosquitto_new(c.s.client_id.toUtf8().constData(), true, &c);
    if (!mosq) {
        std::lock_guard lock(c.m);
        c.report(QStringLiteral("setup"), QStringLiteral("MQTT-Verbindung kann nicht angelegt werden"));
        c.done.set_value();
        return;
    }
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(mosq, on_connect);
    mosquitto_disconnect_v5_callback_set(mosq, on_disconnect);
    mosquitto_publish_v5_callback_set(mosq, on_publish);
    mosquitto_log_callback_set(mosq, on_log);
    mosquitto_will_set(mosq, c.topics[0].constData(), static_cast<int>(c.will.size()), c.will.constData(), 1, true);
    if (!c.s.user.isEmpty())
        mosquitto_username_pw_set(mosq, c.s.user.toUtf8().constData(),
                                  c.s.password.isEmpty() ? nullptr : c.s.password.toUtf8().constData());
    if (c.s.tls) {
        // The broker's certificate and host name are checked; there is no way back to plain text.
        if (c.s.ca_file.isEmpty()) mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        const QByteArray ca = c.s.ca_file.toLocal8Bit();
        const QByteArray cert = c.s.cert_file.toLocal8Bit();
        const QByteArray key = c.s.key_file.toLocal8Bit();
        if (!ca.isEmpty() || !cert.isEmpty())
            mosquitto_tls_set(mosq, ca.isEmpty() ? nullptr : ca.constData(), nullptr,
                              cert.isEmpty() ? nullptr : cert.constData(), key.isEmpty() ? nullptr : key.constData(),
                              nullptr);
        mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr);
        mosquitto_tls_insecure_set(mosq, false);
    }

    const QByteArray host = c.s.host.toUtf8();
    bool first = true;
    int delay_s = std::max(c.s.retry_min_s, 1);
    for (;;) {
        {
            std::lock_guard lock(c.m);
            if (c.stop) break;
            c.accepted = false;
            c.answered = false;
            c.version_refused = false;
            c.taken_over = false;
            c.settled = false;
            c.tls_log.clear();
        }
        errno = 0;
        const int rc =
            first ? mosquitto_connect(mosq, host.constData(), c.s.port, c.s.keepalive_s) : mosquitto_reconnect(mosq);
        const int connect_errno = errno;
        {
            std::lock_guard lock(c.m);
            ++c.attempts;
        }
        bool again_at_once = false;
        if (rc == MOSQ_ERR_SUCCESS) {
            first = false;
            const int loop_rc = serve(mosq, c, delay_s);
            std::lock_guard lock(c.m);
            if (c.stop) break;
            c.connected = false;
            if (c.accepted && !c.settled && !c.taken_over && loop_rc == MOSQ_ERR_CONN_LOST) {
                if (++c.closed_in_a_row >= 3) suspect_take_over(c);
            } else {
                c.closed_in_a_row = 0;
            }
            if (c.taken_over) {
                // Two recorders with one client id throw each other out at once: the one thrown out waits
                // longer each time instead.
                c.fighting = true;
            } else if (!c.accepted && (loop_rc == MOSQ_ERR_TLS || loop_rc == MOSQ_ERR_TLS_HANDSHAKE ||
                                       (c.s.tls && !c.tls_log.isEmpty()))) {
                // The TLS handshake may finish only inside the loop, so a refused certificate can show up here.
                report_tls_failure(c);
            } else if (!c.answered && c.s.tls && loop_rc == MOSQ_ERR_ERRNO) {
                // TLS 1.3 ends the handshake before the server has checked the client: one that wants a
                // certificate and got none breaks the connection at the log-on.
                c.report(QStringLiteral("tls"),
                         QStringLiteral("Keine gesicherte Verbindung zum MQTT-Server %1: der Server bricht die "
                                        "Verbindung ab, vermutlich verlangt er ein Client-Zertifikat (CERTFILE, "
                                        "KEYFILE)")
                             .arg(c.where()));
            } else if (c.protocol == MQTT_PROTOCOL_V5 &&
                       (c.version_refused ||
                        (!c.answered && (loop_rc == MOSQ_ERR_CONN_LOST || loop_rc == MOSQ_ERR_PROTOCOL ||
                                         loop_rc == MOSQ_ERR_MALFORMED_PACKET)))) {
                // Closed at an MQTT 5 log-on without an answer, or refused for its version: a 3.1.1 broker.
                c.protocol = MQTT_PROTOCOL_V311;
                mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
                c.report(QStringLiteral("v311"),
                         QStringLiteral("MQTT-Server %1 spricht kein MQTT 5; die Verbindung läuft mit MQTT 3.1.1, "
                                        "so sieht der Messplatz nicht, ob der Server Nachrichten ablehnt")
                             .arg(c.where()));
                again_at_once = true;
            }
        } else {
            std::lock_guard lock(c.m);
            c.closed_in_a_row = 0;
            if (rc == MOSQ_ERR_EAI)
                c.report(QStringLiteral("host"), QStringLiteral("MQTT-Server %1 nicht gefunden").arg(c.s.host));
            else if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE)
                report_tls_failure(c);
            else if (rc == MOSQ_ERR_ERRNO && connect_errno == ECONNREFUSED)
                c.report(QStringLiteral("refused"),
                         QStringLiteral("MQTT-Server %1 nicht erreichbar: Verbindung abgelehnt").arg(c.where()));
        }
        if (again_at_once) continue;
        if (!back_off(c, delay_s)) break;
    }

    bool connected = false;
    {
        std::lock_guard lock(c.m);
        connected = c.connected;
    }
    if (connected) {
        // A normal disconnect: the broker keeps the will to itself.
        mosquitto_disconnect(mosq);
        for (int i = 0; i < 5 && mosquitto_loop(mosq, 20, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
    }
    mosquitto_destroy(mosq);
    c.done.set_value();
}

} // namespace

PlantLink::PlantLink(const PlantLinkSettings& settings, std::function<QDateTime()> now)
    : core_(std::make_shared<Core>()), now_(std::move(now)) {
    static std::once_flag init;
    std::call_once(init, [] { mosquitto_lib_init(); });
    if (!now_) now_ = [] { return QDateTime::currentDateTimeUtc(); };
    Core& c = *core_;
    c.s = settings;
    if (!c.s.discovery_prefix.isEmpty()) c.s.channel_topics = true; // the discovery configs point there
    int i = 0;
    for (const char* name : {"/status", "/sample", "/live", "/event"})
        c.topics[i++] = settings.topic.toUtf8() + name;
    c.will = will_json(now_());
    std::thread(run, core_).detach();
}

PlantLink::~PlantLink() {
    Core& c = *core_;
    if (status_sent_) queue_status(status_json(now_(), false, status_));
    std::unique_lock lock(c.m);
    c.cv.wait_for(lock, kExitWait, [&] { return !c.connected || (c.queue.empty() && c.in_flight.empty()); });
    c.stop = true;
    c.notify();
    lock.unlock();
    // The thread owns its half of the state: should a name lookup still hold it, the process goes on without
    // waiting for it.
    c.done.get_future().wait_for(kExitWait);
}

void PlantLink::set_status(const PlantStatus& status) {
    if (status_sent_ && status == status_) return;
    if (status.recording && (!status_sent_ || !status_.recording)) tick_ = 0;
    status_ = status;
    status_sent_ = true;
    queue_status(status_json(now_(), true, status));
}

void PlantLink::queue_status(const QByteArray& payload) {
    Core& c = *core_;
    std::lock_guard lock(c.m);
    c.last_status = payload;
    // Statuses keep their place among samples and events; one still waiting is only replaced.
    if (!c.queue.empty() && c.queue.back().kind == Topic::status)
        c.queue.back().payload = payload;
    else
        c.queue.push_back(Message{Topic::status, c.topics[0], payload, c.status_qos(), true});
    c.notify();
}

namespace {

QByteArray channel_topic(const PlantLinkSettings& s, int channel) {
    return s.topic.toUtf8() + "/channel/" + QByteArray::number(channel);
}

} // namespace

void PlantLink::sample(const ChannelNumbers& values, const std::vector<int>& stale) {
    Core& c = *core_;
    const long long tick = ++tick_;
    const QDateTime time = now_();
    std::vector<Message> messages;
    const QByteArray payload = c.s.format == SampleFormat::influx ? influx_lines(c.s.topic, time, tick, values, stale)
                                                                  : sample_json(time, tick, values, stale);
    if (!payload.isEmpty()) messages.push_back(Message{Topic::sample, c.topics[1], payload, c.s.qos, false, tick});
    if (c.s.channel_topics)
        for (const auto& [channel, text] : values)
            if (const QByteArray number = json_number(text); number != "null")
                messages.push_back(Message{Topic::channel, channel_topic(c.s, channel), number, c.s.qos, false, tick});
    std::lock_guard lock(c.m);
    const auto bound = std::max(c.s.buffer_limit, 1);
    if (static_cast<long long>(c.queue.size()) - c.queued_channel_values >= bound) {
        const auto oldest = std::find_if(c.queue.begin(), c.queue.end(), [](const Message& m) {
            return m.kind == Topic::sample || m.kind == Topic::channel;
        });
        // Events are few and each tells something once; the bound takes samples, with their channel values,
        // which were queued right behind them.
        if (oldest == c.queue.end()) {
            c.queue.pop_front();
        } else {
            const long long gone = oldest->tick;
            auto last = oldest;
            while (last != c.queue.end() && (last->kind == Topic::sample || last->kind == Topic::channel) &&
                   last->tick == gone) {
                if (last->kind == Topic::channel) --c.queued_channel_values;
                ++last;
            }
            c.queue.erase(oldest, last);
        }
        ++c.dropped;
        ++c.dropped_unreported;
    }
    for (Message& m : messages) {
        if (m.kind == Topic::channel) ++c.queued_channel_values;
        c.queue.push_back(std::move(m));
    }
    c.notify();
}

void PlantLink::live(const ChannelNumbers& values) {
    Core& c = *core_;
    std::vector<Message> messages{Message{Topic::live, c.topics[2], live_json(now_(), values), 0}};
    if (c.s.channel_topics)
        for (const auto& [channel, text] : values)
            if (const QByteArray number = json_number(text); number != "null")
                messages.push_back(Message{Topic::channel, channel_topic(c.s, channel), number, 0});
    std::lock_guard lock(c.m);
    // A backlog after an outage goes first; a status or two waiting with it are no backlog.
    if (c.connected && !c.draining && static_cast<int>(c.queue.size()) < c.s.max_in_flight) {
        c.live = std::move(messages);
        c.notify();
    }
}

void PlantLink::event(const QString& event, const QString& text) {
    Core& c = *core_;
    Message message{Topic::event, c.topics[3], event_json(now_(), event, text), c.s.qos};
    std::lock_guard lock(c.m);
    c.queue.push_back(std::move(message));
    c.notify();
}

void PlantLink::set_channels(const std::vector<int>& switched_on) {
    Core& c = *core_;
    if (c.s.discovery_prefix.isEmpty() || (channels_sent_ && switched_on == channels_)) return;
    // The node id names the recorder in the config topic, which takes only letters, digits, '_' and '-'.
    QByteArray node;
    for (const char ch : c.s.client_id.toUtf8())
        node += (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-') ? ch : '_';
    std::vector<Message> messages;
    for (int channel = 1; channel <= kChannels; ++channel) {
        const bool on = std::find(switched_on.begin(), switched_on.end(), channel) != switched_on.end();
        const bool was = std::find(channels_.begin(), channels_.end(), channel) != channels_.end();
        // The first time every channel is told: one switched off since the last run leaves the plant's view.
        if (channels_sent_ && on == was) continue;
        const QByteArray topic =
            c.s.discovery_prefix.toUtf8() + "/sensor/" + node + "/channel" + QByteArray::number(channel) + "/config";
        // An empty retained message takes a channel switched off out of the plant's view.
        const QByteArray payload =
            on ? discovery_json(c.s.client_id, channel, channel_topic(c.s, channel), c.topics[0], c.s.units[channel])
               : QByteArray();
        messages.push_back(Message{Topic::config, topic, payload, 1, true});
    }
    channels_ = switched_on;
    channels_sent_ = true;
    std::lock_guard lock(c.m);
    for (Message& m : messages)
        c.queue.push_back(std::move(m));
    c.notify();
}

QStringList PlantLink::take_reports() {
    std::lock_guard lock(core_->m);
    return std::exchange(core_->reports, {});
}

PlantLink::Counters PlantLink::counters() const {
    std::lock_guard lock(core_->m);
    Counters k;
    k.connected = core_->connected;
    k.queued = static_cast<long long>(core_->queue.size());
    k.in_flight = static_cast<long long>(core_->in_flight.size());
    k.dropped = core_->dropped;
    k.delivered = core_->delivered;
    k.attempts = core_->attempts;
    k.refused = core_->refused;
    k.failed = core_->failed;
    k.taken_over = core_->taken_over_count;
    k.protocol = core_->protocol == MQTT_PROTOCOL_V5 ? 5 : 4;
    return k;
}

} // namespace zel

// The plant link's queue and its network thread around libmosquitto.
#include "plantlink/plant_link.h"

#include <mosquitto.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zel {
namespace {

enum class Topic { status, sample, live, event };

struct Message {
    Topic topic;
    QByteArray payload;
    int qos = 1;
    bool retain = false;
};

constexpr auto kExitWait = std::chrono::seconds(2);

} // namespace

struct PlantLink::Core {
    PlantLinkSettings s;
    QByteArray topics[4];
    QByteArray will;

    mutable std::mutex m;
    std::condition_variable cv;
    std::deque<Message> queue; // statuses, samples and events in the order they were made
    std::optional<Message> live;
    QByteArray last_status; // republished after every connect
    bool connected = false;
    bool accepted = false;        // the broker accepted this connection
    bool draining = false;        // messages of the lost connection are being resent
    std::map<int, int> in_flight; // message id, QoS (1: QoS 0 messages are written at once)
    long long dropped_unreported = 0;
    long long dropped = 0;
    long long delivered = 0;
    long long attempts = 0;
    QStringList reports;
    std::set<QString> reported;
    bool stop = false;
    std::promise<void> done;

    void report(const QString& kind, const QString& text) {
        if (reported.insert(kind).second) reports.append(text);
    }
    QString where() const { return s.host + u':' + QString::number(s.port); }
};

namespace {

using Core = PlantLink::Core;

void on_connect(mosquitto*, void* obj, int rc) {
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    if (rc != 0) {
        if (rc == 4 || rc == 5)
            c->report(QStringLiteral("auth"),
                      QStringLiteral("MQTT-Server %1 lehnt die Anmeldung ab (Benutzer oder Passwort falsch)")
                          .arg(c->where()));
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
        std::erase_if(c->queue, [](const Message& m) { return m.topic == Topic::status; });
        c->queue.push_front(Message{Topic::status, c->last_status, 1, true});
    }
    c->cv.notify_all();
}

void on_disconnect(mosquitto*, void* obj, int) {
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    c->connected = false;
    c->cv.notify_all();
}

void on_publish(mosquitto*, void* obj, int mid) {
    auto* c = static_cast<Core*>(obj);
    std::lock_guard lock(c->m);
    if (c->in_flight.erase(mid)) ++c->delivered;
    c->cv.notify_all();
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
                Message{Topic::event,
                        event_json(QDateTime::currentDateTimeUtc(), QStringLiteral("dropped"),
                                   QStringLiteral("Puffer voll: älteste Messwerte verworfen"), c.dropped_unreported),
                        c.s.qos});
            c.dropped_unreported = 0;
        }
        std::optional<Message> next;
        if (!c.queue.empty()) {
            next = std::move(c.queue.front());
            c.queue.pop_front();
        } else if (c.live) {
            next = std::move(c.live);
            c.live.reset();
        } else {
            return;
        }
        lock.unlock();
        const QByteArray& topic = c.topics[static_cast<int>(next->topic)];
        int mid = 0;
        const int rc = mosquitto_publish(mosq, &mid, topic.constData(), static_cast<int>(next->payload.size()),
                                         next->payload.constData(), next->qos, next->retain);
        lock.lock();
        const bool lost_connection = rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST;
        if (next->qos == 0 && rc == MOSQ_ERR_SUCCESS) {
            // Written at once, its callback already run inside the call: nothing left to wait for.
            ++c.delivered;
        } else if (rc == MOSQ_ERR_SUCCESS || (next->qos == 1 && lost_connection)) {
            // A QoS 1 message is the library's once it has an id, connection or not: it resends it.
            c.in_flight.emplace(mid, next->qos);
        } else if (lost_connection && next->topic != Topic::live) {
            c.queue.push_front(std::move(*next));
            return;
        }
        if (lost_connection) return;
    }
}

// Waits for the next connection attempt; false when the link is stopping.
bool back_off(Core& c, int& delay_s) {
    std::unique_lock lock(c.m);
    const bool stopping = c.cv.wait_for(lock, std::chrono::seconds(delay_s), [&] { return c.stop; });
    delay_s = std::min(delay_s * 2, std::max(c.s.retry_max_s, 1));
    return !stopping;
}

// Called with c.m held.
void report_refused_certificate(Core& c) {
    c.report(
        QStringLiteral("tls"),
        QStringLiteral("Keine gesicherte Verbindung zum MQTT-Server %1: Zertifikat nicht bestätigt").arg(c.where()));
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
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(mosq, on_connect);
    mosquitto_disconnect_callback_set(mosq, on_disconnect);
    mosquitto_publish_callback_set(mosq, on_publish);
    const QByteArray& status_topic = c.topics[static_cast<int>(Topic::status)];
    mosquitto_will_set(mosq, status_topic.constData(), static_cast<int>(c.will.size()), c.will.constData(), 1, true);
    if (!c.s.user.isEmpty())
        mosquitto_username_pw_set(mosq, c.s.user.toUtf8().constData(),
                                  c.s.password.isEmpty() ? nullptr : c.s.password.toUtf8().constData());
    if (c.s.tls) {
        // The broker's certificate and host name are checked; there is no way back to plain text.
        if (c.s.ca_file.isEmpty())
            mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            mosquitto_tls_set(mosq, c.s.ca_file.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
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
        }
        const int rc =
            first ? mosquitto_connect(mosq, host.constData(), c.s.port, c.s.keepalive_s) : mosquitto_reconnect(mosq);
        {
            std::lock_guard lock(c.m);
            ++c.attempts;
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            first = false;
            int loop_rc = MOSQ_ERR_SUCCESS;
            for (;;) {
                pump(mosq, c);
                loop_rc = mosquitto_loop(mosq, 100, 1);
                if (loop_rc != MOSQ_ERR_SUCCESS) break;
                std::lock_guard lock(c.m);
                if (c.accepted) delay_s = std::max(c.s.retry_min_s, 1);
                if (c.stop) break;
            }
            std::lock_guard lock(c.m);
            if (c.stop) break;
            c.connected = false;
            // The TLS handshake may finish only inside the loop, so a refused certificate can show up here too.
            if (!c.accepted && (loop_rc == MOSQ_ERR_TLS || loop_rc == MOSQ_ERR_TLS_HANDSHAKE))
                report_refused_certificate(c);
        } else {
            std::lock_guard lock(c.m);
            if (rc == MOSQ_ERR_EAI)
                c.report(QStringLiteral("host"), QStringLiteral("MQTT-Server %1 nicht gefunden").arg(c.s.host));
            else if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE)
                report_refused_certificate(c);
        }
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
    for (auto [topic, name] : {std::pair{Topic::status, "/status"},
                               {Topic::sample, "/sample"},
                               {Topic::live, "/live"},
                               {Topic::event, "/event"}})
        c.topics[static_cast<int>(topic)] = settings.topic.toUtf8() + name;
    c.will = will_json(now_());
    std::thread(run, core_).detach();
}

PlantLink::~PlantLink() {
    Core& c = *core_;
    if (status_sent_) queue_status(status_json(now_(), false, status_));
    std::unique_lock lock(c.m);
    c.cv.wait_for(lock, kExitWait, [&] { return !c.connected || (c.queue.empty() && c.in_flight.empty()); });
    c.stop = true;
    c.cv.notify_all();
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
    if (!c.queue.empty() && c.queue.back().topic == Topic::status)
        c.queue.back().payload = payload;
    else
        c.queue.push_back(Message{Topic::status, payload, 1, true});
}

void PlantLink::sample(const ChannelNumbers& values) {
    Message message{Topic::sample, sample_json(now_(), ++tick_, values), core_->s.qos};
    Core& c = *core_;
    std::lock_guard lock(c.m);
    if (static_cast<int>(c.queue.size()) >= std::max(c.s.buffer_limit, 1)) {
        const auto oldest =
            std::find_if(c.queue.begin(), c.queue.end(), [](const Message& m) { return m.topic == Topic::sample; });
        // Events are few and each tells something once; the bound takes samples.
        c.queue.erase(oldest == c.queue.end() ? c.queue.begin() : oldest);
        ++c.dropped;
        ++c.dropped_unreported;
    }
    c.queue.push_back(std::move(message));
}

void PlantLink::live(const ChannelNumbers& values) {
    Message message{Topic::live, live_json(now_(), values), 0};
    Core& c = *core_;
    std::lock_guard lock(c.m);
    // A backlog after an outage goes first; a status or two waiting with it are no backlog.
    if (c.connected && !c.draining && static_cast<int>(c.queue.size()) < c.s.max_in_flight) c.live = std::move(message);
}

void PlantLink::event(const QString& event, const QString& text) {
    Message message{Topic::event, event_json(now_(), event, text), core_->s.qos};
    std::lock_guard lock(core_->m);
    core_->queue.push_back(std::move(message));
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
    return k;
}

} // namespace zel

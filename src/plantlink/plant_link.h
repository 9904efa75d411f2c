// The plant link: publishes the bench's status, samples, live values and events to an MQTT broker.
#pragma once
#include "plantlink/link_settings.h"
#include "plantlink/messages.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <memory>

namespace zel {

// Publishes what the main window hands it; it knows nothing of the window. Every call returns at once: the
// connection, reconnects with back-off and all network traffic run on a thread of its own. Samples and events
// wait in a bounded queue while the broker is away and go out in order when it is back; where the bound
// drops samples (the oldest first), one event says how many. The retained status keeps its place among
// them and is republished first after each reconnect, since the broker's last will may have marked the bench
// offline meanwhile.
//
// It speaks MQTT 5, so a broker can refuse a single message (an ACL, a quota): such a message counts as not
// delivered and is reported once per topic. A broker without MQTT 5 gets MQTT 3.1.1, which cannot say so.
class PlantLink {
public:
    explicit PlantLink(const PlantLinkSettings& settings, std::function<QDateTime()> now = {});
    // A clean exit: "online": false, and up to two seconds for what is queued while the broker is there.
    ~PlantLink();
    PlantLink(const PlantLink&) = delete;
    PlantLink& operator=(const PlantLink&) = delete;

    // Published (retained) when it differs from the last one. A recording start restarts the tick count.
    void set_status(const PlantStatus& status);
    // stale: the channels whose value repeats an old reading.
    void sample(const ChannelNumbers& values, const std::vector<int>& stale = {});
    // Only while connected and no backlog waits: a stale live value is worth nothing.
    void live(const ChannelNumbers& values);
    void event(const QString& event, const QString& text = {});
    // With discovery on: a retained config for each channel switched on, removed for one switched off.
    void set_channels(const std::vector<int>& switched_on);

    // Texts for the operator, each kind once per run; the caller shows them.
    QStringList take_reports();

    struct Counters {
        bool connected = false;
        long long queued = 0;
        long long in_flight = 0;
        long long dropped = 0;    // samples the bound dropped, all told
        long long delivered = 0;  // acknowledged by the broker (QoS 0: written)
        long long attempts = 0;   // connection attempts
        long long refused = 0;    // acknowledged with a refusal (MQTT 5 reason code 0x80 or above)
        long long failed = 0;     // not sent: the library refused the message
        long long taken_over = 0; // another client with the same id took the session over
        int protocol = 5;         // 5, or 4 (3.1.1) after the broker refused MQTT 5
    };
    Counters counters() const;

    struct Core;

private:
    void queue_status(const QByteArray& payload);
    std::shared_ptr<Core> core_;
    std::function<QDateTime()> now_;
    PlantStatus status_;
    std::vector<int> channels_;
    bool channels_sent_ = false;
    bool status_sent_ = false;
    long long tick_ = 0;
};

} // namespace zel

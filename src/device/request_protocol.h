// RequestProtocol: port set-up, the request cycle, re-requests and reconnects.
#pragma once
#include "device/reply_parser.h"
#include "platform/per_channel.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace zel {

class Clock;
class SetupPlan;
class SetupSequence;
struct SetupStep;
class TRS232SERVICE;
class TSerialPortDriver;
struct InterfaceDefinition;
struct ProtocolState;

// What the protocol needs from the main window: the status panels, the channel displays and boxes, the
// request timers and the error box. The window implements it; tests may record it.
class ProtocolView {
public:
    virtual ~ProtocolView() = default;
    virtual void set_status(int panel, const QString& text) = 0;
    virtual QString status(int panel) const = 0;
    virtual void set_channel_text(int channel, const QString& text) = 0;
    virtual void set_channel_display_enabled(int channel, bool on) = 0;
    // Display, check box and colour swatch together.
    virtual void set_channel_shown(int channel, bool shown) = 0;
    virtual void set_channel_caption(int channel) = 0;
    virtual void set_channel_check(int channel, bool on) = 0;
    virtual void finish_channel_checks() = 0;
    virtual void set_channels_button_shown(bool shown) = 0;
    // Starting a running timer leaves its period alone.
    virtual void start_request_timer() = 0;
    virtual void stop_request_timer() = 0;
    virtual void start_rerequest_timer() = 0;
    virtual void port_error(const QString& text) = 0;
    virtual void show_monitor() = 0;
    // The serial monitor that lists every command; nullptr when there is none.
    virtual TRS232SERVICE* monitor() = 0;
};

// The request/reply protocol: start-up and set-up sequences with their fixed waits, the request and
// re-request ticks, the reply path, zeroing and the pauses. All of it runs on the GUI thread; the waits of
// start-up, interface and channel change block it on purpose, so no reply or tick is handled in between. The
// set-up after a reconnect, which can come mid-recording, runs as timed steps instead.
class RequestProtocol {
public:
    struct Context {
        InterfaceDefinition& def;
        ProtocolState& state;
        PerChannel<uint8_t>& channel_enabled;
        TSerialPortDriver& port;
        Clock& clock;
        ProtocolView& view;
    };

    explicit RequestProtocol(Context context);
    ~RequestProtocol();
    RequestProtocol(const RequestProtocol&) = delete;
    RequestProtocol& operator=(const RequestProtocol&) = delete;

    ReplyParser parser;
    // The re-request period: until the box has answered once, a request is given two of them.
    int rerequest_ms = 1500;

    // Everything after the language set-up: definition, port, set-up commands, first request.
    void startup(const QString& if_name);
    void request_tick();
    void rerequest_tick();
    void receive(const char* data, int size);
    // Request and re-request ticks running (a running timer keeps its period).
    void keep_cycle_running();
    void request_soon();
    // After the chooser returned OK: the new definition, the port reopened, the channels set up again.
    void change_interface(const QString& if_name);
    // Channels dialog: pause before it opens; after OK set the chosen channels up; resume in any case.
    void pause();
    void setup_chosen_channels();
    void resume();
    void zero();
    // Printing: the port is closed while the report is made and reopened without a new set-up.
    void begin_print_pause();
    void end_print_pause();

    void send(const QString& command);
    QString port_error_text() const;
    // The set-up after a reconnect, running on the event loop while requests wait for it.
    SetupSequence& reconnect_setup() { return *setup_; }

private:
    void open_port_or_report();
    void forget_requests();
    bool answer_request();
    qint64 now_ms() const;
    void on_port_lost();
    void send_init();
    SetupPlan preamble() const;
    std::function<void(const SetupStep&)> step_action();
    bool try_reopen();
    void resend_setup();

    Context c_;
    std::unique_ptr<SetupSequence> setup_;
};

} // namespace zel

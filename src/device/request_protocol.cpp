// RequestProtocol: port set-up, the request cycle, re-requests and reconnects.
#include "device/request_protocol.h"

#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/rs232srv.h"
#include "device/serialdrv.h"
#include "device/setup_sequence.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "ui/textutil.h"

#include <algorithm>

namespace zel {
namespace {

const QString kDash = QStringLiteral("----");

} // namespace

RequestProtocol::RequestProtocol(Context context)
    : parser(context.def, context.state), c_(context), setup_(std::make_unique<SetupSequence>()) {
    c_.port.OnPortLost = [this](TSerialPortDriver*) { on_port_lost(); };
}

RequestProtocol::~RequestProtocol() {
    c_.port.OnPortLost = nullptr;
}

void RequestProtocol::send(const QString& command) {
    port_send(c_.port, command + c_.def.end_sequence, c_.state, c_.view.monitor());
}

// The box's first line stays as operators know it; the lines below say which device failed and why.
QString RequestProtocol::port_error_text() const {
    const QString title = QStringLiteral("COM%1 Error").arg(c_.def.COMx);
    const QString why = c_.port.open_error();
    return why.isEmpty() ? title : title + u'\n' + why;
}

// Reported once; the re-request tick then keeps trying quietly, as for a port lost while open.
void RequestProtocol::open_port_or_report() {
    setup_->cancel();
    forget_requests();
    if (port_open(c_.port)) {
        c_.state.port_lost = false;
    } else {
        c_.state.port_lost = true;
        c_.view.port_error(port_error_text());
    }
}

// Requests sent before the port was (re)opened will not be answered.
void RequestProtocol::forget_requests() {
    c_.state.unanswered.clear();
}

qint64 RequestProtocol::now_ms() const {
    return c_.clock.now_ms();
}

// The box answers in order, so a reply belongs to the oldest request out. One that stayed unanswered for
// twice the usual answer time is taken as lost; until an answer was seen, two re-request periods.
bool RequestProtocol::answer_request() {
    ProtocolState& s = c_.state;
    const qint64 now = now_ms();
    const qint64 patience = s.answer_ms < 0 ? 2 * qint64(rerequest_ms) : 2 * s.answer_ms + 20;
    // A clock set back makes every request look new; they are dropped rather than waited for.
    while (!s.unanswered.empty() && (now - s.unanswered.front() > patience || now < s.unanswered.front()))
        s.unanswered.pop_front();
    if (s.unanswered.empty()) return true;
    if (s.unanswered.size() == 1) s.answer_ms = std::max<qint64>(0, now - s.unanswered.front());
    s.unanswered.pop_front();
    return s.unanswered.empty();
}

void RequestProtocol::startup(const QString& if_name) {
    InterfaceDefinition& def = c_.def;
    read_interface_file(if_name + QStringLiteral(".VAL"), def);
    port_setup(c_.port, def);
    open_port_or_report();
    run_blocking(preamble(), c_.clock, step_action());
    if (def.CNTCH == 1) c_.view.set_channels_button_shown(false);
    c_.state.last_active_channel = 1;
    for (int c = 1; c <= kChannels; ++c) {
        c_.clock.wait_ms(20);
        if (c_.channel_enabled[c] == 1 && c <= def.CNTCH) {
            if (!def.dtr_mode()) {
                send(def.MWI_SIGN[c]);
                c_.clock.wait_ms(50);
            }
            c_.state.last_active_channel = c;
            c_.view.set_channel_display_enabled(c, true);
        } else {
            c_.view.set_channel_text(c, kDash);
            c_.view.set_channel_display_enabled(c, false);
            c_.channel_enabled[c] = 0;
        }
        c_.view.set_channel_shown(c, c <= def.CNTCH);
    }
    c_.clock.wait_ms(50);
    c_.view.start_request_timer();
    c_.view.set_status(2, QString::number(c_.state.last_active_channel));
    if (file_exists(QStringLiteral("RSTEST"))) c_.view.show_monitor();
}

void RequestProtocol::request_tick() {
    if (c_.state.comm_paused) return;
    c_.view.stop_request_timer();
    // The box is being set up again; the set-up's end asks for the first request.
    if (setup_->running()) return;
    if (!c_.def.dtr_mode()) {
        send(c_.def.snd_SIGN[0]);
    } else {
        // DTR rests high while the port is open; a request is a 50 ms low pulse, the one edge an
        // interface can see.
        c_.port.SetDtrLine(false);
        c_.clock.wait_ms(50);
        c_.port.SetDtrLine(true);
    }
    // A silent box is asked every period; its requests are forgotten once they are surely lost.
    if (c_.state.unanswered.size() >= 64) c_.state.unanswered.pop_front();
    c_.state.unanswered.push_back(now_ms());
    c_.view.set_status(3, c_.view.status(3) == QStringLiteral(">>") ? QStringLiteral("<<") : QStringLiteral(">>"));
    c_.view.start_rerequest_timer();
}

void RequestProtocol::rerequest_tick() {
    if (c_.state.comm_paused) return;
    if (c_.state.port_lost) try_reopen();
    c_.view.start_request_timer();
    ++c_.state.timeout_count;
    c_.view.set_status(2, QStringLiteral(">>") + QString::number(c_.state.timeout_count));
}

void RequestProtocol::receive(const char* data, int size) {
    parser.feed(data, size, [this](const ReplyLine& r) {
        c_.view.set_status(0, r.line);
        c_.view.set_status(1, r.channel_status);
        if (r.has_display) c_.view.set_channel_text(r.channel, r.display);
        if (r.completes_cycle && answer_request()) {
            c_.view.start_rerequest_timer();
            c_.view.start_request_timer();
        }
    });
}

void RequestProtocol::keep_cycle_running() {
    c_.view.start_request_timer();
    c_.view.start_rerequest_timer();
}

void RequestProtocol::request_soon() {
    c_.view.start_request_timer();
}

void RequestProtocol::change_interface(const QString& if_name) {
    InterfaceDefinition& def = c_.def;
    read_interface_file(if_name + QStringLiteral(".VAL"), def);
    c_.view.set_channels_button_shown(def.CNTCH != 1);
    port_close(c_.port);
    port_setup(c_.port, def);
    open_port_or_report();
    c_.clock.wait_ms(50);
    // A newly chosen box needs its initialisation as much as the one found at start-up.
    send_init();
    send(def.DISALL);
    // Reset as start-up does, so an interface without active channels cannot wait for a reply of a
    // channel the previous interface had.
    c_.state.last_active_channel = 1;
    for (int c = 1; c <= kChannels; ++c) {
        c_.clock.wait_ms(20);
        // A channel the new interface does not have is switched off as at start-up; waiting for its reply
        // would leave requests to the re-request pace.
        if (c > def.CNTCH) c_.channel_enabled[c] = 0;
        const bool on = c_.channel_enabled[c] == 1;
        if (on) {
            if (def.dtr_mode())
                c_.port.SetRtsLine(true);
            else
                send(def.MWI_SIGN[c]);
            c_.state.last_active_channel = c;
        } else {
            c_.view.set_channel_text(c, kDash);
        }
        c_.view.set_channel_display_enabled(c, c <= def.CNTCH);
        c_.view.set_channel_caption(c);
        c_.view.set_channel_check(c, on);
        c_.view.set_channel_shown(c, c <= def.CNTCH);
    }
    c_.view.finish_channel_checks();
}

void RequestProtocol::pause() {
    c_.state.comm_paused = true;
}

void RequestProtocol::setup_chosen_channels() {
    setup_->cancel();
    c_.view.set_status(0, QStringLiteral("WAIT"));
    c_.clock.wait_ms(500);
    c_.view.set_status(0, QStringLiteral("INIT"));
    send(c_.def.DISALL);
    c_.clock.wait_ms(500);
    c_.state.last_active_channel = 1;
    for (int c = 1; c <= kChannels; ++c) {
        c_.clock.wait_ms(10);
        const bool on = c_.channel_enabled[c] == 1;
        if (on) {
            send(c_.def.MWI_SIGN[c]);
            c_.clock.wait_ms(50);
            c_.state.last_active_channel = c;
        } else {
            c_.view.set_channel_text(c, kDash);
        }
        c_.view.set_channel_display_enabled(c, true);
        c_.view.set_channel_check(c, on);
    }
    c_.view.finish_channel_checks();
}

void RequestProtocol::resume() {
    c_.state.comm_paused = false;
}

void RequestProtocol::zero() {
    for (int c = 1; c <= kChannels; ++c)
        c_.state.zero_offset[c] = c_.state.raw_value[c];
}

void RequestProtocol::begin_print_pause() {
    c_.state.comm_paused = true;
    setup_->cancel();
    // A request already on the line gets its reply before the port goes.
    c_.clock.wait_ms(200);
    port_close(c_.port);
}

void RequestProtocol::end_print_pause() {
    open_port_or_report();
    c_.state.comm_paused = false;
    request_tick();
}

void RequestProtocol::on_port_lost() {
    setup_->cancel();
    c_.state.port_lost = true;
    c_.view.set_status(0, QStringLiteral("COM%1 getrennt").arg(c_.def.COMx));
}

SetupAction RequestProtocol::step_action() {
    return [this](const SetupStep& s) {
        if (s.kind == SetupStep::Kind::Send)
            send(s.text);
        else if (s.kind == SetupStep::Kind::RaiseRts)
            c_.port.SetRtsLine(true);
    };
}

void RequestProtocol::send_init() {
    if (c_.def.IFINIT.isEmpty()) return;
    send(c_.def.IFINIT);
    c_.clock.wait_ms(100);
}

// The pause after opening, the initialisation, and disable-all (raised RTS in DTR mode) that begin a set-up.
SetupPlan RequestProtocol::preamble() const {
    const InterfaceDefinition& def = c_.def;
    SetupPlan plan;
    plan.wait(50);
    if (!def.IFINIT.isEmpty()) plan.send(def.IFINIT).wait(100);
    if (!def.dtr_mode())
        plan.send(def.DISALL).wait(500);
    else
        plan.raise_rts();
    return plan;
}

bool RequestProtocol::try_reopen() {
    if (!port_open(c_.port)) return false;
    c_.state.port_lost = false;
    forget_requests();
    c_.view.set_status(0, QStringLiteral("COM%1 OK").arg(c_.def.COMx));
    resend_setup();
    return true;
}

// The box behind a replugged adapter may have been restarted too, so it is set up again. This can come in the
// middle of a recording: the set-up runs as timed steps, the sampling ticks keep their pace, and requests wait
// for its end.
void RequestProtocol::resend_setup() {
    const InterfaceDefinition& def = c_.def;
    SetupPlan plan = preamble();
    for (int c = 1; c <= kChannels; ++c) {
        plan.wait(20);
        if (c_.channel_enabled[c] == 1 && c <= def.CNTCH && !def.dtr_mode()) plan.send(def.MWI_SIGN[c]).wait(50);
    }
    setup_->start(plan, step_action(), [this] { c_.view.start_request_timer(); });
}

} // namespace zel

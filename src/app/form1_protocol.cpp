// The main window's request-cycle handlers: start-up, request timers, replies, interface, channels, zero, print pause.
#include "app/application.h"
#include "app/chanels.h"
#include "device/request_protocol.h"
#include "device/rs232srv.h"
#include "device/sel_if.h"
#include "device/serialdrv.h"
#include "platform/prompts.h"
#include "settings/settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace zel {
namespace {

// The main window as the protocol sees it.
class Form1ProtocolView final : public ProtocolView {
public:
    // Each method forwards to the main window's widgets and timers, so the protocol never touches
    // them itself.
    explicit Form1ProtocolView(TForm1& f) : f_(f) {}

    void set_status(int panel, const QString& text) override { f_.set_status(panel, text); }
    QString status(int panel) const override { return f_.status(panel); }
    void set_channel_text(int c, const QString& text) override { f_.set_display_text(c, text); }
    // Only the value label is greyed; the check box stays as it is.
    void set_channel_display_enabled(int c, bool on) override { f_.channel_label[c]->setEnabled(on); }
    // The check box, the value label and lc are shown or hidden together, so a channel never
    // appears in part.
    void set_channel_shown(int c, bool shown) override {
        f_.channel_check[c]->setVisible(shown);
        f_.channel_label[c]->setVisible(shown);
        f_.lc[c]->setVisible(shown);
    }
    void set_channel_caption(int c) override {
        // The caption is caption 4 of the caption list and the channel number, for example "Kanal
        // 3" when that caption reads "Kanal".
        f_.channel_check[c]->setText(f_.caption_list(4) + u' ' + QString::number(c));
    }
    void set_channel_check(int c, bool on) override { f_.set_channel_check(c, on); }
    void finish_channel_checks() override { f_.finish_channel_checks(); }
    void set_channels_button_shown(bool shown) override { f_.BitBtn5->setVisible(shown); }
    void start_request_timer() override {
        // QTimer::start restarts a running timer, so starting it only when idle keeps a repeated
        // request from pushing the next tick back.
        if (!f_.Timer2->isActive()) f_.Timer2->start();
    }
    void stop_request_timer() override { f_.Timer2->stop(); }
    void start_rerequest_timer() override {
        if (!f_.Timer3->isActive()) f_.Timer3->start();
    }
    void port_error(const QString& text) override { f_.report_error(text); }
    void show_monitor() override {
        if (TRS232SERVICE* m = monitor()) m->show();
    }
    // The windows are set only after construction, so until then there is no monitor, and
    // show_monitor does nothing.
    TRS232SERVICE* monitor() override { return f_.windows() ? f_.windows()->RS232SERVICE : nullptr; }

private:
    TForm1& f_;
};

} // namespace

RequestProtocol& TForm1::request_protocol() {
    // The engine and its view are built on first use only; every later call just refreshes the
    // settings below.
    if (!protocol_engine_) {
        protocol_view_ = std::make_shared<Form1ProtocolView>(*this);
        protocol_engine_ = std::make_shared<RequestProtocol>(RequestProtocol::Context{
            if_def, protocol, channels.channel_enabled, *SerialPortDriver1, seams().clock, *protocol_view_});
        // The next request is due 20 ms after a reply; a coarse timer may be a millisecond off either way.
        Timer2->setTimerType(Qt::PreciseTimer);
    }
    // These values are copied on each call, so changed settings and timer intervals reach the
    // engine at its next use through this method.
    protocol_engine_->rerequest_ms = Timer3->interval();
    ReplyParser::Options& o = protocol_engine_->parser.options;
    o.decimals = settings.decimals;
    o.delta_diff = settings.delta_diff;
    o.zero_on_start = settings.zero_on_start;
    // Until init_chart sets chart_zero_row, the zero row is 0.
    o.zero_row = [this] { return chart_zero_row ? chart_zero_row() : 0; };
    return *protocol_engine_;
}

void TForm1::Timer1Timer() {
    // Stopped first, so the start-up runs only once.
    Timer1->stop();
    language_setup();
    fill_characteristic_table();
    // The language and the characteristic table are set up before the interface starts.
    request_protocol().startup(settings.if_name);
}

void TForm1::Timer2Timer() {
    request_protocol().request_tick();
}

void TForm1::Timer3Timer() {
    request_protocol().rerequest_tick();
}

void TForm1::SerialPortDriver1ReceiveData(TSerialPortDriver*, const char* DataPtr, int32_t DataSize) {
    request_protocol().receive(DataPtr, DataSize);
}

void TForm1::BitBtn4Click() {
    RequestProtocol& p = request_protocol();
    // The cycle goes on while the chooser is open.
    p.keep_cycle_running();
    TSelIfDlg& chooser = *windows()->SelIfDlg;
    chooser.set_prompts(&seams().prompts);
    if (seams().prompts.exec(chooser) == QDialog::Accepted) {
        // A failed write of the interface name is reported, but the change goes ahead.
        report_error(write_interface_name(settings_file_path(), settings.if_name));
        // From now on the channel check boxes act on the chosen interface.
        channels.interface_loaded = true;
        p.change_interface(settings.if_name);
        set_displays();
    }
    // Asked for on acceptance and on cancel alike, so the cycle resumes promptly after the chooser
    // closes.
    p.request_soon();
    Button2->setFocus();
}

void TForm1::BitBtn5Click() {
    RequestProtocol& p = request_protocol();
    // Paused before the dialog opens and resumed after it closes, accepted or not, so no requests
    // go out while channels change.
    p.pause();
    if (seams().prompts.exec(*windows()->Kanaele) == QDialog::Accepted) {
        img1->repaint();
        p.setup_chosen_channels();
        set_displays();
        set_status(0, QStringLiteral("DONE"));
    }
    p.resume();
}

void TForm1::BitBtn6Click() {
    request_protocol().zero();
    Button2->setFocus();
}

void TForm1::begin_print_pause() {
    request_protocol().begin_print_pause();
}

void TForm1::end_print_pause() {
    request_protocol().end_print_pause();
}

void TForm1::print_paused(const std::function<void()>& print) {
    begin_print_pause();
    // An empty function only pauses and resumes the cycle.
    if (print) print();
    end_print_pause();
}

} // namespace zel

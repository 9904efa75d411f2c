// Main window: the sampling tick sources, the Record switch and "Löschen".
#include "acquisition/recorder.h"
#include "app/application.h"
#include "chart/drawing.h"
#include "device/htimer.h"
#include "platform/prompts.h"
#include "ui/helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace zel {
namespace {

// The main window as the recorder sees it.
class Form1RecorderView final : public RecorderView {
public:
    // Keeps only a reference to the window. TForm1::recorder() creates this view and keeps it in
    // the window's own member beside the recorder that uses it.
    explicit Form1RecorderView(TForm1& f) : f_(f) {}

    QString display_text(int c) const override { return f_.display_text(c); }
    bool channel_switched_on(int c) const override { return f_.channel_check[c]->isChecked(); }
    // Capped at kChannels, so an interface definition that reports more channels than the window
    // has rows never takes the recorder past the per-channel arrays.
    int channel_count() const override { return std::min<int>(f_.if_def.channel_count(), kChannels); }
    void chart_changed(const QRect& dirty) override { f_.chart_changed(dirty); }
    // Forwards the scroll and then reports true, whatever the window did with it.
    bool chart_scrolled(const QRect& area, int dx) override {
        f_.chart_scrolled(area, dx);
        return true;
    }
    void start_auto_stop() override { f_.Timer5->start(); }
    // Resets both re-entry markers. Timer4Timer and Timer4BTimer leave their marker set after a
    // failed write, and every later tick is dropped until this runs.
    void clear_busy_markers() override {
        f_.sampling.timer4_busy = 0;
        f_.Timer4B->Tag = 0;
    }
    void set_status(int panel, const QString& text) override { f_.set_status(panel, text); }
    void set_setup_buttons_enabled(bool on) override {
        f_.BitBtn1->setEnabled(on);
        f_.BitBtn8->setEnabled(on);
    }
    // A timer_mode of 1 selects the high-resolution timer. Any other value uses the Qt timer
    // Timer4. Enabling the high-resolution timer can throw; its text then goes to report_error as
    // a file error instead of leaving this call.
    void start_ticks() override {
        if (f_.settings.timer_mode != 1) {
            f_.Timer4->start();
            return;
        }
        try {
            f_.Timer4B->setEnabled(true);
        } catch (const EHiResTimer& e) {
            file_error(QString::fromLatin1(e.what()));
        }
    }
    // Stops whichever tick source start_ticks chose for the same timer_mode.
    void stop_ticks() override {
        if (f_.settings.timer_mode == 1)
            f_.Timer4B->setEnabled(false);
        else
            f_.Timer4->stop();
    }
    void clear_record_box() override { f_.CheckBox9->setChecked(false); }
    void file_error(const QString& text) override { f_.report_error(text); }
    // Without a helper window the message still reaches the operator as an error dialog.
    void show_message(const QString& text) override {
        if (f_.windows() && f_.windows()->helper_form)
            f_.windows()->helper_form->show_message(text);
        else
            f_.report_error(text);
    }
    QString caption(int index) const override { return f_.caption_list(index); }

private:
    TForm1& f_;
};

} // namespace

// Built on first use from whichever handler comes first. The view is made before the recorder
// because the Context holds a reference to it, together with references to the window's state
// members.
Recorder& TForm1::recorder() {
    if (!recorder_) {
        recorder_view_ = std::make_shared<Form1RecorderView>(*this);
        recorder_ = std::make_shared<Recorder>(Recorder::Context{settings, sampling, protocol, history, charts,
                                                                 chart_geometry, chart_bitmap, scroll_bitmap,
                                                                 channel_colour, seams().clock, *recorder_view_});
    }
    return *recorder_;
}

// Timer4B is not a QTimer, so it gets a callback in place of a signal connection.
void TForm1::connect_recording_handlers() {
    connect(CheckBox9, &QCheckBox::toggled, this, &TForm1::CheckBox9Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
    connect(Timer5, &QTimer::timeout, this, &TForm1::Timer5Timer);
    Timer4B->OnTimer = [this](THiResTimer*) { Timer4BTimer(); };
}

void TForm1::on_timer() {
    recorder().on_timer();
}

// Drops a tick that arrives while the previous one is still inside on_timer. After a failed write
// the marker stays at 1, so sampling pauses until clear_busy_markers resets it.
void TForm1::Timer4Timer() {
    if (sampling.timer4_busy == 1) return;
    sampling.timer4_busy = 1;
    on_timer();
    if (!sampling.write_failed) sampling.timer4_busy = 0;
}

// Same guard as Timer4Timer for the high-resolution source; here the timer's Tag serves as the
// marker.
void TForm1::Timer4BTimer() {
    if (Timer4B->Tag == 1) return;
    Timer4B->Tag = 1;
    on_timer();
    if (!sampling.write_failed) Timer4B->Tag = 0;
}

// Timer5 is single-shot, and stopping it first also cancels a restart that is still pending.
void TForm1::Timer5Timer() {
    Timer5->stop();
    // The operator may have stopped the recording in the meantime; then there is nothing to end or report.
    if (!CheckBox9->isChecked()) return;
    // Set before unchecking, because setChecked(false) runs CheckBox9Click through toggled and the
    // stop then sees that it was automatic.
    sampling.auto_stopped = true;
    CheckBox9->setChecked(false);
}

// Runs for every toggle, including the programmatic unchecks in Timer5Timer, BitBtn2Click,
// Edit3KeyDown, end_on_signal and clear_record_box.
void TForm1::CheckBox9Click() {
    if (CheckBox9->isChecked()) {
        RecordingStart start;
        start.inspector = Combo1->currentText();
        start.batch = Edit1->text();
        start.base_name = Edit2->text();
        start.export_on = cb1->isChecked();
        start.channel_enabled = channels.channel_enabled;
        recorder().start(start);
    } else {
        recorder().stop();
    }
}

void TForm1::Button1Click() {
    // Panel 3 shows the tick count even when the operator then declines. Declining changes nothing
    // else.
    set_status(3, QString::number(sampling.tick_count));
    // Caption 8 is the confirmation question; with the German captions it reads "Wirklich löschen
    // ?".
    if (!seams().prompts.confirm(this, windowTitle(), caption_list(8) + QStringLiteral(" ?"))) return;
    clear_white(chart_bitmap);
    default_chart();
    recorder().clear_history();
    Button2->setFocus();
    output.comment_loaded = false;
    // Clearing makes the Record box usable again.
    CheckBox9->setEnabled(true);
    set_status(4, QStringLiteral("DONE.."));
    plant_event(QStringLiteral("cleared"));
}

} // namespace zel

// The sampling cycle and the recording around it: one tick, recording start and stop, clearing the store.
#pragma once
#include "acquisition/channel_history.h"
#include "acquisition/recording_files.h"
#include "acquisition/sampling_state.h"
#include "platform/per_channel.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

namespace zel {

class ChartSystems;
class Clock;
struct ChartGeometry;
struct MainSettings;
struct ProtocolState;

// What the recorder needs from the main window. The window implements it; tests record it.
class RecorderView {
public:
    virtual ~RecorderView() = default;
    virtual QString display_text(int channel) const = 0;
    virtual bool channel_switched_on(int channel) const = 0; // its check box
    virtual int channel_count() const = 0;                   // N, 1..8
    // The chart bitmap changed inside dirty.
    virtual void chart_changed(const QRect& dirty) = 0;
    // The chart bitmap's area moved dx columns. True when the view moves its picture along, so only the columns
    // brought in are reported changed; false repaints the whole area.
    virtual bool chart_scrolled(const QRect& area, int dx) {
        (void)area;
        (void)dx;
        return false;
    }
    virtual void start_auto_stop() = 0; // Timer5
    virtual void clear_busy_markers() = 0;
    virtual void set_status(int panel, const QString& text) = 0;
    virtual void set_setup_buttons_enabled(bool on) = 0; // "&Skalierung" and "Laden"
    virtual void start_ticks() = 0;                      // Timer4 or Timer4B, as TIMER_MODE says
    virtual void stop_ticks() = 0;
    virtual void clear_record_box() = 0; // runs the recording stop
    virtual void file_error(const QString& text) = 0;
    virtual void show_message(const QString& text) = 0;
    virtual QString caption(int index) const = 0; // caption_list
};

// What the operator's fields say at recording start.
struct RecordingStart {
    QString inspector;      // Combo1
    QString batch;          // Edit1
    QString base_name;      // Edit2
    bool export_on = false; // cb1
    PerChannel<uint8_t> channel_enabled{0};
};

class Recorder {
public:
    struct Context {
        const MainSettings& settings;
        SamplingState& state;
        ProtocolState& protocol;
        ChannelHistory& history;
        const ChartSystems& charts;
        const ChartGeometry& geometry;
        QImage& chart_bitmap;
        const QImage& scroll_bitmap; // img2: column 1 is the empty chart column
        const PerChannel<QColor>& colours;
        Clock& clock;
        RecorderView& view;
    };

    explicit Recorder(Context context) : c_(context) {}

    RecordingFiles files;
    // Called after a tick that took values, with each channel's number as its recording file gets it (empty
    // for a channel that took none), also when no file is written. For whoever watches the recording from
    // outside; unset, a tick does nothing more.
    std::function<void(const PerChannel<QString>&)> on_sampled;

    // One sampling tick. False when a recording file could not be written: the error is shown and the tick
    // ended there.
    bool on_timer();
    bool chart_full() const;
    void start(const RecordingStart& start);
    void stop();
    void clear_history();

private:
    QRect scroll();
    void report(const QString& error);

    Context c_;
};

} // namespace zel

// The sampling cycle and the recording around it.
#include "acquisition/recorder.h"

#include "chart/chart.h"
#include "chart/drawing.h"
#include "device/protocol_state.h"
#include "platform/clock.h"
#include "platform/textfile.h"
#include "settings/settings.h"
#include "ui/textutil.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>

namespace zel {
namespace {

// The number a display text stands for: its leading number, 0 when it has none ("----").
double sample_value(const QString& text) {
    return leading_number(text);
}

} // namespace

// Every channel 1..kChannels is checked, switched on or not; one at the limit is enough.
bool Recorder::chart_full() const {
    for (int c = 1; c <= kChannels; ++c)
        if (c_.state.chart_x[c] >= c_.geometry.chart_x_limit()) return true;
    return false;
}

// Each scanline moves one pixel left: with a width of 700, columns 4..659 (656 = W − 44) move to
// 3..658, and column 659 is filled from column 1 of scroll_bitmap, or white.
QRect Recorder::scroll() {
    QImage& img = c_.chart_bitmap;
    const int w = img.width();
    const int h = img.height();
    const int count = w - 44; // columns 4 .. W - 41 move to 3 .. W - 42
    // Bytes per pixel; below 8 bits per pixel this is 0, so the pixels stay in place while the
    // positions below still move left.
    const int bytes = img.depth() / 8;
    if (count > 0 && bytes > 0) {
        const QImage& back = c_.scroll_bitmap;
        // scroll_bitmap counts only when it is wider than one pixel; rows below its height are
        // filled white.
        const bool has_back = back.width() > 1;
        for (int y = 0; y < h; ++y) {
            uchar* line = img.scanLine(y);
            // The source and destination overlap, which memmove allows and memcpy does not.
            std::memmove(line + 3 * bytes, line + 4 * bytes, static_cast<std::size_t>(count) * bytes);
            img.setPixel(w - 41, y, has_back && y < back.height() ? back.pixel(1, y) : qRgb(255, 255, 255));
        }
    }
    SamplingState& s = c_.state;
    // The axis and every channel's x move left with the pixels, so the next drawing joins the
    // shifted trace.
    --s.axis_x;
    for (int c = 1; c <= kChannels; ++c)
        --s.chart_x[c];
    // The area covers the moved columns and the new one, 3..W − 41; its width is never negative.
    return QRect(3, 0, std::max(w - 43, 0), h);
}

// Callers pass results that may be empty; only a real error reaches the view.
void Recorder::report(const QString& error) {
    if (!error.isEmpty()) c_.view.file_error(error);
}

// Returns false only when a file write fails; auto stop, ticks with nothing to sample and normal
// ticks return true. tick_count is counted before any early return, and stop() later shows it.
bool Recorder::on_timer() {
    SamplingState& s = c_.state;
    const MainSettings& set = c_.settings;
    ++s.tick_count;
    QRect dirty;
    // Every exit except auto stop goes through finish, which clips the collected rectangle to the
    // bitmap and reports it once.
    auto finish = [&](bool ok) {
        dirty &= c_.chart_bitmap.rect();
        if (!dirty.isEmpty()) c_.view.chart_changed(dirty);
        return ok;
    };

    if (chart_full()) {
        if (set.auto_quit) {
            c_.view.start_auto_stop();
            return true;
        }
        const QRect area = scroll();
        // When the view takes the scroll for the given area, only the new right column needs
        // painting; otherwise the whole moved area does.
        dirty = c_.view.chart_scrolled(area, -1) ? QRect(area.right(), area.top(), 1, area.height()) : area;
    }

    // The view's count is clamped to 0..kChannels, so the loops never index past the per-channel
    // arrays.
    const int n = std::clamp(c_.view.channel_count(), 0, kChannels);
    // In this mode a tick on which no switched-on channel has started draws nothing, moves no x
    // and leaves sample_number as it is.
    if (set.start_on_change) {
        bool any = false;
        for (int c = 1; c <= n && !any; ++c)
            any = c_.view.channel_switched_on(c) && c_.protocol.channel_started[c];
        if (!any) {
            c_.view.clear_busy_markers();
            return finish(true);
        }
        ++s.sample_number;
    }

    Canvas canvas(c_.chart_bitmap);
    QString label;
    // The label is drawn upward from y, so its dirty rectangle reaches up by the text's width,
    // with two pixels to spare on each side.
    auto draw_label = [&] {
        const int x = s.axis_x - 6;
        const int y = c_.geometry.axis_label_y();
        draw_vertical_text(canvas, x, y, 0, label);
        const QFontMetrics fm(device_font(canvas.font));
        const int tw = fm.horizontalAdvance(label);
        dirty |= QRect(x, y - tw - 2, fm.height() + 4, tw + 4);
    };

    PerChannel<QString> taken;
    // Marks the channels already written this tick, so a later failure can take their lines back.
    PerChannel<bool> written{false};
    bool took = false;
    for (int c = 1; c <= n; ++c) {
        if (c_.view.channel_switched_on(c) && c_.protocol.channel_started[c]) {
            const QString text = c_.view.display_text(c);
            // Oldest entries are dropped: appending the 629th text removes the first.
            QStringList& list = c_.history.channel_history[c];
            list.append(text);
            while (list.size() > ChannelHistory::history_capacity)
                list.removeFirst();
            const double v = sample_value(text);
            // Every channel's y comes from the scale of chart 1.
            const int y = c_.charts.value_to_y(1, v);
            QString number;
            // The number written to the file is kept and reused for on_sampled, so it is formatted
            // only once.
            if (s.recording_files_open && files.is_open(c)) {
                number = format_number(0, set.decimals, v);
                const QString error = files.write_line(c, number);
                if (!error.isEmpty()) {
                    // A tick reaches every file or none: the files stay aligned line by line.
                    for (int d = 1; d < c; ++d)
                        if (written[d]) files.take_back(d);
                    files.fail_all();
                    s.write_failed = true;
                    // The chart drawn so far this tick is reported before the error; x stays
                    // unmoved and on_sampled is not called.
                    finish(false);
                    report(error);
                    return false;
                }
                written[c] = true;
            }
            if (on_sampled) {
                taken[c] = number.isEmpty() ? format_number(0, set.decimals, v) : number;
                took = true;
            }
            const int x = s.chart_x[c];
            // The sample on which a channel's counter equals val_to_show is printed with three
            // decimals and kept in shown_value for stop(); with 5, that is the fifth sample
            // counted. start() resets the counters only in start_on_change mode.
            if (set.val_to_show >= 0) {
                ++s.shown_counter[c];
                if (s.shown_counter[c] == set.val_to_show) {
                    s.shown_value[c] = v;
                    const QString shown = format_number(0, 3, v);
                    draw_value_text(canvas, c_.colours[c], x, y, shown);
                    const QFontMetrics fm(device_font(canvas.font));
                    dirty |= QRect(x, y, fm.horizontalAdvance(shown) + 2, fm.height() + 2);
                }
            }
            if (x > 0) {
                // Rows far off the bitmap are clipped by the line itself; the dirty rectangle keeps to it.
                const int height = c_.chart_bitmap.height();
                const int y0 = std::clamp(c_.protocol.prev_y[c], -1, height);
                const int y1 = std::clamp(y, -1, height);
                canvas.pen = QPen(c_.colours[c], 1);
                // One segment per tick, from the previous y at x + 4 to the new y at x + 5; no
                // segment is drawn at x ≤ 0.
                draw_line(canvas, x + 4, c_.protocol.prev_y[c], x + 5, y);
                dirty |= QRect(x + 4, std::min(y0, y1), 2, std::abs(y1 - y0) + 1);
            }
            // Updated even when no segment was drawn, so the next tick's segment starts from this
            // value.
            c_.protocol.prev_y[c] = y;
        }

        // The counter advances once for each channel index up to n, whether that channel was
        // sampled or not.
        ++s.axis_label_counter;
        if (set.val_to_show >= 0) {
            if (s.axis_label_counter > s.axis_label_spacing) {
                s.axis_label_counter = 0;
                label = QString::number(s.sample_number).left(5);
                draw_label();
            }
        } else if (s.axis_label_counter > s.axis_label_spacing) {
            // The time text is made once per tick and drawn only when it differs from the last
            // label drawn; otherwise the counter is not reset and the next count tries again.
            if (label.isEmpty()) label = time_text_short(c_.clock.now());
            if (label != s.last_axis_label) {
                s.axis_label_counter = 0;
                draw_label();
                s.last_axis_label = label;
            }
        }
    }

    // After all channels, every x moves one column right; on_sampled gets texts only for the
    // channels sampled this tick.
    ++s.axis_x;
    for (int c = 1; c <= kChannels; ++c)
        ++s.chart_x[c];
    if (took) on_sampled(taken);
    return finish(true);
}

void Recorder::start(const RecordingStart& start) {
    SamplingState& s = c_.state;
    ProtocolState& p = c_.protocol;
    const MainSettings& set = c_.settings;
    c_.view.set_setup_buttons_enabled(false);
    s.sample_number = 0;
    s.write_failed = false;
    const int n = std::clamp(c_.view.channel_count(), 0, kChannels);
    // Every channel is marked not started, with its current raw value kept as its reference,
    // before change detection is armed.
    if (set.start_on_change) {
        for (int c = 1; c <= n; ++c) {
            p.channel_started[c] = false;
            p.reference_value[c] = p.raw_value[c];
            s.shown_counter[c] = 0;
        }
        p.change_detection_armed = true;
    } else {
        for (int c = 1; c <= n; ++c)
            p.channel_started[c] = true;
    }

    // Files are written only with export off and a base name that is not blank after
    // remove_blanks.
    s.recording_files_open = !start.export_on && !remove_blanks(start.base_name).isEmpty();
    if (s.recording_files_open) {
        const QDateTime now = c_.clock.now();
        // A line break typed or pasted into a field would add a line to the four-line header.
        const QStringList header = {single_line_text(start.inspector), time_text_long(now), date_text(now),
                                    single_line_text(start.batch)};
        for (int c = 1; c <= kChannels; ++c) {
            // Only channels whose enabled value is exactly 1 get a file.
            if (start.channel_enabled[c] != 1) continue;
            const QString name = recording_file_name(set.file_path, start.base_name, c, set.file_extension);
            // A line break in a name would make a file no one can type: refused, the name shown with '?' for it.
            if (has_line_controls(name)) {
                QString shown = name;
                for (QChar& ch : shown)
                    if (has_line_controls(QStringView(&ch, 1))) ch = u'?';
                report(invalid_name_text(shown));
                return;
            }
            QString error = files.open(c, name);
            if (error.isEmpty()) error = files.write_lines(c, header);
            if (!error.isEmpty()) {
                // The recording goes no further; the box stays checked and its stop closes what is open.
                report(error);
                return;
            }
        }
    }

    // With the chart already full and auto_quit set, the record box is cleared and ticks are never
    // started.
    if (chart_full() && set.auto_quit) {
        c_.view.clear_record_box();
        return;
    }
    c_.view.set_status(3, QString());
    c_.view.clear_busy_markers();
    c_.view.start_ticks();
}

void Recorder::stop() {
    SamplingState& s = c_.state;
    const MainSettings& set = c_.settings;
    c_.view.set_setup_buttons_enabled(true);
    c_.protocol.change_detection_armed = true;
    c_.view.stop_ticks();
    // Every file is closed even when one fails, so none stays open into the next recording.
    QString first_error;
    for (int c = 1; c <= kChannels; ++c) {
        if (!files.is_open(c)) continue;
        QString error;
        // A V line with val_to_show and the kept value to three decimals is written, except to a
        // file that has failed.
        if (set.val_to_show >= 0 && !files.failed(c))
            error = files.write_line(c, QStringLiteral("V") + QString::number(set.val_to_show) + u' ' +
                                            format_number(0, 3, s.shown_value[c]));
        const QString close_error = files.close(c);
        // The first error is kept: a channel's write error comes before its own close error, and
        // later channels do not replace it.
        if (first_error.isEmpty()) first_error = error.isEmpty() ? close_error : error;
    }
    s.recording_files_open = false;
    report(first_error);
    // After an auto stop, caption 5 is shown, status panel 3 shows the tick count, and both the
    // count and the flag are reset for the next recording.
    if (s.auto_stopped) {
        c_.view.show_message(c_.view.caption(5));
        c_.view.set_status(3, QString::number(s.tick_count));
        s.tick_count = 0;
        s.auto_stopped = false;
    }
}

// Clears every channel's history, not only channels 1..n.
void Recorder::clear_history() {
    for (int c = 1; c <= kChannels; ++c)
        c_.history.channel_history[c].clear();
}

} // namespace zel

// TForm1, the main window: displays, chart, the operator's fields and buttons, the timers.
#pragma once
#include "acquisition/channel_history.h"
#include "acquisition/sampling_state.h"
#include "app/app_state.h"
#include "chart/chart.h"
#include "chart/chart_limits.h"
#include "chart/chart_view.h"
#include "chart/drawing.h"
#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "output/output_state.h"
#include "output/statistics_export.h"
#include "platform/paths.h"
#include "platform/per_channel.h"
#include "settings/settings.h"
#include "ui/readouts.h"
#include "ui/screen_texts.h"

#include <QImage>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QFrame;

namespace zel {

class Clock;
class Prompts;
class TSerialPortDriver;
class ProtocolView;    // request/reply protocol
class RequestProtocol; // request/reply protocol
class TStringLoader;
class THiResTimer;
class Recorder;     // sampling and recording
class PlantLink;    // plant link
class RecorderView; // sampling and recording
struct Zel08Windows;

// Where the main window finds the outside world; tests replace each seam.
struct Seams {
    Prompts& prompts;
    Clock& clock;
    QString root_dir = current_drive_root(); // root of the drive that holds the no-save marker "\menue.cd"
};

// The main window: channel displays, chart, the operator's fields and buttons, the timers. Handlers keep
// their designer names and are public so tests call them directly; the logic behind most of them lives in
// the subsystems, which work on the state structs below.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 793;
    static constexpr int kDesignHeight = 558;
    static inline const QString kVersion = QStringLiteral("2.11");

    explicit TForm1(Seams seams, QWidget* parent = nullptr);
    ~TForm1() override;

    // The other windows, created after this one; set once by the application.
    void set_windows(Zel08Windows* windows) { windows_ = windows; }

    // --- state ---
    MainSettings settings;
    MainWindowState main_state;
    ChannelSelection channels;
    ChartLimits limits;
    InterfaceDefinition if_def;
    ProtocolState protocol;
    ChartSystems charts;
    ChartGeometry chart_geometry;
    SamplingState sampling;
    ChannelHistory history;
    OutputState output;
    ExportState export_state;

    PerChannel<Readout*> channel_label{nullptr}; // Label1..Label8, painted by readout_board
    ReadoutBoard* readout_board = nullptr;
    PerChannel<QCheckBox*> channel_check{nullptr};
    PerChannel<QColor> channel_colour{};
    // caption_list[i], i = 0..8: the items of the hidden list lb1; a missing item keeps its German text.
    QString caption_list(int index) const;

    // --- controls (objectName = designer name) ---
    ChartView* img1 = nullptr;         // shows chart_bitmap; paints only what chart_changed names
    QImage chart_bitmap;               // the picture of img1, 671 x 391
    Canvas chart_canvas{chart_bitmap}; // pen, font and brush the chart is drawn with
    ChartView* img2 = nullptr;         // shows scroll_bitmap
    QImage scroll_bitmap;              // the picture of img2: column 1 is the empty chart column a scroll brings in
    PerChannel<QFrame*> lc{nullptr};
    QComboBox* Combo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* cb_max = nullptr;
    QCheckBox* cb1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button13 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QPushButton* BitBtn5 = nullptr;
    QPushButton* BitBtn6 = nullptr;
    QPushButton* BitBtn7 = nullptr;
    QPushButton* BitBtn8 = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* Label_start = nullptr;
    QLabel* Label_stop = nullptr;
    PerChannel<QListWidget*> ListBox{nullptr};
    QListWidget* lb1 = nullptr;
    QLabel* bmp_temp = nullptr;
    QList<StatusPanel*> status_panels; // StatusBar1, panels 0..4
    TSerialPortDriver* SerialPortDriver1 = nullptr;
    TStringLoader* StringLoader1 = nullptr;

    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer4 = nullptr;
    THiResTimer* Timer4B = nullptr; // high-resolution tick source of TIMER_MODE 1
    QTimer* Timer5 = nullptr;
    QTimer* Timer6 = nullptr;

    // What channel display c shows now; the sampling cycle and the export read it here, whenever the screen
    // repaints.
    QString display_text(int channel) const;
    // Replies: current at once, on the screen with the next frame.
    void set_display_text(int channel, const QString& text);
    // Operator actions: on the screen at once.
    void show_display_text(int channel, const QString& text);

    // Shows a non-empty error in the standard error box, titled like the window; true when there was one.
    // Once a signal ends the recorder nobody may be there to click: the error goes to standard error instead.
    bool report_error(const QString& error);

    // Current at once, on the screen with the next frame.
    void set_status(int panel, const QString& text);
    QString status(int panel) const;
    // Hands the texts changed since the last frame to their labels and the chart's changed part to img1.
    void repaint_frame();
    QTimer* frame_timer = nullptr; // at most one repaint of texts and chart per frame

    // --- start-up and ending ---
    void FormCreate();
    void load_config();
    void save_config();
    bool no_save_marker_exists() const;
    void BitBtn2Click();
    void FormClose();
    void FormDestroy();
    // A termination signal's ending: the recording stops, the window closes, and the process ends within a few
    // seconds whatever holds it up; no box waits for a click on the way.
    void end_on_signal();

    // --- language ---
    void language_setup();

    // --- interval and export period fields ---
    void Edit3Change();
    void Edit3Exit();
    void Edit3KeyDown();
    void Edit4Change();
    void Edit2DblClick();

    // --- channels ---
    void set_displays();
    void enable_displays(int channel);
    void CheckBoxClick();
    // The system sets the channel check boxes through these: a bulk update runs CheckBoxClick once at the
    // end, so no box is read back while its neighbours still show the old state.
    void set_channel_check(int channel, bool on);
    void finish_channel_checks();
    void LabelDblClick(int channel);

    // --- request/reply protocol ---
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void SerialPortDriver1ReceiveData(TSerialPortDriver* Sender, const char* DataPtr, int32_t DataSize);
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    // --- request/reply protocol ---
    // Created at its first use, once the driver exists.
    RequestProtocol& request_protocol();
    // Printing: the request cycle pauses and the port stays closed while print runs; a request follows.
    void print_paused(const std::function<void()>& print);
    void begin_print_pause();
    void end_print_pause();
    // Row of the value 0 on chart 1, where a channel that starts on change begins its curve; set by the chart.
    std::function<int()> chart_zero_row;
    std::shared_ptr<ProtocolView> protocol_view_;
    std::shared_ptr<RequestProtocol> protocol_engine_;
    // --- end request/reply protocol ---

    // --- chart (form1_chart.cpp) ---
    void init_chart(); // geometry from img1, pen, first reset; once at start-up
    void default_chart();
    void BitBtn1Click();
    void img1MouseDown(int x);
    void img1MouseUp(int x);
    void List2chart(int channel);
    // The chart bitmap was drawn on inside dirty (empty: anywhere); the screen follows at its next frame.
    void chart_changed(const QRect& dirty = QRect());
    // The chart bitmap's area moved dx columns: img1 moves its picture along at the next frame.
    void chart_scrolled(const QRect& area, int dx);

    // --- sampling and recording (form1_recording.cpp) ---
    void on_timer();
    void Timer4Timer();
    void Timer4BTimer();
    void Timer5Timer();
    void CheckBox9Click();
    void Button1Click();
    // Created at its first use.
    Recorder& recorder();
    std::shared_ptr<RecorderView> recorder_view_;
    std::shared_ptr<Recorder> recorder_;
    // --- end sampling and recording ---

    // --- saving, loading, printing, clipboard (form1_output.cpp) ---
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn3Click();
    void Button13Click();

    // --- plant link (form1_plantlink.cpp): only with [MQTT] HOST in zel08.ini ---
    void start_plant_link();
    void plant_tick(); // status when changed, live values while not recording, the link's reports
    void plant_event(const QString& event, const QString& text = {});
    std::shared_ptr<PlantLink> plant_link_;
    QTimer* plant_timer_ = nullptr;
    // --- end plant link ---

    // --- statistics export (form1_export.cpp) ---
    void read_export_directory();     // start-up
    void fill_characteristic_table(); // start-up continuation
    void Timer6Timer();
    void cb1Click();

    const Seams& seams() const { return seams_; }
    Zel08Windows* windows() const { return windows_; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_controls();
    void connect_handlers();
    // Each area connects its own controls.
    void connect_chart_handlers();
    void connect_recording_handlers();
    void connect_output_handlers();
    void connect_export_handlers();

    Seams seams_;
    Zel08Windows* windows_ = nullptr;
    bool destroyed_ = false;
    bool ending_on_signal_ = false;
    QString state_error_shown_; // a failed state save is told once, though the ending saves twice
    bool checks_changed_ = false;
    QRect chart_dirty_;
    bool chart_all_dirty_ = false;
    ScreenTexts display_texts_{kChannels + 1};
    ScreenTexts status_texts_{5};
};

} // namespace zel

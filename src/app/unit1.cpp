// The main window TForm1: its controls, start-up and exit, the state file and the channel displays.
#include "app/unit1.h"

#include "app/application.h"
#include "app/state_file.h"
#include "chart/chart_view.h"
#include "device/htimer.h"
#include "device/serialdrv.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/process_signals.h"
#include "platform/prompts.h"
#include "platform/textfile.h"
#include "ui/strload.h"
#include "ui/textutil.h"
#include "ui/txt_inp.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <climits>
#include <cstdio>

namespace zel {
namespace {

// Client area of the 793 x 558 design window (frame and title bar taken off).
constexpr int kClientWidth = 785;
// setFixedSize uses this size. Centring in FormCreate uses kDesignWidth and kDesignHeight.
constexpr int kClientHeight = 527;
// interval x 100 ms must stay a valid timer period.
constexpr int kMaxInterval = INT_MAX / 100;
// A signal ends the recorder within this, whatever holds the ending up.
constexpr int kSignalEndSeconds = 4;

// The index order is what callers of caption_list rely on: 0 for the channels title, 1 for the
// interface title, 2 for the scaling title, 4 for the channel box prefix and 8 for the clear
// question.
const QStringList kGermanCaptions = {QStringLiteral("Kanäle"),          QStringLiteral("Auswahl Interface"),
                                     QStringLiteral("Skalierung"),      QStringLiteral("Interval"),
                                     QStringLiteral("Kanal"),           QStringLiteral("Aufzeichnung beendet"),
                                     QStringLiteral("Prüfer"),          QStringLiteral("Charge"),
                                     QStringLiteral("Wirklich löschen")};

// Entry 0 belongs to channel 1. build_controls paints the swatches with these colours, and
// language_setup reads channel_colour back from those swatches.
const QColor kDesignColours[kChannels] = {
    Qt::red,           Qt::blue, QColor(0, 128, 64), Qt::yellow, QColor(128, 0, 128), Qt::cyan, QColor(255, 128, 0),
    QColor(0, 255, 64)};

// Returns its argument, so creation, naming and assignment fit in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

namespace {

// A pasted spreadsheet cell or a typed control character turns into blanks at once, so the field shows what the
// files will get.
void keep_single_line(QLineEdit* field) {
    // Setting the cleaned text emits textChanged again. That second call finds no control
    // characters and returns, so the handler does not recurse.
    QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
        if (!has_line_controls(text)) return;
        // The cursor position is saved before setText moves it to the end, and it is put back
        // afterwards.
        const int cursor = field->cursorPosition();
        field->setText(single_line_text(text));
        field->setCursorPosition(cursor);
    });
}

} // namespace

// The order matters: FormCreate needs every control and timer, and the handlers must already be
// connected when it changes fields.
TForm1::TForm1(Seams seams, QWidget* parent) : QMainWindow(parent), seams_(seams) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("ZEL08 ") + kVersion);
    build_controls();
    connect_handlers();
    FormCreate();
}

// FormDestroy saves the state unless an earlier call already ran; destroyed_ prevents a second
// save.
TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::build_controls() {
    QFont base(QStringLiteral("Arial"));
    base.setPixelSize(11);
    setFont(base);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    setCentralWidget(central);
    setFixedSize(kClientWidth, kClientHeight);

    // With w left at 0, the label sizes itself to its text at (x, y).
    auto label = [&](const char* name, const QString& text, int x, int y, int w = 0, int h = 0) {
        auto* l = named(new QLabel(text, central), name);
        if (w > 0)
            l->setGeometry(x, y, w, h);
        else {
            l->adjustSize();
            l->move(x, y);
        }
        return l;
    };
    auto frame = [&](const char* name, int x, int y, int w, int h, QFrame::Shadow shadow) {
        auto* f = named(new QFrame(central), name);
        f->setFrameStyle(QFrame::Box | shadow);
        f->setGeometry(x, y, w, h);
        // Sent behind all siblings, including controls created earlier, so the bevel never covers
        // them.
        f->lower();
        return f;
    };
    auto button = [&](const char* name, const QString& text, int x, int y, int w, int h) {
        auto* b = named(new QPushButton(text, central), name);
        b->setGeometry(x, y, w, h);
        return b;
    };

    // Channel column.
    QFont display_font(QStringLiteral("Arial"));
    display_font.setPixelSize(16);
    display_font.setBold(true);
    for (int i = 1; i <= kChannels; ++i) {
        // Rows are 45 px apart. For channel 3, dy is 90, which puts the display at y 111, the box
        // at y 130 and the swatch at y 110.
        const int dy = 45 * (i - 1);
        auto* d = new QLabel(QStringLiteral("----"), central);
        d->setObjectName(QStringLiteral("Label%1").arg(i));
        d->setGeometry(5, 21 + dy, 60, 19);
        // A fixed size tells Qt that a new text cannot move anything: no layout pass per frame. Named for
        // assistive tools once, a label raises no name-change event with every new value.
        d->setFixedSize(d->size());
        d->setAccessibleName(QStringLiteral("Anzeige Kanal %1").arg(i));
        d->setFont(display_font);
        d->setAutoFillBackground(true);
        QPalette pal = d->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, Qt::cyan);
        // A disabled display shows dark cyan in place of cyan.
        pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 128, 128));
        d->setPalette(pal);
        d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The window's eventFilter turns a double-click here into LabelDblClick.
        d->installEventFilter(this);
        channel_label[i] = d;

        auto* box = new QCheckBox(QStringLiteral("Kanal %1").arg(i), central);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        box->setGeometry(5, 40 + dy, 78, 17);
        // The channel boxes start disabled.
        box->setEnabled(false);
        channel_check[i] = box;

        auto* swatch = new QFrame(central);
        // Lower-case "lc", which language_setup matches case-insensitively against "Lc".
        swatch->setObjectName(QStringLiteral("lc%1").arg(i));
        swatch->setGeometry(65, 20 + dy, 5, 20);
        swatch->setAutoFillBackground(true);
        QPalette sp = swatch->palette();
        sp.setColor(QPalette::Window, kDesignColours[i - 1]);
        swatch->setPalette(sp);
        lc[i] = swatch;
    }
    Label_start = label("Label_start", QStringLiteral("-"), 5, 378, 70, 13);
    Label_stop = label("Label_stop", QStringLiteral("-"), 5, 392, 70, 13);

    // Chart and scroll strip.
    chart_bitmap = QImage(671, 391, QImage::Format_RGB32);
    // The view is given the same 671 x 391 size as chart_bitmap.
    img1 = named(new ChartView(chart_bitmap, central), "img1");
    img1->setGeometry(85, 5, 671, 391);
    scroll_bitmap = QImage(16, 391, QImage::Format_RGB32);
    img2 = named(new ChartView(scroll_bitmap, central), "img2");
    img2->setGeometry(760, 5, 16, 391);

    // Bottom left: inspector and batch.
    frame("Bevel1", 5, 404, 150, 98, QFrame::Raised);
    label("Label9", QStringLiteral("Prüfer"), 12, 410);
    Combo1 = named(new QComboBox(central), "Combo1");
    Combo1->setEditable(true);
    Combo1->setGeometry(12, 425, 136, 21);
    label("Label10", QStringLiteral("Charge"), 12, 452);
    Edit1 = named(new QLineEdit(central), "Edit1");
    Edit1->setGeometry(12, 467, 136, 21);

    // Bottom middle: interval, base name, export, clear/zero/channels/interface.
    frame("Bevel2", 160, 404, 380, 98, QFrame::Raised);
    label("Label12", QStringLiteral("Interval [x 0.1 s]"), 167, 412);
    Edit3 = named(new QLineEdit(central), "Edit3");
    Edit3->setGeometry(262, 408, 40, 21);
    // Filtered so that a key press stops recording and a focus loss rewrites the field with the
    // interval in effect.
    Edit3->installEventFilter(this);
    CheckBox9 = named(new QCheckBox(QStringLiteral("&Record"), central), "CheckBox9");
    CheckBox9->setGeometry(310, 410, 70, 17);
    label("Label16", QStringLiteral("Basisdateiname:"), 167, 437);
    Edit2 = named(new QLineEdit(central), "Edit2");
    Edit2->setGeometry(262, 433, 110, 21);
    // Filtered so that a double-click opens the text input dialog and goes no further.
    Edit2->installEventFilter(this);
    // Combo1 has a line edit only because setEditable(true) was called above.
    for (QLineEdit* field : {Combo1->lineEdit(), Edit1, Edit2})
        keep_single_line(field);
    cb1 = named(new QCheckBox(QStringLiteral("Export => PRQ17 alle"), central), "cb1");
    cb1->setGeometry(167, 460, 137, 17);
    // Hidden, and it holds the export period in minutes. Its textChanged is connected only later,
    // so this initial "1" runs no handler.
    Edit4 = named(new QLineEdit(QStringLiteral("1"), central), "Edit4");
    Edit4->setGeometry(306, 458, 28, 21);
    Edit4->hide();
    label("Label17", QStringLiteral("min"), 338, 462)->hide();
    Label18 = label("Label18", QStringLiteral("-"), 167, 484, 205, 13);
    // Button2 is created before Button1 and lies under it. Button1Click moves the focus to it
    // after clearing.
    Button2 = button("Button2", QStringLiteral("x"), 385, 409, 20, 20);
    Button1 = button("Button1", QStringLiteral("Löschen"), 382, 407, 75, 25);
    BitBtn6 = button("BitBtn6", QStringLiteral("Nullen"), 460, 407, 75, 25);
    cb_max = named(new QCheckBox(QStringLiteral("MAX187/KW60"), central), "cb_max");
    cb_max->setGeometry(462, 441, 70, 17);
    cb_max->setEnabled(false);
    BitBtn5 = button("BitBtn5", QStringLiteral("&Kanäle"), 382, 437, 75, 25);
    BitBtn4 = button("BitBtn4", QStringLiteral("Interface laden"), 460, 437, 75, 25);
    // Three hidden labels created at the same spot.
    for (auto [name, text] : {std::pair{"Label11", "Request"}, {"Label13", "Time-out"}, {"Label14", "Aquire"}})
        label(name, QLatin1String(text), 382, 470)->hide();

    // Bottom right: sunken panel with the output buttons.
    frame("Panel1", 545, 404, 235, 98, QFrame::Sunken);
    BitBtn7 = button("BitBtn7", QStringLiteral("Speichern"), 552, 414, 72, 30);
    BitBtn8 = button("BitBtn8", QStringLiteral("Laden"), 628, 414, 72, 30);
    BitBtn3 = button("BitBtn3", QStringLiteral("&Drucken"), 704, 414, 72, 30);
    Button13 = button("Button13", QStringLiteral("ZW-Ablage"), 552, 458, 72, 30);
    BitBtn1 = button("BitBtn1", QStringLiteral("&Skalierung"), 628, 458, 72, 30);
    BitBtn2 = button("BitBtn2", QStringLiteral("&Beenden"), 704, 458, 72, 30);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    BitBtn3->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    // Hidden lists and the scratch picture.
    for (int i = 1; i <= kChannels; ++i) {
        auto* list = new QListWidget(central);
        list->setObjectName(QStringLiteral("ListBox%1").arg(i));
        list->hide();
        ListBox[i] = list;
    }
    lb1 = named(new QListWidget(central), "lb1");
    lb1->addItems(kGermanCaptions);
    lb1->hide();
    bmp_temp = named(new QLabel(central), "bmp_temp");
    bmp_temp->hide();

    // Status bar, five panels.
    auto* bar = named(new QStatusBar(this), "StatusBar1");
    bar->setSizeGripEnabled(false);
    setStatusBar(bar);
    // A panel's index is the number passed to set_status. A width of 0 leaves the last panel
    // unfixed, with stretch 1, so it takes the rest of the bar.
    for (int i = 0, widths[] = {200, 110, 70, 40, 0}; i < 5; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (widths[i] > 0) panel->setFixedWidth(widths[i]);
        // One line high, fixed: a panel's new text then only repaints it instead of laying the bar out again.
        panel->setFixedHeight(panel->fontMetrics().height() + 2 * panel->frameWidth());
        panel->setAccessibleName(QStringLiteral("Statusfeld %1").arg(i));
        bar->addWidget(panel, widths[i] > 0 ? 0 : 1);
        status_panels.append(panel);
    }

    // The driver is given its ini file name and a 10 ms polling delay here.
    SerialPortDriver1 = new TSerialPortDriver(this, QStringLiteral("zel08.ini"));
    SerialPortDriver1->setObjectName(QStringLiteral("SerialPortDriver1"));
    SerialPortDriver1->setComPortPollingDelay(10);
    StringLoader1 = new TStringLoader(this);

    // Every QTimer is parented to the window and named, with its period and single-shot setting.
    auto timer = [this](const char* name, int interval, bool single) {
        auto* t = named(new QTimer(this), name);
        t->setInterval(interval);
        t->setSingleShot(single);
        return t;
    };
    Timer1 = timer("Timer1", 200, false);
    Timer2 = timer("Timer2", 20, false);
    Timer3 = timer("Timer3", 1500, false);
    // Its period is replaced by Edit3Change once load_config has read the interval.
    Timer4 = timer("Timer4", 1000, false);
    Timer4->setTimerType(Qt::PreciseTimer); // sampling ticks on their due times; a coarse one was up to 36 ms off
    // The high-resolution alternative to Timer4. Edit3Change keeps both on the same period, and
    // timer_mode chooses which one ticks.
    Timer4B = new THiResTimer(this);
    Timer4B->setObjectName(QStringLiteral("Timer4B"));
    Timer4B->setInterval(1000);
    // Single-shot, and started through the view's start_auto_stop. Timer5Timer then ends the
    // recording.
    Timer5 = timer("Timer5", 50, true);
    Timer6 = timer("Timer6", 60000, false);
    // Ten frames a second are plenty for reading numbers and match the fastest sampling interval; replies
    // come several hundred times a second.
    frame_timer = timer("frame_timer", 100, true);
}

// The chart, recording, output and export handlers are connected by their own functions.
void TForm1::connect_handlers() {
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &TForm1::Timer3Timer);
    connect(Timer6, &QTimer::timeout, this, &TForm1::Timer6Timer);
    connect(frame_timer, &QTimer::timeout, this, &TForm1::repaint_frame);
    connect(Edit3, &QLineEdit::textChanged, this, &TForm1::Edit3Change);
    connect(Edit4, &QLineEdit::textChanged, this, &TForm1::Edit4Change);
    for (int i = 1; i <= kChannels; ++i)
        connect(channel_check[i], &QCheckBox::toggled, this, &TForm1::CheckBoxClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
    connect_chart_handlers();
    connect_recording_handlers();
    connect_output_handlers();
    connect_export_handlers();
    // The driver takes a callback and not a signal, so the lambda forwards the received bytes to
    // the window's handler.
    SerialPortDriver1->OnReceiveData = [this](TSerialPortDriver* sender, const char* data, int32_t size) {
        SerialPortDriver1ReceiveData(sender, data, size);
    };
}

// The hidden list lb1 comes first; at build it holds kGermanCaptions. An index past its end falls
// back to the built-in German texts, and an index past both gives an empty string.
QString TForm1::caption_list(int index) const {
    if (index < lb1->count()) return lb1->item(index)->text();
    return index < kGermanCaptions.size() ? kGermanCaptions[index] : QString();
}

// A text buffered for the next frame is returned before the label's painted text, so readers see
// the latest value between frames.
QString TForm1::display_text(int channel) const {
    return display_texts_.pending(channel) ? display_texts_.text(channel) : channel_label[channel]->text();
}

// Only buffers the text. The single-shot frame_timer starts only when the buffer reports a change
// and no frame is pending, so many updates within 100 ms become one repaint.
void TForm1::set_display_text(int channel, const QString& text) {
    if (display_texts_.set(channel, text) && !frame_timer->isActive()) frame_timer->start();
}

// Paints at once and records the same text in the buffer, so the display and the buffer agree
// without waiting for a frame.
void TForm1::show_display_text(int channel, const QString& text) {
    display_texts_.settle(channel, text);
    channel_label[channel]->setText(text);
}

// An empty text means no error and returns false. While ending on a signal, no dialog is opened;
// one line goes to stderr with line breaks turned into ": ", so "A\nB" is written as "zel08: A:
// B".
bool TForm1::report_error(const QString& error) {
    if (error.isEmpty()) return false;
    plant_event(QStringLiteral("error"), error);
    if (ending_on_signal_) {
        const QByteArray line = QByteArrayLiteral("zel08: ") + error.toLocal8Bit().replace('\n', ": ") + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return true;
    }
    seams_.prompts.message(this, windowTitle(), error);
    return true;
}

// Batched like the display texts, and painted by repaint_frame.
void TForm1::set_status(int panel, const QString& text) {
    if (status_texts_.set(panel, text) && !frame_timer->isActive()) frame_timer->start();
}

QString TForm1::status(int panel) const {
    return status_texts_.pending(panel) ? status_texts_.text(panel) : status_panels[panel]->text();
}

// Applies the changed texts and the chart area that gathered since the last frame, then resets
// that area. frame_timer is single-shot, so the next change starts it again.
void TForm1::repaint_frame() {
    for (int c : display_texts_.take_changed())
        channel_label[c]->setText(display_texts_.text(c));
    for (int i : status_texts_.take_changed())
        status_panels[i]->setText(status_texts_.text(i));
    img1->show_changes(chart_dirty_, chart_all_dirty_);
    chart_all_dirty_ = false;
    chart_dirty_ = QRect();
}

void TForm1::FormCreate() {
    // The start directory is remembered here and restored below, so later relative paths such as
    // PRUEFER.TXT resolve against it.
    main_state.start_dir = QDir::currentPath();
    read_export_directory();
    Edit1->clear();
    Edit2->clear();
    Edit3->clear();
    // load_config runs Edit3Change before the settings are read on the next line, so its minimum
    // check uses the settings as they stand at that moment.
    load_config();
    settings = read_settings(IniFile::load(settings_file_path()));
    // Windows timers are never faster than 10 ms; a zero period would spin.
    Timer3->setInterval(std::max(settings.time_out_ms, 10));
    // Panel 1 first shows the interface name; Edit3Change later writes the tick period there.
    set_status(1, settings.if_name);
    start_plant_link();
    // Every display starts at "----" and is painted at once, with no frame needed.
    for (int i = 1; i <= kChannels; ++i)
        show_display_text(i, QStringLiteral("----"));
    set_displays();
    init_chart();
    QDir::setCurrent(main_state.start_dir);
    const QString inspectors = resolve_path(QStringLiteral(".\\PRUEFER.TXT"));
    if (QFileInfo::exists(inspectors)) {
        // A file that cannot be read adds nothing. An index of -1 leaves no inspector chosen until
        // the operator picks one.
        Combo1->addItems(read_text_lines(inspectors).value_or(QStringList()));
        Combo1->setCurrentIndex(-1);
    }
    // Centred on the screen at start.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The window's centre is placed at the centre of the available area of the primary screen.
        move(avail.center() - QPoint(kDesignWidth / 2, kDesignHeight / 2));
    }
    Timer1->start();
}

void TForm1::load_config() {
    // Seeded with the current values, so any line that is missing or unreadable keeps what the
    // window already had.
    StateFileValues v{limits, channels.channel_enabled, main_state.state_note, main_state.interval};
    if (read_state_file(v)) {
        limits = v.limits;
        channels.channel_enabled = v.channel_enabled;
        main_state.state_note = v.state_note;
        main_state.interval = v.interval;
    }
    // Blocked so that setting the text does not also call Edit3Change through textChanged; it is
    // called once directly below.
    const QSignalBlocker block(Edit3);
    Edit3->setText(QString::number(main_state.interval));
    Edit3Change();
}

void TForm1::save_config() {
    const StateFileValues v{limits, channels.channel_enabled, main_state.state_note, main_state.interval};
    const QString error = write_state_file(v);
    // A full disk or a read-only directory must not cost the operator's settings unnoticed.
    if (error.isEmpty() || error == state_error_shown_) return;
    // Remembering the last error shown means repeated saves that fail the same way raise one
    // dialog only. A different error is shown again.
    state_error_shown_ = error;
    report_error(error);
}

// The marker file in the root directory turns off saving on both exit paths, BitBtn2Click and
// FormDestroy.
bool TForm1::no_save_marker_exists() const {
    return QFileInfo::exists(no_save_marker_path(seams_.root_dir));
}

void TForm1::BitBtn2Click() {
    // Unchecking runs the recorder's stop through CheckBox9Click before the tick sources stop and
    // the state is saved.
    if (CheckBox9->isChecked()) CheckBox9->setChecked(false);
    Timer4->stop();
    // Both tick sources are stopped, whatever timer_mode is.
    Timer4B->setEnabled(false);
    if (!no_save_marker_exists()) save_config();
    close();
}

void TForm1::FormClose() {}

void TForm1::FormDestroy() {
    // Guards against a second save, since FormDestroy is reached from the destructor.
    if (destroyed_) return;
    destroyed_ = true;
    if (!no_save_marker_exists()) save_config();
}

void TForm1::end_on_signal() {
    // Set first, so errors raised while stopping or saving go to stderr and no dialog blocks the
    // exit.
    ending_on_signal_ = true;
    // Arms the deadline of kSignalEndSeconds before anything that could hold the ending up.
    end_process_within(kSignalEndSeconds);
    if (CheckBox9->isChecked()) CheckBox9->setChecked(false);
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    // Every close is accepted. The closed signal is what main connects to quitting the
    // application.
    event->accept();
    emit closed();
}

void TForm1::Edit3Change() {
    const QString text = Edit3->text();
    // Blanks are removed before parsing, so " 5 " gives 5 and a 500 ms tick. Unreadable text gives
    // min_interval. An empty field keeps the previous interval but still passes the checks below.
    if (!text.isEmpty()) main_state.interval = text_to_int(remove_blanks(text)).value_or(settings.min_interval);
    if (main_state.interval < settings.min_interval) main_state.interval = settings.min_interval;
    // The upper bound keeps interval x 100 inside int. With a min_interval of 2, a typed "1"
    // becomes 2 and a 200 ms period.
    main_state.interval = std::clamp(main_state.interval, 1, kMaxInterval);
    Timer4->setInterval(main_state.interval * 100);
    Timer4B->setInterval(main_state.interval * 100);
    // Panel 1 shows the period in milliseconds.
    set_status(1, QString::number(Timer4->interval()));
}

void TForm1::Edit3Exit() {
    // On focus loss the field shows the interval actually in effect, so "abc" becomes the
    // min_interval value.
    Edit3->setText(QString::number(main_state.interval));
}

void TForm1::Edit3KeyDown() {
    // Any key press in the interval field, even one that changes nothing, ends the recording and
    // stops the tick source of the current timer_mode.
    if (CheckBox9->isChecked()) CheckBox9->setChecked(false);
    if (settings.timer_mode == 1)
        Timer4B->setEnabled(false);
    else
        Timer4->stop();
}

void TForm1::Edit4Change() {
    // Text that is not a number counts as 0 and stops the export timer.
    main_state.export_period = text_to_int(clean_number_text(Edit4->text())).value_or(0);
    // Restarting would put the next tick a whole minute off with every key typed.
    if (main_state.export_period <= 0)
        Timer6->stop();
    else if (!Timer6->isActive())
        Timer6->start();
}

void TForm1::Edit2DblClick() {
    // Nothing happens before the dialogs exist.
    if (windows_) seams_.prompts.exec(*windows_->txt_input);
}

void TForm1::set_channel_check(int channel, bool on) {
    QCheckBox* box = channel_check[channel];
    if (box->isChecked() == on) return;
    // Blocked so that CheckBoxClick does not run once per box. checks_changed_ records the change,
    // and finish_channel_checks runs it once.
    const QSignalBlocker block(box);
    box->setChecked(on);
    checks_changed_ = true;
}

void TForm1::finish_channel_checks() {
    if (!checks_changed_) return;
    checks_changed_ = false;
    CheckBoxClick();
}

void TForm1::set_displays() {
    // Only flags equal to 1 count as on. Any other value leaves the box unchecked and is not
    // counted.
    int on = 0;
    for (int i = 1; i <= kChannels; ++i) {
        set_channel_check(i, channels.channel_enabled[i] == 1);
        on += channels.channel_enabled[i] == 1;
    }
    finish_channel_checks();
    channels.characteristic_count = on;
}

void TForm1::enable_displays(int channel) {
    show_display_text(channel, QString());
}

void TForm1::CheckBoxClick() {
    // Ignored until an interface is loaded. Only the first min(interface channels, kChannels)
    // flags are rewritten, and the rest keep their values.
    if (!channels.interface_loaded) return;
    for (int i = 1; i <= std::min<int>(if_def.channel_count(), kChannels); ++i) {
        channels.channel_enabled[i] = channel_check[i]->isChecked() ? 1 : 0;
        // Each of those displays is blanked.
        enable_displays(i);
    }
}

void TForm1::LabelDblClick(int channel) {
    channels.selected_channel = channel;
    List2chart(channels.selected_channel);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Edit3's events pass on after their handler runs. Edit2's double-click is consumed. A
    // double-click on a channel display selects that channel and shows its list in the chart.
    if (watched == Edit3) {
        if (event->type() == QEvent::KeyPress)
            Edit3KeyDown();
        else if (event->type() == QEvent::FocusOut)
            Edit3Exit();
    } else if (watched == Edit2 && event->type() == QEvent::MouseButtonDblClick) {
        Edit2DblClick();
        return true;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i = 1; i <= kChannels; ++i)
            if (watched == channel_label[i]) LabelDblClick(i);
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zel

// The sampling cycle and the recording files, driven tick by tick without the main window.
#include "acquisition/recorder.h"
#include "chart/chart.h"
#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/reply_parser.h"
#include "platform/process_signals.h"
#include "platform/textfile.h"
#include "settings/settings.h"
#include "support/fixtures.h"
#include "support/write_faults.h"
#include "ui/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace zel;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

class FakeView final : public RecorderView {
public:
    PerChannel<QString> texts{QStringLiteral("----")};
    PerChannel<bool> on{true};
    int n = 1;
    std::vector<QRect> changed;
    int auto_stops = 0;
    int busy_clears = 0;
    int ticks_started = 0;
    int ticks_stopped = 0;
    bool setup_buttons = true;
    std::map<int, QString> panels;
    std::vector<QString> errors;
    std::vector<QString> messages;
    std::function<void()> on_clear_record_box;

    QString display_text(int c) const override { return texts[c]; }
    bool channel_switched_on(int c) const override { return on[c]; }
    int channel_count() const override { return n; }
    void chart_changed(const QRect& dirty) override { changed.push_back(dirty); }
    void start_auto_stop() override { ++auto_stops; }
    void clear_busy_markers() override { ++busy_clears; }
    void set_status(int panel, const QString& text) override { panels[panel] = text; }
    void set_setup_buttons_enabled(bool b) override { setup_buttons = b; }
    void start_ticks() override { ++ticks_started; }
    void stop_ticks() override { ++ticks_stopped; }
    void clear_record_box() override {
        if (on_clear_record_box) on_clear_record_box();
    }
    void file_error(const QString& text) override { errors.push_back(text); }
    void show_message(const QString& text) override { messages.push_back(text); }
    QString caption(int index) const override {
        return index == 5 ? QStringLiteral("Aufzeichnung beendet") : QString();
    }
};

class RecorderTest : public testing::Test {
protected:
    test::ScratchDir dir;
    test::FakeClock clock;
    MainSettings settings;
    SamplingState state;
    ProtocolState protocol;
    ChannelHistory history;
    ChartSystems charts;
    ChartGeometry geometry;
    QImage bitmap{671, 391, QImage::Format_RGB32};
    QImage scroll_back{16, 391, QImage::Format_RGB32};
    PerChannel<QColor> colours{};
    FakeView view;
    Recorder rec{Recorder::Context{settings, state, protocol, history, charts, geometry, bitmap, scroll_back, colours,
                                   clock, view}};

    RecorderTest() {
        charts.define_chart(1, 3, 631, 5, 351, 1.0, -1.0);
        bitmap.fill(Qt::white);
        scroll_back.fill(Qt::white);
        const QColor palette[8] = {Qt::red,  Qt::blue,    Qt::green,    Qt::magenta,
                                   Qt::cyan, Qt::darkRed, Qt::darkBlue, Qt::darkGreen};
        for (int c = 1; c <= 8; ++c)
            colours[c] = palette[c - 1];
        view.on_clear_record_box = [this] { rec.stop(); };
    }

    RecordingStart fields(const QString& base, QString channels = QStringLiteral("10000000")) {
        RecordingStart s;
        s.inspector = QStringLiteral("Müller");
        s.batch = QStringLiteral("Charge 7");
        s.base_name = base;
        for (int c = 1; c <= 8; ++c)
            s.channel_enabled[c] = channels[c - 1] == u'1' ? 1 : 0;
        return s;
    }
    void ticks(int count) {
        for (int i = 0; i < count; ++i)
            rec.on_timer();
    }
    bool column_has(int x, QRgb rgb) const {
        for (int y = 0; y < bitmap.height(); ++y)
            if (bitmap.pixel(x, y) == rgb) return true;
        return false;
    }
};

// --- time-axis labels ---

struct LabelCase {
    const char* name;
    int channels;
    int minute_every; // the clock moves one minute every this many ticks; 0: it stands still
    std::vector<int> label_ticks;
};
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}
class AxisLabels : public RecorderTest, public testing::WithParamInterface<LabelCase> {};

TEST_P(AxisLabels, AreDrawnWhenASlotIsDueAndTheMinuteChanged) {
    const LabelCase& c = GetParam();
    view.n = c.channels;
    rec.start(fields(QString()));
    std::vector<int> drawn;
    QString last;
    for (int t = 1; t <= 60; ++t) {
        if (c.minute_every > 0 && t % c.minute_every == 0) clock.time = clock.time.addSecs(60);
        rec.on_timer();
        if (state.last_axis_label != last) drawn.push_back(t);
        last = state.last_axis_label;
    }
    EXPECT_EQ(drawn, c.label_ticks);
}

INSTANTIATE_TEST_SUITE_P(Slots, AxisLabels,
                         testing::Values(LabelCase{"one_channel_every_24_ticks", 1, 1, {24, 48}},
                                         LabelCase{"eight_channels_every_3_ticks", 8, 1, {3,  6,  9,  12, 15, 18, 21,
                                                                                          24, 27, 30, 33, 36, 39, 42,
                                                                                          45, 48, 51, 54, 57, 60}},
                                         LabelCase{"same_minute_waits_for_the_next_one", 8, 20, {3, 20, 40, 60}},
                                         LabelCase{"clock_standing_still_draws_once", 1, 0, {24}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, SampleNumberLabelRisesFromTheBottomLineBesideItsColumn) {
    settings.val_to_show = 0;
    rec.start(fields(QString()));
    ticks(24); // the label falls due in tick 24, at axis_x 23
    const int x = 23 - 6;
    bool inked = false;
    for (int col = x + 1; col <= x + 14; ++col)
        for (int row = 352; row < 389; ++row)
            inked = inked || bitmap.pixel(col, row) != kWhite;
    EXPECT_TRUE(inked);
    for (int row = 352; row < 391; ++row)
        EXPECT_EQ(bitmap.pixel(x, row), kWhite) << row;
    EXPECT_EQ(state.axis_label_counter, 0);
}

// --- history, sampling and the chart ---

TEST_F(RecorderTest, HistoryKeepsTheNewest628Samples) {
    rec.start(fields(QString()));
    for (int i = 1; i <= 700; ++i) {
        view.texts[1] = QString::number(i);
        rec.on_timer();
    }
    const QStringList& h = history.channel_history[1];
    ASSERT_EQ(h.size(), 628);
    EXPECT_EQ(h.first(), QStringLiteral("73"));
    EXPECT_EQ(h.last(), QStringLiteral("700"));
    // Once scrolling, the newest segment ends in the last plot column and all nine columns stay together.
    EXPECT_EQ(state.chart_x[1], 626);
    EXPECT_EQ(state.axis_x, 626);
    EXPECT_EQ(state.chart_x[8], 626);
}

TEST_F(RecorderTest, FirstSampleOnlyPlacesThePenThenSegmentsEndOneColumnLater) {
    rec.start(fields(QString()));
    view.texts[1] = QStringLiteral("1.000");
    rec.on_timer();
    EXPECT_EQ(bitmap, [&] {
        QImage white(bitmap.size(), bitmap.format());
        white.fill(Qt::white);
        return white;
    }());
    EXPECT_EQ(protocol.prev_y[1], 5);
    view.texts[1] = QStringLiteral("-1.000");
    rec.on_timer(); // chart_x 1: from (5, 5) down to (6, 351), the end pixel left out
    EXPECT_EQ(bitmap.pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(bitmap.pixel(6, 350), QColor(Qt::red).rgb());
    EXPECT_EQ(bitmap.pixel(6, 351), kWhite);
    EXPECT_FALSE(column_has(7, QColor(Qt::red).rgb()));
    ASSERT_FALSE(view.changed.empty());
    const QRect dirty = view.changed.back();
    EXPECT_TRUE(dirty.contains(QRect(5, 5, 2, 347)));
    EXPECT_LE(dirty.width(), 2);
}

TEST_F(RecorderTest, FullChartScrollsOnePixelAndFillsTheLastColumnFromTheBackground) {
    for (int y = 0; y < bitmap.height(); ++y) {
        bitmap.setPixel(4, y, qRgb(1, 2, 3));
        bitmap.setPixel(630, y, qRgb(4, 5, 6)); // the last plot column moves one to the left like the rest
        bitmap.setPixel(631, y, qRgb(9, 9, 9));
    }
    for (int y = 0; y < scroll_back.height(); ++y)
        scroll_back.setPixel(1, y, qRgb(7, 7, 7));
    rec.start(fields(QString()));
    view.on[1] = false; // only the scroll shows
    state.chart_x.fill(626);
    state.axis_x = 626;
    rec.on_timer();
    EXPECT_EQ(bitmap.pixel(3, 100), qRgb(1, 2, 3));
    EXPECT_EQ(bitmap.pixel(4, 100), kWhite);
    EXPECT_EQ(bitmap.pixel(629, 200), qRgb(4, 5, 6));
    EXPECT_EQ(bitmap.pixel(630, 390), qRgb(7, 7, 7));
    EXPECT_EQ(bitmap.pixel(631, 0), qRgb(9, 9, 9)); // the right side of the frame stays
    EXPECT_EQ(state.chart_x[1], 626);
    ASSERT_EQ(view.changed.size(), 1u);
    EXPECT_EQ(view.changed[0], QRect(3, 0, 628, 391)); // the plot columns, not the margins
}

TEST_F(RecorderTest, AutoQuitAddsNothingToAFullChart) {
    settings.auto_quit = true;
    settings.val_to_show = 1;
    rec.start(fields(QStringLiteral("A")));
    const QByteArray before = dir.read(QStringLiteral("A1.asc"));
    const QImage picture = bitmap.copy();
    state.chart_x.fill(626);
    view.texts[1] = QStringLiteral("0.5");
    rec.on_timer();
    EXPECT_EQ(view.auto_stops, 1);
    EXPECT_TRUE(history.channel_history[1].isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("A1.asc")), before);
    EXPECT_EQ(bitmap, picture);
    EXPECT_TRUE(view.changed.empty());
    EXPECT_EQ(state.shown_counter[1], 0);
    EXPECT_EQ(state.tick_count, 1);
}

TEST_F(RecorderTest, StartIntoAFullChartWithAutoQuitClosesTheFilesAtOnce) {
    settings.auto_quit = true;
    settings.val_to_show = 5;
    state.chart_x.fill(626);
    rec.start(fields(QStringLiteral("F")));
    EXPECT_EQ(view.ticks_started, 0);
    EXPECT_FALSE(rec.files.is_open(1));
    EXPECT_TRUE(view.setup_buttons);
    const QStringList lines =
        QString::fromLatin1(dir.read(QStringLiteral("F1.asc"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[4], QStringLiteral("V5 -9999.000"));
}

struct ShownCase {
    const char* name;
    int val_to_show;
    double shown;
    bool text_drawn;
};
void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}
class ShownValue : public RecorderTest, public testing::WithParamInterface<ShownCase> {};

TEST_P(ShownValue, IsCapturedAtItsSampleNumberOnly) {
    const ShownCase& c = GetParam();
    settings.val_to_show = c.val_to_show;
    rec.start(fields(QString()));
    // Sample 3 stands out at row 126; the curve otherwise runs along row 334.
    for (int i = 1; i <= 10; ++i) {
        view.texts[1] = i == 3 ? QStringLiteral("0.300") : QStringLiteral("-0.900");
        rec.on_timer();
    }
    EXPECT_EQ(state.shown_value[1], c.shown);
    EXPECT_EQ(state.shown_counter[1], c.val_to_show >= 0 ? 10 : 0);
    // The value text has its top-left corner at (chart_x, y) of its sample: (2, 126), right of the spike.
    bool red_text = false;
    for (int x = 10; x < 40; ++x)
        for (int y = 120; y < 145; ++y)
            red_text = red_text || bitmap.pixel(x, y) == QColor(Qt::red).rgb();
    EXPECT_EQ(red_text, c.text_drawn);
}

INSTANTIATE_TEST_SUITE_P(Samples, ShownValue,
                         testing::Values(ShownCase{"zero_never_captures", 0, -9999.0, false},
                                         ShownCase{"third_sample", 3, 0.3, true},
                                         ShownCase{"beyond_the_recording", 11, -9999.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderTest, SwitchedOffChannelKeepsMovingAndLeavesItsColumnsEmpty) {
    view.n = 2;
    rec.start(fields(QString()));
    const QRgb blue = QColor(Qt::blue).rgb();
    view.texts[1] = QStringLiteral("0.000");
    view.texts[2] = QStringLiteral("0.500");
    ticks(5); // channel 2 drawn up to column 9
    view.on[2] = false;
    ticks(5);
    EXPECT_EQ(state.chart_x[2], state.chart_x[1]);
    EXPECT_EQ(history.channel_history[2].size(), 5);
    EXPECT_EQ(history.channel_history[1].size(), 10);
    view.on[2] = true;
    view.texts[2] = QStringLiteral("1.000");
    rec.on_timer(); // chart_x 10: one segment from row 91 (0.5) up to row 5, in columns 14 and 15
    for (int x = 10; x <= 13; ++x)
        EXPECT_FALSE(column_has(x, blue)) << x;
    EXPECT_EQ(bitmap.pixel(14, 91), blue);
    EXPECT_EQ(bitmap.pixel(15, 6), blue);
    EXPECT_EQ(bitmap.pixel(15, 5), kWhite);
    EXPECT_FALSE(column_has(16, blue));
}

TEST_F(RecorderTest, FarOutValuesDrawClippedAndStayInTheBitmap) {
    view.n = 4;
    rec.start(fields(QStringLiteral("far"), QStringLiteral("11110000")));
    const char* texts[] = {"1e300", "-1e300", "9e999", "nan"};
    for (int round = 0; round < 3; ++round) {
        for (int c = 1; c <= 4; ++c)
            view.texts[c] = QString::fromLatin1(texts[(c - 1 + round) % 4]);
        ASSERT_TRUE(rec.on_timer());
    }
    for (const QRect& r : view.changed)
        EXPECT_TRUE(bitmap.rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    rec.stop();
    EXPECT_TRUE(view.errors.empty());
}

// --- start on change ---

TEST_F(RecorderTest, StartOnChangeWaitsAtTheGateUntilAReadingMoves) {
    settings.start_on_change = true;
    InterfaceDefinition def;
    def.MW_SIGN[1] = QStringLiteral("01A");
    def.CNTCH = 1;
    ReplyParser parser{def, protocol};
    parser.options.delta_diff = 0.0;
    parser.options.zero_row = [this] { return charts.value_to_y(1, 0.0); };
    auto reply = [&](const char* line) {
        const QByteArray bytes = QByteArray(line) + '\r';
        parser.feed(bytes.constData(), int(bytes.size()), [&](const ReplyLine& l) {
            if (l.has_display) view.texts[l.channel] = l.display;
        });
    };
    reply("01A+0000.250");
    rec.start(fields(QString()));
    EXPECT_TRUE(protocol.change_detection_armed);
    EXPECT_EQ(protocol.reference_value[1], 0.25);

    struct Step {
        const char* reading;
        bool started;
    };
    const Step steps[] = {{"01A+0000.250", false}, {"01A+0000.250", false}, {"01A+0000.251", true}};
    for (const Step& s : steps) {
        reply(s.reading);
        const int clears = view.busy_clears;
        rec.on_timer();
        EXPECT_EQ(protocol.channel_started[1], s.started) << s.reading;
        EXPECT_EQ(view.busy_clears, clears + (s.started ? 0 : 1)) << s.reading;
    }
    EXPECT_EQ(history.channel_history[1].size(), 1);
    EXPECT_EQ(state.sample_number, 1);
    EXPECT_EQ(state.chart_x[1], 1);
    EXPECT_EQ(state.axis_x, 1);
}

// --- recording files ---

struct FileCase {
    const char* name;
    int val_to_show;
    // The "V" lines of channels 1 and 3, first and second recording. The count runs on across recordings.
    std::array<QByteArray, 4> trailers;
};
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}
class RecordingFilesTest : public RecorderTest, public testing::WithParamInterface<FileCase> {};

TEST_P(RecordingFilesTest, TwoRecordingsAppendToTheSameFiles) {
    const FileCase& c = GetParam();
    settings.val_to_show = c.val_to_show;
    settings.decimals = 2;
    view.n = 3;
    const QByteArray date = date_text(clock.time).toLatin1();
    const QByteArray head = "M\xfcller\r\n13:25:56\r\n" + date + "\r\nCharge 7\r\n";
    for (int recording = 0; recording < 2; ++recording) {
        rec.start(fields(QStringLiteral(" B "), QStringLiteral("10100000")));
        view.texts[1] = QStringLiteral("1.005");
        view.texts[3] = QStringLiteral("----");
        rec.on_timer();
        // Each line is on disk when its tick ends, before any close.
        EXPECT_TRUE(dir.read(QStringLiteral(" B 1.asc")).endsWith("Charge 7\r\n1.00\r\n"));
        view.texts[1] = QStringLiteral("-0.25");
        view.texts[3] = QStringLiteral("12,5");
        rec.on_timer();
        rec.stop();
    }
    EXPECT_FALSE(dir.exists(QStringLiteral(" B 2.asc")));
    const QByteArray one = head + "1.00\r\n-0.25\r\n";
    const QByteArray three = head + "0.00\r\n12.50\r\n";
    const auto& t = c.trailers;
    EXPECT_EQ(dir.read(QStringLiteral(" B 1.asc")), one + t[0] + one + t[2]);
    EXPECT_EQ(dir.read(QStringLiteral(" B 3.asc")), three + t[1] + three + t[3]);
    EXPECT_TRUE(view.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Trailers, RecordingFilesTest,
    testing::Values(FileCase{"without_shown_value", -1, {}},
                    FileCase{"third_sample_in_the_second_recording",
                             3,
                             {"V3 -9999.000\r\n", "V3 -9999.000\r\n", "V3 1.005\r\n", "V3 0.000\r\n"}},
                    FileCase{"second_sample", 2, {"V2 -0.250\r\n", "V2 12.500\r\n", "V2 -0.250\r\n", "V2 12.500\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// --- failures ---

// A file-size limit as an operator's shell sets it (ulimit -f), with SIGXFSZ at its default: the recorder's own
// start-up makes the write fail instead of the process die. The limit falls inside the third value line.
TEST_F(RecorderTest, FailedWriteTakesBackTheTornLineAndBlocksTheTicksUntilTheNextStart) {
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)); // the operator may write here
    rec.start(fields(QStringLiteral("W")));
    const QByteArray head = dir.read(QStringLiteral("W1.asc"));
    const QString path = recording_file_name(settings.file_path, QStringLiteral("W"), 1, settings.file_extension);
    // In a child, so the limit binds nothing else; the disk takes two value lines and three bytes of the third.
    const int code = test::run_as_operator([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        ignore_write_signals();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(head.size()) + 2 * 7 + 3;
        int failures = setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 64;
        for (const char* text : {"0.125", "0.250"}) {
            view.texts[1] = QString::fromLatin1(text);
            if (!rec.on_timer()) failures |= 1;
        }
        view.texts[1] = QStringLiteral("-0.375");
        if (rec.on_timer()) failures |= 2;
        if (view.errors != std::vector<QString>{write_error_text(EFBIG, path)}) failures |= 4;
        if (!state.write_failed) failures |= 8;
        // History and drawing of the failed tick stay; the columns did not advance.
        if (history.channel_history[1].size() != 3 || state.chart_x[1] != 2) failures |= 16;
        rec.stop(); // no second box for the same file
        if (view.errors.size() != 1) failures |= 32;
        return failures;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(write_error_text(EFBIG, path),
              QStringLiteral("Fehler beim Schreiben der Datei %1\nDatei zu groß").arg(path));
    const QByteArray first = head + "0.125\r\n0.250\r\n";
    EXPECT_EQ(dir.read(QStringLiteral("W1.asc")), first);

    // The recorder goes on: a new start clears the markers and the next recording follows the last whole line.
    rec.stop();
    const int clears = view.busy_clears;
    rec.start(fields(QStringLiteral("W")));
    EXPECT_EQ(view.busy_clears, clears + 1);
    EXPECT_FALSE(state.write_failed);
    view.texts[1] = QStringLiteral("0.5");
    EXPECT_TRUE(rec.on_timer());
    rec.stop();
    EXPECT_EQ(dir.read(QStringLiteral("W1.asc")), first + head + "0.500\r\n");
}

// A spreadsheet cell pasted into "Prüfer" or "Charge" brings its line break along; the header stays four lines,
// or every reader takes the tail for the first sample. A base name with one is refused before any file is made.
TEST_F(RecorderTest, FieldsWithLineBreaksKeepTheHeaderAtFourLines) {
    RecordingStart s = fields(QStringLiteral("H"));
    s.inspector = QStringLiteral("Anna\r\n1.000");
    s.batch = QStringLiteral("B-42\n9.999\t");
    rec.start(s);
    rec.stop();
    const QList<QByteArray> lines = dir.read(QStringLiteral("H1.asc")).split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last line end
    EXPECT_EQ(lines[0], "Anna  1.000\r");
    EXPECT_EQ(lines[3], "B-42 9.999 \r");
    EXPECT_TRUE(view.errors.empty());

    struct Case {
        const char* name;
        QString base;
        QString shown;
    };
    const Case cases[] = {{"line feed", QStringLiteral("nl\nx"), QStringLiteral("./nl?x1.asc")},
                          {"carriage return", QStringLiteral("cr\r"), QStringLiteral("./cr?1.asc")},
                          {"tab", QStringLiteral("t\tb"), QStringLiteral("./t?b1.asc")}};
    for (const Case& c : cases) {
        view.errors.clear();
        rec.start(fields(c.base, QStringLiteral("11000000")));
        EXPECT_EQ(view.errors, std::vector<QString>{invalid_name_text(c.shown)}) << c.name;
        EXPECT_FALSE(rec.files.is_open(1)) << c.name;
        EXPECT_EQ(view.ticks_started, 1) << c.name << ": no recording started";
        rec.stop();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"H1.asc"});
}

// Bytes already in a file are not the recorder's to judge: a value torn by a crash and someone else's last line
// look the same. Everything stays; the new header starts on a line of its own.
TEST_F(RecorderTest, NextRecordingStartsOnALineOfItsOwn) {
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray kept;
    };
    const QByteArray foreign(70 * 1024, 'x');
    const Case cases[] = {{"last line without line end", "a\r\n0.100\r\n0.200", "a\r\n0.100\r\n0.200\r\n"},
                          {"torn line end", "a\r\n1.000\r", "a\r\n1.000\r\n"},
                          {"whole lines", "a\r\n1.000\r\n", "a\r\n1.000\r\n"},
                          {"LF line ends", "a\n1.000\n", "a\n1.000\n"},
                          {"no line end at all", "-0.", "-0.\r\n"},
                          {"long line of other bytes", foreign, foreign + "\r\n"}};
    for (const Case& c : cases) {
        dir.write(QStringLiteral("T1.asc"), c.before);
        rec.start(fields(QStringLiteral("T")));
        rec.stop();
        const QByteArray bytes = dir.read(QStringLiteral("T1.asc"));
        EXPECT_EQ(bytes.left(c.kept.size()), c.kept) << c.name;
        EXPECT_TRUE(bytes.mid(c.kept.size()).startsWith("M\xfcller\r\n")) << c.name;
        EXPECT_TRUE(view.errors.empty()) << c.name;
    }
}

// A recording file that is a link to another file appends to that file and takes nothing from it.
TEST_F(RecorderTest, LinkedFileKeepsItsLastLine) {
    dir.write(QStringLiteral("target.cfg"), "[x]\r\nlast=1");
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("target.cfg")), dir.file(QStringLiteral("run1.asc"))));
    rec.start(fields(QStringLiteral("run")));
    rec.stop();
    EXPECT_TRUE(dir.read(QStringLiteral("target.cfg")).startsWith("[x]\r\nlast=1\r\nM\xfcller\r\n"));
}

// The working folder removed under a running recording (a colleague's rm -r, a share taken away): the files
// are open but have no name left, and all written into them would be lost. The next tick stops with the
// write-failure message naming the file.
TEST_F(RecorderTest, RemovedFolderStopsTheRecordingWithTheWriteError) {
    QDir(dir.path()).mkdir(QStringLiteral("work"));
    settings.file_path = QStringLiteral("work\\");
    rec.start(fields(QStringLiteral("D"), QStringLiteral("11000000")));
    ASSERT_TRUE(view.errors.empty());
    const QString path = recording_file_name(settings.file_path, QStringLiteral("D"), 1, settings.file_extension);
    view.texts[1] = view.texts[2] = QStringLiteral("0.5");
    EXPECT_TRUE(rec.on_timer());
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("work"))).removeRecursively());
    EXPECT_FALSE(rec.on_timer());
    EXPECT_EQ(view.errors, std::vector<QString>{write_error_text(ENOENT, path)});
    EXPECT_TRUE(view.errors.front().startsWith(QStringLiteral("Fehler beim Schreiben der Datei ") + path + u'\n'));
    EXPECT_TRUE(state.write_failed);
    rec.stop();
    EXPECT_EQ(view.errors.size(), 1u);
}

// A file-size limit reached in the middle of a tick: the channels written before the one that failed give their
// line back, so every file ends after the same tick.
TEST_F(RecorderTest, FailedTickLeavesAllChannelFilesAligned) {
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    settings.decimals = 2;
    settings.val_to_show = 1; // the stop's trailer lines would go to the channels that took the tick
    view.n = 4;
    // Channel 3's file starts longer, so the limit falls inside its line of the second tick, after 1 and 2 took it.
    dir.write(QStringLiteral("L3.asc"), "x\r\n");
    rec.start(fields(QStringLiteral("L"), QStringLiteral("11110000")));
    const qint64 longest = QFileInfo(dir.file(QStringLiteral("L3.asc"))).size();
    for (int c = 1; c <= 4; ++c)
        view.texts[c] = QStringLiteral("0.5");
    const int code = test::run_as_operator([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        ignore_write_signals();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(longest) + 6 + 4; // "0.50\r\n" once, then four bytes
        int failures = setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 64;
        if (!rec.on_timer()) failures |= 1;
        if (rec.on_timer()) failures |= 2;
        // The disk has room again by the time the operator stops: still no file gets a line the others lack.
        limit.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) failures |= 64;
        rec.stop();
        return failures;
    });
    EXPECT_EQ(code, 0);
    for (int c = 1; c <= 4; ++c) {
        const QByteArray bytes = dir.read(QStringLiteral("L%1.asc").arg(c));
        EXPECT_EQ(bytes.count("0.50\r\n"), 1) << "channel " << c;
        EXPECT_TRUE(bytes.endsWith("0.50\r\n")) << "channel " << c;
    }
}

// Something other than a regular file where a recording file goes: the start is refused at once with the
// text naming the file, nothing is written to it, and a named pipe never holds the recorder. In a child with
// an alarm, so a recorder that waits for a reader fails the test instead of hanging it.
TEST_F(RecorderTest, OnlyRegularFilesAreRecordedTo) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> plant;
        bool reader; // a reader holds the pipe open, so an open for writing would succeed
    };
    const Case cases[] = {
        {"named pipe", [](const QString& p) { mkfifo(QFile::encodeName(p).constData(), 0666); }, false},
        {"named pipe with a reader", [](const QString& p) { mkfifo(QFile::encodeName(p).constData(), 0666); }, true},
        {"directory", [](const QString& p) { QDir().mkdir(p); }, false},
        {"device behind a link", [](const QString& p) { QFile::link(QStringLiteral("/dev/null"), p); }, false},
    };
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    for (const Case& c : cases) {
        const QString name = QStringLiteral("Q%1").arg(&c - cases);
        const QString path = recording_file_name(settings.file_path, name, 1, settings.file_extension);
        c.plant(path);
        const int reader = c.reader ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK) : -1;
        const int code = test::run_as_operator([&] {
            std::signal(SIGPIPE, SIG_DFL);
            ignore_write_signals();
            alarm(10);
            rec.start(fields(name));
            int failures = view.errors == std::vector<QString>{cannot_open_text(path)} ? 0 : 1;
            if (rec.files.is_open(1) || view.ticks_started != 0) failures |= 2;
            rec.stop();
            return failures;
        });
        EXPECT_EQ(code, 0) << c.name;
        if (reader >= 0) {
            char byte = 0;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << c.name; // no writer ever came
            ::close(reader);
        }
    }
    EXPECT_EQ(cannot_open_text(QStringLiteral("Q1.asc")), QStringLiteral("Kann Datei Q1.asc nicht öffnen"));
}

TEST_F(RecorderTest, FileThatCannotBeCreatedStopsTheStartAtThatChannel) {
    struct Case {
        const char* name;
        const char* folder;
        const char* error;
    };
    // The text names the file on a line below, as every other file error does.
    const Case cases[] = {{"missing folder", "gone\\", "Ungültiger Dateiname\ngone/A1.asc"},
                          {"read-only folder", "ro\\", "Dateizugriff verweigert\nro/A1.asc"}};
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    QFile::setPermissions(dir.file(QStringLiteral("ro")), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const Case& c : cases) {
        settings.file_path = QString::fromLatin1(c.folder);
        // As the operator: root would write into the read-only folder anyway.
        const int code = test::run_as_operator([&] {
            rec.start(fields(QStringLiteral("A"), QStringLiteral("11000000")));
            int failures = view.errors == std::vector<QString>{QString::fromUtf8(c.error)} ? 0 : 1;
            if (rec.files.is_open(1) || rec.files.is_open(2) || view.ticks_started != 0) failures |= 2;
            rec.stop();
            if (view.errors.size() != 1 || !view.setup_buttons) failures |= 4;
            return failures;
        });
        EXPECT_EQ(code, 0) << c.name;
    }
}

TEST_F(RecorderTest, NoFilesForAnEmptyBaseNameOrWithTheExportOn) {
    for (bool export_on : {false, true}) {
        RecordingStart s = fields(export_on ? QStringLiteral("E") : QStringLiteral("   "));
        s.export_on = export_on;
        rec.start(s);
        EXPECT_FALSE(state.recording_files_open);
        view.texts[1] = QStringLiteral("0.1");
        rec.on_timer();
        rec.stop();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(history.channel_history[1].size(), 2);
}

TEST_F(RecorderTest, AutomaticStopReportsOnceAndResetsTheTickCount) {
    rec.start(fields(QString()));
    ticks(4);
    state.auto_stopped = true;
    rec.stop();
    EXPECT_EQ(view.messages, std::vector<QString>{QStringLiteral("Aufzeichnung beendet")});
    EXPECT_EQ(view.panels[3], QStringLiteral("4"));
    EXPECT_EQ(state.tick_count, 0);
    EXPECT_FALSE(state.auto_stopped);
    EXPECT_TRUE(protocol.change_detection_armed);
    EXPECT_EQ(view.ticks_stopped, 1);
}

} // namespace

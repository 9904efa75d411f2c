// The main window's sampling handlers: Record box, tick sources, automatic stop and "Löschen".
#include "acquisition/recorder.h"
#include "app/application.h"
#include "device/htimer.h"
#include "support/recorder_fixture.h"
#include "ui/helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

using namespace zel;

namespace {

// start() hands back the main window that start_recorder brings up from the shared recorder
// fixture.
class RecordWindow : public test::RecorderTest {
protected:
    TForm1& start() { return start_recorder(); }
};

TEST_F(RecordWindow, RecordBoxStartsAndStopsTheSelectedTickSource) {
    TForm1& f = start();
    for (int mode : {0, 1}) {
        f.settings.timer_mode = static_cast<uint8_t>(mode);
        // Both busy markers are set beforehand, so the check below shows that starting clears
        // them.
        f.sampling.timer4_busy = 1;
        f.Timer4B->Tag = 1;
        f.CheckBox9->setChecked(true);
        // timer_mode 0 uses the Qt timer Timer4 and mode 1 uses Timer4B, and only the selected
        // source runs.
        EXPECT_EQ(f.Timer4->isActive(), mode == 0);
        EXPECT_EQ(f.Timer4B->Enabled(), mode == 1);
        EXPECT_EQ(f.sampling.timer4_busy, 0);
        EXPECT_EQ(f.Timer4B->Tag, 0);
        // BitBtn1 and BitBtn8 stay disabled while recording, and unchecking the box enables
        // BitBtn1 again.
        EXPECT_FALSE(f.BitBtn1->isEnabled());
        EXPECT_FALSE(f.BitBtn8->isEnabled());
        f.CheckBox9->setChecked(false);
        EXPECT_FALSE(f.Timer4->isActive());
        EXPECT_FALSE(f.Timer4B->Enabled());
        EXPECT_TRUE(f.BitBtn1->isEnabled());
    }
}

TEST_F(RecordWindow, BusyTickSourceDropsItsTick) {
    TForm1& f = start();
    f.CheckBox9->setChecked(true);
    struct Source {
        const char* name;
        void (TForm1::*handler)();
        // The reference binds the loop to whichever field marks that source as busy, so one loop
        // body can set either marker.
        int& marker;
    };
    const Source sources[] = {{"Timer4", &TForm1::Timer4Timer, f.sampling.timer4_busy},
                              {"Timer4B", &TForm1::Timer4BTimer, f.Timer4B->Tag}};
    for (const Source& s : sources) {
        const int ticks = f.sampling.tick_count;
        // With the marker set, the handler returns without counting the tick.
        s.marker = 1;
        (f.*s.handler)();
        EXPECT_EQ(f.sampling.tick_count, ticks) << s.name;
        s.marker = 0;
        (f.*s.handler)();
        // With the marker clear, the tick counts once and the marker is left clear when the
        // handler ends.
        EXPECT_EQ(f.sampling.tick_count, ticks + 1) << s.name;
        EXPECT_EQ(s.marker, 0) << s.name;
    }
    f.CheckBox9->setChecked(false);
}

TEST_F(RecordWindow, FullChartWithAutoQuitEndsTheRecordingThroughTimer5) {
    TForm1& f = start();
    f.settings.auto_quit = true;
    f.CheckBox9->setChecked(true);
    // Every column at the chart limit means the next tick finds the chart full.
    f.sampling.chart_x.fill(f.chart_geometry.chart_x_limit());
    f.Timer4Timer();
    // The tick only starts Timer5, and the box stays checked until Timer5Timer ends the recording.
    EXPECT_TRUE(f.Timer5->isActive());
    EXPECT_TRUE(f.CheckBox9->isChecked());
    f.Timer5Timer();
    EXPECT_FALSE(f.Timer5->isActive());
    EXPECT_FALSE(f.CheckBox9->isChecked());
    EXPECT_FALSE(f.Timer4->isActive());
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, QStringLiteral("exec"));
    EXPECT_EQ(app->windows.helper_form->Label1->text(), QStringLiteral("Aufzeichnung beendet"));
    // Status panel 3 shows the one tick counted, and the tick count itself is reset to 0
    // afterwards.
    EXPECT_EQ(f.status(3), QStringLiteral("1"));
    EXPECT_EQ(f.sampling.tick_count, 0);

    // A start into the full chart ends at once, without a tick source.
    f.CheckBox9->setChecked(true);
    EXPECT_FALSE(f.CheckBox9->isChecked());
    EXPECT_FALSE(f.Timer4->isActive());
    // The prompt count stays at one, so the immediate end shows no second message.
    EXPECT_EQ(prompts.records.size(), 1u);
}

TEST_F(RecordWindow, RecordBoxWritesTheOperatorsFieldsIntoTheFiles) {
    TForm1& f = start();
    f.Combo1->setEditText(QStringLiteral("Prüfer 1"));
    f.Edit1->setText(QStringLiteral("C-12"));
    f.Edit2->setText(QStringLiteral("run"));
    // Only channel 2 is enabled, so only run2.asc is created.
    f.channels.channel_enabled.fill(0);
    f.channels.channel_enabled[2] = 1;
    f.channel_check[2]->setChecked(true);
    f.channel_label[2]->setText(QStringLiteral("0.042"));
    f.CheckBox9->setChecked(true);
    f.Timer4Timer();
    f.CheckBox9->setChecked(false);
    EXPECT_FALSE(dir.exists(QStringLiteral("run1.asc")));
    const QByteArray bytes = dir.read(QStringLiteral("run2.asc"));
    // The literal is split because "\xfcfer" would read the following "fe" as further hex digits.
    // The 0xFC byte is the ü of the Latin-1 encoded inspector name, and 13:25:56 is the fixture
    // clock.
    EXPECT_TRUE(bytes.startsWith("Pr\xfc"
                                 "fer 1\r\n13:25:56\r\n"))
        << bytes.toStdString();
    // The file ends with the batch field and then the single sample, taken from channel 2's label
    // text.
    EXPECT_TRUE(bytes.endsWith("\r\nC-12\r\n0.042\r\n")) << bytes.toStdString();
}

struct ClearCase {
    const char* name;
    bool yes;
};
class Loeschen : public RecordWindow, public testing::WithParamInterface<ClearCase> {};

TEST_P(Loeschen, AsksAndClearsOnlyOnYes) {
    const bool yes = GetParam().yes;
    TForm1& f = start();
    f.CheckBox9->setChecked(true);
    // Two ticks leave two samples in channel 1's history, so clearing them can be checked.
    f.Timer4Timer();
    f.Timer4Timer();
    f.CheckBox9->setChecked(false);
    f.CheckBox9->setEnabled(false);
    f.output.comment_loaded = true;
    f.set_status(4, QStringLiteral("-"));
    ASSERT_EQ(f.history.channel_history[1].size(), 2);
    // The queued answer is consumed by the one confirm prompt that Button1Click shows.
    prompts.confirm_answers.push_back(yes);
    f.Button1Click();
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(prompts.records[0].text, QStringLiteral("Wirklich löschen ?"));
    // Panel 3 shows the two ticks whatever the answer, while history, chart_x, comment_loaded, the
    // box and panel 4 change only on yes.
    EXPECT_EQ(f.status(3), QStringLiteral("2"));
    EXPECT_EQ(f.history.channel_history[1].isEmpty(), yes);
    EXPECT_EQ(f.sampling.chart_x[1] == 0, yes);
    EXPECT_EQ(f.output.comment_loaded, !yes);
    EXPECT_EQ(f.CheckBox9->isEnabled(), yes);
    EXPECT_EQ(f.status(4), yes ? QStringLiteral("DONE..") : QStringLiteral("-"));
}

// The name generator turns each case into the test names "yes" and "no".
INSTANTIATE_TEST_SUITE_P(Answers, Loeschen, testing::Values(ClearCase{"yes", true}, ClearCase{"no", false}),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef ZEL08_SIGNAL_PROBE
// A real signal to a recorder in the middle of a recording (logout, shutdown, kill, Ctrl+C): it ends the
// recording, so every file gets its closing "V" line, and writes the state file on its way out.
class TerminationSignal : public testing::TestWithParam<int> {};

TEST_P(TerminationSignal, EndsTheRecordingAndWritesTheStateFile) {
    test::ScratchDir dir;
    // All sixteen COM entries name the same path in the scratch folder, which is never written.
    QByteArray ini = "[Parameter]\r\nVALTOSHOW=1\r\n[Ports]\r\n";
    for (int n = 1; n <= 16; ++n)
        ini += "COM" + QByteArray::number(n) + "=" + dir.file(QStringLiteral("no-port")).toUtf8() + "\r\n";
    dir.write(QStringLiteral("zel08.ini"), ini);
    QProcess probe;
    probe.setWorkingDirectory(dir.path());
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(ZEL08_SIGNAL_PROBE), {QStringLiteral("sig")});
    ASSERT_TRUE(probe.waitForStarted(30000));
    QElapsedTimer guard;
    guard.start();
    // Up to 30 seconds in total are allowed for the probe to report "recording".
    while (!probe.canReadLine() && guard.elapsed() < 30000)
        probe.waitForReadyRead(1000);
    ASSERT_EQ(probe.readLine(), QByteArray("recording\n"));
    // Head and two samples on disk, so the signal comes in the middle of a recording.
    while (dir.read(QStringLiteral("sig2.asc")).count('\n') < 6 && guard.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_GE(dir.read(QStringLiteral("sig2.asc")).count('\n'), 6);
    // No state file exists before the signal, so one found afterwards was written because of it.
    EXPECT_FALSE(dir.exists(QStringLiteral("vmw.vmc")));

    ASSERT_EQ(::kill(static_cast<pid_t>(probe.processId()), GetParam()), 0);
    ASSERT_TRUE(probe.waitForFinished(30000));
    // A normal exit with code 0 shows that the signal was handled and did not kill the process
    // outright.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_TRUE(dir.exists(QStringLiteral("vmw.vmc")));
    for (const char* name : {"sig1.asc", "sig2.asc"}) {
        const QByteArray bytes = dir.read(QString::fromLatin1(name));
        const QList<QByteArray> lines = bytes.split('\n');
        ASSERT_GE(lines.size(), 3) << name;
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name;
        // Splitting on '\n' after a final CRLF leaves an empty last element, so lines[size-2] is
        // the last line, and VALTOSHOW=1 makes it a "V1 " line.
        EXPECT_TRUE(lines[lines.size() - 2].startsWith("V1 ")) << name << ": " << bytes.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
    return std::string(info.param == SIGTERM ? "TERM" : info.param == SIGHUP ? "HUP" : "INT");
});
#endif

} // namespace

// The main window's sampling handlers: Record box, tick sources, automatic stop and "Löschen".
#include "acquisition/recorder.h"
#include "app/application.h"
#include "device/htimer.h"
#include "support/recorder_fixture.h"
#include "ui/helper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zel;

namespace {

class RecordWindow : public test::RecorderTest {
protected:
    TForm1& start() { return start_recorder(); }
};

TEST_F(RecordWindow, RecordBoxStartsAndStopsTheSelectedTickSource) {
    TForm1& f = start();
    for (int mode : {0, 1}) {
        f.settings.timer_mode = static_cast<uint8_t>(mode);
        f.sampling.timer4_busy = 1;
        f.Timer4B->Tag = 1;
        f.CheckBox9->setChecked(true);
        EXPECT_EQ(f.Timer4->isActive(), mode == 0);
        EXPECT_EQ(f.Timer4B->Enabled(), mode == 1);
        EXPECT_EQ(f.sampling.timer4_busy, 0);
        EXPECT_EQ(f.Timer4B->Tag, 0);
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
        int& marker;
    };
    const Source sources[] = {{"Timer4", &TForm1::Timer4Timer, f.sampling.timer4_busy},
                              {"Timer4B", &TForm1::Timer4BTimer, f.Timer4B->Tag}};
    for (const Source& s : sources) {
        const int ticks = f.sampling.tick_count;
        s.marker = 1;
        (f.*s.handler)();
        EXPECT_EQ(f.sampling.tick_count, ticks) << s.name;
        s.marker = 0;
        (f.*s.handler)();
        EXPECT_EQ(f.sampling.tick_count, ticks + 1) << s.name;
        EXPECT_EQ(s.marker, 0) << s.name;
    }
    f.CheckBox9->setChecked(false);
}

TEST_F(RecordWindow, FullChartWithAutoQuitEndsTheRecordingThroughTimer5) {
    TForm1& f = start();
    f.settings.auto_quit = true;
    f.CheckBox9->setChecked(true);
    f.sampling.chart_x.fill(f.chart_geometry.chart_x_limit());
    f.Timer4Timer();
    EXPECT_TRUE(f.Timer5->isActive());
    EXPECT_TRUE(f.CheckBox9->isChecked());
    f.Timer5Timer();
    EXPECT_FALSE(f.Timer5->isActive());
    EXPECT_FALSE(f.CheckBox9->isChecked());
    EXPECT_FALSE(f.Timer4->isActive());
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, QStringLiteral("exec"));
    EXPECT_EQ(app->windows.helper_form->Label1->text(), QStringLiteral("Aufzeichnung beendet"));
    EXPECT_EQ(f.status(3), QStringLiteral("1"));
    EXPECT_EQ(f.sampling.tick_count, 0);

    // A start into the full chart ends at once, without a tick source.
    f.CheckBox9->setChecked(true);
    EXPECT_FALSE(f.CheckBox9->isChecked());
    EXPECT_FALSE(f.Timer4->isActive());
    EXPECT_EQ(prompts.records.size(), 1u);
}

TEST_F(RecordWindow, RecordBoxWritesTheOperatorsFieldsIntoTheFiles) {
    TForm1& f = start();
    f.Combo1->setEditText(QStringLiteral("Prüfer 1"));
    f.Edit1->setText(QStringLiteral("C-12"));
    f.Edit2->setText(QStringLiteral("run"));
    f.channels.channel_enabled.fill(0);
    f.channels.channel_enabled[2] = 1;
    f.channel_check[2]->setChecked(true);
    f.channel_label[2]->setText(QStringLiteral("0.042"));
    f.CheckBox9->setChecked(true);
    f.Timer4Timer();
    f.CheckBox9->setChecked(false);
    EXPECT_FALSE(dir.exists(QStringLiteral("run1.asc")));
    const QByteArray bytes = dir.read(QStringLiteral("run2.asc"));
    EXPECT_TRUE(bytes.startsWith("Pr\xfc"
                                 "fer 1\r\n13:25:56\r\n"))
        << bytes.toStdString();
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
    f.Timer4Timer();
    f.Timer4Timer();
    f.CheckBox9->setChecked(false);
    f.CheckBox9->setEnabled(false);
    f.output.comment_loaded = true;
    f.set_status(4, QStringLiteral("-"));
    ASSERT_EQ(f.history.channel_history[1].size(), 2);
    prompts.confirm_answers.push_back(yes);
    f.Button1Click();
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(prompts.records[0].text, QStringLiteral("Wirklich löschen ?"));
    EXPECT_EQ(f.status(3), QStringLiteral("2"));
    EXPECT_EQ(f.history.channel_history[1].isEmpty(), yes);
    EXPECT_EQ(f.sampling.chart_x[1] == 0, yes);
    EXPECT_EQ(f.output.comment_loaded, !yes);
    EXPECT_EQ(f.CheckBox9->isEnabled(), yes);
    EXPECT_EQ(f.status(4), yes ? QStringLiteral("DONE..") : QStringLiteral("-"));
}

INSTANTIATE_TEST_SUITE_P(Answers, Loeschen, testing::Values(ClearCase{"yes", true}, ClearCase{"no", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

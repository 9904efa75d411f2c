// Tests of the main window's start-up, layout and handlers.
#include "app/application.h"
#include "app/chanels.h"
#include "chart/set_tol.h"
#include "device/htimer.h"
#include "device/rs232srv.h"
#include "device/sel_if.h"
#include "output/grid2img.h"
#include "support/recorder_fixture.h"
#include "ui/helper.h"
#include "ui/txt_inp.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zel;

namespace {

// Each test starts the recorder through start() and can first write state files with state_with,
// so a test sets its start-up input before the window reads it.
class MainWindow : public test::RecorderTest {
protected:
    TForm1& start() { return start_recorder(false); }
    // Builds a state file: three lines per channel ("-2", "3" and its flag), then a note and the
    // interval. Eight channels give 8*3+2 = 26 CRLF lines. flags must hold at least eight
    // characters.
    QByteArray state_with(int interval, const char* flags = "10000000") {
        QByteArray b;
        for (int c = 0; c < 8; ++c)
            b += "-2\r\n3\r\n" + QByteArray(1, flags[c]) + "\r\n";
        return b + "note\r\n" + QByteArray::number(interval) + "\r\n";
    }
};

TEST_F(MainWindow, StartsWithDesignControlsAndDefaults) {
    TForm1& f = start();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ZEL08 2.11"));
    const std::vector<std::pair<const char*, QRect>> controls = {
        {"img1", {85, 5, 671, 391}},  {"img2", {760, 5, 16, 391}},     {"Label1", {5, 21, 60, 19}},
        {"Label8", {5, 336, 60, 19}}, {"CheckBox3", {5, 130, 78, 17}}, {"lc8", {65, 335, 5, 20}}};
    // ASSERT_NE ends the test before geometry() could be called on a missing widget.
    for (const auto& [name, rect] : controls) {
        auto* w = f.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->geometry(), rect) << name;
    }
    // These controls are only checked to exist by object name, not for geometry.
    for (const char* name :
         {"Combo1",   "Edit1",    "Edit2",    "Edit3",   "Edit4",       "CheckBox9",  "Button1", "Button2",
          "Button13", "BitBtn1",  "BitBtn2",  "BitBtn3", "BitBtn4",     "BitBtn5",    "BitBtn6", "BitBtn7",
          "BitBtn8",  "cb_max",   "cb1",      "Label18", "Label_start", "Label_stop", "Label11", "Label13",
          "Label14",  "ListBox1", "ListBox8", "lb1",     "bmp_temp",    "StatusBar1"})
        EXPECT_NE(f.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // The channel arrays are indexed 1 to 8. By default only box 1 is ticked, and every box stays
    // disabled.
    for (int c = 1; c <= 8; ++c) {
        EXPECT_EQ(f.channel_label[c]->text(), QStringLiteral("----"));
        EXPECT_FALSE(f.channel_check[c]->isEnabled());
        EXPECT_EQ(f.channel_check[c]->isChecked(), c == 1);
    }
    EXPECT_EQ(f.status(1), QStringLiteral("VX3K"));
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("10"));
    // 1000 ms is the default interval 10 from Edit3 times 100, the same factor the IntervalField
    // test checks.
    EXPECT_EQ(f.Timer4->interval(), 1000);
    EXPECT_EQ(f.Timer3->interval(), 1500);
    EXPECT_FALSE(f.Timer3->isActive());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.Edit4->isHidden());
    EXPECT_EQ(f.caption_list(8), QStringLiteral("Wirklich löschen"));
    EXPECT_EQ(f.status_panels.size(), 5);
}

TEST_F(MainWindow, CreatesTheEightWindowsOnce) {
    start();
    // Each entry pairs a window pointer from app->windows with the class name its meta object must
    // report.
    const std::vector<std::pair<QObject*, const char*>> windows = {{app->windows.Form1, "zel::TForm1"},
                                                                   {app->windows.set_toleranz, "zel::Tset_toleranz"},
                                                                   {app->windows.SelIfDlg, "zel::TSelIfDlg"},
                                                                   {app->windows.RS232SERVICE, "zel::TRS232SERVICE"},
                                                                   {app->windows.Kanaele, "zel::TKanaele"},
                                                                   {app->windows.txt_input, "zel::Ttxt_input"},
                                                                   {app->windows.helper_form, "zel::Thelper_form"},
                                                                   {app->windows.grid_image, "zel::Tgrid_image"}};
    for (const auto& [w, cls] : windows) {
        ASSERT_NE(w, nullptr) << cls;
        EXPECT_STREQ(w->metaObject()->className(), cls);
    }
}

TEST_F(MainWindow, ReadsStateThenSettings) {
    dir.write("vmw.vmc", state_with(2, "11000001"));
    dir.write("zel08.ini", "[Parameter]\r\nMIN1=5\r\nIFNAME=VX8\r\nTIME_OUT_MS=300\r\n");
    TForm1& f = start();
    // The settings come after the state file, so MIN1 does not raise the stored interval.
    EXPECT_EQ(f.main_state.interval, 2);
    // Timer4 follows the stored interval: 2 * 100 = 200 ms. Timer3 takes TIME_OUT_MS in place of
    // its 1500 ms default.
    EXPECT_EQ(f.Timer4->interval(), 200);
    EXPECT_EQ(f.Timer3->interval(), 300);
    EXPECT_EQ(f.status(1), QStringLiteral("VX8"));
    EXPECT_EQ(f.limits.lower_limit[5], -2.0);
    EXPECT_EQ(f.main_state.state_note, QStringLiteral("note"));
    // Flags "11000001" tick channels 1, 2 and 8.
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(f.channel_check[c]->isChecked(), c <= 2 || c == 8) << c;
    EXPECT_EQ(f.channels.characteristic_count, 3);
}

TEST_F(MainWindow, IntervalZeroInStateFileBecomesOne) {
    dir.write("vmw.vmc", state_with(0));
    EXPECT_EQ(start().main_state.interval, 1);
}

// MIN1=3 makes 3 the value that too small, unreadable or overflowing input falls back to.
TEST_F(MainWindow, IntervalField) {
    dir.write("zel08.ini", "[Parameter]\r\nMIN1=3\r\n");
    TForm1& f = start();
    struct Case {
        const char* typed;
        int interval;
    };
    // Cases run in order on one form, so "" keeps the 7 left by the case before it. Blanks inside
    // digits are dropped (" 2 5" gives 25). "2000000000" is cut to 21474836, since 21474836*100 =
    // 2147483600 still fits an int.
    for (const Case& c : {Case{"0", 3}, Case{" 2 5", 25}, Case{"abc", 3}, Case{"7", 7}, Case{"", 7},
                          Case{"99999999999", 3}, Case{"2000000000", 21474836}}) {
        f.Edit3->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(f.main_state.interval, c.interval) << c.typed;
        EXPECT_EQ(f.Timer4->interval(), c.interval * 100) << c.typed;
        EXPECT_EQ(f.Timer4B->Interval(), c.interval * 100) << c.typed;
        // Status panel 1 shows the timer period in milliseconds, not the typed interval.
        EXPECT_EQ(f.status(1), QString::number(c.interval * 100)) << c.typed;
    }
    // Leaving the field writes the effective interval back, so the typed "0" becomes "3".
    f.Edit3->setText("0");
    f.Edit3Exit();
    EXPECT_EQ(f.Edit3->text(), QStringLiteral("3"));
}

TEST_F(MainWindow, KeyInIntervalFieldEndsRecording) {
    TForm1& f = start();
    // Recording is started by hand so the test can see one key press undo both parts.
    f.CheckBox9->setChecked(true);
    f.Timer4->start();
    QTest::keyClick(f.Edit3, Qt::Key_5);
    EXPECT_FALSE(f.CheckBox9->isChecked());
    EXPECT_FALSE(f.Timer4->isActive());
}

TEST_F(MainWindow, ExportPeriodStartsAndStopsTimer6) {
    TForm1& f = start();
    // A positive period starts Timer6; zero, a negative value or text that is not a number stops
    // it ("x" reads as 0). Order matters: "0" after "2" shows the stop.
    for (auto [text, period, running] :
         {std::tuple{"2", 2, true}, {"0", 0, false}, {" 1 5", 15, true}, {"-1", -1, false}, {"x", 0, false}}) {
        f.Edit4->setText(QString::fromLatin1(text));
        EXPECT_EQ(f.main_state.export_period, period) << text;
        EXPECT_EQ(f.Timer6->isActive(), running) << text;
    }
    // Changing the period never changes Timer6's one-minute interval.
    EXPECT_EQ(f.Timer6->interval(), 60000);
}

TEST_F(MainWindow, ExitButtonWritesStateTwiceCloseBoxOnce) {
    {
        TForm1& f = start();
        f.Edit3->setText("12");
        // The exit button writes the state file at once; removing it shows destroying the
        // application writes it a second time.
        f.BitBtn2Click();
        ASSERT_TRUE(dir.exists("vmw.vmc"));
        QFile::remove(dir.file("vmw.vmc"));
        app.reset(); // destruction writes it again
        ASSERT_TRUE(dir.exists("vmw.vmc"));
    }
    const QByteArray saved = dir.read("vmw.vmc");
    // The empty note line comes just before the interval 12, and 26 line ends match the layout
    // state_with builds.
    EXPECT_TRUE(saved.endsWith("\r\n\r\n12\r\n"));
    EXPECT_EQ(saved.count("\r\n"), 26);
    QFile::remove(dir.file("vmw.vmc"));
    // close() alone writes nothing; only destruction writes the state, here with the default
    // interval 10.
    start().close();
    EXPECT_FALSE(dir.exists("vmw.vmc"));
    app.reset();
    EXPECT_TRUE(dir.read("vmw.vmc").endsWith("\r\n\r\n10\r\n"));
}

TEST_F(MainWindow, NoSaveMarkerKeepsStateFile) {
    const QByteArray before = state_with(4);
    dir.write("vmw.vmc", before);
    // An empty menue.cd is enough to stop both the exit button and destruction from rewriting the
    // state file.
    dir.write("menue.cd", "");
    TForm1& f = start();
    f.Edit3->setText("9");
    f.BitBtn2Click();
    app.reset();
    EXPECT_EQ(dir.read("vmw.vmc"), before);
}

TEST_F(MainWindow, AltBEndsTheRecorder) {
    TForm1& f = start();
    // Stopping Timer1 keeps its handler from running while the test waits for the close.
    f.Timer1->stop();
    bool closed = false;
    QObject::connect(&f, &TForm1::closed, [&] { closed = true; });
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    // The window must be active before Qt delivers the Alt+B mnemonic.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    QTest::keyClick(f.Edit1, Qt::Key_B, Qt::AltModifier);
    // A mnemonic clicks its button through the button's own short animation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
    EXPECT_TRUE(dir.exists("vmw.vmc"));
}

TEST_F(MainWindow, CheckBoxesFollowChannelsOnlyAfterInterfaceLoad) {
    TForm1& f = start();
    // Before the interface is loaded, set_displays copies channel_enabled into the boxes but
    // leaves the labels alone.
    f.if_def.CNTCH = 4;
    f.channels.channel_enabled[3] = 1;
    f.channel_label[1]->setText("1.000");
    f.set_displays();
    EXPECT_TRUE(f.channel_check[3]->isChecked());
    EXPECT_EQ(f.channel_label[1]->text(), QStringLiteral("1.000")); // not loaded yet: displays untouched

    f.channels.interface_loaded = true;
    f.channels.channel_enabled[2] = 1;
    f.channels.channel_enabled[4] = 1;
    // Once loaded, channels 1 to CNTCH get empty labels, channel 5 past CNTCH keeps "----", and
    // characteristic_count becomes CNTCH.
    f.set_displays();
    // Setting box 2 must not read the stale box 4 back into channel_enabled.
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(f.channels.channel_enabled[c], 1) << c;
        EXPECT_TRUE(f.channel_label[c]->text().isEmpty()) << c;
    }
    EXPECT_EQ(f.channel_label[5]->text(), QStringLiteral("----"));
    EXPECT_EQ(f.channels.characteristic_count, 4);
}

TEST_F(MainWindow, ChannelsDialog) {
    dir.write("vmw.vmc", state_with(10, "10001000"));
    TForm1& f = start();
    TKanaele& k = *app->windows.Kanaele;
    EXPECT_EQ(k.CheckBox[2]->text(), QStringLiteral("Kanal2")); // at creation without a blank
    f.if_def.CNTCH = 3;
    // The pushed callback answers the dialog prompts.exec runs next; its return value is the
    // dialog's result.
    prompts.dialog_answers.push_back([](QDialog& d) {
        auto& dlg = static_cast<TKanaele&>(d);
        EXPECT_EQ(dlg.CheckBox[2]->text(), QStringLiteral("Kanal 2"));
        for (int c = 4; c <= 8; ++c) {
            // Boxes past CNTCH=3 are disabled and cleared even though flag 5 was set in the state
            // file.
            EXPECT_FALSE(dlg.CheckBox[c]->isEnabled()) << c;
            EXPECT_FALSE(dlg.CheckBox[c]->isChecked()) << c;
        }
        EXPECT_TRUE(dlg.CheckBox[1]->isChecked());
        dlg.CheckBox[3]->setChecked(true);
        dlg.BitBtn1Click();
        return dlg.result();
    });
    EXPECT_EQ(prompts.exec(k), QDialog::Accepted);
    // Box 3 ticked in the dialog is added, and channel 5 is dropped because it lies past CNTCH.
    const uint8_t expected[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(f.channels.channel_enabled[c], expected[c - 1]) << c;

    prompts.dialog_answers.push_back([](QDialog& d) {
        static_cast<TKanaele&>(d).CheckBox[1]->setChecked(false);
        // The dialog is rejected after box 1 was unticked.
        return static_cast<int>(QDialog::Rejected);
    });
    prompts.exec(k);
    EXPECT_EQ(f.channels.channel_enabled[1], 1); // closing by other means changes nothing
}

TEST_F(MainWindow, InspectorListFoundWithoutRegardToCase) {
    dir.write("Pruefer.txt", "Meier\r\nMüller\r\n");
    QFile::remove(dir.file("x"));
    {
        // The inner scope closes the file so its Latin-1 bytes are on disk before start() reads
        // them; \xfc must decode to ü.
        QFile f(dir.file("Pruefer.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("Meier\r\nM\xfcller\r\n");
    }
    TForm1& f = start();
    ASSERT_EQ(f.Combo1->count(), 2);
    EXPECT_EQ(f.Combo1->itemText(1), QStringLiteral("Müller"));
    // The list is filled but no entry is selected.
    EXPECT_EQ(f.Combo1->currentIndex(), -1);
}

TEST_F(MainWindow, ClipboardGetsTheChart) {
    TForm1& f = start();
    f.Button13Click();
    // The clipboard image has the chart's size, the 671x391 of img1.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(671, 391));
}

// A copied spreadsheet cell pasted into a single-line field shows as one line at once: the blanks the files
// will get. Typed text keeps its place for the cursor.
TEST_F(MainWindow, PastedLineBreaksBecomeBlanksInTheSingleLineFields) {
    // The same paste and typing run on each single-line field, including the combo's own line
    // edit.
    TForm1& f = start();
    struct Case {
        const char* name;
        QLineEdit* field;
    };
    const Case cases[] = {{"inspector", f.Combo1->lineEdit()}, {"batch", f.Edit1}, {"base name", f.Edit2}};
    for (const Case& c : cases) {
        c.field->setText(QStringLiteral("x"));
        c.field->setCursorPosition(1);
        QGuiApplication::clipboard()->setText(QStringLiteral("B-42\r\n9.999\t"));
        c.field->paste();
        // The \r, \n and \t each become one blank, so "B-42\r\n9.999\t" pastes as 12 characters
        // after "x", leaving the cursor at 1 + 12 = 13.
        EXPECT_EQ(c.field->text(), QStringLiteral("xB-42  9.999 ")) << c.name;
        EXPECT_EQ(c.field->cursorPosition(), 13) << c.name;
        QTest::keyClicks(c.field, QStringLiteral("z"));
        EXPECT_EQ(c.field->text(), QStringLiteral("xB-42  9.999 z")) << c.name;
    }
    // The combo's current text follows its line edit, blanks and typed character included.
    EXPECT_EQ(f.Combo1->currentText(), QStringLiteral("xB-42  9.999 z"));
}

} // namespace

// The chart in the main window: reset, new limits through the limits dialog, range selection, List2chart.
#include "acquisition/recorder.h"
#include "app/application.h"
#include "app/state_file.h"
#include "chart/selection.h"
#include "chart/set_tol.h"
#include "output/grid2img.h"
#include "support/recorder_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>

namespace zel {
namespace {

// Opaque ARGB values, in the form QImage::pixel returns them from these RGB32 bitmaps: black for
// the frame and the middle line, silver for grid and scale rows, white for the background.
constexpr QRgb kBlack = 0xff000000u;
constexpr QRgb kSilver = 0xffc0c0c0u;
constexpr QRgb kWhite = 0xffffffffu;

// Each test starts a recorder through the shared fixture and then inspects the main window's
// bitmaps, status fields, widgets and the state file in the fixture's folder.
class ChartWindow : public test::RecorderTest {
protected:
    TForm1& start() { return start_recorder(false); }

    // Answers the limits dialog with two texts and OK.
    void answer_limits(const QString& ut, const QString& ot) {
        // The lambda captures both texts by value because it runs later, when the window opens its
        // dialog.
        prompts.dialog_answers.push_back([ut, ot](QDialog& d) {
            // A dynamic_cast on a reference throws std::bad_cast when the dialog is not the limits
            // dialog, so a different dialog fails the test instead of being answered.
            auto& dlg = dynamic_cast<Tset_toleranz&>(d);
            dlg.Edit1->setText(ut);
            dlg.Edit2->setText(ot);
            // Clicking OK settles the dialog's result, and the handler returns that result as the
            // dialog's outcome.
            dlg.BitBtn1->click();
            return d.result();
        });
    }
};

TEST_F(ChartWindow, StartsWithTheEmptyChartAndScrollBackground) {
    TForm1& f = start();
    const QImage& c = f.chart_bitmap;
    // From the 671 x 391 image the geometry puts the plot between x 3 and 631 and between y 5 and
    // 351, so the plot is 628 columns wide; status field 0 shows that width.
    EXPECT_EQ(c.size(), QSize(671, 391));
    EXPECT_EQ(f.chart_geometry.x_width(), 628);
    EXPECT_EQ(f.status(0), QStringLiteral("628"));
    EXPECT_EQ(f.status(4), QStringLiteral("DONE"));
    // Sides: left at x_left - 1 down to y_bottom, right at x_right down to y_bottom - 1.
    EXPECT_EQ(c.pixel(2, 5), kBlack);
    // Row 351 is the bottom edge: the left side reaches it, and the row below stays white in both
    // column 2 and column 3.
    EXPECT_EQ(c.pixel(2, 351), kBlack);
    EXPECT_EQ(c.pixel(2, 352), kWhite);
    EXPECT_EQ(c.pixel(3, 352), kWhite);
    // The right side, in column 631, ends one row above the bottom edge.
    EXPECT_EQ(c.pixel(631, 350), kBlack);
    EXPECT_EQ(c.pixel(1, 100), kWhite);
    // Column 3 is the first plot column, where the dash-dot pattern starts with a dash; row 178 is
    // 351 - 346 / 2.
    EXPECT_EQ(c.pixel(3, 178), kBlack);    // middle line
    // The scale's first row is 351 - round(34.6) = 316.
    EXPECT_EQ(c.pixel(100, 316), kSilver); // scale of 10
    // With the default limits of -1 and 1, the value 0 maps to the middle row.
    EXPECT_EQ(f.chart_zero_row(), 178);
    // img2: columns 1 and 2 hold chart column 630, rows 0 .. H - 2.
    const QImage& s = f.scroll_bitmap;
    // The scroll background is 16 columns wide and as high as the chart.
    EXPECT_EQ(s.size(), QSize(16, 391));
    for (int y = 0; y < 391; ++y) {
        // Rows 0 to 389 copy chart column 630, the last plot column before the right side; row 390
        // and the outer columns 0 and 3 stay white.
        const QRgb expected = y < 390 ? c.pixel(630, y) : kWhite;
        ASSERT_EQ(s.pixel(1, y), expected) << y;
        ASSERT_EQ(s.pixel(2, y), expected) << y;
        ASSERT_EQ(s.pixel(0, y), kWhite) << y;
        ASSERT_EQ(s.pixel(3, y), kWhite) << y;
    }
    EXPECT_EQ(s.pixel(1, 5), kBlack);
    EXPECT_EQ(s.pixel(1, 316), kSilver);
    auto* view = f.findChild<QWidget*>(QStringLiteral("img1"));
    ASSERT_NE(view, nullptr);
    // The view sits at (85, 5) and has the bitmap's size, so a grab of it can be compared pixel
    // for pixel.
    EXPECT_EQ(view->geometry(), QRect(85, 5, 671, 391));
    // The conversion is needed because a widget grab need not come back in RGB32, and QImage
    // equality also compares formats.
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), c); // shown 1:1
}

// Once full, the chart moves its picture on the screen instead of repainting it: whatever the ticks per frame and
// whatever paints in between, the window's own image of img1 ends up equal to the bitmap.
TEST_F(ChartWindow, ScrolledChartOnScreenEqualsTheBitmap) {
    TForm1& f = start();
    f.Timer1->stop();
    f.show();
    f.channel_check[1]->setChecked(true);
    f.channel_check[2]->setChecked(true);
    f.CheckBox9->setChecked(true);
    // Timer4's handler is called directly, so the test decides how many samples fall into each
    // frame.
    f.Timer4->stop(); // ticked by hand
    int sample = 0;
    // The values cycle within -1.00 .. 0.99 and -0.90 .. 0.89, so both curves stay inside the
    // band; for example, sample 3 gives (111 - 100) / 100 = 0.11 for channel 1.
    auto tick = [&] {
        ++sample;
        f.set_display_text(1, QString::number((sample * 37 % 200 - 100) / 100.0));
        f.set_display_text(2, QString::number((sample * 11 % 180 - 90) / 100.0));
        f.Timer4Timer();
    };
    auto frame = [&] {
        // Stopping frame_timer makes repaint_frame here the only frame, so ticks and frames
        // interleave exactly as each case prescribes.
        f.frame_timer->stop();
        f.repaint_frame();
        QApplication::processEvents();
    };
    auto on_screen = [&] {
        // img1's origin is mapped into window coordinates so that the grab cuts exactly the
        // chart's 671 x 391 pixels out of the window.
        const QPoint at = f.img1->mapTo(&f, QPoint());
        return f.screen()
            ->grabWindow(f.winId(), at.x(), at.y(), 671, 391)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    frame();
    ASSERT_EQ(on_screen(), f.chart_bitmap); // the grab reads the window's image
    // Until the chart is full, new columns are drawn in place; only after that do ticks move the
    // picture, which is what the cases check.
    while (!f.recorder().chart_full()) {
        tick();
        frame();
    }
    struct Case {
        const char* name;
        int ticks_per_frame;
        bool paint_between; // img1 paints a part of itself between a tick and the frame
    };
    const Case cases[] = {{"one tick a frame", 1, false},
                          {"three ticks a frame", 3, false},
                          {"a paint between tick and frame", 1, true},
                          {"two ticks around a paint", 2, true}};
    // The cases run one after another on the same window, so each case continues from the picture
    // the previous one left.
    for (const Case& c : cases) {
        for (int round = 0; round < 12; ++round) {
            for (int t = 0; t < c.ticks_per_frame; ++t) {
                tick();
                if (c.paint_between) {
                    // Each tick index marks its own 30-column strip, 40 columns further right, and
                    // processEvents paints that strip before the frame comes.
                    f.img1->update(QRect(100 + 40 * t, 0, 30, 391));
                    QApplication::processEvents();
                }
            }
            frame();
            ASSERT_EQ(on_screen(), f.chart_bitmap) << c.name << ", frame " << round;
        }
    }
    f.CheckBox9->setChecked(false);
}

TEST_F(ChartWindow, ResetClearsCurvesAndColumns) {
    TForm1& f = start();
    // Every piece of state the reset must clear is disturbed first: a red pixel, the axis column,
    // a curve column and the status text.
    f.chart_bitmap.setPixel(300, 100, qRgb(255, 0, 0));
    f.sampling.axis_x = 17;
    f.sampling.chart_x[8] = 400;
    f.set_status(4, QString());
    f.default_chart();
    EXPECT_EQ(f.chart_bitmap.pixel(300, 100), kWhite);
    EXPECT_EQ(f.sampling.axis_x, 0);
    EXPECT_EQ(f.sampling.chart_x[8], 0);
    EXPECT_EQ(f.status(4), QStringLiteral("DONE"));
}

TEST_F(ChartWindow, NewLimitsRedrawWithGridAndReachTheStateFile) {
    TForm1& f = start();
    f.settings.scale_count = 4; // scale rows 265, 178, 91; the grid of 10 adds 316 .. 40
    f.default_chart();
    // With a scale of 4, row 316 carries no line after default_chart; it turns silver only once
    // the limits are set.
    EXPECT_EQ(f.chart_bitmap.pixel(100, 316), kWhite);
    const QImage scroll = f.scroll_bitmap.copy();
    f.chart_bitmap.setPixel(300, 100, qRgb(255, 0, 0));
    f.sampling.chart_x[1] = 99;
    // The texts use a decimal comma and stray blanks, and they still give -0.5 and 0.25.
    answer_limits(QStringLiteral(" -0,5"), QStringLiteral(",25 "));
    f.BitBtn1->click(); // "&Skalierung"
    EXPECT_DOUBLE_EQ(f.limits.lower_limit[1], -0.5);
    EXPECT_DOUBLE_EQ(f.limits.upper_limit[1], 0.25);
    EXPECT_DOUBLE_EQ(f.charts[1].v_max, 0.25);
    EXPECT_DOUBLE_EQ(f.charts[1].v_min, -0.5);
    EXPECT_EQ(f.chart_bitmap.pixel(300, 100), kWhite);
    EXPECT_EQ(f.chart_bitmap.pixel(100, 316), kSilver);
    EXPECT_EQ(f.chart_bitmap.pixel(100, 265), kSilver);
    EXPECT_EQ(f.chart_bitmap.pixel(3, 178), kBlack); // middle line on top of the grid
    EXPECT_EQ(f.sampling.chart_x[1], 0);
    // The limits path redraws the chart bitmap but leaves the scroll background as it was.
    EXPECT_EQ(f.scroll_bitmap, scroll); // the scroll background keeps the old scale
    EXPECT_EQ(f.focusWidget(), f.Button2);
    EXPECT_EQ(f.chart_zero_row(), 351 - 231); // (0 + 0.5) * 346 / 0.75 = 230.67

    f.save_config();
    QByteArray state = dir.read(QStringLiteral("vmw.vmc"));
    // The state file starts with channel 1's lower and upper limits in the 23-character scientific
    // form.
    EXPECT_TRUE(state.startsWith("-5.00000000000000E-0001\r\n 2.50000000000000E-0001\r\n")) << state.left(60).data();
}

TEST_F(ChartWindow, CancelledLimitsChangeNothing) {
    TForm1& f = start();
    f.chart_bitmap.setPixel(300, 100, qRgb(255, 0, 0));
    prompts.dialog_answers.push_back([](QDialog& d) {
        auto& dlg = dynamic_cast<Tset_toleranz&>(d);
        dlg.Edit1->setText(QStringLiteral("-7"));
        // BitBtn2 cancels, so the -7 typed into Edit1 must not reach the limits.
        dlg.BitBtn2->click();
        return d.result();
    });
    f.BitBtn1Click();
    EXPECT_DOUBLE_EQ(f.limits.lower_limit[1], -1.0);
    EXPECT_EQ(f.chart_bitmap.pixel(300, 100), qRgb(255, 0, 0));
    // Exactly one prompt is recorded, and it is the limits dialog, titled "Skalierung".
    ASSERT_EQ(prompts.records.size(), 1u);
    EXPECT_EQ(prompts.records[0].title, QStringLiteral("Skalierung"));
}

struct LimitTextCase {
    const char* name;
    QString ut;
    QString ot;
    double lower;
    double upper;
};
// gtest prints this name in place of the case's raw bytes.
void PrintTo(const LimitTextCase& c, std::ostream* os) {
    *os << c.name;
}

class LimitsDialog : public ::testing::TestWithParam<LimitTextCase> {};

TEST_P(LimitsDialog, OkConvertsTheFields) {
    const LimitTextCase& c = GetParam();
    ChartLimits limits;
    Tset_toleranz dlg(limits);
    dlg.FormShow();
    dlg.Edit1->setText(c.ut);
    dlg.Edit2->setText(c.ot);
    // FormShow fills the fields from the limits first; OK then converts both texts back into
    // channel 1's pair.
    dlg.BitBtn1Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(limits.lower_limit[1], c.lower);
    EXPECT_DOUBLE_EQ(limits.upper_limit[1], c.upper);
    EXPECT_DOUBLE_EQ(limits.lower_limit[2], -1.0); // only channel 1's pair
}

// The blank inside "1 000,5" is ignored and the comma counts as a decimal point; for CutAfter20,
// the first 20 characters of the second text are "1.00000000000000000e", whose leading number is
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LimitsDialog,
    ::testing::Values(LimitTextCase{"Points", "-1.5", "2.25", -1.5, 2.25},
                      LimitTextCase{"CommasAndBlanks", " -0,5 ", "1 000,5", -0.5, 1000.5},
                      LimitTextCase{"LeadingComma", ",5", "-,5", 0.5, -0.5},
                      LimitTextCase{"UnparsableIsZero", "abc", "", 0.0, 0.0},
                      LimitTextCase{"InvertedKept", "3", "1", 3.0, 1.0},
                      // The leading number, as the sampling cycle reads a display text.
                      LimitTextCase{"TrailingPoint", "5.", "-2.", 5.0, -2.0},
                      LimitTextCase{"Unit", "2,5 mm", "1.5abc", 2.5, 1.5},
                      LimitTextCase{"ExponentForm", "-1.000E+30", "1.79769E+308", -1e30, 1.79769e308},
                      // Only the first 20 characters count: a cut exponent leaves the number before it.
                      LimitTextCase{"CutAfter20", "123456789012345678901", "1.00000000000000000e5",
                                    12345678901234567890.0, 1.0}));

TEST(LimitsDialogShow, FieldsShowThreeDecimals) {
    ChartLimits limits;
    limits.lower_limit[1] = -0.0625;
    limits.upper_limit[1] = 12;
    Tset_toleranz dlg(limits);
    dlg.FormShow();
    // -0.0625 shows as -0.062: three decimals, rounded to the shorter value.
    EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("-0.062"));
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("12.000"));
    // A limit too large for the fixed form shows, and is read back, with its magnitude.
    limits.upper_limit[1] = 1e30;
    dlg.FormShow();
    EXPECT_EQ(dlg.Edit2->text(), QStringLiteral("1.000E+30"));
    dlg.BitBtn1Click();
    EXPECT_DOUBLE_EQ(limits.upper_limit[1], 1e30);
    // OK re-reads both fields, so the lower limit becomes the shown -0.062 rather than -0.0625.
    EXPECT_DOUBLE_EQ(limits.lower_limit[1], -0.062);
}

// ---- range selection ----

TEST_F(ChartWindow, DraggingEitherWaySelectsTheSameRange) {
    TForm1& f = start();
    const std::vector<std::pair<int, int>> drags{{103, 203}, {203, 103}};
    for (const auto& [down, up] : drags) {
        f.output = {};
        // A press at x 103 and a release at x 203, in either order, give the columns 100 and 200,
        // because the plot starts at x 3.
        QTest::mousePress(f.img1, Qt::LeftButton, {}, QPoint(down, 50));
        QTest::mouseRelease(f.img1, Qt::LeftButton, {}, QPoint(up, 60));
        EXPECT_EQ(f.output.selection_start, 100);
        EXPECT_EQ(f.output.selection_end, 200);
        EXPECT_EQ(f.Label_start->text(), QStringLiteral("100"));
        EXPECT_EQ(f.Label_stop->text(), QStringLiteral("200"));
    }
}

struct FitCase {
    const char* name;
    int start, end, count;
    int fitted_start, fitted_end;
};
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitSelection : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSelection, StaysInsideTheHistory) {
    const FitCase& c = GetParam();
    int start = c.start;
    int end = c.end;
    // fit_selection pulls both ends into 0 .. count - 1 in place, so an end at count or beyond
    // becomes count - 1 and a negative start becomes 0; for example, 10 .. 500 with a count of 100
    // becomes 10 .. 99.
    const bool changed = fit_selection(start, end, c.count);
    // The result must be true exactly when either end moved.
    EXPECT_EQ(changed, c.fitted_start != c.start || c.fitted_end != c.end);
    EXPECT_EQ(start, c.fitted_start);
    EXPECT_EQ(end, c.fitted_end);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitSelection,
    ::testing::Values(FitCase{"Inside", 10, 20, 628, 10, 20}, FitCase{"EndCutToLast", 10, 500, 100, 10, 99},
                      FitCase{"EndOnCount", 10, 100, 100, 10, 99}, FitCase{"StartLeftOfPlot", -3, 20, 100, 0, 20},
                      FitCase{"WhollyBeyond", 150, 200, 100, 99, 99}, FitCase{"WhollyLeft", -9, -2, 100, 0, 0},
                      FitCase{"ExchangedAfterCut", 80, 90, 50, 49, 49}));

TEST_F(ChartWindow, DoubleClickOnAChannelListsItsSelection) {
    TForm1& f = start();
    Tgrid_image& grid = *f.windows()->grid_image;
    // A marker value is set so the test can see the listing reset it to -1.
    grid.position_marker = 7;
    for (int i = 0; i < 30; ++i)
        f.history.channel_history[2].append(QString::number(i) + QStringLiteral(".000"));
    // The arguments are window x positions: -2 and 43 mean columns -5 and 40, both outside the 30
    // entries.
    f.img1MouseDown(-5 + 3); // left of the plot area
    f.img1MouseUp(40 + 3);   // beyond the last entry
    // The double click selects channel 2 and lists its history, fitting the selection to 0 .. 29
    // first.
    f.LabelDblClick(2);
    EXPECT_EQ(f.channels.selected_channel, 2);
    EXPECT_EQ(f.output.selection_start, 0);
    EXPECT_EQ(f.output.selection_end, 29);
    EXPECT_EQ(f.Label_start->text(), QStringLiteral("0"));
    EXPECT_EQ(f.Label_stop->text(), QStringLiteral("29"));
    ASSERT_EQ(grid.sg1->rowCount(), 30);
    EXPECT_EQ(grid.sg1->item(0, 0)->text(), QStringLiteral("0.000"));
    EXPECT_EQ(grid.sg1->item(29, 0)->text(), QStringLiteral("29.000"));
    EXPECT_EQ(grid.position_marker, -1);
    EXPECT_TRUE(grid.isVisible());
    EXPECT_FALSE(grid.isModal());

    // A narrower selection replaces the rows.
    f.img1MouseDown(5 + 3);
    f.img1MouseUp(7 + 3);
    f.List2chart(2);
    ASSERT_EQ(grid.sg1->rowCount(), 3);
    EXPECT_EQ(grid.sg1->item(0, 0)->text(), QStringLiteral("5.000"));
    EXPECT_EQ(grid.sg1->item(2, 0)->text(), QStringLiteral("7.000"));
}

TEST_F(ChartWindow, ListingAShortHistoryDoesNothing) {
    TForm1& f = start();
    Tgrid_image& grid = *f.windows()->grid_image;
    f.history.channel_history[1].append(QStringLiteral("1.000"));
    f.img1MouseDown(3);
    f.img1MouseUp(400);
    f.List2chart(1);
    EXPECT_FALSE(grid.isVisible());
    EXPECT_EQ(grid.sg1->rowCount(), 0);
    // Nothing is fitted here: 400 - 3 = 397 stays, even though the history has a single entry.
    EXPECT_EQ(f.output.selection_end, 397);
}

} // namespace
} // namespace zel

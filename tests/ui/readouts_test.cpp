// Tests of the readout board and status panels: painted like labels, readable by assistive tools, notices paced.
#include "support/accessibility_probe.h"
#include "ui/readouts.h"

#include <QAccessible>
#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace zel {
namespace {

TEST(NoticePacer, TellsAtMostOncePerPeriodAndHoldsTheRest) {
    // One call on the pacer at time at: o offers a change, r releases; told is the expected return
    // and due_after the expected due_at() afterwards, -1 when nothing is held, which held() must
    // match.
    struct Step {
        char op; // 'o' offer, 'r' release
        qint64 at;
        bool told;
        qint64 due_after; // due_at() after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Traced with the 500 ms period: told at 1000, an offer at 1100 is held due 1500 and one at
    // 1400 keeps that due time; release at 1500 tells the held change and starts a new period, so
    // 1700 waits for 2000. An offer exactly 500 ms after the last notice goes out at once, a
    // release with nothing held tells nothing and starts no period, a clock set back is not
    // treated as inside the period, and a first notice at time 0 still counts, holding 10 until
    // 500.
    const std::vector<Case> cases = {
        {"FirstChangeAtOnce", {{'o', 1000, true, -1}}},
        {"SecondWithinThePeriodIsHeld", {{'o', 1000, true, -1}, {'o', 1100, false, 1500}, {'o', 1400, false, 1500}}},
        {"HeldOneGoesOutAtRelease",
         {{'o', 1000, true, -1}, {'o', 1100, false, 1500}, {'r', 1500, true, -1}, {'o', 1700, false, 2000}}},
        {"AfterThePeriodAtOnce", {{'o', 1000, true, -1}, {'o', 1500, true, -1}, {'o', 2600, true, -1}}},
        {"ReleaseWithNothingHeld", {{'r', 1000, false, -1}, {'o', 1000, true, -1}, {'r', 1200, false, -1}}},
        {"ClockSetBackDoesNotHold", {{'o', 100000, true, -1}, {'o', 5, true, -1}}},
        {"FirstChangeAtTimeZero", {{'o', 0, true, -1}, {'o', 10, false, 500}}},
    };
    for (const Case& c : cases) {
        // A fresh pacer for each case, so no case inherits the time of another's last notice.
        NoticePacer pacer(500);
        int i = 0;
        for (const Step& s : c.steps) {
            const bool told = s.op == 'o' ? pacer.offer(s.at) : pacer.release(s.at);
            EXPECT_EQ(told, s.told) << c.name << " step " << i;
            EXPECT_EQ(pacer.due_at(), s.due_after) << c.name << " step " << i;
            EXPECT_EQ(pacer.held(), s.due_after >= 0) << c.name << " step " << i;
            ++i;
        }
    }
}

// A board of two displays beside two labels set up alike: the board must look exactly like the labels did.
class Board : public ::testing::Test {
protected:
    // Members are built in declaration order: the board first, then its two cells placed in window
    // coordinates, then the labels; painted comes before log because log keeps a reference to it.
    QWidget window;
    ReadoutBoard* board = new ReadoutBoard(&window);
    Readout* cells[2] = {board->add(QStringLiteral("Label1"), QRect(10, 10, 60, 19)),
                         board->add(QStringLiteral("Label2"), QRect(10, 55, 60, 19))};
    QLabel* labels[2] = {new QLabel(&window), new QLabel(&window)};
    std::vector<QRegion> painted;

    // Records the region of every paint event that reaches the board and returns false, so the
    // board still paints.
    class PaintLog : public QObject {
    public:
        explicit PaintLog(std::vector<QRegion>& out) : out_(out) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) out_.push_back(static_cast<QPaintEvent*>(e)->region());
            return false;
        }

    private:
        std::vector<QRegion>& out_;
    } log{painted};

    // Cells and labels get the same font, palette and alignment, each label 100 pixels right of
    // its cell inside the fixed 200 by 100 window, so the two can be grabbed and compared image
    // for image.
    void SetUp() override {
        window.setFixedSize(200, 100);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(16);
        font.setBold(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, Qt::cyan);
        // A separate disabled text colour, so the Disabled case also shows that a disabled cell
        // takes the palette's disabled colour as a label does.
        pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 128, 128));
        for (int i = 0; i < 2; ++i) {
            labels[i]->setGeometry(110, 10 + 45 * i, 60, 19);
            // The label fills its area with the black Window colour, which the cell's grab must
            // then match.
            labels[i]->setAutoFillBackground(true);
            for (QWidget* w : {static_cast<QWidget*>(cells[i]), static_cast<QWidget*>(labels[i])}) {
                w->setFont(font);
                w->setPalette(pal);
            }
            labels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cells[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        board->installEventFilter(&log);
        window.show();
        settle();
    }
    // Runs pending events three times, because handling one round can post more, such as the paint
    // that follows show or setText.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The window's on-screen image of r, widened by the gap around it, where text must not spill.
    QImage on_screen(const QRect& r) {
        // The 8-pixel margin on each side takes in where text could spill past the widget; r is in
        // window coordinates, so a cell and its label are each grabbed where they sit.
        const QRect wide = r.adjusted(-8, -8, 8, 8);
        return window.screen()
            ->grabWindow(window.winId(), wide.x(), wide.y(), wide.width(), wide.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    void expect_alike(int i, const char* what) {
        settle();
        EXPECT_EQ(on_screen(cells[i]->geometry()), on_screen(labels[i]->geometry())) << what;
    }
};

// Rows run in turn on the same widgets, so each starts where the last left off: Hidden compares
// what is left when both are hidden, the next row checks that text set while hidden appears once
// shown, and TooWideIsCut must be clipped inside the cell as the label clips it.
TEST_F(Board, PaintsEachDisplayAsALabelWould) {
    struct Case {
        const char* name;
        QString text;
        bool enabled;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"Value", QStringLiteral("12.345"), true, true},
        {"Negative", QStringLiteral("-0.500"), true, true},
        {"Dashes", QStringLiteral("----"), true, true},
        {"Empty", QString(), true, true},
        {"TooWideIsCut", QStringLiteral("-123456789.123"), true, true},
        {"Disabled", QStringLiteral("1.000"), false, true},
        {"Hidden", QStringLiteral("2.000"), true, false},
        {"ShownAgainWithTextSetWhileHidden", QStringLiteral("3.000"), true, true},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) {
            cells[i]->setText(c.text);
            labels[i]->setText(c.text);
            cells[i]->setEnabled(c.enabled);
            labels[i]->setEnabled(c.enabled);
            cells[i]->setVisible(c.shown);
            labels[i]->setVisible(c.shown);
        }
        expect_alike(0, c.name);
        expect_alike(1, c.name);
    }
}

// One changed cell repaints just its own rectangle, given in the board's coordinates, hence the
// offset by the board's position; the same text set again must post no paint at all.
TEST_F(Board, RepaintsOnlyTheCellWhoseTextChanged) {
    painted.clear();
    cells[1]->setText(QStringLiteral("7.000"));
    settle();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0], QRegion(cells[1]->geometry().translated(-board->pos())));
    painted.clear();
    cells[1]->setText(QStringLiteral("7.000"));
    settle();
    EXPECT_TRUE(painted.empty()) << "the same text again";
}

TEST_F(Board, DisplaysKeepTheirOwnGeometryAndTheBoardCoversThem) {
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("Label2"))->geometry(), QRect(10, 55, 60, 19));
    // The board spans the union of its cells, from y 10 to 55 + 19 = 74, so height 64; moving the
    // second cell to y 70 stretches it to 70 + 19 - 10 = 79.
    EXPECT_EQ(board->geometry(), QRect(10, 10, 60, 64));
    cells[1]->move(10, 70);
    EXPECT_EQ(board->geometry(), QRect(10, 10, 60, 79));
    // The moved cell must still paint like a label at the matching new place.
    cells[1]->setText(QStringLiteral("5.5"));
    labels[1]->setText(QStringLiteral("5.5"));
    labels[1]->move(110, 70);
    expect_alike(1, "moved");
}

// What a screen reader reads of a display and a panel: the fixed name, and the text shown as value and text.
TEST(ReadoutAccess, ToolsReadTheShownTextUnderTheFixedName) {
    QWidget window;
    auto* board = new ReadoutBoard(&window);
    Readout* display = board->add(QStringLiteral("Label1"), QRect(5, 5, 60, 19));
    display->setAccessibleName(QStringLiteral("Anzeige Kanal 1"));
    display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* bar = new QStatusBar(&window);
    auto* panel = new StatusPanel(bar);
    panel->setAccessibleName(QStringLiteral("Statusfeld 0"));
    bar->addWidget(panel);
    Readout* unnamed = board->add(QStringLiteral("Label2"), QRect(5, 50, 60, 19));
    window.show();

    struct Case {
        const char* name;
        QWidget* widget;
        QString fixed_name;
    };
    // For a display and a status panel, and for a plain value, a longer text and the empty text,
    // the name stays the one set while value and text interface report exactly the shown text.
    for (const Case& c : {Case{"Display", display, QStringLiteral("Anzeige Kanal 1")},
                          Case{"Panel", panel, QStringLiteral("Statusfeld 0")}}) {
        for (const QString& text : {QStringLiteral("12.345"), QStringLiteral("01A+0012.345"), QString()}) {
            if (c.widget == panel)
                panel->setText(text);
            else
                display->setText(text);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
            ASSERT_NE(a, nullptr) << c.name;
            EXPECT_EQ(a->text(QAccessible::Name), c.fixed_name) << c.name;
            EXPECT_EQ(a->text(QAccessible::Value), text) << c.name;
            EXPECT_EQ(a->role(), QAccessible::StaticText) << c.name;
            QAccessibleTextInterface* t = a->textInterface();
            ASSERT_NE(t, nullptr) << c.name;
            EXPECT_EQ(t->characterCount(), text.size()) << c.name;
            EXPECT_EQ(t->text(0, t->characterCount()), text) << c.name;
            EXPECT_EQ(t->text(-3, 99), text) << c.name << ": offsets out of range are clamped";
        }
    }
    // With -1.5 shown, text(1, 3) takes offsets 1 and 2 with the end excluded, giving 1.;
    // character 3 is the 5, whose rect must end within a pixel of the display's right edge in
    // global coordinates, and offset 4 lies past the end, so its rect is null.
    display->setText(QStringLiteral("-1.5"));
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(display)->textInterface();
    EXPECT_EQ(t->text(1, 3), QStringLiteral("1."));
    // Right-aligned: the last character ends at the display's right edge, the first lies left of the second.
    const QRect last = t->characterRect(3);
    EXPECT_NEAR(last.right(), display->mapToGlobal(QPoint(display->width() - 1, 0)).x(), 1);
    EXPECT_LT(t->characterRect(0).left(), t->characterRect(1).left());
    EXPECT_EQ(t->offsetAtPoint(t->characterRect(2).center()), 2);
    EXPECT_TRUE(t->characterRect(4).isNull());
    // Without a name of its own a display is read by its text.
    unnamed->setText(QStringLiteral("4.2"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(unnamed)->text(QAccessible::Name), QStringLiteral("4.2"));
}

// The clock comes from now_ms, set to the test's counter for both the display and the panel, so a
// period is crossed by adding to now rather than by waiting.
TEST(ReadoutAccess, ChangeNoticesOnlyWhileToolsListenAndPaced) {
    QWidget window;
    auto* board = new ReadoutBoard(&window);
    Readout* display = board->add(QStringLiteral("Label1"), QRect(5, 5, 60, 19));
    auto* panel = new StatusPanel(&window);
    qint64 now = 50000;
    test::AccessibilityProbe probe;
    for (TextNotices* n : {&display->notices(), &panel->notices()}) {
        n->now_ms = [&now] { return now; };
        probe.attach(*n);
    }
    auto set = [&](QWidget* w, const QString& text) {
        if (w == panel)
            panel->setText(text);
        else
            display->setText(text);
    };
    for (QWidget* w : {static_cast<QWidget*>(display), static_cast<QWidget*>(panel)}) {
        const char* name = w == panel ? "panel" : "display";
        // With no listener, 0 and 1 tell nothing and start no period: 2, at the same time, goes
        // out at once, yet its old text is 1, so the last text is kept even while nobody listens.
        probe.listening = false;
        set(w, QStringLiteral("0"));
        set(w, QStringLiteral("1"));
        EXPECT_TRUE(probe.about(w).empty()) << name << ": nobody listens";
        probe.listening = true;
        set(w, QStringLiteral("2"));
        // Values 3 to 20 arrive 20 ms apart, 360 ms in all, still inside the 500 ms period after
        // 2, so each is held in place of the one before.
        for (int v = 3; v <= 20; ++v) {
            now += 20;
            set(w, QString::number(v));
        }
        std::vector<test::AccessibilityProbe::Notice> told = probe.about(w);
        ASSERT_EQ(told.size(), 1u) << name << ": one notice within the period";
        EXPECT_EQ(told[0].old_text, QStringLiteral("1")) << name;
        EXPECT_EQ(told[0].text, QStringLiteral("2")) << name;
        // The period ends (its timer fires): the newest text goes out, not one per value in between.
        now += 500;
        (w == panel ? panel->notices() : display->notices()).release();
        // now is 860 ms after 2 was told; the released notice carries 2 as old text, the last text
        // told, and 20, none of the values between.
        told = probe.about(w);
        ASSERT_EQ(told.size(), 2u) << name;
        EXPECT_EQ(told[1].old_text, QStringLiteral("2")) << name;
        EXPECT_EQ(told[1].text, QStringLiteral("20")) << name;
        // A value after a quiet period goes out at once.
        now += 600;
        set(w, QStringLiteral("21"));
        // Three notices in all for this widget: 2, the released 20, and 21.
        EXPECT_EQ(probe.about(w).size(), 3u) << name;
        now += 600;
    }
}

// No clock is injected here: 1 goes out, 2 is held, and 3 replaces it while the timer runs.
TEST(ReadoutAccess, HeldNoticeGoesOutByItsTimer) {
    QWidget window;
    auto* board = new ReadoutBoard(&window);
    Readout* display = board->add(QStringLiteral("Label1"), QRect(5, 5, 60, 19));
    test::AccessibilityProbe probe;
    probe.attach(display->notices());
    display->setText(QStringLiteral("1"));
    display->setText(QStringLiteral("2"));
    display->setText(QStringLiteral("3"));
    ASSERT_TRUE(display->notices().holding());
    // The timer is found as a child of the notices object; its interval must be positive and at
    // most one period.
    auto* timer = display->notices().findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_GT(timer->interval(), 0);
    EXPECT_LE(timer->interval(), TextNotices::kPeriodMs);
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")); // ticked here instead of waited for
    // Firing timeout ends the hold and sends the newest held text, 3, as the second notice.
    EXPECT_FALSE(display->notices().holding());
    const auto told = probe.about(display);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back().text, QStringLiteral("3"));
}

} // namespace
} // namespace zel

// What a frame of the display texts costs on the screen: eight channel displays and the status panels given new
// texts and painted, next to a frame in which no text changed; the displays as eight labels and as one board.
//   bench_screen                                          offscreen
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/bench/bench_screen   the X display path
#include "ui/readouts.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <benchmark/benchmark.h>

#include <array>

namespace {

// The displays and panels as the main window set them up before the board: eight labels.
struct Screen {
    // The window owns the central widget, the labels, the status bar and its panels through Qt
    // parenting, so the pointers in displays and panels are valid only as long as this Screen
    // lives.
    QMainWindow window;
    std::array<QLabel*, 8> displays{};
    std::array<QLabel*, 4> panels{};

    // The layout is built, shown and given one round of event processing here, so the first timed
    // frame does not pay for showing, laying out or first painting the window.
    Screen() {
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(16);
        font.setBold(true);
        for (int i = 0; i < 8; ++i) {
            auto* d = new QLabel(QStringLiteral("----"), central);
            // Display i sits at y = 21 + 45 × i, so display 8 starts at 336 and ends at 355;
            // setFixedSize holds each label at 60 × 19 whatever text it gets.
            d->setGeometry(5, 21 + 45 * i, 60, 19);
            d->setFixedSize(d->size());
            d->setFont(font);
            // Without an auto-filled background the black Window colour set below would not be
            // painted behind the cyan text.
            d->setAutoFillBackground(true);
            QPalette pal = d->palette();
            pal.setColor(QPalette::Window, Qt::black);
            pal.setColor(QPalette::WindowText, Qt::cyan);
            d->setPalette(pal);
            d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            displays[std::size_t(i)] = d;
        }
        auto* bar = new QStatusBar(&window);
        window.setStatusBar(bar);
        // The four panels are 200, 110, 70 and 40 pixels wide; frame() gives texts to panels 0, 2
        // and 3 only, so panel 1 stays empty.
        for (int i = 0, widths[] = {200, 110, 70, 40}; i < 4; ++i) {
            auto* p = new QLabel(bar);
            p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            p->setFixedWidth(widths[i]);
            // One line of the panel's font plus the frame's width above and below.
            p->setFixedHeight(p->fontMetrics().height() + 2 * p->frameWidth());
            bar->addWidget(p);
            panels[std::size_t(i)] = p;
        }
        window.resize(793, 558);
        window.show();
        QApplication::processEvents();
    }

    // The texts are set first and processEvents() then delivers the updates they posted, so each
    // call measures both setting the texts and painting them.
    void frame(int n, bool with_displays = true, bool with_panels = true) {
        // Display i shows ((37n + 101i) mod 2000 − 1000) / 1000 with three decimals: for n = 1,
        // display 0 gets −0.963 and display 1 gets −0.862; each step of n moves every value by
        // 0.037.
        if (with_displays)
            for (int i = 0; i < 8; ++i)
                displays[std::size_t(i)]->setText(QString::number(((n * 37 + i * 101) % 2000 - 1000) / 1000.0, 'f', 3));
        if (with_panels) {
            // Panel 0 changes every frame, panel 3 toggles between ">>" and "<<", and panel 2 gets
            // the same "8" on every call after the first.
            panels[0]->setText(QStringLiteral("#8+00%1.%2").arg(n % 10).arg(n % 1000));
            panels[2]->setText(QStringLiteral("8"));
            panels[3]->setText(n % 2 ? QStringLiteral(">>") : QStringLiteral("<<"));
        }
        QApplication::processEvents();
    }
};

// n is pre-incremented, so the first timed frame uses n = 1 and already differs from the "----"
// set in the constructor.
void BM_TextFrame(benchmark::State& state) {
    Screen s;
    int n = 0;
    for (auto _ : state)
        s.frame(++n);
}
BENCHMARK(BM_TextFrame);

// The panels stay empty here, so only the eight displays change and paint.
void BM_DisplaysOnlyFrame(benchmark::State& state) {
    Screen s;
    int n = 0;
    for (auto _ : state)
        s.frame(++n, true, false);
}
BENCHMARK(BM_DisplaysOnlyFrame);

// The displays keep "----" from the constructor, so only the panels change.
void BM_PanelsOnlyFrame(benchmark::State& state) {
    Screen s;
    int n = 0;
    for (auto _ : state)
        s.frame(++n, false, true);
}
BENCHMARK(BM_PanelsOnlyFrame);

void BM_UnchangedTextFrame(benchmark::State& state) {
    Screen s;
    // This untimed call sets the texts, so every timed call repeats texts that are already shown.
    s.frame(1);
    for (auto _ : state)
        s.frame(1); // the same texts again: nothing to lay out or paint
}
BENCHMARK(BM_UnchangedTextFrame);

} // namespace

namespace {

// The displays and panels as the main window sets them up now: one board, status panels that tell tools.
struct BoardScreen {
    // The board, the readouts and the panels are owned through the window's widget tree; the
    // arrays only point into it.
    QMainWindow window;
    std::array<zel::Readout*, 8> displays{};
    std::array<zel::StatusPanel*, 4> panels{};

    BoardScreen() {
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(16);
        font.setBold(true);
        // Each readout comes from the board under the name Label1 … Label8 and in the same
        // rectangle that Screen gives its label, so both layouts put each display in the same
        // place.
        auto* board = new zel::ReadoutBoard(central);
        for (int i = 0; i < 8; ++i) {
            zel::Readout* d = board->add(QStringLiteral("Label%1").arg(i + 1), QRect(5, 21 + 45 * i, 60, 19));
            d->setText(QStringLiteral("----"));
            d->setFont(font);
            QPalette pal = d->palette();
            pal.setColor(QPalette::Window, Qt::black);
            pal.setColor(QPalette::WindowText, Qt::cyan);
            d->setPalette(pal);
            d->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            d->setAccessibleName(QStringLiteral("Anzeige Kanal %1").arg(i + 1));
            displays[std::size_t(i)] = d;
        }
        auto* bar = new QStatusBar(&window);
        window.setStatusBar(bar);
        for (int i = 0, widths[] = {200, 110, 70, 40}; i < 4; ++i) {
            auto* p = new zel::StatusPanel(bar);
            p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            p->setFixedWidth(widths[i]);
            p->setFixedHeight(p->fontMetrics().height() + 2 * p->frameWidth());
            p->setAccessibleName(QStringLiteral("Statusfeld %1").arg(i));
            bar->addWidget(p);
            panels[std::size_t(i)] = p;
        }
        window.resize(793, 558);
        window.show();
        QApplication::processEvents();
    }

    // The same texts as Screen::frame for the same n, so the board and label results compare like
    // for like.
    void frame(int n, bool with_displays = true, bool with_panels = true) {
        if (with_displays)
            for (int i = 0; i < 8; ++i)
                displays[std::size_t(i)]->setText(QString::number(((n * 37 + i * 101) % 2000 - 1000) / 1000.0, 'f', 3));
        if (with_panels) {
            panels[0]->setText(QStringLiteral("#8+00%1.%2").arg(n % 10).arg(n % 1000));
            panels[2]->setText(QStringLiteral("8"));
            panels[3]->setText(n % 2 ? QStringLiteral(">>") : QStringLiteral("<<"));
        }
        QApplication::processEvents();
    }
};

void BM_BoardTextFrame(benchmark::State& state) {
    BoardScreen s;
    int n = 0;
    for (auto _ : state)
        s.frame(++n);
}
BENCHMARK(BM_BoardTextFrame);

void BM_BoardDisplaysOnlyFrame(benchmark::State& state) {
    BoardScreen s;
    int n = 0;
    for (auto _ : state)
        s.frame(++n, true, false);
}
BENCHMARK(BM_BoardDisplaysOnlyFrame);

// As in BM_UnchangedTextFrame: one untimed frame, then the same texts again on every timed call.
void BM_BoardUnchangedTextFrame(benchmark::State& state) {
    BoardScreen s;
    s.frame(1);
    for (auto _ : state)
        s.frame(1);
}
BENCHMARK(BM_BoardUnchangedTextFrame);

} // namespace

// The chart widget's screen after moves of parts of its image: whatever moved in one frame, the screen ends up
// equal to the image.
#include "chart/chart_view.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace zel {
namespace {

// Moves area of image dx columns (left for dx < 0) as the chart does, and fills the columns it brings in with
// a colour of their own; returns those columns.
QRect move_left(QImage& image, const QRect& area, int dx, QRgb fill) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right() + dx; ++x)
            image.setPixel(x, y, image.pixel(x - dx, y));
    const QRect in(area.right() + dx + 1, area.top(), -dx, area.height());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            image.setPixel(x, y, fill);
    return in;
}

TEST(ChartView, MovesOfOneFrameEndWithTheScreenEqualToTheImage) {
    struct Move {
        QRect area;
        int dx;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves; // all before one frame
    };
    const QRect chart(0, 0, 120, 80);
    const QRect top(0, 0, 120, 40);
    const QRect left(0, 0, 60, 80);
    const Case cases[] = {
        {"one move", {{chart, -1}}},
        {"the same area twice", {{chart, -1}, {chart, -2}}},
        {"two areas", {{top, -1}, {left, -3}}},
        {"two areas, back to the first", {{top, -2}, {left, -1}, {top, -1}}},
    };
    for (const Case& c : cases) {
        QImage image(chart.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
        QWidget window;
        window.resize(chart.size());
        ChartView view(image, &window);
        view.setGeometry(chart);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto on_screen = [&] {
            QApplication::processEvents();
            return window.screen()
                ->grabWindow(window.winId(), 0, 0, chart.width(), chart.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        ASSERT_EQ(on_screen(), image) << c.name;
        QRect changed;
        int n = 0;
        for (const Move& m : c.moves) {
            changed |= move_left(image, m.area, m.dx, qRgb(255, 40 * ++n, 0));
            view.scrolled(m.area, m.dx);
        }
        view.show_changes(changed);
        EXPECT_EQ(on_screen(), image) << c.name;
    }
}

} // namespace
} // namespace zel

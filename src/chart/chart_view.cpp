// The widget that shows a chart bitmap.
#include "chart/chart_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace zel {

ChartView::ChartView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    // Every pixel comes from the image: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartView::scrolled(const QRect& area, int dx) {
    if (scroll_dx_ != 0 && area != scroll_area_) {
        // Two different moves before one frame: not worth tracking, the next frame repaints all.
        scroll_area_ = rect();
        scroll_dx_ = width();
        return;
    }
    scroll_area_ = area;
    scroll_dx_ += dx;
}

void ChartView::show_changes(const QRect& changed, bool all) {
    if (scroll_dx_ != 0) {
        const QRect area = scroll_area_ & rect();
        if (std::abs(scroll_dx_) >= area.width()) {
            update(area);
        } else {
            // The backing store moves its own pixels; only what it cannot know is painted again: parts painted
            // from the already moved image, which the move now shifts once more.
            scroll(scroll_dx_, 0, area);
            const QRegion wrong = painted_while_scrolled_.translated(scroll_dx_, 0) & area;
            if (!wrong.isEmpty()) update(wrong);
        }
        scroll_dx_ = 0;
        painted_while_scrolled_ = QRegion();
    }
    if (all)
        update();
    else if (!changed.isEmpty())
        update(changed);
}

void ChartView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r, image_, r);
    if (scroll_dx_ != 0) painted_while_scrolled_ |= event->region();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (on_press) on_press(static_cast<int>(std::floor(event->position().x())));
    QWidget::mousePressEvent(event);
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (on_release) on_release(static_cast<int>(std::floor(event->position().x())));
    QWidget::mouseReleaseEvent(event);
}

} // namespace zel

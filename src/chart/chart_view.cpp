// The widget that shows a chart bitmap.
#include "chart/chart_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace zel {

ChartView::ChartView(const QImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    // Every pixel comes from the image: nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawImage(r, image_, r);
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

// Drawing operations of the chart on a bitmap.
#include "chart/drawing.h"

#include <QPainter>

namespace zel {

QFont Canvas::default_font() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    return f;
}

void clear_white(QImage& image) {
    image.fill(Qt::white);
}

void draw_line(Canvas& canvas, int x1, int y1, int x2, int y2) {
    QPainter p(&canvas.image);
    p.setPen(canvas.pen);
    p.drawLine(x1, y1, x2, y2); // TODO(chart): end pixel not set
}

void draw_frame(Canvas&, ChartSystems&, int, bool, bool) {}
void draw_grid(Canvas&, ChartSystems&, int, int) {}
void draw_scale(Canvas&, ChartSystems&, int, int) {}
void draw_limit_labels(Canvas&, const ChartSystems&, int) {}
void draw_value_text(Canvas&, const QColor&, int, int, const QString&) {}
void draw_vertical_text(Canvas&, int, int, int, const QString&) {}
void draw_rotated_text(Canvas&, int, int, int, const QString&) {}

} // namespace zel

// Drawing operations of the chart on a bitmap: clear, frame, grid, scale, labels, value texts, rotated text.
#pragma once
#include "chart/chart.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>

namespace zel {

// A bitmap with the drawing state the operations share: font (name, size, colour), pen and brush.
// Lines never set their end pixel, so consecutive segments meet without overlap.
struct Canvas {
    explicit Canvas(QImage& img) : image(img) {}
    QImage& image;
    QFont font = default_font();
    QColor font_colour = Qt::black;
    QPen pen = QPen(Qt::black, 1);
    QBrush brush = QBrush(Qt::white);

    static QFont default_font(); // "Arial" (Liberation Sans on Linux), 8 point
};

enum class PenCode { Solid = 0, Dash = 2, Dot = 3, DashDot = 4, DashDotDot = 5 };

void clear_white(QImage& image);
void draw_line(Canvas& canvas, int x1, int y1, int x2, int y2);
void draw_frame(Canvas& canvas, ChartSystems& charts, int index, bool with_middle, bool with_sides);
void draw_grid(Canvas& canvas, ChartSystems& charts, int index, int n);
void draw_scale(Canvas& canvas, ChartSystems& charts, int index, int n);
void draw_limit_labels(Canvas& canvas, const ChartSystems& charts, int index);
void draw_value_text(Canvas& canvas, const QColor& colour, int x, int y, const QString& text);
void draw_vertical_text(Canvas& canvas, int x, int y, int direction, const QString& text);
void draw_rotated_text(Canvas& canvas, int x, int y, int angle_tenths, const QString& text);

} // namespace zel

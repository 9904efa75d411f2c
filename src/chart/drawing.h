// Drawing operations of the chart on a bitmap: clear, frame, grid, scale, labels, value texts, rotated text.
#pragma once
#include "chart/chart.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>

#include <vector>

namespace zel {

// Line patterns by pen code; any other code draws solid.
enum class PenCode { Solid = 0, Dash = 2, Dot = 3, DashDot = 4, DashDotDot = 5 };

// A bitmap with the drawing state the operations share: font (name, size, colour), pen and brush.
// Lines never set their end pixel, so consecutive segments meet without overlap.
struct Canvas {
    explicit Canvas(QImage& img) : image(img) {}
    QImage& image;
    // Family and size in points at 96 dpi, like the bitmap canvas this replaces; never antialiased.
    QFont font = default_font();
    QColor font_colour = Qt::black;
    QPen pen = QPen(Qt::black, 1); // colour only: lines are always one pixel wide
    PenCode pen_code = PenCode::Solid;
    QBrush brush = QBrush(Qt::white); // background of texts written opaque; Qt::NoBrush writes transparent

    static QFont default_font(); // "Arial" (Liberation Sans on Linux), 8 point
};

// On/off runs in pixels of each pattern, starting "on" at a line's first pixel.
// Dash-dot: 9 on, 6 off, 3 on, 6 off.
const std::vector<int>& pen_pattern(PenCode code);
PenCode pen_code_from(int code);

// The font of a canvas at its pixel size: point size x 96 / 72, rounded; no antialiasing.
QFont device_font(const QFont& font);
// "Arial", falling back to "Liberation Sans" where the font system does not map the name.
QString chart_font_family();

void clear_white(QImage& image);
void draw_line(Canvas& canvas, int x1, int y1, int x2, int y2);
void draw_frame(Canvas& canvas, ChartSystems& charts, int index, bool with_middle, bool with_sides);
void draw_grid(Canvas& canvas, ChartSystems& charts, int index, int n);
// n counts as a byte (n & 255); 0 draws no scale.
void draw_scale(Canvas& canvas, ChartSystems& charts, int index, int n);
void draw_limit_labels(Canvas& canvas, const ChartSystems& charts, int index);
void draw_value_text(Canvas& canvas, const QColor& colour, int x, int y, const QString& text);
// direction 1 reads downwards from (x, y), any other direction upwards.
void draw_vertical_text(Canvas& canvas, int x, int y, int direction, const QString& text);
// angle in tenths of a degree, counter-clockwise (2700 reads downwards); transparent background.
void draw_rotated_text(Canvas& canvas, int x, int y, int angle_tenths, const QString& text);

// Writes text with its top-left corner at (x, y) in the canvas font colour, on the brush when there is one.
void text_out(Canvas& canvas, int x, int y, const QString& text);
// The number text of the chart: 3 decimals with a point, padded to 6 characters.
QString chart_number(double value);

} // namespace zel

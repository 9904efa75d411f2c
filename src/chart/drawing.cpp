// Drawing operations of the chart on a bitmap.
#include "chart/drawing.h"

#include "ui/textutil.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace zel {

namespace {

const QColor kFrameColour = Qt::black;
const QColor kGridColour = QColor(192, 192, 192);

// Writes one pixel and silently drops any pixel outside the image. For 32-bit RGB and ARGB images
// it stores straight into the scan line with the alpha byte forced opaque; any other format goes
// through setPixel.
void put_pixel(QImage& image, int x, int y, QRgb rgb) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = rgb | 0xff000000u;
    } else {
        image.setPixel(x, y, rgb);
    }
}

// Nearest integer to a / b (b > 0), a tie going to the smaller one.
int64_t round_half_down(__int128 a, __int128 b) {
    // ceil((2a - b) / 2b)
    const __int128 num = 2 * a - b;
    const __int128 den = 2 * b;
    // Division truncates toward zero, so only a positive inexact quotient needs raising to reach
    // the ceiling. Examples: a=3, b=2 (1.5) gives 1; a=-3, b=2 (-1.5) gives -2.
    __int128 q = num / den;
    if (num % den != 0 && num > 0) ++q;
    return static_cast<int64_t>(q);
}

// Dash-dot line across the middle row, y_bottom - y_height/2 with integer halving. Example:
// y_bottom 351 and height 346 give row 178. The pen code returns to Solid afterwards, but the
// colour stays black.
void middle_line(Canvas& canvas, const ChartSystem& s) {
    canvas.pen.setColor(kFrameColour);
    canvas.pen_code = PenCode::DashDot;
    const int yc = s.y_bottom - s.y_height / 2;
    draw_line(canvas, s.x_left, yc, s.x_right, yc);
    canvas.pen_code = PenCode::Solid;
}

// Row of grid step `step` out of n, rounded to nearest under the default rounding mode. Example:
// height 346, n=4, step 1 gives 86.5, which rounds to 86, so the row is y_bottom-86.
int grid_row(const ChartSystem& s, int n, int step) {
    return s.y_bottom - static_cast<int>(std::nearbyint(double(s.y_height) / n * step));
}

} // namespace

// Keeps the name Arial when the font system resolves it to Arial or Liberation Sans. Otherwise it
// asks for Liberation Sans, so the chart never falls back to an arbitrary family.
QString chart_font_family() {
    const QString arial = QStringLiteral("Arial");
    const QString liberation = QStringLiteral("Liberation Sans");
    const QString resolved = QFontInfo(QFont(arial)).family();
    if (resolved.compare(arial, Qt::CaseInsensitive) == 0 || resolved.compare(liberation, Qt::CaseInsensitive) == 0)
        return arial;
    return liberation;
}

QFont Canvas::default_font() {
    QFont f(chart_font_family());
    f.setPointSize(8);
    return f;
}

QFont device_font(const QFont& font) {
    QFont f(font);
    // Turns points into a fixed pixel size, rounding half up, so the text size does not follow the
    // screen. Example: 8 pt gives (768+36)/72 = 11 px. A font already set in pixels (pointSize <=
    // 0) keeps its size.
    if (font.pointSize() > 0) f.setPixelSize((font.pointSize() * 96 + 36) / 72);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setKerning(false);
    return f;
}

// Alternating on and off run lengths in pixels, starting with on; each period sums to 24 pixels,
// or 6 for dot. The vectors are static, so the returned reference stays valid.
const std::vector<int>& pen_pattern(PenCode code) {
    static const std::vector<int> solid{1};
    static const std::vector<int> dash{18, 6};
    static const std::vector<int> dot{3, 3};
    static const std::vector<int> dash_dot{9, 6, 3, 6};
    static const std::vector<int> dash_dot_dot{9, 3, 3, 3, 3, 3};
    switch (code) {
    case PenCode::Dash:
        return dash;
    case PenCode::Dot:
        return dot;
    case PenCode::DashDot:
        return dash_dot;
    case PenCode::DashDotDot:
        return dash_dot_dot;
    default:
        return solid;
    }
}

PenCode pen_code_from(int code) {
    // Codes 2..5 select a dashed pen; 1, 0 and any other value give Solid.
    switch (code) {
    case 2:
        return PenCode::Dash;
    case 3:
        return PenCode::Dot;
    case 4:
        return PenCode::DashDot;
    case 5:
        return PenCode::DashDotDot;
    default:
        return PenCode::Solid;
    }
}

void clear_white(QImage& image) {
    image.fill(Qt::white);
}

// One pixel per step along the longer axis, from the first pixel up to but not including the end pixel; where
// the line passes exactly between two pixels the upper or left one is set. Far-off coordinates only cost the
// steps that fall inside the bitmap.
void draw_line(Canvas& canvas, int x1, int y1, int x2, int y2) {
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    if (dx == 0 && dy == 0) return;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int64_t steps = x_major ? std::abs(dx) : std::abs(dy);
    const int64_t minor_delta = x_major ? dy : dx;
    const int64_t major_sign = (x_major ? dx : dy) > 0 ? 1 : -1;
    const int64_t major0 = x_major ? x1 : y1;
    const int64_t minor0 = x_major ? y1 : x1;
    const int64_t length = x_major ? canvas.image.width() : canvas.image.height();

    // first and last clip the step range so that the major coordinate stays in 0..length-1.
    // Example: major0=-10, length 671, 700 steps gives steps 10..680.
    int64_t first = 0;
    int64_t last = steps; // exclusive
    if (major_sign > 0) {
        first = std::max<int64_t>(first, -major0);
        last = std::min<int64_t>(last, length - major0);
    } else {
        first = std::max<int64_t>(first, major0 - length + 1);
        last = std::min<int64_t>(last, major0 + 1);
    }
    if (first >= last) return;

    const std::vector<int>& pattern = pen_pattern(canvas.pen_code);
    // The pattern is indexed by the step count from the line's start, not from the clip. A clipped
    // dashed line therefore keeps the same phase as the unclipped one.
    const int period = std::accumulate(pattern.begin(), pattern.end(), 0);
    auto pattern_on = [&](int64_t k) {
        int pos = static_cast<int>(k % period);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pos < pattern[i]) return i % 2 == 0;
            pos -= pattern[i];
        }
        return false;
    };

    QImage& image = canvas.image;
    // Forces the alpha to opaque, so ARGB bitmaps are not left transparent where a line was drawn.
    const QRgb rgb = canvas.pen.color().rgb() | 0xff000000u;
    const bool direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    uchar* const bits = direct ? image.bits() : nullptr; // detaches once, not per pixel
    const qsizetype stride = image.bytesPerLine();
    const int64_t minor_length = x_major ? image.height() : image.width();
    const bool solid = pattern.size() == 1;
    for (int64_t k = first; k < last; ++k) {
        if (!solid && !pattern_on(k)) continue;
        const int64_t major = major0 + major_sign * k;
        const int64_t minor = minor0 + round_half_down(__int128(k) * minor_delta, steps);
        // The minor axis is checked per pixel, since a steep part of the line may leave the image
        // while the major axis is still inside.
        if (minor < 0 || minor >= minor_length) continue;
        const int px = int(x_major ? major : minor);
        const int py = int(x_major ? minor : major);
        if (bits)
            reinterpret_cast<QRgb*>(bits + py * stride)[px] = rgb;
        else
            image.setPixel(px, py, rgb);
    }
}

void draw_frame(Canvas& canvas, ChartSystems& charts, int index, bool with_middle, bool with_sides) {
    ChartSystem& s = charts[index];
    canvas.pen.setColor(kFrameColour);
    canvas.pen_code = PenCode::Solid;
    // Horizontal lines stop one column short of x_right. The right side line at x_right closes the
    // corner.
    draw_line(canvas, s.x_left, s.y_top, s.x_right, s.y_top);
    draw_line(canvas, s.x_left, s.y_bottom, s.x_right, s.y_bottom);
    if (with_sides) {
        // The left side lies one column outside x_left. It ends at y_bottom+1 so that, end
        // excluded, it covers y_bottom too.
        draw_line(canvas, s.x_left - 1, s.y_top, s.x_left - 1, s.y_bottom + 1);
        draw_line(canvas, s.x_right, s.y_top, s.x_right, s.y_bottom);
    }
    if (with_middle) {
        // Setting centre_line makes later draw_grid and draw_scale calls repaint the middle line
        // over their grey lines. Only define_chart clears it.
        s.centre_line = true;
        middle_line(canvas, s);
    }
}

void draw_grid(Canvas& canvas, ChartSystems& charts, int index, int n) {
    const ChartSystem& s = charts[index];
    canvas.pen.setColor(kGridColour);
    canvas.pen_code = PenCode::Solid;
    // n-1 inner lines; n below 2 draws none.
    if (n >= 2) {
        for (int step = 1; step < n; ++step) {
            const int ys = grid_row(s, n, step);
            draw_line(canvas, s.x_left, ys, s.x_right, ys);
        }
    }
    if (s.centre_line) middle_line(canvas, s);
}

void draw_scale(Canvas& canvas, ChartSystems& charts, int index, int n) {
    // Only the low eight bits count: 256 draws nothing and 300 acts as 44.
    n &= 0xff;
    if (n == 0) return; // no step to divide the band by
    const ChartSystem& s = charts[index];
    canvas.font.setFamily(chart_font_family());
    // Above 30 steps the labels shrink to 6 pt. Above 50 there is no room at all: only the middle
    // step keeps a label, at 8 pt again.
    if (n > 30) canvas.font.setPointSize(6);
    canvas.pen.setColor(kGridColour);
    canvas.pen_code = PenCode::Solid;
    const double step = s.v_range / n;
    for (int k = 1; k < n; ++k) {
        const int ys = grid_row(s, n, k);
        draw_line(canvas, s.x_left, ys, s.x_right, ys);
        // Each label sits 6 rows above its line. Example: v_min -1, v_max 1, n=4 labels -0.5, 0
        // and 0.5.
        if (n <= 50) text_out(canvas, s.x_right + 4, ys - 6, chart_number(s.v_min + step * k));
    }
    canvas.font.setPointSize(8);
    if (n > 50) {
        const int k = n / 2;
        text_out(canvas, s.x_right + 4, grid_row(s, n, k) - 6, chart_number(s.v_min + step * k));
    }
    if (s.centre_line) middle_line(canvas, s);
}

void draw_limit_labels(Canvas& canvas, const ChartSystems& charts, int index) {
    const ChartSystem& s = charts[index];
    canvas.font.setFamily(chart_font_family());
    canvas.font.setPointSize(8);
    text_out(canvas, s.x_right + 4, s.y_top - 6, chart_number(s.v_max));
    text_out(canvas, s.x_right + 4, s.y_bottom - 6, chart_number(s.v_min));
}

void draw_value_text(Canvas& canvas, const QColor& colour, int x, int y, const QString& text) {
    // Restores the font colour, so later text_out calls keep theirs.
    const QColor previous = canvas.font_colour;
    canvas.font_colour = colour;
    text_out(canvas, x, y, text);
    canvas.font_colour = previous;
}

void draw_vertical_text(Canvas& canvas, int x, int y, int direction, const QString& text) {
    if (text.isEmpty()) return;
    const QFont font = device_font(canvas.font);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    const QRect bounds = canvas.image.rect();
    // The cell is filled with the pixel found at (x, y), or with the brush colour if that point is
    // off the image. The copied text then blends with what lies under its corner.
    const QRgb background = bounds.contains(x, y) ? canvas.image.pixel(x, y) : canvas.brush.color().rgb();

    QImage temp(w + 2, h + 2, QImage::Format_RGB32);
    temp.fill(background);
    {
        QPainter p(&temp);
        p.setFont(font);
        p.setPen(canvas.font_colour);
        p.drawText(1, 1 + fm.ascent(), text);
    }
    // The one-pixel margin is not copied. Direction 1 puts the text's top row at the right and
    // reads downward; any other direction puts it at the left and reads upward. The whole cell,
    // background included, overwrites the bitmap.
    for (int i = 1; i <= w; ++i) {
        for (int j = 1; j <= h; ++j) {
            const QRgb rgb = temp.pixel(i, j);
            if (direction == 1)
                put_pixel(canvas.image, x + h + 2 - j, y + i, rgb);
            else
                put_pixel(canvas.image, x + j, y - i, rgb);
        }
    }
}

void draw_rotated_text(Canvas& canvas, int x, int y, int angle_tenths, const QString& text) {
    if (text.isEmpty()) return;
    // The rotated font is as high in pixels, ascent plus descent, as the canvas font's size in points.
    QFont font = device_font(canvas.font);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    QFont probe(font);
    probe.setPixelSize(100);
    // Measures the cell height at 100 px to scale the font. Example: a cell of 115 at 100 px and 8
    // pt give 800/115, which rounds to 7 px.
    const double cell_at_100 = QFontMetricsF(probe).height();
    const int size = std::max(1, canvas.font.pointSize());
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * 100.0 / cell_at_100))));

    QPainter p(&canvas.image);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(canvas.font_colour);
    p.translate(x, y);
    // angle_tenths counts tenths of a degree counter-clockwise, so 900 turns the text a quarter
    // turn upward. Qt rotates clockwise, hence the sign.
    p.rotate(-angle_tenths / 10.0);
    p.drawText(0, QFontMetrics(font).ascent(), text);
}

void text_out(Canvas& canvas, int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    const QFont font = device_font(canvas.font);
    const QFontMetrics fm(font);
    QPainter p(&canvas.image);
    // Unless the brush is NoBrush, the text's advance-by-height box is painted first, so old text
    // under it is cleared.
    if (canvas.brush.style() != Qt::NoBrush) p.fillRect(x, y, fm.horizontalAdvance(text), fm.height(), canvas.brush);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setFont(font);
    p.setPen(canvas.font_colour);
    // y is the top of the text cell, not its baseline.
    p.drawText(x, y + fm.ascent(), text);
}

QString chart_number(double value) {
    return pad_right(format_number(0, 3, value), 6);
}

} // namespace zel

// The grid image window: reading the value texts, scaling, drawing the diagram, and the window around it.
#include "output/grid2img.h"

#include "chart/drawing.h"
#include "ui/textutil.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTableWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <cmath>
#include <limits>

namespace zel {
namespace {

constexpr int kPanelHeight = 37;
constexpr int kPlotLeft = 50;
constexpr int kLabelLeft = 2;
// Room of a y label: up to one pixel clear of the frame.
constexpr int kLabelRoom = kPlotLeft - 1 - kLabelLeft;
const QColor kFrameColour(128, 0, 0);    // maroon
const QColor kCurveColour(0, 255, 0);    // lime
const QColor kGridColour(192, 192, 192); // silver

// Nearest integer, halves to even; far-out values saturate instead of overflowing the pixel type.
int round_even(double v) {
    constexpr double kLimit = 1.0e6;
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

// Pixel step of the 21 levels: a twentieth of the span, one less when twenty steps would overrun it.
int level_step(int span) {
    int step = round_even(span * 0.05);
    if (20 * step > span) --step;
    return step;
}

// Where v lies between lo and hi, as a fraction, for a span beyond the reals: halved first.
double halved_fraction(double v, double lo, double hi) {
    return (v * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5);
}

// The value of level k of 20 between lo and hi.
double level_value(double lo, double hi, int k) {
    const double span = hi - lo;
    if (std::isfinite(span)) return lo + k * span * 0.05;
    const double v = lo * ((20 - k) * 0.05) + hi * (k * 0.05);
    return std::clamp(v, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

// "1.5e+308" as "1.5E308", "2e-05" as "2E-5": the narrowest exponent form the number reader takes.
QString compact_exponent(std::string_view mantissa, std::string_view exponent) {
    QString text = QString::fromLatin1(mantissa) + u'E';
    if (exponent.front() == '-') text += u'-';
    exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent.front() == '0')
        exponent.remove_prefix(1);
    return text + QString::fromLatin1(exponent);
}

// value with an exponent and `decimals` mantissa digits in the narrowest form, rounded, or cut where
// rounding would carry it past the largest real.
QString short_exponent(int decimals, double value) {
    std::array<char, 64> buf{};
    auto write = [&](int digits) {
        const auto [end, ec] =
            std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific, digits);
        return ec == std::errc() ? std::string(buf.data(), end) : std::string("0e+00");
    };
    const std::string rounded = write(decimals);
    const std::size_t e = rounded.find('e');
    QString text = compact_exponent(std::string_view(rounded).substr(0, e), std::string_view(rounded).substr(e + 1));
    if (text_to_real(text)) return text;
    const std::string full = write(std::numeric_limits<double>::max_digits10);
    const std::size_t fe = full.find('e');
    const std::size_t cut = decimals > 0 ? std::min(fe, std::size_t(decimals) + 2 + (full.front() == '-'))
                                         : std::size_t(1) + (full.front() == '-');
    return compact_exponent(std::string_view(full).substr(0, cut), std::string_view(full).substr(fe + 1));
}

// A y label that ends before the frame: three decimals where they fit, else fewer, else an exponent.
QString y_label(const QFontMetrics& fm, double value, int room) {
    QString text;
    for (int decimals = 3; decimals >= 0; --decimals) {
        text = format_number(0, decimals, value);
        if (fm.horizontalAdvance(text) <= room) return text;
    }
    for (int decimals = 2; decimals >= 0; --decimals) {
        text = short_exponent(decimals, value);
        if (fm.horizontalAdvance(text) <= room) return text;
    }
    return text;
}

// A range that the mapping can divide by, whatever the values: finite, and its top above its bottom.
void spread_range(double& lo, double& hi) {
    const double max = std::numeric_limits<double>::max();
    lo = std::clamp(lo, -max, max);
    hi = std::clamp(hi, -max, max);
    if (hi != lo) return;
    // Equal limits away from 0 would make the mapping divide by zero; far out, 1 is below the reals' spacing.
    const double step = std::max(1.0, std::abs(lo) * 1e-6);
    if (lo <= max - step) {
        hi = lo + step;
    } else {
        lo = hi - step;
    }
}

// "Testmodul" as a watermark: without a background box, so writing it over the curve again hides nothing
// but the pixels of its letters.
void draw_background_text(QImage& image, int picture_width) {
    Canvas canvas(image);
    canvas.font.setPointSize(32);
    canvas.font_colour = kGridColour;
    canvas.brush = Qt::NoBrush;
    text_out(canvas, picture_width / 2 - 100, 50, QStringLiteral("Testmodul"));
}

} // namespace

void read_grid_values(GridDiagram& d, const QStringList& texts, const GridScale& scale) {
    const int n = static_cast<int>(std::min<qsizetype>(texts.size(), GridDiagram::kMaxPoints));
    d.x.assign(static_cast<std::size_t>(n), 0.0);
    d.y.assign(static_cast<std::size_t>(n), 0.0);
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        // Beyond the reals, "nan", "inf" or no number at all: a gap in the curve, not a point at 0.
        const double v = text_to_real(clean_number_text(texts[i])).value_or(std::nan(""));
        d.x[static_cast<std::size_t>(i)] = i;
        d.y[static_cast<std::size_t>(i)] = v;
        if (std::isnan(v)) continue;
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    if (scale.zoom_autoscale && smallest <= largest) {
        // 1.2 x the largest value for positive data; mirrored for data at or below 0, which would otherwise
        // put the top of the range below the curve.
        d.ymax = largest + 0.2 * std::abs(largest);
        d.ymin = smallest - 0.1;
    } else {
        d.ymin = scale.lower_limit;
        d.ymax = scale.upper_limit;
    }
    d.xmin = 0.0;
    d.xmax = n;
    if (d.ymax == 0.0) d.ymax = 1.0;
    if (d.xmax == 0.0) d.xmax = 1.0;
    spread_range(d.ymin, d.ymax);
}

QStringList grid_y_labels(const GridDiagram& d) {
    const QFontMetrics fm(device_font(Canvas::default_font()));
    QStringList labels;
    for (int k = 0; k <= 20; ++k)
        labels.append(y_label(fm, level_value(d.ymin, d.ymax, k), kLabelRoom));
    return labels;
}

void draw_grid_diagram(QImage& image, const GridDiagram& d, int picture_width, bool text_on_top) {
    if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
    const int W = image.width();
    const int H = image.height();
    const int left = kPlotLeft;
    const int top = 20;
    const int right = W - 20;
    const int bottom = H - 50;
    const int sx = level_step(W - 70);
    const int sy = level_step(H - 70);
    image.fill(Qt::white);
    Canvas canvas(image); // Arial 8 point, black, on white
    // The chart's lines: no end pixel, clipped to the bitmap however far off a point is mapped.
    auto line = [&canvas](int x1, int y1, int x2, int y2, const QColor& colour) {
        canvas.pen.setColor(colour);
        draw_line(canvas, x1, y1, x2, y2);
    };
    line(left, top, right, top, kFrameColour);
    line(left, top, left, bottom, kFrameColour);
    line(right, top, right, bottom, kFrameColour);
    line(left, bottom, right, bottom, kFrameColour);
    const QStringList labels = grid_y_labels(d);
    for (int k = 0; k <= 20; ++k) {
        const int y = bottom - k * sy;
        text_out(canvas, kLabelLeft, y - 4, labels[k]);
        line(left, y, left - 5, y, Qt::black);
        if (k >= 1) line(left, y, right, y, kGridColour);
    }
    for (int k = 0; k <= 20; ++k) {
        const int x = left + k * sx;
        draw_rotated_text(canvas, x + 4, H - 42, 2700, format_number(0, 3, d.xmin + k * (d.xmax - d.xmin) * 0.05));
        line(x, bottom, x, bottom + 5, Qt::black);
    }
    draw_background_text(image, picture_width);
    if (d.n() > 2) {
        const double xscale = (W - 70) / (d.xmax - d.xmin);
        const bool finite_span = std::isfinite(d.ymax - d.ymin);
        const double yscale = (H - 70) / (d.ymax - d.ymin);
        auto px = [&](std::size_t i) { return round_even((d.x[i] - d.xmin) * xscale) + left; };
        auto py = [&](std::size_t i) {
            if (finite_span) return bottom - round_even((d.y[i] - d.ymin) * yscale);
            return bottom - round_even(halved_fraction(d.y[i], d.ymin, d.ymax) * (H - 70));
        };
        for (std::size_t i = 0; i + 1 < d.y.size(); ++i)
            if (!std::isnan(d.y[i]) && !std::isnan(d.y[i + 1]))
                line(px(i), py(i), px(i + 1), py(i + 1), kCurveColour);
    }
    if (text_on_top) draw_background_text(image, picture_width);
}

Tgrid_image::Tgrid_image(std::function<GridScale()> scale, QWidget* parent)
    : QDialog(parent, Qt::Tool), scale_(std::move(scale)) {
    setObjectName(QStringLiteral("grid_image"));
    setWindowTitle(title_text);
    resize(654, 498);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->installEventFilter(this);
    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Button1 = new QPushButton(QStringLiteral("ZW-Ablage"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 6, 75, 25);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setGeometry(92, 6, 75, 25);

    sg1 = new QTableWidget(this);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setColumnCount(1);
    sg1->horizontalHeader()->hide();
    sg1->verticalHeader()->hide();
    sg1->setGeometry(70, 50, 206, 166);
    sg1->hide();

    connect(Button1, &QPushButton::clicked, this, &Tgrid_image::Button1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);
    // Escape reaches the window before any control can take it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::close);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    layout_controls();
}

void Tgrid_image::layout_controls() {
    Image1->setGeometry(0, 0, width(), std::max(0, height() - kPanelHeight));
    Panel1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
    Panel2->setGeometry(std::max(0, width() - 185), 0, 185, kPanelHeight);
}

void Tgrid_image::resize_bitmap() {
    bitmap = QImage(std::max(1, width() - 20), std::max(1, height() - kPanelHeight - 30), QImage::Format_RGB32);
}

void Tgrid_image::redraw(bool text_on_top) {
    draw_grid_diagram(bitmap, diagram, Image1->width(), text_on_top);
    Image1->setPixmap(QPixmap::fromImage(bitmap));
}

void Tgrid_image::FormShow() {
    setWindowTitle(title_text);
    // Qt fills a title bar left empty with the program's name; a blank keeps it empty.
    if (QWindow* window = windowHandle(); window && title_text.isEmpty()) window->setTitle(QStringLiteral(" "));
    const int rows = std::min(sg1->rowCount(), GridDiagram::kMaxPoints);
    QStringList texts;
    texts.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QTableWidgetItem* item = sg1->item(r, 0);
        texts.append(item ? item->text() : QString());
    }
    read_grid_values(diagram, texts, scale_ ? scale_() : GridScale{});
    resize_bitmap();
    redraw(true);
}

void Tgrid_image::FormResize() {
    resize_bitmap();
    redraw(false);
}

void Tgrid_image::Panel1DblClick() {
    sg1->setHidden(!sg1->isHidden());
}

void Tgrid_image::Button1Click() {
    QGuiApplication::clipboard()->setImage(bitmap);
}

void Tgrid_image::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window is no new showing.
    if (!event->spontaneous()) FormShow();
}

void Tgrid_image::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!Image1) return;
    layout_controls();
    FormResize();
}

bool Tgrid_image::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::MouseButtonDblClick) Panel1DblClick();
    return QDialog::eventFilter(watched, event);
}

} // namespace zel

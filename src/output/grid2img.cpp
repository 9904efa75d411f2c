// The grid image window: reading the value texts, scaling, drawing the diagram, and the window around it.
#include "output/grid2img.h"

#include "chart/drawing.h"
#include "ui/textutil.h"

#include <QApplication>
#include <QClipboard>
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

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {
namespace {

constexpr int kPanelHeight = 37;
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
        const double v = text_to_real(clean_number_text(texts[i])).value_or(0.0);
        d.x[static_cast<std::size_t>(i)] = i;
        d.y[static_cast<std::size_t>(i)] = v;
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    if (scale.zoom_autoscale && n > 0) {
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
    // Equal limits away from 0 would make the mapping divide by zero.
    if (d.ymax == d.ymin) d.ymax = d.ymin + 1.0;
}

void draw_grid_diagram(QImage& image, const GridDiagram& d, int picture_width, bool text_on_top) {
    if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
    const int W = image.width();
    const int H = image.height();
    const int left = 50;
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
    for (int k = 0; k <= 20; ++k) {
        const int y = bottom - k * sy;
        text_out(canvas, 2, y - 4, format_number(0, 3, d.ymin + k * (d.ymax - d.ymin) * 0.05));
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
        const double yscale = (H - 70) / (d.ymax - d.ymin);
        auto px = [&](std::size_t i) { return round_even((d.x[i] - d.xmin) * xscale) + left; };
        auto py = [&](std::size_t i) { return bottom - round_even((d.y[i] - d.ymin) * yscale); };
        for (std::size_t i = 0; i + 1 < d.y.size(); ++i)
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

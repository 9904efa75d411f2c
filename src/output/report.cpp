// The printed report: page geometry in millimetres, the page's content and the print job around it.
#include "output/report.h"

#include "output/recording_set.h"
#include "platform/paths.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace zel {
namespace {

// Draws in millimetres on the painter through the geometry's rounding; it keeps references, so the
// painter and the geometry must outlive it, and it keeps one font so that each size change keeps
// the family and hint.
class Page {
public:
    Page(QPainter& painter, const PageGeometry& geometry) : p_(painter), g_(geometry) {
        font_.setStyleHint(QFont::SansSerif);
    }

    void font_size(int points) {
        font_.setPointSize(points);
        p_.setFont(font_);
    }
    void pen_width(int dots) { p_.setPen(QPen(Qt::black, dots)); }
    void line(double x1, double y1, double x2, double y2) { p_.drawLine(g_.x(x1), g_.y(y1), g_.x(x2), g_.y(y2)); }
    // The text's cell, not its baseline, starts at (x, y).
    void text(const QString& text, double x, double y) {
        // drawText places a point on the baseline, so the font's ascent is added to make (x, y)
        // the top of the text cell.
        p_.drawText(QPoint(g_.x(x), g_.y(y) + p_.fontMetrics().ascent()), text);
    }
    // Stretched into the rectangle whatever its own aspect ratio.
    void picture(const QImage& image, double x1, double y1, double x2, double y2) {
        // A QRect built from two points includes both corners, so the far corner is one dot short
        // and the width is exactly x(x2) - x(x1) dots.
        const QRect target(QPoint(g_.x(x1), g_.y(y1)), QPoint(g_.x(x2) - 1, g_.y(y2) - 1));
        p_.drawImage(target, image);
    }
    // A frame of four lines from (x1, y1) to (x2, y2).
    void frame(double x1, double y1, double x2, double y2) {
        line(x1, y1, x2, y1);
        line(x1, y1, x1, y2);
        line(x1, y2, x2, y2);
        line(x2, y1, x2, y2);
    }

private:
    QPainter& p_;
    const PageGeometry& g_;
    QFont font_{QStringLiteral("Arial")};
};

// For the error text: the name as a native path, made absolute against the working directory.
QString absolute_name(const QString& name) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(native_path(name)));
}

} // namespace

int round_half_even(double value) {
    // With round-to-nearest, which is the default mode, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode: halves to even
}

PageGeometry PageGeometry::of(const QPaintDevice& device) {
    PageGeometry g;
    // 25.4 mm per inch: at 300 dpi that is about 11.81 dots per mm, so a 2480-dot width gives
    // about 210 mm.
    g.dots_per_mm_x = device.logicalDpiX() / 25.4;
    g.dots_per_mm_y = device.logicalDpiY() / 25.4;
    g.width_dots = device.width();
    g.height_dots = device.height();
    g.width_mm = g.width_dots / g.dots_per_mm_x;
    g.height_mm = g.height_dots / g.dots_per_mm_y;
    return g;
}

ReportLayout paint_report(QPainter& painter, const PageGeometry& g, const ReportContent& content) {
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const ReportHeader& h = content.header;
    const double pw = g.width_mm;
    Page page(painter, g);
    ReportLayout layout;

    page.font_size(18);
    page.pen_width(2);
    page.frame(10, 10, pw - 10, 45);
    // The title is roughly centred at 2.1 mm per character; with pw = 210 and "ZEL08" it starts at
    // 105 - 4 - 10.5 = 90.5 mm.
    page.text(h.title, pw * 0.5 - 4 - 2.1 * h.title.size(), 22);
    page.picture(content.logo, pw - 52, 15, pw - 20, 39);
    page.font_size(11);
    // The first free line sits below the header frame, which ends at 45 mm.
    layout.y0 = 48;

    if (content.comment_lines) {
        page.font_size(10);
        page.frame(10, 48, pw - 10, 83);
        page.line(pw - 70, 48, pw - 70, 83);
        const QStringList& lines = *content.comment_lines;
        // The box from 48 to 83 mm holds five lines, at 51, 56, 61, 66 and 71 mm; any further
        // lines are dropped.
        for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 5); ++i)
            page.text(lines[i], 15, 51 + 5 * static_cast<double>(i));
        page.text(QStringLiteral("Prüfer :") + h.inspector, pw - 68, 51);
        page.text(QStringLiteral("Datum  :") + content.date, pw - 68, 61);
        page.text(QStringLiteral("Charge :") + h.batch, pw - 68, 71);
        layout.y0 = 85;
        layout.comment_box = true;
    }
    page.pen_width(1);
    page.font_size(11);

    // The comment box already shows inspector and batch, so these lines appear only without it,
    // and each only when it is non-empty.
    if (!layout.comment_box) {
        if (!h.inspector.isEmpty())
            page.text(content.inspector_caption + QStringLiteral(" : ") + h.inspector, 10, layout.y0 + 10);
        if (!h.batch.isEmpty()) page.text(content.batch_caption + QStringLiteral(" : ") + h.batch, 10, layout.y0 + 20);
    }
    // The chart is 110 mm high and starts 30 mm below y0: 85 mm with the box, 48 mm without it.
    page.picture(content.chart, 20, layout.y0 + 30, pw - 20, layout.y0 + 140);
    return layout;
}

QString print_report(QPrinter& printer, const ReportRequest& request) {
    ReportContent content;
    content.header = request.header;
    content.date = request.date;
    content.inspector_caption = request.inspector_caption;
    content.batch_caption = request.batch_caption;

    // Whatever can fail is read before the job begins, so that a failure leaves no half page in the printer.
    const QString logo_error = read_bitmap(request.files.logo, content.logo);
    // An invalid bitmap keeps its own text, and any other read failure reports the logo's absolute
    // path.
    if (logo_error == kInvalidBitmapText) return logo_error;
    if (!logo_error.isEmpty()) return cannot_open_text(absolute_name(request.files.logo));
    // A cancelled dialog leaves comment_lines empty, so the page is printed without the comment
    // box.
    if (request.ask_comment) content.comment_lines = request.ask_comment();
    // As a bitmap file holds it: without alpha.
    if (request.chart) content.chart = request.chart().convertToFormat(QImage::Format_RGB32);

    printer.setDocName(content.header.title);
    const PageGeometry geometry = PageGeometry::of(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        // For PDF output, a painter that cannot begin means the file could not be created.
        if (printer.outputFormat() == QPrinter::PdfFormat) return cannot_create_text(printer.outputFileName());
        return kPrinterErrorText;
    }
    paint_report(painter, geometry, content);
    if (!painter.end() || printer.printerState() == QPrinter::Error) return kPrinterErrorText;
    return {};
}

std::unique_ptr<QPrinter> make_pdf_printer(const QString& file) {
    // A4 with no margins, so the geometry taken from the printer spans the whole sheet at 300 dots
    // per inch.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setResolution(300);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    return printer;
}

} // namespace zel

// The printed report: page geometry in millimetres, the page's content and the print job around it.
#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPaintDevice;
class QPainter;
class QPrinter;

namespace zel {

// Halves go to the even neighbour, as the printer's dot grid is addressed.
int round_half_even(double value);

// Where millimetres from the top-left corner of the printable area fall on the device's dots.
struct PageGeometry {
    double dots_per_mm_x = 1;
    double dots_per_mm_y = 1;
    int width_dots = 0;
    int height_dots = 0;
    double width_mm = 0; // pw
    double height_mm = 0;

    static PageGeometry of(const QPaintDevice& device);
    int x(double mm) const { return round_half_even(mm * dots_per_mm_x); }
    int y(double mm) const { return round_half_even(mm * dots_per_mm_y); }
};

struct ReportHeader {
    QString title = QStringLiteral("ZEL08"); // at most 5 characters
    QString inspector;
    QString batch;
    quint16 y0 = 0; // current report line in whole millimetres
};

// Everything the page shows, gathered before the job begins so that nothing can fail half-way down the page.
struct ReportContent {
    ReportHeader header;
    QImage logo;
    // The confirmed comment lines (the first five are printed); none when the dialog was cancelled.
    std::optional<QStringList> comment_lines;
    QString date;
    QString inspector_caption; // "Prüfer"
    QString batch_caption;     // "Charge"
    QImage chart;
};

struct ReportLayout {
    quint16 y0 = 0;
    bool comment_box = false;
};

// Draws the page on an active painter: header frame, title and logo; the comment box, or the identification
// lines without it; the chart stretched to the page width.
ReportLayout paint_report(QPainter& painter, const PageGeometry& page, const ReportContent& content);

// The files printing reads, relative to the working directory. The chart goes onto the page as it is: a
// bitmap file in between would give the same page and leave a stray file in the working directory.
struct ReportFiles {
    QString logo = QStringLiteral(".\\LOGO.BMP");
};

// The print job from the logo to the end of the page. ask_comment shows the text-input dialog and returns the
// confirmed lines; chart gives the chart as it is at that moment, after the dialog. Empty on success, else the
// error text; a failure before the page begins leaves no job behind.
struct ReportRequest {
    ReportHeader header;
    QString date;
    QString inspector_caption;
    QString batch_caption;
    ReportFiles files;
    std::function<std::optional<QStringList>()> ask_comment;
    std::function<QImage()> chart;
};
QString print_report(QPrinter& printer, const ReportRequest& request);

// Where the system has no printer the report becomes a PDF file: A4, no margins, 300 dots per inch.
std::unique_ptr<QPrinter> make_pdf_printer(const QString& file);
inline const QString kPdfFilter = QStringLiteral("PDF-Dateien (*.pdf)");
inline const QString kPdfDefaultName = QStringLiteral("zel08.pdf");
inline const QString kPrinterErrorText = QStringLiteral("Fehler beim Drucken");

} // namespace zel

// The evaluation's pages: one A4 landscape page per channel with histogram, run chart, x̄ and R charts.
#include "quality/pages.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace zel::quality {

namespace {

// Colours for the tolerance band, limit lines and red marks, data series, histogram bars and grid
// lines.
const QColor kBand(220, 240, 220);
const QColor kLimit(200, 30, 30);
const QColor kSeries(30, 60, 150);
const QColor kBar(150, 175, 215);
const QColor kGrid(215, 215, 215);

// Millimetres on the page to the device's dots.
class Page {
public:
    // Wraps a painter with a scale in dots per millimetre; every layout figure passed in is in
    // millimetres and is multiplied by that scale.
    Page(QPainter& p, double dpmm) : p_(p), s_(dpmm) { font_.setStyleHint(QFont::SansSerif); }
    double d(double mm) const { return mm * s_; }
    QPointF pt(double x, double y) const { return {x * s_, y * s_}; }
    QRectF rect(double x, double y, double w, double h) const { return {x * s_, y * s_, w * s_, h * s_}; }
    // Example: 10 pt at 300 dpi (about 11.81 dots per mm) gives 10 × 0.3528 × 11.81 ≈ 41.7, so a
    // 42-pixel font. The size never drops below one pixel.
    void font(double points, bool bold = false) {
        // Point sizes are taken on the device's own resolution, so pictures and PDF pages look alike.
        font_.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 0.3528 * s_))));
        font_.setBold(bold);
        p_.setFont(font_);
    }
    // Pens are at least one dot wide, so thin lines stay visible at low resolutions; flat caps end
    // lines exactly at their end points.
    void pen(const QColor& c, double width_mm = 0.25, Qt::PenStyle style = Qt::SolidLine) {
        QPen pen(c, std::max(1.0, d(width_mm)), style);
        pen.setCapStyle(Qt::FlatCap);
        p_.setPen(pen);
    }
    // With w or h left at 0, x and y become an anchor. The text gets a 200 × 10 mm box, placed so
    // that right alignment ends the text at x and vertical centring centres it on y.
    void text(double x, double y, const QString& t, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop, double w = 0,
              double h = 0) {
        if (w == 0) {
            w = 200;
            if (align & Qt::AlignRight) x -= w;
            if (align & Qt::AlignHCenter) x -= w / 2;
        }
        if (h == 0) {
            h = 10;
            if (align & Qt::AlignBottom) y -= h;
            if (align & Qt::AlignVCenter) y -= h / 2;
        }
        p_.drawText(rect(x, y, w, h), static_cast<int>(align), t);
    }
    QPainter& painter() { return p_; }

private:
    QPainter& p_;
    double s_;
    QFont font_{QStringLiteral("Arial")};
};

// A value range that starts as 0..1. include() widens it by present, finite values and ignores the
// rest.
struct Span {
    double lo = 0, hi = 1;
    void include(std::optional<double> v) {
        if (v && std::isfinite(*v)) lo = std::min(lo, *v), hi = std::max(hi, *v);
    }
    // An empty span is first widened by 1 % of |lo| on each side, or by 1 when lo is 0; then every
    // span gets 5 % of its width on each side. Example: 50..50 becomes 49.5..50.5 and then
    // 49.45..50.55.
    void pad() {
        if (!(hi > lo)) {
            const double m = std::abs(lo) > 0 ? std::abs(lo) * 0.01 : 1;
            lo -= m, hi += m;
        }
        const double m = (hi - lo) * 0.05;
        lo -= m, hi += m;
    }
};

// A plot area in millimetres with a value axis.
struct Plot {
    double x, y, w, h; // mm
    Span ys;
    // Maps ys.lo to the bottom edge and ys.hi to the top, in millimetres; ys must be wider than
    // zero.
    double to_y(double v) const { return y + h - (v - ys.lo) / (ys.hi - ys.lo) * h; }
};

// Draws the title 5.5 mm above the plot, then five grid lines at quarters of the span with their
// values to the left. The border comes last so it lies over the grid.
void frame(Page& pg, const Plot& pl, const QString& title, int decimals) {
    pg.font(9, true);
    pg.pen(Qt::black);
    pg.text(pl.x, pl.y - 5.5, title);
    pg.font(7);
    for (int i = 0; i <= 4; ++i) {
        const double v = pl.ys.lo + (pl.ys.hi - pl.ys.lo) * i / 4;
        const double yy = pl.to_y(v);
        pg.pen(kGrid, 0.15);
        pg.painter().drawLine(pg.pt(pl.x, yy), pg.pt(pl.x + pl.w, yy));
        pg.pen(Qt::black);
        pg.text(pl.x - 1, yy, fixed(v, decimals), Qt::AlignRight | Qt::AlignVCenter, 0, 0);
    }
    pg.pen(Qt::black, 0.3);
    pg.painter().setBrush(Qt::NoBrush);
    pg.painter().drawRect(pg.rect(pl.x, pl.y, pl.w, pl.h));
}

// label_shift moves the label up (negative) or down in millimetres, where two lines lie too close for both.
void hline(Page& pg, const Plot& pl, double v, const QColor& c, Qt::PenStyle style, const QString& label,
           double label_shift = 0) {
    // Non-finite values and values outside the visible span are not drawn, so a limit far from the
    // data leaves no line outside the frame.
    if (!std::isfinite(v) || v < pl.ys.lo || v > pl.ys.hi) return;
    pg.pen(c, 0.3, style);
    const double yy = pl.to_y(v);
    pg.painter().drawLine(pg.pt(pl.x, yy), pg.pt(pl.x + pl.w, yy));
    pg.font(6.5);
    pg.pen(c);
    pg.text(pl.x + pl.w + 0.8, yy + label_shift, label, Qt::AlignLeft | Qt::AlignVCenter, 0, 0);
}

// A series of count points across the plot; beyond two points per dot column it draws each column's span,
// so a million values cost as much as the page is wide. beyond(i) marks a point in red.
void series(Page& pg, const Plot& pl, long long count, const std::function<double(long long)>& at,
            const std::function<bool(long long)>& beyond, bool dots) {
    // cols is the plot width in whole dots: 80 mm at 300 dpi gives 944.
    if (count <= 0) return;
    QPainter& p = pg.painter();
    const double cols = std::max(1.0, std::floor(pg.d(pl.w)));
    // A single point sits in the middle; otherwise the points spread evenly from the left edge to
    // the right.
    auto x_of = [&](double i) { return pl.x + (count == 1 ? pl.w / 2 : i / static_cast<double>(count - 1) * pl.w); };
    std::vector<QPointF> marks;
    // Up to two points per dot column, the series is one polyline. Dots are added only when asked
    // for, and only for at most 200 points.
    if (count <= 2 * cols) {
        QPainterPath path;
        for (long long i = 0; i < count; ++i) {
            const QPointF q = pg.pt(x_of(static_cast<double>(i)), pl.to_y(at(i)));
            i == 0 ? path.moveTo(q) : path.lineTo(q);
            if (beyond && beyond(i)) marks.push_back(q);
        }
        pg.pen(kSeries, 0.2);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        if (dots && count <= 200) {
            p.setBrush(kSeries);
            for (long long i = 0; i < count; ++i)
                p.drawEllipse(pg.pt(x_of(static_cast<double>(i)), pl.to_y(at(i))), pg.d(0.5), pg.d(0.5));
        }
    } else {
        pg.pen(kSeries, 0.2);
        const auto n_cols = static_cast<long long>(cols);
        for (long long c = 0; c < n_cols; ++c) {
            // Each column takes an equal, non-empty slice [a, b) of the indices; a million values
            // over 944 columns gives about 1059 each. A vertical line runs from the slice's
            // smallest to its largest value, and only the slice's first point beyond the limits is
            // marked.
            const long long a = c * count / n_cols, b = std::max(a + 1, (c + 1) * count / n_cols);
            double lo = at(a), hi = lo;
            bool out = false;
            double out_v = lo;
            for (long long i = a; i < b; ++i) {
                const double v = at(i);
                lo = std::min(lo, v), hi = std::max(hi, v);
                if (beyond && !out && beyond(i)) out = true, out_v = v;
            }
            const double xx = pl.x + (c + 0.5) / cols * pl.w;
            p.drawLine(pg.pt(xx, pl.to_y(lo)), pg.pt(xx, pl.to_y(hi)));
            if (out) marks.push_back(pg.pt(xx, pl.to_y(out_v)));
        }
    }
    // The red marks are drawn last so the series does not cover them.
    p.setPen(Qt::NoPen);
    p.setBrush(kLimit);
    for (const QPointF& q : marks)
        p.drawEllipse(q, pg.d(0.8), pg.d(0.8));
    p.setBrush(Qt::NoBrush);
}

void histogram(Page& pg, const Plot& base, const ChannelReport& c, int decimals) {
    const Figures& f = c.figures;
    // The x axis spans the data and any finite limits, so their lines fall inside the plot; the
    // bins cover only min..max.
    Span xs{f.min, f.max};
    xs.include(c.lsl);
    xs.include(c.usl);
    xs.pad();
    // About the square root of n bins, kept within 5..40: n = 100 gives 10, and n = 10000 gives
    // 40.
    const int bins = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(f.n)))), 5, 40);
    // When all values are equal, the width is 1 so the division below stays finite.
    const double lo = f.min, width = (f.max > f.min) ? (f.max - f.min) / bins : 1.0;
    std::vector<long long> counts(static_cast<std::size_t>(bins), 0);
    for (double v : c.values) {
        // Clamped as a real first: a value far off the bins must not overflow the conversion.
        const int b = static_cast<int>(std::clamp((v - lo) / width, 0.0, bins - 1.0));
        // The maximum maps to index bins, which the clamp folds into the last bin.
        ++counts[static_cast<std::size_t>(b)];
    }
    double peak = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
    const double sd = f.sd;
    // The normal curve is scaled by n × width, so its height is in the same counts as the bars.
    auto density = [&](double x) {
        return static_cast<double>(f.n) * width * std::exp(-0.5 * std::pow((x - f.mean) / sd, 2)) /
               (sd * std::sqrt(2 * std::numbers::pi));
    };
    // The y range covers the tallest bar and the curve's peak at the mean; with no values it falls
    // back to 0..1.
    if (sd > 0) peak = std::max(peak, density(f.mean));
    Plot pl = base;
    pl.ys = Span{0, peak * 1.1 > 0 ? peak * 1.1 : 1};
    // Counts need no decimal places on the axis.
    frame(pg, pl, QStringLiteral("Histogramm mit Normalverteilung"), 0);
    auto to_x = [&](double v) { return pl.x + (v - xs.lo) / (xs.hi - xs.lo) * pl.w; };
    QPainter& p = pg.painter();
    pg.pen(kSeries, 0.15);
    p.setBrush(kBar);
    if (f.n > 0)
        for (int b = 0; b < bins; ++b) {
            const double x0 = to_x(lo + b * width), x1 = to_x(lo + (b + 1) * width);
            const double top = pl.to_y(static_cast<double>(counts[static_cast<std::size_t>(b)]));
            p.drawRect(pg.rect(x0, top, x1 - x0, pl.y + pl.h - top));
        }
    p.setBrush(Qt::NoBrush);
    // Without a spread the curve is skipped, since density divides by sd. Otherwise it is sampled
    // at 201 points across the x axis.
    if (sd > 0) {
        QPainterPath path;
        for (int i = 0; i <= 200; ++i) {
            const double x = xs.lo + (xs.hi - xs.lo) * i / 200;
            const QPointF q = pg.pt(to_x(x), pl.to_y(density(x)));
            i == 0 ? path.moveTo(q) : path.lineTo(q);
        }
        pg.pen(Qt::black, 0.35);
        p.drawPath(path);
    }
    auto vline = [&](std::optional<double> v, const QString& label) {
        if (!v) return;
        pg.pen(kLimit, 0.4);
        p.drawLine(pg.pt(to_x(*v), pl.y), pg.pt(to_x(*v), pl.y + pl.h));
        pg.font(6.5);
        pg.text(to_x(*v), pl.y + 0.5, label, Qt::AlignHCenter | Qt::AlignTop, 0, 0);
    };
    vline(c.lsl, QStringLiteral("UGW"));
    vline(c.usl, QStringLiteral("OGW"));
    pg.font(7);
    pg.pen(Qt::black);
    // The axis ends show the padded span, with the sample places.
    pg.text(pl.x, pl.y + pl.h + 0.8, fixed(xs.lo, decimals));
    pg.text(pl.x + pl.w, pl.y + pl.h + 0.8, fixed(xs.hi, decimals), Qt::AlignRight | Qt::AlignTop, 0, 0);
}

void run_chart(Page& pg, const Plot& base, const ChannelReport& c, int decimals) {
    const Figures& f = c.figures;
    Plot pl = base;
    // The y span covers the data and any limits before padding, so the band and the limit lines
    // fit.
    pl.ys = Span{f.min, f.max};
    pl.ys.include(c.lsl);
    pl.ys.include(c.usl);
    pl.ys.pad();
    // The green band runs between the limits; with only one limit, it reaches the span's edge on
    // the other side.
    if (c.lsl || c.usl) {
        const double top = pl.to_y(std::min(c.usl.value_or(pl.ys.hi), pl.ys.hi));
        const double bottom = pl.to_y(std::max(c.lsl.value_or(pl.ys.lo), pl.ys.lo));
        pg.painter().fillRect(pg.rect(pl.x, top, pl.w, bottom - top), kBand);
    }
    frame(pg, pl, QStringLiteral("Werteverlauf mit Toleranzband"), decimals);
    if (c.lsl) hline(pg, pl, *c.lsl, kLimit, Qt::SolidLine, QStringLiteral("UGW"));
    if (c.usl) hline(pg, pl, *c.usl, kLimit, Qt::SolidLine, QStringLiteral("OGW"));
    if (f.n) hline(pg, pl, f.mean, Qt::darkGray, Qt::DashLine, QStringLiteral("x̄"));
    const auto& v = c.values;
    // Where a later recording begins, when several are evaluated together.
    pg.pen(Qt::darkGray, 0.2, Qt::DotLine);
    // The dotted dividers use the same index-to-x mapping as series(), so they fall on the first
    // value of each later run. Index 0 is skipped.
    for (long long start : c.run_starts)
        if (start > 0 && v.size() > 1) {
            const double xx = pl.x + static_cast<double>(start) / static_cast<double>(v.size() - 1) * pl.w;
            pg.painter().drawLine(pg.pt(xx, pl.y), pg.pt(xx, pl.y + pl.h));
        }
    series(
        pg, pl, static_cast<long long>(v.size()), [&](long long i) { return v[static_cast<std::size_t>(i)]; },
        [&](long long i) {
            // The red marks use the same strict test as the outside count.
            const double x = v[static_cast<std::size_t>(i)];
            return (c.lsl && x < *c.lsl) || (c.usl && x > *c.usl);
        },
        false);
    pg.font(7);
    pg.pen(Qt::black);
    pg.text(pl.x + pl.w, pl.y + pl.h + 0.8, QStringLiteral("%1 Werte").arg(v.size()), Qt::AlignRight | Qt::AlignTop, 0,
            0);
}

void control_chart(Page& pg, const Plot& base, const QString& title, const std::vector<Subgroup>& groups,
                   const std::optional<ControlLimits>& limits, bool ranges, int decimals) {
    Plot pl = base;
    pl.ys = Span{0, 1};
    // The span starts from the first plotted value rather than 0..1, so a chart of large means is
    // not stretched down to zero.
    if (!groups.empty()) {
        const auto pick = [&](const Subgroup& s) { return ranges ? s.range : s.mean; };
        pl.ys = Span{pick(groups.front()), pick(groups.front())};
        for (const Subgroup& s : groups)
            pl.ys.include(pick(s));
    }
    if (limits) {
        pl.ys.include(limits->upper);
        pl.ys.include(limits->lower);
    }
    pl.ys.pad();
    // This is done after pad(), so the padding cannot push the axis below zero.
    if (ranges) pl.ys.lo = std::max(pl.ys.lo, 0.0); // a range is never below zero
    frame(pg, pl, title, decimals);
    // Without limits, only the empty frame is drawn.
    if (!limits) return;
    const double gap = pl.to_y(limits->lower) - pl.to_y(limits->upper);
    // Labels closer than 6 mm are pushed apart evenly: a 2 mm gap gives a 2 mm shift each way,
    // leaving 6 mm between them.
    const double shift = gap < 6 ? (6 - gap) / 2 : 0;
    hline(pg, pl, limits->upper, kLimit, Qt::DashLine, QStringLiteral("OEG"), -shift);
    hline(pg, pl, limits->center, Qt::darkGreen, Qt::SolidLine, ranges ? QStringLiteral("R̄") : QStringLiteral("x̿"));
    hline(pg, pl, limits->lower, kLimit, Qt::DashLine, QStringLiteral("UEG"), shift);
    // Dots are drawn for up to 200 subgroups. Points beyond the limits use the same strict test as
    // xbar_beyond and r_beyond.
    series(
        pg, pl, static_cast<long long>(groups.size()),
        [&](long long i) {
            return ranges ? groups[static_cast<std::size_t>(i)].range : groups[static_cast<std::size_t>(i)].mean;
        },
        [&](long long i) {
            const double v =
                ranges ? groups[static_cast<std::size_t>(i)].range : groups[static_cast<std::size_t>(i)].mean;
            return v > limits->upper || v < limits->lower;
        },
        true);
}

QString opt(const std::optional<double>& v, int decimals) {
    return v ? fixed(*v, decimals) : QStringLiteral("-");
}

} // namespace

// index must be below the number of channels. The page is laid out in millimetres: a header box,
// four 80 × 62 mm charts in two rows of two, and a figures box on the right.
void paint_channel_page(QPainter& painter, double dots_per_mm, const Evaluation& e, std::size_t index) {
    const ChannelReport& c = e.channels[index];
    const Figures& f = c.figures;
    Page pg(painter, dots_per_mm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(pg.rect(0, 0, kPageWidthMm, kPageHeightMm), Qt::white);

    // Header: what was measured, by whom and when.
    const Run* run = c.runs.empty() ? nullptr : &c.runs.front();
    pg.pen(Qt::black, 0.3);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pg.rect(10, 8, 277, 24));
    pg.font(14, true);
    pg.text(13, 9.5, QStringLiteral("ZEL08 Qualitätsauswertung – Kanal %1: %2").arg(c.channel).arg(c.characteristic));
    pg.font(9);
    const QString part = (e.part_number + QLatin1Char(' ') + e.part_name).trimmed();
    pg.text(13, 17, QStringLiteral("Teil: %1").arg(part.isEmpty() ? QStringLiteral("-") : part));
    pg.text(95, 17, QStringLiteral("Charge: %1").arg(run ? run->batch : QString()));
    pg.text(165, 17, QStringLiteral("Prüfer: %1").arg(run ? run->inspector : QString()));
    pg.text(13, 22, QStringLiteral("Datum: %1").arg(run && run->start ? run->date_text : QStringLiteral("-")));
    pg.text(95, 22, QStringLiteral("Uhrzeit: %1").arg(run && run->start ? run->time_text : QStringLiteral("-")));
    pg.text(165, 22, QStringLiteral("Intervall: %1 s").arg(fixed(e.interval / 10.0, 1)));
    pg.text(13, 27, QStringLiteral("Datei: %1   (%2)").arg(c.file, e.recording_label));
    // The note is drawn in the limit colour, and the pen is set back to black afterwards.
    if (e.start_on_change) {
        pg.pen(kLimit);
        pg.text(165, 27, QStringLiteral("Start bei Änderung: erster Wert = Beginn der Änderung"));
        pg.pen(Qt::black);
    }

    const int dd = e.decimals;
    histogram(pg, Plot{22, 42, 80, 62, {}}, c, dd);
    run_chart(pg, Plot{122, 42, 80, 62, {}}, c, dd);
    // The control charts use one place more than the samples, and the figure list uses two more.
    control_chart(pg, Plot{22, 126, 80, 62, {}}, QStringLiteral("x̄-Karte (Untergruppen zu %1)").arg(f.subgroup_size),
                  f.subgroups, f.xbar, false, dd + 1);
    control_chart(pg, Plot{122, 126, 80, 62, {}}, QStringLiteral("R-Karte"), f.subgroups, f.r, true, dd + 1);

    // Figures beside the charts.
    const int d2 = dd + 2;
    const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("n"), QString::number(f.n)},
        {QStringLiteral("übersprungen"), QString::number(f.skipped)},
        {QStringLiteral("Mittelwert x̄"), f.n ? fixed(f.mean, d2) : QStringLiteral("-")},
        {QStringLiteral("Standardabw. s"), f.n > 1 ? fixed(f.sd, d2) : QStringLiteral("-")},
        {QStringLiteral("Sigma innerhalb"), opt(f.sigma_within, d2)},
        {QStringLiteral("Minimum"), f.n ? fixed(f.min, dd) : QStringLiteral("-")},
        {QStringLiteral("Maximum"), f.n ? fixed(f.max, dd) : QStringLiteral("-")},
        {QStringLiteral("Spannweite"), f.n ? fixed(f.range, dd) : QStringLiteral("-")},
        {QStringLiteral("UGW"), c.lsl ? shortest(*c.lsl) : QStringLiteral("-")},
        {QStringLiteral("OGW"), c.usl ? shortest(*c.usl) : QStringLiteral("-")},
        {QStringLiteral("Cp"), opt(f.cp, 2)},
        {QStringLiteral("Cpk"), opt(f.cpk, 2)},
        {QStringLiteral("Pp"), opt(f.pp, 2)},
        {QStringLiteral("Ppk"), opt(f.ppk, 2)},
        {QStringLiteral("außerhalb UGW/OGW"), f.n ? fixed(f.share_outside * 100, 2) + QStringLiteral(" %") : "-"},
        {QStringLiteral("Untergruppen"), QString::number(f.subgroups.size())},
        {QStringLiteral("x̄-Karte OEG"), f.xbar ? fixed(f.xbar->upper, d2) : QStringLiteral("-")},
        {QStringLiteral("x̄-Karte UEG"), f.xbar ? fixed(f.xbar->lower, d2) : QStringLiteral("-")},
        {QStringLiteral("R-Karte OEG"), f.r ? fixed(f.r->upper, d2) : QStringLiteral("-")},
        {QStringLiteral("R-Karte UEG"), f.r ? fixed(f.r->lower, d2) : QStringLiteral("-")},
        {QStringLiteral("Punkte außerhalb x̄ / R"), QStringLiteral("%1 / %2").arg(f.xbar_beyond).arg(f.r_beyond)},
    };
    pg.pen(Qt::black, 0.3);
    // The box grows 7.2 mm per row: 21 rows give 4 + 151.2 = 155.2 mm, measured down from 36 mm.
    painter.drawRect(pg.rect(222, 36, 65, 4 + 7.2 * static_cast<double>(rows.size())));
    pg.font(10, true);
    pg.text(225, 37, QStringLiteral("Kennwerte"));
    double y = 43;
    for (const auto& [label, value] : rows) {
        pg.font(8.5);
        pg.text(225, y, label);
        pg.font(8.5, true);
        // Values are right-aligned at 284 mm, inside the box's right edge at 287 mm.
        pg.text(284, y, value, Qt::AlignRight | Qt::AlignTop, 0, 0);
        y += 7.2;
    }
}

// Renders one page per channel into a PDF held in memory. An empty array means the painter could
// not start or a new page failed.
QByteArray pdf_bytes(const Evaluation& e) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("zel08-spc"));
        writer.setTitle(QStringLiteral("Qualitätsauswertung %1").arg(e.source));
        // A4 landscape with zero margins, so the painter's millimetre coordinates start at the
        // sheet's corner.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) return {};
        for (std::size_t i = 0; i < e.channels.size(); ++i) {
            if (i && !writer.newPage()) return {};
            // The scale 300 / 25.4 matches the writer's 300 dpi.
            paint_channel_page(painter, 300 / 25.4, e, i);
        }
        painter.end();
    }
    return bytes;
}

// Renders the same page into an image; index must be below the channel count. The image size is
// the page in millimetres times the dots per mm, rounded.
QImage page_image(const Evaluation& e, std::size_t index, int dots_per_inch) {
    const double dpmm = dots_per_inch / 25.4;
    QImage image(static_cast<int>(std::lround(kPageWidthMm * dpmm)),
                 static_cast<int>(std::lround(kPageHeightMm * dpmm)), QImage::Format_RGB32);
    // The resolution is stored as dots per metre: 150 dpi gives 5.906 dots per mm, so 5906.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpmm * 1000)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpmm * 1000)));
    image.fill(Qt::white);
    QPainter painter(&image);
    paint_channel_page(painter, dpmm, e, index);
    return image;
}

} // namespace zel::quality

// Main window: chart geometry and reset, new limits, range selection and List2chart.
#include "app/unit1.h"

#include "app/application.h"
#include "chart/chart_view.h"
#include "chart/drawing.h"
#include "chart/selection.h"
#include "chart/set_tol.h"
#include "output/grid2img.h"
#include "platform/prompts.h"
#include "ui/textutil.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace zel {

void TForm1::connect_chart_handlers() {
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    img1->on_press = [this](int x) { img1MouseDown(x); };
    img1->on_release = [this](int x) { img1MouseUp(x); };
}

// The geometry is read from img1's current size, so this must run once the widget has its final
// size; chart_zero_row asks the chart mapping at call time, so it follows later redefinitions of
// channel 1.
void TForm1::init_chart() {
    chart_geometry.width = img1->width();
    chart_geometry.height = img1->height();
    chart_canvas.pen = QPen(Qt::black, 1);
    chart_canvas.pen_code = PenCode::Solid;
    chart_zero_row = [this] { return charts.value_to_y(1, 0); };
    default_chart();
}

namespace {

// Blank band, frame with sides and middle line, optionally the grid, the scale and the limit labels.
void draw_empty_chart(TForm1& f, bool with_grid) {
    // Channel 1's chart is redefined from the current geometry and limits, so new limits show in
    // the scale, the labels and the zero row.
    const ChartGeometry& g = f.chart_geometry;
    clear_white(f.chart_bitmap);
    f.charts.define_chart(1, g.x_left(), g.x_right(), g.y_top(), g.y_bottom(), f.limits.upper_limit[1],
                          f.limits.lower_limit[1]);
    draw_frame(f.chart_canvas, f.charts, 1, true, true);
    if (with_grid) draw_grid(f.chart_canvas, f.charts, 1, 10);
    draw_scale(f.chart_canvas, f.charts, 1, f.settings.scale_count);
    draw_limit_labels(f.chart_canvas, f.charts, 1);
    // With every x position back at 0, the next sample of each channel draws from the left edge
    // again.
    f.sampling.axis_x = 0;
    for (int c = 1; c <= kChannels; ++c)
        f.sampling.chart_x[c] = 0;
}

} // namespace

void TForm1::default_chart() {
    clear_white(scroll_bitmap);
    draw_empty_chart(*this, false);
    // Scroll background: the empty column left of the right side, stretched into columns 1 and 2.
    const int source_x = chart_geometry.width - 41;
    const int rows = std::min(chart_geometry.height - 1, scroll_bitmap.height());
    if (source_x >= 0 && source_x < chart_bitmap.width())
        for (int y = 0; y < rows && y < chart_bitmap.height(); ++y)
            for (int x = 1; x <= 2 && x < scroll_bitmap.width(); ++x)
                scroll_bitmap.setPixel(x, y, chart_bitmap.pixel(source_x, y));
    chart_changed();
    img2->update();
    set_status(0, QString::number(chart_geometry.x_width()));
    set_status(4, QStringLiteral("DONE"));
}

void TForm1::chart_changed(const QRect& dirty) {
    // Shown with the next frame of the display texts, so a sampling tick and the replies around it cost one
    // repaint together.
    if (dirty.isEmpty())
        chart_all_dirty_ = true;
    else
        chart_dirty_ |= dirty;
    // Started only when idle, so a burst of changes does not keep postponing the frame.
    if (!frame_timer->isActive()) frame_timer->start();
}

void TForm1::chart_scrolled(const QRect& area, int dx) {
    if (chart_all_dirty_) return; // all of it repaints anyway
    // Changes not shown yet moved with the picture.
    chart_dirty_ |= (chart_dirty_ & area).translated(dx, 0);
    img1->scrolled(area, dx);
}

void TForm1::BitBtn1Click() {
    // A cancelled tolerance dialog leaves the chart as it is; an accepted one redraws it empty
    // with the grid, which drops the drawn samples and resets every x position.
    if (seams().prompts.exec(*windows()->set_toleranz) != QDialog::Accepted) return;
    draw_empty_chart(*this, true);
    chart_changed();
    Button2->setFocus();
}

void TForm1::img1MouseDown(int x) {
    output.selection_start = selection_index(x);
    Label_start->setText(QString::number(output.selection_start));
}

void TForm1::img1MouseUp(int x) {
    output.selection_end = selection_index(x);
    // The pair is put in order before both labels are set, so they show the final range.
    order_selection(output.selection_start, output.selection_end);
    Label_start->setText(QString::number(output.selection_start));
    Label_stop->setText(QString::number(output.selection_end));
}

void TForm1::List2chart(int channel) {
    if (channel < 1 || channel > kChannels) return;
    const QStringList& entries = history.channel_history[channel];
    const int count = static_cast<int>(entries.size());
    // With fewer than two entries the grid window stays as it was.
    if (count < 2) return;
    Tgrid_image& window = *windows()->grid_image;
    QTableWidget& grid = *window.sg1;
    clear_grid_cells(grid, 0, 0);
    int& start = output.selection_start;
    int& end = output.selection_end;
    // The labels change only when fit_selection reports that it moved the range to fit the entry
    // count.
    if (fit_selection(start, end, count)) {
        Label_start->setText(QString::number(start));
        Label_stop->setText(QString::number(end));
    }
    // One row per selected entry: start 3 and end 7 give five rows holding entries 3 to 7.
    grid.setRowCount(end - start + 1);
    if (grid.columnCount() < 1) grid.setColumnCount(1);
    for (int i = start; i <= end; ++i) {
        QTableWidgetItem* item = grid.item(i - start, 0);
        if (!item) {
            item = new QTableWidgetItem;
            grid.setItem(i - start, 0, item);
        }
        item->setText(entries[i]);
    }
    window.position_marker = -1;
    window.show();
}

} // namespace zel

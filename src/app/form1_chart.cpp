// Main window: chart geometry and reset, new limits, range selection and List2chart.
#include "app/unit1.h"

#include "chart/drawing.h"

#include <QLabel>
#include <QPixmap>

namespace zel {

void TForm1::connect_chart_handlers() {}

void TForm1::init_chart() {
    chart_geometry.width = chart_bitmap.width();
    chart_geometry.height = chart_bitmap.height();
    default_chart();
}

void TForm1::default_chart() {
    clear_white(chart_bitmap);
    chart_changed();
    set_status(0, QString::number(chart_geometry.x_width()));
    set_status(4, QStringLiteral("DONE"));
}

void TForm1::chart_changed(const QRect&) {
    img1->setPixmap(QPixmap::fromImage(chart_bitmap));
}

void TForm1::BitBtn1Click() {}
void TForm1::img1MouseDown(int) {}
void TForm1::img1MouseUp(int) {}
void TForm1::List2chart(int) {}

} // namespace zel

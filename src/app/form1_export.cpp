// Main window: the statistics export switch and its minute tick.
#include "app/unit1.h"

#include <QCheckBox>
#include <QLineEdit>

namespace zel {

void TForm1::connect_export_handlers() {
    connect(cb1, &QCheckBox::toggled, Edit4, &QWidget::setVisible);
}

void TForm1::read_export_directory() {}
void TForm1::fill_characteristic_table() {}
void TForm1::Timer6Timer() {}
void TForm1::cb1Click() {}

} // namespace zel

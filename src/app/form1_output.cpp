// Main window: saving and loading recordings, the printed report and the clipboard.
#include "app/unit1.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

namespace zel {

void TForm1::connect_output_handlers() {
    connect(Button13, &QPushButton::clicked, this, &TForm1::Button13Click);
}

void TForm1::BitBtn7Click() {}
void TForm1::BitBtn8Click() {}
void TForm1::BitBtn3Click() {}

void TForm1::Button13Click() {
    QGuiApplication::clipboard()->setImage(chart_bitmap);
}

} // namespace zel

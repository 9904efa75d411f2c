// Main window: the sampling tick sources, the Record switch and "Löschen".
#include "app/unit1.h"

#include "device/htimer.h"

#include <QTimer>

namespace zel {

void TForm1::connect_recording_handlers() {}

void TForm1::on_timer() {}
void TForm1::Timer4Timer() {}
void TForm1::Timer4BTimer() {}
void TForm1::Timer5Timer() {}
void TForm1::CheckBox9Click() {}
void TForm1::Button1Click() {}

} // namespace zel

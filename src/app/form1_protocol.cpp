#include "app/unit1.h"

#include <QTimer>

namespace zel {

void TForm1::Timer1Timer() {
    Timer1->stop();
    language_setup();
}

void TForm1::Timer2Timer() {}
void TForm1::Timer3Timer() {}
void TForm1::SerialPortDriver1ReceiveData(TSerialPortDriver*, const char*, int32_t) {}
void TForm1::BitBtn4Click() {}
void TForm1::BitBtn5Click() {}
void TForm1::BitBtn6Click() {}

} // namespace zel

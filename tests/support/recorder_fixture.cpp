// A whole recorder started in a scratch folder whose serial ports lead nowhere.
#include "support/recorder_fixture.h"

#include <QTimer>

namespace zel::test {

TForm1& RecorderTest::start_recorder(bool stop_startup) {
    QByteArray ini = dir.exists(QStringLiteral("zel08.ini")) ? dir.read(QStringLiteral("zel08.ini")) : QByteArray();
    if (!ini.contains("[Ports]")) {
        ini += "\r\n[Ports]\r\n";
        for (int n = 1; n <= 16; ++n)
            ini += "COM" + QByteArray::number(n) + "=" + dir.file(QStringLiteral("no-port")).toUtf8() + "\r\n";
        dir.write(QStringLiteral("zel08.ini"), ini);
    }
    app = std::make_unique<Zel08App>(Seams{prompts, clock, dir.path()});
    if (stop_startup) app->form().Timer1->stop();
    return app->form();
}

} // namespace zel::test

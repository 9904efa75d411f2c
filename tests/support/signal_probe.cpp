// A recorder that records until a signal ends it: started by the tests in a scratch folder, which send the signal.
#include "app/application.h"
#include "platform/process_signals.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

// Argument: the base name of the recording files. Prints "recording" once the Record box is ticked.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    zel::ignore_write_signals();
    QApplication app(argc, argv);
    zel::test::ScriptedPrompts prompts;
    zel::test::FakeClock clock;
    zel::Zel08App recorder(zel::Seams{prompts, clock, QDir::currentPath()});
    QObject::connect(recorder.windows.Form1, &zel::TForm1::closed, &app, &QApplication::quit);
    recorder.end_on_termination_signals();

    zel::TForm1& f = recorder.form();
    f.Timer1->stop(); // no port to open
    f.Edit2->setText(QString::fromLocal8Bit(argc > 1 ? argv[1] : "probe"));
    f.channels.channel_enabled.fill(0);
    for (int c : {1, 2}) {
        f.channels.channel_enabled[c] = 1;
        f.channel_check[c]->setChecked(true);
    }
    f.CheckBox9->setChecked(true);
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}

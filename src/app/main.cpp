// Process entry: the Qt application, the window font, the real prompts and clock, the recorder's windows.
#include "app/application.h"
#include "platform/clock.h"
#include "platform/process_signals.h"
#include "platform/prompts.h"
#include "platform/qt_translations.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    zel::ignore_write_signals();
    QApplication app(argc, argv);
    // Message boxes and file dialogs in the system's language, as on the bench PC.
    zel::install_qt_translations();
    // The design's windows are laid out for this face and size.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    QApplication::setFont(font);
    zel::WidgetPrompts prompts;
    zel::SystemClock clock;
    zel::Zel08App recorder(zel::Seams{prompts, clock});
    QObject::connect(recorder.windows.Form1, &zel::TForm1::closed, &app, &QApplication::quit);
    recorder.end_on_termination_signals();
    recorder.form().show();
    // Take the keyboard at start, also on a display without a window manager.
    recorder.form().activateWindow();
    return app.exec();
}

// The recorder for the plant benchmark: the real main window, offscreen, recording on its own for a while.
//   bench_plant_recorder <seconds> [base]    run in a working directory made like record_cpu.sh makes one
#include "app/application.h"
#include "platform/clock.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

namespace {

// Every prompt goes to stderr: an offscreen recorder has nobody to answer a box.
class LogPrompts final : public zel::Prompts {
public:
    void message(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    QString open_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int exec(QDialog&) override { return 0; }
    void beep() override {}
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("rec");
    LogPrompts prompts;
    zel::SystemClock clock;
    zel::Zel08App recorder(zel::Seams{prompts, clock});
    zel::TForm1& form = recorder.form();
    QObject::connect(&form, &zel::TForm1::closed, &app, &QApplication::quit);
    // Two seconds for the start-up continuation and the channel set-up, as record_cpu.sh waits.
    QTimer::singleShot(2000, &form, [&] {
        form.Edit2->setText(base);
        form.CheckBox9->setChecked(true);
        std::fprintf(stderr, "recording\n");
    });
    QTimer::singleShot(2000 + seconds * 1000, &form, [&] { form.BitBtn2Click(); });
    return app.exec();
}

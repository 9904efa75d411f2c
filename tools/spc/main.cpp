// zel08-spc: capability figures, control charts and an AQDEF file from the recorder's files.
#include "quality/spc_command.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // A command for terminals and scripts: it draws its pages offscreen, with or without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QString out, err;
    const int status = zel::quality::run_spc(args, out, err);
    const QByteArray o = out.toUtf8(), e = err.toUtf8();
    std::fwrite(o.constData(), 1, static_cast<std::size_t>(o.size()), stdout);
    std::fwrite(e.constData(), 1, static_cast<std::size_t>(e.size()), stderr);
    return status;
}

// Loads Qt's translation catalog for the system locale, so the system dialogs speak the operator's language.
#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zel {

QTranslator* install_qt_translations(const QLocale& locale, const QString& dir) {
    auto* app = QCoreApplication::instance();
    if (!app) return nullptr;
    const QString folder = dir.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : dir;
    auto* translator = new QTranslator(app);
    // qtbase holds the texts of message boxes, file dialogs and the print dialog.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace zel

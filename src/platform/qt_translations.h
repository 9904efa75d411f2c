// Qt's own dialog texts (message box buttons, file and print dialogs) in the language of the system locale.
#pragma once
#include <QLocale>
#include <QString>

class QTranslator;

namespace zel {

// Installs Qt's translation catalog for locale from dir (empty: Qt's own translations folder, which Debian's
// qt6-translations-l10n fills). The translator belongs to the application object and is returned, nullptr
// when no catalog matches the locale (the texts stay English then). The recorder's own captions are not
// translated through Qt, so the language files keep the last word on them.
QTranslator* install_qt_translations(const QLocale& locale = QLocale::system(), const QString& dir = {});

} // namespace zel

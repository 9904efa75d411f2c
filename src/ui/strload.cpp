#include "ui/strload.h"

#include <QWidget>

namespace zel {

TStringLoader::TStringLoader(QWidget* owner) : QObject(owner) { setObjectName(QStringLiteral("StringLoader1")); }
bool TStringLoader::Load() { return !IniFileName.isEmpty(); }
bool TStringLoader::Save() { return !IniFileName.isEmpty(); }

} // namespace zel

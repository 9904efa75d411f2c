#pragma once
#include <QObject>
#include <QString>

namespace zel {

// Replaces the texts of every control of its window with texts from a language file keyed by control name
// and property name.
class TStringLoader : public QObject {
    Q_OBJECT
public:
    explicit TStringLoader(QWidget* owner);

    QString IniFileName;
    bool Load();
    bool Save();
};

} // namespace zel

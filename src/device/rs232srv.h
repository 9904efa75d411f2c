#pragma once
#include <QWidget>

class QLabel;
class QListWidget;

namespace zel {

// The serial monitor: lists the commands sent to the interface and counts them.
class TRS232SERVICE : public QWidget {
    Q_OBJECT
public:
    explicit TRS232SERVICE(QWidget* parent = nullptr);
    QListWidget* lb1 = nullptr;
    QListWidget* lb2 = nullptr;
    QLabel* Label4 = nullptr;
};

} // namespace zel

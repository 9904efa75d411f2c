#include "device/rs232srv.h"

#include <QLabel>
#include <QListWidget>

namespace zel {

TRS232SERVICE::TRS232SERVICE(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("RS232SERVICE"));
    setWindowTitle(QStringLiteral("RS232SERVICE"));
    lb1 = new QListWidget(this);
    lb1->setObjectName(QStringLiteral("lb1"));
    lb2 = new QListWidget(this);
    lb2->setObjectName(QStringLiteral("lb2"));
    Label4 = new QLabel(QStringLiteral("-"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
}

} // namespace zel

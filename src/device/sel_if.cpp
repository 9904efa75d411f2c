#include "device/sel_if.h"

#include "ui/strload.h"

#include <QListWidget>
#include <QPushButton>

namespace zel {

TSelIfDlg::TSelIfDlg(QString& if_name, QWidget* parent) : QDialog(parent), if_name_(if_name) {
    setObjectName(QStringLiteral("SelIfDlg"));
    setWindowTitle(QStringLiteral("Interface"));
    IfList = new QListWidget(this);
    IfList->setObjectName(QStringLiteral("IfList"));
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    StringLoader1 = new TStringLoader(this);
}

} // namespace zel

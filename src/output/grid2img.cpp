#include "output/grid2img.h"

#include <QTableWidget>

namespace zel {

Tgrid_image::Tgrid_image(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName(QStringLiteral("grid_image"));
    setWindowTitle(QStringLiteral("Grid"));
    sg1 = new QTableWidget(this);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->hide();
}

} // namespace zel

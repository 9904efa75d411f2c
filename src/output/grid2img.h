#pragma once
#include <QDialog>

class QTableWidget;

namespace zel {

// The grid image window: a selected range of one channel's history as a line diagram.
class Tgrid_image : public QDialog {
    Q_OBJECT
public:
    explicit Tgrid_image(QWidget* parent = nullptr);
    QTableWidget* sg1 = nullptr;
    int position_marker = -1; // -1: the x values are the point numbers
};

} // namespace zel

// The limits dialog "Skalierung": lower and upper limit of the chart.
#include "chart/set_tol.h"

#include "ui/strload.h"
#include "ui/textutil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zel {

// Holds limits by reference, so the ChartLimits must outlive the dialog; every child widget is
// owned through its parent, this dialog.
Tset_toleranz::Tset_toleranz(ChartLimits& limits, QWidget* parent) : QDialog(parent), limits_(limits) {
    setObjectName(QStringLiteral("set_toleranz"));
    setWindowTitle(QStringLiteral("Skalierung"));
    setFixedSize(233, 121);
    // Each label is sized to its text, so only its top-left corner is placed.
    auto label = [this](const char* name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->adjustSize();
        l->move(x, y);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Grenzwerte"), 8, 34);
    Label2 = label("Label2", QStringLiteral("UT"), 88, 10);
    Label3 = label("Label3", QStringLiteral("OT"), 160, 10);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(80, 30, 65, 21);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(152, 30, 65, 21);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(40, 80, 85, 25);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(132, 80, 85, 25);
    // As the default button, it lets Enter in either edit accept the values.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &Tset_toleranz::BitBtn1Click);
    // Cancel closes without writing limits_; only OK stores values.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    StringLoader1 = new TStringLoader(this);
}

// Only entry 1 of each limit array is read and written, shown with 3 decimals.
void Tset_toleranz::FormShow() {
    Edit1->setText(format_number(0, 3, limits_.lower_limit[1]));
    Edit2->setText(format_number(0, 3, limits_.upper_limit[1]));
}

// Only the first 20 characters of each edit count, read as a leading number; both values are
// stored before accept closes the dialog.
void Tset_toleranz::BitBtn1Click() {
    // The sampling cycle reads display texts the same way.
    auto value = [](const QLineEdit* e) { return leading_number(e->text().left(20)); };
    limits_.lower_limit[1] = value(Edit1);
    limits_.upper_limit[1] = value(Edit2);
    accept();
}

// Filling the edits before the base handler refreshes them at every show, not only the first.
void Tset_toleranz::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

} // namespace zel

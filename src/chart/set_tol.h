// The limits dialog "Skalierung".
#pragma once
#include "chart/chart_limits.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zel {

class TStringLoader;

// The scaling dialog "Skalierung": lower and upper limit of the chart's tolerance band.
class Tset_toleranz : public QDialog {
    Q_OBJECT
public:
    explicit Tset_toleranz(ChartLimits& limits, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // "Grenzwerte"
    QLabel* Label2 = nullptr; // "UT"
    QLabel* Label3 = nullptr; // "OT"
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Abbrechen
    TStringLoader* StringLoader1 = nullptr;

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ChartLimits& limits_;
};

} // namespace zel

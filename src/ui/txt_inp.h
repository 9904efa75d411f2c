#pragma once
#include <QDialog>

class QPlainTextEdit;

namespace zel {

// The text input dialog "Texteingabe": the single store of a recording's free comment, kept between openings.
class Ttxt_input : public QDialog {
    Q_OBJECT
public:
    explicit Ttxt_input(QWidget* parent = nullptr);
    QPlainTextEdit* Memo1 = nullptr;
};

} // namespace zel

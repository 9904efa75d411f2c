#include "ui/txt_inp.h"

#include <QPlainTextEdit>

namespace zel {

Ttxt_input::Ttxt_input(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("txt_input"));
    setWindowTitle(QStringLiteral("Texteingabe"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
}

} // namespace zel

#include "ui/helper.h"

#include "platform/prompts.h"

#include <QLabel>
#include <QPushButton>

namespace zel {

Thelper_form::Thelper_form(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("helper_form"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Titel = new QLabel(QStringLiteral("Bestätigen"), this);
    Titel->setObjectName(QStringLiteral("Titel"));
    Titel->hide();
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    setWindowTitle(Titel->text());
}

void Thelper_form::show_message(const QString& text) {
    Label1->setText(text);
    setWindowTitle(Titel->text());
    prompts_.exec(*this);
}

} // namespace zel

// Thelper_form, the message dialog with its single OK button.
#include "ui/helper.h"

#include "platform/prompts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace zel {

Thelper_form::Thelper_form(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("helper_form"));
    // A tool window without title-bar buttons: only OK closes it.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(305, 129);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 16, 32, 32);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    // Fixed size: a long text wraps inside it instead of growing the window.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(52, 12, 241, 57);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    Titel = new QLabel(QStringLiteral("Bestätigen"), this);
    Titel->setObjectName(QStringLiteral("Titel"));
    Titel->hide();

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(115, 86, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    setWindowTitle(Titel->text());
}

void Thelper_form::show_message(const QString& text) {
    Label1->setText(text);
    setWindowTitle(Titel->text());
    prompts_.exec(*this);
}

void Thelper_form::showEvent(QShowEvent* event) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    BitBtn1->setFocus();
    QDialog::showEvent(event);
}

} // namespace zel

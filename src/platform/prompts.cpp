// WidgetPrompts, the real dialogs behind the prompts seam.
#include "platform/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace zel {

void WidgetPrompts::message(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    // Qt sizes the box by its text and guesses 50 pixels for the title bar's buttons; a short text ("COM1
    // Error") then cuts the title. Room for a bold title and three buttons keeps it whole.
    QFont bold = box.font();
    bold.setBold(true);
    const int title_width = QFontMetrics(bold).horizontalAdvance(title) + 160;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(title_width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
}

bool WidgetPrompts::confirm(QWidget* parent, const QString& title, const QString& text) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString WidgetPrompts::open_file(QWidget* parent, const QString& title, const QString& filter, const QString& name) {
    return QFileDialog::getOpenFileName(parent, title, name, filter);
}

QString WidgetPrompts::save_file(QWidget* parent, const QString& title, const QString& filter, const QString& name) {
    return QFileDialog::getSaveFileName(parent, title, name, filter);
}

int WidgetPrompts::exec(QDialog& dialog) {
    return dialog.exec();
}

void WidgetPrompts::beep() {
    QApplication::beep();
}

} // namespace zel

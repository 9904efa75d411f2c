#include "platform/prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace zel {

void WidgetPrompts::message(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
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

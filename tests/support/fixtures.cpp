#include "support/fixtures.h"

#include <QDir>
#include <QFile>

namespace zel::test {

ScratchDir::ScratchDir() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

ScratchDir::~ScratchDir() {
    QDir::setCurrent(previous_);
}

void ScratchDir::write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray ScratchDir::read(const QString& name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ScratchDir::exists(const QString& name) const {
    return QFile::exists(file(name));
}

void ScriptedPrompts::message(QWidget*, const QString& title, const QString& text) {
    records.push_back({QStringLiteral("message"), title, text});
}

bool ScriptedPrompts::confirm(QWidget*, const QString& title, const QString& text) {
    records.push_back({QStringLiteral("confirm"), title, text});
    if (confirm_answers.empty()) return false;
    const bool answer = confirm_answers.front();
    confirm_answers.pop_front();
    return answer;
}

QString ScriptedPrompts::open_file(QWidget*, const QString& title, const QString&, const QString&) {
    records.push_back({QStringLiteral("open"), title, {}});
    if (file_answers.empty()) return {};
    QString answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

QString ScriptedPrompts::save_file(QWidget*, const QString& title, const QString&, const QString&) {
    records.push_back({QStringLiteral("save"), title, {}});
    if (file_answers.empty()) return {};
    QString answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

int ScriptedPrompts::exec(QDialog& dialog) {
    records.push_back({QStringLiteral("exec"), dialog.windowTitle(), dialog.objectName()});
    dialog.show();
    int result = QDialog::Rejected;
    if (!dialog_answers.empty()) {
        auto answer = std::move(dialog_answers.front());
        dialog_answers.pop_front();
        result = answer(dialog);
    }
    dialog.hide();
    return result;
}

} // namespace zel::test

// Shared test fixtures: scratch directories, scripted prompts, a fake clock.
#include "support/fixtures.h"

#include <QDir>
#include <QFile>

namespace zel::test {

// previous_ is taken before the body switches, and dir_ is declared first, so the temporary
// directory already exists here.
ScratchDir::ScratchDir() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

ScratchDir::~ScratchDir() {
    // The body runs before dir_ is destroyed, so the folder is no longer current when it is
    // removed.
    QDir::setCurrent(previous_);
}

void ScratchDir::write(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    // WriteOnly truncates an existing file; if the open fails, nothing is written and no error is
    // reported.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray ScratchDir::read(const QString& name) const {
    QFile f(file(name));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ScratchDir::exists(const QString& name) const {
    return QFile::exists(file(name));
}

void ScriptedPrompts::message(QWidget*, const QString& title, const QString& text) {
    records.push_back({QStringLiteral("message"), title, text});
}

namespace {

// The next scripted answer, or the given one when the script has run out.
template <class T> T next_answer(std::deque<T>& answers, T fallback) {
    // With the script exhausted, confirm answers false and the file prompts answer an empty name.
    if (answers.empty()) return fallback;
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace

bool ScriptedPrompts::confirm(QWidget*, const QString& title, const QString& text) {
    records.push_back({QStringLiteral("confirm"), title, text});
    return next_answer(confirm_answers, false);
}

QString ScriptedPrompts::open_file(QWidget*, const QString& title, const QString&, const QString&) {
    // Open and save share file_answers, so scripted names are consumed in call order across both.
    records.push_back({QStringLiteral("open"), title, {}});
    return next_answer(file_answers, QString());
}

QString ScriptedPrompts::save_file(QWidget*, const QString& title, const QString&, const QString&) {
    records.push_back({QStringLiteral("save"), title, {}});
    return next_answer(file_answers, QString());
}

int ScriptedPrompts::exec(QDialog& dialog) {
    records.push_back({QStringLiteral("exec"), dialog.windowTitle(), dialog.objectName()});
    // The dialog is shown before the answer runs so its show handler has already acted.
    dialog.show();
    int result = QDialog::Rejected;
    if (!dialog_answers.empty()) {
        auto answer = std::move(dialog_answers.front());
        // The answer is popped before it runs, so a nested exec started by it takes the following
        // answer.
        dialog_answers.pop_front();
        result = answer(dialog);
    }
    dialog.hide();
    return result;
}

} // namespace zel::test

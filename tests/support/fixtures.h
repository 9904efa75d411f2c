// Shared test fixtures: scratch directories, scripted prompts, a fake clock.
#pragma once
#include "platform/clock.h"
#include "platform/prompts.h"

#include <QByteArray>
#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <vector>

namespace zel::test {

// Runs each test in a fresh scratch directory made current; the previous directory comes back afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    bool exists(const QString& name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Answers and records every prompt. exec() shows the dialog (so its show handler runs), hands it to the
// next scripted answer, then hides it; without a script it answers Rejected.
class ScriptedPrompts final : public Prompts {
public:
    struct Record {
        QString kind;
        QString title;
        QString text;
    };
    std::vector<Record> records;
    std::deque<std::function<int(QDialog&)>> dialog_answers;
    std::deque<bool> confirm_answers;
    std::deque<QString> file_answers;
    int beeps = 0;

    void message(QWidget*, const QString& title, const QString& text) override;
    bool confirm(QWidget*, const QString& title, const QString& text) override;
    QString open_file(QWidget*, const QString& title, const QString& filter, const QString& name) override;
    QString save_file(QWidget*, const QString& title, const QString& filter, const QString& name) override;
    int exec(QDialog& dialog) override;
    void beep() override { ++beeps; }
};

// Fixed time of day; waits are recorded, never slept.
class FakeClock final : public Clock {
public:
    QDateTime time = QDateTime(QDate(2026, 12, 6), QTime(13, 25, 56));
    std::vector<int> waits;
    QDateTime now() const override { return time; }
    void wait_ms(int ms) override { waits.push_back(ms); }
};

} // namespace zel::test

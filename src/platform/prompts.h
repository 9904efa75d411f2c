// Prompts, the seam every modal interaction goes through.
#pragma once
#include <QString>

class QDialog;
class QWidget;

namespace zel {

// Every modal interaction goes through here. The application shows real dialogs; tests install a scripted
// implementation that answers and records each prompt.
class Prompts {
public:
    virtual ~Prompts() = default;
    // Message or error box with one OK button.
    virtual void message(QWidget* parent, const QString& title, const QString& text) = 0;
    // Yes/No confirmation; true for Yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter, const QString& name) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& filter, const QString& name) = 0;
    // Modal run of one of our own dialogs; returns QDialog::Accepted or Rejected.
    virtual int exec(QDialog& dialog) = 0;
    // The system beep.
    virtual void beep() = 0;
};

class WidgetPrompts final : public Prompts {
public:
    void message(QWidget* parent, const QString& title, const QString& text) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file(QWidget* parent, const QString& title, const QString& filter, const QString& name) override;
    QString save_file(QWidget* parent, const QString& title, const QString& filter, const QString& name) override;
    int exec(QDialog& dialog) override;
    void beep() override;
};

} // namespace zel

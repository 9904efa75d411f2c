// Thelper_form, the message dialog with its single OK button.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace zel {

class Prompts;

// The message dialog: tells the operator something and waits for OK. It has no caption loader; its title is
// always the German "Bestätigen", kept in the hidden label Titel.
class Thelper_form : public QDialog {
    Q_OBJECT
public:
    explicit Thelper_form(Prompts& prompts, QWidget* parent = nullptr);
    // Shows text modally (through the prompts, so tests answer it) and returns once it is closed.
    void show_message(const QString& text);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Titel = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Prompts& prompts_;
};

} // namespace zel

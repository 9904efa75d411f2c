#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace zel {

class Prompts;

// The message dialog: tells the operator something and waits for OK. Its texts are always German.
class Thelper_form : public QDialog {
    Q_OBJECT
public:
    explicit Thelper_form(Prompts& prompts, QWidget* parent = nullptr);
    void show_message(const QString& text);

    QLabel* Label1 = nullptr;
    QLabel* Titel = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    Prompts& prompts_;
};

} // namespace zel

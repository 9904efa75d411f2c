// TSelIfDlg, the interface chooser over the *.VAL files of the working directory.
#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace zel {

class Prompts;
class TStringLoader;

// The interface chooser "Interface": lists the *.VAL definitions of the current directory. On OK the chosen
// name, blanks removed, becomes if_name; what is done with it is the caller's business.
class TSelIfDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEntryWidth = 35;

    // prompts: where the beep of an empty list goes; nullptr rings the application's own bell.
    explicit TSelIfDlg(QString& if_name, QWidget* parent = nullptr, Prompts* prompts = nullptr);
    QListWidget* IfList = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    TStringLoader* StringLoader1 = nullptr;

    void set_prompts(Prompts* prompts) { prompts_ = prompts; }

    void FillIfList();
    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString& if_name_;
    Prompts* prompts_ = nullptr;
};

} // namespace zel

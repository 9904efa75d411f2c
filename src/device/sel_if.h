#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace zel {

class TStringLoader;

// The interface chooser "Interface": lists the *.VAL definitions of the current directory.
class TSelIfDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelIfDlg(QString& if_name, QWidget* parent = nullptr);
    QListWidget* IfList = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    TStringLoader* StringLoader1 = nullptr;

private:
    QString& if_name_;
};

} // namespace zel

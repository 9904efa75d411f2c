// TSelIfDlg, the interface chooser over the *.VAL files of the working directory.
#include "device/sel_if.h"

#include "platform/paths.h"
#include "platform/prompts.h"
#include "ui/strload.h"
#include "ui/textutil.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

namespace zel {

// if_name is held by reference and written on OK, so the caller's string must outlive the dialog;
// a double click acts as OK, and the list is filled once here and again at every show.
TSelIfDlg::TSelIfDlg(QString& if_name, QWidget* parent, Prompts* prompts)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), if_name_(if_name), prompts_(prompts) {
    setObjectName(QStringLiteral("SelIfDlg"));
    setWindowTitle(QStringLiteral("Interface"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setFixedSize(282, 228);
    IfList = new QListWidget(this);
    IfList->setObjectName(QStringLiteral("IfList"));
    IfList->setGeometry(8, 8, 266, 170);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(38, 190, 85, 27);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(158, 190, 85, 27);
    OKBtn->setDefault(true);
    StringLoader1 = new TStringLoader(this);
    connect(OKBtn, &QPushButton::clicked, this, &TSelIfDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TSelIfDlg::CancelBtnClick);
    connect(IfList, &QListWidget::itemDoubleClicked, this, &TSelIfDlg::OKBtnClick);
    FormCreate();
}

// Lists the *.VAL files again from scratch; with none, it beeps and leaves the list empty, so OK
// then rejects.
void TSelIfDlg::FillIfList() {
    IfList->clear();
    const QStringList files = list_files(QStringLiteral("*.VAL"));
    if (files.isEmpty()) {
        if (prompts_)
            prompts_->beep();
        else
            QApplication::beep();
        return;
    }
    for (const QString& file : files)
        IfList->addItem(pad_right(file.section(u'.', 0, 0), kEntryWidth - 1) + u' ');
    // The first row is made current so OK works without a click.
    IfList->setCurrentRow(0);
}

void TSelIfDlg::FormCreate() {
    FillIfList();
}

void TSelIfDlg::FormShow() {
    FillIfList();
    OKBtn->setFocus();
}

// OK needs an entry that is both current and selected; otherwise if_name is cleared and the dialog
// rejected, unlike Cancel, which leaves if_name as it was.
void TSelIfDlg::OKBtnClick() {
    const QListWidgetItem* item = IfList->currentItem();
    if (item && item->isSelected()) {
        if_name_ = remove_blanks(item->text());
        done(QDialog::Accepted);
    } else {
        if_name_.clear();
        done(QDialog::Rejected);
    }
}

void TSelIfDlg::CancelBtnClick() {
    done(QDialog::Rejected);
}

void TSelIfDlg::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

} // namespace zel

// The channels dialog "Kanäle": one check box per channel, those the interface lacks greyed out.
#include "app/chanels.h"

#include "ui/strload.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace zel {

// Both arguments are kept as references, so the dialog reads the caller's current flags and
// channel count at each show and writes the flags back on OK; they must outlive the dialog.
TKanaele::TKanaele(PerChannel<uint8_t>& channel_enabled, const uint8_t& channel_count, QWidget* parent)
    : QDialog(parent), channel_enabled_(channel_enabled), channel_count_(channel_count) {
    setObjectName(QStringLiteral("Kanaele"));
    setWindowTitle(QStringLiteral("Kanäle"));
    setFixedSize(161, 265);
    Label1 = new QLabel(QStringLiteral("Kanal"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 4, 60, 16);
    Label1->hide();
    for (int i = 1; i <= kChannels; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        box->setLayoutDirection(Qt::RightToLeft); // text left of the box
        box->setGeometry(24, 10 + 25 * (i - 1), 97, 17);
        CheckBox[i] = box;
    }
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(40, 220, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TKanaele::BitBtn1Click);
    StringLoader1 = new TStringLoader(this);
    // Runs only after every box exists, since it reads all of CheckBox[1..kChannels].
    FormCreate();
}

void TKanaele::FormCreate() {
    for (int i = 1; i <= kChannels; ++i) {
        // This caption has no space; FormShow rebuilds it with one, for example "Kanal 3", each
        // time the dialog opens.
        CheckBox[i]->setText(Label1->text() + QString::number(i));
        CheckBox[i]->setChecked(channel_enabled_[i] == 1);
    }
}

void TKanaele::FormShow() {
    for (int i = 1; i <= kChannels; ++i) {
        QCheckBox* box = CheckBox[i];
        box->setText(Label1->text() + u' ' + QString::number(i));
        // For example, with a channel count of 4, boxes 5 to 8 are greyed out and unchecked, so OK
        // stores 0 for those channels.
        if (i > channel_count_) {
            box->setEnabled(false);
            box->setChecked(false);
        } else {
            box->setEnabled(true);
            box->setChecked(channel_enabled_[i] == 1);
        }
    }
}

void TKanaele::BitBtn1Click() {
    // Every box is written back, greyed ones included, as 1 or 0.
    for (int i = 1; i <= kChannels; ++i)
        channel_enabled_[i] = CheckBox[i]->isChecked() ? 1 : 0;
    accept();
}

void TKanaele::showEvent(QShowEvent* event) {
    // The boxes are set before the base class shows the dialog, so it never appears with stale
    // ticks.
    FormShow();
    QDialog::showEvent(event);
}

} // namespace zel

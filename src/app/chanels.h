// TKanaele, the channels dialog that switches channels on and off.
#pragma once
#include "platform/per_channel.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zel {

class TStringLoader;

// The channels dialog "Kanäle": the operator switches channels on and off. Boxes beyond the interface's
// channel count are disabled and unchecked, so OK switches those channels off.
class TKanaele : public QDialog {
    Q_OBJECT
public:
    TKanaele(PerChannel<uint8_t>& channel_enabled, const uint8_t& channel_count, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr; // hidden source of the box captions, translatable
    PerChannel<QCheckBox*> CheckBox{nullptr};
    QPushButton* BitBtn1 = nullptr;
    TStringLoader* StringLoader1 = nullptr;

    void FormCreate();
    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PerChannel<uint8_t>& channel_enabled_;
    const uint8_t& channel_count_;
};

} // namespace zel

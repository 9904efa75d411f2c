#include "app/unit1.h"

#include <QCheckBox>
#include <QFrame>

namespace zel {

void TForm1::language_setup() {
    for (int i = 1; i <= kChannels; ++i) {
        channel_check[i]->setText(caption_list(4) + u' ' + QString::number(i));
        channel_colour[i] = lc[i]->palette().color(QPalette::Window);
    }
}

} // namespace zel

// Language set-up: captions of the translatable windows from the chosen language folder, and the inspector list.
#include "app/unit1.h"

#include "app/application.h"
#include "app/chanels.h"
#include "chart/set_tol.h"
#include "device/sel_if.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/strload.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>

namespace zel {
namespace {

// Language 1 is English and 2 is Dutch. Every other value gives an empty folder, so the German
// texts stay and the inspector list is not reloaded here.
QString language_folder(int language) {
    switch (language) {
    case 1:
        return QStringLiteral(".\\language\\English\\");
    case 2:
        return QStringLiteral(".\\language\\Dutch\\");
    default:
        return {};
    }
}

void load_captions(TStringLoader* loader, const QString& file) {
    if (!loader) return;
    loader->IniFileName = file;
    loader->Load(); // a missing or broken file leaves the German texts; nothing to report
}

} // namespace

// Only the captions and the inspector list depend on the folder; the channel boxes and colours
// below are set for every language.
void TForm1::language_setup() {
    const QString dir = language_folder(settings.language);
    if (!dir.isEmpty()) {
        main_state.language_dir = dir;
        load_captions(StringLoader1, dir + QStringLiteral("recmain1.ini"));
        if (windows_) {
            if (auto* w = windows_->SelIfDlg) {
                // Window titles come from the caption list: index 1 for the interface dialog, 0
                // for the channels dialog and 2 for the scaling dialog.
                w->setWindowTitle(caption_list(1));
                load_captions(w->StringLoader1, dir + QStringLiteral("selif1.ini"));
            }
            if (auto* w = windows_->Kanaele) {
                w->setWindowTitle(caption_list(0));
                load_captions(w->StringLoader1, dir + QStringLiteral("channel1.ini"));
            }
            if (auto* w = windows_->set_toleranz) {
                w->setWindowTitle(caption_list(2));
                load_captions(w->StringLoader1, dir + QStringLiteral("scale1.ini"));
            }
        }
        // The list is replaced only when the file exists and reads. A failed read leaves whatever
        // Combo1 held before, and the first name becomes the selection.
        const QString inspectors = resolve_path(QStringLiteral("pruefer.txt"));
        if (QFileInfo(inspectors).isFile()) {
            if (const auto names = read_text_lines(inspectors, ReadLimits::list_bytes, TextDecoding::Utf8OrCp1252)) {
                Combo1->clear();
                Combo1->addItems(*names);
                Combo1->setCurrentIndex(0);
            }
        }
    }

    // Collected once for all eight rows, and not once per channel.
    const QList<QFrame*> frames = findChildren<QFrame*>();
    for (int i = 1; i <= kChannels; ++i) {
        // Caption 4 plus the number, for example "Kanal 3" with the German captions.
        channel_check[i]->setText(caption_list(4) + u' ' + QString::number(i));
        // The swatch is found by name as the designer spelt it, whatever its case.
        const QString swatch = QStringLiteral("Lc%1").arg(i);
        for (const QFrame* f : frames)
            if (f->objectName().compare(swatch, Qt::CaseInsensitive) == 0 && f->window() == this) {
                // When no swatch matches, channel_colour keeps its previous value.
                channel_colour[i] = f->palette().color(QPalette::Window);
                break;
            }
    }
}

} // namespace zel

// Main window: the statistics export switch and its minute tick.
#include "app/unit1.h"

#include "platform/clock.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace zel {

void TForm1::connect_export_handlers() {
    connect(cb1, &QCheckBox::toggled, this, &TForm1::cb1Click);
}

void TForm1::read_export_directory() {
    // Without a result from the file, the directory already held is kept.
    if (std::optional<QString> dir = read_export_directory_file()) export_state.export_directory = *dir;
}

void TForm1::fill_characteristic_table() {
    PerChannel<QString> names;
    for (int i = 1; i <= kChannels; ++i)
        names[i] = channel_check[i]->text();
    fill_characteristics(export_state, names, limits.lower_limit[1], limits.upper_limit[1]);
    if (cb1->isChecked()) Edit2->setText(export_state.part_name);
}

void TForm1::Timer6Timer() {
    // Only ticks that export_tick_due accepts for the current period go on to export.
    if (!export_tick_due(export_state, main_state.export_period)) return;
    ExportInput input;
    input.inspector = Combo1->currentText();
    input.batch = Edit1->text();
    for (int i = 1; i <= kChannels; ++i) {
        // The operator's fields and each display are read at this tick, so the export holds the
        // values shown now.
        input.ticked[i] = channel_check[i]->isChecked();
        input.display[i] = display_text(i);
    }
    input.characteristic_count = channels.characteristic_count;
    // Timer6 keeps running after a failure: the next export is tried one period later.
    if (report_error(run_export(export_state, input, seams().clock))) return;
    // The count label and the plant event follow only a successful export.
    Label18->setText(QString::number(export_state.export_count));
    plant_event(QStringLiteral("export"), export_state.npa_base_name);
}

void TForm1::cb1Click() {
    const bool on = cb1->isChecked();
    // The labels are looked up by name; one that is not found is skipped.
    if (auto* label = findChild<QLabel*>(QStringLiteral("Label16")))
        label->setText(on ? QStringLiteral("Teilename") : QStringLiteral("Basisdateiname:"));
    if (auto* label = findChild<QLabel*>(QStringLiteral("Label17"))) label->setVisible(on);
    Edit4->setVisible(on);
    if (on) {
        Edit2->setText(export_state.part_name);
        // Switching on puts the part name into the base-name field; switching off stops Timer6, so
        // no further export runs.
        Edit4Change();
    } else {
        Timer6->stop();
    }
}

} // namespace zel

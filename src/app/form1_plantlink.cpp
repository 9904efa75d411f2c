// Main window: hands the plant link its status, the samples, live values and events, as plain data.
#include "acquisition/recorder.h"
#include "app/unit1.h"
#include "device/interface_definition.h"
#include "device/rs232srv.h"
#include "device/serialdrv.h"
#include "plantlink/plant_link.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "ui/textutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSysInfo>
#include <QTimer>

namespace zel {

void TForm1::start_plant_link() {
    // The interface's port is known only once its definition is read; the default client id needs it now.
    InterfaceDefinition def;
    read_interface_file(settings.if_name + QStringLiteral(".VAL"), def);
    const PlantLinkConfig config =
        read_plant_link_config(IniFile::load(settings_file_path()), QSysInfo::machineHostName(),
                               serial_device_name(def.COMx, settings_file_path()));
    if (!config.error.isEmpty()) {
        // Shown once the window runs; the recorder goes on without the link.
        QTimer::singleShot(0, this,
                           [this, text = config.error] { seams().prompts.message(this, windowTitle(), text); });
        return;
    }
    if (!config.enabled) return;
    plant_link_ = std::make_shared<PlantLink>(config.settings);
    recorder().on_sampled = [this](const PerChannel<QString>& taken) {
        ChannelNumbers values;
        std::vector<int> stale;
        // Paused or without its interface, the cycle records the displays' last values again: the plant is
        // told they are no new readings.
        const bool repeats = protocol.comm_paused || protocol.port_lost || !SerialPortDriver1->IsPortOpen();
        for (int c = 1; c <= kChannels; ++c) {
            if (taken[c].isEmpty()) continue;
            values.emplace_back(c, taken[c]);
            if (repeats) stale.push_back(c);
        }
        plant_link_->sample(values, stale);
    };
    // Connected after the recording's own handler, so the recording has started or stopped when this runs.
    connect(CheckBox9, &QCheckBox::toggled, this, [this](bool on) {
        plant_tick();
        plant_event(on ? QStringLiteral("recording_started") : QStringLiteral("recording_stopped"), Edit2->text());
    });
    plant_timer_ = new QTimer(this);
    plant_timer_->setObjectName(QStringLiteral("plant_timer"));
    plant_timer_->setInterval(1000);
    connect(plant_timer_, &QTimer::timeout, this, &TForm1::plant_tick);
    plant_timer_->start();
    plant_tick();
}

void TForm1::plant_tick() {
    if (!plant_link_) return;
    PlantStatus status;
    status.interface_name = settings.if_name;
    // Panel 0 also shows every reply line; the status names the port's state in the panel's own words.
    const QString port = QStringLiteral("COM%1").arg(if_def.COMx);
    status.port = protocol.port_lost                ? port + QStringLiteral(" getrennt")
                  : SerialPortDriver1->IsPortOpen() ? port + QStringLiteral(" OK")
                                                    : port + QStringLiteral(" Error");
    status.recording = CheckBox9->isChecked();
    status.base = Edit2->text();
    status.inspector = Combo1->currentText();
    status.batch = Edit1->text();
    plant_link_->set_status(status);
    std::vector<int> switched_on;
    for (int c = 1; c <= kChannels; ++c)
        if (channel_check[c]->isChecked()) switched_on.push_back(c);
    plant_link_->set_channels(switched_on);
    if (!status.recording) {
        ChannelNumbers values;
        for (int c = 1; c <= kChannels; ++c) {
            if (!channel_check[c]->isChecked()) continue;
            const std::optional<double> v = text_to_real(clean_number_text(display_text(c)));
            values.emplace_back(c, v ? format_number(0, settings.decimals, *v) : QString());
        }
        plant_link_->live(values);
    }
    // Each kind of trouble once per run; a box is modal, so the list is taken before the first one shows.
    for (const QString& text : plant_link_->take_reports())
        seams().prompts.message(this, windowTitle(), text);
}

void TForm1::plant_event(const QString& event, const QString& text) {
    if (plant_link_) plant_link_->event(event, text);
}

} // namespace zel

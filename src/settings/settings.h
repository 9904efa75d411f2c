// The installation settings of zel08.ini [Parameter] and the one key the recorder writes back.
#pragma once
#include <QString>
#include <cstdint>

namespace zel {

class IniFile;

// Installation settings from zel08.ini [Parameter], read once at start and read-only afterwards
// (if_name excepted, which the interface chooser replaces).
struct MainSettings {
    QString if_name = QStringLiteral("VX3K");
    uint16_t delay = 5;
    uint8_t decimals = 3; // NK
    int min_interval = 1; // MIN1
    int min2 = 1;
    double faktor1 = 1.0;
    double offset1 = 0.0;
    bool auto_quit = false;
    uint8_t scale_count = 10;
    uint8_t language = 0;
    QString file_path = QStringLiteral(".\\");
    QString file_extension = QStringLiteral(".asc");
    int val_to_show = -1;
    double delta_diff = 0.0;
    bool start_on_change = false;
    bool zero_on_start = false;
    uint8_t timer_mode = 0;
    int time_out_ms = 1500; // becomes Timer3's interval
    bool zoom_autoscale = true;
};

// "zel08.ini" in the current directory, found whatever the case of its name ("ZEL08.INI"); a new file gets
// the name as written.
QString settings_file_path();
MainSettings read_settings(const IniFile& ini);
// Writes IFNAME into [Parameter], creating file, section or key as needed. Returns an empty text on success,
// else the runtime's German error text; the file keeps its old bytes then.
QString write_interface_name(const QString& ini_path, const QString& if_name);

} // namespace zel

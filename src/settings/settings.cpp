// Reads the installation settings from zel08.ini and writes the chosen interface back.
#include "settings/settings.h"

#include "platform/inifile.h"
#include "platform/paths.h"
#include "ui/textutil.h"

namespace zel {
namespace {

constexpr auto kSection = u"Parameter";

// The fallback is the default text itself converted, and 0.0 if even that fails; for example
// FAKTOR1=abc gives 1.0.
double read_real(const IniFile& ini, QStringView key, const QString& def) {
    const QString text = clean_number_text(ini.string(kSection, key, def));
    // A text that does not convert as a whole gives the key's default.
    return text_to_real(text).value_or(text_to_real(def).value_or(0.0));
}

// Only a value of exactly 1 is true: ZOOM_AUTOSCALE=2 gives false even though its default is true.
bool read_flag(const IniFile& ini, QStringView key, int def) {
    return read_int_hex(ini, kSection, key, def) == 1;
}

} // namespace

QString settings_file_path() {
    // The name is appended to the current directory's prefix before resolve_path looks for the
    // file on disk.
    return resolve_path(current_dir_prefix() + QStringLiteral("zel08.ini"));
}

MainSettings read_settings(const IniFile& ini) {
    MainSettings s;
    s.if_name = ini.string(kSection, u"IFNAME", QStringLiteral("VX3K"));
    s.delay = static_cast<uint16_t>(read_int_hex(ini, kSection, u"DELAY", 5));
    s.decimals = static_cast<uint8_t>(read_int_hex(ini, kSection, u"NK", 3));
    s.min_interval = read_int_hex(ini, kSection, u"MIN1", 1);
    s.min2 = read_int_hex(ini, kSection, u"MIN2", 1);
    s.faktor1 = read_real(ini, u"FAKTOR1", QStringLiteral("1"));
    s.offset1 = read_real(ini, u"OFFSET1", QStringLiteral("0"));
    s.auto_quit = read_flag(ini, u"AUTOQUIT", 0);
    s.scale_count = static_cast<uint8_t>(read_int_hex(ini, kSection, u"SCALECOUNT", 10));
    s.language = static_cast<uint8_t>(read_int_hex(ini, kSection, u"LANGUAGE", 0));
    // Both texts are cut to a fixed length, PATH to 100 characters and EXTENSION to 4, so ".ascii"
    // is read as ".asc".
    s.file_path = ini.string(kSection, u"PATH", QStringLiteral(".\\")).left(100);
    s.file_extension = ini.string(kSection, u"EXTENSION", QStringLiteral(".asc")).left(4);
    s.val_to_show = read_int_hex(ini, kSection, u"VALTOSHOW", -1);
    s.delta_diff = read_real(ini, u"DELTADIFF", QStringLiteral("0"));
    s.start_on_change = read_flag(ini, u"START_ON_CHANGE", 0);
    s.zero_on_start = read_flag(ini, u"ZERO_ON_START", 0);
    s.timer_mode = static_cast<uint8_t>(read_int_hex(ini, kSection, u"TIMER_MODE", 0));
    // Only 0 and 1 are accepted as timer modes; any other value, such as 2, falls back to 0.
    if (s.timer_mode > 1) s.timer_mode = 0;
    s.time_out_ms = read_int_hex(ini, kSection, u"TIME_OUT_MS", 1500);
    s.zoom_autoscale = read_flag(ini, u"ZOOM_AUTOSCALE", 1);
    return s;
}

// The section name is written as a literal here and must match kSection so that read_settings
// finds the key again.
QString write_interface_name(const QString& ini_path, const QString& if_name) {
    QString error;
    ini_write_string(ini_path, QStringLiteral("Parameter"), QStringLiteral("IFNAME"), if_name, &error);
    return error;
}

} // namespace zel

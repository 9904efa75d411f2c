// File names of the recorder's texts and settings mapped to the platform's paths.
#pragma once
#include <QString>
#include <QStringList>

namespace zel {

// File names as the recorder's texts and settings spell them (".\PRUEFER.TXT", "ascii\") become the paths
// Qt takes on every platform: backslashes turn into '/'. Where a relative name does not exist as written, each part is
// looked up without regard to case in its folder, as on the original platform.
QString native_path(const QString& name);
// native_path, then the case-insensitive lookup; returns the name as written when nothing matches.
QString resolve_path(const QString& name);
bool file_exists(const QString& name);
// Files of dir (default: current) whose names match a wildcard pattern such as "*.VAL" without regard to case,
// in directory order. Only regular files (or links to them) are listed.
QStringList list_files(const QString& pattern, const QString& dir = QStringLiteral("."));

// The current directory as a text ending in the separator; the settings files are found under it.
QString current_dir_prefix();

// "\menue.cd": the file menue.cd in the root of the current drive, found whatever its case. The root is a
// parameter so tests never touch "/".
QString no_save_marker_path(const QString& root);
// The root that "\" names: "/" on POSIX; on Windows that of the current directory's drive ("D:/") or share
// ("//server/share/").
QString current_drive_root();
// The drive or share root of an absolute path in Qt's form: "C:/" for "c:/work/x", "//server/share/" for
// "//server/share/x", else "/".
QString drive_root_of(const QString& path);

// Names Windows takes for a device in every folder and with any extension ("NUL", "com1.txt", "CON"), and
// names in its device space ("//./COM3"): opening one can already act on the device.
bool is_windows_device_name(const QString& path);
// A port name as Windows opens it: "COMn" becomes "\\.\COMn" (needed from COM10 on); others stay as given.
QString windows_serial_path(const QString& name);

// Serial device of port number n (1-based), as the settings map it: key COMn of section [Ports] in
// zel08.ini (found whatever the case of its name), else the platform's own name for the n-th port:
// /dev/ttyS<n-1> on POSIX, \\.\COMn on Windows.
QString serial_device_name(int port_number, const QString& ini_path);

} // namespace zel

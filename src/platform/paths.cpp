// Path mapping: native separators, case-insensitive lookup, the drive-root marker and serial device names.
#include "platform/paths.h"

#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace zel {

// Qt takes '/' on Windows too and turns it into '\\' at the system call; the recorder's own path handling
// (folder of a prefix, the root of "\\") then needs to know only one separator.
QString native_path(const QString& name) {
    QString p = name;
    p.replace(u'\\', u'/');
    return p;
}

QString resolve_path(const QString& name) {
    const QString path = native_path(name);
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
#ifdef Q_OS_WIN
    return path; // the file system already ignores case
#else
    const bool absolute = path.startsWith(u'/');
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString built = absolute ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = built.isEmpty() ? part : (built.endsWith(u'/') ? built + part : built + u'/' + part);
        if (part != u"." && part != u".." && !QFileInfo::exists(next)) {
            const QDir dir(built.isEmpty() ? QStringLiteral(".") : built);
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
            auto it = std::find_if(entries.begin(), entries.end(),
                                   [&](const QString& e) { return e.compare(part, Qt::CaseInsensitive) == 0; });
            if (it == entries.end()) return path;
            next = built.isEmpty() ? *it : (built.endsWith(u'/') ? built + *it : built + u'/' + *it);
        }
        built = next;
    }
    if (path.endsWith(u'/') && !built.endsWith(u'/')) built += u'/';
    return built;
#endif
}

bool file_exists(const QString& name) {
    return QFileInfo::exists(resolve_path(name));
}

namespace {

// A named pipe or a device under a file's name is no file to offer: reading it would wait or never end.
bool is_regular_file(const QString& path) {
#ifdef Q_OS_WIN
    return !is_windows_device_name(path) && QFileInfo(path).isFile();
#else
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

} // namespace

QStringList list_files(const QString& pattern, const QString& dir) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QDir d(dir);
    for (const QString& e : d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted))
        if (re.match(e).hasMatch() && is_regular_file(d.filePath(e))) out.append(e);
    return out;
}

QString current_dir_prefix() {
    QString dir = QDir::currentPath();
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

QString no_save_marker_path(const QString& root) {
    QString r = root;
    if (!r.endsWith(u'/')) r += u'/';
    return resolve_path(r + QStringLiteral("menue.cd"));
}

QString current_drive_root() {
#ifdef Q_OS_WIN
    return drive_root_of(QDir::currentPath());
#else
    return QStringLiteral("/");
#endif
}

QString drive_root_of(const QString& path) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:(/|$)"));
    if (drive.match(path).hasMatch()) return path.left(2).toUpper() + u'/';
    static const QRegularExpression share(QStringLiteral("^//([^/]+)/([^/]+)"));
    if (const QRegularExpressionMatch m = share.match(path);
        m.hasMatch() && m.captured(1) != u"." && m.captured(1) != u"?")
        return m.captured(0) + u'/';
    return QStringLiteral("/");
}

bool is_windows_device_name(const QString& path) {
    const QString p = native_path(path);
    if (p.startsWith(u"//./")) return true;
    QString base = p.mid(p.lastIndexOf(u'/') + 1);
    base = base.left(base.indexOf(u'.')).trimmed(); // Windows ignores what follows the first dot
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9]|LPT[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(base).hasMatch();
}

QString windows_serial_path(const QString& name) {
    static const QRegularExpression port(QStringLiteral("^COM[0-9]+$"), QRegularExpression::CaseInsensitiveOption);
    return port.match(name).hasMatch() ? QStringLiteral("\\\\.\\") + name.toUpper() : name;
}

QString serial_device_name(int port_number, const QString& ini_path) {
    const QString key = QStringLiteral("COM%1").arg(port_number);
    const QString mapped = IniFile::load(resolve_path(ini_path)).string(u"Ports", key, {});
#ifdef Q_OS_WIN
    // A device path keeps its backslashes: "\\.\COM3" is no file name.
    return windows_serial_path(mapped.isEmpty() ? key : mapped);
#else
    if (!mapped.isEmpty()) return native_path(mapped);
    return QStringLiteral("/dev/ttyS%1").arg(port_number - 1);
#endif
}

} // namespace zel

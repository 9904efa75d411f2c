// 8-bit text files: encoding, line splitting and writing through a checked temporary file.
#include "platform/textfile.h"

#include "platform/cp1252.h"
#include "platform/file_reader.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zel {

QByteArray encode_lines(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out += to_cp1252(line);
        out += "\r\n";
    }
    return out;
}

QStringList decode_lines(QByteArrayView bytes, TextDecoding decoding) {
    QStringList lines;
    if (decoding == TextDecoding::Utf8OrCp1252) {
        // The whole file decides: a UTF-8 character may not be cut at a line.
        const QString text = from_utf8_or_cp1252(bytes);
        for (qsizetype start = 0; start < text.size();) {
            qsizetype end = text.indexOf(u'\n', start);
            const bool last = end < 0;
            if (last) end = text.size();
            qsizetype len = end - start;
            if (!last && len > 0 && text[end - 1] == u'\r') --len;
            lines.append(text.sliced(start, len));
            start = end + 1;
        }
        return lines;
    }
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const bool last = end < 0;
        if (last) end = bytes.size();
        qsizetype len = end - start;
        if (!last && len > 0 && bytes[end - 1] == '\r') --len;
        lines.append(from_cp1252(bytes.sliced(start, len)));
        start = end + 1;
    }
    return lines;
}

std::optional<QStringList> read_text_lines(const QString& path, qint64 max_bytes, TextDecoding decoding) {
    const auto bytes = read_file_bytes(path, max_bytes);
    if (!bytes) return std::nullopt;
    return decode_lines(*bytes, decoding);
}

QString cannot_create_text(const QString& file) {
    return QStringLiteral("Kann Datei %1 nicht erstellen").arg(file);
}

QString access_denied_text(const QString& file) {
    return QStringLiteral("Dateizugriff verweigert\n%1").arg(file);
}

QString invalid_name_text(const QString& file) {
    return QStringLiteral("Ungültiger Dateiname\n%1").arg(file);
}

QString cannot_open_text(const QString& file) {
    return QStringLiteral("Kann Datei %1 nicht öffnen").arg(file);
}

// The system's reason for a failed write, in German whatever the locale: the message reads the same on every
// bench PC, and the operator can tell a full disk from a size limit.
static QString write_error_reason(int error) {
    switch (error) {
    case EFBIG:
        return QStringLiteral("Datei zu groß");
#ifdef EDQUOT // Windows knows no quota error of its own
    case EDQUOT:
        return QStringLiteral("Speicherplatzkontingent überschritten");
#endif
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    case EPIPE:
        return QStringLiteral("Kein Leser am anderen Ende");
    case ENOENT: // the open file lost its name: its folder was removed or the share taken away
        return QStringLiteral("Datei ist nicht mehr vorhanden");
    case ENOSPC:
    case 0: // a write cut short without a reason: the disk took no more
        return QStringLiteral("Kein Speicherplatz mehr auf dem Gerät");
    default:
        return QStringLiteral("Systemfehler %1").arg(error);
    }
}

QString write_error_text(int error, const QString& file) {
    return QStringLiteral("Fehler beim Schreiben der Datei %1\n%2").arg(file, write_error_reason(error));
}

// The runtime's German texts for what went wrong; the rest (a full disk, a file-size limit, an I/O error)
// means the file could not be made as asked.
QString file_error_text(int error, const QString& path) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return access_denied_text(path);
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return invalid_name_text(path);
    default:
        return cannot_create_text(path);
    }
}

namespace {

// The temporary file beside a target: "." + name + ".~" + seven base-36 digits. The marker and the fixed
// width keep a user's own ".set.bmp.old" or ".set.bmp.backup1" from ever looking like one.
constexpr qsizetype kTempDigits = 7;

// A link stays a link: the file it points to is replaced.
QString write_target(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : path;
}

QByteArray temp_stem(const QFileInfo& target) {
    return QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".~";
}

} // namespace

void remove_temp_leftovers(const QString& path) {
#ifndef Q_OS_WIN
    const QFileInfo target(write_target(path));
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray stem = temp_stem(target);
    const QByteArray prefix = stem.mid(stem.lastIndexOf('/') + 1);
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.size() != prefix.size() + kTempDigits || !name.startsWith(prefix)) continue;
        const QByteArrayView digits = name.sliced(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            continue;
        // Only a plain file of this user: a link or a folder of that name was not made here.
        struct stat st {};
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::closedir(dir);
#else
    Q_UNUSED(path);
#endif
}

#ifdef Q_OS_WIN
int errno_of_system_error(unsigned long code) {
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_PIPE_BUSY:
        return EAGAIN;
    default:
        return EIO;
    }
}

int write_all(FileHandle file, QByteArrayView bytes, qsizetype& written) {
    for (written = 0; written < bytes.size();) {
        // One call takes at most a DWORD's worth; larger blocks go in pieces like a short write.
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - written, 1 << 30));
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr))
            return errno_of_system_error(::GetLastError());
        if (n == 0) return ENOSPC;
        written += n;
    }
    return 0;
}
#else
int write_all(FileHandle file, QByteArrayView bytes, qsizetype& written) {
    for (written = 0; written < bytes.size();) {
        const ssize_t n = ::write(file, bytes.data() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        written += n;
    }
    return 0;
}
#endif

QString write_file_atomic(const QString& path, const QByteArray& bytes) {
    const QString target = write_target(path);
#ifdef Q_OS_WIN
    // Only a regular file is replaced: "NUL.txt" or "COM1.D1" would go to a device whatever the folder, and a
    // folder of that name is no file either.
    if (is_windows_device_name(target) || (QFileInfo::exists(target) && !QFileInfo(target).isFile()))
        return access_denied_text(path);
    // QSaveFile writes a temporary file beside the target and replaces the target only on commit; it refuses a
    // target the user may not write. Unless committed, the temporary file goes.
    QSaveFile f(target);
    if (!f.open(QIODevice::WriteOnly))
        return QFileInfo(target).dir().exists() ? access_denied_text(path) : invalid_name_text(path);
    if (f.write(bytes) != bytes.size() || !f.flush()) return write_error_text(0, path);
    if (!f.commit()) return file_error_text(0, path);
    return {};
#else
    const QByteArray native = QFile::encodeName(target);
    struct stat old {};
    const bool replacing = ::stat(native.constData(), &old) == 0;
    // Only a regular file is replaced: a link to a device or a pipe (/dev/zero in place of a settings file) must
    // not turn the device itself into a file.
    if (replacing && !S_ISREG(old.st_mode)) return access_denied_text(path);
    // Replacing a file the user may not write would silently undo its protection.
    if (replacing && ::access(native.constData(), W_OK) != 0) return file_error_text(errno, path);

    // What a save killed before its rename left behind goes with the next save of the same file.
    remove_temp_leftovers(path);
    const QFileInfo target_info(target);
    const QByteArray stem = temp_stem(target_info);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36).rightJustified(kTempDigits, '0');
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return file_error_text(errno, path);
    }
    if (fd < 0) return file_error_text(EEXIST, path);

    // Every step must succeed before the old file is given up: a write cut short by a full disk or a size
    // limit, a failed flush to the device, or a failed close each keep the old file.
    auto fail_with = [&](const QString& text) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        return text;
    };
    auto fail = [&](int error) { return fail_with(file_error_text(error, path)); };
    // The file was made; what stopped it was the disk, a size limit or the device: say so.
    auto fail_writing = [&](int error) { return fail_with(write_error_text(error, path)); };
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
    qsizetype written = 0;
    if (const int error = write_all(fd, bytes, written); error != 0) return fail_writing(error);
    if (::fsync(fd) != 0) return fail_writing(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail_writing(errno);
    if (::rename(temp.constData(), native.constData()) != 0) return fail(errno);
    // Make the new name itself durable; the data already is, so a failure here loses nothing.
    const int dir = ::open(QFile::encodeName(target_info.absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
#endif
}

QString write_text_lines(const QString& path, const QStringList& lines) {
    return write_file_atomic(path, encode_lines(lines));
}

} // namespace zel

// Reading regular files without waiting and without reading past a bound.
#include "platform/file_reader.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <qt_windows.h>

#include <string>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zel {

namespace {

void tell(ReadFailure* why, ReadFailure what) {
    if (why) *why = what;
}

} // namespace

bool open_regular_file(QFile& file, const QString& path, ReadFailure* why) {
    tell(why, ReadFailure::None);
    if (path.isEmpty()) {
        tell(why, ReadFailure::Missing);
        return false;
    }
#ifndef Q_OS_WIN
    // Without O_NONBLOCK the open of a named pipe waits for a writer; the type is then checked on what was
    // opened, so nothing put in the file's place between a look and the open slips through.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        tell(why, errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing : ReadFailure::Unreadable);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        tell(why, ReadFailure::NotRegular);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        tell(why, ReadFailure::Unreadable);
        return false;
    }
    return true;
#else
    // A device name ("NUL", "CON", "COM1.ini") opens the device in any folder and a pipe's open can wait:
    // both are refused before any open. The type is then checked on the handle that was opened.
    if (is_windows_device_name(path)) {
        tell(why, ReadFailure::NotRegular);
        return false;
    }
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        tell(why, ReadFailure::NotRegular);
        return false;
    }
    HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        tell(why, code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ReadFailure::Missing
                                                                               : ReadFailure::Unreadable);
        return false;
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        tell(why, ReadFailure::NotRegular);
        return false;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        tell(why, ReadFailure::Unreadable);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::_close(fd); // closes the handle with it
        tell(why, ReadFailure::Unreadable);
        return false;
    }
    return true;
#endif
}

namespace {

std::optional<QByteArray> read_bounded(const QString& path, qint64 max_bytes, bool cut, ReadFailure* why) {
    QFile file;
    if (!open_regular_file(file, path, why)) return std::nullopt;
    if (!cut && file.size() > max_bytes) {
        tell(why, ReadFailure::TooLarge);
        return std::nullopt;
    }
    // Read in blocks up to one byte more than the bound, which tells a file that grew past it since its size was
    // looked at; memory follows what the file holds, not the bound.
    const qint64 want = cut ? max_bytes : max_bytes + 1;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(file.size(), want)));
    char block[65536];
    while (bytes.size() < want) {
        const qint64 n = file.read(block, std::min<qint64>(sizeof block, want - bytes.size()));
        if (n < 0) {
            tell(why, ReadFailure::Unreadable);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(block, qsizetype(n));
    }
    if (bytes.size() > max_bytes) {
        tell(why, ReadFailure::TooLarge);
        return std::nullopt;
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> read_file_bytes(const QString& path, qint64 max_bytes, ReadFailure* why) {
    return read_bounded(path, max_bytes, false, why);
}

std::optional<QByteArray> read_file_start(const QString& path, qint64 max_bytes, ReadFailure* why) {
    return read_bounded(path, max_bytes, true, why);
}

} // namespace zel

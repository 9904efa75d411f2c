// Reading regular files without waiting and without reading past a bound.
#include "platform/file_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef Q_OS_WIN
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
    // The Windows build opens no pipes or devices by these names; a plain file check is enough there.
    file.setFileName(path);
    if (!file.exists()) {
        tell(why, ReadFailure::Missing);
        return false;
    }
    if (!QFileInfo(path).isFile()) {
        tell(why, ReadFailure::NotRegular);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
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

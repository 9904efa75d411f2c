// Appending to regular files only, without waiting in the open, and taking back a write the disk cut short.
#include "platform/append_file.h"

#include "platform/textfile.h"

#include <QFile>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zel {

AppendFile::~AppendFile() {
    close();
}

#ifndef Q_OS_WIN

namespace {

// A torn line is at most one of our lines long; a file that shows no line end in this stretch before its
// end is not one of ours torn, and keeps its bytes.
constexpr off_t kLongestTornTail = 64 * 1024;

// Where the file should end so that it ends at a line end: its size when it does already, else just after
// its last LF, or -1 when no line end lies within reach. A file without any line end never came from us (our
// files start with a whole header line), so it keeps its bytes too.
off_t whole_lines_end(int fd, off_t size) {
    if (size == 0) return 0;
    char block[4096];
    off_t end = size;
    while (end > 0 && size - end < kLongestTornTail) {
        const off_t start = std::max<off_t>(0, end - off_t(sizeof block));
        const ssize_t n = ::pread(fd, block, size_t(end - start), start);
        if (n != end - start) return size; // unreadable: leave it as it is
        for (ssize_t i = n - 1; i >= 0; --i)
            if (block[i] == '\n') return start + i + 1;
        end = start;
    }
    return -1;
}

} // namespace

QString AppendFile::open(const QString& path) {
    close();
    path_ = path;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Looked at before the open, so a device is never opened at all (opening one can already act on it).
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) return cannot_open_text(path);
    // Without O_NONBLOCK a named pipe put there meanwhile would hold the open until a reader comes.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(native.constData(), O_RDWR | kFlags, 0666);
    bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(native.constData(), O_WRONLY | kFlags, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO || error == ENODEV || error == EAGAIN) return cannot_open_text(path);
        return file_error_text(error, path);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return cannot_open_text(path);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (readable) {
        const off_t end = whole_lines_end(fd, st.st_size);
        if (end >= 0 && end < st.st_size && ::ftruncate(fd, end) != 0) {
            const int error = errno;
            ::close(fd);
            return write_error_text(error, path);
        }
        fd_ = fd;
        if (end >= 0) return {};
        // Foreign bytes stay; our lines start on a line of their own.
        const QString error = write("\r\n");
        if (!error.isEmpty()) close();
        return error;
    }
    fd_ = fd;
    return {};
}

bool AppendFile::is_open() const {
    return fd_ >= 0;
}

QString AppendFile::write(const QByteArray& bytes) {
    if (fd_ < 0) return {};
    struct stat st {};
    const off_t before = ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    qsizetype written = 0;
    const int error = write_all(fd_, bytes, written);
    if (error == 0) return {};
    // What got out is taken back: the file ends where it ended before, at a line end.
    if (written > 0 && before >= 0) {
        while (::ftruncate(fd_, before) != 0 && errno == EINTR) {
        }
    }
    return write_error_text(error, path_);
}

QString AppendFile::close() {
    if (fd_ < 0) return {};
    const int closed = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    return closed != 0 && error != EINTR ? write_error_text(error, path_) : QString();
}

#else

QString AppendFile::open(const QString& path) {
    close();
    path_ = path;
    auto* file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        delete file;
        return cannot_create_text(path);
    }
    file_ = file;
    return {};
}

bool AppendFile::is_open() const {
    return file_ != nullptr;
}

QString AppendFile::write(const QByteArray& bytes) {
    if (!file_) return {};
    const qint64 before = file_->size();
    if (file_->write(bytes) == bytes.size()) return {};
    file_->resize(before);
    return write_error_text(0, path_);
}

QString AppendFile::close() {
    if (!file_) return {};
    file_->close();
    const bool ok = file_->error() == QFileDevice::NoError;
    delete file_;
    file_ = nullptr;
    return ok ? QString() : write_error_text(0, path_);
}

#endif

} // namespace zel

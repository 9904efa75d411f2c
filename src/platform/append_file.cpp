// Appending to regular files only, without waiting in the open, and taking back a write the disk cut short.
#include "platform/append_file.h"

#include "platform/textfile.h"

#include <QFile>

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

// What a file needs so that the next line starts on a line of its own: nothing when it is empty or ends at a
// line end, LF after a lone CR, else CR LF. A file that cannot be read there gets nothing added on a guess.
QByteArray line_end_needed(int fd, off_t size) {
    if (size == 0) return {};
    char last = '\n';
    ssize_t n = 0;
    do {
        n = ::pread(fd, &last, 1, size - 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 || last == '\n') return {};
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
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
    fd_ = fd;
    // The bytes before are not ours to judge (someone else's last line, a file a link points to): they all
    // stay, and our lines start on a line of their own.
    if (const QByteArray end = readable ? line_end_needed(fd, st.st_size) : QByteArray(); !end.isEmpty()) {
        const QString error = write(end);
        if (!error.isEmpty()) close();
        return error;
    }
    return {};
}

bool AppendFile::is_open() const {
    return fd_ >= 0;
}

QString AppendFile::write(const QByteArray& bytes) {
    if (fd_ < 0) return {};
    last_start_ = -1;
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    // A file whose name is gone (its folder removed, the share taken away) takes the data into nothing that
    // anyone can open again.
    if (known && st.st_nlink == 0) return write_error_text(ENOENT, path_);
    const off_t before = known ? st.st_size : -1;
    qsizetype written = 0;
    const int error = write_all(fd_, bytes, written);
    if (error == 0) {
        last_start_ = before;
        return {};
    }
    // What got out is taken back: the file ends where it ended before, at a line end.
    if (written > 0 && before >= 0) truncate_to(before);
    return write_error_text(error, path_);
}

void AppendFile::truncate_to(qint64 size) {
    while (::ftruncate(fd_, off_t(size)) != 0 && errno == EINTR) {
    }
}

void AppendFile::take_back_last_write() {
    if (fd_ < 0 || last_start_ < 0) return;
    truncate_to(last_start_);
    last_start_ = -1;
}

QString AppendFile::close() {
    last_start_ = -1;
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
    last_start_ = -1;
    if (file_->write(bytes) == bytes.size()) {
        last_start_ = before;
        return {};
    }
    file_->resize(before);
    return write_error_text(0, path_);
}

void AppendFile::take_back_last_write() {
    if (!file_ || last_start_ < 0) return;
    file_->resize(last_start_);
    last_start_ = -1;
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

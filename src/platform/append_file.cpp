// Appending to regular files only, without waiting in the open, and taking back a write the disk cut short.
#include "platform/append_file.h"

#include "platform/paths.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <string>
#else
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

namespace {

// What a file needs so that the next line starts on a line of its own; the same rule as the POSIX branch.
QByteArray line_end_needed(HANDLE file, LONGLONG size) {
    if (size == 0) return {};
    OVERLAPPED at{};
    at.Offset = DWORD((size - 1) & 0xffffffff);
    at.OffsetHigh = DWORD((size - 1) >> 32);
    char last = '\n';
    DWORD n = 0;
    if (!::ReadFile(file, &last, 1, &n, &at) || n != 1 || last == '\n') return {};
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

// A file on a disk; a pipe, a console or a device is not one, nor is a folder.
bool is_regular_file(HANDLE file) {
    if (::GetFileType(file) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The file's name is gone: removed while open (Windows keeps it until the last handle closes, with the
// deletion pending) or its folder taken away.
bool name_gone(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
           (info.DeletePending || info.NumberOfLinks == 0);
}

} // namespace

QString AppendFile::open(const QString& path) {
    close();
    path_ = path;
    // "NUL", "COM1.txt" and the like open a device in any folder; opening one can already act on it.
    if (is_windows_device_name(path)) return cannot_open_text(path);
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return cannot_open_text(path);
    // Others may read, rename or remove the file while it records, as they may on POSIX.
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool readable = file != INVALID_HANDLE_VALUE;
    if (!readable && ::GetLastError() == ERROR_ACCESS_DENIED)
        file =
            ::CreateFileW(native.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_PIPE_BUSY) return cannot_open_text(path);
        return file_error_text(errno_of_system_error(code), path);
    }
    LARGE_INTEGER size{};
    if (!is_regular_file(file) || !::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return cannot_open_text(path);
    }
    handle_ = file;
    // The bytes before are not ours to judge: they all stay, and our lines start on a line of their own.
    if (const QByteArray end = readable ? line_end_needed(file, size.QuadPart) : QByteArray(); !end.isEmpty()) {
        const QString error = write(end);
        if (!error.isEmpty()) close();
        return error;
    }
    return {};
}

bool AppendFile::is_open() const {
    return handle_ != nullptr;
}

QString AppendFile::write(const QByteArray& bytes) {
    if (!handle_) return {};
    last_start_ = -1;
    if (name_gone(handle_)) return write_error_text(ENOENT, path_);
    // The handle writes where it stands; the end is also where a failed write is taken back to.
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle_, LARGE_INTEGER{}, &end, FILE_END))
        return write_error_text(errno_of_system_error(::GetLastError()), path_);
    qsizetype written = 0;
    const int error = write_all(handle_, bytes, written);
    if (error == 0) {
        last_start_ = end.QuadPart;
        return {};
    }
    if (written > 0) truncate_to(end.QuadPart);
    return write_error_text(error, path_);
}

void AppendFile::truncate_to(qint64 size) {
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (::SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) ::SetEndOfFile(handle_);
}

void AppendFile::take_back_last_write() {
    if (!handle_ || last_start_ < 0) return;
    truncate_to(last_start_);
    last_start_ = -1;
}

QString AppendFile::close() {
    last_start_ = -1;
    if (!handle_) return {};
    const bool closed = ::CloseHandle(handle_);
    const int error = closed ? 0 : errno_of_system_error(::GetLastError());
    handle_ = nullptr;
    return closed ? QString() : write_error_text(error, path_);
}

#endif

} // namespace zel

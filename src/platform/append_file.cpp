// Appending to regular files only, without waiting in the open, and taking back a write the disk cut short.
#include "platform/append_file.h"

#include "platform/paths.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <string>
#else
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

namespace {

// As on POSIX: a torn line is at most one of our lines long.
constexpr LONGLONG kLongestTornTail = 64 * 1024;

bool read_at(HANDLE file, LONGLONG offset, char* buffer, DWORD size) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xffffffff);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD n = 0;
    return ::ReadFile(file, buffer, size, &n, &at) && n == size;
}

// Where the file should end so that it ends at a line end; the same rule as the POSIX branch.
LONGLONG whole_lines_end(HANDLE file, LONGLONG size) {
    if (size == 0) return 0;
    char block[4096];
    LONGLONG end = size;
    while (end > 0 && size - end < kLongestTornTail) {
        const LONGLONG start = std::max<LONGLONG>(0, end - LONGLONG(sizeof block));
        if (!read_at(file, start, block, DWORD(end - start))) return size; // unreadable: leave it as it is
        for (LONGLONG i = end - start - 1; i >= 0; --i)
            if (block[i] == '\n') return start + i + 1;
        end = start;
    }
    return -1;
}

// A file on a disk; a pipe, a console or a device is not one, nor is a folder.
bool is_regular_file(HANDLE file) {
    if (::GetFileType(file) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool cut_to(HANDLE file, LONGLONG end) {
    LARGE_INTEGER at{};
    at.QuadPart = end;
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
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
    if (readable) {
        const LONGLONG end = whole_lines_end(file, size.QuadPart);
        if (end >= 0 && end < size.QuadPart && !cut_to(file, end)) {
            const int error = errno_of_system_error(::GetLastError());
            ::CloseHandle(file);
            return write_error_text(error, path);
        }
        handle_ = file;
        if (end >= 0) return {};
        // Foreign bytes stay; our lines start on a line of their own.
        const QString error = write("\r\n");
        if (!error.isEmpty()) close();
        return error;
    }
    handle_ = file;
    return {};
}

bool AppendFile::is_open() const {
    return handle_ != nullptr;
}

QString AppendFile::write(const QByteArray& bytes) {
    if (!handle_) return {};
    // The handle writes where it stands; the end is also where a failed write is taken back to.
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle_, LARGE_INTEGER{}, &end, FILE_END))
        return write_error_text(errno_of_system_error(::GetLastError()), path_);
    qsizetype written = 0;
    const int error = write_all(handle_, bytes, written);
    if (error == 0) return {};
    if (written > 0) cut_to(handle_, end.QuadPart);
    return write_error_text(error, path_);
}

QString AppendFile::close() {
    if (!handle_) return {};
    const bool closed = ::CloseHandle(handle_);
    const int error = closed ? 0 : errno_of_system_error(::GetLastError());
    handle_ = nullptr;
    return closed ? QString() : write_error_text(error, path_);
}

#endif

} // namespace zel

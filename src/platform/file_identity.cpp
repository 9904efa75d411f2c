// Comparing an open file with what its name leads to now: device and inode on POSIX, volume and file index on
// Windows.
#include "platform/file_identity.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>

#include <string>
#else
#include <sys/stat.h>
#endif

namespace zel {

#ifdef Q_OS_WIN

namespace {

bool identity(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return file != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(file, &info);
}

} // namespace

bool still_named(const QFile& file) {
    if (!file.isOpen()) return false;
    if (file.handle() < 0) return true;
    BY_HANDLE_FILE_INFORMATION mine{};
    if (!identity(reinterpret_cast<HANDLE>(::_get_osfhandle(file.handle())), mine)) return true;
    const std::wstring name = QDir::toNativeSeparators(file.fileName()).toStdWString();
    // The name itself, not where a link would lead.
    HANDLE named = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION other{};
    const bool known = identity(named, other);
    if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
    return known && mine.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == other.nFileIndexHigh && mine.nFileIndexLow == other.nFileIndexLow;
}

#else

bool still_named(const QFile& file) {
    struct stat mine {};
    struct stat named {};
    return ::fstat(file.handle(), &mine) == 0 && ::lstat(QFile::encodeName(file.fileName()).constData(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

#endif

} // namespace zel

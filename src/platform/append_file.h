// A text file that takes whole blocks of lines at its end and never ends mid-line.
#pragma once
#include <QByteArray>
#include <QString>

namespace zel {

// Errors come back as the runtime's German texts; empty means success.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens path for appending, creating it empty when missing. Only a regular file is taken, and the open
    // never waits (a named pipe without a reader, a device): anything else is refused with "Kann Datei <path>
    // nicht öffnen". Bytes already in the file are never removed: a file that does not end at a line end first
    // gets CR LF, so the first line written starts on a line of its own.
    QString open(const QString& path);
    bool is_open() const;
    const QString& path() const { return path_; }
    // Every byte goes to the operating system, or none: a write the disk takes only in part is cut back off,
    // and the write-error text comes back. A file whose name is gone (link count 0) takes nothing: that is a
    // write failure too.
    QString write(const QByteArray& bytes);
    // Takes the last successful write back off the file, for a block that must reach several files or none.
    void take_back_last_write();
    QString close();

private:
    QString path_;
    qint64 last_start_ = -1; // where the last successful write began; -1 when there is none to take back
#ifdef Q_OS_WIN
    void* handle_ = nullptr; // a HANDLE, null while closed
#else
    int fd_ = -1;
#endif
    void truncate_to(qint64 size);
};

} // namespace zel

// The one way the recorder reads a file: regular files only, opened without waiting, with a size bound.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QFile;

namespace zel {

// Bounds for the kinds of file the recorder reads. Each is far above what a real file of that kind holds; they
// only keep a huge or endless file from filling the memory.
struct ReadLimits {
    static constexpr qint64 settings_bytes = 4 * 1024 * 1024; // ini files: zel08.ini, *.VAL, language files
    static constexpr qint64 state_bytes = 1024 * 1024;        // vmw.vmc
    static constexpr qint64 list_bytes = 4 * 1024 * 1024;     // PRUEFER.TXT and other line lists
};

// Why a read gave nothing; a caller that treats every failure as a missing file can ignore it.
enum class ReadFailure { None, Missing, NotRegular, TooLarge, Unreadable };

// Opens path for reading when it is a regular file (a link to one counts). The type is checked on the open
// descriptor, and the open itself never waits: a named pipe without a writer, a terminal or a device is
// refused instead of holding the caller. On success file is open for reading and closes its descriptor itself.
bool open_regular_file(QFile& file, const QString& path, ReadFailure* why = nullptr);

// The whole file, or nullopt when it is no readable regular file or holds more than max_bytes (read with that
// bound too, so a file that grows meanwhile cannot make it read more).
std::optional<QByteArray> read_file_bytes(const QString& path, qint64 max_bytes, ReadFailure* why = nullptr);

// At most the first max_bytes of a file that may be longer; nullopt as above for no readable regular file.
std::optional<QByteArray> read_file_start(const QString& path, qint64 max_bytes, ReadFailure* why = nullptr);

} // namespace zel

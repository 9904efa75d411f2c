// 8-bit text files with CR LF line ends and the safe replacement of a file.
#pragma once
#include "platform/file_reader.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zel {

// 8-bit text files: Windows-1252 with CR LF line ends, as the other tools at the bench expect.

// How a file's bytes become text. Files a person edits by hand (the inspector list, the language files) may come
// from a Linux editor in UTF-8; they are read as UTF-8 when marked so or valid UTF-8 with non-ASCII characters.
enum class TextDecoding { Cp1252, Utf8OrCp1252 };

// Joins lines with CR LF after each one.
QByteArray encode_lines(const QStringList& lines);
// Splits at LF, dropping one CR before it; a last line without line end counts.
QStringList decode_lines(QByteArrayView bytes, TextDecoding decoding = TextDecoding::Cp1252);

// Reads a whole regular file of at most max_bytes; nullopt when it cannot be read as one.
std::optional<QStringList> read_text_lines(const QString& path, qint64 max_bytes = ReadLimits::list_bytes,
                                           TextDecoding decoding = TextDecoding::Cp1252);

// Writes through a temporary file beside the target that replaces it only once every byte has reached the
// disk; on any failure the old file keeps its bytes and the temporary file is removed. Returns an empty text
// on success, else the runtime's German error text ("Dateizugriff verweigert", "Ungültiger Dateiname", each
// with the path on a line below, or "Kann Datei <path> nicht erstellen").
QString write_file_atomic(const QString& path, const QByteArray& bytes);
// Removes the temporary files that write_file_atomic leaves beside path when the process dies inside a save:
// only plain files of this user named exactly as it names them, only in path's folder.
void remove_temp_leftovers(const QString& path);
// The runtime's German error texts, the same wherever a file fails.
QString cannot_create_text(const QString& file); // "Kann Datei <file> nicht erstellen"
QString cannot_open_text(const QString& file);   // "Kann Datei <file> nicht öffnen"
QString access_denied_text(const QString& file); // "Dateizugriff verweigert" and the file on a line below
QString invalid_name_text(const QString& file);  // "Ungültiger Dateiname" and the file on a line below
// The runtime's text for the system error number `error` (errno) met on the file at path.
QString file_error_text(int error, const QString& path);
// A file that exists and is open but does not take the data (a full disk, a file-size limit, an I/O error):
// "Fehler beim Schreiben der Datei <file>" and, on a line below, the system's reason in German.
QString write_error_text(int error, const QString& file);

// An open file as the system hands it out: a descriptor on POSIX, a HANDLE on Windows.
#ifdef Q_OS_WIN
using FileHandle = void*;
// The errno value that stands for a Windows error code (GetLastError), so that one set of texts serves both.
int errno_of_system_error(unsigned long code);
#else
using FileHandle = int;
#endif
// Writes all of bytes to file, going on after interruptions: 0 when all got out, else the reason as an errno
// value (ENOSPC for a write that took nothing without one); written tells how much got out before it stopped.
int write_all(FileHandle file, QByteArrayView bytes, qsizetype& written);
QString write_text_lines(const QString& path, const QStringList& lines);

} // namespace zel

// Saved recordings: the chart bitmap, the text file with inspector, batch and comment, one sample file per channel.
#pragma once
#include "platform/per_channel.h"
#include "platform/textfile.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace zel {

// Limits on what a load takes from files that were not written by the recorder, so that a damaged or foreign
// file can neither exhaust memory nor freeze the window. A saved set stays far below every one of them.
struct LoadLimits {
    // Bitmaps: per side and in all. The chart is 671 x 391.
    static constexpr int max_bitmap_side = 16384;
    static constexpr qint64 max_bitmap_pixels = 16 * 1024 * 1024;
    // Comment lines after the inspector and batch lines, and characters per comment line: the dialog that holds
    // them lays out each line whole, and one of a megabyte takes it seconds.
    static constexpr int max_comment_lines = 1000;
    static constexpr int max_comment_chars = 1000;
    // Sample files: lines and bytes.
    static constexpr int max_sample_lines = 1'000'000;
    static constexpr qint64 max_sample_bytes = 16 * 1024 * 1024;
};

inline const QString kSaveFilter = QStringLiteral("Bitmap Dateien (*.bmp)");
inline const QString kSaveDefaultName = QStringLiteral("zel08.bmp");
// Both spellings: the file dialog matches case on POSIX, and the recorder itself saves ".bmp".
inline const QString kOpenFilter = QStringLiteral("Bitmap-Dateien (*.BMP *.bmp)");
inline const QString kOpenDefaultName = QStringLiteral("ZEL08.BMP");

inline const QString kInvalidBitmapText = QStringLiteral("Bitmap ist ungültig");

// The chosen file name with ".bmp" appended when its last part has no extension, as the save dialog's default
// extension does.
QString with_bitmap_extension(const QString& file_name);
// The name shared by a set's files: the chosen name without its last four characters when it is longer than five.
QString recording_base_name(const QString& file_name);
QString sample_file_name(const QString& base, int channel);

// The comment lines the text-input dialog starts with when a set is saved or a report printed. Without a load
// since "Löschen" only the inspector and batch lines; after a load the two lines go above the loaded comment
// unless its first line already names the inspector.
QStringList prepare_comment_lines(const QStringList& current, bool comment_loaded, const QString& inspector,
                                  const QString& batch);

// Each writer replaces its file only once the new content is complete, so a failed write leaves the file as it
// was. Empty on success, else the error text naming the file.
QString save_chart_bitmap(const QImage& chart, const QString& file);
QString save_comment_file(const QString& base, const QStringList& lines);
// Channels whose box is ticked and whose history holds an entry; the first failure stops, earlier files stay.
QString save_sample_files(const QString& base, const PerChannel<QStringList>& histories,
                          const PerChannel<bool>& ticked);

// Everything a load restores, read and checked before any of it is applied.
struct LoadedRecording {
    QImage picture; // the scratch picture the chart is copied from
    QString base;
    struct Text {
        QString inspector; // characters 9 to 38 of line 1
        QString batch;     // characters 9 to 38 of line 2
        QStringList comment_lines;
    };
    std::optional<Text> text;                         // absent without a ".txt" file
    PerChannel<std::optional<QStringList>> samples{}; // absent without a ".D" file
};

struct LoadResult {
    std::optional<LoadedRecording> set;
    QString error; // set when nothing may be restored
};

// A Windows bitmap checked against its own header first: a size it cannot hold, a pixel count beyond the limits
// or a file shorter than its pixel rows make it invalid before any pixel is decoded. Empty on success.
QString read_bitmap(const QString& file, QImage& picture);
// The bitmap, then base + ".txt" and base + ".D1" ... ".D8" where they exist, each found whatever its case.
// A text or sample file beyond the limits refuses the whole set with a text that names the file and the limit.
LoadResult read_recording(const QString& bitmap_file);
QString too_many_lines_text(const QString& file, qint64 limit); // "Datei <file> wird nicht geladen: mehr als ..."
QString too_long_line_text(const QString& file, qint64 limit);
QString too_large_text(const QString& file, qint64 limit); // limit in bytes, shown in MiB
LoadedRecording::Text parse_comment_file(const QStringList& lines);

// Copies the loaded picture onto the chart from (1, 1) to its far corner, pixel for pixel; the top row and left
// column keep what they showed, and any part the picture does not cover turns white.
void copy_loaded_picture(QImage& chart, const QImage& picture);

} // namespace zel

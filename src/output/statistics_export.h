// Statistics export: the export directory, the characteristic table and the NPA/TRF writers.
#pragma once
#include "platform/per_channel.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <optional>

namespace zel {

class Clock;

inline constexpr int kExportDecimals = 3;
inline constexpr int kExportNameWidth = 20;
inline constexpr int kExportDirectoryLength = 100;

struct Characteristic {
    QString name;
    double nominal = 0.0;
    double upper_tolerance = 0.0;
    double lower_tolerance = 0.0;
};

struct ExportState {
    // A plain prefix: directory + base name + extension, so a directory ends in a backslash.
    QString export_directory = QStringLiteral("ascii\\");
    QString part_name;
    PerChannel<Characteristic> characteristics;
    QString inspector_copy; // exactly 20 characters
    QString batch_copy;     // at most 5 characters
    QString npa_base_name;
    QString trf_base_name;
    int minute_counter = 0;
    int export_count = 0;
};

// What one export reads from the main window.
struct ExportInput {
    QString inspector;
    QString batch;
    PerChannel<bool> ticked{false};
    PerChannel<QString> display;
    int characteristic_count = 0; // N: the characteristic lines cover entries 1..N
};

// First line of "asc_pfad.cfg" (found whatever its case), at most 100 characters as written; nullopt when
// the file cannot be read.
std::optional<QString> read_export_directory_file();

// Names from the channel captions (cut to 20), one nominal value and tolerance pair for all from UT and OT;
// the part name becomes ZEL08.
void fill_characteristics(ExportState& state, const PerChannel<QString>& names, double ut, double ot);

// --- file contents ---
QString export_number(double value);        // three decimals, a point, no blanks
QString export_field(const QString& text);  // padded with blanks or cut to exactly 20 characters
QString export_stamp(const QDateTime& now); // dd:mm:yy:hh:nn
QByteArray npa_bytes(const QString& part_name, const PerChannel<Characteristic>& table, int count,
                     const QDateTime& now);
QByteArray trf_header_bytes(const QString& part_name, const QString& inspector, const QString& batch,
                            const QDateTime& now);
QByteArray trf_value_bytes(const QString& characteristic_name, double value);
// A display text as exported: commas become points, blanks go; anything that is not a number gives 0.
double export_value(const QString& display_text);

// --- files ---
// The two files of one export, open from their creation until the export ends.
struct ExportPair {
    QFile npa;
    QFile trf;
};

// The folder an export directory names, absolute, for messages: the part after its last separator is a prefix
// of the file names, not a folder.
QString export_folder(const QString& directory);

// The writers return an empty text on success, else the runtime's error text.
// Creates both files under one time code: that of now, or of the first later second whose NPA and TRF names
// are both free. Each is created exclusively: an existing file or link is never overwritten, appended to or
// followed. Sets both base names.
QString create_export_files(ExportState& state, const QDateTime& now, ExportPair& files);
// Each writes through the descriptor that created its file; the date line carries the time of writing.
QString write_npa_file(ExportState& state, ExportPair& files, int count, const Clock& clock);
QString write_trf_header(ExportState& state, ExportPair& files, const Clock& clock);
QString append_trf_value(const ExportState& state, ExportPair& files, int channel, double value);

// The minute tick: true when this tick is due to export (the counter then starts again).
bool export_tick_due(ExportState& state, int export_period);
// One export: copies of inspector and batch, the NPA file, the TRF header and one value block per ticked
// channel. On success the export count goes up; on failure it stops there and returns the error text with
// the folder it tried below it.
QString run_export(ExportState& state, const ExportInput& input, const Clock& clock);

} // namespace zel

// Statistics export: the export directory, the characteristic table and the NPA/TRF writers.
#include "output/statistics_export.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/file_identity.h"
#include "platform/file_reader.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/textutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace zel {
namespace {

// The time code repeats within a minute, so a day of seconds always holds a free name in practice.
constexpr int kNameSearchSeconds = 24 * 60 * 60;

QString two_digits(int n) {
    return QString::number(n % 100).rightJustified(2, u'0');
}

// The directory prefix as a native path whose folders are found whatever their case; the part after the
// last separator stays a prefix of the file names.
QString native_prefix(const QString& directory) {
    const QString p = native_path(directory);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0) return p;
    QString folder = p.left(slash + 1);
    if (!QFileInfo::exists(folder)) folder = resolve_path(folder);
    return folder + p.mid(slash + 1);
}

QString write_all(QFile& file, const QByteArray& bytes) {
    errno = 0;
    if (file.write(bytes) == bytes.size()) return {};
    return file_error_text(errno, file.fileName());
}

bool taken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Creates path only when no file and no link has that name yet. EEXIST means someone was quicker.
bool create_new(QFile& file, const QString& path, int& error) {
    file.setFileName(path);
    errno = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) return true;
    error = errno;
    if (taken(path)) error = EEXIST;
    return false;
}

// Removes the file just created under path, unless the name no longer leads to it.
void remove_own(QFile& file) {
    const bool same = still_named(file);
    file.close();
    if (same) QFile::remove(file.fileName());
}

} // namespace

QString export_folder(const QString& directory) {
    const QString prefix = native_prefix(directory);
    QString folder = QDir::current().absoluteFilePath(prefix.left(prefix.lastIndexOf(u'/') + 1));
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString create_export_files(ExportState& state, const QDateTime& now, ExportPair& files) {
    const QString prefix = native_prefix(state.export_directory);
    for (int k = 0; k < kNameSearchSeconds; ++k) {
        const QString name = time_code(now.addSecs(k));
        const QString npa = prefix + name + QStringLiteral(".NPA");
        const QString trf = prefix + name + QStringLiteral(".TRF");
        // No look before: the exclusive create is the check, so a name that appears meanwhile is never opened.
        int error = 0;
        if (!create_new(files.npa, npa, error)) {
            if (error == EEXIST) continue;
            return file_error_text(error, npa);
        }
        if (!create_new(files.trf, trf, error)) {
            // The pair shares one name or neither file is kept; the NPA file is still empty.
            remove_own(files.npa);
            if (error == EEXIST) continue;
            return file_error_text(error, trf);
        }
        state.npa_base_name = name;
        state.trf_base_name = name;
        return {};
    }
    return cannot_create_text(prefix + time_code(now) + QStringLiteral(".NPA"));
}

std::optional<QString> read_export_directory_file() {
    auto start = read_file_start(resolve_path(QStringLiteral("asc_pfad.cfg")), kExportDirectoryLength);
    if (!start) return std::nullopt;
    QByteArray& line = *start;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) line.truncate(end);
    const qsizetype cr = line.indexOf('\r');
    if (cr >= 0) line.truncate(cr);
    return from_cp1252(line);
}

void fill_characteristics(ExportState& state, const PerChannel<QString>& names, double ut, double ot) {
    const double nominal = (ut + ot) * 0.5;
    for (int i = 1; i <= kChannels; ++i) {
        Characteristic& c = state.characteristics[i];
        c.name = names[i].left(kExportNameWidth);
        c.nominal = nominal;
        c.upper_tolerance = ot - nominal;
        c.lower_tolerance = nominal - ut;
    }
    state.part_name = QStringLiteral("ZEL08");
}

QString export_number(double value) {
    return format_number(0, kExportDecimals, value);
}

QString export_field(const QString& text) {
    return pad_right(single_line_text(text).left(kExportNameWidth), kExportNameWidth);
}

QString export_stamp(const QDateTime& now) {
    const QDate d = now.date();
    const QTime t = now.time();
    return two_digits(d.day()) + u':' + two_digits(d.month()) + u':' + two_digits(d.year()) + u':' +
           two_digits(t.hour()) + u':' + two_digits(t.minute());
}

QByteArray npa_bytes(const QString& part_name, const PerChannel<Characteristic>& table, int count,
                     const QDateTime& now) {
    QStringList lines;
    lines.append(u'@' + export_field(part_name) + QStringLiteral(",VS= 1,LL=8,CD=") + export_stamp(now) +
                 QStringLiteral(",CX= 3, CY= 3,WC= 0,NP= 0"));
    for (int i = 1; i <= std::clamp(count, 0, kChannels); ++i) {
        const Characteristic& c = table[i];
        lines.append(u'=' + export_field(c.name) + u',' + export_number(c.nominal) + u',' +
                     export_number(c.upper_tolerance) + u',' + export_number(c.lower_tolerance) +
                     QStringLiteral(",    ,") + QString::number(kExportDecimals) + QStringLiteral(",1,LE=1"));
    }
    return encode_lines(lines);
}

QByteArray trf_header_bytes(const QString& part_name, const QString& inspector, const QString& batch,
                            const QDateTime& now) {
    return encode_lines({u'$' + export_field(part_name), u'&' + export_stamp(now), u'/' + export_field(inspector),
                         u'%' + batch.left(5)});
}

QByteArray trf_value_bytes(const QString& characteristic_name, double value) {
    return encode_lines({u'*' + export_field(characteristic_name), export_number(value)});
}

double export_value(const QString& display_text) {
    return text_to_real(clean_number_text(display_text)).value_or(0.0);
}

QString write_npa_file(ExportState& state, ExportPair& files, int count, const Clock& clock) {
    state.part_name = export_field(state.part_name);
    return write_all(files.npa, npa_bytes(state.part_name, state.characteristics, count, clock.now()));
}

QString write_trf_header(ExportState& state, ExportPair& files, const Clock& clock) {
    state.part_name = export_field(state.part_name);
    return write_all(files.trf, trf_header_bytes(state.part_name, state.inspector_copy, state.batch_copy, clock.now()));
}

QString append_trf_value(const ExportState& state, ExportPair& files, int channel, double value) {
    // Only ever the file this export created, through the descriptor that created it: a name that was
    // removed or replaced since leads nowhere else.
    if (!files.trf.isOpen()) return cannot_open_text(files.trf.fileName());
    return write_all(files.trf, trf_value_bytes(state.characteristics[channel].name, value));
}

bool export_tick_due(ExportState& state, int export_period) {
    ++state.minute_counter;
    if (state.minute_counter < export_period) return false;
    state.minute_counter = 0;
    return true;
}

QString run_export(ExportState& state, const ExportInput& input, const Clock& clock) {
    state.inspector_copy = (single_line_text(input.inspector) + QString(23, u' ')).left(kExportNameWidth);
    state.batch_copy = single_line_text(input.batch).left(5);
    ExportPair files;
    QString error = create_export_files(state, clock.now(), files);
    if (error.isEmpty()) error = write_npa_file(state, files, input.characteristic_count, clock);
    if (error.isEmpty()) {
        // A TRF file that never got its header leaves no pair behind it.
        error = write_trf_header(state, files, clock);
        if (!error.isEmpty() && files.trf.size() == 0) remove_own(files.trf);
    } else if (files.trf.isOpen()) {
        remove_own(files.trf);
    }
    for (int i = 1; i <= kChannels && error.isEmpty(); ++i)
        if (input.ticked[i]) error = append_trf_value(state, files, i, export_value(input.display[i]));
    if (!error.isEmpty()) {
        // The runtime's text alone does not tell the operator which folder was meant.
        return error + QStringLiteral("\n\nExportverzeichnis: ") + export_folder(state.export_directory);
    }
    ++state.export_count;
    return {};
}

} // namespace zel

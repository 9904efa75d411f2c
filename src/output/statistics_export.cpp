// Statistics export: the export directory, the characteristic table and the NPA/TRF writers.
#include "output/statistics_export.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/textutil.h"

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

// Creates a new file named by the time code of now or of the first later second that is free. A file that
// appears between the check and the creation only moves the name on.
QString create_fresh(const QString& directory, const QString& extension, const QDateTime& now, QFile& file,
                     QString& base_name) {
    const QString prefix = native_prefix(directory);
    for (int k = 0; k < kNameSearchSeconds; ++k) {
        const QString name = time_code(now.addSecs(k));
        const QString path = prefix + name + extension;
        if (QFileInfo(path).exists()) continue;
        file.setFileName(path);
        errno = 0;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            base_name = name;
            return {};
        }
        const int error = errno;
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink()) return file_error_text(error, path);
    }
    return cannot_create_text(prefix + time_code(now) + extension);
}

} // namespace

std::optional<QString> read_export_directory_file() {
    QFile file(resolve_path(QStringLiteral("asc_pfad.cfg")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray line = file.read(kExportDirectoryLength);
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
    return pad_right(text.left(kExportNameWidth), kExportNameWidth);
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

QString export_path(const QString& directory, const QString& base_name, const QString& extension) {
    return native_prefix(directory) + base_name + extension;
}

QString write_npa_file(ExportState& state, int count, const Clock& clock) {
    state.part_name = export_field(state.part_name);
    const QDateTime now = clock.now();
    QFile file;
    if (QString error = create_fresh(state.export_directory, QStringLiteral(".NPA"), now, file, state.npa_base_name);
        !error.isEmpty())
        return error;
    return write_all(file, npa_bytes(state.part_name, state.characteristics, count, now));
}

QString write_trf_header(ExportState& state, const Clock& clock) {
    state.part_name = export_field(state.part_name);
    const QDateTime now = clock.now();
    QFile file;
    if (QString error = create_fresh(state.export_directory, QStringLiteral(".TRF"), now, file, state.trf_base_name);
        !error.isEmpty())
        return error;
    return write_all(file, trf_header_bytes(state.part_name, state.inspector_copy, state.batch_copy, now));
}

QString append_trf_value(const ExportState& state, int channel, double value) {
    // Only ever the file this export created: a missing one is not made anew.
    QFile file(export_path(state.export_directory, state.trf_base_name, QStringLiteral(".TRF")));
    if (state.trf_base_name.isEmpty() ||
        !file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        return cannot_open_text(file.fileName());
    return write_all(file, trf_value_bytes(state.characteristics[channel].name, value));
}

bool export_tick_due(ExportState& state, int export_period) {
    ++state.minute_counter;
    if (state.minute_counter < export_period) return false;
    state.minute_counter = 0;
    return true;
}

QString run_export(ExportState& state, const ExportInput& input, const Clock& clock) {
    state.inspector_copy = (input.inspector + QString(23, u' ')).left(kExportNameWidth);
    state.batch_copy = input.batch.left(5);
    if (QString error = write_npa_file(state, input.characteristic_count, clock); !error.isEmpty()) return error;
    if (QString error = write_trf_header(state, clock); !error.isEmpty()) return error;
    for (int i = 1; i <= kChannels; ++i) {
        if (!input.ticked[i]) continue;
        if (QString error = append_trf_value(state, i, export_value(input.display[i])); !error.isEmpty()) return error;
    }
    ++state.export_count;
    return {};
}

} // namespace zel

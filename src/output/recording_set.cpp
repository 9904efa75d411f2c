// Saved recordings: writing and reading the bitmap, text and sample files of a set, and the comment-line rules.
#include "output/recording_set.h"

#include "platform/file_reader.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "ui/textutil.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <cstdlib>

namespace zel {
namespace {

const QString kInspectorPrefix = QStringLiteral("Prüfer: ");
const QString kBatchPrefix = QStringLiteral("Charge: ");
constexpr qsizetype kPrefixLength = 8;
constexpr qsizetype kFieldLength = 30;

// The whole of a sample file, or the text that refuses it: more bytes or lines than a load takes.
std::optional<QByteArray> read_sample_file(const QString& path, QString& refused) {
    ReadFailure why = ReadFailure::None;
    auto bytes = read_file_bytes(path, LoadLimits::max_sample_bytes, &why);
    if (why == ReadFailure::TooLarge) {
        refused = too_large_text(path, LoadLimits::max_sample_bytes);
        return QByteArray();
    }
    if (!bytes) return std::nullopt;
    const qsizetype lines = bytes->count('\n') + (!bytes->isEmpty() && !bytes->endsWith('\n') ? 1 : 0);
    if (lines > LoadLimits::max_sample_lines) refused = too_many_lines_text(path, LoadLimits::max_sample_lines);
    return bytes;
}

// The text file's lines; the inspector and batch lines may be of any length (only a part of each is used),
// the comment lines must stay within the limits or the file is refused. nullopt when it cannot be opened.
std::optional<QStringList> read_comment_file(const QString& path, QString& refused) {
    QFile f;
    if (!open_regular_file(f, path)) return std::nullopt;
    QByteArray bytes;
    for (qsizetype n = 0; !f.atEnd(); ++n) {
        if (n == 2 + LoadLimits::max_comment_lines) {
            refused = too_many_lines_text(path, LoadLimits::max_comment_lines);
            return QStringList();
        }
        const qint64 max_line_bytes = LoadLimits::max_comment_chars;
        QByteArray line = f.readLine(max_line_bytes + 3); // room for CR LF and the terminating zero
        if (line.endsWith('\n'))
            line.chop(line.endsWith("\r\n") ? 2 : 1);
        else if (!f.atEnd()) {
            if (n >= 2) {
                refused = too_long_line_text(path, LoadLimits::max_comment_chars);
                return QStringList();
            }
            // The rest of a long inspector or batch line is skipped unread into memory.
            while (!f.atEnd() && !f.readLine(64 * 1024).endsWith('\n')) {
            }
        }
        if (n >= 2 && line.size() > max_line_bytes) {
            refused = too_long_line_text(path, LoadLimits::max_comment_chars);
            return QStringList();
        }
        bytes += line.left(max_line_bytes);
        bytes += '\n';
    }
    return decode_lines(bytes);
}

quint16 le16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 le32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

// Checks what the header promises against the limits and the file's length before anything is decoded.
bool bitmap_header_fits(QFile& f) {
    const QByteArray head = f.peek(54);
    if (head.size() < 26 || !head.startsWith("BM")) return false;
    const char* h = head.constData();
    const quint32 pixel_offset = le32(h + 10);
    const quint32 info_size = le32(h + 14);
    qint64 width = 0;
    qint64 height = 0;
    int bits = 0;
    quint32 compression = 0;
    if (info_size == 12) { // the old OS/2 header with 16-bit sizes
        width = le16(h + 18);
        height = le16(h + 20);
        bits = le16(h + 24);
    } else if (info_size >= 40 && head.size() >= 34) {
        width = static_cast<qint32>(le32(h + 18));
        height = static_cast<qint32>(le32(h + 22));
        bits = le16(h + 28);
        compression = le32(h + 30);
    } else {
        return false;
    }
    height = std::abs(height); // negative: rows stored top-down
    if (width < 1 || height < 1 || width > LoadLimits::max_bitmap_side || height > LoadLimits::max_bitmap_side ||
        width * height > LoadLimits::max_bitmap_pixels)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    constexpr quint32 kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
    if (compression == kRle8 || compression == kRle4) return pixel_offset < f.size();
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) return false;
    // Uncompressed rows are padded to four bytes; a short file would decode its missing rows as black.
    const qint64 row_bytes = (width * bits + 31) / 32 * 4;
    return qint64(pixel_offset) + row_bytes * height <= f.size();
}

} // namespace

QString with_bitmap_extension(const QString& file_name) {
    if (file_name.isEmpty() || !QFileInfo(native_path(file_name)).suffix().isEmpty()) return file_name;
    return file_name + QStringLiteral(".bmp");
}

QString recording_base_name(const QString& file_name) {
    return file_name.size() > 5 ? file_name.chopped(4) : file_name;
}

QString sample_file_name(const QString& base, int channel) {
    return base + QStringLiteral(".D") + QString::number(channel);
}

QStringList prepare_comment_lines(const QStringList& current, bool comment_loaded, const QString& inspector_field,
                                  const QString& batch_field) {
    // The comment lines may hold what they like; the two field lines stay one line each.
    const QString inspector = single_line_text(inspector_field);
    const QString batch = single_line_text(batch_field);
    if (!comment_loaded) return {kInspectorPrefix + inspector, kBatchPrefix + batch};
    if (current.value(0).contains(QStringLiteral("Prüfer"))) return current;
    QStringList lines = current;
    lines.insert(0, kBatchPrefix + batch);
    lines.insert(0, kInspectorPrefix + inspector);
    return lines;
}

QString save_chart_bitmap(const QImage& chart, const QString& file) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!chart.save(&buffer, "BMP") || !write_file_atomic(native_path(file), bytes).isEmpty())
        return cannot_create_text(file);
    return {};
}

QString save_comment_file(const QString& base, const QStringList& lines) {
    const QString name = base + QStringLiteral(".txt");
    if (!write_text_lines(native_path(name), lines).isEmpty()) return cannot_create_text(name);
    return {};
}

QString save_sample_files(const QString& base, const PerChannel<QStringList>& histories,
                          const PerChannel<bool>& ticked) {
    for (int c = 1; c <= kChannels; ++c) {
        if (!ticked[c] || histories[c].isEmpty()) continue;
        const QString name = sample_file_name(base, c);
        if (!write_text_lines(native_path(name), histories[c]).isEmpty()) return cannot_create_text(name);
    }
    return {};
}

QString read_bitmap(const QString& file, QImage& picture) {
    QFile f;
    if (!open_regular_file(f, resolve_path(file))) return cannot_open_text(file);
    if (!bitmap_header_fits(f)) return kInvalidBitmapText;
    QImageReader reader(&f, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) return kInvalidBitmapText;
    picture = std::move(image);
    return {};
}

QString too_many_lines_text(const QString& file, qint64 limit) {
    return QStringLiteral("Datei %1 wird nicht geladen: mehr als %2 Zeilen").arg(file).arg(limit);
}

QString too_long_line_text(const QString& file, qint64 limit) {
    return QStringLiteral("Datei %1 wird nicht geladen: Zeile mit mehr als %2 Zeichen").arg(file).arg(limit);
}

QString too_large_text(const QString& file, qint64 limit) {
    return QStringLiteral("Datei %1 wird nicht geladen: größer als %2 MiB").arg(file).arg(limit / (1024 * 1024));
}

LoadedRecording::Text parse_comment_file(const QStringList& lines) {
    LoadedRecording::Text text;
    text.inspector = lines.value(0).mid(kPrefixLength, kFieldLength);
    text.batch = lines.value(1).mid(kPrefixLength, kFieldLength);
    const qsizetype end = std::min<qsizetype>(lines.size(), 2 + LoadLimits::max_comment_lines);
    for (qsizetype i = 2; i < end; ++i)
        text.comment_lines.append(lines[i].left(LoadLimits::max_comment_chars));
    return text;
}

LoadResult read_recording(const QString& bitmap_file) {
    LoadResult result;
    LoadedRecording set;
    result.error = read_bitmap(bitmap_file, set.picture);
    if (!result.error.isEmpty()) return result;
    set.base = recording_base_name(bitmap_file);

    // A file that exists but cannot be read stops the load: restoring the rest would mix two sets.
    const QString text_name = set.base + QStringLiteral(".txt");
    const QString text_path = resolve_path(text_name);
    // A file beyond the limits refuses the whole set: loading it cut would lose the rest for good at the next
    // save.
    if (QFileInfo(text_path).isFile()) {
        const auto lines = read_comment_file(text_path, result.error);
        if (!lines) result.error = cannot_open_text(text_name);
        if (!result.error.isEmpty()) return result;
        set.text = parse_comment_file(*lines);
    }
    for (int c = 1; c <= kChannels; ++c) {
        const QString name = sample_file_name(set.base, c);
        const QString path = resolve_path(name);
        if (!QFileInfo(path).isFile()) continue;
        const auto bytes = read_sample_file(path, result.error);
        if (!bytes) result.error = cannot_open_text(name);
        if (!result.error.isEmpty()) return result;
        set.samples[c] = decode_lines(*bytes);
    }
    result.set = std::move(set);
    return result;
}

void copy_loaded_picture(QImage& chart, const QImage& picture) {
    const QRect area(1, 1, chart.width() - 1, chart.height() - 1);
    const QRect covered = area.intersected(picture.rect());
    QPainter p(&chart);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (covered != area) p.fillRect(area, Qt::white);
    if (!covered.isEmpty()) p.drawImage(covered.topLeft(), picture, covered);
}

} // namespace zel

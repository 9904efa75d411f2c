// Saved recordings: writing and reading the bitmap, text and sample files of a set, and the comment-line rules.
#include "output/recording_set.h"

#include "platform/paths.h"
#include "platform/textfile.h"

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

// Reads at most max_bytes and max_lines whole lines; nullopt when the file cannot be opened.
std::optional<QByteArray> read_capped(const QString& path, qint64 max_bytes, qsizetype max_lines) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.read(max_bytes + 1);
    if (bytes.size() > max_bytes) {
        // A line cut by the limit is left out rather than restored in part.
        bytes.truncate(max_bytes);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    }
    qsizetype pos = 0;
    for (qsizetype n = 0; n < max_lines; ++n) {
        pos = bytes.indexOf('\n', pos);
        if (pos < 0) return bytes;
        ++pos;
    }
    bytes.truncate(pos);
    return bytes;
}

// Reads at most max_lines lines and keeps at most max_line_bytes of each; the rest of a longer line is skipped
// unread into memory. nullopt when the file cannot be opened.
std::optional<QStringList> read_lines_cut(const QString& path, qsizetype max_lines, qint64 max_line_bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes;
    for (qsizetype n = 0; n < max_lines && !f.atEnd(); ++n) {
        QByteArray line = f.readLine(max_line_bytes + 2); // room for CR LF
        if (!line.endsWith('\n')) {
            while (!f.atEnd() && !f.readLine(64 * 1024).endsWith('\n')) {
            }
            line.truncate(max_line_bytes);
            line += '\n';
        }
        bytes += line;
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

QStringList prepare_comment_lines(const QStringList& current, bool comment_loaded, const QString& inspector,
                                  const QString& batch) {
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
    QFile f(resolve_path(file));
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) return cannot_open_text(file);
    if (!bitmap_header_fits(f)) return kInvalidBitmapText;
    QImageReader reader(&f, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull()) return kInvalidBitmapText;
    picture = std::move(image);
    return {};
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
    if (QFileInfo(text_path).isFile()) {
        const auto lines = read_lines_cut(text_path, 2 + LoadLimits::max_comment_lines, LoadLimits::max_comment_chars);
        if (!lines) {
            result.error = cannot_open_text(text_name);
            return result;
        }
        set.text = parse_comment_file(*lines);
    }
    for (int c = 1; c <= kChannels; ++c) {
        const QString name = sample_file_name(set.base, c);
        const QString path = resolve_path(name);
        if (!QFileInfo(path).isFile()) continue;
        const auto bytes = read_capped(path, LoadLimits::max_sample_bytes, LoadLimits::max_sample_lines);
        if (!bytes) {
            result.error = cannot_open_text(name);
            return result;
        }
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

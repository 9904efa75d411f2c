#include "platform/textfile.h"

#include "platform/cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zel {

QByteArray encode_lines(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        out += to_cp1252(line);
        out += "\r\n";
    }
    return out;
}

QStringList decode_lines(QByteArrayView bytes) {
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const bool last = end < 0;
        if (last) end = bytes.size();
        qsizetype len = end - start;
        if (!last && len > 0 && bytes[end - 1] == '\r') --len;
        lines.append(from_cp1252(bytes.sliced(start, len)));
        start = end + 1;
    }
    return lines;
}

std::optional<QStringList> read_text_lines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return decode_lines(f.readAll());
}

QString write_file_atomic(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return QFileInfo(path).dir().exists() ? QStringLiteral("Dateizugriff verweigert")
                                              : QStringLiteral("Ungültiger Dateiname");
    }
    if (f.write(bytes) != bytes.size() || !f.commit()) return QStringLiteral("Dateizugriff verweigert");
    return {};
}

QString write_text_lines(const QString& path, const QStringList& lines) {
    return write_file_atomic(path, encode_lines(lines));
}

} // namespace zel

// The per-channel recording files.
#include "acquisition/recording_files.h"

#include "platform/paths.h"
#include "platform/textfile.h"

#include <QFile>

namespace zel {

RecordingFiles::RecordingFiles() = default;
RecordingFiles::~RecordingFiles() = default;

QString RecordingFiles::open(int channel, const QString& path) {
    close(channel);
    failed_[channel] = false;
    if (!QFile::exists(path)) {
        QFile created(path);
        if (!created.open(QIODevice::WriteOnly)) return open_error_text(path);
        created.close();
    }
    // Unbuffered: each write is one system call, nothing waits in a buffer of ours.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return open_error_text(path);
    files_[channel] = std::move(file);
    return {};
}

bool RecordingFiles::is_open(int channel) const {
    return files_[channel] != nullptr;
}

QString RecordingFiles::write_lines(int channel, const QStringList& lines) {
    QFile* f = files_[channel].get();
    if (!f || failed_[channel]) return {};
    const QByteArray bytes = encode_lines(lines);
    if (f->write(bytes) != bytes.size()) {
        failed_[channel] = true;
        return write_error_text();
    }
    return {};
}

QString RecordingFiles::close(int channel) {
    std::unique_ptr<QFile> f = std::move(files_[channel]);
    if (!f) return {};
    f->close();
    return f->error() == QFileDevice::NoError || failed_[channel] ? QString() : write_error_text();
}

QString recording_file_name(const QString& file_path, const QString& base_name, int channel, const QString& extension) {
    return resolve_path(file_path + base_name + QString::number(channel) + extension);
}

} // namespace zel

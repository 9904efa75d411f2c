// The per-channel recording files.
#include "acquisition/recording_files.h"

#include "platform/paths.h"
#include "platform/textfile.h"

#include <QFile>

#include <cerrno>

namespace zel {

RecordingFiles::RecordingFiles() = default;
RecordingFiles::~RecordingFiles() = default;

QString RecordingFiles::open(int channel, const QString& path) {
    close(channel);
    failed_[channel] = false;
    if (!QFile::exists(path)) {
        QFile created(path);
        errno = 0;
        if (!created.open(QIODevice::WriteOnly)) return file_error_text(errno, path);
        created.close();
    }
    // Unbuffered: each write is one system call, nothing waits in a buffer of ours.
    auto file = std::make_unique<QFile>(path);
    errno = 0;
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return file_error_text(errno, path);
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
    errno = 0;
    if (f->write(bytes) != bytes.size()) {
        // A short write leaves errno 0: the disk took no more.
        const int error = errno;
        failed_[channel] = true;
        return file_error_text(error, f->fileName());
    }
    return {};
}

QString RecordingFiles::close(int channel) {
    std::unique_ptr<QFile> f = std::move(files_[channel]);
    if (!f) return {};
    errno = 0;
    f->close();
    const int error = errno;
    return f->error() == QFileDevice::NoError || failed_[channel] ? QString() : file_error_text(error, f->fileName());
}

QString recording_file_name(const QString& file_path, const QString& base_name, int channel, const QString& extension) {
    return resolve_path(file_path + base_name + QString::number(channel) + extension);
}

} // namespace zel

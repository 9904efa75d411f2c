// The per-channel recording files.
#include "acquisition/recording_files.h"

#include "platform/paths.h"
#include "platform/textfile.h"

namespace zel {

// Closing first drops any file the channel still had open, and clearing the flag lets a new
// recording write to a channel that failed before; the close's own error is not returned.
QString RecordingFiles::open(int channel, const QString& path) {
    close(channel);
    failed_[channel] = false;
    return files_[channel].open(path);
}

QString RecordingFiles::write_lines(int channel, const QStringList& lines) {
    AppendFile& f = files_[channel];
    // A closed or failed channel takes the lines silently and reports success, so callers can
    // write to every channel each tick.
    if (!f.is_open() || failed_[channel]) return {};
    const QString error = f.write(encode_lines(lines));
    if (!error.isEmpty()) failed_[channel] = true;
    return error;
}

QString RecordingFiles::close(int channel) {
    const QString error = files_[channel].close();
    // A channel whose write failed already returned that error, so its close adds nothing.
    return failed_[channel] ? QString() : error;
}

QString recording_file_name(const QString& file_path, const QString& base_name, int channel, const QString& extension) {
    return resolve_path(file_path + base_name + QString::number(channel) + extension);
}

} // namespace zel

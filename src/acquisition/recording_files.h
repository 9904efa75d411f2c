// The per-channel recording files of one recording: created when missing, appended to, one line at a time.
#pragma once
#include "platform/per_channel.h"

#include <QString>
#include <QStringList>

#include <memory>

class QFile;

namespace zel {

// Every line goes to the operating system before write_line returns, so a recorder that is killed leaves
// files that read back to its last sample. Errors come back as the runtime's texts; empty means success.
class RecordingFiles {
public:
    RecordingFiles();
    ~RecordingFiles();
    RecordingFiles(const RecordingFiles&) = delete;
    RecordingFiles& operator=(const RecordingFiles&) = delete;

    // Creates the file empty when it does not exist, then opens it for appending.
    QString open(int channel, const QString& path);
    bool is_open(int channel) const;
    // A file whose write failed takes no further lines: what follows would land after a torn line.
    bool failed(int channel) const { return failed_[channel]; }
    QString write_lines(int channel, const QStringList& lines);
    QString write_line(int channel, const QString& line) { return write_lines(channel, {line}); }
    QString close(int channel);

private:
    PerChannel<std::unique_ptr<QFile>> files_;
    PerChannel<bool> failed_{false};
};

// PATH + base name + channel + EXTENSION as a native path; an existing file is found whatever its case.
QString recording_file_name(const QString& file_path, const QString& base_name, int channel, const QString& extension);

} // namespace zel

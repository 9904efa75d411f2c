// The per-channel recording files of one recording: created when missing, appended to, one line at a time.
#pragma once
#include "platform/append_file.h"
#include "platform/per_channel.h"

#include <QString>
#include <QStringList>

namespace zel {

// Every line goes to the operating system before write_line returns, so a recorder that is killed leaves
// files that read back to its last sample, and a line the disk takes only in part is taken back, so a file
// always ends at a line end. Errors come back as the runtime's texts; empty means success.
class RecordingFiles {
public:
    // Creates the file empty when it does not exist, then opens it for appending; only a regular file is
    // taken, and the open never waits.
    QString open(int channel, const QString& path);
    bool is_open(int channel) const { return files_[channel].is_open(); }
    // A file whose write failed takes no further lines: the disk is full or the file at its size limit.
    bool failed(int channel) const { return failed_[channel]; }
    QString write_lines(int channel, const QStringList& lines);
    QString write_line(int channel, const QString& line) { return write_lines(channel, {line}); }
    // Takes the channel's last line block back off its file, so a tick that failed on one channel leaves no
    // line on the others.
    void take_back(int channel) { files_[channel].take_back_last_write(); }
    // After a failed tick no file takes another line, the trailer lines of the stop included: they stay aligned.
    void fail_all() { failed_.fill(true); }
    QString close(int channel);

private:
    PerChannel<AppendFile> files_;
    PerChannel<bool> failed_{false};
};

// PATH + base name + channel + EXTENSION as a native path; an existing file is found whatever its case.
QString recording_file_name(const QString& file_path, const QString& base_name, int channel, const QString& extension);

} // namespace zel

// The recorder's files as the quality evaluation reads them: recording files, saved sets, the state file's limits.
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zel::quality {

// One recording of one channel: the four header lines and one sample per tick. A sample that is no number
// ("----", "nan", an empty line) is kept as NaN, so every sample keeps its tick.
struct Run {
    QString inspector;
    QString time_text; // hh:mm:ss as written
    QString date_text; // dd.mm.yyyy as written
    QString batch;
    std::optional<QDateTime> start; // absent for a saved set, which keeps no time
    int header_line = 0;            // 1-based line of the inspector; 0 for a saved set
    std::vector<double> samples;
};

struct ChannelInput {
    int channel = 0;
    QString file;
    std::vector<Run> runs;
};

// Either a list of channels or the German text of what is wrong, naming the file and the line.
struct ReadResult {
    std::vector<ChannelInput> channels;
    QString error;
};

// Files this reader refuses to take whole: a recording of a million samples is about 8 MB.
constexpr qint64 kMaxInputBytes = 512LL * 1024 * 1024;

// Recording file bytes: runs of four header lines (inspector, hh:mm:ss, dd.mm.yyyy, batch), their samples and
// the optional "V" line, one after another. A run starts wherever a time line and a date line follow a line.
// file names the file in messages.
QString parse_recording_file(const QByteArray& bytes, const QString& file, std::vector<Run>& runs);
// A sample text as the recorder writes it; nullopt for anything that is not a finite number.
std::optional<double> parse_sample(QByteArrayView text);

// Reads a whole regular file of at most kMaxInputBytes; the error text names the file.
QString read_input_file(const QString& path, QByteArray& bytes);

// PATH + base + channel + EXTENSION for the channels 1..8 (or those asked for) whose files exist.
ReadResult read_recordings(const QString& file_path, const QString& base, const QString& extension,
                           const std::vector<int>& channels);
// base + ".txt" (inspector, batch) and base + ".D1" … ".D8": one run per channel without a start time.
ReadResult read_saved_set(const QString& base, const std::vector<int>& channels);

// What the state file vmw.vmc contributes: channel 1's band (the recorder's band for every channel) and the
// interval in 0.1 s.
struct StateValues {
    double lower = -1;
    double upper = 1;
    int interval = 10;
    bool found = false;
};
// The state file's bytes; an error names the file and the line of a value that is no number.
QString parse_state_values(const QByteArray& bytes, const QString& file, StateValues& values);

// The recordings found across channels, in order of their start; --recording picks among them.
struct RecordingKey {
    QString date_text;
    QString time_text;
    std::optional<QDateTime> start;
    bool operator==(const RecordingKey& o) const { return date_text == o.date_text && time_text == o.time_text; }
};
std::vector<RecordingKey> recording_keys(const std::vector<ChannelInput>& channels);

} // namespace zel::quality

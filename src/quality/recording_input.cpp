// The recorder's files as the quality evaluation reads them: recording files, saved sets, the state file's limits.
#include "quality/recording_input.h"

#include "platform/cp1252.h"
#include "platform/file_reader.h"
#include "platform/paths.h"
#include "ui/textutil.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zel::quality {

namespace {

QString line_error(const QString& file, qsizetype line, const QString& what) {
    return QStringLiteral("Datei %1, Zeile %2: %3").arg(file).arg(line).arg(what);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "hh:mm:ss" and "dd.mm.yyyy" by their shape; whether they name a real time and date is checked after.
bool looks_like_time(QByteArrayView s) {
    return s.size() == 8 && is_digit(s[0]) && is_digit(s[1]) && s[2] == ':' && is_digit(s[3]) && is_digit(s[4]) &&
           s[5] == ':' && is_digit(s[6]) && is_digit(s[7]);
}
bool looks_like_date(QByteArrayView s) {
    return s.size() == 10 && is_digit(s[0]) && is_digit(s[1]) && s[2] == '.' && is_digit(s[3]) && is_digit(s[4]) &&
           s[5] == '.' && is_digit(s[6]) && is_digit(s[7]) && is_digit(s[8]) && is_digit(s[9]);
}

// The recorder's "V" line: "V", the sample number, a blank and the captured value.
bool is_v_line(QByteArrayView s) {
    // Needs at least three characters: a 'V' and then a digit. So "V1 3.5" matches, while "V1"
    // alone does not and is read as a sample, becoming NaN.
    return s.size() >= 3 && s[0] == 'V' && is_digit(s[1]);
}

// Strips only blanks and tabs at both ends. A view of nothing but blanks ends up empty.
QByteArrayView trimmed(QByteArrayView s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

// Splits on '\n' and drops one '\r' before it, so "a\r\nb\n" gives "a" and "b". A final newline
// adds no empty line, but an empty line in between is kept as an empty view. The views point into
// bytes, which must outlive them.
std::vector<QByteArrayView> split_lines(const QByteArray& bytes) {
    std::vector<QByteArrayView> lines;
    // Reserves one slot per seven bytes as a guess at the line count. The vector simply grows past
    // it when lines are shorter.
    lines.reserve(static_cast<std::size_t>(bytes.size() / 7 + 1));
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl ? nl : end;
        const char* line_end = (stop > p && stop[-1] == '\r') ? stop - 1 : stop;
        lines.emplace_back(p, line_end - p);
        p = nl ? nl + 1 : end;
    }
    return lines;
}

} // namespace

// Blanks around the text are dropped and one leading plus sign is skipped. The rest must be
// consumed whole by from_chars, so "1.5 mm" fails. "inf" and "nan" parse but are refused because
// they are not finite.
std::optional<double> parse_sample(QByteArrayView text) {
    text = trimmed(text);
    if (text.isEmpty()) return std::nullopt;
    const char* first = text.data();
    const char* last = first + text.size();
    if (*first == '+') ++first; // from_chars takes no plus sign
    double v = 0;
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Appends to runs rather than replacing its contents. On an error, the runs parsed before the
// fault stay appended.
QString parse_recording_file(const QByteArray& bytes, const QString& file, std::vector<Run>& runs) {
    const std::vector<QByteArrayView> lines = split_lines(bytes);
    const auto count = static_cast<qsizetype>(lines.size());
    // A header starts at i when the next two lines have the time and date shapes. Line i itself
    // may hold anything, even a number.
    auto header_at = [&](qsizetype i) {
        return i + 2 < count && looks_like_time(lines[i + 1]) && looks_like_date(lines[i + 2]);
    };
    // An empty file is no error and adds no run.
    if (count == 0) return {};
    if (!header_at(0))
        return line_error(
            file, 1, QStringLiteral("kein Aufzeichnungskopf (Prüfer, Uhrzeit hh:mm:ss, Datum TT.MM.JJJJ, Charge)"));
    qsizetype i = 0;
    while (i < count) {
        // i is the inspector line of a header.
        if (i + 3 >= count) return line_error(file, i + 1, QStringLiteral("Aufzeichnungskopf unvollständig"));
        Run run;
        run.header_line = static_cast<int>(i + 1);
        run.inspector = from_utf8_or_cp1252(lines[i]);
        run.time_text = QString::fromLatin1(lines[i + 1]);
        run.date_text = QString::fromLatin1(lines[i + 2]);
        run.batch = from_utf8_or_cp1252(lines[i + 3]);
        const QTime t = QTime::fromString(run.time_text, QStringLiteral("HH:mm:ss"));
        // Errors name the 1-based line of the time (i + 2) and of the date (i + 3). A text like
        // "25:00:00" passes looks_like_time but fails here.
        if (!t.isValid()) return line_error(file, i + 2, QStringLiteral("ungültige Uhrzeit \"%1\"").arg(run.time_text));
        const QDate d = QDate::fromString(run.date_text, QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) return line_error(file, i + 3, QStringLiteral("ungültiges Datum \"%1\"").arg(run.date_text));
        // Wall-clock time as written: ticks are counted on it without the jumps of a daylight-saving change.
        run.start = QDateTime(d, t, Qt::UTC);
        qsizetype j = i + 4;
        for (; j < count; ++j) {
            // A sample line followed by a time-shaped and a date-shaped line is taken as the next
            // run's inspector line, which ends this run.
            if (header_at(j)) break;
            if (is_v_line(lines[j])) continue;
            const auto v = parse_sample(lines[j]);
            // V lines take no slot. Every other line, including an empty one, takes one sample
            // slot, as NaN when it does not parse.
            run.samples.push_back(v ? *v : std::numeric_limits<double>::quiet_NaN());
        }
        runs.push_back(std::move(run));
        // j is either count or the next header's inspector line, so the outer loop always
        // advances.
        i = j;
    }
    return {};
}

// Moves the bytes into bytes only on success. Each failure becomes a German message naming the
// path, with the size limit shown in whole MiB.
QString read_input_file(const QString& path, QByteArray& bytes) {
    ReadFailure why = ReadFailure::None;
    auto read = read_file_bytes(path, kMaxInputBytes, &why);
    if (read) {
        bytes = std::move(*read);
        return {};
    }
    switch (why) {
    case ReadFailure::Missing:
        return QStringLiteral("Datei %1 nicht gefunden").arg(path);
    case ReadFailure::NotRegular:
        return QStringLiteral("Datei %1 ist keine gewöhnliche Datei").arg(path);
    case ReadFailure::TooLarge:
        return QStringLiteral("Datei %1 ist zu groß (mehr als %2 MiB)").arg(path).arg(kMaxInputBytes / (1024 * 1024));
    default:
        return QStringLiteral("Kann Datei %1 nicht öffnen").arg(path);
    }
}

// An empty selection stands for all eight channels. A given list is used as it is.
static std::vector<int> wanted(const std::vector<int>& channels) {
    if (!channels.empty()) return channels;
    return {1, 2, 3, 4, 5, 6, 7, 8};
}

// Channels whose file does not exist are skipped without notice. The first file that cannot be
// read or parsed ends the whole read, with no channels and its message. For example, file_path
// "d/", base "T" and extension ".x" give "d/T3.x" for channel 3, before resolve_path.
ReadResult read_recordings(const QString& file_path, const QString& base, const QString& extension,
                           const std::vector<int>& channels) {
    ReadResult out;
    for (int c : wanted(channels)) {
        const QString name = resolve_path(file_path + base + QString::number(c) + extension);
        if (!QFileInfo::exists(name)) continue;
        ChannelInput ch;
        ch.channel = c;
        ch.file = name;
        QByteArray bytes;
        if (QString e = read_input_file(name, bytes); !e.isEmpty()) return {{}, e};
        if (QString e = parse_recording_file(bytes, name, ch.runs); !e.isEmpty()) return {{}, e};
        out.channels.push_back(std::move(ch));
    }
    return out;
}

// The text file is optional; without it the runs carry an empty inspector and batch. Each existing
// .D file becomes one run with no start and header_line 0, in which every line is a sample.
ReadResult read_saved_set(const QString& base, const std::vector<int>& channels) {
    ReadResult out;
    QString inspector, batch;
    const QString text_name = resolve_path(base + QStringLiteral(".txt"));
    if (QFileInfo::exists(text_name)) {
        QByteArray bytes;
        if (QString e = read_input_file(text_name, bytes); !e.isEmpty()) return {{}, e};
        const std::vector<QByteArrayView> lines = split_lines(bytes);
        // Characters 9 to 38 of the first two lines, as the recorder's own load takes them.
        if (!lines.empty()) inspector = from_cp1252(lines[0]).mid(8, 30);
        if (lines.size() > 1) batch = from_cp1252(lines[1]).mid(8, 30);
    }
    for (int c : wanted(channels)) {
        const QString name = resolve_path(base + QStringLiteral(".D") + QString::number(c));
        if (!QFileInfo::exists(name)) continue;
        QByteArray bytes;
        if (QString e = read_input_file(name, bytes); !e.isEmpty()) return {{}, e};
        Run run;
        run.inspector = inspector;
        run.batch = batch;
        const std::vector<QByteArrayView> lines = split_lines(bytes);
        run.samples.reserve(lines.size());
        for (QByteArrayView l : lines) {
            const auto v = parse_sample(l);
            run.samples.push_back(v ? *v : std::numeric_limits<double>::quiet_NaN());
        }
        ChannelInput ch;
        ch.channel = c;
        ch.file = name;
        ch.runs.push_back(std::move(run));
        out.channels.push_back(std::move(ch));
    }
    return out;
}

// Sets found before parsing, so found is true even when an error follows. Lines missing from a
// short file leave the defaults: a one-line file sets only lower, and without a 26th line interval
// stays as it was.
QString parse_state_values(const QByteArray& bytes, const QString& file, StateValues& values) {
    const std::vector<QByteArrayView> lines = split_lines(bytes);
    values.found = true;
    auto real_at = [&](std::size_t index, double& into) -> QString {
        if (index >= lines.size()) return {};
        // The recorder writes " 1.00000000000000E+0000"; a reader of its own form takes the number at the start.
        const QString text = QString::fromLatin1(trimmed(lines[index]));
        const auto v = text_to_real(text.section(QLatin1Char(' '), 0, 0));
        if (!v)
            return line_error(file, static_cast<qsizetype>(index + 1), QStringLiteral("keine Zahl: \"%1\"").arg(text));
        into = *v;
        return {};
    };
    if (QString e = real_at(0, values.lower); !e.isEmpty()) return e;
    if (QString e = real_at(1, values.upper); !e.isEmpty()) return e;
    if (lines.size() > 25) {
        const QString text = QString::fromLatin1(trimmed(lines[25]));
        const auto v = text_to_int(text);
        if (!v) return line_error(file, 26, QStringLiteral("kein Intervall: \"%1\"").arg(text));
        values.interval = std::max(1, *v); // as the recorder: below its floor of 0.1 s is 0.1 s
    }
    return {};
}

// Keys compare by date and time text only. A recording present in several channels therefore
// appears once, at the position where it is first met.
std::vector<RecordingKey> recording_keys(const std::vector<ChannelInput>& channels) {
    std::vector<RecordingKey> keys;
    for (const ChannelInput& ch : channels)
        for (const Run& r : ch.runs) {
            RecordingKey k{r.date_text, r.time_text, r.start};
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
        }
    // Orders by start only when both keys have one. Saved-set keys without a start compare as
    // equal and keep their first-met order.
    std::stable_sort(keys.begin(), keys.end(), [](const RecordingKey& a, const RecordingKey& b) {
        if (a.start && b.start) return *a.start < *b.start;
        return false;
    });
    return keys;
}

} // namespace zel::quality

// Ini files: a private-profile reader and a writer that changes one key and keeps every other byte.
#include "platform/inifile.h"

#include "platform/cp1252.h"
#include "platform/file_reader.h"
#include "platform/textfile.h"

namespace zel {
namespace {

// Only a matching pair at both ends is removed: 'abc' and "abc" give abc, while "abc' stays as
// written; a single quote character alone is kept because the size must be at least 2.
QStringView strip_quotes(QStringView v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2);
    return v;
}

// Section name of a header line, or nullopt when the line is no header.
std::optional<QStringView> header_name(QStringView line) {
    line = line.trimmed();
    if (!line.startsWith(u'[')) return std::nullopt;
    qsizetype close = line.indexOf(u']');
    // A header with no ']' takes the rest of the line as its name, so "[Ports" names section
    // Ports; anything after ']' is ignored.
    if (close < 0) close = line.size();
    return line.sliced(1, close - 1).trimmed();
}

bool same(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile IniFile::load(const QString& path) {
    const auto bytes = read_file_bytes(path, ReadLimits::settings_bytes);
    // Any failure, whether missing, too large or not a regular file, gives nullopt and so an empty
    // snapshot.
    return bytes ? parse(*bytes) : IniFile();
}

IniFile IniFile::parse(QByteArrayView bytes) {
    IniFile ini;
    // Stays null until the first header, so key lines above any header are dropped.
    Section* current = nullptr;
    for (const QString& raw : decode_lines(bytes)) {
        const QStringView line = QStringView(raw).trimmed();
        // The check runs after trimming, so an indented ';' line is a comment too.
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (auto name = header_name(line)) {
            // A repeated section name gets a Section of its own; find returns the first, so keys
            // under later copies are never read. The pointer is taken again after each append
            // because the append may move the stored sections.
            ini.sections_.append(Section{name->toString(), {}});
            current = &ini.sections_.last();
            continue;
        }
        // The line splits at the first '=': "a=b=c" gives key a and value b=c, and "=x" gives an
        // empty key.
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0) continue;
        QStringView value = strip_quotes(line.sliced(eq + 1).trimmed());
        // The cut comes after quote stripping, so the limit counts only the characters inside the
        // quotes.
        if (value.size() > kMaxValue) value = value.first(kMaxValue);
        current->entries.append(Entry{line.first(eq).trimmed().toString(), value.toString()});
    }
    return ini;
}

const IniFile::Section* IniFile::find(QStringView section) const {
    for (const Section& s : sections_)
        if (same(s.name, section)) return &s;
    return nullptr;
}

std::optional<QString> IniFile::value(QStringView section, QStringView key) const {
    // The first section of that name holds the answer, as with the platform's reader.
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (same(e.key, key)) return e.value;
    return std::nullopt;
}

QString IniFile::string(QStringView section, QStringView key, const QString& def) const {
    return value(section, key).value_or(def);
}

int IniFile::integer(QStringView section, QStringView key, int def, bool dollar_hex) const {
    const auto text = value(section, key);
    if (!text) return def;
    const auto n = parse_int_hex(*text, dollar_hex);
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return def;
    return static_cast<int>(*n);
}

bool IniFile::has_section(QStringView section) const {
    return find(section) != nullptr;
}

QStringList IniFile::keys(QStringView section) const {
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            out.append(e.key);
    return out;
}

QStringList IniFile::values(QStringView section) const {
    QStringList out;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            out.append(e.value);
    return out;
}

std::optional<long long> parse_int_hex(QStringView text, bool dollar_hex) {
    text = text.trimmed();
    int base = 10;
    // Requiring more than two characters means a bare "0x" is read as decimal and fails at 'x'.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        text = text.sliced(2);
        base = 16;
    } else if (dollar_hex && text.size() > 1 && text[0] == u'$') {
        text = text.sliced(1);
        base = 16;
    }
    if (text.isEmpty()) return std::nullopt;
    bool negative = false;
    // A sign is accepted only in decimal, so "-0x5" is read as decimal and fails at 'x'.
    if (base == 10 && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        text = text.sliced(1);
        if (text.isEmpty()) return std::nullopt;
    }
    unsigned long long n = 0;
    for (const QChar ch : text) {
        const int d = ch.isDigit()                                                   ? ch.digitValue()
                      : (base == 16 && ch.toLower() >= u'a' && ch.toLower() <= u'f') ? ch.toLower().unicode() - 'a' + 10
                                                                                     : -1;
        if (d < 0 || d >= base) return std::nullopt;
        n = n * base + d;
        // Checking after every digit keeps n from wrapping: the largest value before a step is
        // 0xFFFFFFFF, and times 16 plus 15 still fits in 64 bits.
        if (n > 0xFFFFFFFFull) return std::nullopt; // out of the 32-bit range the readers work in
    }
    // Hex texts are 32-bit patterns: 0xFFFFFFFF reads as -1.
    if (base == 16) return static_cast<long long>(static_cast<int32_t>(static_cast<uint32_t>(n)));
    // "-2147483648" passes (n is 0x80000000 with the sign), while "2147483648" gives nullopt.
    if (n > 0x80000000ull || (!negative && n > 0x7FFFFFFFull)) return std::nullopt;
    return negative ? -static_cast<long long>(n) : static_cast<long long>(n);
}

bool ini_write_string(const QString& path, const QString& section, const QString& key, const QString& value,
                      QString* error) {
    // A file that is there but cannot be read as one is not replaced by a file holding this key alone.
    ReadFailure why = ReadFailure::None;
    // A missing file leaves bytes empty, so the result is a new file holding only the section and
    // the key.
    const QByteArray bytes = read_file_bytes(path, ReadLimits::settings_bytes, &why).value_or(QByteArray());
    if (why != ReadFailure::None && why != ReadFailure::Missing) {
        if (error) *error = cannot_open_text(path);
        return false;
    }
    // Lines with their own terminators, so untouched lines keep their bytes.
    QList<QByteArray> lines;
    // Each piece keeps its '\n'; a last line without one is kept bare. A lone '\r' does not split
    // lines.
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    auto text_of = [](const QByteArray& l) {
        QByteArray t = l;
        while (t.endsWith('\n') || t.endsWith('\r'))
            t.chop(1);
        return from_cp1252(t);
    };
    auto ending_of = [](const QByteArray& l) {
        // A line with no terminator, which can only be the file's last line, gets "\r\n" when it
        // is replaced.
        return l.endsWith("\r\n") ? QByteArray("\r\n") : l.endsWith('\n') ? QByteArray("\n") : QByteArray("\r\n");
    };
    const QByteArray entry = to_cp1252(QString(key + u'=' + value));

    qsizetype sec = -1;
    // Stops at the first matching header, the same section that value() reads.
    for (qsizetype i = 0; i < lines.size() && sec < 0; ++i) {
        const auto name = header_name(text_of(lines[i]));
        if (name && same(*name, section)) sec = i;
    }
    if (sec < 0) {
        // Adds a line end first, so the new header does not run on from an unterminated last line.
        if (!bytes.isEmpty() && !bytes.endsWith('\n')) lines.last() += "\r\n";
        lines.append(to_cp1252(QString(u'[' + section + u']')) + "\r\n");
        lines.append(entry + "\r\n");
    } else {
        // Tracks the last non-blank line of the section, comments included, so a new key lands
        // there, ahead of blank lines before the next header; in an empty section it lands right
        // after the header.
        qsizetype last_entry = sec;
        bool done = false;
        for (qsizetype i = sec + 1; i < lines.size(); ++i) {
            const QString t = text_of(lines[i]);
            if (header_name(t)) break;
            const QStringView tv = QStringView(t).trimmed();
            if (tv.isEmpty()) continue;
            last_entry = i;
            if (tv.startsWith(u';')) continue;
            const qsizetype eq = tv.indexOf(u'=');
            // Only the first matching key is replaced, the one value() reads; later duplicates
            // keep their bytes.
            if (eq >= 0 && same(tv.first(eq).trimmed(), key)) {
                lines[i] = entry + ending_of(lines[i]);
                done = true;
                break;
            }
        }
        if (!done) {
            // The line the entry follows may be the file's unterminated last line, so it gets a
            // terminator first.
            if (!lines[last_entry].endsWith('\n')) lines[last_entry] += "\r\n";
            lines.insert(last_entry + 1, entry + "\r\n");
        }
    }
    const QString failure = write_file_atomic(path, lines.join());
    if (error) *error = failure;
    // write_file_atomic gives an empty text on success; that text is also what *error receives.
    return failure.isEmpty();
}

} // namespace zel

// Ini files read and written with the platform's private-profile rules.
#pragma once
#include "platform/textfile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zel {

// A snapshot of an ini file read with the platform's private-profile rules: section and key names compared
// without regard to case, the first match wins, blanks around names and values and one pair of surrounding
// quotes stripped, values cut to 1023 characters, order of keys kept. Lines starting with ';' are comments.
class IniFile {
public:
    static constexpr int kMaxValue = 1023;

    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    IniFile() = default;
    // A missing or unreadable file gives an empty snapshot.
    static IniFile load(const QString& path, TextDecoding decoding = TextDecoding::Cp1252);
    static IniFile parse(QByteArrayView bytes, TextDecoding decoding = TextDecoding::Cp1252);

    std::optional<QString> value(QStringView section, QStringView key) const;
    QString string(QStringView section, QStringView key, const QString& def) const;
    // Integer with "0x" (and optionally "$") hex prefixes; anything that does not convert gives def.
    int integer(QStringView section, QStringView key, int def, bool dollar_hex = false) const;
    bool has_section(QStringView section) const;
    // Key names and values of a section in file order; empty for a missing section.
    QStringList keys(QStringView section) const;
    QStringList values(QStringView section) const;

private:
    const Section* find(QStringView section) const;
    QList<Section> sections_;
};

// Writes key=value into section, creating the file, the section or the key as needed; every other line of the
// file keeps its bytes. Returns false when the file cannot be written, the runtime's error text in *error.
bool ini_write_string(const QString& path, const QString& section, const QString& key, const QString& value,
                      QString* error = nullptr);

// Converts an integer text as the settings readers do: decimal, "0x"/"0X" hex when longer than two characters,
// "$" hex when dollar_hex. Surrounding blanks are allowed, nothing else.
std::optional<long long> parse_int_hex(QStringView text, bool dollar_hex = false);

} // namespace zel

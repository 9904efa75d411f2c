// Text and number utilities: locale-independent number reading and writing, dates, times and codes.
#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class QTableWidget;

namespace zel {

class IniFile;

// Integer key with "0x"/"0X" hex (texts longer than two characters); a missing key or a text that does not
// convert gives def.
int read_int_hex(const IniFile& ini, QStringView section, QStringView key, int def);
// All key names of a section in file order; empty for a missing file or section.
QStringList read_section_keys(const IniFile& ini, QStringView section);

// Commas become points, then a leading point gets a "0": ",5" -> "0.5", "-,5" -> "-.5".
QString normalise_decimal(QString text);
// Removes every blank (code 32); other white space stays.
QString remove_blanks(QString text);
// Text of a single-line field as it may reach a file: every control character (line breaks, tabs, the C1 range)
// and the Unicode line and paragraph separators become blanks, so a pasted cell never adds a line to a header.
QString single_line_text(QString text);
bool has_line_controls(QStringView text);
// normalise_decimal then remove_blanks: how numbers typed by people are cleaned before conversion.
QString clean_number_text(const QString& text);

// What text_to_real makes of a number beyond the largest finite real.
enum class RealOverflow { fail, saturate };

// Number syntax of typed and received values: optional sign, digits with at most one point among or before
// them, optional exponent. Empty, a lone sign, a trailing point or any other character fails. Always a point,
// whatever the process locale. A value too small for a real reads as zero; one too large fails, or with
// RealOverflow::saturate reads as the largest finite real of its sign.
std::optional<double> text_to_real(QStringView text, RealOverflow overflow = RealOverflow::fail);
// The number a typed or displayed text begins with, after the cleaning above: "5." gives 5, "2,5 mm" 2.5,
// "1.5abc" 1.5, a text without leading digits 0; beyond the largest real, the largest real of its sign.
double leading_number(const QString& text);
// Whole number, optional sign; nullopt when anything else is in the text or it leaves the 32-bit range.
std::optional<int> text_to_int(QStringView text);

// Fixed point with exactly `decimals` digits (no point for 0), at most 20 characters, padded to width; always
// a point, whatever the process locale. A value whose integer part does not fit in 20 characters is written
// with an exponent instead ("1.000E+308"), as many of `decimals` as fit, so it still reads back as itself.
// Infinities and NaN stay "inf", "-inf", "nan": no reader takes them for a number.
QString format_number(int width, int decimals, double value);
// value with an exponent ("1.000E+308") and `decimals` mantissa digits, as many as fit in 20 characters;
// a value that would round past the largest real keeps more digits, so it always reads back.
QString format_exponent(int decimals, double value);
QString pad_right(QString text, int width);

// "dd.mm.yyyy", the German short date whatever the process locale.
QString date_text(const QDateTime& now);
QString time_text_short(const QDateTime& now); // hh:mm
QString time_text_long(const QDateTime& now);  // hh:mm:ss
// Eight capital letters from date and time, the stem of export file names.
QString time_code(const QDateTime& now);

// Empties every cell outside the fixed rows and columns.
void clear_grid_cells(QTableWidget& grid, int fixed_rows, int fixed_cols);

} // namespace zel

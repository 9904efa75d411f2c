// Windows-1252 conversion for the recorder's 8-bit text files.
#pragma once
#include <QByteArray>
#include <QString>

namespace zel {

// Windows-1252, the 8-bit code page of every text file the recorder reads or writes.
// Our own table: the build's codec set may lack it, and undefined bytes must still round-trip.
QString from_cp1252(QByteArrayView bytes);
// Characters outside the code page become '?'.
QByteArray to_cp1252(QStringView text);
// Text a person may have saved with a Linux editor: UTF-8 where the bytes start with its byte-order mark (which is
// dropped) or are valid UTF-8 with at least one non-ASCII character, else Windows-1252 as everywhere else.
QString from_utf8_or_cp1252(QByteArrayView bytes);

} // namespace zel

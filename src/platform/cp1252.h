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

} // namespace zel

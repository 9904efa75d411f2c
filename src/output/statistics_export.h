// Statistics export: the export directory, the characteristic table and the NPA/TRF writers.
#pragma once
#include <QString>

namespace zel {

struct ExportState {
    QString export_directory = QStringLiteral("ascii\\");
    QString part_name;
    int minute_counter = 0;
    int export_count = 0;
};

} // namespace zel

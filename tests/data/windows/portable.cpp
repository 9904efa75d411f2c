// The same flush through Qt alone: the Windows check must take it.
#include <QFile>

bool flush_to_disk(QFile& file) {
    return file.flush();
}

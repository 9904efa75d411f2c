// A file flush written with a call only POSIX has: the Windows check must refuse it.
#include <QFile>

#include <unistd.h>

bool flush_to_disk(QFile& file) {
    return file.flush() && ::fsync(file.handle()) == 0;
}

// Writing to an open serial device straight through its handle.
#include "platform/serial_io.h"

#ifndef Q_OS_WIN
#include <cerrno>
#include <unistd.h>
#endif

namespace zel {

qint64 write_serial_now(SerialHandle handle, const char* data, qint64 size) {
#ifdef Q_OS_WIN
    // The port object opens its handle for overlapped I/O and keeps its own write in flight there.
    Q_UNUSED(handle);
    Q_UNUSED(data);
    Q_UNUSED(size);
    return -1;
#else
    if (handle < 0 || size < 0) return -1;
    for (;;) {
        const ssize_t n = ::write(handle, data, std::size_t(size));
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
#endif
}

} // namespace zel

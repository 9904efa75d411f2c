// Writing to an open serial device straight through its handle.
#pragma once
#include <QtGlobal>

namespace zel {

// What the serial port object hands out as its native handle: a descriptor on POSIX, a HANDLE on Windows.
#ifdef Q_OS_WIN
using SerialHandle = void*;
#else
using SerialHandle = int;
#endif

// Writes what the device takes at once from data (non-blocking handle) and returns that count, 0 when it takes
// nothing now, -1 on an error or where the platform has no direct path (the caller then writes through its port
// object). A direct write leaves the event loop alone: no write notifier is armed and disarmed for a command of a
// few bytes.
qint64 write_serial_now(SerialHandle handle, const char* data, qint64 size);

} // namespace zel

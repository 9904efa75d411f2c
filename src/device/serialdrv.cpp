#include "device/serialdrv.h"

// Placeholder: the port is never opened until the QSerialPort driver lands.
namespace zel {

TSerialPortDriver::TSerialPortDriver(QObject* parent, QString ini_path) : QObject(parent), ini_path_(std::move(ini_path)) {}
TSerialPortDriver::~TSerialPortDriver() { ClosePort(); }
bool TSerialPortDriver::OpenPort() { return open_; }
void TSerialPortDriver::ClosePort() { open_ = false; }
bool TSerialPortDriver::IsPortOpen() const { return open_; }
void TSerialPortDriver::ApplyLineSettings() {}
bool TSerialPortDriver::WriteBytes(const char*, int) { return false; }
bool TSerialPortDriver::SetDtrLine(bool) { return false; }
bool TSerialPortDriver::SetRtsLine(bool) { return false; }
void TSerialPortDriver::setComPortSpeed(uint8_t v) { speed_ = v; }
void TSerialPortDriver::setComPortDataBits(uint8_t v) { data_bits_ = v; }
void TSerialPortDriver::setComPortStopBits(uint8_t v) { stop_bits_ = v; }
void TSerialPortDriver::setComPortParity(uint8_t v) { parity_ = v; }
void TSerialPortDriver::setComPortHwHandshaking(uint8_t v) { hw_ = v; }
void TSerialPortDriver::setComPortSwHandshaking(uint8_t v) { sw_ = v; }
void TSerialPortDriver::setComPortInBufSize(uint16_t v) { in_size_ = v; }
void TSerialPortDriver::setComPortOutBufSize(uint16_t v) { out_size_ = v; }
void TSerialPortDriver::setComPortPollingDelay(uint16_t v) { polling_delay_ = v; }

} // namespace zel

// TSerialPortDriver, the serial port driver over QSerialPort.
#include "device/serialdrv.h"

#include "platform/paths.h"
#include "platform/serial_io.h"

#include <QSerialPort>

#include <algorithm>
#include <array>
#include <cerrno>

namespace zel {
namespace {

constexpr std::array<int, 13> kBaud = {110,   300,   600,   1200,  2400,  4800,  9600,
                                       14400, 19200, 38400, 56000, 57600, 115200};

// The port's own modem lines. A pseudo-terminal refuses them; the failure is only reported back.
class PortModemLines final : public ModemLines {
public:
    explicit PortModemLines(QSerialPort& port) : port_(port) {}
    bool set_dtr(bool on) override { return settle(port_.setDataTerminalReady(on)); }
    bool set_rts(bool on) override { return settle(port_.setRequestToSend(on)); }

private:
    bool settle(bool ok) {
        if (!ok) port_.clearError();
        return ok;
    }
    QSerialPort& port_;
};

// The reason in fixed German words where the kind is clear, so the box reads the same whatever the system's
// language; the system's own text otherwise.
QString open_failure_reason(const QSerialPort& port) {
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("Gerät nicht gefunden");
    case QSerialPort::PermissionError:
        // The port carries the system's text of the failed open; access denied and busy share this kind.
        if (port.errorString() == qt_error_string(EACCES) || port.errorString() == qt_error_string(EPERM))
            return QStringLiteral("Zugriff verweigert\n"
                                  "Serielle Schnittstellen dürfen nur Mitglieder der Gruppe \"dialout\" öffnen:\n"
                                  "sudo usermod -aG dialout $USER, danach neu anmelden.");
        return QStringLiteral("Gerät belegt (von einem anderen Programm geöffnet oder gesperrt)");
    case QSerialPort::OpenError:
        return QStringLiteral("Gerät bereits geöffnet");
    default:
        return port.errorString();
    }
}

} // namespace

int baud_of_ordinal(uint8_t ordinal) {
    return ordinal < kBaud.size() ? kBaud[ordinal] : 0;
}

TSerialPortDriver::TSerialPortDriver(QObject* parent, QString ini_path)
    : QObject(parent), ini_path_(std::move(ini_path)), port_(new QSerialPort(this)), block_(in_size_) {
    connect(port_, &QSerialPort::readyRead, this, &TSerialPortDriver::deliver);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { on_error(e); });
}

TSerialPortDriver::~TSerialPortDriver() {
    ClosePort();
}

QString TSerialPortDriver::device_name() const {
    return serial_device_name(com_port_ + 1, ini_path_);
}

bool TSerialPortDriver::OpenPort() {
    if (IsPortOpen()) return true;
    port_->setPortName(device_name());
    if (!port_->open(QIODevice::ReadWrite)) {
        open_error_ = device_name() + u'\n' + open_failure_reason(*port_);
        port_->clearError();
        return false;
    }
    open_error_.clear();
    ApplyLineSettings();
    // Read time-outs have no counterpart: bytes are taken as soon as the port reports them.
    return true;
}

void TSerialPortDriver::ClosePort() {
    if (!port_->isOpen()) return;
    port_->close();
    port_->clearError();
}

bool TSerialPortDriver::IsPortOpen() const {
    return port_->isOpen();
}

void TSerialPortDriver::ApplyLineSettings() {
    if (!IsPortOpen()) return;
    // Results are ignored on purpose: a terminal that refuses one setting still carries the others.
    port_->setBaudRate(baud_of_ordinal(speed_));
    port_->setDataBits(static_cast<QSerialPort::DataBits>(data_bits_ + 5));
    static constexpr QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                      QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                      QSerialPort::SpaceParity};
    port_->setParity(kParity[parity_]);
    static constexpr QSerialPort::StopBits kStop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                      QSerialPort::TwoStop};
    port_->setStopBits(kStop[stop_bits_]);
    // One flow control at a time here; hardware handshaking wins when both are asked for.
    port_->setFlowControl(hw_ == hhRTSCTS    ? QSerialPort::HardwareControl
                          : sw_ == shXONXOFF ? QSerialPort::SoftwareControl
                                             : QSerialPort::NoFlowControl);
    port_->clearError();
    // DTR stays raised while the port is open; RTS is low unless the handshake drives it.
    SetDtrLine(true);
    if (hw_ != hhRTSCTS) SetRtsLine(false);
}

bool TSerialPortDriver::WriteBytes(const char* data, int count) {
    if (count < 0 || !IsPortOpen()) return false;
    if (count == 0) return true;
    // A command is a few bytes the line takes at once: written straight, it costs one system call, where the
    // port's own queue arms a write notifier and wakes the event loop twice for every request.
    qint64 done = 0;
    if (port_->bytesToWrite() == 0) {
        done = write_serial_now(port_->handle(), data, count);
        if (done == count) return true;
        if (done < 0) done = 0; // no direct path here, or it failed: the port's own write says which
    }
    const qint64 queued = port_->write(data + done, count - done);
    // The port queues internally and writes from the event loop; the fixed waits after a command block that
    // loop, so the bytes must be on the wire before returning.
    port_->flush();
    return queued == count - done && port_->bytesToWrite() == 0;
}

bool TSerialPortDriver::SetDtrLine(bool on) {
    if (modem_lines_) return modem_lines_->set_dtr(on);
    if (!IsPortOpen()) return false;
    return PortModemLines(*port_).set_dtr(on);
}

bool TSerialPortDriver::SetRtsLine(bool on) {
    if (modem_lines_) return modem_lines_->set_rts(on);
    if (!IsPortOpen()) return false;
    return PortModemLines(*port_).set_rts(on);
}

void TSerialPortDriver::deliver() {
    // A handler that spins an event loop must not see a second, overlapping delivery; the outer loop
    // picks up what arrived meanwhile.
    if (delivering_) return;
    delivering_ = true;
    while (port_->isOpen()) {
        const std::size_t size = std::max<std::size_t>(in_size_, 1);
        if (block_.size() != size) block_.assign(size, 0);
        const qint64 n = port_->read(block_.data(), static_cast<qint64>(block_.size()));
        if (n <= 0) break;
        if (OnReceiveData) OnReceiveData(this, block_.data(), static_cast<int32_t>(n));
    }
    delivering_ = false;
}

void TSerialPortDriver::on_error(int error) {
    // The device went away: the port stays open on its own, reporting the error again and again. An unplugged
    // adapter shows as ResourceError; a terminal whose other side hung up reads end-of-file, a ReadError.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !port_->isOpen()) return;
    ClosePort();
    if (OnPortLost) OnPortLost(this);
}

void TSerialPortDriver::setComPort(uint8_t v) {
    if (!IsPortOpen()) com_port_ = v;
}

// Out-of-range ordinals are ignored; a real change is applied at once while open.
void TSerialPortDriver::set_line_setting(uint8_t& field, uint8_t v, uint8_t max) {
    if (v > max || v == field) return;
    field = v;
    ApplyLineSettings();
}

void TSerialPortDriver::setComPortSpeed(uint8_t v) {
    set_line_setting(speed_, v, static_cast<uint8_t>(kBaud.size() - 1));
}

void TSerialPortDriver::setComPortDataBits(uint8_t v) {
    set_line_setting(data_bits_, v, db8BITS);
}

void TSerialPortDriver::setComPortStopBits(uint8_t v) {
    set_line_setting(stop_bits_, v, sb2BITS);
}

void TSerialPortDriver::setComPortParity(uint8_t v) {
    set_line_setting(parity_, v, ptSPACE);
}

void TSerialPortDriver::setComPortHwHandshaking(uint8_t v) {
    set_line_setting(hw_, v, hhRTSCTS);
}

void TSerialPortDriver::setComPortSwHandshaking(uint8_t v) {
    set_line_setting(sw_, v, shXONXOFF);
}

void TSerialPortDriver::setComPortInBufSize(uint16_t v) {
    if (v == in_size_) return;
    in_size_ = v;
    // A handler may change the size while it still reads the current block.
    if (!delivering_) block_.assign(std::max<std::size_t>(in_size_, 1), 0);
    ApplyLineSettings();
}

void TSerialPortDriver::setComPortOutBufSize(uint16_t v) {
    if (v == out_size_) return;
    out_size_ = v;
    ApplyLineSettings();
}

// Delivery follows readiness, so the period is kept for the owner's sake only.
void TSerialPortDriver::setComPortPollingDelay(uint16_t v) {
    polling_delay_ = v;
}

} // namespace zel

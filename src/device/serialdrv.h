// TSerialPortDriver, the serial port driver over QSerialPort.
#pragma once
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QSerialPort;

namespace zel {

enum TComPortNumber : uint8_t { pnCOM1, pnCOM2, pnCOM3, pnCOM4 };
enum TComPortBaudRate : uint8_t {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200
};
enum TComPortDataBits : uint8_t { db5BITS, db6BITS, db7BITS, db8BITS };
enum TComPortStopBits : uint8_t { sb1BITS, sb1HALFBITS, sb2BITS };
enum TComPortParity : uint8_t { ptNONE, ptODD, ptEVEN, ptMARK, ptSPACE };
enum TComPortHwHandshaking : uint8_t { hhNONE, hhRTSCTS };
enum TComPortSwHandshaking : uint8_t { shNONE, shXONXOFF };

// Line speed in baud of a TComPortBaudRate ordinal; 0 for an ordinal outside the table.
int baud_of_ordinal(uint8_t ordinal);

class TSerialPortDriver;
using TComPortReceiveDataEvent = std::function<void(TSerialPortDriver* Sender, const char* DataPtr, int32_t DataSize)>;

// DTR and RTS. A pseudo-terminal refuses both, so tests put a recording stand-in here; the driver's
// default drives the port's own lines.
class ModemLines {
public:
    virtual ~ModemLines() = default;
    virtual bool set_dtr(bool on) = 0;
    virtual bool set_rts(bool on) = 0;
};

// Owns one serial port: opens it by number, applies line settings, hands received byte blocks to its owner
// through OnReceiveData on the GUI thread, in arrival order, each at most ComPortInBufSize bytes. Bytes are
// taken on readiness notification rather than by a poll timer, so a reply is seen as soon as it lands.
// Knows nothing of the measuring protocol.
class TSerialPortDriver : public QObject {
    Q_OBJECT
public:
    // ini_path: the settings file whose [Ports] section maps port numbers to devices.
    explicit TSerialPortDriver(QObject* parent = nullptr, QString ini_path = QStringLiteral("zel08.ini"));
    ~TSerialPortDriver() override;

    TComPortReceiveDataEvent OnReceiveData;
    // Raised after the device went away (adapter unplugged, peer closed) and the driver closed the port.
    std::function<void(TSerialPortDriver* Sender)> OnPortLost;

    bool OpenPort();
    void ClosePort();
    bool IsPortOpen() const;
    void ApplyLineSettings();
    bool WriteBytes(const char* data, int count);
    bool SetDtrLine(bool on);
    bool SetRtsLine(bool on);

    // Device path the next OpenPort uses.
    QString device_name() const;
    // Why the last OpenPort failed, for the operator: the device tried and the system's reason, one a line
    // (with a hint where access was denied). Empty after a successful open.
    QString open_error() const { return open_error_; }
    // nullptr: the port's own lines. The driver does not own the stand-in.
    void set_modem_lines(ModemLines* lines) { modem_lines_ = lines; }

    uint8_t comPort() const { return com_port_; }
    void setComPort(uint8_t v);
    uint8_t comPortSpeed() const { return speed_; }
    void setComPortSpeed(uint8_t v);
    uint8_t comPortDataBits() const { return data_bits_; }
    void setComPortDataBits(uint8_t v);
    uint8_t comPortStopBits() const { return stop_bits_; }
    void setComPortStopBits(uint8_t v);
    uint8_t comPortParity() const { return parity_; }
    void setComPortParity(uint8_t v);
    uint8_t comPortHwHandshaking() const { return hw_; }
    void setComPortHwHandshaking(uint8_t v);
    uint8_t comPortSwHandshaking() const { return sw_; }
    void setComPortSwHandshaking(uint8_t v);
    uint16_t comPortInBufSize() const { return in_size_; }
    void setComPortInBufSize(uint16_t v);
    uint16_t comPortOutBufSize() const { return out_size_; }
    void setComPortOutBufSize(uint16_t v);
    uint16_t comPortPollingDelay() const { return polling_delay_; }
    void setComPortPollingDelay(uint16_t v);

private:
    void set_line_setting(uint8_t& field, uint8_t v, uint8_t max);
    void deliver();
    void on_error(int error);

    QString ini_path_;
    QString open_error_;
    QSerialPort* port_ = nullptr;
    ModemLines* modem_lines_ = nullptr;
    std::vector<char> block_; // the receive block, reused for every delivery
    bool delivering_ = false;
    uint8_t com_port_ = pnCOM2;
    uint8_t speed_ = br9600;
    uint8_t data_bits_ = db8BITS;
    uint8_t stop_bits_ = sb1BITS;
    uint8_t parity_ = ptNONE;
    uint8_t hw_ = hhNONE;
    uint8_t sw_ = shNONE;
    uint16_t in_size_ = 2048;
    uint16_t out_size_ = 2048;
    uint16_t polling_delay_ = 0;
};

} // namespace zel

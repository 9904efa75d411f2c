// Interface definition files (.VAL) and the port routines built on them.
#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QTimer;

namespace zel {

class IniFile;
class TSerialPortDriver;
struct InterfaceDefinition;
struct ProtocolState;

// Reads "<current dir>/<name>" into def. A missing or unreadable file is no error: every key takes its
// default, DISALL keeps the value in force.
void read_interface_file(const QString& name, InterfaceDefinition& def);
void read_interface_definition(const IniFile& ini, InterfaceDefinition& def);

// Applies the definition's port settings to a driver. A rate or data-bit count the driver has no setting for
// keeps the previous setting.
void port_setup(TSerialPortDriver& port, int COMx, int BAUD, int STOPBITS, int PARITY, int BYTELEN, int USE_RTS);
void port_setup(TSerialPortDriver& port, const InterfaceDefinition& def);
bool port_open(TSerialPortDriver& port);
void port_close(TSerialPortDriver& port);

class TRS232SERVICE;
// Writes text (already ended by end_sequence) when the port is open and counts it; lists it in the monitor
// either way.
void port_send(TSerialPortDriver& port, const QString& text, ProtocolState& state, TRS232SERVICE* monitor);

// The serial monitor: lists the commands sent to the interface and counts them. Created hidden; it collects
// from program start whether shown or not.
class TRS232SERVICE : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxOutput = 500;

    explicit TRS232SERVICE(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QLabel* Label5 = nullptr;
    QListWidget* lb1 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lb2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TSerialPortDriver* SerialPortDriver1 = nullptr; // carried, never opened
    QTimer* Timer1 = nullptr;                       // carried, never started

    void add_output(const QString& text);
    void show_send_count(int count);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool count_unsized_ = false;
};

} // namespace zel

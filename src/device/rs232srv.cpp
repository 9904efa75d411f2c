// Reading .VAL interface definitions and the port routines built on them.
#include "device/rs232srv.h"

#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "device/serialdrv.h"
#include "platform/cp1252.h"
#include "platform/inifile.h"
#include "platform/paths.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <algorithm>

namespace zel {
namespace {

constexpr auto kSection = u"PARAMETER";

// Reads a string key and keeps at most width characters, so a 25-character value with width 20
// keeps its first 20.
QString text_key(const IniFile& ini, const QString& key, const QString& def, int width) {
    return ini.string(kSection, key, def).left(width);
}

// Keeps only the low eight bits of the integer, so a value of 300 is stored as 44.
uint8_t byte_key(const IniFile& ini, QStringView key, int def) {
    return static_cast<uint8_t>(ini.integer(kSection, key, def, true) & 0xFF);
}

} // namespace

// Fills def key by key, each with its default; DISALL defaults to its present value, so a
// definition without that key leaves it as it was.
void read_interface_definition(const IniFile& ini, InterfaceDefinition& def) {
    auto integer = [&](QStringView key, int d) { return ini.integer(kSection, key, d, true); };
    def.COMx = integer(u"COMx", 1);
    def.BAUD = integer(u"BAUD", 9600);
    def.PARITY = integer(u"PARITY", 0);
    def.BYTELEN = integer(u"BYTELEN", 8);
    def.STOPBITS = integer(u"STOPBITS", 1);
    // snd_SIGN runs from 0 to 16, each entry defaulting to its own index as text, e.g. snd_SIGN5
    // to "5"; the two tables below start at 1 and leave index 0 untouched.
    for (int i = 0; i <= 16; ++i)
        def.snd_SIGN[i] = text_key(ini, QStringLiteral("snd_SIGN%1").arg(i), QString::number(i), 20);
    for (int i = 1; i <= 16; ++i)
        def.MW_SIGN[i] = text_key(ini, QStringLiteral("MW_SIGN%1").arg(i), QStringLiteral("01A"), 5);
    for (int i = 1; i <= 16; ++i)
        def.MWI_SIGN[i] = text_key(ini, QStringLiteral("MWI_SIGN%1").arg(i), {}, 12);
    def.DISALL = text_key(ini, QStringLiteral("DISALL"), def.DISALL, 12);
    def.IFINIT = text_key(ini, QStringLiteral("IFINIT"), {}, 12);
    def.ENDCHAR1 = byte_key(ini, u"ENDCHAR1", 13);
    def.ENDCHAR2 = byte_key(ini, u"ENDCHAR2", 0);
    // The codes are bytes on the wire; held as text like every other command part.
    QByteArray end(1, static_cast<char>(def.ENDCHAR1));
    // A zero second code means none, so the defaults 13 and 0 give a sequence of the single byte
    // 13.
    if (def.ENDCHAR2 != 0) end.append(static_cast<char>(def.ENDCHAR2));
    def.end_sequence = from_cp1252(end);
    def.STARTPOS = byte_key(ini, u"STARTPOS", 4);
    // The stored end is one past the last value character and must fit a byte, so 254 is the furthest end.
    def.ENDPOS = static_cast<uint8_t>(std::clamp(integer(u"ENDPOS", 13), 0, 254) + 1);
    // Masked to a byte before the cap: 12 channels become 8, while 258 becomes 2.
    def.CNTCH = std::min<uint8_t>(byte_key(ini, u"CNTCH", 2), 8);
    def.AUTOTRIGGER = byte_key(ini, u"AUTOTRIGGER", 0);
    def.AUTOTRG_S1 = byte_key(ini, u"AUTOTRG_S1", 3);
    def.AUTOTRG_S2 = byte_key(ini, u"AUTOTRG_S2", 16);
    def.AUTOTRG_L1 = byte_key(ini, u"AUTOTRG_L1", 9);
    def.AUTOTRG_L2 = byte_key(ini, u"AUTOTRG_L2", 9);
    def.USE_RTS = integer(u"USE_RTS", 0);
    // Only channels 1 to 8 are scanned, and only the first "#13" in each becomes character 13; the
    // 12-character cut was made before this replacement.
    for (int i = 1; i <= 8; ++i) {
        const qsizetype p = def.MWI_SIGN[i].indexOf(QStringLiteral("#13"));
        if (p >= 0) def.MWI_SIGN[i].replace(p, 3, QChar(13));
    }
}

void read_interface_file(const QString& name, InterfaceDefinition& def) {
    read_interface_definition(IniFile::load(resolve_path(current_dir_prefix() + name)), def);
}

// COMx counts from 1 and the driver from 0, so COMx 3 becomes 2 and COMx 0 wraps to 255; the
// driver ignores the change while its port is open.
void port_setup(TSerialPortDriver& port, int COMx, int BAUD, int STOPBITS, int PARITY, int BYTELEN, int USE_RTS) {
    port.setComPort(static_cast<uint8_t>(static_cast<unsigned>(COMx) - 1u)); // a byte, as stored
    // Each ordinal whose rate equals BAUD is set; a rate not in the table, e.g. 250000, sets
    // nothing.
    for (uint8_t ordinal = br110; ordinal <= br115200; ++ordinal)
        if (baud_of_ordinal(ordinal) == BAUD) port.setComPortSpeed(ordinal);
    // Data bits 5 to 8 become ordinals 0 to 3, e.g. 8 becomes 3.
    if (BYTELEN >= 5 && BYTELEN <= 8) port.setComPortDataBits(static_cast<uint8_t>(BYTELEN - 5));
    if (PARITY >= ptNONE && PARITY <= ptSPACE) port.setComPortParity(static_cast<uint8_t>(PARITY));
    // Any value but 2 gives one stop bit, so one and a half cannot be chosen here; RTS/CTS needs
    // USE_RTS exactly 1, and software handshaking is always off.
    port.setComPortStopBits(STOPBITS == 2 ? sb2BITS : sb1BITS);
    port.setComPortHwHandshaking(USE_RTS == 1 ? hhRTSCTS : hhNONE);
    port.setComPortSwHandshaking(shNONE);
}

void port_setup(TSerialPortDriver& port, const InterfaceDefinition& def) {
    port_setup(port, def.COMx, def.BAUD, def.STOPBITS, def.PARITY, def.BYTELEN, def.USE_RTS);
}

bool port_open(TSerialPortDriver& port) {
    return port.OpenPort();
}

void port_close(TSerialPortDriver& port) {
    if (port.IsPortOpen()) port.ClosePort();
}

// The counter rises only for text written while the port is open, but the monitor lists the text
// either way, so its list can run ahead of the count.
void port_send(TSerialPortDriver& port, const QString& text, ProtocolState& state, TRS232SERVICE* monitor) {
    if (port.IsPortOpen()) {
        const QByteArray bytes = to_cp1252(text);
        port.WriteBytes(bytes.constData(), static_cast<int>(bytes.size()));
        ++state.send_count;
        if (monitor) monitor->show_send_count(state.send_count);
    }
    if (monitor) monitor->add_output(text);
}

TRS232SERVICE::TRS232SERVICE(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("RS232SERVICE"));
    setWindowTitle(QStringLiteral("RS232SERVICE"));
    setGeometry(354, 164, 274, 367);
    // Every widget is parented to the monitor, so Qt deletes it with the window.
    auto label = [this](const char* name, const char* text, int x, int y) {
        auto* l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        l->adjustSize();
        l->move(x, y);
        return l;
    };
    auto list = [this](const char* name, int x, int y, int w, int h) {
        auto* l = new QListWidget(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        return l;
    };
    Label1 = label("Label1", "Input", 40, 10);
    Label5 = label("Label5", "-", 70, 10);
    lb1 = list("lb1", 40, 25, 156, 186);
    Label2 = label("Label2", "Output", 40, 220);
    lb2 = list("lb2", 40, 240, 156, 96);
    lb2->clear();
    Label3 = label("Label3", "#", 200, 240);
    Label4 = label("Label4", "-", 210, 240);
    // Named for assistive tools once; an unnamed label raises a name-change event with each new count.
    Label4->setAccessibleName(QStringLiteral("Gesendet"));
    SerialPortDriver1 = new TSerialPortDriver(this, QStringLiteral("zel08.ini"));
    SerialPortDriver1->setObjectName(QStringLiteral("SerialPortDriver1"));
    SerialPortDriver1->setComPort(pnCOM1);
    SerialPortDriver1->setComPortPollingDelay(0);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
}

// Keeps the first kMaxOutput lines: from the 501st on, commands are dropped rather than pushing
// older ones out.
void TRS232SERVICE::add_output(const QString& text) {
    if (lb2->count() < kMaxOutput) lb2->addItem(text);
}

void TRS232SERVICE::show_send_count(int count) {
    Label4->setText(QString::number(count));
    // Sizing lays the text out, once a request; a hidden monitor is sized when it shows.
    if (isVisible())
        Label4->adjustSize();
    else
        count_unsized_ = true;
}

// A count set while hidden left count_unsized_ raised; the first show sizes the label once and
// clears the flag before the base handler runs.
void TRS232SERVICE::showEvent(QShowEvent* event) {
    if (count_unsized_) Label4->adjustSize();
    count_unsized_ = false;
    QWidget::showEvent(event);
}

} // namespace zel

// InterfaceDefinition, one interface box as its .VAL file describes it.
#pragma once
#include <QString>
#include <array>
#include <cstdint>

namespace zel {

// One interface box as its .VAL file describes it: line settings, command texts, where a reply line names
// its channel and where its value stands. One set exists; each read replaces every field (DISALL excepted).
struct InterfaceDefinition {
    int COMx = 1;
    int BAUD = 9600;
    int PARITY = 0;
    int BYTELEN = 8;
    int STOPBITS = 1;
    std::array<QString, 17> snd_SIGN; // [0..16]; [0] is the request command
    std::array<QString, 17> MW_SIGN;  // [1..16] channel markers
    std::array<QString, 17> MWI_SIGN; // [1..16] channel set-up commands
    QString DISALL = QStringLiteral("D0");
    QString IFINIT;
    uint8_t ENDCHAR1 = 13;
    uint8_t ENDCHAR2 = 0;
    QString end_sequence = QStringLiteral("\r");
    uint8_t STARTPOS = 4;
    uint8_t ENDPOS = 14; // stored as the file's ENDPOS + 1
    uint8_t CNTCH = 2;   // channel_count
    uint8_t AUTOTRIGGER = 0;
    uint8_t AUTOTRG_S1 = 3;
    uint8_t AUTOTRG_S2 = 16;
    uint8_t AUTOTRG_L1 = 9;
    uint8_t AUTOTRG_L2 = 9;
    int USE_RTS = 0;

    int channel_count() const { return CNTCH; }
    bool dtr_mode() const { return snd_SIGN[0] == QStringLiteral("DTR"); }
};

} // namespace zel

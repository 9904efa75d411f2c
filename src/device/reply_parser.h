// ReplyParser: bytes from the port in, channel values and status texts out.
#pragma once
#include <QString>

#include <array>
#include <functional>

namespace zel {

struct InterfaceDefinition;
struct ProtocolState;

// What one completed reply line did, for the window to show.
struct ReplyLine {
    QString line;           // status panel 0: the examined part of the line
    QString channel_status; // status panel 1: "<c> [OK]", "<c> [NOK]", "0 [NOK]"
    int channel = 0;        // 0: no marker recognised
    bool has_display = false;
    QString display;              // new text of the channel display when has_display
    bool completes_cycle = false; // the reply of last_active_channel: the next request is due
};

// Bytes in, channel values out: collects reply lines up to their carriage return, recognises the channel by
// its marker, converts the value and updates raw_value, zero offsets and the start-on-change state. Neither
// owns the port nor paints; the caller shows what each line reports.
class ReplyParser {
public:
    // Only this many characters of a line are ever examined, so no more are kept.
    static constexpr int kLineLimit = 30;

    struct Options {
        int decimals = 3;
        double delta_diff = 0.0;
        bool zero_on_start = false;
        // Chart row of the value 0, where a channel that starts on change begins its curve.
        std::function<int()> zero_row;
    };

    ReplyParser(const InterfaceDefinition& def, ProtocolState& state) : def_(def), state_(state) {}

    Options options;

    // Runs on_line once per completed line, in order; the line it is given is valid during the call only.
    // Bytes after the last carriage return wait for the next block.
    void feed(const char* data, int size, const std::function<void(const ReplyLine&)>& on_line);

private:
    void complete_line(ReplyLine& out);

    const InterfaceDefinition& def_;
    ProtocolState& state_;
    // Reused for every line: its texts keep their room, so a line costs no allocation unless a receiver still
    // holds the previous text.
    ReplyLine out_;
};

} // namespace zel

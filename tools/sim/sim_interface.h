#pragma once
#include "device/interface_definition.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace zel::sim {

// Value of one channel over time.
struct Waveform {
    enum class Kind { Constant, Ramp, Sine, Noise, Step };
    Kind kind = Kind::Sine;
    double a = 1.0;  // constant: value; ramp: slope per s; sine, noise: amplitude; step: low value
    double b = 10.0; // ramp: wrap period in s (0: none); sine, step: period in s
    double c = 0.0;  // sine, noise, ramp: offset; step: high value

    double at(double t, std::mt19937& rng) const;
    // "constant:V", "ramp:SLOPE[:PERIOD[:OFFSET]]", "sine:AMP[:PERIOD[:OFFSET]]", "noise:AMP[:OFFSET]",
    // "step:LOW:HIGH[:PERIOD]"; nullopt for anything else.
    static std::optional<Waveform> parse(const QString& text);
};

struct SimOptions {
    int delay_ms = 0;                // before each answer
    bool crlf = false;               // end reply lines with CR LF
    int split = 0;                   // write answers in pieces of this many bytes (0: whole)
    int garbage_every = 0;           // every n-th answer starts with a line of junk
    int drop_every = 0;              // every n-th request gets no answer
    bool answer_all = false;         // answer channels 1..CNTCH without waiting for their set-up
    int dtr_period_ms = 100;         // DTR mode: a pseudo-terminal carries no DTR, so answer at this pace
    std::array<Waveform, 9> waves{}; // [1..8]
};

// The interface box as the recorder sees it: takes the command bytes, keeps which channels are set up and
// builds the reply lines of each request. Knows nothing of terminals or time-keeping.
class SimInterface {
public:
    SimInterface(const InterfaceDefinition& def, SimOptions options);

    struct Command {
        enum class Kind { Init, DisableAll, Setup, Request, Unknown };
        Kind kind = Kind::Unknown;
        int channel = 0;
        QByteArray text;
    };
    // Takes the bytes the recorder wrote; returns the commands completed by them.
    std::vector<Command> feed(QByteArrayView bytes);
    // Applies a command (set-up state); true for a request.
    bool apply(const Command& command);
    // The answer to one request at time t (seconds since start); empty when this one is dropped.
    QByteArray answer(double t);
    // One reply line (without its end) for channel c and value v.
    QByteArray line(int channel, double value) const;
    bool dtr_mode() const { return def_.dtr_mode(); }
    bool set_up(int channel) const { return set_up_[static_cast<std::size_t>(channel)]; }
    const SimOptions& options() const { return options_; }

private:
    InterfaceDefinition def_;
    SimOptions options_;
    QByteArray end_;
    std::vector<std::pair<QByteArray, Command>> known_; // longest first
    QByteArray pending_;
    std::array<bool, 9> set_up_{};
    long requests_ = 0;
    long answers_ = 0;
    std::mt19937 rng_{12345};
};

} // namespace zel::sim

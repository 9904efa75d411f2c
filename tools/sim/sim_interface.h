// The simulated interface box: waveforms, command handling and reply lines.
#pragma once
#include "device/interface_definition.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zel::sim {

// Value of one channel over time.
struct Waveform {
    enum class Kind { Constant, Ramp, Sine, Noise, Step, Triangle };
    Kind kind = Kind::Sine;
    double a = 1.0;  // constant: value; ramp: slope per s; sine, triangle, noise: amplitude; step: low value
    double b = 10.0; // ramp: wrap period in s (0: none); sine, triangle, step: period in s
    double c = 0.0;  // sine, triangle, noise, ramp: offset; step: high value

    double at(double t, std::mt19937& rng) const;
    // "constant:V", "ramp:SLOPE[:PERIOD[:OFFSET]]", "sine:AMP[:PERIOD[:OFFSET]]", "triangle:AMP[:PERIOD[:OFFSET]]",
    // "noise:AMP[:OFFSET]", "step:LOW:HIGH[:PERIOD]"; nullopt for anything else.
    static std::optional<Waveform> parse(const QString& text);
};

// The waveforms of channels 1..8 when none is given: each its own shape, size and pace, all inside the chart's
// default band of -1..+1, so a first recording shows eight readable curves.
std::array<Waveform, 9> default_waves();

struct SimOptions {
    int delay_ms = 0;        // before each answer
    bool crlf = false;       // end reply lines with CR LF
    int split = 0;           // write answers in pieces of this many bytes (0: whole)
    int garbage_every = 0;   // every n-th answer starts with a line of junk
    int drop_every = 0;      // every n-th request gets no answer
    bool answer_all = false; // answer channels 1..CNTCH without waiting for their set-up
    int dtr_period_ms = 100; // DTR mode: a pseudo-terminal carries no DTR, so answer at this pace
    std::array<Waveform, 9> waves = default_waves(); // [1..8]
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

// Every interface definition (*.VAL) of a working directory played at once: each keeps its own set-up from
// the one command stream, and the definition zel08.ini names (IFNAME) answers. So the simulator follows the
// recorder's "Interface laden" without a restart, even when the new set-up arrives before the switch is seen.
class SimDirectory {
public:
    SimDirectory(QString dir, SimOptions options);

    // Reads zel08.ini again when its contents changed (new definition files are loaded then). True when
    // another definition answers from now on.
    bool refresh();
    // The answering definition, nullptr when IFNAME names none of the directory.
    SimInterface* active();
    // Name of the answering definition as IFNAME gives it; empty with no active one.
    QString playing() const { return playing_; }
    QStringList definitions() const;
    // Commands completed by the bytes for the answering definition, not yet applied; every other definition
    // applies its own at once.
    std::vector<SimInterface::Command> feed(QByteArrayView bytes);

private:
    void load_new_definitions();

    QString dir_;
    SimOptions options_;
    QByteArray ini_;
    bool ini_read_ = false;
    std::map<QString, std::unique_ptr<SimInterface>> sims_; // by upper-case base name
    std::map<QString, QString> names_;                      // upper-case base name -> file name
    QString key_;
    QString playing_;
};

// v with a sign, zero-padded to width characters, with at most decimals digits after the point (fewer when
// the number is too wide), always with a point whatever the locale.
QByteArray signed_fixed(double v, int width, int decimals);

} // namespace zel::sim

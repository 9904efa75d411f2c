// The simulated interface box: waveforms, command handling and reply lines.
#include "sim_interface.h"

#include "device/rs232srv.h"
#include "platform/cp1252.h"
#include "platform/inifile.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace zel::sim {

// The meaning of a, b and c depends on the kind. Constant uses only a. Ramp, sine and triangle use
// a as slope or amplitude, b as period and c as offset. Step uses a as the first-half value, b as
// period and c as the second-half value. A period of 0 or below makes the ramp grow without
// wrapping and makes the other periodic shapes use 1 s. Noise draws from rng, so its values depend
// on how many calls came before.
double Waveform::at(double t, std::mt19937& rng) const {
    switch (kind) {
    case Kind::Constant:
        return a;
    case Kind::Ramp:
        return c + a * (b > 0 ? std::fmod(t, b) : t);
    case Kind::Sine:
        return c + a * std::sin(2 * std::numbers::pi * t / (b > 0 ? b : 1));
    case Kind::Noise:
        return c + a * std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    case Kind::Step:
        return std::fmod(t, b > 0 ? b : 1) < (b > 0 ? b : 1) / 2 ? a : c;
    case Kind::Triangle: {
        // Starts at the offset rising, like the sine.
        const double p = t / (b > 0 ? b : 1) - std::floor(t / (b > 0 ? b : 1));
        // The phase p lies in [0, 1). The shape rises to c+a at p=0.25 and falls to c−a at p=0.75;
        // for example, p=0.1 gives c+0.4a and p=0.5 gives c.
        return c + a * (p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4);
    }
    }
    // Reached only for a kind value outside those listed.
    return 0;
}

// Slot 0 is an unused default so that index 1 to 8 matches the channel number.
std::array<Waveform, 9> default_waves() {
    using K = Waveform::Kind;
    return {Waveform{},
            Waveform{K::Sine, 0.8, 30, 0},          // -0.8 .. 0.8
            Waveform{K::Triangle, 0.5, 40, 0.35},   // -0.15 .. 0.85
            Waveform{K::Ramp, 0.06, 25, -0.9},      // saw tooth -0.9 .. 0.6
            Waveform{K::Step, -0.65, 16, -0.25},    // square wave -0.65 / -0.25
            Waveform{K::Noise, 0.08, 0, 0.55},      // 0.47 .. 0.63
            Waveform{K::Sine, 0.3, 12, -0.4},       // -0.7 .. -0.1
            Waveform{K::Ramp, -0.04, 35, 0.7},      // falling saw tooth 0.7 .. -0.7
            Waveform{K::Triangle, 0.15, 20, -0.8}}; // -0.95 .. -0.65
}

// The first part names the kind, ignoring case; every further part must read as a number or the
// whole text is refused. Unset periods default to 10 s and unset offsets to 0. For step,
// "step:0:5:4" holds 0 for 2 s and then 5 for 2 s. An empty text matches no kind.
std::optional<Waveform> Waveform::parse(const QString& text) {
    const QStringList parts = text.split(u':');
    std::vector<double> n;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        bool ok = false;
        n.push_back(parts[i].toDouble(&ok));
        if (!ok) return std::nullopt;
    }
    auto arg = [&](std::size_t i, double def) { return i < n.size() ? n[i] : def; };
    const QString kind = parts[0].toLower();
    Waveform w;
    if (kind == u"constant" && n.size() == 1)
        w = {Kind::Constant, n[0], 0, 0};
    else if (kind == u"ramp" && !n.empty() && n.size() <= 3)
        w = {Kind::Ramp, n[0], arg(1, 0), arg(2, 0)};
    else if (kind == u"sine" && !n.empty() && n.size() <= 3)
        w = {Kind::Sine, n[0], arg(1, 10), arg(2, 0)};
    else if (kind == u"triangle" && !n.empty() && n.size() <= 3)
        w = {Kind::Triangle, n[0], arg(1, 10), arg(2, 0)};
    else if (kind == u"noise" && !n.empty() && n.size() <= 2)
        w = {Kind::Noise, n[0], 0, arg(1, 0)};
    else if (kind == u"step" && n.size() >= 2 && n.size() <= 3)
        w = {Kind::Step, n[0], arg(2, 10), n[1]};
    else
        return std::nullopt;
    return w;
}

// known_ pairs each command's wire bytes (the CP1252 text followed by the end sequence) with the
// Command reported when those bytes arrive.
SimInterface::SimInterface(const InterfaceDefinition& def, SimOptions options)
    : def_(def), options_(std::move(options)), end_(to_cp1252(def.end_sequence)) {
    // Empty texts are skipped, except the request: an empty request means the end sequence alone
    // asks for an answer.
    auto add = [&](const QString& text, Command::Kind kind, int channel) {
        if (text.isEmpty() && kind != Command::Kind::Request) return;
        const QByteArray bytes = to_cp1252(text);
        known_.push_back({bytes + end_, Command{kind, channel, bytes}});
    };
    // A box asked by DTR recognises no request text; its answers are paced by the main loop
    // instead.
    if (!def_.dtr_mode()) add(def_.snd_SIGN[0], Command::Kind::Request, 0);
    add(def_.IFINIT, Command::Kind::Init, 0);
    add(def_.DISALL, Command::Kind::DisableAll, 0);
    for (int c = 1; c <= 8; ++c)
        add(def_.MWI_SIGN[c], Command::Kind::Setup, c);
    // A set-up text may itself hold the end character, so whole known commands are matched first.
    std::stable_sort(known_.begin(), known_.end(),
                     [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
    // A box asked by DTR gets no set-up commands: all its channels answer.
    if (options_.answer_all || def_.dtr_mode())
        for (int c = 1; c <= std::min<int>(def_.CNTCH, 8); ++c)
            set_up_[static_cast<std::size_t>(c)] = true;
}

// Bytes are buffered across calls because a command may arrive split over several reads. Each pass
// first looks for a whole known command at the buffer's start. Failing that, it waits for an end
// sequence. It keeps waiting while the buffer is still the start of some known command. Otherwise
// it reports the text before the end as Unknown and drops it together with the end.
std::vector<SimInterface::Command> SimInterface::feed(QByteArrayView bytes) {
    pending_.append(bytes);
    std::vector<Command> out;
    for (;;) {
        bool matched = false;
        for (const auto& [wire, command] : known_) {
            if (pending_.startsWith(wire)) {
                out.push_back(command);
                pending_.remove(0, wire.size());
                matched = true;
                break;
            }
        }
        // After a match, the loop starts over, since the next command may already be in the
        // buffer.
        if (matched) continue;
        const qsizetype end = end_.isEmpty() ? -1 : pending_.indexOf(end_);
        // With no end sequence defined, only exact known commands are ever recognised.
        if (end < 0) break;
        // A known command may still be arriving: its text can contain the end character.
        bool prefix = false;
        for (const auto& entry : known_)
            if (entry.first.startsWith(pending_)) prefix = true;
        if (prefix) break;
        out.push_back(Command{Command::Kind::Unknown, 0, pending_.left(end)});
        pending_.remove(0, end + end_.size());
    }
    // Junk without any end must not pile up.
    if (pending_.size() > 4096) pending_.clear();
    return out;
}

// The return value says whether an answer is due, which is true only for a request. In answer-all
// or DTR mode, DisableAll keeps every channel answering. Init and Unknown commands change nothing.
bool SimInterface::apply(const Command& command) {
    switch (command.kind) {
    case Command::Kind::DisableAll:
        if (!options_.answer_all && !def_.dtr_mode()) set_up_.fill(false);
        return false;
    case Command::Kind::Setup:
        set_up_[static_cast<std::size_t>(command.channel)] = true;
        return false;
    case Command::Kind::Request:
        return true;
    default:
        return false;
    }
}

// The value starts at column STARTPOS (counted from 1) and is ENDPOS−STARTPOS wide, clamped to 1
// to 20. For marker "K1", STARTPOS 5, ENDPOS 12 and value 0.5, the width is 7 and the line is "K1
// +00.500". A marker longer than STARTPOS−1 is instead written after the value, behind one blank.
QByteArray SimInterface::line(int channel, double value) const {
    const QByteArray marker = to_cp1252(def_.MW_SIGN[channel]);
    const int start = std::max<int>(def_.STARTPOS, 1);
    const int width = std::clamp(def_.ENDPOS - start, 1, 20);
    const QByteArray text = signed_fixed(value, width, 3);
    QByteArray out;
    if (marker.size() <= start - 1) {
        out = marker + QByteArray(start - 1 - marker.size(), ' ') + text;
    } else {
        out = QByteArray(start - 1, ' ') + text + ' ' + marker;
    }
    return out;
}

// requests_ counts every call, so --drop 3 skips the 3rd, 6th and so on. answers_ counts only
// answered calls, so --garbage counts answers actually sent. Only channels up to 8 that are set up
// get a line.
QByteArray SimInterface::answer(double t) {
    ++requests_;
    if (options_.drop_every > 0 && requests_ % options_.drop_every == 0) return {};
    ++answers_;
    const QByteArray ending = options_.crlf ? QByteArray("\r\n") : QByteArray("\r");
    QByteArray out;
    if (options_.garbage_every > 0 && answers_ % options_.garbage_every == 0) {
        static constexpr char kJunk[] = "\x00\xff#?garbage\x80\x1b";
        out += QByteArray(kJunk, sizeof kJunk - 1) + ending;
    }
    for (int c = 1; c <= std::min<int>(def_.CNTCH, 8); ++c)
        if (set_up_[static_cast<std::size_t>(c)])
            out += line(c, options_.waves[static_cast<std::size_t>(c)].at(t, rng_)) + ending;
    return out;
}

// The sign is always written, and for finite values zeros fill the space between sign and digits;
// inf and nan get blanks before the sign instead. Decimals are removed one at a time until the
// text fits. For 12345.678 at width 7: three, two and one decimals are all too long, so zero
// decimals give "+012346". At 0 decimals the text is returned even if wider.
QByteArray signed_fixed(double v, int width, int decimals) {
    QByteArray out;
    for (int d = std::max(decimals, 0);; --d) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
        QByteArray digits(buf, r.ec == std::errc() ? r.ptr - buf : 0);
        const char sign = digits.startsWith('-') ? '-' : '+';
        if (sign == '-') digits.remove(0, 1);
        const bool finite = std::isfinite(v);
        const qsizetype pad = std::max<qsizetype>(0, width - 1 - digits.size());
        out = finite ? sign + QByteArray(pad, '0') + digits : QByteArray(pad, ' ') + sign + digits;
        if (out.size() <= width || d == 0) return out;
    }
}

// Loading comes before refresh so that the first IFNAME lookup can find its definition.
SimDirectory::SimDirectory(QString dir, SimOptions options) : dir_(std::move(dir)), options_(std::move(options)) {
    load_new_definitions();
    refresh();
}

// The key is the file name without ".VAL", in upper case. A key already loaded is skipped, so an
// edited definition keeps its first reading.
void SimDirectory::load_new_definitions() {
    for (const QString& file : list_files(QStringLiteral("*.VAL"), dir_)) {
        const QString key = file.left(file.size() - 4).toUpper();
        if (sims_.count(key)) continue;
        InterfaceDefinition def;
        read_interface_definition(IniFile::load(QDir(dir_).filePath(file)), def);
        sims_[key] = std::make_unique<SimInterface>(def, options_);
        names_[key] = file;
    }
}

bool SimDirectory::refresh() {
    const QStringList ini_files = list_files(QStringLiteral("zel08.ini"), dir_);
    QByteArray bytes;
    if (!ini_files.isEmpty()) {
        QFile f(QDir(dir_).filePath(ini_files.first()));
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    if (ini_read_ && bytes == ini_) return false;
    ini_read_ = true;
    ini_ = bytes;
    const QString name = IniFile::parse(bytes).string(u"Parameter", u"IFNAME", QStringLiteral("VX3K"));
    const QString key = name.toUpper();
    if (!sims_.count(key)) load_new_definitions();
    const QString now_key = sims_.count(key) ? key : QString();
    const bool changed = now_key != key_;
    key_ = now_key;
    playing_ = key_.isEmpty() ? QString() : name;
    return changed;
}

// Returns null while no definition is active.
SimInterface* SimDirectory::active() {
    const auto it = sims_.find(key_);
    return it == sims_.end() ? nullptr : it->second.get();
}

QStringList SimDirectory::definitions() const {
    QStringList out;
    for (const auto& [key, file] : names_)
        out << file;
    return out;
}

// Every definition sees the same bytes, so each keeps its own buffer and set-up state. The
// commands of inactive definitions are applied here and their answers discarded. A definition
// chosen later through IFNAME therefore already knows its set-up channels. Only the active
// definition's commands are returned, for the caller to apply.
std::vector<SimInterface::Command> SimDirectory::feed(QByteArrayView bytes) {
    std::vector<SimInterface::Command> mine;
    for (auto& [key, sim] : sims_) {
        std::vector<SimInterface::Command> got = sim->feed(bytes);
        if (key == key_)
            mine = std::move(got);
        else
            for (const auto& c : got)
                sim->apply(c);
    }
    return mine;
}

} // namespace zel::sim

#include "sim_interface.h"

#include "platform/cp1252.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace zel::sim {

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
    }
    return 0;
}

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
    else if (kind == u"noise" && !n.empty() && n.size() <= 2)
        w = {Kind::Noise, n[0], 0, arg(1, 0)};
    else if (kind == u"step" && n.size() >= 2 && n.size() <= 3)
        w = {Kind::Step, n[0], arg(2, 10), n[1]};
    else
        return std::nullopt;
    return w;
}

SimInterface::SimInterface(const InterfaceDefinition& def, SimOptions options)
    : def_(def), options_(std::move(options)), end_(to_cp1252(def.end_sequence)) {
    auto add = [&](const QString& text, Command::Kind kind, int channel) {
        if (text.isEmpty() && kind != Command::Kind::Request) return;
        const QByteArray bytes = to_cp1252(text);
        known_.push_back({bytes + end_, Command{kind, channel, bytes}});
    };
    if (!def_.dtr_mode()) add(def_.snd_SIGN[0], Command::Kind::Request, 0);
    add(def_.IFINIT, Command::Kind::Init, 0);
    add(def_.DISALL, Command::Kind::DisableAll, 0);
    for (int c = 1; c <= 8; ++c)
        add(def_.MWI_SIGN[c], Command::Kind::Setup, c);
    // A set-up text may itself hold the end character, so whole known commands are matched first.
    std::stable_sort(known_.begin(), known_.end(),
                     [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
    if (options_.answer_all)
        for (int c = 1; c <= std::min<int>(def_.CNTCH, 8); ++c)
            set_up_[static_cast<std::size_t>(c)] = true;
}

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
        if (matched) continue;
        const qsizetype end = end_.isEmpty() ? -1 : pending_.indexOf(end_);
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

bool SimInterface::apply(const Command& command) {
    switch (command.kind) {
    case Command::Kind::DisableAll:
        if (!options_.answer_all) set_up_.fill(false);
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

QByteArray SimInterface::line(int channel, double value) const {
    const QByteArray marker = to_cp1252(def_.MW_SIGN[channel]);
    const int start = std::max<int>(def_.STARTPOS, 1);
    const int width = std::clamp(def_.ENDPOS - start, 1, 20);
    char text[64];
    int decimals = 3;
    for (;; --decimals) {
        std::snprintf(text, sizeof text, "%+0*.*f", width, std::max(decimals, 0), value);
        if (static_cast<int>(std::strlen(text)) <= width || decimals <= 0) break;
    }
    QByteArray out;
    if (marker.size() <= start - 1) {
        out = marker + QByteArray(start - 1 - marker.size(), ' ') + QByteArray(text);
    } else {
        out = QByteArray(start - 1, ' ') + QByteArray(text) + ' ' + marker;
    }
    return out;
}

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

} // namespace zel::sim

// PerChannel, a value for each of the channels 1..8.
#pragma once
#include <array>
#include <cassert>

namespace zel {

constexpr int kChannels = 8;

// Channel numbers run 1..8 everywhere; this keeps that numbering without a wasted slot.
template <class T> class PerChannel {
public:
    constexpr PerChannel() = default;
    constexpr explicit PerChannel(const T& fill) { v_.fill(fill); }
    constexpr T& operator[](int channel) {
        assert(channel >= 1 && channel <= kChannels);
        return v_[static_cast<std::size_t>(channel - 1)];
    }
    constexpr const T& operator[](int channel) const {
        assert(channel >= 1 && channel <= kChannels);
        return v_[static_cast<std::size_t>(channel - 1)];
    }
    constexpr void fill(const T& value) { v_.fill(value); }
    bool operator==(const PerChannel&) const = default;

private:
    std::array<T, kChannels> v_{};
};

} // namespace zel

// The channel history: per channel the display texts of its samples, oldest first, at most 628 kept.
#pragma once
#include "platform/per_channel.h"

#include <QStringList>

namespace zel {

struct ChannelHistory {
    static constexpr int history_capacity = 628;
    PerChannel<QStringList> channel_history{};
};

} // namespace zel

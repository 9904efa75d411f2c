// What the plant link costs the GUI thread per sampling tick: one sample of eight channels built and queued.
#include "plantlink/plant_link.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SampleEightChannels(benchmark::State& state) {
    zel::PlantLinkSettings s;
    // Port 1 on loopback refuses at once: every sample stays queued, the bound drops the oldest.
    s.host = QStringLiteral("127.0.0.1");
    s.port = 1;
    s.topic = QStringLiteral("bench/b1");
    s.client_id = QStringLiteral("bench-b1");
    s.buffer_limit = 36000;
    zel::PlantLink link(s);
    zel::ChannelNumbers values;
    for (int c = 1; c <= 8; ++c)
        values.emplace_back(c, QStringLiteral("-%1.123").arg(c * 111));
    for (auto _ : state)
        link.sample(values);
    state.counters["dropped"] = static_cast<double>(link.counters().dropped);
}
BENCHMARK(BM_SampleEightChannels);

} // namespace

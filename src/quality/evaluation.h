// One evaluation: the chosen recordings of the chosen channels with their figures, ready for every output.
#pragma once
#include "quality/figures.h"
#include "quality/recording_input.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace zel::quality {

struct ChannelReport {
    int channel = 0;
    QString file;
    QString characteristic;            // K2002, "Kanal <c>" unless named
    std::vector<Run> runs;             // the chosen recordings, oldest first
    std::vector<double> values;        // the numbers of all runs, in order
    std::vector<long long> run_starts; // index in values where each run begins
    std::optional<double> lsl, usl;
    Figures figures;
};

struct Evaluation {
    QString source; // what was read: the base name or the saved set
    bool saved_set = false;
    bool start_on_change = false; // the first sample's time is where the change was seen, not the start
    int interval = 10;            // 0.1 s
    int decimals = 3;
    int subgroup_size = 5;
    QString recording_label; // "Aufzeichnung 2 von 3", "alle 3 Aufzeichnungen"
    QString part_number, part_name;
    std::vector<ChannelReport> channels;
    QStringList notices; // every fallback and every left-out piece, told once
};

// Shared number forms: always a point, whatever the locale.
QString fixed(double value, int decimals);
QString shortest(double value);
// Fixed with `decimals` where that reads back as the same number, else the shortest exact form.
void append_sample(QByteArray& out, double value, int decimals);

} // namespace zel::quality

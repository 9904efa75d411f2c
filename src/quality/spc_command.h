// zel08-spc: reads the recorder's files in the working directory, prints the figures, writes PDF, pictures and
// the AQDEF file.
#pragma once
#include "quality/evaluation.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace zel::quality {

struct SpcOptions {
    QString name;                 // base name, or a saved set's ".txt"/".bmp"
    std::optional<int> recording; // 1-based; absent: the last
    bool all_recordings = false;
    std::vector<int> channels;   // empty: every channel with a file
    std::optional<int> interval; // 0.1 s
    std::optional<double> lsl_all, usl_all;
    std::map<int, double> lsl, usl;
    int subgroup = 5;
    QString part_number, part_name;
    std::map<int, QString> characteristic;
    bool json = false;
    QString dfq, pdf, png;
    bool help = false;
};

// Exit statuses: usage or input the evaluation cannot take, and an output that could not be written.
constexpr int kExitBadInput = 2;
constexpr int kExitWriteFailed = 1;

QString spc_usage();
// The error text of a bad command line, empty when options holds it.
QString parse_spc_arguments(const QStringList& args, SpcOptions& options);
// Reads and evaluates; error is set (German, naming file and line) when the input cannot be taken.
Evaluation evaluate(const SpcOptions& options, QString& error);
// The whole command in the current directory: out is what goes to the terminal, err the messages.
int run_spc(const QStringList& args, QString& out, QString& err);

} // namespace zel::quality

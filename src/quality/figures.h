// Capability figures and x̄-R control limits of one channel's values.
#pragma once
#include <optional>
#include <span>
#include <vector>

namespace zel::quality {

// Control chart factors for subgroups of n = 2..10 (d2 for sigma within, A2 for the x̄ limits, D3/D4 for R).
struct ChartFactors {
    int n = 0;
    double d2 = 0;
    double a2 = 0;
    double d3 = 0;
    double d4 = 0;
};
constexpr int kMinSubgroup = 2;
constexpr int kMaxSubgroup = 10;
// nullopt outside 2..10.
std::optional<ChartFactors> chart_factors(int n);

// Mean and sample standard deviation without the sum of squares: the mean is corrected by a second pass over the
// deviations, so offsets as large as 1e7 leave the spread's digits intact.
struct MeanSd {
    double mean = 0;
    double sd = 0; // n - 1 in the denominator; 0 for fewer than two values
};
MeanSd mean_sd(std::span<const double> values);

struct Subgroup {
    double mean = 0;
    double range = 0;
    long long first_index = 0; // index of its first value in the channel's values
};

struct ControlLimits {
    double center = 0;
    double upper = 0;
    double lower = 0;
};

struct Figures {
    long long n = 0;       // numbers taken
    long long skipped = 0; // lines that held no number
    double mean = 0;
    double sd = 0; // overall
    double min = 0;
    double max = 0;
    double range = 0;
    std::optional<double> lsl;
    std::optional<double> usl;
    long long outside = 0; // values below LSL or above USL
    double share_outside = 0;

    int subgroup_size = 5;
    std::vector<Subgroup> subgroups;
    long long left_over = 0;            // values of incomplete subgroups at the end of a run, not in the x̄-R figures
    std::optional<double> sigma_within; // R̄/d2; none without a complete subgroup
    std::optional<ControlLimits> xbar;
    std::optional<ControlLimits> r;
    long long xbar_beyond = 0; // subgroups whose mean lies outside the x̄ limits
    long long r_beyond = 0;

    // Present only where their inputs are: both limits and a spread above zero.
    std::optional<double> cp, cpk, pp, ppk;
};

// runs: the channel's values split where a new recording starts, so no subgroup spans two recordings.
// subgroup_size must be in 2..10.
Figures compute_figures(std::span<const double> values, std::span<const long long> run_starts, long long skipped,
                        int subgroup_size, std::optional<double> lsl, std::optional<double> usl);

} // namespace zel::quality

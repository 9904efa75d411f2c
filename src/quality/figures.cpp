// Capability figures and x̄-R control limits of one channel's values.
#include "quality/figures.h"

#include <algorithm>
#include <cmath>

namespace zel::quality {

// Rows are ordered by n from kMinSubgroup without gaps, so n indexes the table directly: n = 5
// takes table[3], whose d2 is 2.326.
std::optional<ChartFactors> chart_factors(int n) {
    // Tabulated factors of the x̄-R chart (ASTM/AIAG tables, three or four places as printed there).
    static constexpr ChartFactors table[] = {
        {2, 1.128, 1.880, 0.0, 3.267},   {3, 1.693, 1.023, 0.0, 2.574},   {4, 2.059, 0.729, 0.0, 2.282},
        {5, 2.326, 0.577, 0.0, 2.114},   {6, 2.534, 0.483, 0.0, 2.004},   {7, 2.704, 0.419, 0.076, 1.924},
        {8, 2.847, 0.373, 0.136, 1.864}, {9, 2.970, 0.337, 0.184, 1.816}, {10, 3.078, 0.308, 0.223, 1.777},
    };
    if (n < kMinSubgroup || n > kMaxSubgroup) return std::nullopt;
    return table[n - kMinSubgroup];
}

MeanSd mean_sd(std::span<const double> values) {
    MeanSd out;
    const auto n = static_cast<double>(values.size());
    if (values.empty()) return out;
    double sum = 0;
    for (double v : values)
        sum += v;
    double mean = sum / n;
    // Second pass: the deviations' own sum corrects the rounding of the first mean, and their squares carry the
    // spread at full precision whatever the offset.
    double dev_sum = 0, dev_sq = 0;
    for (double v : values) {
        const double d = v - mean;
        dev_sum += d;
        dev_sq += d * d;
    }
    // Example: 1e7+1, 1e7+2 and 1e7+3 give deviations -1, 0 and 1 around the first mean. dev_sum
    // measures that mean's rounding error (here 0), and subtracting dev_sum²/n from dev_sq removes
    // its effect on the spread, giving sd = sqrt(2 / 2) = 1.
    out.mean = mean + dev_sum / n;
    // The clamp at zero keeps rounding from taking the root of a tiny negative; a single value
    // leaves sd at 0.
    if (values.size() > 1) out.sd = std::sqrt(std::max(0.0, (dev_sq - dev_sum * dev_sum / n) / (n - 1)));
    return out;
}

Figures compute_figures(std::span<const double> values, std::span<const long long> run_starts, long long skipped,
                        int subgroup_size, std::optional<double> lsl, std::optional<double> usl) {
    Figures f;
    f.n = static_cast<long long>(values.size());
    f.skipped = skipped;
    f.lsl = lsl;
    f.usl = usl;
    f.subgroup_size = subgroup_size;
    // With no values, only the counts, limits and subgroup size are filled; mean, spread,
    // subgroups and every capability index stay at their defaults.
    if (values.empty()) return f;

    const MeanSd ms = mean_sd(values);
    f.mean = ms.mean;
    f.sd = ms.sd;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    f.min = *lo;
    f.max = *hi;
    f.range = f.max - f.min;
    // The limits are strict: a value equal to LSL or USL counts as inside.
    for (double v : values)
        if ((lsl && v < *lsl) || (usl && v > *usl)) ++f.outside;
    f.share_outside = static_cast<double>(f.outside) / static_cast<double>(f.n);

    // Consecutive subgroups inside each run; the rest of a run that does not fill one is left over.
    const auto factors = chart_factors(subgroup_size);
    // A subgroup size outside 2..10 yields no factors, so there are no subgroups, no sigma within,
    // no Cp or Cpk, and left_over stays 0.
    if (factors) {
        std::vector<long long> starts(run_starts.begin(), run_starts.end());
        // A leading 0 and a trailing n turn the run starts into ranges. Example: 12 values with
        // run_starts {0, 7} and size 5 give the ranges 0..7 and 7..12. The first holds one
        // subgroup and leaves 2, the second holds one and leaves 0, so left_over is 2.
        if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
        starts.push_back(f.n);
        for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
            long long i = starts[r];
            const long long end = starts[r + 1];
            for (; i + subgroup_size <= end; i += subgroup_size) {
                double sum = 0, smin = values[i], smax = values[i];
                for (long long k = i; k < i + subgroup_size; ++k) {
                    sum += values[k];
                    smin = std::min(smin, values[k]);
                    smax = std::max(smax, values[k]);
                }
                f.subgroups.push_back({sum / subgroup_size, smax - smin, i});
            }
            f.left_over += end - i;
        }
        if (!f.subgroups.empty()) {
            double xbar_sum = 0, r_sum = 0;
            for (const Subgroup& s : f.subgroups) {
                xbar_sum += s.mean - f.mean; // deviations keep the digits of a large offset
                r_sum += s.range;
            }
            const auto k = static_cast<double>(f.subgroups.size());
            const double grand = f.mean + xbar_sum / k;
            const double rbar = r_sum / k;
            // If every subgroup range is zero, sigma_within is 0; the limits are still set, but Cp
            // and Cpk are blocked later.
            f.sigma_within = rbar / factors->d2;
            f.xbar = ControlLimits{grand, grand + factors->a2 * rbar, grand - factors->a2 * rbar};
            // For n up to 6 the D3 factor is 0, so the R chart's lower limit is 0.
            f.r = ControlLimits{rbar, factors->d4 * rbar, factors->d3 * rbar};
            for (const Subgroup& s : f.subgroups) {
                if (s.mean > f.xbar->upper || s.mean < f.xbar->lower) ++f.xbar_beyond;
                if (s.range > f.r->upper || s.range < f.r->lower) ++f.r_beyond;
            }
        }
    }

    if (lsl && usl) {
        const double tol = *usl - *lsl;
        if (f.sigma_within && *f.sigma_within > 0) f.cp = tol / (6 * *f.sigma_within);
        if (f.n > 1 && f.sd > 0) f.pp = tol / (6 * f.sd);
    }
    // Takes the nearer limit. USL 10, LSL 4, mean 8 and sigma 0.5 give (10-8)/1.5 = 1.33 and
    // (8-4)/1.5 = 2.67, so 1.33; a mean beyond a limit gives a negative value. The negated test
    // also rejects NaN.
    auto k_index = [&](double sigma) -> std::optional<double> {
        if (!(sigma > 0) || (!lsl && !usl)) return std::nullopt;
        double best = INFINITY;
        if (usl) best = std::min(best, (*usl - f.mean) / (3 * sigma));
        if (lsl) best = std::min(best, (f.mean - *lsl) / (3 * sigma));
        return best;
    };
    if (f.sigma_within) f.cpk = k_index(*f.sigma_within);
    if (f.n > 1) f.ppk = k_index(f.sd);
    return f;
}

} // namespace zel::quality

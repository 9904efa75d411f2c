// Capability figures and x̄-R limits against hand-computed values and the NIST StRD univariate sets.
#include "quality/figures.h"
#include "quality/recording_input.h"
#include "support/fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace zel::quality {
namespace {

// NumAcc2..4: a centre value, then 500 pairs of centre -/+ 0.1; certified mean the centre, sd 0.1. Written as a
// real recording file and read back, as the command reads it.
struct NumAccCase {
    const char* name;
    const char* centre;
    const char* below;
    const char* above;
    double certified_mean;
};

class NumAcc : public ::testing::TestWithParam<NumAccCase> {};

// Reads the values back through read_recordings rather than handing them to compute_figures
// directly, so parsing decimal text with large offsets is part of what has to reach the certified
// figures.
TEST_P(NumAcc, RecordingFileGivesCertifiedMeanAndSd) {
    const NumAccCase& c = GetParam();
    test::ScratchDir dir;
    // Four header lines come first. The literal is split right after the hex escape so that the
    // letters after it are not read as more hex digits.
    QByteArray bytes = "Pr\xfc"
                       "fer\r\n08:00:00\r\n01.02.2026\r\nNIST\r\n";
    bytes += QByteArray(c.centre) + "\r\n";
    // One centre line plus 500 below/above pairs gives the 1001 samples asserted further down, and
    // each pair is symmetric about the centre.
    for (int i = 0; i < 500; ++i)
        bytes += QByteArray(c.below) + "\r\n" + c.above + "\r\n";
    // The prefix "acc" and the digit after it make this the file of channel 1, the one channel
    // asserted below.
    dir.write(QStringLiteral("acc1.asc"), bytes);

    const ReadResult read = read_recordings(QStringLiteral("./"), QStringLiteral("acc"), QStringLiteral(".asc"), {});
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.channels.size(), 1u);
    ASSERT_EQ(read.channels[0].runs.size(), 1u);
    const std::vector<double>& v = read.channels[0].runs[0].samples;
    ASSERT_EQ(v.size(), 1001u);
    // No run boundaries, nothing skipped, subgroups of five and no specification limits: only n,
    // mean and sd are checked here.
    const Figures f = compute_figures(v, {}, 0, 5, std::nullopt, std::nullopt);
    EXPECT_EQ(f.n, 1001);
    // The tolerance scales with the centre, so NumAcc4 allows 1e7 × 1e-12 = 1e-5 on the mean.
    EXPECT_NEAR(f.mean, c.certified_mean, c.certified_mean * 1e-12);
    // The sd tolerance stays 1e-8 for every case, so digits lost to a 1e7 offset would show up
    // here.
    EXPECT_NEAR(f.sd, 0.1, 0.1 * 1e-7);
}

// The third argument turns each case's name into its test name, for example Strd/NumAcc/NumAcc3.
INSTANTIATE_TEST_SUITE_P(Strd, NumAcc,
                         ::testing::Values(NumAccCase{"NumAcc2", "1.2", "1.1", "1.3", 1.2},
                                           NumAccCase{"NumAcc3", "1000000.2", "1000000.1", "1000000.3", 1000000.2},
                                           NumAccCase{"NumAcc4", "10000000.2", "10000000.1", "10000000.3", 10000000.2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Four subgroups of three, computed by hand: x̄ 10.1, 10.2, 10.0, 10.2; R 0.2, 0.2, 0.2, 0.3.
const std::vector<double> kHandSet = {10.0, 10.2, 10.1, 10.3, 10.1, 10.2, 9.9, 10.1, 10.0, 10.1, 10.4, 10.1};

TEST(Figures, HandComputedCapabilityAndControlLimits) {
    // The third argument comes back as f.skipped while n still counts all twelve values; subgroups
    // of three with limits 9.5 and 10.7.
    const Figures f = compute_figures(kHandSet, {}, 2, 3, 9.5, 10.7);
    EXPECT_EQ(f.n, 12);
    EXPECT_EQ(f.skipped, 2);
    // The four subgroup sums are 30.3, 30.6, 30.0 and 30.6, so 121.5 / 12 = 10.125.
    EXPECT_NEAR(f.mean, 10.125, 1e-12);
    EXPECT_NEAR(f.sd, std::sqrt(0.2025 / 11), 1e-12); // squared deviations sum to 0.2025
    EXPECT_DOUBLE_EQ(f.min, 9.9);
    EXPECT_DOUBLE_EQ(f.max, 10.4);
    EXPECT_NEAR(f.range, 0.5, 1e-12);
    ASSERT_EQ(f.subgroups.size(), 4u);
    EXPECT_NEAR(f.subgroups[3].mean, 10.2, 1e-12);
    EXPECT_NEAR(f.subgroups[3].range, 0.3, 1e-12);
    ASSERT_TRUE(f.sigma_within && f.xbar && f.r && f.cp && f.cpk && f.pp && f.ppk);
    // R̄ = (0.2 + 0.2 + 0.2 + 0.3) / 4 = 0.225, divided by d2 = 1.693 for subgroups of three.
    EXPECT_NEAR(*f.sigma_within, 0.225 / 1.693, 1e-12);
    EXPECT_NEAR(f.xbar->center, 10.125, 1e-12);
    EXPECT_NEAR(f.xbar->upper, 10.355175, 1e-9); // 10.125 + 1.023 × 0.225
    EXPECT_NEAR(f.xbar->lower, 9.894825, 1e-9);
    EXPECT_NEAR(f.r->center, 0.225, 1e-12);
    EXPECT_NEAR(f.r->upper, 0.57915, 1e-9); // 2.574 × 0.225
    // With subgroups of three the R-chart's lower factor is zero, so the lower limit is exactly 0
    // and is compared without tolerance.
    EXPECT_EQ(f.r->lower, 0.0);
    EXPECT_NEAR(*f.cp, 1.2 * 1.693 / (6 * 0.225), 1e-9);    // 1.50489
    // USL − mean = 0.575 against mean − LSL = 0.625; Cpk takes the smaller distance over 3σ.
    EXPECT_NEAR(*f.cpk, 0.575 * 1.693 / (3 * 0.225), 1e-9); // 1.44219, the upper side is nearer
    EXPECT_NEAR(*f.pp, 1.2 / (6 * std::sqrt(0.2025 / 11)), 1e-9);
    EXPECT_NEAR(*f.ppk, 0.575 / (3 * std::sqrt(0.2025 / 11)), 1e-9);
    // All values lie within 9.5..10.7, the subgroup means 10.0..10.2 lie within 9.895..10.355, and
    // the largest range 0.3 stays below 0.579.
    EXPECT_EQ(f.outside, 0);
    EXPECT_EQ(f.xbar_beyond, 0);
    EXPECT_EQ(f.r_beyond, 0);
}

struct EdgeCase {
    const char* name;
    std::vector<double> values;
    // Start index of each run within values, as {0, 4} marks runs of four and three in the seven
    // values below.
    std::vector<long long> runs;
    int subgroup;
    std::optional<double> lsl, usl;
    // Expected number of subgroups, values left over after the last full subgroup, values outside
    // the limits, and subgroup means beyond the x̄ limits.
    long long subgroups, left_over, outside, xbar_beyond;
    bool has_cp, has_cpk;
};

class FigureEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FigureEdges, SubgroupsLimitsAndAbsentFigures) {
    const EdgeCase& c = GetParam();
    const Figures f = compute_figures(c.values, c.runs, 0, c.subgroup, c.lsl, c.usl);
    EXPECT_EQ(static_cast<long long>(f.subgroups.size()), c.subgroups);
    EXPECT_EQ(f.left_over, c.left_over);
    EXPECT_EQ(f.outside, c.outside);
    EXPECT_EQ(f.xbar_beyond, c.xbar_beyond);
    EXPECT_EQ(f.cp.has_value(), c.has_cp);
    EXPECT_EQ(f.cpk.has_value(), c.has_cpk);
    // share_outside is only compared when there are values, so the expected quotient never divides
    // by zero.
    if (f.n) {
        EXPECT_DOUBLE_EQ(f.share_outside, static_cast<double>(c.outside) / static_cast<double>(f.n));
    }
}

// Each subgroup has range 0.1, so R̄ is 0.1. The grand mean is (19 × 1.05 + 3.05) / 20 = 1.15, and
// with A2 = 1.880 the upper x̄ limit is 1.338, which 3.05 exceeds.
std::vector<double> shifted_group() {
    // Nineteen quiet subgroups of two and one far off: its mean lies beyond the upper x̄ limit.
    std::vector<double> v;
    for (int i = 0; i < 19; ++i)
        v.insert(v.end(), {1.0, 1.1});
    v.insert(v.end(), {3.0, 3.1});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureEdges,
    ::testing::Values(
        EdgeCase{"OneSubgroupBeyondUpperLimit", shifted_group(), {}, 2, 0.0, 5.0, 20, 0, 0, 1, true, true},
        EdgeCase{"ValuesOutsideBothLimits", {0.5, 1.0, 1.5, 2.5, -0.5}, {}, 5, 0.0, 2.0, 1, 0, 2, 0, true, true},
        // Runs of 4 and 3 with subgroups of 3: one subgroup each, one value of the first run left over; no
        // subgroup takes values of two runs.
        EdgeCase{"SubgroupsStayInsideTheirRun",
                 {1, 2, 3, 4, 5, 6, 7},
                 {0, 4},
                 3,
                 std::nullopt,
                 std::nullopt,
                 2,
                 1,
                 0,
                 0,
                 false,
                 false},
        EdgeCase{"OnlyUpperLimitGivesOneSidedCpk", {1, 2, 3, 4}, {}, 2, std::nullopt, 10.0, 2, 0, 0, 0, false, true},
        EdgeCase{"ConstantValuesHaveNoCapability", {2, 2, 2, 2}, {}, 2, 1.0, 3.0, 2, 0, 0, 0, false, false},
        EdgeCase{"FewerValuesThanOneSubgroup", {1, 2}, {}, 5, 0.0, 3.0, 0, 2, 0, 0, false, false},
        EdgeCase{"NoValues", {}, {}, 5, 0.0, 3.0, 0, 0, 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Figures, FactorsOnlyForTwoToTen) {
    // Only subgroup sizes 2 to 10 have chart factors, so 1 and 11 get none.
    EXPECT_FALSE(chart_factors(1));
    EXPECT_FALSE(chart_factors(11));
    ASSERT_TRUE(chart_factors(5));
    EXPECT_DOUBLE_EQ(chart_factors(5)->d2, 2.326);
    EXPECT_DOUBLE_EQ(chart_factors(10)->d3, 0.223);
}

} // namespace
} // namespace zel::quality

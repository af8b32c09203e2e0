/*
 * Tests the number helpers at their limits: double to int, p-value to negative log10, and step
 * counts to percentages. The helper printed() feeds steps to one ProgressPercent and collects the
 * values it chose to report.
 */
#include "vudi/NumberConversion.h"
#include "vudi/ProgressPercent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(NumberConversion, TruncationRefusesWhatNoIntHolds)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double x; bool ok; int value; };
    // The range applies to the truncated value, so 2147483647.9 still fits while 2147483648.0 does
    // not.
    const std::vector<Case> cases = {
        {3.7, true, 3},           {-3.7, true, -3},       {-999.0, true, -999},
        {2147483647.9, true, 2147483647}, {-2147483648.9, true, -2147483647 - 1},
        {2147483648.0, false, 0}, {-2147483649.0, false, 0}, {1e300, false, 0},
        {inf, false, 0},          {-inf, false, 0},       {std::nan(""), false, 0},
    };
    for (const Case& c : cases) {
        // A refused value must leave the output as it was.
        int out = 12345;
        EXPECT_EQ(truncateToInt(c.x, &out), c.ok) << c.x;
        EXPECT_EQ(out, c.ok ? c.value : 12345) << c.x;
    }
}

TEST(NumberConversion, NegLog10Companion)
{
    EXPECT_NEAR(negLog10PValue(0.001), 3.0, 1e-12);
    EXPECT_NEAR(negLog10PValue(-0.001), 3.0, 1e-12);
    EXPECT_EQ(negLog10PValue(1.0), 0.0);
    // -0.0 equals 0.0, so the sign bit has to be checked to rule out a negative zero.
    EXPECT_FALSE(std::signbit(negLog10PValue(-1.0)));
    EXPECT_EQ(negLog10PValue(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(negLog10PValue(std::nan(""))));
}

namespace {
std::vector<int> printed(int total, const std::vector<int>& steps)
{
    ProgressPercent progress;
    progress.setTotal(total);
    std::vector<int> lines;
    for (int step : steps) {
        int p = -1;
        if (progress.report(step, &p))
            lines.push_back(p);
    }
    return lines;
}
} // namespace

TEST(ProgressPercent, PrintsOnlyWhenThePercentageRises)
{
    EXPECT_EQ(printed(3, {1, 2, 3}), (std::vector<int>{33, 66, 100}));
    // In doubles 29 / 100 * 100 falls just below 29 and truncates to 28, which is no rise.
    EXPECT_EQ(printed(100, {28, 29}), (std::vector<int>{28}));
    EXPECT_EQ(printed(200, {1, 2, 3, 4}), (std::vector<int>{1, 2}));
    // The comparison is with the previous report, not the highest: 30 prints nothing, yet 40 rises
    // above it.
    EXPECT_EQ(printed(10, {5, 3, 4}), (std::vector<int>{50, 40}));
    EXPECT_EQ(printed(10, {15}), (std::vector<int>{150}));
    EXPECT_EQ(printed(10, {0}), (std::vector<int>{}));
}

TEST(ProgressPercent, UndefinedPercentagesPrintNothing)
{
    EXPECT_EQ(printed(0, {0, 1, 5}), (std::vector<int>{}));
    // A total set later still compares with the last defined report.
    ProgressPercent progress;
    int p = 0;
    EXPECT_FALSE(progress.report(1, &p));
    progress.setTotal(2);
    EXPECT_TRUE(progress.report(1, &p));
    EXPECT_EQ(p, 50);
    // Huge quotients are no int either.
    progress.setTotal(1);
    EXPECT_FALSE(progress.report(2147483647, &p));
}

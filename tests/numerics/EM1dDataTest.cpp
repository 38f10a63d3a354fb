/*
 * Checks standalone pieces of the EM1d library: Gauss-Legendre node and weight tables, index
 * lookup with merging of near-equal values, triangle area, real parts of complex vectors, and the
 * state of a freshly built Engine. Each test builds its own data, so they share no state and can
 * run in any order.
 */
#include "numerics/EM1d.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace em1d;

TEST(EM1dData, GaussLegendreRulesIntegratePolynomialsExactlyToTableAccuracy)
{
    EXPECT_EQ(GaussLegendreNode(5, 2), 0.5);
    // Compared exactly, so the table must hold this seven-decimal value as written.
    EXPECT_EQ(GaussLegendreWeight(5, 2), 0.2844445);
    // Orders 1 to 7 are the ones the tables hold; orders 0 and 8 throw, as the next test checks.
    for (int n = 1; n <= 7; ++n) {
        // An n-point rule is exact for degree 2n-1; the tables carry seven decimals.
        for (int degree = 0; degree <= 2 * n - 1; ++degree) {
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += GaussLegendreWeight(n, i) * std::pow(GaussLegendreNode(n, i), degree);
            // The expected sum is the integral of x^degree over [0, 1], so the rules are scaled to
            // that interval with weights summing to 1; e.g. degree 2 must give 1/3.
            EXPECT_NEAR(sum, 1.0 / (degree + 1), 2e-6) << "order " << n << " degree " << degree;
        }
    }
}

TEST(EM1dData, GaussLegendreRefusesMissingOrdersAndIndices)
{
    EXPECT_THROW(GaussLegendreNode(0, 0), RangeError);
    EXPECT_THROW(GaussLegendreNode(8, 0), RangeError);
    EXPECT_THROW(GaussLegendreWeight(5, 5), RangeError);
    EXPECT_THROW(GaussLegendreWeight(3, -1), RangeError);
}

TEST(EM1dData, FindOrAddValueMergesWithinRelativeTolerance)
{
    arofdoubleM list;
    // An empty list takes the first value at index 0; later calls return the index of a near-equal
    // entry or append a new one.
    EXPECT_EQ(FindOrAddValue(list, 10.0), 0);
    EXPECT_EQ(FindOrAddValue(list, 10.0 * (1 + 5e-14)), 0); // below 1e-13 relative
    EXPECT_EQ(FindOrAddValue(list, 10.0 * (1 + 5e-13)), 1); // above
    EXPECT_EQ(FindOrAddValue(list, 0.0), 2);
    EXPECT_EQ(FindOrAddValue(list, 0.0), 2);   // 0 matches 0
    EXPECT_EQ(FindOrAddValue(list, 1e-30), 3); // but not a tiny distance
    EXPECT_EQ(list.size(), 4u);

    arofintM ints{4, 7};
    // 7 is already at index 1, so nothing is appended; 9 is new and goes to index 2.
    EXPECT_EQ(FindOrAddInt(ints, 7), 1);
    EXPECT_EQ(FindOrAddInt(ints, 9), 2);
}

TEST(EM1dData, TriangleAreaAndRealParts)
{
    EXPECT_DOUBLE_EQ(TriangleArea({0, 0}, {4, 0}, {0, 3}), 6.0);
    EXPECT_DOUBLE_EQ(TriangleArea({0, 0}, {0, 3}, {4, 0}), 6.0); // orientation does not matter
    EXPECT_EQ(RealParts({{1, 2}, {-3, 4}}), (arofdoubleM{1, -3}));
}

TEST(EM1dData, FreshEngineHasSettingsAndTheFixedTimeGrid)
{
    Engine e;
    EXPECT_EQ(e.Settings.SourceQuadraturePoints, 5);
    EXPECT_EQ(e.Settings.ReceiverQuadraturePoints, 5);
    EXPECT_TRUE(e.Settings.DomainIsTime);
    EXPECT_EQ(e.Settings.PoolThreadCount, 0);
    // Holds 200 frequencies from 1e-9 to 1e9 Hz, log-spaced.
    ASSERT_EQ(e.TimeFrequencies.size(), 200u);
    EXPECT_DOUBLE_EQ(e.TimeFrequencies.front(), 1e-9);
    EXPECT_DOUBLE_EQ(e.TimeFrequencies.back(), 1e9);
    // 11 points per decade: 199 steps over 18 decades
    EXPECT_NEAR(std::log10(e.TimeFrequencies[199] / e.TimeFrequencies[0]), 18.0, 1e-12);
    EXPECT_NEAR(std::log10(e.TimeFrequencies[1] / e.TimeFrequencies[0]), 18.0 / 199, 1e-12);
    EXPECT_TRUE(e.RadiusList.empty());
    EXPECT_TRUE(e.TimePulseList.empty());
    EXPECT_TRUE(e.LoopFilters.empty());
}

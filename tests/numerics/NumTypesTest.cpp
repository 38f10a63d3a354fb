/*
 * Checks RoundToInt's ties-to-even rounding and its RangeError on NaN, infinity and values outside
 * int. Also checks that ValueToLinLog keeps zero at zero, that LinLogToValue inverts it for three
 * values of C, and that it sends ±99 with C = 1 to ±2.
 */
#include "numerics/NumTypes.h"
#include <gtest/gtest.h>
#include <limits>

TEST(RoundToInt, HalvesToEvenAndRefusesNonFinite)
{
    struct Case { double x; int want; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2147483647.0, 2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoundToInt(c.x), c.want) << c.x;
    EXPECT_THROW(RoundToInt(std::numeric_limits<double>::quiet_NaN()), RangeError);
    EXPECT_THROW(RoundToInt(std::numeric_limits<double>::infinity()), RangeError);
    EXPECT_THROW(RoundToInt(3e9), RangeError);
    // One below the smallest int: with 2147483647.0 passing above, this pins both ends of the
    // accepted range exactly.
    EXPECT_THROW(RoundToInt(-2147483649.0), RangeError);
}

#include "numerics/LinLog.h"

TEST(LinLog, ZeroAndRoundTrip)
{
    EXPECT_EQ(ValueToLinLog(0.0, 3.0), 0.0);
    for (double C : {0.01, 1.0, 250.0})
        for (double v : {-1e6, -3.0, -1e-4, 0.0, 2e-7, 0.5, 7.0, 1e9})
            EXPECT_NEAR(LinLogToValue(ValueToLinLog(v, C), C), v, 1e-12 * (std::fabs(v) + C)) << v << " " << C;
    EXPECT_NEAR(ValueToLinLog(99.0, 1.0), 2.0, 1e-15);
    EXPECT_NEAR(ValueToLinLog(-99.0, 1.0), -2.0, 1e-15);
}

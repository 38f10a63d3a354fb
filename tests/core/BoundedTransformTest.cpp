/*
 * Checks the map between a bounded value and an unbounded parameter. Each test builds a transform
 * with SetupBoundedTransform, then checks BoundedToParameter and BoundedFromParameter against each
 * other, against atanh at the limits, and against BoundedSlope and BoundedParameterDerivative.
 */
#include "core/BoundedTransform.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

BoundedTransform logMap(double lower, double upper)
{
    BoundedTransform t;
    SetupBoundedTransform(t, true, lower, upper);
    return t;
}

} // namespace

TEST(BoundedTransform, FollowsTheValueInTheMiddleAndStaysInsideTheWidenedRange)
{
    // The limits sit at artanh(+-Factor); any p maps inside the range widened by 1 / Factor.
    for (const bool isLog : {true, false}) {
        BoundedTransform t;
        SetupBoundedTransform(t, isLog, 1.0, 1000.0);
        // The middle is the geometric mean, sqrt(1 * 1000), for a log map and the arithmetic mean,
        // (1 + 1000) / 2, otherwise; there the parameter equals log(mid) or mid itself.
        const double mid = isLog ? std::sqrt(1000.0) : 500.5;
        EXPECT_NEAR(BoundedToParameter(t, mid), isLog ? std::log(mid) : mid, 1e-9) << isLog;
        EXPECT_NEAR(BoundedToParameter(t, 1.0), std::atanh(-0.9) * t.Scale + t.Offset, 1e-9) << isLog;
        EXPECT_NEAR(BoundedToParameter(t, 1000.0), std::atanh(0.9) * t.Scale + t.Offset, 1e-9) << isLog;
        // Lower and Upper are compared in the map's own space, so y takes the log of x for a log
        // map.
        const double half = (t.Upper - t.Lower) / 2.0 / t.Factor, centre = (t.Upper + t.Lower) / 2.0;
        for (const double p : {-1e3, -30.0, 0.0, 30.0, 1e3}) {
            const double x = BoundedFromParameter(t, p);
            const double y = isLog ? std::log(x) : x;
            EXPECT_GE(y, centre - half - 1e-9) << isLog << " " << p;
            EXPECT_LE(y, centre + half + 1e-9) << isLog << " " << p;
        }
    }
}

TEST(BoundedTransform, RoundTripAndClampBeyondTheLimits)
{
    const BoundedTransform t = logMap(0.1, 1e5);
    for (const double x : {0.2, 3.0, 100.0, 4e4}) {
        EXPECT_NEAR(BoundedFromParameter(t, BoundedToParameter(t, x)), x, x * 1e-12);
        EXPECT_NEAR(BoundedFromParameter(t, BoundedToParameter(t, x), BoundedMidRounding::SumOfProducts), x,
                    x * 1e-12);
    }
    // Beyond the limits the parameter is expected to clamp at atanh(+-0.9999), so 1e12 reads the
    // top and 1e-12 the bottom.
    const double top = std::atanh(0.9999) * t.Scale + t.Offset;
    const double bottom = std::atanh(-0.9999) * t.Scale + t.Offset;
    EXPECT_DOUBLE_EQ(BoundedToParameter(t, 1e12), top);
    EXPECT_DOUBLE_EQ(BoundedToParameter(t, 1e-12), bottom);
    // A NaN value is expected to clamp to the bottom as well.
    EXPECT_DOUBLE_EQ(BoundedToParameter(t, std::nan("")), bottom);
}

TEST(BoundedTransform, SlopesAgreeWithDifferencesAndWithEachOther)
{
    for (const bool isLog : {true, false}) {
        BoundedTransform t;
        SetupBoundedTransform(t, isLog, 2.0, 500.0);
        for (const double x : {3.0, 40.0, 300.0}) {
            const double p = BoundedToParameter(t, x), h = 1e-6;
            // A central difference with h = 1e-6 approximates dx/dp at p.
            const double numeric = (BoundedFromParameter(t, p + h) - BoundedFromParameter(t, p - h)) / (2 * h);
            EXPECT_NEAR(BoundedSlope(t, x), numeric, std::fabs(numeric) * 1e-6) << isLog << " " << x;
            // The slope and the parameter derivative are reciprocals, so their product is 1.
            EXPECT_NEAR(BoundedSlope(t, x) * BoundedParameterDerivative(t, x), 1.0, 1e-12) << isLog << " " << x;
        }
    }
}

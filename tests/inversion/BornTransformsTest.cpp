/*
 * Checks the Born data and parameter transforms against their inverses, exact values and
 * central-difference slopes: the linear, lin-log and logarithmic data scales, the logarithmic and
 * bounded parameter maps, and the series exponential BornExp. Each test builds its settings with
 * the helper below, so only the flags it sets differ from a default InversionSettings.
 */
#include "inversion/BornTransforms.h"

#include "numerics/LinLog.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace born;

namespace
{

// Sets linear data scaling, the multiplier of the lin-log constant and bounded inversion;
// everything else keeps its default.
qelt::InversionSettings settings(bool linear = false, double linLogScale = 1.0, bool limBased = false)
{
    qelt::InversionSettings s;
    s.LinearDataScale = linear;
    s.LinLogScale = linLogScale;
    s.LimBasedInversion = limBased;
    return s;
}

// Central difference of f at x.
template <class F> double derivative(F f, double x, double h)
{
    // The error of the central difference falls as h squared.
    return (f(x + h) - f(x - h)) / (2 * h);
}

} // namespace

TEST(BornDataTransform, LinearScaleIsTheIdentity)
{
    const auto s = settings(true);
    // In linear mode C plays no part: any value, even negative or zero, maps to itself with slope
    // 1.
    for (double C : {0.0, 0.01, 5.0})
        for (double v : {-3.5, 0.0, 1e-9, 42.0}) {
            EXPECT_EQ(ScaleDatum(s, v, C), v);
            EXPECT_EQ(UnscaleDatum(s, v, C), v);
            EXPECT_EQ(ScaleDatumSlope(s, v, C), 1.0);
        }
}

TEST(BornDataTransform, LinLogAndLogarithmicInversesAndSlopes)
{
    const auto s = settings();
    for (double C : {0.0, 0.01, 1.0})
        EXPECT_EQ(ScaleDatum(s, 0.0, C), 0.0);
    // In logarithmic mode (C = 0) a scaled 0 unscales to 1.
    EXPECT_EQ(UnscaleDatum(s, 0.0, 0.0), 1.0);
    for (double v : {-250.0, -0.3, 1e-6, 0.02, 7.0, 1e5}) {
        // Lin-log round trip within a relative 1e-12, plus 1e-15 absolute for the tiny 1e-6.
        EXPECT_NEAR(UnscaleDatum(s, ScaleDatum(s, v, 0.05), 0.05), v, 1e-12 * std::fabs(v) + 1e-15);
        EXPECT_NEAR(ScaleDatum(s, v, 0.05), ValueToLinLog(v, 0.05),
                    1e-12 * std::fabs(ValueToLinLog(v, 0.05)));
        // The slope uses the five-digit ln 10.
        const double d = derivative([&](double x) { return ScaleDatum(s, x, 0.05); }, v, 1e-6 * std::fabs(v));
        EXPECT_NEAR(ScaleDatumSlope(s, v, 0.05), d * std::log(10.0) / 2.3026, 1e-6 * std::fabs(d));
        // Logarithmic mode loses the sign.
        EXPECT_NEAR(UnscaleDatum(s, ScaleDatum(s, v, 0.0), 0.0), std::fabs(v), 1e-12 * std::fabs(v));
        // The logarithmic slope is that of the natural logarithm, 1 / v, negative for negative v.
        EXPECT_DOUBLE_EQ(ScaleDatumSlope(s, v, 0.0), 1.0 / v);
    }
    EXPECT_EQ(ScaleDatumSlope(s, 0.0, 0.0), 0.0) << "guarded slope at zero";
    // LinLogScale 10 makes the constant ten times larger.
    const auto s10 = settings(false, 10.0);
    // The effective constant is C times LinLogScale: 0.1 times 10 matches 1.0 times 1.
    EXPECT_DOUBLE_EQ(ScaleDatum(s10, 3.0, 0.1), ScaleDatum(s, 3.0, 1.0));
    EXPECT_DOUBLE_EQ(ScaleDatumSlope(s10, 3.0, 0.1), ScaleDatumSlope(s, 3.0, 1.0));
}

TEST(BornParameterTransform, LogarithmWhenNotBounded)
{
    const auto s = settings();
    BornTransformRecord t;
    EXPECT_DOUBLE_EQ(ResistivityToParameter(s, t, 100.0), std::log(100.0));
    EXPECT_DOUBLE_EQ(ParameterToResistivity(s, t, std::log(37.0)), 37.0);
    // Slope of 1/rho against ln rho is -1 / rho, here -0.25.
    EXPECT_DOUBLE_EQ(ParameterSlope(s, t, 4.0), -0.25);
}

TEST(BornParameterTransform, BoundedMapWithDefaultLimits)
{
    const auto s = settings(false, 1.0, true);
    BornTransformRecord t;
    SetupBoundedTransform(t, true, 0.1, 100000.0);
    const double L = std::log(0.1), U = std::log(100000.0), k = 0.9;
    // With limits 0.1 and 1e5 the offset is the midpoint of their logarithms, ln 100.
    EXPECT_NEAR(t.Scale, 0.6 * (U - L) / (2 * std::atanh(0.54)), 1e-12);
    EXPECT_NEAR(t.Offset, std::log(100.0), 1e-12);
    EXPECT_NEAR(ResistivityToParameter(s, t, 100.0), std::log(100.0), 1e-12);
    // The lower limit maps to atanh(-0.9); the limits lie at k = 0.9 of the widened half-range.
    EXPECT_NEAR(ResistivityToParameter(s, t, 0.1), t.Scale * std::atanh(-0.9) + t.Offset, 1e-12);
    const double M = (L + U) / 2, half = (U - L) / (2 * k);
    // Beyond the widened range the atanh argument is clamped to ±0.9999, and NaN takes the lower
    // clamp.
    EXPECT_DOUBLE_EQ(ResistivityToParameter(s, t, std::exp(M + half * 1.01)),
                     t.Scale * std::atanh(0.9999) + t.Offset);
    EXPECT_DOUBLE_EQ(ResistivityToParameter(s, t, std::exp(M - half * 1.5)),
                     t.Scale * std::atanh(-0.9999) + t.Offset);
    EXPECT_DOUBLE_EQ(ResistivityToParameter(s, t, std::nan("")), t.Scale * std::atanh(-0.9999) + t.Offset);
    // Any parameter, however large, maps back inside the widened range M ± half.
    for (double p : {-100.0, -5.0, 0.0, 4.6, 30.0, 500.0}) {
        const double y = std::log(ParameterToResistivity(s, t, p));
        EXPECT_GE(y, M - half);
        EXPECT_LE(y, M + half);
    }
    for (double rho : {0.1, 0.5, 3.0, 100.0, 4000.0, 100000.0}) {
        const double p = ResistivityToParameter(s, t, rho);
        EXPECT_NEAR(ParameterToResistivity(s, t, p), rho, 1e-10 * rho);
        // d(1/rho)/dp against a central difference of the inverse map.
        const double d = derivative([&](double q) { return 1.0 / ParameterToResistivity(s, t, q); }, p, 1e-5);
        // ParameterSlope returns d(1/rho)/dp, matched to a relative 1e-5.
        EXPECT_NEAR(ParameterSlope(s, t, rho), d, 1e-5 * std::fabs(d)) << rho;
    }
}

TEST(BornParameterTransform, BoundedMapOnLinearValues)
{
    const auto s = settings(false, 1.0, true);
    BornTransformRecord t;
    SetupBoundedTransform(t, false, 10.0, 50.0);
    // On linear values the offset is the limits' midpoint, 30.
    EXPECT_NEAR(t.Offset, 30.0, 1e-12);
    for (double rho : {10.0, 22.0, 49.0})
        EXPECT_NEAR(ParameterToResistivity(s, t, ResistivityToParameter(s, t, rho)), rho, 1e-10 * rho);
}

TEST(BornExpSeries, AgreesWithExpAndShowsItsTermLimit)
{
    EXPECT_EQ(BornExp(0.0), 1.0);
    for (double x : {1e-3, 0.5, 1.0, 5.0, 10.0, 22.0}) {
        // Within 1e-10 of std::exp up to x = 22, and negative arguments give exactly the
        // reciprocal.
        EXPECT_NEAR(BornExp(x) / std::exp(x), 1.0, 1e-10) << x;
        EXPECT_DOUBLE_EQ(BornExp(-x), 1.0 / BornExp(x));
    }
    // Further out the series falls short: about 4.5e-7 relative at 30 and 1.2e-3 at 40.
    EXPECT_NEAR(1.0 - BornExp(30.0) / std::exp(30.0), 4.5e-7, 0.5e-7);
    EXPECT_NEAR(1.0 - BornExp(40.0) / std::exp(40.0), 1.2e-3, 0.1e-3);
}

/*
 * Tests the three transforms of the pseudo-2D inversion: the bounded parameter map, the per-datum
 * scaling for each data kind, and the signed logarithm. Each value is checked against a closed
 * form. Each slope is checked against a central finite difference, so the derivative functions
 * stay consistent with the functions they differentiate.
 */
#include "inversion/Pseudo2DTransforms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace qelt;

// With the flag set, the offset is ln of the limits' geometric mean: sqrt(0.1 * 100000) = 100, so
// ln 100.
ParameterTransform defaultMap()
{
    ParameterTransform t;
    SetupParameterTransform(t, true, 0.1, 100000.0);
    return t;
}

TEST(ParameterTransform, FittedBetweenTheLimits)
{
    const ParameterTransform t = defaultMap();
    EXPECT_NEAR(t.Scale, 6.8602, 5e-5);
    EXPECT_NEAR(t.Offset, std::log(100.0), 1e-12);
    // The limits map to ArcTanh(-+0.9), the geometric mean to the offset.
    EXPECT_NEAR(TransformParameter(t, 0.1), std::atanh(-0.9) * t.Scale + t.Offset, 1e-12);
    EXPECT_NEAR(TransformParameter(t, 100000.0), std::atanh(0.9) * t.Scale + t.Offset, 1e-12);
    EXPECT_NEAR(TransformParameter(t, 100.0), t.Offset, 1e-12);
    // Far outside: the argument is clamped at -+0.9999; NaN goes to the lower clamp.
    EXPECT_NEAR(TransformParameter(t, 1e-9), std::atanh(-0.9999) * t.Scale + t.Offset, 1e-12);
    EXPECT_NEAR(TransformParameter(t, 1e12), std::atanh(0.9999) * t.Scale + t.Offset, 1e-12);
    EXPECT_NEAR(TransformParameter(t, std::nan("")), std::atanh(-0.9999) * t.Scale + t.Offset, 1e-12);
}

TEST(ParameterTransform, RoundTripAndSlopeAgainstFiniteDifferences)
{
    ParameterTransform linear;
    // With the flag cleared, the same setup maps the plain range -5..20, with no logarithm.
    SetupParameterTransform(linear, false, -5.0, 20.0);
    const struct {
        ParameterTransform t;
        double x;
    } cases[] = {{defaultMap(), 0.1}, {defaultMap(), 0.5}, {defaultMap(), 30.0}, {defaultMap(), 2500.0},
                 {defaultMap(), 9e4}, {linear, -4.9},      {linear, 0.0},        {linear, 19.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        const double p = TransformParameter(c.t, c.x);
        // The round-trip tolerance is relative to |x|, but never tighter than 1e-10 absolute, so
        // 0.0 and -4.9 are held to the same bound.
        EXPECT_NEAR(UntransformParameter(c.t, p), c.x, 1e-10 * std::max(1.0, std::fabs(c.x)));
        const double h = 1e-5;
        // The finite difference is taken on the inverse at the transformed value, so
        // TransformParameterSlope must return dx/dp at x and not dp/dx.
        const double fd = (UntransformParameter(c.t, p + h) - UntransformParameter(c.t, p - h)) / (2 * h);
        EXPECT_NEAR(TransformParameterSlope(c.t, c.x), fd, 1e-6 * std::fabs(fd) + 1e-12);
    }
}

TEST(DataTransform, ValuesAndSlopes)
{
    const double e = std::exp(1.0);
    struct Case {
        bool time;
        double c;
        int component;
        double x, want;
    };
    // Fields are the time flag, constant, component, input and expected value. For example, time
    // data with C = 0.02 gives log10(1 + 3 / 0.02) = log10(151).
    const Case cases[] = {
        {false, 0, 1, 45.0, 0.5}, {false, 0, 0, e, 1.0}, {true, 1, 1, 9.0, 1.0},
        {true, 1, 1, -9.0, -1.0}, {true, 0, 1, -e, 1.0}, {true, 0.02, 1, 3.0, std::log10(151.0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.x);
        EXPECT_NEAR(Pseudo2DScaleDatum(k.time, k.c, k.component, k.x), k.want, 1e-12);
        // Slopes agree with the transform's own derivative (LinLog within its rounded ln 10).
        const double h = 1e-6 * std::fabs(k.x);
        const double fd = (Pseudo2DScaleDatum(k.time, k.c, k.component, k.x + h) -
                           Pseudo2DScaleDatum(k.time, k.c, k.component, k.x - h)) /
                          (2 * h);
        EXPECT_NEAR(Pseudo2DScaleDatumSlope(k.time, k.c, k.component, k.x), fd, 2e-5 * std::fabs(fd));
    }
    EXPECT_DOUBLE_EQ(Pseudo2DScaleDatumSlope(false, 0, 1, 45.0), 1.0 / 90.0);
    EXPECT_DOUBLE_EQ(Pseudo2DScaleDatumSlope(false, 0, 0, e), 1.0 / e);
}

TEST(DataTransform, SignedLogKeepsTheSignAndTheLogarithmsUnits)
{
    // sign(v) ln(1 + |v| / C): odd, through zero, and ln |v| - ln C far from zero.
    const double e = std::exp(1.0);
    const struct {
        double v, c, want;
    } cases[] = {{e - 1, 1.0, 1.0},
                 {-(e * e - 1), 1.0, -2.0},
                 {0.0, 0.3, 0.0},
                 {3e-3, 1e-3, std::log(4.0)},
                 {-3e-3, 1e-3, -std::log(4.0)}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.v);
        EXPECT_NEAR(SignedLogDatum(k.v, k.c), k.want, 1e-14);
        // The step uses max(|v|, C) so the v = 0 case still gets a nonzero step. For example, 3e-3
        // with C = 1e-3 gives ln(1 + 3) = ln 4.
        const double h = 1e-6 * std::max(std::fabs(k.v), k.c);
        const double fd = (SignedLogDatum(k.v + h, k.c) - SignedLogDatum(k.v - h, k.c)) / (2 * h);
        EXPECT_NEAR(SignedLogDatumSlope(k.v, k.c), fd, 1e-5 * std::fabs(fd));
    }
    // A residual far from zero is the logarithm's, ln(a / b), within C / b.
    EXPECT_NEAR(SignedLogDatum(-500.0, 1e-3) - SignedLogDatum(-250.0, 1e-3), -std::log(2.0), 1e-5);
}

} // namespace

// The processor-independent double functions against the 113-bit ones of libquadmath (computed in
// software) over the ranges the engines use, densely enough to reach the bounds PortableMath.h
// states, and the C library's special values.
#include "numerics/PortableMath.h"

#include <gtest/gtest.h>

#include <quadmath.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// |got - want| in units of the last place of want as a double (subnormals: of the smallest).
double UlpsFrom(double got, __float128 want)
{
    // Rounding the reference to double picks the binade whose unit is used. If it overflows, only
    // an exact infinity counts as 0 units, and anything else is infinitely far.
    const double rounded = static_cast<double>(want);
    if (std::isinf(rounded))
        return got == rounded ? 0.0 : Inf;
    int exponent = 0;
    // frexp writes rounded as m·2^e with m in [0.5, 1), so one unit is 2^(e-53). Example: 1.0 is
    // 0.5·2^1, so e = 1 and the unit is 2^-52.
    std::frexp(rounded, &exponent);
    // Clamping e at -1021 gives every subnormal the unit 2^-1074, the spacing of subnormals.
    const __float128 ulp = ldexpq(1, std::max(exponent, -1021) - 53);
    // The difference is taken in __float128 so that a gap smaller than one double unit is not
    // rounded away.
    return static_cast<double>(fabsq((static_cast<__float128>(got) - want) / ulp));
}

struct Range {
    const char *what;
    double lo, hi;
    bool logarithmic; // arguments spread over the decades between lo and hi (both > 0)
};

double Sample(const Range &r, std::mt19937_64 &random)
{
    // t is uniform in [0, 1). Linear ranges map it straight onto [lo, hi].
    const double t = std::uniform_real_distribution<double>(0.0, 1.0)(random);
    if (!r.logarithmic)
        return r.lo + (r.hi - r.lo) * t;
    // lo·(hi/lo)^t spreads points evenly over the decades. Example: lo 1e-300, hi 1e-3 and t = 0.5
    // give about 1e-151.5. The ratio is formed in __float128 because it can exceed the double
    // range: 1e300/1e-300 is 1e600.
    return static_cast<double>(r.lo * powq(static_cast<__float128>(r.hi) / r.lo, t));
}

// Points per range: with 20 000, routines 10 % over their bounds passed (expm1 2.10 units near
// 1.0454, cos 2.36 near 380055.7, tan 3.40 near -43.2013); a million finds such excesses.
constexpr int PointsPerRange = 200000;

double WorstUlps(const Range &r, const std::function<double(double)> &f,
                 const std::function<__float128(__float128)> &reference)
{
    // The fixed seed is reset on each call, so every range sees the same sequence of t and a
    // failure repeats run after run.
    std::mt19937_64 random(4711);
    double worst = 0.0;
    for (int i = 0; i < PointsPerRange; ++i) {
        const double x = Sample(r, random);
        worst = std::max(worst, UlpsFrom(f(x), reference(x)));
    }
    return worst;
}

struct Case {
    const char *name;
    std::function<double(double)> f;
    std::function<__float128(__float128)> reference;
    double bound; // units in the last place
    std::vector<Range> ranges;
};

} // namespace

TEST(PortableMath, CloseToA113BitReferenceOverTheEnginesRanges)
{
    // Each reference is libquadmath's 113-bit function at the same double argument, which converts
    // to __float128 exactly.
    const std::vector<Case> cases = {
        {"exp",
         PortableExp,
         [](__float128 x) { return expq(x); },
         2.0,
         {{"|x| < 1e-10", -1e-10, 1e-10, false},
          {"|x| < 1", -1.0, 1.0, false},
          {"the normal results", -708.0, 709.7, false},
          {"subnormal results, to 0", -746.0, -708.0, false}}},
        {"expm1",
         PortableExpm1,
         [](__float128 x) { return expm1q(x); },
         1.0,
         {{"|x| < 1e-10", -1e-10, 1e-10, false},
          {"|x| < 0.6", -0.6, 0.6, false},
          {"-0.7 to -0.5, a binade below e^x", -0.7, -0.5, false},
          {"0.5 to 2, a binade below e^x", 0.5, 2.0, false},
          {"near 1.0454", 1.04, 1.05, false},
          {"-50 to 700", -50.0, 700.0, false}}},
        {"log",
         PortableLog,
         [](__float128 x) { return logq(x); },
         1.0,
         {{"near 1", 0.999, 1.001, false},
          {"the normal range", 0x1p-1022, 0x1p1023, true},
          {"subnormals", 0x1p-1074, 0x1p-1022, true}}},
        {"log10",
         PortableLog10,
         [](__float128 x) { return log10q(x); },
         1.0,
         {{"near 1", 0.999, 1.001, false}, {"the normal range", 0x1p-1022, 0x1p1023, true}}},
        {"log1p",
         PortableLog1p,
         [](__float128 x) { return log1pq(x); },
         1.0,
         {{"|x| < 1e-10", -1e-10, 1e-10, false},
          {"-0.3 to 0.42, where 1 + x is not scaled", -0.3, 0.42, false},
          {"-1 to -0.3", -1.0, -0.3, false},
          {"0.42 to 1e300", 0.42, 1e300, true},
          {"small", 1e-300, 1e-3, true}}},
        {"sin",
         PortableSin,
         [](__float128 x) { return sinq(x); },
         1.0,
         {{"|x| < pi/4", -0.7854, 0.7854, false},
          {"|x| < 100", -100.0, 100.0, false},
          {"to 1e6", 1.0, 1e6, true},
          {"3e5 to 4e5", 3e5, 4e5, false},
          {"near 1e6", -1e6, -0.99e6, false},
          {"beyond 1e6", 1e6, 1e300, true}}},
        {"cos",
         PortableCos,
         [](__float128 x) { return cosq(x); },
         1.0,
         {{"|x| < pi/4", -0.7854, 0.7854, false},
          {"|x| < 100", -100.0, 100.0, false},
          {"to 1e6", 1.0, 1e6, true},
          {"3e5 to 4e5", 3e5, 4e5, false},
          {"near 380055.7", 380055.0, 380056.0, false},
          {"beyond 1e6", 1e6, 1e300, true}}},
        {"tan",
         PortableTan,
         [](__float128 x) { return tanq(x); },
         1.0,
         {{"|x| < 1.5", -1.5, 1.5, false},
          {"|x| < 100", -100.0, 100.0, false},
          {"near -43.2013", -43.21, -43.19, false},
          {"to 1e300", 100.0, 1e300, true}}},
        {"atan",
         PortableAtan,
         [](__float128 x) { return atanq(x); },
         1.0,
         {{"|x| < 1", -1.0, 1.0, false},
          {"small", 1e-300, 1e-3, true},
          {"large", 1.0, 1e300, true},
          {"negative", -100.0, -1.0, false}}},
        {"tanh",
         PortableTanh,
         [](__float128 x) { return tanhq(x); },
         1.0,
         {{"|x| < 1e-6", -1e-6, 1e-6, false},
          {"|x| < 2^-10, the series", -0x1p-10, 0x1p-10, false},
          {"|x| < 1", -1.0, 1.0, false},
          {"|x| < 30", -30.0, 30.0, false}}},
        {"atanh",
         PortableAtanh,
         [](__float128 x) { return atanhq(x); },
         1.0,
         {{"|x| < 2^-11", -0x1p-11, 0x1p-11, false},
          {"|x| < 1", -1.0, 1.0, false},
          {"near 1", 0.999, 1.0, false},
          {"near -1", -1.0, -0.999, false},
          {"small", 1e-300, 1e-3, true}}},
    };
    // Each range of each function must keep its worst error within that function's bound. The
    // message names both function and range.
    for (const Case &c : cases)
        for (const Range &r : c.ranges)
            EXPECT_LE(WorstUlps(r, c.f, c.reference), c.bound) << c.name << ", " << r.what;

    // The two-argument functions over points spread in every quadrant and over the powers the
    // engines take (decades, square roots of cubes, negative fractional powers).
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double worstAtan2 = 0.0, worstPow = 0.0;
    for (int i = 0; i < PointsPerRange; ++i) {
        // Magnitudes run from 1e-6 to 1e6 with a random sign, so atan2 sees all four quadrants.
        // PortablePow here only generates arguments.
        const double y = u(random) * PortablePow(10.0, 6 * u(random));
        const double x = u(random) * PortablePow(10.0, 6 * u(random));
        worstAtan2 = std::max(worstAtan2, UlpsFrom(PortableAtan2(y, x), atan2q(y, x)));
        // The base is made nonnegative so that pow stays real for every power in (-20, 20).
        const double base = std::fabs(x);
        const double power = 20 * u(random);
        worstPow = std::max(worstPow, UlpsFrom(PortablePow(base, power), powq(base, power)));
        const double decades = 30 * u(random);
        worstPow = std::max(worstPow, UlpsFrom(PortablePow(10.0, decades), powq(10, decades)));
    }
    EXPECT_LE(worstAtan2, 1.0);
    EXPECT_LE(worstPow, 1.0);
}

TEST(PortableMath, TheCLibrarysSpecialValuesAndExactCases)
{
    // f is the routine under test and c the C library's counterpart for the same argument.
    struct Unary {
        const char *name;
        double (*f)(double);
        double (*c)(double);
    };
    const Unary unary[] = {
        {"exp", PortableExp, [](double x) { return std::exp(x); }},
        {"expm1", PortableExpm1, [](double x) { return std::expm1(x); }},
        {"log", PortableLog, [](double x) { return std::log(x); }},
        {"log10", PortableLog10, [](double x) { return std::log10(x); }},
        {"sin", PortableSin, [](double x) { return std::sin(x); }},
        {"cos", PortableCos, [](double x) { return std::cos(x); }},
        {"tan", PortableTan, [](double x) { return std::tan(x); }},
        {"atan", PortableAtan, [](double x) { return std::atan(x); }},
        {"tanh", PortableTanh, [](double x) { return std::tanh(x); }},
        {"log1p", PortableLog1p, [](double x) { return std::log1p(x); }},
        {"atanh", PortableAtanh, [](double x) { return std::atanh(x); }},
    };
    // ±800 take exp beyond overflow and underflow, and 0x1p-1074 is the smallest subnormal.
    const double special[] = {0.0, -0.0, Inf, -Inf, NaN, 1.0, -1.0, 800.0, -800.0, 0x1p-1074, -0x1p-1074};
    for (const Unary &f : unary)
        for (const double x : special) {
            const double got = f.f(x), want = f.c(x);
            // Only NaN-ness is compared, since a NaN's sign and payload are not fixed.
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << f.name << "(" << x << ")";
                continue;
            }
            // Results of 0, ±1 and ±infinity must match bit for bit including the sign, for
            // example sin(-0) = -0. Other results get a relative tolerance of 4e-16.
            if (std::fabs(want) == 0.0 || std::isinf(want) || std::fabs(want) == 1.0)
                EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                    << f.name << "(" << x << ") = " << got << ", not " << want;
            else
                EXPECT_NEAR(got, want, 4e-16 * std::fabs(want)) << f.name << "(" << x << ")";
        }

    // Signed zeros and infinities reach the C library's special quadrant rules, for example
    // atan2(-0, 1) = -0, so signs are compared as well.
    const double points[] = {0.0, -0.0, 1.0, -1.0, 2.5, -2.5, Inf, -Inf, NaN};
    for (const double y : points)
        for (const double x : points) {
            const double got = PortableAtan2(y, x), want = std::atan2(y, x);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << "atan2(" << y << ", " << x << ")";
            else
                EXPECT_TRUE(std::fabs(got - want) <= 4e-16 * std::fabs(want) &&
                            std::signbit(got) == std::signbit(want))
                    << "atan2(" << y << ", " << x << ") = " << got << ", not " << want;
        }

    // Each special pow case must match exactly with its sign, for example pow(-0, -3) = -Inf and
    // pow(-1, ±Inf) = 1, and pow(-2, 0.5) must be NaN.
    const double bases[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 10.0, Inf, -Inf, NaN};
    const double powers[] = {0.0, -0.0, 1.0, -1.0, 2.0, 3.0, -3.0, 0.5, -0.5, 1.5, Inf, -Inf, NaN};
    for (const double x : bases)
        for (const double y : powers) {
            const double got = PortablePow(x, y), want = std::pow(x, y);
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got)) << "pow(" << x << ", " << y << ")";
            else
                EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                    << "pow(" << x << ", " << y << ") = " << got << ", not " << want;
        }

    // The powers of ten and of two that doubles hold, and their logarithms, are exact.
    double decade = 1.0;
    // 10^22 is the largest power of ten a double holds exactly (5^22 < 2^53), so repeated
    // multiplication stays exact up to k = 22.
    for (int k = 0; k <= 22; ++k, decade *= 10.0) {
        EXPECT_EQ(PortablePow(10.0, k), decade) << k;
        EXPECT_EQ(PortableLog10(decade), k) << k;
    }
    // Every power of two from the smallest subnormal to the largest normal is checked. ASSERT
    // stops at the first mismatch instead of reporting up to 2098.
    for (int k = -1074; k <= 1023; ++k)
        ASSERT_EQ(PortablePow(2.0, k), std::ldexp(1.0, k)) << k;
    // ln of the largest double is about 709.78, so 709.8 must overflow.
    EXPECT_EQ(PortableExp(709.8), Inf);
    // ln(2^-1074) is about -744.44, and half of it lies near -745.13. -745.2 falls below that and
    // rounds to 0, while -745.0 lies above it and rounds to denorm_min.
    EXPECT_EQ(PortableExp(-745.2), 0.0);
    EXPECT_EQ(PortableExp(-745.0), std::numeric_limits<double>::denorm_min());
}

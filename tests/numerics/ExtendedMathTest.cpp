// The 80-bit exponential and logarithms against the 113-bit ones of libquadmath (computed in
// software), over the ranges the engines use and the ends of the 80-bit range.
#include "numerics/ExtendedMath.h"

#include <gtest/gtest.h>

#include <quadmath.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{

// |got - want| in units of the last place of want as an 80-bit real (subnormals: of the smallest).
double UlpsFrom(long double got, __float128 want)
{
    const long double rounded = static_cast<long double>(want);
    int exponent = 0;
    std::frexp(rounded, &exponent);
    const int lowest = std::numeric_limits<long double>::min_exponent - 1; // -16382
    const __float128 ulp = ldexpq(1, std::max(exponent, lowest + 1) - 64);
    return static_cast<double>(fabsq((static_cast<__float128>(got) - want) / ulp));
}

struct Range {
    const char *what;
    long double lo, hi;
    bool logarithmic; // arguments spread over the decades between lo and hi (both > 0)
};

long double Sample(const Range &r, std::mt19937_64 &random)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Two draws, so that the argument has 64 significant bits, not 53.
    const long double t =
        static_cast<long double>(u(random)) + static_cast<long double>(u(random)) * 0x1p-53L;
    if (!r.logarithmic)
        return r.lo + (r.hi - r.lo) * t;
    return r.lo * std::pow(r.hi / r.lo, t);
}

double WorstUlps(const Range &r, const std::function<long double(long double)> &f,
                 const std::function<__float128(__float128)> &reference)
{
    std::mt19937_64 random(12345);
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const long double x = Sample(r, random);
        worst = std::max(worst, UlpsFrom(f(x), reference(static_cast<__float128>(x))));
    }
    return worst;
}

} // namespace

TEST(ExtendedMath, WithinOneUnitInTheLastPlaceOfA113BitReference)
{
    const Range expRanges[] = {
        {"|x| < 1e-10", -1e-10L, 1e-10L, false},
        {"|x| < ln2 / 2", -0.3466L, 0.3466L, false},
        {"|x| < 1", -1.0L, 1.0L, false},
        {"|x| < 745 (double's range)", -745.0L, 745.0L, false},
        {"up to overflow", 11000.0L, 11356.5L, false},
        {"down to the subnormals", -11355.0L, -11000.0L, false},
        {"subnormal results", -11398.0L, -11356.0L, false},
        {"down to 0, past the smallest subnormal", -11401.0L, -11398.0L, false},
    };
    for (const Range &r : expRanges)
        EXPECT_LE(WorstUlps(r, ExtendedExp, [](__float128 x) { return expq(x); }), 1.0) << "exp, " << r.what;

    const Range logRanges[] = {
        {"near 1", 0.999L, 1.001L, false},
        {"sqrt(1/2) to sqrt(2)", 0.7071L, 1.4143L, false},
        {"1e-300 to 1e300", 1e-300L, 1e300L, true},
        {"the whole normal range", 0x1p-16382L, 0x1p16383L, true},
        {"subnormals", 0x1p-16445L, 0x1p-16383L, true},
    };
    for (const Range &r : logRanges) {
        EXPECT_LE(WorstUlps(r, ExtendedLog, [](__float128 x) { return logq(x); }), 1.0) << "log, " << r.what;
        // ln x times 1/ln 10 in 80 bits: two roundings more.
        EXPECT_LE(WorstUlps(r, ExtendedLog10, [](__float128 x) { return log10q(x); }), 2.0)
            << "log10, " << r.what;
    }

    const Range pow10Ranges[] = {
        {"|y| < 1", -1.0L, 1.0L, false},
        {"|y| < 308 (double's range)", -308.0L, 308.0L, false},
        {"up to 4931", 4000.0L, 4931.0L, false},
    };
    for (const Range &r : pow10Ranges)
        EXPECT_LE(WorstUlps(r, ExtendedPow10, [](__float128 y) { return powq(10, y); }), 1.0)
            << "pow10, " << r.what;
}

TEST(ExtendedMath, ExactValuesAndTheEndsOfTheRange)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_EQ(ExtendedExp(0.0L), 1.0L);
    EXPECT_EQ(ExtendedExp(-0.0L), 1.0L);
    EXPECT_EQ(ExtendedExp(inf), inf);
    EXPECT_EQ(ExtendedExp(-inf), 0.0L);
    EXPECT_EQ(ExtendedExp(11357.3L), inf); // e^11356.52 is the largest 80-bit real
    EXPECT_EQ(ExtendedExp(-11400.1L), 0.0L);
    EXPECT_GT(ExtendedExp(-11398.0L), 0.0L); // above the smallest subnormal, e^-11398.8
    EXPECT_TRUE(std::isnan(ExtendedExp(nan)));
    // Below ln(2^-16446) = -11399.4986, e^x is under half the smallest subnormal and rounds to 0;
    // down to there the result never rises as x falls.
    for (const long double x : {-11400.0L, -11399.8L, -11399.6L})
        EXPECT_EQ(ExtendedExp(x), 0.0L) << static_cast<double>(x);
    EXPECT_EQ(ExtendedExp(-11399.4L), std::numeric_limits<long double>::denorm_min());
    long double above = ExtendedExp(-11390.0L);
    for (long double x = -11390.0L; x >= -11401.0L; x -= 0x1p-10L) {
        const long double y = ExtendedExp(x);
        ASSERT_LE(y, above) << static_cast<double>(x);
        above = y;
    }

    EXPECT_EQ(ExtendedLog(1.0L), 0.0L);
    EXPECT_EQ(ExtendedLog(0.0L), -inf);
    EXPECT_EQ(ExtendedLog(inf), inf);
    EXPECT_TRUE(std::isnan(ExtendedLog(-1.0L)));
    EXPECT_TRUE(std::isnan(ExtendedLog(nan)));
    EXPECT_EQ(ExtendedLog10(1.0L), 0.0L);

    EXPECT_EQ(ExtendedPow10(0.0L), 1.0L);
    EXPECT_EQ(ExtendedPow10(5000.0L), inf);
    EXPECT_EQ(ExtendedPow10(-5000.0L), 0.0L);
    // The decades that 64 bits hold exactly (10^27 = 2^27 5^27, and 5^27 < 2^64) come out exact.
    long double decade = 1.0L;
    for (int k = 0; k <= 27; ++k, decade *= 10.0L)
        EXPECT_EQ(ExtendedPow10(k), decade) << k;
}

#include "numerics/ExtendedMath.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

static_assert(std::numeric_limits<long double>::digits == 64, "80-bit long double expected");

// The 80-bit real as it lies in memory: 64-bit significand with its leading bit, then sign and
// a biased 15-bit exponent.
struct ExtendedBits {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::uint16_t padding[3];
};
static_assert(sizeof(ExtendedBits) == sizeof(long double));

constexpr int ExponentBias = 16383;

// 2^k for -16382 <= k <= 16383 (normal numbers only): exact.
long double PowerOfTwo(int k)
{
    return std::bit_cast<long double>(
        ExtendedBits{std::uint64_t{1} << 63, static_cast<std::uint16_t>(k + ExponentBias), {0, 0, 0}});
}

// ln 2 in two parts: Ln2Hi has 48 significant bits, so k * Ln2Hi is exact for |k| < 2^16.
constexpr long double Ln2Hi = 0xb17217f7d1cfp-48L;
constexpr long double Ln2Lo = 0xf35793c7673007e6p-113L;
constexpr long double InvLn2 = 0xb8aa3b295c17f0bcp-63L;
// ln 10 in three parts: two of 32 bits, whose products with a 32-bit half of y are exact, and the
// rest.
constexpr long double Ln10Hi = 0x935d8dddp-30L;
constexpr long double Ln10Mid = 0xaaa8ac16p-62L;
constexpr long double Ln10Lo = 0xea56d62b82d30a29p-126L;
constexpr long double InvLn10 = 0xde5bd8a937287195p-65L;
constexpr long double Sqrt1_2 = 0xb504f333f9de6484p-64L;

// Above this e^x overflows; below it e^x is under half the smallest subnormal (2^-16445).
constexpr long double OverflowFrom = 11357.0L;
constexpr long double ZeroBelow = -11400.0L;

// e^(hi + lo) for |lo| well below |hi|'s last place but one.
long double ExpOfSum(long double hi, long double lo)
{
    if (std::isnan(hi))
        return hi;
    if (hi > OverflowFrom)
        return std::numeric_limits<long double>::infinity();
    if (hi < ZeroBelow)
        return 0.0L;

    // x = n ln2 + r, |r| <= ln2 / 2 (and a little): n * Ln2Hi is exact, and so is hi - n * Ln2Hi
    // (the two lie within a factor of two of each other, or n is 0).
    const long double t = hi * InvLn2;
    const long long n = static_cast<long long>(t < 0.0L ? t - 0.5L : t + 0.5L);
    const long double dn = static_cast<long double>(n);
    const long double r = (hi - dn * Ln2Hi) + (lo - dn * Ln2Lo);

    // e^r = 1 + r + r^2 (1/2! + r/3! + ... + r^13/15!): the next term is below 2^-68 of the result.
    // Even and odd coefficients in two chains, for the processor's sake.
    constexpr long double c[14] = {
        1.0L / 2,         1.0L / 6,          1.0L / 24,          1.0L / 120,           1.0L / 720,
        1.0L / 5040,      1.0L / 40320,      1.0L / 362880,      1.0L / 3628800,       1.0L / 39916800,
        1.0L / 479001600, 1.0L / 6227020800, 1.0L / 87178291200, 1.0L / 1307674368000,
    };
    const long double r2 = r * r;
    const long double even =
        c[0] + r2 * (c[2] + r2 * (c[4] + r2 * (c[6] + r2 * (c[8] + r2 * (c[10] + r2 * c[12])))));
    const long double odd =
        c[1] + r2 * (c[3] + r2 * (c[5] + r2 * (c[7] + r2 * (c[9] + r2 * (c[11] + r2 * c[13])))));
    const long double er = 1.0L + (r + r2 * (even + r * odd));

    if (n > 16383) // only just below the overflow threshold
        return er * PowerOfTwo(static_cast<int>(n) - 1) * 2.0L;
    if (n < -16382) // a subnormal result (n >= -16447 here): one rounding, at the second product
        return er * PowerOfTwo(static_cast<int>(n) + 128) * PowerOfTwo(-128);
    return er * PowerOfTwo(static_cast<int>(n));
}

// k ln2 + ln(1 + f) for sqrt(1/2) - 1 <= f < sqrt(2) - 1: ln(1 + f) = 2 atanh(s) with
// s = f / (2 + f), |s| <= 0.1716, in the form f - (f^2/2 - s (f^2/2 + R)),
// R = 2 s^2/3 + 2 s^4/5 + ...: the next term is below 2^-70 of it.
long double LogOfScaled(int k, long double f)
{
    const long double s = f / (2.0L + f);
    const long double z = s * s;
    constexpr long double c[12] = {
        2.0L / 3,  2.0L / 5,  2.0L / 7,  2.0L / 9,  2.0L / 11, 2.0L / 13,
        2.0L / 15, 2.0L / 17, 2.0L / 19, 2.0L / 21, 2.0L / 23, 2.0L / 25,
    };
    const long double z2 = z * z;
    const long double even = c[0] + z2 * (c[2] + z2 * (c[4] + z2 * (c[6] + z2 * (c[8] + z2 * c[10]))));
    const long double odd = c[1] + z2 * (c[3] + z2 * (c[5] + z2 * (c[7] + z2 * (c[9] + z2 * c[11]))));
    const long double R = z * (even + z * odd);
    const long double halfSquare = 0.5L * f * f;
    const long double dk = static_cast<long double>(k);
    return dk * Ln2Hi - ((halfSquare - (s * (halfSquare + R) + dk * Ln2Lo)) - f);
}

} // namespace

long double ExtendedExp(long double x)
{
    return ExpOfSum(x, 0.0L);
}

long double ExtendedLog(long double x)
{
    if (std::isnan(x) || x < 0.0L)
        return std::numeric_limits<long double>::quiet_NaN();
    if (x == 0.0L)
        return -std::numeric_limits<long double>::infinity();
    if (std::isinf(x))
        return x;

    // x = 2^k m with sqrt(1/2) <= m < sqrt(2).
    int k = 0;
    ExtendedBits bits = std::bit_cast<ExtendedBits>(x);
    if ((bits.signAndExponent & 0x7fff) == 0) { // subnormal: scale it up exactly
        bits = std::bit_cast<ExtendedBits>(x * PowerOfTwo(64));
        k -= 64;
    }
    k += (bits.signAndExponent & 0x7fff) - (ExponentBias - 1);
    bits.signAndExponent = ExponentBias - 1; // m in [1/2, 1)
    long double m = std::bit_cast<long double>(bits);
    if (m < Sqrt1_2) {
        m *= 2.0L;
        --k;
    }

    return LogOfScaled(k, m - 1.0L); // m - 1 exact
}

long double ExtendedLog1p(long double x)
{
    // Near 0, 1 + x lies where the series needs no scaling: x itself is f, with no rounding.
    if (x >= Sqrt1_2 - 1.0L && x < 2.0L * Sqrt1_2 - 1.0L)
        return x == 0.0L ? x : LogOfScaled(0, x);
    // Elsewhere 1 + x is at least sqrt(2) or at most sqrt(1/2): its rounding is below 2^-64 of
    // it, and the logarithm is at least 0.34 in size, so the error stays below 2^-62 of it.
    return ExtendedLog(1.0L + x);
}

long double ExtendedLog10(long double x)
{
    return ExtendedLog(x) * InvLn10;
}

long double ExtendedPow10(long double y)
{
    if (!(std::fabs(y) < 5000.0L)) // NaN, or far beyond the range: 0 or +inf
        return ExtendedExp(y * Ln10Hi);
    // y ln10 as an unevaluated sum: y split into 32-bit halves, whose products with the 32-bit
    // parts of ln10 are exact.
    const long double split = y * 0x1.00000001p+32L; // 2^32 + 1
    const long double yHi = split - (split - y);
    const long double yLo = y - yHi;
    const long double hi = yHi * Ln10Hi;
    const long double lo = yLo * Ln10Hi + (yHi * Ln10Mid + (yLo * Ln10Mid + y * Ln10Lo));
    return ExpOfSum(hi, lo);
}

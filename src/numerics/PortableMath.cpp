#include "numerics/PortableMath.h"

#include "numerics/ExtendedMath.h"
#include "numerics/PortableKernels.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

using namespace portable_kernels;

constexpr double Infinity = std::numeric_limits<double>::infinity();

// 2^k for -1022 <= k <= 1023: exact.
double PowerOfTwo(int k)
{
    return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// pi/2, pi/4 and pi as 80-bit reals, rounded to nearest.
constexpr long double HalfPi = 0xc90fdaa22168c235p-63L;
constexpr long double QuarterPi = 0xc90fdaa22168c235p-64L;
constexpr long double Pi = 0xc90fdaa22168c235p-62L;

// atan of an 80-bit real: two halvings of the angle, atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))),
// bring |x| <= 1 to below tan(pi/16) < 0.2, where the Taylor series' terms past x^31 / 31 lie
// below 2^-70 of the result.
long double ExtendedAtan(long double x)
{
    if (x == 0.0L) // keeps the sign of zero
        return x;
    const bool negative = x < 0.0L;
    long double a = negative ? -x : x;
    const bool inverted = a > 1.0L;
    if (inverted)
        a = 1.0L / a;
    a = a / (1.0L + std::sqrt(1.0L + a * a));
    a = a / (1.0L + std::sqrt(1.0L + a * a));
    const long double z = a * a;
    constexpr long double inverseOdd[15] = {1.0L / 31, 1.0L / 29, 1.0L / 27, 1.0L / 25, 1.0L / 23,
                                            1.0L / 21, 1.0L / 19, 1.0L / 17, 1.0L / 15, 1.0L / 13,
                                            1.0L / 11, 1.0L / 9,  1.0L / 7,  1.0L / 5,  1.0L / 3};
    long double sum = 0.0L;
    for (const long double c : inverseOdd)
        sum = z * (c - sum);
    long double result = 4.0L * (a - a * sum);
    if (inverted)
        result = HalfPi - result;
    return negative ? -result : result;
}

} // namespace

double PortableExp(double x)
{
    if (std::isnan(x))
        return x;
    if (x > 709.782712893384) // e^x above the largest double
        return Infinity;
    if (x < -745.2) // e^x below half the smallest subnormal
        return 0.0;
    const ExpStage e = expMiddle(expReduce(x));
    const double p = expOfReduced(e);
    const int n = static_cast<int>(e.kd - 6755399441055744.0);
    if (n > 1023) // only just below the overflow threshold
        return p * PowerOfTwo(n - 1) * 2.0;
    if (n < -1022) // a subnormal result: one rounding, at the second product
        return p * PowerOfTwo(n + 600) * PowerOfTwo(-600);
    return p * PowerOfTwo(n);
}

double PortableExpm1(double x)
{
    if (std::isnan(x) || x == 0.0)
        return x;
    if (std::fabs(x) < 0.5) {
        // x + x^2 (1/2! + x/3! + ... + x^14/16!): the next term is below 2^-60 of the result.
        constexpr double inverseFactorials[14] = {1.0 / 1307674368000.0,
                                                  1.0 / 87178291200.0,
                                                  1.0 / 6227020800.0,
                                                  1.0 / 479001600.0,
                                                  1.0 / 39916800.0,
                                                  1.0 / 3628800.0,
                                                  1.0 / 362880.0,
                                                  1.0 / 40320.0,
                                                  1.0 / 5040.0,
                                                  1.0 / 720.0,
                                                  1.0 / 120.0,
                                                  1.0 / 24.0,
                                                  1.0 / 6.0,
                                                  1.0 / 2.0};
        double q = 1.0 / 20922789888000.0;
        for (const double c : inverseFactorials) // reciprocals formed at compile time
            q = q * x + c;
        return x + x * x * q;
    }
    if (x < -40.0) // e^x under half the last place of 1
        return -1.0;
    return PortableExp(x) - 1.0;
}

double PortableLog(double x)
{
    return static_cast<double>(ExtendedLog(x));
}

double PortableLog10(double x)
{
    return static_cast<double>(ExtendedLog10(x));
}

double PortablePow(double x, double y)
{
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    const bool yInteger = std::isinf(y) || std::nearbyint(y) == y;
    const bool yOdd = yInteger && std::fabs(y) < 0x1p53 && std::fmod(y, 2.0) != 0.0;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        if (a == 1.0)
            return 1.0;
        return (a > 1.0) == (y > 0.0) ? Infinity : 0.0;
    }
    if (x == 0.0 || std::isinf(x)) {
        // |x|^y is 0 or infinity; an odd y keeps the sign of x.
        const bool large = (x != 0.0) == (y > 0.0);
        const double magnitude = large ? Infinity : 0.0;
        return yOdd ? std::copysign(magnitude, x) : magnitude;
    }
    double sign = 1.0;
    if (x < 0.0) {
        if (!yInteger)
            return std::numeric_limits<double>::quiet_NaN();
        if (yOdd)
            sign = -1.0;
        x = -x;
    }
    // In 80-bit reals: the relative error of y ln x reaches the result multiplied by |y ln x|,
    // which is below 745 wherever the result is a double, so it stays below 2^-54.
    const long double value = x == 10.0 ? ExtendedPow10(y) : ExtendedExp(ExtendedLog(x) * y);
    return sign * static_cast<double>(value);
}

void PortableSinCos(double x, double &sine, double &cosine)
{
    if (!(std::fabs(x) <= 1e6)) { // far out, infinite or NaN: the C library's 80-bit routines,
                                  // computed in software, reduce exactly
        const long double a = x;
        sine = static_cast<double>(std::sin(a));
        cosine = static_cast<double>(std::cos(a));
        return;
    }
    if (x == 0.0) { // keeps the sign of zero
        sine = x;
        cosine = 1.0;
        return;
    }
    SinCosStage s = sinCosReduce(x);
    sinCosKernelsFirst(s);
    sinCosLast(s, sine, cosine);
}

double PortableSin(double x)
{
    double s, c;
    PortableSinCos(x, s, c);
    return s;
}

double PortableCos(double x)
{
    double s, c;
    PortableSinCos(x, s, c);
    return c;
}

double PortableTan(double x)
{
    double s, c;
    PortableSinCos(x, s, c);
    return static_cast<double>(static_cast<long double>(s) / c);
}

double PortableAtan(double x)
{
    return static_cast<double>(ExtendedAtan(x));
}

double PortableAtan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (x == 0.0) {
        if (y == 0.0)
            return std::signbit(x) ? std::copysign(static_cast<double>(Pi), y) : y;
        return static_cast<double>(y > 0.0 ? HalfPi : -HalfPi);
    }
    if (std::isinf(x) && std::isinf(y)) {
        const long double angle = x > 0.0 ? QuarterPi : 3.0L * QuarterPi;
        return static_cast<double>(y > 0.0 ? angle : -angle);
    }
    // The quotient of two doubles neither overflows nor underflows in 80-bit reals.
    const long double t = ExtendedAtan(static_cast<long double>(y) / x);
    if (x > 0.0)
        return static_cast<double>(t);
    return static_cast<double>(std::signbit(y) ? t - Pi : t + Pi);
}

double PortableTanh(double x)
{
    if (std::isnan(x))
        return x;
    const double a = std::fabs(x);
    if (a > 22.0) // 1 - tanh below half the last place of 1
        return std::copysign(1.0, x);
    if (a < 0x1p-28)
        return x;
    const double t = PortableExpm1(-2.0 * a); // in (-1, 0)
    return std::copysign(-t / (t + 2.0), x);
}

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

// The biased exponent of a double.
int ExponentOf(double x)
{
    return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff);
}

// x = n pi/2 + y0 + y1 for |x| <= 1e6, |y0 + y1| <= pi/4 (and a little), y1 below half a last place
// of y0. pi/2 in three parts of 33 bits, so that n times a part is exact for n < 2^20, each with its
// tail; the second and third parts are taken only where the first leaves too few bits.
struct Reduced {
    double y0, y1;
    unsigned quadrant; // n mod 4
};
Reduced ReduceByHalfPi(double x)
{
    constexpr double InvHalfPi = 6.36619772367581382433e-01;
    constexpr double HalfPi1 = 1.57079632673412561417e+00;
    constexpr double HalfPi1Tail = 6.07710050650619224932e-11;
    constexpr double HalfPi2 = 6.07710050630396597660e-11;
    constexpr double HalfPi2Tail = 2.02226624879595063154e-21;
    constexpr double HalfPi3 = 2.02226624871116645580e-21;
    constexpr double HalfPi3Tail = 8.47842766036889956997e-32;
    constexpr double Shifter = 6755399441055744.0; // 1.5 * 2^52: n in the last bits
    const double kd = x * InvHalfPi + Shifter;
    const double n = kd - Shifter;
    double r = x - n * HalfPi1; // exact
    double w = n * HalfPi1Tail;
    double y0 = r - w;
    const int e = ExponentOf(x);
    if (e - ExponentOf(y0) > 16) { // cancellation: the second part
        double t = r;
        w = n * HalfPi2;
        r = t - w;
        w = n * HalfPi2Tail - ((t - r) - w);
        y0 = r - w;
        if (e - ExponentOf(y0) > 49) { // and the third
            t = r;
            w = n * HalfPi3;
            r = t - w;
            w = n * HalfPi3Tail - ((t - r) - w);
            y0 = r - w;
        }
    }
    const double y1 = (r - y0) - w;
    return {y0, y1, static_cast<unsigned>(std::bit_cast<std::uint64_t>(kd) & 3u)};
}

// sin and cos of y + t for |y| <= pi/4 and t below half a last place of y: the classic minimax
// polynomials (the engine's vector kernels use the same), with the first-order term of t.
double SinKernel(double y, double t)
{
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = y * y;
    const double w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * y;
    return y - ((z * (0.5 * t - v * r) - t) - v * S1);
}
double CosKernel(double y, double t)
{
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                     C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                     C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = y * y;
    const double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double a = 1.0 - hz;
    return a + (((1.0 - a) - hz) + (z * r - y * t));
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
    if (x < -0.7) // e^x below 1/2, e^x - 1 in (-1, -1/2]: the subtraction adds half a last place
        return PortableExp(x) - 1.0;
    // Elsewhere e^x - 1 lies in a lower binade than e^x, where a last place of e^x would count
    // twice or more: formed in 80-bit reals and rounded once.
    return static_cast<double>(ExtendedExp(x) - 1.0L);
}

double PortableLog1p(double x)
{
    if (x == 0.0) // keeps the sign of zero
        return x;
    return static_cast<double>(ExtendedLog1p(x));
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
    const Reduced r = ReduceByHalfPi(x);
    const double s = SinKernel(r.y0, r.y1), c = CosKernel(r.y0, r.y1);
    switch (r.quadrant) {
    case 0:
        sine = s, cosine = c;
        break;
    case 1:
        sine = c, cosine = -s;
        break;
    case 2:
        sine = -s, cosine = -c;
        break;
    default:
        sine = -c, cosine = s;
        break;
    }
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
    if (x == 0.0) // keeps the sign of zero
        return x;
    return static_cast<double>(std::tan(static_cast<long double>(x)));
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
    if (a < 0x1p-28) // keeps the sign of zero
        return x;
    if (a < 0x1p-10) { // x - x^3/3 + 2x^5/15: the next term is below 2^-70 of the result
        const double z = x * x;
        return x + x * (z * (-1.0 / 3.0 + z * (2.0 / 15.0)));
    }
    // tanh a = -t / (t + 2) with t = e^(-2a) - 1 in 80-bit reals: t's rounding is below 2^-64,
    // which is at most 2^-55 of 2a, and the result is rounded once.
    const long double t = ExtendedExp(-2.0L * a) - 1.0L;
    return std::copysign(static_cast<double>(-t / (t + 2.0L)), x);
}

double PortableAtanh(double x)
{
    if (x == 0.0 || std::isnan(x)) // keeps the sign of zero
        return x;
    // atanh |x| = ln(1 + 2|x| / (1 - |x|)) / 2 in 80-bit reals: 1 - |x| is exact for |x| >= 2^-11
    // and rounded by less than 2^-64 below, the quotient is not negative, so 1 plus it cancels
    // nothing, and the result is rounded once. |x| = 1 gives an infinity, |x| > 1 NaN.
    const long double a = std::fabs(x);
    return std::copysign(static_cast<double>(0.5L * ExtendedLog1p(2.0L * a / (1.0L - a))), x);
}

/*
 * Computes a principal complex square root without cancellation, and resets complex lists and
 * tables to zero.
 */
#include "numerics/ComplexMath.h"
#include <algorithm>

complex ComplexSqrtStable(complex z)
{
    if (z.re == 0.0 && z.im == 0.0)
        return z;
    // Dividing the smaller part by the larger keeps r at most 1, so r*r cannot overflow.
    const long double a = std::fabs((long double)z.re), b = std::fabs((long double)z.im);
    long double w;
    if (a >= b) {
        const long double r = b / a;
        w = std::sqrt(a) * std::sqrt((1.0L + std::sqrt(1.0L + r * r)) / 2.0L);
    } else {
        const long double r = a / b;
        w = std::sqrt(b) * std::sqrt((r + std::sqrt(1.0L + r * r)) / 2.0L);
    }
    if (z.re >= 0.0)
        return {double(w), double(z.im / (2.0L * w))};
    // A negative real part puts w on the imaginary side with z.im's sign: -4 gives w = 2, then 0 +
    // 2i.
    const double im = double(z.im >= 0.0 ? w : -w);
    return {double(z.im / (2.0L * im)), im};
}

void ZeroComplexArray(arofcomplexM &values)
{
    std::fill(values.begin(), values.end(), complex{});
}

void ZeroComplexArray2D(ararofcomplexM &table)
{
    for (auto &row : table)
        ZeroComplexArray(row);
}

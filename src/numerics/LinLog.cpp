/*
 * Converts values to and from a signed log10(|v|/C + 1) scale, in extended precision then rounded
 * to double.
 */
#include "numerics/LinLog.h"
#include "numerics/ExtendedMath.h"
#include <cmath>

double ValueToLinLog(double v, double C)
{
    const long double t = ExtendedLog10(std::fabs((long double)v) / C + 1.0L);
    return double(v < 0 ? -t : t);
}

double LinLogToValue(double t, double C)
{
    const long double v = (ExtendedPow10(std::fabs((long double)t)) - 1.0L) * C;
    return double(t < 0 ? -v : v);
}

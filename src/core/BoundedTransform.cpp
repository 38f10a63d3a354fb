/*
 * Maps a value bounded by Lower and Upper, optionally on a log scale, to an unbounded parameter
 * and back, with derivatives in both directions. SetupBoundedTransform must run first, since every
 * other function reads the limits, Scale and Offset it fills.
 */
#include "core/BoundedTransform.h"
#include "numerics/PortableMath.h"

#include <cmath>

namespace qelt
{

namespace
{

double valueOf(const BoundedTransform &t, double x)
{
    return t.IsLog ? PortableLog(x) : x;
}

// Runs from -Factor at y = Lower to +Factor at y = Upper; with Lower 0, Upper 10 and y 5 it gives
// 0.
double arcTanhArgument(const BoundedTransform &t, double y)
{
    return (y - t.Lower) * 2.0 * t.Factor / (t.Upper - t.Lower) - t.Factor;
}

} // namespace

void SetupBoundedTransform(BoundedTransform &t, bool isLog, double lower, double upper)
{
    t.IsLog = isLog;
    t.Factor = 0.9;
    t.Lower = isLog ? PortableLog(lower) : lower;
    t.Upper = isLog ? PortableLog(upper) : upper;
    const double w = t.Upper - t.Lower;
    auto fn = [&](double y) { return PortableAtanh(arcTanhArgument(t, y)); };
    // With Factor 0.9 the fifths give artanh arguments of -0.54 and +0.54.
    const double y1 = t.Lower + w / 5.0, y2 = t.Upper - w / 5.0;
    t.Scale = (y2 - y1) / (fn(y2) - fn(y1));
    const double mid = t.Lower + w / 2.0;
    // The argument at mid is about 0, so Offset lands near mid.
    t.Offset = mid - fn(mid) * t.Scale;
}

double BoundedToParameter(const BoundedTransform &t, double x)
{
    double b = arcTanhArgument(t, valueOf(t, x));
    // Written as a negated comparison so that NaN also clamps, to -0.9999.
    if (!(b > -1.0))
        b = -0.9999;
    else if (b >= 1.0)
        b = 0.9999;
    return PortableAtanh(b) * t.Scale + t.Offset;
}

double BoundedFromParameter(const BoundedTransform &t, double p, BoundedMidRounding rounding)
{
    const double a = PortableTanh((p - t.Offset) / t.Scale);
    const double k = t.Factor;
    // The two forms are equal in exact arithmetic and differ only in rounding.
    const double mid =
        rounding == BoundedMidRounding::FactorOfSum ? k * (t.Lower + t.Upper) : k * t.Lower + k * t.Upper;
    const double y = (a * (t.Upper - t.Lower) + mid) / (2.0 * k);
    return t.IsLog ? PortableExp(y) : y;
}

double BoundedSlope(const BoundedTransform &t, double x)
{
    const double b = arcTanhArgument(t, valueOf(t, x));
    // The inverse of dp/dy = Scale / (1 - b^2) * 2 Factor / (U - L).
    const double dydp = (1.0 - b * b) * (t.Upper - t.Lower) / (2.0 * t.Factor * t.Scale);
    // By the chain rule, x = exp(y) gives dx/dy = x.
    return t.IsLog ? x * dydp : dydp;
}

double BoundedParameterDerivative(const BoundedTransform &t, double x)
{
    const double L = t.Lower, U = t.Upper, k = t.Factor;
    const double q = k * (2.0 * valueOf(t, x) - L - U);
    const double num = 2.0 * t.Scale * k * (U - L);
    return t.IsLog ? num / (x * (U - L - q) * (U - L + q)) : num / ((U - L - q) * (U - L + q));
}

} // namespace qelt

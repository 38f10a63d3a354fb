/*
 * Linear interpolation helpers for tables held in arofdoubleM, plus a maximum that skips NoValue
 * entries.
 */
#pragma once
#include "numerics/NumTypes.h"
namespace qelt
{
// TEMPORARY: table routines until the numeric library has them.
inline double InterpolateLinear(double x, double x0, double x1, double y0, double y1)
{
    // Equal ends return y0 without dividing; x equal to x1 returns y1 exactly.
    if (y0 == y1)
        return y0;
    if (x - x0 == x1 - x0)
        return y1;
    const double q = (x - x0) / (x1 - x0);
    return y0 + (y1 - y0) * q;
}
inline double InterpolateInTable(const arofdoubleM &xs, const arofdoubleM &ys, double x)
{
    if (xs.empty())
        return 0;
    if (xs.size() == 1)
        return ys[0];
    // Finds the first node at or above x, so xs must ascend; x outside the table gets the end
    // value. Example: xs {0,10,20}, ys {0,100,0}, x = 15 gives 50.
    std::size_t i = 0;
    while (i < xs.size() && !(x <= xs[i]))
        ++i;
    if (i == 0)
        return ys[0];
    if (i == xs.size())
        return ys[xs.size() - 1];
    return InterpolateLinear(x, xs[i - 1], xs[i], ys[i - 1], ys[i]);
}
inline arofdoubleM ResampleTable(const arofdoubleM &nx, const arofdoubleM &xs, const arofdoubleM &ys)
{
    arofdoubleM r;
    for (double x : nx)
        r.push_back(InterpolateInTable(xs, ys, x));
    return r;
}
inline double MaxOfArray(const arofdoubleM &v, int)
{
    // Stays -1e20 when v is empty or holds only NoValue.
    double m = -1e20;
    for (double x : v)
        if (x != NoValue && x > m)
            m = x;
    return m;
}
} // namespace qelt

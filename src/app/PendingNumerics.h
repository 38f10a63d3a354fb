/*
 * Linear interpolation in a table, and a median that skips NoValue entries.
 */
#pragma once
// TEMPORARY: the table interpolation and median of the numeric library, until it has them.
#include "numerics/NumTypes.h"

#include <algorithm>

namespace qelt::pendingnum
{

inline double InterpolateInTable(const arofdoubleM &xs, const arofdoubleM &ys, double x)
{
    if (xs.empty())
        return 0.0;
    size_t i = 0;
    // xs must ascend and be as long as ys. With xs {0,10}, ys {1,3} and x 5, the search stops at i
    // 1 and gives 1 + 2 × 0.5 = 2. An x outside the table gives the nearest end value.
    while (i < xs.size() && !(x <= xs[i]))
        ++i;
    if (i == 0)
        return ys[0];
    if (i == xs.size())
        return ys[xs.size() - 1];
    if (ys[i - 1] == ys[i])
        return ys[i - 1];
    if (x - xs[i - 1] == xs[i] - xs[i - 1])
        return ys[i];
    return ys[i - 1] + (ys[i] - ys[i - 1]) * ((x - xs[i - 1]) / (xs[i] - xs[i - 1]));
}

inline double MedianOfArray(arofdoubleM v)
{
    const bool empty = v.empty();
    // Empty input gives 0.0, and input of only NoValue gives NoValue. v is a copy, so the caller's
    // array stays untouched.
    std::erase(v, NoValue);
    if (v.empty())
        return empty ? 0.0 : NoValue;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace qelt::pendingnum

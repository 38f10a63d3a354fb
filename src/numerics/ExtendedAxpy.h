// w[i] += c * v[i] with the rounding of the x87 extended sum the filter designs are defined by:
// the product and the sum each rounded to 64 bits, then the sum stored as a double.
#pragma once

#include <cstddef>

namespace filterdesign
{

// The term as the x87 computes it, v = hi + lo (a split extended value; see SplitExtended).
inline void AddScaledTermExtended(double &w, long double c, double hi, double lo)
{
    w = static_cast<double>(w + c * (static_cast<long double>(hi) + lo));
}

// AddScaledTermExtended for i = 0..n-1, every bit the same. Where the machine has AVX-512, eight
// terms at a time in double-double arithmetic; a term whose exact sum lies too near a point where
// the two roundings could differ from one rounding to double is computed by the x87 as above.
void AddScaledSplitRow(double *w, const double *hi, const double *lo, std::size_t n, long double c);

} // namespace filterdesign

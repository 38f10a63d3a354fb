#pragma once
// Gauss-Legendre rules on [0, 1] of the Born engine and its small shared numeric helpers.
#include "numerics/NumTypes.h"

namespace qelt
{
struct LineState;
}

namespace born
{

// Node and weight i (0-based) of the n-point rule on [0, 1] for n = 3..8, 16, 17. The orders
// +-10, +-14, +-21 (and +-12, which nothing fills) read the special rule lists that the mesh
// builder keeps in the line state (mesh coordinates); without a line state, or for an index
// beyond a rule or list, a RangeError. Every other order gives 0.
double BornGaussNode(int i, int n, const qelt::LineState *line = nullptr);
double BornGaussWeight(int i, int n, const qelt::LineState *line = nullptr);

// Sum of a[k] * b[k], k = 0..n-1, in eight double lanes (k mod 8) added in a fixed order: the
// loop vectorises and the result does not depend on the machine or the thread count.
inline double DotProduct(const double *__restrict a, const double *__restrict b, int n)
{
    double acc[8] = {};
    int k = 0;
    for (; k + 8 <= n; k += 8)
        for (int l = 0; l < 8; ++l)
            acc[l] += a[k + l] * b[k + l];
    for (int l = 0; k < n; ++k, ++l)
        acc[l] += a[k] * b[k];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}
// The same on arrays; n beyond either array is a RangeError.
double DotProduct(const arofdoubleM &a, const arofdoubleM &b, int n);

// Scans from the last element down for one with |a - value| / |a + value| < tolerance (zero
// matches zero) and returns its index; otherwise appends the value and returns the new index.
int FindOrAppendValue(arofdoubleM &list, double value, double tolerance);

// Ascending in place by neighbour swaps; equal values keep their order.
void SortAscending(arofdoubleM &list);

} // namespace born

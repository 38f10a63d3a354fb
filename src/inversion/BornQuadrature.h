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

// Two double lanes, what the target's vector registers hold without -march.
using DotPair = double __attribute__((vector_size(16)));

inline DotPair LoadDotPair(const double *p)
{
    DotPair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// The end of a sum in eight lanes held as four pairs (lane l is element l % 2 of pair l / 2):
// the tail a[k..n-1] * b[k..n-1] into lanes 0, 1, ..., then the lanes added in a fixed order.
inline double FinishDotLanes(DotPair p0, DotPair p1, DotPair p2, DotPair p3, const double *a, const double *b,
                             int k, int n)
{
    double lane[8] = {p0[0], p0[1], p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]};
    for (int l = 0; k < n; ++k, ++l)
        lane[l] += a[k] * b[k];
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

// Sum of a[k] * b[k], k = 0..n-1, in eight double lanes (k mod 8) added in a fixed order: the
// result does not depend on the machine or the thread count. The lanes are named pairs, which
// stay in registers (an array of eight would live in memory at -O2).
inline double DotProduct(const double *__restrict a, const double *__restrict b, int n)
{
    DotPair p0 = {}, p1 = {}, p2 = {}, p3 = {};
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        p0 += LoadDotPair(a + k) * LoadDotPair(b + k);
        p1 += LoadDotPair(a + k + 2) * LoadDotPair(b + k + 2);
        p2 += LoadDotPair(a + k + 4) * LoadDotPair(b + k + 4);
        p3 += LoadDotPair(a + k + 6) * LoadDotPair(b + k + 6);
    }
    return FinishDotLanes(p0, p1, p2, p3, a, b, k, n);
}
// The same on arrays; n beyond either array is a RangeError.
double DotProduct(const arofdoubleM &a, const arofdoubleM &b, int n);
// outRe[i] = DotProduct(re, rows[i], n) and outIm[i] = DotProduct(im, rows[i], n) for
// i = 0..count-1, bit for bit: the two sums of a row share its loads and keep their lanes in
// registers. Every row holds at least n values.
void DotProductRows(const double *re, const double *im, const arofdoubleM *rows, int count, int n,
                    double *outRe, double *outIm);
// The same with the rows given by their first elements.
void DotProductRows(const double *re, const double *im, const double *const *rows, int count, int n,
                    double *outRe, double *outIm);

// Scans from the last element down for one with |a - value| / |a + value| < tolerance (zero
// matches zero) and returns its index; otherwise appends the value and returns the new index.
int FindOrAppendValue(arofdoubleM &list, double value, double tolerance);

// Ascending in place by neighbour swaps; equal values keep their order.
void SortAscending(arofdoubleM &list);

} // namespace born

#pragma once
// Singular value decompositions (Golub-Reinsch: Householder bidiagonalisation, accumulated
// transformations, implicit-shift QR sweeps) and the least-squares solve built on them.
// A (m x n, m >= n) is overwritten by U; w holds the singular values in column order (not
// sorted, non-negative once converged); V is n x n; A = U diag(w) V^T.
// A matrix with fewer rows than columns or ragged rows is refused with a RangeError.
#include "numerics/NumTypes.h"
#include <limits>

// The filter designers need the 64-bit mantissa of the x87 extended type.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the 80-bit extended type");

// Extended storage and arithmetic throughout; at most n - 1 QR sweeps per singular value.
void SvdDecompose(araroffloatM &a, aroffloatM &w, araroffloatM &v);
// Double storage, every intermediate formed in extended precision; at most 130 sweeps.
void SvdDecomposeDouble(ararofdoubleM &a, arofdoubleM &w, ararofdoubleM &v);
// x = V diag(1/w) U^T b, where a zero w_j contributes nothing. b must hold at least m values.
arofdoubleM SvdBackSubstitute(const ararofdoubleM &u, const arofdoubleM &w, const ararofdoubleM &v,
                              const arofdoubleM &b);
// Solves the square system a x = b (a has as many columns as rows are used; a is not changed),
// discarding singular values below ratio times the largest.
arofdoubleM SvdSolve(const ararofdoubleM &a, const arofdoubleM &b, double ratio);

#pragma once
// The design core shared by the Hankel/Fourier designer and the Born kernel designer:
// logarithmic grids, truncated pseudo-inverses in extended precision, their cache,
// and the cosine/sine frequency-to-time design that both designers offer.
#include <map>
#include <memory>
#include <tuple>

#include "numerics/NumTypes.h"

// Truncated pseudo-inverse of a square matrix: singular values below threshold times the
// largest are dropped. P = V * diag(1/w) * U^T, formed in extended precision.
araroffloatM PseudoInverse(const araroffloatM &A, double threshold);

namespace filterdesign
{

// grid[i] = first * (last/first)^(i/(n-1)), i = 0..n-1; grid[0] = first, grid[n-1] = last.
// Needs n >= 2 and 0 < first < last (std::invalid_argument otherwise).
arofdoubleM LogGrid(int n, long double first, long double last);

// Checks a design request: count == grid size >= 2 and a strictly increasing positive grid.
void CheckDesignGrid(const arofdoubleM &grid, int count);

// Cached pseudo-inverses, keyed by design tag, cut-off, count and the grid values.
class PseudoInverseCache
{
  public:
    using TestMatrixBuilder = araroffloatM (*)(const arofdoubleM &grid, int count);
    std::shared_ptr<const araroffloatM> get(int tag, double threshold, const arofdoubleM &grid, int count,
                                            TestMatrixBuilder build);
    void clear() { entries_.clear(); }

  private:
    using Key = std::tuple<int, double, int, arofdoubleM>;
    std::map<Key, std::shared_ptr<const araroffloatM>> entries_;
};

// Transform design: W[i][j] = sum_k B[i][k] * P[j][k].
// extendedSum: the sum is kept in extended precision until it is stored; otherwise every
// extended-precision product is added to the double weight as it is formed.
ararofdoubleM ApplyPseudoInverse(const araroffloatM &B, const araroffloatM &P, bool extendedSum);

// Cosine/sine design on a given grid with the cache of the calling designer.
// Tags cosineTag and cosineTag + 1 (sine) are used in the cache.
arofdoubleM DesignCosineSine(PseudoInverseCache &cache, int cosineTag, const arofdoubleM &grid, int count,
                             bool sine, double t);

} // namespace filterdesign

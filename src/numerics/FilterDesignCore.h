#pragma once
// The design core shared by the Hankel/Fourier designer and the Born kernel designer:
// logarithmic grids, truncated pseudo-inverses in extended precision, their cache,
// and the cosine/sine frequency-to-time design that both designers offer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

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

// An extended value as two doubles: hi = v rounded to double, lo = v - hi. True when the pair
// gives v back bit for bit as (long double)hi + lo (sign of zero included) with hi zero or
// normal: x87 loads two doubles and adds them several times faster than it loads 80 bits.
bool SplitExtended(long double v, double &hi, double &lo);

// A square matrix in split form: row by row, each row's n high parts, then its n low parts; after
// the rows, each row's largest |high part| (n values). Empty when some value does not split.
std::vector<double> SplitMatrix(const araroffloatM &rows);

// A pseudo-inverse compiled into the program: designed during the build by this same code
// (src/numerics/tablegen/FilterTableGenerator.cpp, into FilterTables.cpp in the build) for the grids the
// engines use by default. Grid and the values (n x n, row by row) hold the exact bits of the run-time design:
// Split (see SplitMatrix) when every value splits, Values otherwise.
struct BuiltInPseudoInverse {
    int Cache; // the designer's cache (see PseudoInverseCache)
    int Tag;
    double Threshold;
    int Count;
    const double *Grid;        // Count values
    const double *Split;       // (2 * Count + 1) * Count values, or null
    const long double *Values; // Count * Count values, or null
};
// Defined by the generated table file; the table generator itself links an empty list.
extern const BuiltInPseudoInverse BuiltInPseudoInverses[];
extern const int BuiltInPseudoInverseCount;

// A square pseudo-inverse, row by row: a built-in table's values read in place (no copy, no
// fresh pages for a matrix that is already in the program), or values of its own. Kept split
// into double pairs when every value splits (see SplitExtended), in extended precision otherwise.
class PseudoInverseMatrix
{
  public:
    explicit PseudoInverseMatrix(const araroffloatM &rows);
    // A built-in table: split (see SplitMatrix) or extended (n values a row).
    PseudoInverseMatrix(const double *split, std::size_t n) : split_(split), n_(n) {}
    PseudoInverseMatrix(const long double *table, std::size_t n) : extended_(table), n_(n) {}
    PseudoInverseMatrix(const PseudoInverseMatrix &) = delete;
    PseudoInverseMatrix &operator=(const PseudoInverseMatrix &) = delete;
    std::size_t size() const { return n_; }
    bool isSplit() const { return split_ != nullptr; }

    // Row i of a split matrix: n high parts, then n low parts.
    struct SplitRow {
        const double *hi;
        std::size_t n;
        long double operator[](std::size_t j) const { return static_cast<long double>(hi[j]) + hi[n + j]; }
    };
    // Element access in either form (tests and the table generator; the loops use visitRows).
    struct Row {
        const double *split;
        const long double *extended;
        std::size_t n;
        long double operator[](std::size_t j) const { return split ? SplitRow{split, n}[j] : extended[j]; }
    };
    Row operator[](std::size_t i) const
    {
        return split_ ? Row{split_ + 2 * i * n_, nullptr, n_} : Row{nullptr, extended_ + i * n_, n_};
    }
    araroffloatM Rows() const;
    // The largest |hi| of each row of a split matrix.
    const double *rowMagnitudes() const { return split_ + 2 * n_ * n_; }

    // Calls f with the rows in their own form: an object whose [i] is a SplitRow, or a pointer to
    // row i's extended values; either's [j] is the extended value.
    template <class F> decltype(auto) visitRows(F &&f) const
    {
        struct SplitRows {
            const double *data;
            std::size_t n;
            SplitRow operator[](std::size_t i) const { return {data + 2 * i * n, n}; }
        };
        struct ExtendedRows {
            const long double *data;
            std::size_t n;
            const long double *operator[](std::size_t i) const { return data + i * n; }
        };
        return split_ ? f(SplitRows{split_, n_}) : f(ExtendedRows{extended_, n_});
    }

  private:
    std::vector<double> ownSplit_;
    aroffloatM ownExtended_;
    const double *split_ = nullptr;
    const long double *extended_ = nullptr;
    std::size_t n_ = 0;
};

// Cached pseudo-inverses, keyed by design tag, cut-off, count and the grid values; seeded from
// the built-in tables, designed by an SVD for any other request. One per designer and process,
// shared by every engine and worker thread: lookups and insertions are locked, and a matrix is
// designed once (a thread asking for one being designed waits for it).
class PseudoInverseCache
{
  public:
    // cacheId: the designer's number in the built-in tables.
    explicit PseudoInverseCache(int cacheId);
    using TestMatrixBuilder = araroffloatM (*)(const arofdoubleM &grid, int count);
    std::shared_ptr<const PseudoInverseMatrix> get(int tag, double threshold, const arofdoubleM &grid,
                                                   int count, TestMatrixBuilder build);
    // Forgets every matrix, the built-in ones included (benchmarks and tests time cold designs).
    void clear();
    // While false, the built-in tables are not used (the table generator and their test).
    void useBuiltIns(bool use);
    // Every cached matrix with its key (the table generator).
    void forEach(const std::function<void(int tag, double threshold, int count, const arofdoubleM &grid,
                                          const araroffloatM &values)> &visit) const;

  private:
    using Key = std::tuple<int, double, int, arofdoubleM>;
    const int id_;
    const std::uint64_t instance_; // distinct for every cache made in the process
    bool useBuiltIns_ = true;
    mutable std::mutex mutex_;
    // Found without copying the grid into a key (std::less<> compares a tuple of references).
    std::map<Key, std::shared_ptr<const PseudoInverseMatrix>, std::less<>> entries_;
    // Moves with clear() and useBuiltIns(): the matrices a thread keeps at hand (see get) are
    // then asked for again.
    std::atomic<std::uint64_t> generation_{0};
};

// Transform design: W[i][j] = sum_k B[i][k] * P[j][k].
// extendedSum: the sum is kept in extended precision until it is stored; otherwise every
// extended-precision product is added to the double weight as it is formed.
ararofdoubleM ApplyPseudoInverse(const araroffloatM &B, const PseudoInverseMatrix &P, bool extendedSum);

// Cosine/sine design on a given grid with the cache of the calling designer.
// Tags cosineTag and cosineTag + 1 (sine) are used in the cache.
arofdoubleM DesignCosineSine(PseudoInverseCache &cache, int cosineTag, const arofdoubleM &grid, int count,
                             bool sine, double t);

} // namespace filterdesign

#include "numerics/FilterDesignCore.h"
#include "numerics/ExtendedMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <type_traits>

#include "numerics/ExtendedAxpy.h"
#include "numerics/Numerics.h"

araroffloatM PseudoInverse(const araroffloatM &A, double threshold)
{
    const std::size_t n = A.size();
    for (const auto &row : A)
        if (row.size() != n)
            throw std::invalid_argument("PseudoInverse: the matrix must be square");
    if (n == 0)
        return {};

    araroffloatM U = A;
    aroffloatM w;
    araroffloatM V;
    SvdDecompose(U, w, V);

    long double wmax = 0.0L;
    for (long double x : w)
        if (x > wmax)
            wmax = x;
    const long double tau = wmax * static_cast<long double>(threshold);
    for (long double &x : w)
        x = (x < tau) ? 0.0L : 1.0L / x;

    // P = V * diag(w) * U^T; VW[i][u] = V[i][u] * w[u] first, then rows against rows of U.
    araroffloatM P(n, aroffloatM(n, 0.0L));
    aroffloatM vw(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t u = 0; u < n; ++u)
            vw[u] = V[i][u] * w[u];
        for (std::size_t j = 0; j < n; ++j) {
            const aroffloatM &uj = U[j];
            long double sum = 0.0L;
            for (std::size_t u = 0; u < n; ++u)
                sum += vw[u] * uj[u];
            P[i][j] = sum;
        }
    }
    return P;
}

namespace filterdesign
{

arofdoubleM LogGrid(int n, long double first, long double last)
{
    if (n < 2)
        throw std::invalid_argument("logarithmic grid: at least two points are needed");
    if (!(first > 0.0L) || !(last > first) || !std::isfinite(last))
        throw std::invalid_argument("logarithmic grid: bounds must satisfy 0 < first < last");
    arofdoubleM grid(static_cast<std::size_t>(n));
    const long double lnFirst = ExtendedLog(first);
    const long double lnRatio = ExtendedLog(last / first);
    for (int i = 0; i < n; ++i)
        grid[i] = static_cast<double>(ExtendedExp(lnFirst + lnRatio * i / (n - 1)));
    // The ends exactly as asked, whatever the rounding of exp and log.
    grid[0] = static_cast<double>(first);
    grid[n - 1] = static_cast<double>(last);
    return grid;
}

void CheckDesignGrid(const arofdoubleM &grid, int count)
{
    if (grid.size() < 2)
        throw std::invalid_argument("filter design: at least two grid points are needed");
    if (count != static_cast<int>(grid.size()))
        throw std::invalid_argument("filter design: the number of test functions must equal the grid size");
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (!(grid[i] > 0.0) || !std::isfinite(grid[i]) || (i > 0 && !(grid[i] > grid[i - 1])))
            throw std::invalid_argument("filter design: the grid must be positive and strictly increasing");
}

namespace
{

// The built-in matrix for a request, or null.
std::shared_ptr<const PseudoInverseMatrix> builtIn(int cache, int tag, double threshold,
                                                   const arofdoubleM &grid, int count)
{
    for (int e = 0; e < BuiltInPseudoInverseCount; ++e) {
        const BuiltInPseudoInverse &b = BuiltInPseudoInverses[e];
        if (b.Cache != cache || b.Tag != tag || b.Threshold != threshold || b.Count != count ||
            grid.size() != static_cast<std::size_t>(count) || !std::equal(grid.begin(), grid.end(), b.Grid))
            continue;
        if (b.Split)
            return std::make_shared<const PseudoInverseMatrix>(b.Split, static_cast<std::size_t>(count));
        return std::make_shared<const PseudoInverseMatrix>(b.Values, static_cast<std::size_t>(count));
    }
    return nullptr;
}

} // namespace

bool SplitExtended(long double v, double &hi, double &lo)
{
    hi = lo = 0.0;
    if (!(std::fabs(v) <= std::numeric_limits<double>::max())) // beyond double, or NaN
        return false;
    hi = static_cast<double>(v);
    lo = hi == 0.0 ? hi : static_cast<double>(v - hi);
    const long double back = static_cast<long double>(hi) + lo;
    return (hi == 0.0 || std::fabs(hi) >= std::numeric_limits<double>::min()) &&
           std::fabs(hi) <= std::numeric_limits<double>::max() && back == v &&
           std::signbit(back) == std::signbit(v);
}

std::vector<double> SplitMatrix(const araroffloatM &rows)
{
    const std::size_t n = rows.size();
    std::vector<double> split(2 * n * n + n, 0.0);
    double *largest = split.data() + 2 * n * n;
    for (std::size_t i = 0; i < n; ++i) {
        if (rows[i].size() != n)
            throw std::invalid_argument("pseudo-inverse: the matrix must be square");
        double *hi = split.data() + 2 * i * n;
        for (std::size_t j = 0; j < n; ++j) {
            if (!SplitExtended(rows[i][j], hi[j], hi[n + j]))
                return {};
            largest[i] = std::max(largest[i], std::fabs(hi[j]));
        }
    }
    return split;
}

PseudoInverseMatrix::PseudoInverseMatrix(const araroffloatM &rows)
    : ownSplit_(SplitMatrix(rows)), n_(rows.size())
{
    if (!ownSplit_.empty()) {
        split_ = ownSplit_.data();
        return;
    }
    for (const aroffloatM &row : rows) {
        if (row.size() != n_)
            throw std::invalid_argument("pseudo-inverse: the matrix must be square");
        ownExtended_.insert(ownExtended_.end(), row.begin(), row.end());
    }
    extended_ = ownExtended_.data();
}

araroffloatM PseudoInverseMatrix::Rows() const
{
    araroffloatM rows(n_, aroffloatM(n_));
    for (std::size_t i = 0; i < n_; ++i)
        for (std::size_t j = 0; j < n_; ++j)
            rows[i][j] = (*this)[i][j];
    return rows;
}

PseudoInverseCache::PseudoInverseCache(int cacheId)
    : id_(cacheId), instance_([] {
          static std::atomic<std::uint64_t> last{0};
          return last.fetch_add(1, std::memory_order_relaxed) + 1;
      }())
{
}

std::shared_ptr<const PseudoInverseMatrix> PseudoInverseCache::get(int tag, double threshold,
                                                                   const arofdoubleM &grid, int count,
                                                                   TestMatrixBuilder build)
{
    // Every design asks for its matrix; threads designing side by side queued on the lock below
    // (a sleep and a wake-up each time, far longer than the look-up). A thread keeps the matrices
    // it used last at hand.
    struct AtHand {
        std::uint64_t Cache = 0; // the cache's instance
        std::uint64_t Generation = 0;
        int Tag = 0, Count = 0;
        double Threshold = 0.0;
        arofdoubleM Grid;
        std::shared_ptr<const PseudoInverseMatrix> Matrix;
    };
    thread_local std::array<AtHand, 4> atHand;
    thread_local std::size_t nextAtHand = 0;
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    for (const AtHand &h : atHand)
        if (h.Cache == instance_ && h.Generation == generation && h.Tag == tag && h.Count == count &&
            h.Threshold == threshold && h.Grid == grid)
            return h.Matrix;
    auto keep = [&](std::shared_ptr<const PseudoInverseMatrix> P) {
        AtHand &h = atHand[nextAtHand++ % atHand.size()];
        h = {instance_, generation, tag, count, threshold, grid, P};
        return P;
    };

    // Held while a missing matrix is designed, so that no two threads design the same one.
    const std::lock_guard lock(mutex_);
    auto it = entries_.find(std::forward_as_tuple(tag, threshold, count, grid));
    if (it != entries_.end())
        return keep(it->second);
    std::shared_ptr<const PseudoInverseMatrix> P =
        useBuiltIns_ ? builtIn(id_, tag, threshold, grid, count) : nullptr;
    if (!P)
        P = std::make_shared<const PseudoInverseMatrix>(PseudoInverse(build(grid, count), threshold));
    entries_.emplace(Key{tag, threshold, count, grid}, P);
    return keep(P);
}

void PseudoInverseCache::clear()
{
    const std::lock_guard lock(mutex_);
    entries_.clear();
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void PseudoInverseCache::useBuiltIns(bool use)
{
    const std::lock_guard lock(mutex_);
    useBuiltIns_ = use;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void PseudoInverseCache::forEach(
    const std::function<void(int, double, int, const arofdoubleM &, const araroffloatM &)> &visit) const
{
    const std::lock_guard lock(mutex_);
    for (const auto &[key, P] : entries_)
        visit(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), P->Rows());
}

namespace
{

// Sum's four dot products of one row of B with rows j..j+3 of P, each summed in k order as a
// single one would be (Sum: long double, or double when every partial sum is rounded to double).
// b[k] is read once for the four (an 80-bit load is slow on x87).
template <class Sum, class Rows>
void fourDotProducts(const aroffloatM &b, const Rows &rows, std::size_t j, double *out)
{
    const auto p0 = rows[j], p1 = rows[j + 1], p2 = rows[j + 2], p3 = rows[j + 3];
    Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t k = 0; k < b.size(); ++k) {
        const long double bk = b[k];
        s0 = static_cast<Sum>(s0 + bk * p0[k]);
        s1 = static_cast<Sum>(s1 + bk * p1[k]);
        s2 = static_cast<Sum>(s2 + bk * p2[k]);
        s3 = static_cast<Sum>(s3 + bk * p3[k]);
    }
    out[0] = static_cast<double>(s0);
    out[1] = static_cast<double>(s1);
    out[2] = static_cast<double>(s2);
    out[3] = static_cast<double>(s3);
}

template <class Sum, class Rows> double dotProduct(const aroffloatM &b, const Rows &rows, std::size_t j)
{
    const auto p = rows[j];
    Sum sum = 0;
    for (std::size_t k = 0; k < b.size(); ++k)
        sum = static_cast<Sum>(sum + b[k] * p[k]);
    return static_cast<double>(sum);
}

} // namespace

ararofdoubleM ApplyPseudoInverse(const araroffloatM &B, const PseudoInverseMatrix &P, bool extendedSum)
{
    const std::size_t n = P.size();
    ararofdoubleM W(B.size(), arofdoubleM(n, 0.0));
    P.visitRows([&](const auto &rows) {
        for (std::size_t i = 0; i < B.size(); ++i) {
            std::size_t j = 0;
            for (; j + 4 <= n; j += 4)
                extendedSum ? fourDotProducts<long double>(B[i], rows, j, &W[i][j])
                            : fourDotProducts<double>(B[i], rows, j, &W[i][j]);
            for (; j < n; ++j)
                W[i][j] =
                    extendedSum ? dotProduct<long double>(B[i], rows, j) : dotProduct<double>(B[i], rows, j);
        }
    });
    return W;
}

namespace
{

// Row i is the sample frequency, column j the test function exp(-a^2 w^2) with a = grid[j].
araroffloatM cosineTestMatrix(const arofdoubleM &grid, int count)
{
    const std::size_t n = grid.size();
    araroffloatM A(n, aroffloatM(n, 0.0L));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
            const long double aw = static_cast<long double>(grid[j]) * grid[i];
            A[i][j] = ExtendedExp(-aw * aw);
        }
    return A;
}

// The sine test functions w * exp(-a^2 w^2).
araroffloatM sineTestMatrix(const arofdoubleM &grid, int count)
{
    const std::size_t n = grid.size();
    araroffloatM A(n, aroffloatM(n, 0.0L));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
            const long double w = grid[i];
            const long double aw = static_cast<long double>(grid[j]) * w;
            A[i][j] = w * ExtendedExp(-aw * aw);
        }
    return A;
}

} // namespace

namespace
{

// The weights' check below is built for AVX2 and the baseline; the loader picks one per machine
// (both give the same answer: compares of the same products; AVX-512F alone would turn its compare
// masks back into vectors lane by lane). Sanitizer builds use the baseline only: their run-time
// is not ready when the loader calls the clone resolver.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QELT_CLONES
#else
#define QELT_CLONES __attribute__((target_clones("avx2", "default")))
#endif

constexpr double SmallestCheckedWeight = 0x1p-900;

// Whether a term of at most bound * |hi| leaves the weight w as it is, as 0 or 1. bound * |hi| <
// |w| 2^-58 (in double) keeps the extended term below |w| 2^-56, allowing for the roundings of the
// bound, of the product and of hi against the extended value, with w normal; then w +- term lies
// within a quarter of the spacing of doubles around w, and its rounding to 64 bits and then to 53
// gives w back, sign included.
inline bool termLeavesWeight(double bound, double hi, double w)
{
    const double aw = std::fabs(w);
    return (aw >= SmallestCheckedWeight) & (aw <= std::numeric_limits<double>::max()) &
           (bound * std::fabs(hi) < aw * 0x1p-58);
}

// termLeavesWeight for every i, four at a time.
QELT_CLONES bool everyTermLeavesItsWeight(const double *hi, const double *w, std::size_t n, double bound)
{
    using Lanes = double __attribute__((vector_size(32)));
    using Masks = long long __attribute__((vector_size(32)));
    const Lanes b = Lanes{} + bound, smallest = Lanes{} + SmallestCheckedWeight,
                largest = Lanes{} + std::numeric_limits<double>::max(), scale = Lanes{} + 0x1p-58;
    const Masks absMask = Masks{} + 0x7fffffffffffffffLL;
    Masks all = Masks{} - 1;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes h, v;
        std::memcpy(&h, hi + i, sizeof h);
        std::memcpy(&v, w + i, sizeof v);
        const Lanes ah = reinterpret_cast<Lanes>(reinterpret_cast<Masks>(h) & absMask);
        const Lanes aw = reinterpret_cast<Lanes>(reinterpret_cast<Masks>(v) & absMask);
        all &= (aw >= smallest) & (aw <= largest) & (b * ah < aw * scale);
    }
    bool every = true;
    for (int lane = 0; lane < 4; ++lane)
        every &= all[lane] != 0;
    for (; i < n; ++i)
        every &= termLeavesWeight(bound, hi[i], w[i]);
    return every;
}

// True when the row's terms, each at most bound * |hi[i]|, leave every weight as it is.
// probe: where the last check failed, tried first (a row that fails mostly fails there).
bool rowLeavesEveryWeight(const double *hi, const arofdoubleM &w, double bound, std::size_t &probe)
{
    if (!termLeavesWeight(bound, hi[probe], w[probe]))
        return false;
    if (everyTermLeavesItsWeight(hi, w.data(), w.size(), bound))
        return true;
    for (probe = 0; termLeavesWeight(bound, hi[probe], w[probe]); ++probe) {
    }
    return false;
}

} // namespace

arofdoubleM DesignCosineSine(PseudoInverseCache &cache, int cosineTag, const arofdoubleM &grid, int count,
                             bool sine, double t)
{
    CheckDesignGrid(grid, count);
    const auto P = sine ? cache.get(cosineTag + 1, 1e-12, grid, count, sineTestMatrix)
                        : cache.get(cosineTag, 1e-12, grid, count, cosineTestMatrix);
    const std::size_t n = grid.size();
    const long double sqrtPi = std::sqrt(std::numbers::pi_v<long double>);
    const long double twoOverPi = 2.0L / std::numbers::pi_v<long double>;
    const long double tt = t;
    // Below this exponent the extended exp is 0 (its smallest subnormal is e^-11398.8).
    constexpr long double ExpIsZeroBelow = -11500.0L;
    auto exponent = [&](std::size_t k) {
        const long double a = grid[k];
        return -tt * tt / (4.0L * a * a);
    };
    // For the decisions of which rows can be left out, in double (no x87 division): the exponent,
    // and |2/pi B| of row k with its exponential at its largest, 1, raised by a slack that covers
    // the roundings.
    const double td = std::fabs(t);
    auto approximateExponent = [&](std::size_t k) {
        const double a = grid[k];
        return -(td * td) / (4.0 * a * a);
    };
    auto factorBound = [&](std::size_t k) {
        constexpr double TwoOverSqrtPi = 1.1283791670955126; // 2/pi sqrt(pi), rounded
        constexpr double Slack = 1.0 + 0x1p-48;
        const double a = grid[k];
        return (sine ? TwoOverSqrtPi * td / (4.0 * a * a * a) : TwoOverSqrtPi / (2.0 * a)) * Slack;
    };
    auto analyticSide = [&](std::size_t k) {
        const long double a = grid[k];
        const long double x = exponent(k);
        const long double e = x < ExpIsZeroBelow ? 0.0L : ExtendedExp(x);
        return sine ? sqrtPi * tt / (4.0L * a * a * a) * e : sqrtPi / (2.0L * a) * e;
    };
    arofdoubleM w(n, 0.0);
    auto addRow = [&](const auto &p, long double b) {
        const long double c = twoOverPi * b;
        // w - c p is w + (-c) p to the bit: the products' roundings are symmetric.
        if constexpr (std::is_same_v<std::decay_t<decltype(p)>, PseudoInverseMatrix::SplitRow>)
            AddScaledSplitRow(w.data(), p.hi, p.hi + n, n, sine ? c : -c);
        else if (sine)
            for (std::size_t i = 0; i < n; ++i)
                w[i] = static_cast<double>(w[i] + c * p[i]);
        else
            for (std::size_t i = 0; i < n; ++i)
                w[i] = static_cast<double>(w[i] - c * p[i]);
    };

    // The rows of small a whose exponentials are below e^-200, before the first row above it: when
    // every weight that row gives on its own is more than 2^66 times their terms together (bounded
    // with the rows' largest values and exponentials bounded by powers of two), the row's sums
    // round to its own terms whatever those rows added, so they and their exponentials are left
    // out. Returns the first row still to add (0 when the check fails and nothing was added).
    auto leaveOutSwampedRows = [&](const auto &rows) -> std::size_t {
        if (!std::isfinite(t) || t == 0.0)
            return 0;
        std::size_t first = 0;
        while (first < n && approximateExponent(first) < ExpIsZeroBelow)
            ++first;
        std::size_t swamping = first;
        while (swamping < n && approximateExponent(swamping) < -200.0)
            ++swamping;
        if (swamping == first || swamping == n)
            return 0;
        const double *largest = P->rowMagnitudes();
        double below = 0.0; // at least the magnitude of every weight after rows first..swamping-1
        for (std::size_t j = first; j < swamping; ++j) {
            // The exponential is below 2^(its log2 rounded up + 2), whatever the roundings.
            const double log2Exp = approximateExponent(j) * std::numbers::log2e;
            const double atMost = std::ldexp(factorBound(j), static_cast<int>(std::ceil(log2Exp)) + 2);
            if (!(atMost <= std::numeric_limits<double>::max()))
                return 0;
            below += std::max(atMost, SmallestCheckedWeight) * largest[j];
        }
        const long double b = analyticSide(swamping);
        if (b == 0.0L)
            return 0;
        addRow(rows[swamping], b);
        for (const double v : w)
            if (!(std::fabs(v) >= SmallestCheckedWeight &&
                  below * (1.0 + 0x1p-40) + 0x1p-1060 < std::fabs(v) * 0x1p-66)) {
                std::fill(w.begin(), w.end(), 0.0);
                return 0;
            }
        return swamping + 1;
    };

    std::size_t probe = 0;
    P->visitRows([&](const auto &rows) {
        constexpr bool split = !std::is_pointer_v<std::decay_t<decltype(rows[0])>>;
        std::size_t k = 0;
        if constexpr (split)
            k = leaveOutSwampedRows(rows);
        // The next row's exponential is computed before this row's sums, so that the two overlap;
        // it is wasted where the next row turns out to be left out (mostly once a design).
        bool haveNext = false;
        long double next = 0.0L;
        for (; k < n; ++k) {
            // The rows of large a: once every weight is far above this row's terms, the row changes
            // no bit and its exponential is not needed.
            if constexpr (split) {
                const double bound = factorBound(k);
                if (bound <= std::numeric_limits<double>::max() &&
                    rowLeavesEveryWeight(rows[k].hi, w, std::max(bound, SmallestCheckedWeight), probe)) {
                    haveNext = false;
                    continue;
                }
            }
            const long double b = haveNext ? next : analyticSide(k);
            haveNext = k + 1 < n;
            if (haveNext)
                next = analyticSide(k + 1);
            // A zero row adds signed zeros only, which leave every sum as it is: such rows (exponentials
            // below the extended range) come before any other, while every sum is still +0.
            if (b == 0.0L)
                continue;
            addRow(rows[k], b);
        }
    });
    return w;
}

} // namespace filterdesign

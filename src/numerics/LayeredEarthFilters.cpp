#include "numerics/LayeredEarthFilters.h"
#include "numerics/ExtendedMath.h"

#include <cmath>
#include <stdexcept>

namespace
{

filterdesign::PseudoInverseCache &cache()
{
    return HankelFourierCache();
}

enum Tag { TagJ0 = 0, TagJ1 = 1, TagCosine = 2 /* and TagCosine + 1 for the sine design */ };

// J0 keeps the single singular value near 2.65e-11 of the largest out of the fit in both
// domains: keeping it drives the weights up to about 6e5 and spoils induction responses.
constexpr double J0CutOff = 1e-10;
constexpr double J1CutOff = 1e-12;

// Row i: the test function with parameter s = grid[i], sampled at grid[j].
// J0: (l/s) exp(-(l/s)^2), in logarithmic form.
araroffloatM j0TestMatrix(const arofdoubleM &grid, int count)
{
    const std::size_t n = grid.size();
    araroffloatM A(n, aroffloatM(static_cast<std::size_t>(count)));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
            const long double u = static_cast<long double>(grid[j]) / grid[i];
            A[i][j] = ExtendedExp(ExtendedLog(u) - u * u);
        }
    return A;
}

// J1: (l/s)^2 exp(1 - (l/s)^2).
araroffloatM j1TestMatrix(const arofdoubleM &grid, int count)
{
    const std::size_t n = grid.size();
    araroffloatM A(n, aroffloatM(static_cast<std::size_t>(count)));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) {
            const long double u = static_cast<long double>(grid[j]) / grid[i];
            A[i][j] = u * u * ExtendedExp(1.0L - u * u);
        }
    return A;
}

} // namespace

ararofdoubleM DesignHankelFilter(int kind, const arofdoubleM &grid, const arofdoubleM &radii, int count,
                                 bool /*domainIsTime*/)
{
    if (kind != 0 && kind != 1)
        throw std::invalid_argument("Hankel filter: kind must be 0 (J0) or 1 (J1)");
    filterdesign::CheckDesignGrid(grid, count);
    const auto P = kind == 0 ? cache().get(TagJ0, J0CutOff, grid, count, j0TestMatrix)
                             : cache().get(TagJ1, J1CutOff, grid, count, j1TestMatrix);

    // B[i][k]: the analytic transform of test function k at distance radii[i].
    araroffloatM B(radii.size(), aroffloatM(static_cast<std::size_t>(count)));
    aroffloatM logHalf(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < logHalf.size(); ++k)
        logHalf[k] = ExtendedLog(static_cast<long double>(grid[k]) / 2.0L);
    for (std::size_t i = 0; i < radii.size(); ++i) {
        const long double r = radii[i];
        for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
            const long double half = static_cast<long double>(grid[k]) / 2.0L;
            const long double x = half * r;
            B[i][k] =
                kind == 0 ? ExtendedExp(logHalf[k] - x * x) : r * half * half * ExtendedExp(1.0L - x * x);
        }
    }
    return filterdesign::ApplyPseudoInverse(B, *P, true);
}

void HankelFilterOnLogGrid(int kind, int n, int count, long double first, long double last,
                           const arofdoubleM &radii, arofdoubleM &grid, ararofdoubleM &weights,
                           bool domainIsTime)
{
    arofdoubleM g = filterdesign::LogGrid(n, first, last);
    weights = DesignHankelFilter(kind, g, radii, count, domainIsTime);
    grid = std::move(g);
}

arofdoubleM DesignCosineSineFilter(const arofdoubleM &grid, int count, bool sine, double t)
{
    return filterdesign::DesignCosineSine(cache(), TagCosine, grid, count, sine, t);
}

void CosineSineFilterOnLogGrid(int n, int count, long double first, long double last, double t, bool sine,
                               arofdoubleM &grid, arofdoubleM &weights)
{
    // The grid is built from this request's own bounds: reusing an earlier request's grid
    // would hand back weights for frequencies other than the ones asked for. The last bounds'
    // grid is kept per thread (its extended-precision exponentials were a third of a design).
    thread_local int lastN = 0;
    thread_local long double lastFirst = 0.0L, lastLast = 0.0L;
    thread_local arofdoubleM lastGrid;
    if (lastGrid.empty() || n != lastN || first != lastFirst || last != lastLast) {
        lastGrid.clear(); // a grid that fails to build is not kept
        lastGrid = filterdesign::LogGrid(n, first, last);
        lastN = n;
        lastFirst = first;
        lastLast = last;
    }
    weights = DesignCosineSineFilter(lastGrid, count, sine, t);
    grid = lastGrid;
}

filterdesign::PseudoInverseCache &HankelFourierCache()
{
    static filterdesign::PseudoInverseCache instance(0);
    return instance;
}

void ClearHankelFourierCache()
{
    cache().clear();
}

// Engine context, Gauss-Legendre tables and small list helpers of the layered-earth engine.
#include "numerics/EM1d.h"
#include "numerics/ExtendedMath.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace em1d
{

namespace
{

// Gauss-Legendre nodes and weights on [0, 1], seven decimals, orders 1..7.
constexpr double GLNodes[7][7] = {
    {0.5},
    {0.2113249, 0.7886751},
    {0.1127017, 0.5, 0.8872983},
    {0.0694318, 0.3300095, 0.6699905, 0.9305682},
    {0.04691, 0.2307653, 0.5, 0.7692347, 0.95309},
    {0.0337653, 0.1693953, 0.3806904, 0.6193096, 0.8306047, 0.9662347},
    {0.0254461, 0.1292344, 0.2970774, 0.5, 0.7029226, 0.8707656, 0.9745539},
};
// A row's entries past its order are zero and never read, because checkRule keeps i below n; each
// row's weights add up to the interval length 1 to about seven decimals.
constexpr double GLWeights[7][7] = {
    {1.0},
    {0.5, 0.5},
    {0.2777778, 0.4444444, 0.2777778},
    {0.1739274, 0.3260726, 0.3260726, 0.1739274},
    {0.1184634, 0.2393143, 0.2844445, 0.2393143, 0.1184634},
    {0.0856622, 0.1803808, 0.233957, 0.233957, 0.1803808, 0.0856622},
    {0.0647425, 0.1398527, 0.190915, 0.2089796, 0.190915, 0.1398527, 0.0647425},
};

// Both lookups go through this check, so a bad order or index never indexes past a table row.
void checkRule(int n, int i)
{
    if (n < 1 || n > 7)
        throw RangeError("Gauss-Legendre rule: order " + std::to_string(n) + " outside 1..7");
    if (i < 0 || i >= n)
        throw RangeError("Gauss-Legendre rule: index " + std::to_string(i) + " outside 0.." +
                         std::to_string(n - 1));
}

// Log-spaced grid first..last, both ends included, formed in extended precision.
arofdoubleM logGrid(int n, long double first, long double last)
{
    // With n = 3, first 1 and last 100, the grid is 1, 10, 100.
    arofdoubleM grid(static_cast<std::size_t>(n));
    const long double lf = ExtendedLog(first);
    // Stepping the logarithm by span/(n-1) gives equal ratios between neighbours and lands exactly
    // on last at i = n-1.
    const long double span = ExtendedLog(last / first);
    for (int i = 0; i < n; ++i)
        grid[static_cast<std::size_t>(i)] = static_cast<double>(
            ExtendedExp(lf + span * static_cast<long double>(i) / static_cast<long double>(n - 1)));
    return grid;
}

} // namespace

void installDefaultFilterDesigns(Engine &engine); // EM1dFilters.cpp

std::uint64_t NewEngineId()
{
    static std::atomic<std::uint64_t> lastId{0};
    // fetch_add returns the old value, so the first engine gets id 1 and 0 is never handed out;
    // relaxed order is enough because only distinct values are needed.
    return lastId.fetch_add(1, std::memory_order_relaxed) + 1;
}

Engine::Engine()
{
    Id = NewEngineId();
    TimeFrequencies = logGrid(TimeGridCount, TimeGridFirst, TimeGridLast);
    // The frequency grid is set before the filter design callbacks are bound to this engine.
    installDefaultFilterDesigns(*this);
}

double GaussLegendreNode(int n, int i)
{
    checkRule(n, i);
    return GLNodes[n - 1][i];
}

double GaussLegendreWeight(int n, int i)
{
    checkRule(n, i);
    return GLWeights[n - 1][i];
}

arofdoubleM RealParts(const arofcomplexM &values)
{
    arofdoubleM out;
    out.reserve(values.size());
    for (const complex &v : values)
        out.push_back(v.re);
    return out;
}

std::int32_t FindOrAddValue(arofdoubleM &list, double x)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The 1e-20 floor keeps the division finite when both values are zero.
        const double scale = std::max({std::fabs(list[i]), std::fabs(x), 1e-20});
        // A match needs a relative difference below 1e-13: a stored 1.0 and an x of 1.0 + 1e-14
        // give 1e-12 < 1e-11, so index 0 is returned.
        if (std::fabs(list[i] - x) / scale * 100.0 < 1e-11)
            return static_cast<std::int32_t>(i);
    }
    // Only a value matching no entry is appended; its new index is returned, and an earlier match
    // always wins.
    list.push_back(x);
    return static_cast<std::int32_t>(list.size() - 1);
}

std::int32_t FindOrAddInt(arofintM &list, std::int32_t key)
{
    const auto it = std::find(list.begin(), list.end(), key);
    if (it != list.end())
        return static_cast<std::int32_t>(it - list.begin());
    list.push_back(key);
    return static_cast<std::int32_t>(list.size() - 1);
}

double TriangleArea(complex a, complex b, complex c)
{
    // The area is half the absolute cross product: a = 0, b = (2, 0) and c = (0, 3) give |2*3 -
    // 0*0|/2 = 3.
    return std::fabs((b.re - a.re) * (c.im - a.im) - (c.re - a.re) * (b.im - a.im)) / 2.0;
}

} // namespace em1d

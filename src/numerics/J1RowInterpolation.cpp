#include "numerics/J1RowInterpolation.h"

#include "numerics/PortableMath.h"

#include <cmath>
#include <vector>

namespace em1d
{

namespace
{

constexpr int Points = J1RowNodes::InterpolationPoints;
constexpr double Step = 0.69314718055994530942 / J1RowNodes::NodesPerOctave; // ln 2 / nodes an octave

// The nodes' radii, and the logarithm of each node's ratio to the next, from a difference that is
// exact (the two lie within a factor of two): good to a few units of 1e-18.
struct Nodes {
    std::vector<double> Radius, LogRatio;
};

const Nodes &nodes()
{
    static const Nodes table = [] {
        Nodes t;
        const int count = J1RowNodes::Highest - J1RowNodes::Lowest + 1;
        t.Radius.resize(count);
        for (int i = 0; i < count; ++i)
            t.Radius[i] = PortableExp((i + J1RowNodes::Lowest) * Step);
        t.LogRatio.resize(count - 1);
        for (int i = 0; i + 1 < count; ++i)
            t.LogRatio[i] = PortableLog1p((t.Radius[i + 1] - t.Radius[i]) / t.Radius[i]);
        return t;
    }();
    return table;
}

// The Lagrange weights' products and the sums below, as plain products and sums: built as AVX-512,
// AVX2 and baseline clones chosen at load time with no fused multiply-adds (CMake), each value
// rounded alike in every clone. Sanitizer builds use the baseline only.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QELT_CLONES
#else
#define QELT_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

QELT_CLONES void combineRows(const double *weight, const double *const *rows, std::size_t n,
                             double *__restrict out)
{
    for (std::size_t s = 0; s < n; ++s)
        out[s] = weight[0] * rows[0][s];
    for (int i = 1; i < Points; ++i) {
        const double w = weight[i];
        const double *__restrict row = rows[i];
        for (std::size_t s = 0; s < n; ++s)
            out[s] += w * row[s];
    }
}

} // namespace

double J1RowNodeRadius(int index)
{
    return nodes().Radius.at(static_cast<std::size_t>(index - J1RowNodes::Lowest));
}

bool J1RowFirstNode(double r, int &first)
{
    if (!(r > 0.0) || !std::isfinite(r))
        return false;
    const double position = PortableLog(r) / Step;
    constexpr int Margin = Points + 2;
    if (!(position > J1RowNodes::Lowest + Margin && position < J1RowNodes::Highest - Margin))
        return false;
    // The node at or below r, and the one above it beyond r: the log's rounding may put the
    // floor one node off.
    const std::vector<double> &radii = nodes().Radius;
    int below = static_cast<int>(std::floor(position));
    while (radii[below - J1RowNodes::Lowest] > r)
        --below;
    while (radii[below + 1 - J1RowNodes::Lowest] <= r)
        ++below;
    first = below - (Points / 2 - 1);
    return first >= J1RowNodes::Lowest && first + Points - 1 <= J1RowNodes::Highest;
}

void J1RowWeights(double r, int first, double *weight)
{
    const Nodes &table = nodes();
    // Logarithms relative to the node below r: the nodes' from the ratios of neighbours, r's from
    // its difference to that node (exact): every coordinate is good to some 1e-17, where ln r
    // itself would carry its rounding, some 1e-15 at kilometres, into the row.
    constexpr int Base = Points / 2 - 1;
    const std::size_t at = static_cast<std::size_t>(first - J1RowNodes::Lowest);
    const double base = table.Radius[at + Base];
    double node[Points];
    node[Base] = 0.0;
    for (int k = Base + 1; k < Points; ++k)
        node[k] = node[k - 1] + table.LogRatio[at + k - 1];
    for (int k = Base - 1; k >= 0; --k)
        node[k] = node[k + 1] - table.LogRatio[at + k];
    const double x = PortableLog1p((r - base) / base);
    // Lagrange's weights: the products of (x - node[k]) over k other than i, from the products of
    // those before i and after it, over the products of the nodes' differences.
    double before[Points], after[Points];
    before[0] = 1.0;
    for (int k = 1; k < Points; ++k)
        before[k] = before[k - 1] * (x - node[k - 1]);
    after[Points - 1] = 1.0;
    for (int k = Points - 2; k >= 0; --k)
        after[k] = after[k + 1] * (x - node[k + 1]);
    for (int i = 0; i < Points; ++i) {
        double d = 1.0;
        for (int k = 0; k < Points; ++k)
            if (k != i)
                d *= node[i] - node[k];
        weight[i] = before[i] * after[i] / d;
    }
}

void InterpolateJ1Row(double r, int first, const double *const *nodeRows, std::size_t n, double *out)
{
    double weight[Points];
    J1RowWeights(r, first, weight);
    combineRows(weight, nodeRows, n, out);
}

} // namespace em1d

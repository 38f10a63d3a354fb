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

const std::vector<double> &nodeRadii()
{
    static const std::vector<double> radii = [] {
        std::vector<double> r(J1RowNodes::Highest - J1RowNodes::Lowest + 1);
        for (int i = J1RowNodes::Lowest; i <= J1RowNodes::Highest; ++i)
            r[i - J1RowNodes::Lowest] = PortableExp(i * Step);
        return r;
    }();
    return radii;
}

} // namespace

double J1RowNodeRadius(int index)
{
    return nodeRadii().at(static_cast<std::size_t>(index - J1RowNodes::Lowest));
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
    const std::vector<double> &radii = nodeRadii();
    int below = static_cast<int>(std::floor(position));
    while (radii[below - J1RowNodes::Lowest] > r)
        --below;
    while (radii[below + 1 - J1RowNodes::Lowest] <= r)
        ++below;
    first = below - (Points / 2 - 1);
    return first >= J1RowNodes::Lowest && first + Points - 1 <= J1RowNodes::Highest;
}

void InterpolateJ1Row(double r, int first, const double *const *nodeRows, std::size_t n, double *out)
{
    const std::vector<double> &radii = nodeRadii();
    // Logarithms relative to the node below r, each from a difference that is exact (the nodes
    // lie within a factor of two of it): every coordinate is then good to a few units of 1e-17,
    // where ln r itself would carry its rounding, some 1e-15 at kilometres, into the row.
    const double base = radii[first + Points / 2 - 1 - J1RowNodes::Lowest];
    double node[Points];
    for (int k = 0; k < Points; ++k)
        node[k] = PortableLog1p((radii[first + k - J1RowNodes::Lowest] - base) / base);
    const double x = PortableLog1p((r - base) / base);
    double weight[Points];
    for (int i = 0; i < Points; ++i) {
        double w = 1.0;
        for (int k = 0; k < Points; ++k)
            if (k != i)
                w *= (x - node[k]) / (node[i] - node[k]);
        weight[i] = w;
    }
    for (std::size_t s = 0; s < n; ++s)
        out[s] = 0.0;
    for (int i = 0; i < Points; ++i) {
        const double w = weight[i];
        const double *row = nodeRows[i];
        for (std::size_t s = 0; s < n; ++s)
            out[s] += w * row[s];
    }
}

} // namespace em1d

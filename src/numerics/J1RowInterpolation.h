#pragma once
// J1 Hankel rows at any distance from rows designed at fixed distances (the nodes).
//
// A point receiver's loop weights take a J1 row at every distance its quadrature meets, a few
// hundred a receiver, all different from the next receiver's; designed one by one, each is a
// product of the 267 x 267 pseudo-inverse with its test functions' transforms in 80-bit
// arithmetic. A row is a smooth function of ln r (each transform is r (l/2)^2 e^(1 - (l r/2)^2),
// one shape shifted along ln r), so it is interpolated here from the exact rows at the nodes
// r_i = e^(i ln2 / NodesPerOctave): Lagrange's polynomial through the InterpolationPoints nodes
// about ln r. The nodes depend on nothing but their index, so a row is the same number whichever
// engine, thread or line asked first.
//
// Accuracy: the rows' sums cancel to about 1e-6 of their terms, so a row designed in 80 bits
// holds its values to about 4e-15 of the row's largest; the interpolated rows agree with the
// designed ones to about 2.5e-14 of it (the nodes' own rounding, carried by the interpolation),
// which the test J1RowInterpolation.AgreesWithTheDesignAtEveryDistance holds to 1e-13.
#include <cstddef>

namespace em1d
{

struct J1RowNodes {
    static constexpr int NodesPerOctave = 64;
    static constexpr int InterpolationPoints = 16;
    // The node indices: radii from about 1e-9 to 1e9 m.
    static constexpr int Lowest = -30 * NodesPerOctave;
    static constexpr int Highest = 30 * NodesPerOctave;
};

// The node's distance, m.
double J1RowNodeRadius(int index);

// The first of the InterpolationPoints nodes that interpolate the row at distance r, or false
// when r lies outside the nodes (not positive, not finite, or too near either end): such a row
// is designed as asked.
bool J1RowFirstNode(double r, int &first);

// Lagrange's weights of the nodes first, first + 1, ... at distance r (InterpolationPoints values).
void J1RowWeights(double r, int first, double *weights);

// The row at distance r from the rows of nodes first, first + 1, ... (each n values), as
// J1RowFirstNode gave first: out[s] = sum over i of weights[i] * nodeRows[i][s], formed in order of
// i, each product and sum rounded on its own, whichever processor.
void InterpolateJ1Row(double r, int first, const double *const *nodeRows, std::size_t n, double *out);

} // namespace em1d

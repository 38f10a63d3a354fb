#pragma once
// User boundaries: polylines drawn on the model section where the ground changes abruptly.
// Every smoothing link between two neighbouring cells that a boundary crosses is weakened by a
// factor below 1 that depends on where the line passes through the cell. Both inversions use
// the same geometry; each describes its cells and applies the factors to its own links.
#include "numerics/NumTypes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace qelt
{

// One boundary: its nodes (x along the line, z depth) in drawing order.
using BoundaryPolyline = arofcomplexM;
using BoundaryList = std::vector<BoundaryPolyline>;

// One factor accumulator: ln(factor) summed over the factors given for one neighbour. In the
// lists BoundaryLinkFactors returns, LogSum holds the final factor (the geometric mean).
struct afi1 {
    std::int32_t Neighbour = 0;
    double LogSum = 0.0;
    std::int32_t Count = 0;
};
using afi1List = std::vector<afi1>;

// Adds one factor for one neighbour; neighbour -1 does nothing.
void AccumulateLinkFactor(afi1List &list, std::int32_t neighbour, double factor);
// Whether segment p1-p2 crosses segment p3-p4. Segments sharing an end point, and collinear
// segments, do not cross; a point exactly on the other line counts as crossing.
bool SegmentsCross(const complex &p1, const complex &p2, const complex &p3, const complex &p4);
// The point where the line through p1, p2 meets the line through p3, p4 (not parallel).
void LineIntersection(const complex &p1, const complex &p2, const complex &p3, const complex &p4,
                      complex &point);

// A cell as the link factors see it: its parameter, its corners F (top left), G (top right),
// H (bottom right), I (bottom left) as (x, depth), and the parameters of its neighbours
// (-1 where there is none).
struct BoundaryCell {
    std::int32_t Parameter = 0;
    complex F, G, H, I;
    std::int32_t Right = -1, Left = -1, Below = -1, Above = -1;
    std::int32_t AboveLeft = -1, AboveRight = -1, BelowRight = -1, BelowLeft = -1;
};

// Whether any boundary has two points or more (only those take part).
bool HasUsableBoundary(const BoundaryList &boundaries);

// Per parameter (paramCount lists): the factor of each neighbour whose link a boundary crosses,
// the two directions of a pair made equal (the smaller). Empty lists when no boundary has two
// points.
std::vector<afi1List> BoundaryLinkFactors(const std::vector<BoundaryCell> &cells, std::int32_t paramCount,
                                          const BoundaryList &boundaries);

// weight := weight x factor for every link of parameter i to a neighbour with a factor in
// factors[i]; other links keep their weights. Link needs Neighbour and Weight.
template <class Link>
void ApplyLinkFactors(const std::vector<afi1List> &factors, std::vector<std::vector<Link>> &links)
{
    const std::size_t n = std::min(factors.size(), links.size());
    for (std::size_t i = 0; i < n; ++i)
        for (Link &link : links[i])
            for (const afi1 &a : factors[i])
                if (a.Neighbour == link.Neighbour) {
                    link.Weight *= a.LogSum;
                    break;
                }
}

// The cells of the 2D mesh: column c of count(nodesX) - 1, row r of rows, parameter
// c * rows + r; both top corners at the depth of the cell's left top node and both bottom
// corners at that of its left bottom node (nodeDepth(c, r) of the model section).
std::vector<BoundaryCell>
MeshBoundaryCells(const arofdoubleM &nodesX, std::int32_t rows,
                  const std::function<double(std::int32_t, std::int32_t)> &nodeDepth);

// The Born engine's boundary constraints: the mesh cells' factors applied to its links
// ([cell] lists of links with Neighbour and Weight). Nothing without a usable boundary.
template <class Link>
void BuildBoundaryConstraints(const arofdoubleM &nodesX, std::int32_t rows,
                              const std::function<double(std::int32_t, std::int32_t)> &nodeDepth,
                              const BoundaryList &boundaries, std::vector<std::vector<Link>> &links)
{
    if (!HasUsableBoundary(boundaries) || nodesX.size() < 2 || rows < 1)
        return;
    const std::int32_t count = static_cast<std::int32_t>(nodesX.size() - 1) * rows;
    ApplyLinkFactors(BoundaryLinkFactors(MeshBoundaryCells(nodesX, rows, nodeDepth), count, boundaries),
                     links);
}

} // namespace qelt

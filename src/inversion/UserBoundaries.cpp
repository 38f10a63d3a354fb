/*
 * Turns boundary polylines into per-parameter factors for smoothing links. MeshBoundaryCells
 * describes each mesh cell with its eight neighbours. BoundaryLinkFactors then enlarges each cell
 * slightly, tests every boundary segment against the four sides, keeps how near each corner the
 * crossings fall and derives one factor per neighbour direction. Factors collect per neighbour as
 * log sums and become geometric means, and both directions of a link take the smaller value before
 * callers multiply link weights by them.
 */
#include "inversion/UserBoundaries.h"
#include "numerics/PortableMath.h"

#include <array>
#include <cmath>

namespace qelt
{

void AccumulateLinkFactor(afi1List &list, std::int32_t neighbour, double factor)
{
    if (neighbour == -1)
        return;
    for (afi1 &a : list)
        if (a.Neighbour == neighbour) {
            a.LogSum += PortableLog(factor);
            ++a.Count;
            return;
        }
    list.push_back({neighbour, PortableLog(factor), 1});
}

namespace
{

bool samePoint(const complex &a, const complex &b)
{
    return a.re == b.re && a.im == b.im;
}

// Whether a and b lie on different sides of the line through p, q (on the line counts as the
// upper side).
bool differentSides(const complex &p, const complex &q, const complex &a, const complex &b)
{
    const double dx = q.re - p.re, dz = q.im - p.im;
    // c is the cross product of (dx, dz) with p; a point's side is its own cross product compared
    // with c, so a point on the line compares equal and counts as upper.
    const double c = dx * p.im - dz * p.re;
    const bool ua = dx * a.im - dz * a.re >= c;
    const bool ub = dx * b.im - dz * b.re >= c;
    return ua != ub;
}

double distance(const complex &a, const complex &b)
{
    return std::hypot(a.re - b.re, a.im - b.im);
}

} // namespace

bool SegmentsCross(const complex &p1, const complex &p2, const complex &p3, const complex &p4)
{
    if (samePoint(p1, p3) || samePoint(p1, p4) || samePoint(p2, p3) || samePoint(p2, p4))
        return false;
    const double xmax = std::max(p1.re, p2.re), xmin = std::min(p1.re, p2.re);
    const double zmax = std::max(p1.im, p2.im), zmin = std::min(p1.im, p2.im);
    // Bounding-box rejection: when both ends of p3-p4 lie beyond the same x or depth limit of
    // p1-p2, the segments cannot cross, and the side tests are skipped.
    if ((p3.re > xmax && p4.re > xmax) || (p3.re < xmin && p4.re < xmin))
        return false;
    if ((p3.im > zmax && p4.im > zmax) || (p3.im < zmin && p4.im < zmin))
        return false;
    // Each segment must straddle the other's line; testing only one would accept p3-p4 crossing
    // the extension of p1-p2 beyond its ends.
    if (!differentSides(p1, p2, p3, p4))
        return false;
    return differentSides(p3, p4, p1, p2);
}

void LineIntersection(const complex &p1, const complex &p2, const complex &p3, const complex &p4,
                      complex &point)
{
    // a and b are the cross products of each point pair; den is zero for parallel lines. Example:
    // p1 (0,0), p2 (2,2), p3 (0,2), p4 (2,0) give a = 0, b = -4, den = -8 and the point (1,1).
    const double a = p1.re * p2.im - p1.im * p2.re;
    const double b = p3.re * p4.im - p3.im * p4.re;
    const complex d1{p1.re - p2.re, p1.im - p2.im};
    const complex d2{p3.re - p4.re, p3.im - p4.im};
    const double den = d1.re * d2.im - d1.im * d2.re;
    point.re = (a * d2.re - d1.re * b) / den;
    point.im = (a * d2.im - d1.im * b) / den;
}

bool HasUsableBoundary(const BoundaryList &boundaries)
{
    for (const BoundaryPolyline &b : boundaries)
        if (b.size() >= 2)
            return true;
    return false;
}

namespace
{

// One side of a cell from its first point S to its second point E.
struct CellSide {
    complex S, E;
    bool Crossed = false;
    double FromS = 1.0, FromE = 1.0; // distance to the nearest crossing over the side's length
};

double pow4(double v)
{
    return v * v * v * v;
}

// Factor across two opposite sides: both crossed, one, or neither.
double acrossFactor(const CellSide &a, double fa, const CellSide &b, double fb)
{
    // Both opposite sides crossed: the fourth power of the mean fraction, e.g. fractions 0.5 and
    // 0.3 give 0.4^4 = 0.0256.
    if (a.Crossed && b.Crossed)
        return pow4((fa + fb) / 2.0);
    if (a.Crossed || b.Crossed) {
        // Only the crossed side's fraction is below 1, so the minimum is that one.
        const double m = std::min(fa, fb);
        // e.g. a single crossing at fraction 0.3 gives 0.09.
        return m * m;
    }
    return 1.0;
}

double cornerFactor(const CellSide &a, double fa, const CellSide &b, double fb)
{
    // A corner link is weakened only when both sides meeting at that corner are crossed, that is
    // when the boundary cuts the corner off.
    return a.Crossed && b.Crossed ? pow4((fa + fb) / 2.0) : 1.0;
}

} // namespace

std::vector<afi1List> BoundaryLinkFactors(const std::vector<BoundaryCell> &cells, std::int32_t paramCount,
                                          const BoundaryList &boundaries)
{
    // One list per parameter even without boundaries, so callers can index by parameter; a
    // negative paramCount gives no lists.
    std::vector<afi1List> acc(static_cast<std::size_t>(std::max(paramCount, 0)));
    if (!HasUsableBoundary(boundaries))
        return acc;
    constexpr double shift = 1e-4;
    for (const BoundaryCell &cell : cells) {
        // A cell whose parameter has no list is skipped.
        if (cell.Parameter < 0 || cell.Parameter >= paramCount)
            continue;
        // Corners moved outwards a little, so a boundary along a cell edge cuts both cells.
        const complex F{cell.F.re - shift, cell.F.im - shift};
        const complex G{cell.G.re + shift, cell.G.im - shift};
        const complex H{cell.H.re + shift, cell.H.im + shift};
        const complex I{cell.I.re - shift, cell.I.im + shift};
        // Sides run top F-G, right G-H, bottom H-I, left I-F, so each FromS is measured from the
        // first corner of that order.
        std::array<CellSide, 4> sides{CellSide{F, G}, CellSide{G, H}, CellSide{H, I}, CellSide{I, F}};
        for (const BoundaryPolyline &b : boundaries) {
            if (b.size() < 2)
                continue;
            for (std::size_t k = 0; k + 1 < b.size(); ++k)
                for (CellSide &side : sides) {
                    if (!SegmentsCross(side.S, side.E, b[k], b[k + 1]))
                        continue;
                    side.Crossed = true;
                    complex P;
                    LineIntersection(side.S, side.E, b[k], b[k + 1], P);
                    const double len = distance(side.E, side.S);
                    // Several segments may cross one side; only the crossing nearest each end is
                    // kept, e.g. crossings at 0.2 and 0.7 of the side give FromS 0.2 and FromE
                    // 0.3.
                    side.FromS = std::min(side.FromS, distance(P, side.S) / len);
                    side.FromE = std::min(side.FromE, distance(P, side.E) / len);
                }
        }
        const CellSide &top = sides[0], &right = sides[1], &bottom = sides[2], &left = sides[3];
        // Each fraction is named by the corner it is measured from: tG is the top side's fraction
        // from corner G.
        const double tF = top.FromS, tG = top.FromE, rG = right.FromS, rH = right.FromE;
        const double bH = bottom.FromS, bI = bottom.FromE, lI = left.FromS, lF = left.FromE;

        // A straight link uses the fractions at the corners facing that neighbour, so a boundary
        // passing close to the right edge makes tG and bH small and weakens the right link most.
        const double fRight = acrossFactor(top, tG, bottom, bH);
        const double fLeft = acrossFactor(top, tF, bottom, bI);
        const double fBelow = acrossFactor(right, rH, left, lI);
        const double fAbove = acrossFactor(right, rG, left, lF);
        // A diagonal link is never stronger than either straight link beside it.
        const double fAboveLeft = std::min({cornerFactor(top, tF, left, lF), fLeft, fAbove});
        const double fAboveRight = std::min({cornerFactor(top, tG, right, rG), fAbove, fRight});
        const double fBelowRight = std::min({cornerFactor(right, rH, bottom, bH), fBelow, fRight});
        const double fBelowLeft = std::min({cornerFactor(bottom, bI, left, lI), fBelow, fLeft});

        afi1List &list = acc[static_cast<std::size_t>(cell.Parameter)];
        const std::pair<std::int32_t, double> each[] = {
            {cell.Right, fRight},           {cell.Left, fLeft},           {cell.Below, fBelow},
            {cell.Above, fAbove},           {cell.AboveLeft, fAboveLeft}, {cell.AboveRight, fAboveRight},
            {cell.BelowRight, fBelowRight}, {cell.BelowLeft, fBelowLeft}};
        // Neighbours outside 0 to paramCount - 1, including -1, add nothing.
        for (const auto &[neighbour, factor] : each)
            if (neighbour >= 0 && neighbour < paramCount)
                AccumulateLinkFactor(list, neighbour, factor);
    }
    // Count is at least 1 for every entry. Factors 0.25 and 1 for one neighbour give exp((ln 0.25
    // + 0) / 2) = 0.5.
    for (afi1List &list : acc)
        for (afi1 &a : list)
            a.LogSum = PortableExp(a.LogSum / a.Count);
    // A link seen from both of its cells gets the smaller factor at both ends.
    for (std::size_t i = 0; i < acc.size(); ++i)
        for (afi1 &a : acc[i])
            for (afi1 &back : acc[static_cast<std::size_t>(a.Neighbour)])
                if (back.Neighbour == static_cast<std::int32_t>(i)) {
                    // A link found in only one direction keeps its own factor; each list holds a
                    // neighbour once, so the first match is the only one.
                    const double m = std::min(a.LogSum, back.LogSum);
                    a.LogSum = back.LogSum = m;
                    break;
                }
    return acc;
}

std::vector<BoundaryCell>
MeshBoundaryCells(const arofdoubleM &nodesX, std::int32_t rows,
                  const std::function<double(std::int32_t, std::int32_t)> &nodeDepth)
{
    std::vector<BoundaryCell> cells;
    if (nodesX.size() < 2 || rows < 1)
        return cells;
    // Columns lie between consecutive x nodes; parameters run down each column first, e.g. with 4
    // rows, column 2 row 1 is parameter 9.
    const std::int32_t cols = static_cast<std::int32_t>(nodesX.size()) - 1;
    cells.reserve(static_cast<std::size_t>(cols) * rows);
    auto param = [rows, cols](std::int32_t c, std::int32_t r) {
        // Off the mesh gives -1, so edge cells get -1 neighbours that BoundaryLinkFactors drops.
        return c >= 0 && c < cols && r >= 0 && r < rows ? c * rows + r : -1;
    };
    for (std::int32_t c = 0; c < cols; ++c)
        for (std::int32_t r = 0; r < rows; ++r) {
            BoundaryCell cell;
            cell.Parameter = param(c, r);
            // nodeDepth is called with r + 1 up to rows, the bottom node of the last row.
            const double top = nodeDepth(c, r), bottom = nodeDepth(c, r + 1);
            const double x0 = nodesX[static_cast<std::size_t>(c)],
                         x1 = nodesX[static_cast<std::size_t>(c) + 1];
            cell.F = {x0, top};
            cell.G = {x1, top};
            cell.H = {x1, bottom};
            cell.I = {x0, bottom};
            cell.Right = param(c + 1, r);
            cell.Left = param(c - 1, r);
            cell.Below = param(c, r + 1);
            cell.Above = param(c, r - 1);
            cell.AboveLeft = param(c - 1, r - 1);
            cell.AboveRight = param(c + 1, r - 1);
            cell.BelowRight = param(c + 1, r + 1);
            cell.BelowLeft = param(c - 1, r + 1);
            cells.push_back(cell);
        }
    return cells;
}

} // namespace qelt

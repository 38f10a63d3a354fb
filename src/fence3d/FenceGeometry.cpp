/*
 * Turns inversion model keys into fence lines and fence lines into 3D quad meshes.
 * LineFromModelKeys checks a model, scales its grids to the program's length unit and fills a
 * FenceLine, including ground elevation at each x node and a default plan trace. PrepareLineData
 * recomputes those two things for a line already in the scene. BuildLineGeometry then places every
 * node along the plan polyline by its fraction of the profile length. It drapes each node's depth
 * under the relief through NodeDepth and gives the node the average of the grid cells around it.
 * It then splits the grid into quadrilateral cells and clips them to the line's cut polygon,
 * appending new points for the cut corners. ComputeExtents bounds the built lines, and scene entry
 * 0 is never meshed here.
 */
#include "fence3d/FenceGeometry.h"

#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

namespace qelt
{

namespace
{

arofdoubleM scaled(arofdoubleM v, double f)
{
    // The array is taken by value, so the caller's grid is left unscaled and the scaled copy is
    // returned.
    for (double &x : v)
        x *= f;
    return v;
}

arofcomplexM scaled(arofcomplexM v, double f)
{
    for (complex &p : v)
        p = {p.re * f, p.im * f};
    return v;
}

void defaultPlanLine(FenceLine &line)
{
    // Without a plan trace, the line runs along x at y = 0 between its first and last node: nodes
    // 0 to 500 give (0, 0) to (500, 0).
    if (line.PlanLine.empty() && !line.XNodes.empty())
        line.PlanLine = {{line.XNodes.front(), 0.0}, {line.XNodes.back(), 0.0}};
}

// The relief at x as InterpolateInTable gives it: the first point at or beyond x and the one
// before it. Relief points in ascending order are found by bisection, so a model of many
// nodes is not quadratic in them.
double groundAt(const arofdoubleM &xs, const arofdoubleM &ys, bool ascending, double x)
{
    // The bisection needs finite, non-descending x values; any other table, or a NaN x, goes
    // through the general lookup.
    if (!ascending || std::isnan(x))
        return InterpolateInTable(xs, ys, x);
    // lower_bound gives the first relief x at or beyond x. With xs {0, 10, 20} and x = 15, i = 2
    // and the value is interpolated between 10 and 20. An x of -5 holds ys[0], and an x of 30
    // holds the last value.
    const std::size_t i = std::size_t(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
    if (i == 0)
        return ys[0];
    if (i == xs.size())
        return ys.back();
    return InterpolateLinear(x, xs[i - 1], xs[i], ys[i - 1], ys[i]);
}

void groundAtNodes(FenceLine &line)
{
    // With fewer than two relief points, every node's ground stays 0.
    line.TopoAtNodes.assign(line.XNodes.size(), 0.0);
    if (line.Relief.size() >= 2) {
        arofdoubleM xs, ys;
        for (const complex &p : line.Relief) {
            xs.push_back(p.re);
            ys.push_back(p.im);
        }
        const bool ascending = std::all_of(xs.begin(), xs.end(), [](double v) { return std::isfinite(v); }) &&
                               std::is_sorted(xs.begin(), xs.end());
        for (std::size_t k = 0; k < line.XNodes.size(); ++k)
            line.TopoAtNodes[k] = groundAt(xs, ys, ascending, line.XNodes[k]);
    }
    // TopoMax is the highest node ground. It is 0 when the line has no nodes, and NodeDepth uses
    // it as the drape reference.
    line.TopoMax = line.TopoAtNodes.empty() ? 0.0 : MaxOfArray(line.TopoAtNodes, 0);
}

} // namespace

void AppendUniquePair(arofcomplexM &list, complex pair)
{
    // Only re is compared: a pair whose x is already listed is dropped even if its value differs.
    // The linear search makes many appends quadratic.
    for (const complex &p : list)
        if (p.re == pair.re)
            return;
    list.push_back(pair);
}

bool LineFromModelKeys(const FenceModelKeys &keys, const QString &fileName, bool kilometreProgram,
                       FenceLine &out, std::string *why)
{
    auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (keys.Names.empty() || keys.Names[0] != "rho" || keys.Values.empty())
        return refuse("its first parameter is not the resistivity");
    if (keys.XGrid.size() < 2)
        return refuse("it holds no mesh");
    // The node count is multiplied in double, so a huge mesh cannot overflow an integer product
    // before the comparison.
    if (double(keys.XGrid.size()) * double(keys.ZGrid.size()) > MaxFenceGridNodes)
        return refuse("its mesh has more than " + std::to_string(std::int64_t(MaxFenceGridNodes)) + " nodes");
    // A metre model in a kilometre program gets f = 0.001, so a node at 2500 becomes 2.5. Any
    // other unit string leaves lengths unscaled.
    double f = 1.0;
    if (keys.Units == "m" && kilometreProgram)
        f = 0.001;
    else if (keys.Units == "km" && !kilometreProgram)
        f = 1000.0;

    FenceLine line;
    line.ParamGrids.push_back(keys.Values[0]);
    // A second grid is taken only when there are exactly two names and the second is "eta".
    if (keys.Names.size() == 2 && keys.Names[1] == "eta" && keys.Values.size() >= 2)
        line.ParamGrids.push_back(keys.Values[1]);
    line.XNodes = scaled(keys.XGrid, f);
    line.ZNodes = scaled(keys.ZGrid, f);
    // The drape factor is a ratio, so it is copied without the length scale.
    line.DrapeFactor = keys.TopoC;
    line.CutPolygon = scaled(keys.Cutting, f);
    line.PlanLine = scaled(keys.GeoCoord, f);
    line.HighParameter = 1;
    // The shift is a length, scaled like the grids and added to every relief elevation below.
    const double shift = keys.TopoShift * f;
    // As AppendUniquePair, without its search through the list: a position already given keeps
    // its first elevation.
    std::unordered_set<double> seen;
    // Relief pairs node k with TopoGrid[k], up to the shorter of the two arrays.
    for (std::size_t k = 0; k < keys.TopoGrid.size() && k < line.XNodes.size(); ++k)
        if (seen.insert(line.XNodes[k]).second)
            line.Relief.push_back({line.XNodes[k], shift + keys.TopoGrid[k] * f});
    line.Visible = true;
    line.Kind = 0;
    // groundAtNodes needs the Relief just filled above, so these two calls come after it.
    defaultPlanLine(line);
    groundAtNodes(line);
    line.FileName = fileName;
    // out is written only on success; a refused model leaves it as it was.
    out = std::move(line);
    return true;
}

void PrepareLineData(FenceScene &scene, int i)
{
    // An index out of range, or a line without x nodes, leaves the scene untouched.
    if (i < 0 || i >= int(scene.Lines.size()))
        return;
    FenceLine &line = scene.Lines[std::size_t(i)];
    if (line.XNodes.empty())
        return;
    line.OwnCoordinates = 0;
    defaultPlanLine(line);
    groundAtNodes(line);
    // This stays -1 until buildSectionMesh sets it from the line's parameter grids.
    line.HighParameter = -1;
}

double NodeDepth(const FenceScene &scene, const FenceLine &line, double ground, double depth)
{
    // A logarithmic vertical axis uses the raw mesh depth, with no ground or drape.
    if (scene.LogVertical)
        return depth;
    const double zLast = line.ZNodes.empty() ? 0.0 : line.ZNodes.back();
    // A mesh without depth has nothing to drape.
    const double draped = zLast != 0.0
                              ? ground + depth * (1.0 + line.DrapeFactor * (line.TopoMax - ground) / zLast)
                              : ground + depth;
    // The result never goes past TopoMax + depth; for depth 25 above, the cap is 125.
    return std::min(draped, line.TopoMax + depth);
}

complex PointAlongPolyline(const arofcomplexM &polyline, double f)
{
    // A single point is returned for any f; an empty polyline gives NoValue in both parts.
    if (polyline.size() < 2)
        return polyline.empty() ? complex{NoValue, NoValue} : polyline.front();
    double total = 0.0;
    for (std::size_t j = 0; j + 1 < polyline.size(); ++j)
        total += ComplexAbs(ComplexSub(polyline[j + 1], polyline[j]));
    double s0 = 0.0;
    const std::size_t last = polyline.size() - 2;
    for (std::size_t j = 0; j <= last; ++j) {
        // s0 and s1 are the fractions of total length at the ends of segment j. A polyline of zero
        // length gives each segment a width of 1.
        const double s1 =
            s0 + (total > 0.0 ? ComplexAbs(ComplexSub(polyline[j + 1], polyline[j])) / total : 1.0);
        // Example: for (0,0), (3,0), (3,4) the total is 7 and the first segment ends at 3/7. f =
        // 0.5 falls in the second segment and gives (3, 0.5). The 1e-7 slack keeps a value at a
        // segment end in that segment.
        if (f <= s1 + 1e-7 || j == last)
            return {InterpolateLinear(f, s0, s1, polyline[j].re, polyline[j + 1].re),
                    InterpolateLinear(f, s0, s1, polyline[j].im, polyline[j + 1].im)};
        s0 = s1;
    }
    return polyline.back();
}

bool PointInCutPolygon(complex p, const arofcomplexM &polygon)
{
    // A point within 1e-10 of an outline vertex counts as outside.
    for (const complex &v : polygon)
        if (std::fabs(v.re - p.re) < 1e-10 && std::fabs(v.im - p.im) < 1e-10)
            return false;
    bool inside = false;
    const std::size_t n = polygon.size();
    // This is an even-odd ray cast toward +x. The half-open test on im counts a vertex lying on
    // the ray only once.
    for (std::size_t k = 0; k < n; ++k) {
        const complex a = polygon[(k + n - 1) % n], b = polygon[k];
        if ((a.im <= p.im && p.im < b.im) || (b.im <= p.im && p.im < a.im)) {
            const double x = a.re + (p.im - a.im) * (b.re - a.re) / (b.im - a.im);
            if (x > p.re)
                inside = !inside;
        }
    }
    return inside;
}

namespace
{
// Side of c relative to line ab: true on the positive side or on the line.
bool positiveSide(complex a, complex b, complex c)
{
    return (b.re - a.re) * (c.im - a.im) - (b.im - a.im) * (c.re - a.re) >= 0.0;
}
bool samePoint(complex a, complex b)
{
    return a.re == b.re && a.im == b.im;
}
} // namespace

bool SegmentsCross(complex a, complex b, complex c, complex d)
{
    // Segments that share an endpoint exactly are never reported as crossing.
    if (samePoint(a, c) || samePoint(a, d) || samePoint(b, c) || samePoint(b, d))
        return false;
    // Segments whose bounding boxes do not overlap are rejected before the side tests.
    if (std::max(a.re, b.re) < std::min(c.re, d.re) || std::max(c.re, d.re) < std::min(a.re, b.re) ||
        std::max(a.im, b.im) < std::min(c.im, d.im) || std::max(c.im, d.im) < std::min(a.im, b.im))
        return false;
    // Each segment's ends must lie on opposite sides of the other. Because positiveSide treats a
    // point on the line as positive, a touching endpoint does not count as a crossing unless the
    // other end is strictly negative.
    return positiveSide(a, b, c) != positiveSide(a, b, d) && positiveSide(c, d, a) != positiveSide(c, d, b);
}

complex LineIntersection(complex a, complex b, complex c, complex d)
{
    // a + s (b - a) = c + t (d - c), solved for s by Cramer's rule.
    const double a11 = b.re - a.re, a12 = c.re - d.re, a21 = b.im - a.im, a22 = c.im - d.im;
    const double r1 = c.re - a.re, r2 = c.im - a.im;
    const double det = a11 * a22 - a12 * a21;
    const double s = (r1 * a22 - a12 * r2) / det;
    return {a.re + s * a11, a.im + s * a21};
}

namespace
{

// Orientation sign of a convex polygon (+1 counter-clockwise), 0 when it is not convex.
int convexSign(const arofcomplexM &p)
{
    const std::size_t n = p.size();
    if (n < 3)
        return 0;
    int sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const complex a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
        const double cr = (b.re - a.re) * (c.im - b.im) - (b.im - a.im) * (c.re - b.re);
        // Collinear or repeated vertices give a zero cross product and are skipped, so they do not
        // make the outline count as non-convex.
        if (cr == 0)
            continue;
        const int s = cr > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return 0;
    }
    return sign;
}

// The cell (column c, row r) of a section clipped to a convex outline in the section plane
// (x along the profile, elevation): Sutherland-Hodgman, new corners placed inside the cell by
// bilinear interpolation of its four nodes. Returns the cell's new point indices.
arofintM clipCellConvex(const FenceScene &scene, FenceLine &line, std::size_t c, std::size_t r,
                        const arofintM &corners, std::size_t &used)
{
    const auto &T = line.TopoAtNodes;
    const double x0 = line.XNodes[c], x1 = line.XNodes[c + 1];
    // These are elevations (negated NodeDepth), the same plane in which CutPolygon is given.
    const double top0 = -NodeDepth(scene, line, T[c], line.ZNodes[r]);
    const double top1 = -NodeDepth(scene, line, T[c + 1], line.ZNodes[r]);
    const double bot1 = -NodeDepth(scene, line, T[c + 1], line.ZNodes[r + 1]);
    const double bot0 = -NodeDepth(scene, line, T[c], line.ZNodes[r + 1]);
    struct V {
        complex p;
        int index; // an existing corner, or -1 for a new point
    };
    // The corners run top-left, top-right, bottom-right, bottom-left, the same order as the cell
    // index lists built in buildSectionMesh.
    std::vector<V> poly = {{{x0, top0}, corners[0]},
                           {{x1, top1}, corners[1]},
                           {{x1, bot1}, corners[2]},
                           {{x0, bot0}, corners[3]}};
    const arofcomplexM &w = line.CutPolygon;
    const int sign = convexSign(w);
    for (std::size_t e = 0; e < w.size() && !poly.empty(); ++e) {
        const complex a = w[e], b = w[(e + 1) % w.size()];
        auto side = [&](const complex &q) {
            // Multiplying by the orientation sign makes the inside positive whether the outline
            // runs clockwise or counter-clockwise.
            return sign * ((b.re - a.re) * (q.im - a.im) - (b.im - a.im) * (q.re - a.re));
        };
        std::vector<V> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const V &P = poly[i], &Q = poly[(i + 1) % poly.size()];
            const double sp = side(P.p), sq = side(Q.p);
            // Sutherland-Hodgman: an inside end Q is always kept; the crossing point is added when
            // the edge enters or leaves the inside.
            if (sq >= 0) {
                if (sp < 0) {
                    const double t = sp / (sp - sq);
                    out.push_back({{P.p.re + t * (Q.p.re - P.p.re), P.p.im + t * (Q.p.im - P.p.im)}, -1});
                }
                out.push_back(Q);
            } else if (sp >= 0) {
                const double t = sp / (sp - sq);
                out.push_back({{P.p.re + t * (Q.p.re - P.p.re), P.p.im + t * (Q.p.im - P.p.im)}, -1});
            }
        }
        poly = std::move(out);
    }
    arofintM rebuilt;
    const Point3d n[4] = {line.Points[std::size_t(corners[0])], line.Points[std::size_t(corners[1])],
                          line.Points[std::size_t(corners[2])], line.Points[std::size_t(corners[3])]};
    for (const V &v : poly) {
        if (v.index >= 0) {
            rebuilt.push_back(v.index);
            continue;
        }
        // The fractions are clamped so a clipped point that rounding puts just outside the cell
        // still mixes only the cell's own nodes.
        const double u = x1 != x0 ? std::clamp((v.p.re - x0) / (x1 - x0), 0.0, 1.0) : 0.0;
        const double top = top0 + u * (top1 - top0), bot = bot0 + u * (bot1 - bot0);
        const double t = top != bot ? std::clamp((top - v.p.im) / (top - bot), 0.0, 1.0) : 0.0;
        auto mix = [u, t](double a, double b, double cc, double d) {
            // This is bilinear interpolation over the four nodes: u = t = 0.5 gives the mean of
            // the four corners, and u = t = 0 gives corner 0.
            return (1 - t) * ((1 - u) * a + u * b) + t * ((1 - u) * d + u * cc);
        };
        // Points grow in blocks of 200; clipCellsToCutPolygon trims the spare entries at its end.
        if (used == line.Points.size())
            line.Points.resize(line.Points.size() + 200);
        line.Points[used] = Point3d{mix(n[0].X, n[1].X, n[2].X, n[3].X),
                                    mix(n[0].Y, n[1].Y, n[2].Y, n[3].Y),
                                    mix(n[0].Z, n[1].Z, n[2].Z, n[3].Z),
                                    mix(n[0].Surface, n[1].Surface, n[2].Surface, n[3].Surface),
                                    mix(n[0].PlotZ, n[1].PlotZ, n[2].PlotZ, n[3].PlotZ),
                                    mix(n[0].Value, n[1].Value, n[2].Value, n[3].Value)};
        rebuilt.push_back(std::int32_t(used));
        ++used;
    }
    return rebuilt;
}

void clipCellsToCutPolygon(FenceScene &scene, int i)
{
    FenceLine &line = scene.Lines[std::size_t(i)];
    // All cells start visible. The slice plane, and outlines of fewer than four vertices, are not
    // clipped.
    line.CellVisible.assign(line.Cells.size(), true);
    if (i == 0 || line.CutPolygon.size() < 4)
        return;
    const std::size_t nZ = line.ZNodes.size();
    const auto &T = line.TopoAtNodes;
    std::size_t used = line.Points.size();
    const bool convex = convexSign(line.CutPolygon) != 0;
    for (std::size_t cell = 0; cell < line.Cells.size(); ++cell) {
        // Cells are stored column by column with nZ - 1 per column: with nZ = 5, cell 9 is column
        // 2, row 1.
        const std::size_t c = cell / (nZ - 1), r = cell % (nZ - 1);
        // The test points are offset by 1e-5 from the exact node positions. A corner lying exactly
        // on an outline vertex, which PointInCutPolygon treats as outside, is therefore tested at
        // a nearby point.
        const complex t[4] = {
            {line.XNodes[c] + 1e-5, 1e-5 - NodeDepth(scene, line, T[c], line.ZNodes[r])},
            {line.XNodes[c + 1] - 1e-5, 1e-5 - NodeDepth(scene, line, T[c + 1], line.ZNodes[r])},
            {line.XNodes[c + 1] - 1e-5, -NodeDepth(scene, line, T[c + 1], line.ZNodes[r + 1]) - 1e-5},
            {line.XNodes[c] + 1e-5, -NodeDepth(scene, line, T[c], line.ZNodes[r + 1]) - 1e-5},
        };
        bool in[4];
        int count = 0;
        for (int k = 0; k < 4; ++k)
            count += (in[k] = PointInCutPolygon(t[k], line.CutPolygon)) ? 1 : 0;
        if (count == 4)
            continue;
        if (count == 0) {
            line.CellVisible[cell] = false;
            continue;
        }
        // This is a copy, because the cell's index list is replaced while the original corner
        // indices are still needed.
        const arofintM corners = line.Cells[cell];
        if (convex) {
            // A convex outline clips the cell exactly, outline vertices inside the cell included.
            line.Cells[cell] = clipCellConvex(scene, line, c, r, corners, used);
            // A cell clipped down to fewer than three points is hidden rather than drawn
            // degenerate.
            if (line.Cells[cell].size() < 3)
                line.CellVisible[cell] = false;
            continue;
        }
        // At least one corner is inside here, so this loop stops within the four corners.
        int k0 = 0;
        while (!in[k0])
            ++k0;
        arofintM rebuilt;
        // Each edge from corner p to corner k gets one interpolated point, at the first outline
        // segment it crosses (the break). Corner k follows if it is inside.
        for (int step = 0; step < 4; ++step) {
            const int k = (k0 + step) % 4, p = (k + 3) % 4;
            for (std::size_t s = 0; s < line.CutPolygon.size(); ++s) {
                const complex a = line.CutPolygon[s], b = line.CutPolygon[(s + 1) % line.CutPolygon.size()];
                if (!SegmentsCross(t[p], t[k], a, b))
                    continue;
                const complex x = LineIntersection(t[p], t[k], a, b);
                // w is the fraction of the edge from p to the crossing: a crossing a quarter of
                // the way along gives w = 0.25.
                const double w = ComplexAbs(ComplexSub(x, t[p])) / ComplexAbs(ComplexSub(t[k], t[p]));
                const Point3d np = line.Points[std::size_t(corners[std::size_t(p)])];
                const Point3d nk = line.Points[std::size_t(corners[std::size_t(k)])];
                auto mix = [w](double u, double v) { return (1.0 - w) * u + w * v; };
                if (used == line.Points.size())
                    line.Points.resize(line.Points.size() + 200);
                line.Points[used] = Point3d{mix(np.X, nk.X),         mix(np.Y, nk.Y),
                                            mix(np.Z, nk.Z),         mix(np.Surface, nk.Surface),
                                            mix(np.PlotZ, nk.PlotZ), mix(np.Value, nk.Value)};
                rebuilt.push_back(std::int32_t(used));
                ++used;
                break;
            }
            if (in[k])
                rebuilt.push_back(corners[std::size_t(k)]);
        }
        line.Cells[cell] = std::move(rebuilt);
    }
    line.Points.resize(used);
}

void buildSectionMesh(FenceScene &scene, int i)
{
    FenceLine &line = scene.Lines[std::size_t(i)];
    // A rebuild that fails leaves the line empty (no stale points of an earlier mesh) and says why.
    line.Cells.clear();
    line.CellVisible.clear();
    line.Points.clear();
    line.Corners.clear();
    line.Problem.clear();
    line.HighParameter = int(line.ParamGrids.size()) - 1;
    // Entry 0's HighParameter keeps the largest parameter count of any line built.
    if (!scene.Lines.empty())
        scene.Lines[0].HighParameter = std::max(scene.Lines[0].HighParameter, line.HighParameter);
    if (line.HighParameter < scene.ActiveParameter) {
        line.Problem = "the model has no values of the active parameter";
        return;
    }
    const std::size_t nX = line.XNodes.size(), nZ = line.ZNodes.size();
    const ararofdoubleM &grid = line.ParamGrids[std::size_t(scene.ActiveParameter)];
    if (nX < 2 || nZ < 2 || grid.empty() || grid[0].empty()) {
        line.Problem = "the model has no mesh";
        return;
    }
    if (double(nX) * double(nZ) > MaxFenceGridNodes) {
        line.Problem = "the model's grid is too large";
        return;
    }
    // Ground at every node comes from LineFromModelKeys or PrepareLineData, which must run before
    // this build.
    if (line.TopoAtNodes.size() < nX) {
        line.Problem = "the model's ground is not known at every node";
        return;
    }
    if (line.PlanLine.size() < 2) {
        line.Problem = "the line has no plan trace";
        return;
    }
    const bool logValues = std::size_t(scene.ActiveParameter) < scene.ParamLogScale.size() &&
                           scene.ParamLogScale[std::size_t(scene.ActiveParameter)];
    const std::size_t nc = grid.size(), nr = grid[0].size();
    // Nodes are stored column by column: node (c, r) is at c * nZ + r.
    line.Points.assign(nX * nZ, Point3d{});
    line.Corners.assign(4, Point3d{});
    const double span = line.XNodes.back() - line.XNodes.front();
    for (std::size_t c = 0; c < nX; ++c) {
        // Each node's x fraction of the profile is mapped by arc length onto the plan trace, so
        // the profile's ends meet the trace's ends.
        const double f = span != 0.0 ? (line.XNodes[c] - line.XNodes.front()) / span : 0.0;
        const complex at = PointAlongPolyline(line.PlanLine, f);
        for (std::size_t r = 0; r < nZ; ++r) {
            Point3d &p = line.Points[c * nZ + r];
            p.X = at.re;
            p.Y = at.im;
            p.Z = NodeDepth(scene, line, line.TopoAtNodes[c], line.ZNodes[r]);
            // Surface is the draped depth of the first row, the top of the column.
            p.Surface = NodeDepth(scene, line, line.TopoAtNodes[c], line.ZNodes[0]);
            p.PlotZ = scene.LogVertical ? line.ZNodes[r] : p.Z;
            // A node takes the four grid cells around it, with indices clamped to the grid. Node
            // (0, 0) therefore uses cell (0, 0) four times, and edge nodes repeat their
            // neighbours.
            const std::size_t a = std::min(c > 0 ? c - 1 : 0, nc - 1), b = std::min(c, nc - 1);
            const std::size_t u = std::min(r > 0 ? r - 1 : 0, nr - 1), w = std::min(r, nr - 1);
            auto g = [&](std::size_t col, std::size_t row) {
                return row < grid[col].size() ? grid[col][row] : NoValue;
            };
            const double g1 = g(a, u), g2 = g(b, u), g3 = g(b, w), g4 = g(a, w);
            // On a log-scaled parameter the four values are combined by geometric mean: 10, 10,
            // 1000 and 1000 give 100 rather than 505.
            p.Value = logValues ? std::exp((std::log(g1) + std::log(g2) + std::log(g3) + std::log(g4)) / 4.0)
                                : (g1 + g2 + g3 + g4) / 4.0;
        }
    }
    const std::size_t corner[4] = {0, (nX - 1) * nZ, (nX - 1) * nZ + nZ - 1, nZ - 1};
    for (int k = 0; k < 4; ++k) {
        const Point3d &p = line.Points[corner[k]];
        // The corner copies take PlotZ as Z, so they follow the vertical axis in use.
        line.Corners[std::size_t(k)] = Point3d{p.X, p.Y, p.PlotZ, p.Surface, p.PlotZ, p.Value};
    }
    line.Cells.reserve((nX - 1) * (nZ - 1));
    for (std::size_t c = 0; c + 1 < nX; ++c)
        for (std::size_t r = 0; r + 1 < nZ; ++r) {
            const auto j = std::int32_t(c * nZ + r), z = std::int32_t(nZ);
            line.Cells.push_back({j, j + z, j + z + 1, j + 1});
        }
    // Clipping works in draped elevations, so it must run before Z is replaced by PlotZ below.
    clipCellsToCutPolygon(scene, i);
    if (scene.LogVertical)
        for (Point3d &p : line.Points) {
            // Under a logarithmic vertical axis, Z becomes the raw depth and Surface is zeroed
            // after clipping.
            p.Z = p.PlotZ;
            p.Surface = 0.0;
        }
}

} // namespace

void BuildLineGeometry(FenceScene &scene, int i)
{
    // Entry 0 and indices out of range are ignored, and only lines of kind 0 get a section mesh.
    if (i < 1 || i >= int(scene.Lines.size()))
        return;
    if (scene.Lines[std::size_t(i)].Kind == 0)
        buildSectionMesh(scene, i);
}

void RebuildAllLines(FenceScene &scene)
{
    for (int i = 1; i < int(scene.Lines.size()); ++i)
        BuildLineGeometry(scene, i);
}

void ComputeExtents(FenceScene &s)
{
    // If no line has points, the minima stay at 1e19 and the maxima at -1e19.
    s.MinX = s.MinY = s.MinZ = 1e19;
    s.MaxX = s.MaxY = s.MaxZ = -1e19;
    for (std::size_t i = 1; i < s.Lines.size(); ++i) {
        const FenceLine &line = s.Lines[i];
        if (line.Points.empty())
            continue;
        // The plan extent comes from the trace's vertices and the vertical extent from the mesh
        // points.
        for (const complex &v : line.PlanLine) {
            s.MinX = std::min(s.MinX, v.re);
            s.MaxX = std::max(s.MaxX, v.re);
            s.MinY = std::min(s.MinY, v.im);
            s.MaxY = std::max(s.MaxY, v.im);
        }
        for (const Point3d &p : line.Points) {
            s.MinZ = std::min(s.MinZ, p.Z);
            s.MaxZ = std::max(s.MaxZ, p.Z);
        }
    }
    // A flat span is padded by a tenth of the other: a trace at x = 500 running from y 0 to 1000
    // gets x from 400 to 600.
    if (s.MinX == s.MaxX && s.MinY != s.MaxY) {
        const double d = 0.1 * std::fabs(s.MaxY - s.MinY);
        s.MinX -= d;
        s.MaxX += d;
    }
    if (s.MinY == s.MaxY && s.MinX != s.MaxX) {
        const double d = 0.1 * std::fabs(s.MaxX - s.MinX);
        s.MinY -= d;
        s.MaxY += d;
    }
}

} // namespace qelt

/*
 * Turns scattered or gridded measurements into a triangulated section for contouring. Vertices
 * live in Vertices from index 1, with VertexCount one past the last used index; triangles live in
 * Triangles from index 1, with entry 0 left default. BuildSection is the entry point: scattered
 * input goes through DataRange, ApplyUserRange, a Delaunay triangulation, neighbour linking and
 * boundary trimming, while grid input is meshed directly by GridToVertices. Both paths finish with
 * RefreshContourValues, which gives each vertex the value the contours use.
 */
#include "contour/PseudoSectionModel.h"

#include "contour/Triangulation.h"
#include "numerics/Numerics.h"
#include "platform/BilingualStrings.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

// When true, it is passed to TriangulationCoordinates, which fills the scratch coordinates the
// triangulation works on.
bool NoTriangulationRescale = false;
// Multiplies XScale and ZScale only on the grid path; Triangulate leaves it out.
double MetafileUnitScale = 1.0;

namespace
{

// Equal range ends are widened by a factor, away from zero whatever the sign, so that the
// lower end stays below the upper one.
void widenEqualRange(double &lo, double &hi, double factor)
{
    if (lo != hi)
        return;
    const double v = lo;
    if (v >= 0.0) {
        lo = v / factor;
        hi = v * factor;
    } else {
        lo = v * factor;
        hi = v / factor;
    }
}

} // namespace

// The four vertex and triangle slots, and the four-entry maps, give an empty model valid indices
// before any input arrives.
PseudoSectionModel::PseudoSectionModel()
{
    Vertices.resize(4);
    Triangles.resize(4);
    for (GradPalette *p : {&BandPalette, &LinePalette}) {
        p->SteppedAllowed = false;
        p->Stepped = false;
    }
    BandPalette.Colors = {16711680, 32768, 65535, 255};
    LinePalette.Colors = {16711680, 255};
    BandPalette.NormalizePositions();
    LinePalette.NormalizePositions();
    representative_.assign(4, 0);
    contourValue_.assign(4, 0.0);
}

// Only grows the array, so a smaller request keeps the existing entries and size.
void PseudoSectionModel::SetVertexCapacity(int entries)
{
    if (int(Vertices.size()) < entries)
        Vertices.resize(std::size_t(entries));
}

void PseudoSectionModel::AddVertex(bool border, double x, double z, double value)
{
    // Grows by 1000 whenever fewer than five slots lie beyond the one being written, so the array
    // always keeps spare room past the last vertex.
    if (int(Vertices.size()) - 1 - 4 < VertexCount)
        Vertices.resize(Vertices.size() + 1000);
    dVertex3d &v = Vertices[std::size_t(VertexCount)];
    v.X = v.DataX = x;
    v.Z = v.DataZ = z;
    v.Value = value;
    v.Border = border;
    v.Label = QString::fromStdString(FloatToTextAuto(0, 1, value));
    ++VertexCount;
}

// Scattered input needs at least three vertices (VertexCount > 3). Without full, only the range
// and contour values are refreshed, and the triangles are kept. The result of GridToVertices is
// dropped, so a rejected grid leaves the earlier section in place.
void PseudoSectionModel::BuildSection(bool full)
{
    if (GridMode) {
        GridToVertices(GridX, GridZ, full, GridValues, GridTop);
        return;
    }
    if (VertexCount > 3) {
        const int n = VertexCount - 1;
        const int count = Triangulate(n, full);
        if (full) {
            TriangleCount = count;
            TriangleNeighbours(count);
        }
        RefreshContourValues(n);
    } else if (full) {
        TriangleCount = 0; // the triangles of earlier vertices are gone
    }
}

// A representative stands for a group of vertices, for example duplicates merged by the
// triangulation. Example: if vertices 2 and 3 both map to 2 with values 10 and 20, entry 2 becomes
// 15, and entry 3, which has no members, keeps its own value 20. Entry 0 stays 0. A map of the
// wrong size is reset to identity, so each vertex then keeps its own value.
void PseudoSectionModel::RefreshContourValues(int n)
{
    if (int(representative_.size()) != n + 1) {
        representative_.resize(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i)
            representative_[std::size_t(i)] = i;
    }
    contourValue_.assign(std::size_t(n) + 1, 0.0);
    std::vector<int> members(std::size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        const int r = representative_[std::size_t(i)];
        contourValue_[std::size_t(r)] += Vertices[std::size_t(i)].Value;
        ++members[std::size_t(r)];
    }
    for (int i = 1; i <= n; ++i) {
        if (members[std::size_t(i)] > 0)
            contourValue_[std::size_t(i)] /= members[std::size_t(i)];
        else
            contourValue_[std::size_t(i)] = Vertices[std::size_t(i)].Value;
    }
}

// The user range is used only when it is enabled, set, ordered, and above zero under a log scale.
// Otherwise the data range wins and overwrites UserMin/UserMax. The result is true only when the
// user range is used.
bool PseudoSectionModel::ApplyUserRange()
{
    if (UseUserRange && UserMin != NoValue && UserMin < UserMax && (UserMin > 0.0 || !LogScale)) {
        RangeMin = UserMin;
        RangeMax = UserMax;
        return true;
    }
    RangeMin = DataMin;
    RangeMax = DataMax;
    UserMin = DataMin;
    UserMax = DataMax;
    return false;
}

// Vertex values are sorted and two percent is cut from each end. Example: n = 100 gives lo = 2,
// DataMin = v[2] and DataMax = v[97]; n = 10 gives lo = 0, the full range. If the trimmed ends are
// equal, the full extremes are used instead. With n < 1 the old range stays.
void PseudoSectionModel::DataRange(int n)
{
    if (n < 1)
        return;
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = Vertices[std::size_t(i) + 1].Value;
    std::sort(v.begin(), v.end());
    const int lo = RoundToInt(n * 0.02);
    DataMin = v[std::size_t(lo)];
    DataMax = v[std::size_t(n - 1 - lo)];
    if (DataMin == DataMax) {
        DataMin = v.front();
        DataMax = v.back();
    }
}

// The colour range is refreshed on every call. Bounds, scales and triangles are rebuilt only when
// full is set; otherwise it returns 0.
int PseudoSectionModel::Triangulate(int n, bool full)
{
    DataRange(n);
    ApplyUserRange();
    // Example: both ends 5 become 0.05 and 500; both ends -5 become -500 and -0.05.
    widenEqualRange(RangeMin, RangeMax, 100.0);
    if (!full)
        return 0;

    XMin = XMax = Vertices[1].X;
    ZTop = ZBottom = Vertices[1].Z;
    for (int i = 2; i <= n; ++i) {
        const dVertex3d &v = Vertices[std::size_t(i)];
        XMin = std::min(XMin, v.X);
        XMax = std::max(XMax, v.X);
        // ZTop is the smallest depth and ZBottom the largest, so depth grows downward.
        ZTop = std::min(ZTop, v.Z);
        ZBottom = std::max(ZBottom, v.Z);
    }
    XRange = XMax - XMin;
    ZRange = ZBottom - ZTop;
    XScale = MetafileWidth / XRange;
    ZScale = MetafileHeight / ZRange;

    // The triangulation works on a scratch copy; the vertices keep their coordinates.
    std::vector<double> x, z;
    contour::TriangulationCoordinates(Vertices, n, NoTriangulationRescale, x, z);
    const contour::DelaunayResult r = contour::DelaunayTriangulate(x, z);
    // The triangulation's map replaces any earlier one, so RefreshContourValues averages the
    // vertices it merged.
    representative_ = r.representative;
    const int count = int(r.triangles.size());
    Triangles.assign(std::size_t(count) + 1, ContourTriangle());
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
            Triangles[std::size_t(t) + 1].Vertex[k] = r.triangles[std::size_t(t)][std::size_t(k)];
    return count;
}

void PseudoSectionModel::TriangleNeighbours(int count)
{
    // Trimming relies on the neighbour links made here, so the order of these two calls matters.
    contour::LinkNeighbours(Triangles, count);
    TrimBoundaryTriangles(TrimMode, count);
}

// Mode 1 uses the cube of the log, mode 2 the log, and any other mode the depth itself. The result
// is then scaled by factor.
double PseudoSectionModel::TrimScaleZ(double z, int mode, double factor) const
{
    double f = z;
    if (mode == 1) {
        const double l = std::log(z);
        f = l * l * l;
    } else if (mode == 2) {
        f = std::log(z);
    }
    return f * factor;
}

void PseudoSectionModel::TrimBoundaryTriangles(int mode, int count)
{
    // A negative mode turns trimming off, and Hidden flags and Outer are left as they were.
    if (mode < 0)
        return;
    // Logarithms need positive depths throughout.
    if (std::min(ZTop, ZBottom) <= 0.0)
        mode = 0;
    for (int t = 1; t <= count; ++t)
        Triangles[std::size_t(t)].Hidden = false;

    double w = PlotWidth, h = PlotHeight;
    if (h * w < 1.0)
        w = h = 1.0;
    const double ft = TrimScaleZ(ZTop, mode, 1.0), fb = TrimScaleZ(ZBottom, mode, 1.0);
    // Rescales depth so both axes measure alike on the plot. Example: XRange 100, depths 0..50
    // linear, plot 400 by 200 gives factor 100/50*200/400 = 1, so one unit is 4 pixels either way.
    // The log modes double it.
    double factor = XRange / (fb - ft) * h / w;
    if (mode == 1 || mode == 2)
        factor *= 2.0;
    // It returns before Outer is set, after Hidden was cleared.
    if (!std::isfinite(factor))
        return; // no extent to measure shapes in

    auto point = [&](int vertex) {
        const dVertex3d &v = Vertices[std::size_t(vertex)];
        return complex{v.X, TrimScaleZ(v.Z, mode, factor)};
    };
    auto openEdges = [&](int t) {
        const ContourTriangle &tr = Triangles[std::size_t(t)];
        return int(tr.Neighbour[0] == 0) + int(tr.Neighbour[1] == 0) + int(tr.Neighbour[2] == 0);
    };
    // Removes t from nb's links and marks those edges 255, so both sides of the cut edge read as
    // open.
    auto cutLinksTo = [&](int nb, int t) {
        ContourTriangle &n = Triangles[std::size_t(nb)];
        for (int k = 0; k < 3; ++k)
            if (n.Neighbour[k] == t) {
                n.Neighbour[k] = 0;
                n.NeighbourEdge[k] = 255;
            }
    };

    std::vector<int> work;
    work.reserve(std::size_t(count));
    std::vector<char> evaluated(std::size_t(count) + 1, 0), fat(std::size_t(count) + 1, 0);
    std::vector<double> size(std::size_t(count) + 1, 0.0), thin(std::size_t(count) + 1, 0.0);

    // Boundary triangles that turn over in trimming space go at once.
    for (int t = 1; t <= count; ++t) {
        // Only triangles with exactly one open edge are examined here; others join the work list
        // only once exposed by a removed neighbour.
        if (openEdges(t) != 1)
            continue;
        ContourTriangle &tr = Triangles[std::size_t(t)];
        if (contour::SignedArea(point(tr.Vertex[0]), point(tr.Vertex[1]), point(tr.Vertex[2])) > 0.0) {
            for (int k = 0; k < 3; ++k) {
                if (tr.Neighbour[k] != 0)
                    cutLinksTo(tr.Neighbour[k], t);
                tr.Neighbour[k] = 0;
                tr.NeighbourEdge[k] = 255;
            }
            tr.Hidden = true;
        } else {
            work.push_back(t);
        }
    }

    // The open side pb–pc has length c, and pa is the vertex opposite it. thin is twice the
    // inradius over c: Heron's (s-a)(s-b)(s-c)/s equals the squared inradius. An equilateral
    // triangle scores about 0.58. q lies on pa's angle bisector at half the longer adjacent side.
    // Falling inside the triangle, or having two or more open edges, makes it fat.
    auto evaluate = [&](int t) {
        const ContourTriangle &tr = Triangles[std::size_t(t)];
        int k = 0;
        for (int e = 0; e < 3; ++e)
            if (tr.Neighbour[e] == 0)
                k = e;
        const complex pb = point(tr.Vertex[k]), pc = point(tr.Vertex[(k + 1) % 3]),
                      pa = point(tr.Vertex[(k + 2) % 3]);
        auto dist = [](const complex &p, const complex &q) { return std::hypot(p.re - q.re, p.im - q.im); };
        const double a = dist(pa, pb), b = dist(pa, pc), c = dist(pb, pc);
        const double s = (a + b + c) / 2.0;
        thin[std::size_t(t)] = 2.0 * std::sqrt(std::max(0.0, (s - a) * (s - b) * (s - c) / s)) / c;
        complex u{((pb.re - pa.re) / a + (pc.re - pa.re) / b) / 2.0,
                  ((pb.im - pa.im) / a + (pc.im - pa.im) / b) / 2.0};
        const double ul = std::max(std::hypot(u.re, u.im), 1e-10);
        u.re /= ul;
        u.im /= ul;
        const double reach = std::max(a, b) / 2.0;
        const complex q{pa.re + u.re * reach, pa.im + u.im * reach};
        const complex poly[3] = {point(tr.Vertex[0]), point(tr.Vertex[1]), point(tr.Vertex[2])};
        fat[std::size_t(t)] = contour::PointInOutline(q, poly, 3) || openEdges(t) >= 2;
        const complex centroid{(pa.re + pb.re + pc.re) / 3.0, (pa.im + pb.im + pc.im) / 3.0};
        size[std::size_t(t)] = dist(centroid, q);
        evaluated[std::size_t(t)] = 1;
    };

    // The thresholds are 5 times the median for linear depth and 10 times for the log modes.
    const double F = mode == 0 ? 5.0 : 10.0;
    std::size_t evaluatedUpTo = 0;
    // Peels the boundary in passes. The median size is recomputed over the visible work list each
    // pass, so the cut-off moves as triangles go. Removing a triangle exposes its neighbours:
    // unevaluated ones join the list, and evaluated ones left with two or more open edges become
    // fat and are kept. The loop stops once a pass hides nothing.
    for (;;) {
        for (std::size_t i = evaluatedUpTo; i < work.size(); ++i) {
            const int t = work[i];
            if (!Triangles[std::size_t(t)].Hidden && !evaluated[std::size_t(t)])
                evaluate(t);
        }
        evaluatedUpTo = work.size();
        arofdoubleM sizes;
        for (int t : work)
            if (!Triangles[std::size_t(t)].Hidden)
                sizes.push_back(size[std::size_t(t)]);
        if (sizes.empty())
            break;
        const double median = MedianOfArray(sizes);
        bool hidAny = false;
        for (std::size_t i = 0; i < work.size(); ++i) {
            const int t = work[i];
            ContourTriangle &tr = Triangles[std::size_t(t)];
            if (tr.Hidden || !evaluated[std::size_t(t)])
                continue;
            if (size[std::size_t(t)] > F * median && !fat[std::size_t(t)] && thin[std::size_t(t)] < 0.2) {
                for (int k = 0; k < 3; ++k) {
                    const int nb = tr.Neighbour[k];
                    if (nb == 0)
                        continue;
                    cutLinksTo(nb, t);
                    if (!evaluated[std::size_t(nb)])
                        work.push_back(nb);
                    else if (!fat[std::size_t(nb)] && openEdges(nb) >= 2)
                        fat[std::size_t(nb)] = 1;
                    tr.Neighbour[k] = 0;
                    tr.NeighbourEdge[k] = 255;
                }
                tr.Hidden = true;
                hidAny = true;
            }
        }
        for (int t : work)
            if (!Triangles[std::size_t(t)].Hidden && !fat[std::size_t(t)] && openEdges(t) >= 2)
                fat[std::size_t(t)] = 1;
        if (!hidAny)
            break;
    }

    // This runs after trimming, so hidden triangles and cut edges all count as outer.
    for (int t = 1; t <= count; ++t)
        for (int k = 0; k < 3; ++k)
            Triangles[std::size_t(t)].Outer[k] = Triangles[std::size_t(t)].Neighbour[k] == 0 ? 1 : 0;
}

// Returns false, changing nothing, for empty x, a value column count other than x's, or columns
// not matching z's length. Value columns run along z for each x, and top gives each column's
// surface offset, zeros when its size differs.
bool PseudoSectionModel::GridToVertices(const arofdoubleM &xIn, const arofdoubleM &zIn, bool full,
                                        const ararofdoubleM &valuesIn, const arofdoubleM &topIn)
{
    if (xIn.empty())
        return false;
    const std::size_t nx = xIn.size();
    if (valuesIn.size() != nx)
        return false;
    for (const arofdoubleM &col : valuesIn)
        if (col.size() != zIn.size())
            return false;
    arofdoubleM z = zIn;
    ararofdoubleM values = valuesIn;
    arofdoubleM top = topIn;
    if (top.size() != nx)
        top.assign(nx, 0.0);

    // The deepest rows are dropped until the node count fits MaxGridNodes, keeping at least one
    // row, and the model reports it.
    if (z.size() * nx > std::size_t(MaxGridNodes)) {
        while (z.size() * nx > std::size_t(MaxGridNodes) && z.size() > 1)
            z.pop_back();
        for (arofdoubleM &col : values)
            col.resize(z.size());
        if (Reporter)
            Reporter->showMessage(bilingualText(0));
    }
    const std::size_t nz = z.size();
    // The drape divides by the last row depth: a single row or a zero depth cannot be built.
    if (nz < 2 || z.back() == 0.0)
        return false;

    const double topMax = MaxOfArray(top, 0), topMin = MinOfArray(top, 0);
    const double sectionTop = z.front() + topMin, sectionBottom = z.back() + topMax;
    const double zLast = z.back();

    const int nodes = int(nx * nz);
    Vertices.assign(std::size_t(nodes) + 4, dVertex3d());
    for (std::size_t j = 0; j < nx; ++j)
        for (std::size_t k = 0; k < nz; ++k) {
            dVertex3d &v = Vertices[j * nz + k + 1];
            // Example: DrapeFactor 1, topMax 10, top[j] 4, zLast 20. Row z 0 sits at 4, z 10 at
            // 17, and z 20 at 30, which equals topMax + zLast, so the bottom row lands flat. The
            // min caps each depth at topMax + z[k].
            const double depth =
                std::min(top[j] + z[k] * (1.0 + DrapeFactor * (topMax - top[j]) / zLast), topMax + z[k]);
            v.X = v.DataX = xIn[j];
            v.Z = v.DataZ = depth;
            v.Value = values[j][k];
            v.Border = j == 0 || j + 1 == nx || k == 0 || k + 1 == nz;
            v.Label = QString::fromStdString(FloatToTextAuto(0, 1, v.Value));
        }
    VertexCount = nodes + 1;

    // Taken from valuesIn, so rows dropped above still count in the data range.
    DataMin = MinOfArray2D(valuesIn, 0);
    DataMax = MaxOfArray2D(valuesIn, 0);
    ApplyUserRange();
    widenEqualRange(RangeMin, RangeMax, 10.0);

    // Grid nodes are never merged, so identity makes each contour value the node's own value.
    representative_.resize(std::size_t(nodes) + 1);
    for (int i = 0; i <= nodes; ++i)
        representative_[std::size_t(i)] = i;
    RefreshContourValues(nodes);

    if (full) {
        XMin = xIn.front();
        XMax = xIn.back();
        ZTop = sectionTop;
        ZBottom = sectionBottom;
        XRange = XMax - XMin;
        ZRange = ZBottom - ZTop;
        XScale = MetafileWidth / XRange * MetafileUnitScale;
        ZScale = MetafileHeight / ZRange * MetafileUnitScale;
        // Each cell gives two triangles at 2c+1 and 2c+2. Example: nx 3 and nz 2 give 4.
        const int count = 2 * int(nx - 1) * int(nz - 1);
        Triangles.assign(std::size_t(count) + 1, ContourTriangle());
        auto node = [&](std::size_t j, std::size_t k) { return int(j * nz + k + 1); };
        for (std::size_t j = 0; j + 1 < nx; ++j)
            for (std::size_t k = 0; k + 1 < nz; ++k) {
                const std::size_t c = j * (nz - 1) + k;
                const int a = node(j, k), b = node(j, k + 1), cc = node(j + 1, k + 1), d = node(j + 1, k);
                ContourTriangle &t1 = Triangles[2 * c + 1];
                ContourTriangle &t2 = Triangles[2 * c + 2];
                // The diagonal alternates in a checkerboard: even cells split along a–cc, odd
                // cells along b–d.
                if ((j + k) % 2 == 0) {
                    t1.Vertex[0] = a, t1.Vertex[1] = b, t1.Vertex[2] = cc;
                    t2.Vertex[0] = a, t2.Vertex[1] = cc, t2.Vertex[2] = d;
                } else {
                    t1.Vertex[0] = a, t1.Vertex[1] = b, t1.Vertex[2] = d;
                    t2.Vertex[0] = b, t2.Vertex[1] = cc, t2.Vertex[2] = d;
                }
            }
        TriangleCount = count;
        contour::LinkNeighbours(Triangles, count); // grid input is never trimmed
    }
    return true;
}

} // namespace qelt

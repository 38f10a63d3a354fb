/*
 * Builds the fence's horizontal slice as scene entry 0 and turns it into export text. BuildXYSlice
 * finds where the upper-to-lower node pairs of the visible cells, in lines from 1 up, cross the
 * plane level, one crossing per plan column. It stores these as points 1..n after a placeholder
 * point 0 and triangulates them in plan coordinates. It then appends the enclosing triangle's
 * three vertices and can write the three slice files. SlicePointCount, SliceDepthText and
 * SliceValueText rely on that point layout. SliceOutline chains the edges that belong to a single
 * triangle, and SliceOutlineText writes that chain.
 */
#include "fence3d/FenceSlice.h"

#include "contour/Triangulation.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QFileInfo>

#include <cstring>
#include <map>
#include <thread>
#include <unordered_set>

namespace qelt
{

namespace
{

// Hashes a plan position from the bit patterns of its two doubles, so points in the same node
// column share a key.
struct PlanKeyHash {
    std::size_t operator()(const std::pair<double, double> &k) const
    {
        std::uint64_t a = 0, b = 0;
        // The set compares keys with ==, where -0 equals +0, but their bits differ; folding both
        // to +0 keeps the hash in step with that equality.
        const double x = k.first == 0 ? 0.0 : k.first; // -0 and +0 are one position
        const double y = k.second == 0 ? 0.0 : k.second;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return std::size_t(a * 0x9E3779B97F4A7C15ULL ^ (b + 0x7F4A7C159E3779B9ULL + (a << 6) + (a >> 2)));
    }
};

// Writes text to fileName; the reason of a failure names the file.
bool writeNamedText(const QString &fileName, const std::string &text, std::string *why)
{
    QString reason;
    if (TextFile::WriteBytes(fileName, QByteArray::fromStdString(text), &reason))
        return true;
    if (why)
        *why = (fileName + QStringLiteral(": ") + reason).toStdString();
    return false;
}

// Replaces the last suffix of base with suffix, e.g. "out/slice.grd" with ".dat1" gives
// "out/slice.dat1" and "out/slice" gives "out/slice.dat1"; only the part after the last dot is
// dropped.
QString withSuffix(const QString &base, const char *suffix)
{
    const QFileInfo info(base);
    const QString stem = info.suffix().isEmpty() ? base : base.left(base.size() - info.suffix().size() - 1);
    return stem + QLatin1String(suffix);
}

} // namespace

std::size_t SlicePointCount(const FenceLine &slice)
{
    // Leaves out the placeholder point 0 and the three enclosing-triangle vertices: 9 points give
    // 5 slice points; fewer than 5 give 0.
    return slice.Points.size() >= 5 ? slice.Points.size() - 4 : 0;
}

bool BuildXYSlice(FenceScene &scene, const SlicePlane &plane, int parameter, const QString &baseFileName,
                  const SliceProgress &progress, std::string *why)
{
    // Entry 0 is made if the scene has none, so the slice always has a home.
    if (scene.Lines.empty())
        scene.Lines.resize(1);
    FenceLine &slice = scene.Lines[0];
    // Visibility is copied before any early return, so turning the plane off hides the old slice
    // without rebuilding it.
    slice.Visible = plane.Visible;
    if (!plane.Visible || !std::isfinite(plane.Value))
        return false;
    // Level() is the typed value in depth mode and its negation otherwise; d is compared with Z,
    // or with Z less the surface.
    const double d = plane.Level();
    // Point 0 is a placeholder; slice points are numbered from 1 like the triangulation's input
    // arrays.
    slice.Points.assign(1, Point3d{});
    // Provisional corners at level d; they are replaced by the points' plan bounding box once
    // enough points are found.
    slice.Corners = {Point3d{0, 0, d, 0, 0, 0}, Point3d{100, 0, d, 0, 0, 0}, Point3d{100, 100, d, 0, 0, 0},
                     Point3d{0, 100, d, 0, 0, 0}};
    slice.Cells.clear();
    slice.CellVisible.clear();
    slice.HighParameter = 1;
    std::unordered_set<std::pair<double, double>, PlanKeyHash> seen;
    for (std::size_t i = 1; i < scene.Lines.size(); ++i) {
        const FenceLine &line = scene.Lines[i];
        if (line.HighParameter < parameter)
            continue;
        for (std::size_t c = 0; c < line.Cells.size(); ++c) {
            // Cells whose flag is false are skipped; cells past the end of CellVisible count as
            // visible.
            if (c < line.CellVisible.size() && !line.CellVisible[c])
                continue;
            const arofintM &cell = line.Cells[c];
            // Every ordered pair of a cell's nodes is tried; only a pair in one plan column with P
            // strictly above Q (smaller Z) is kept.
            for (std::int32_t a : cell)
                for (std::int32_t b : cell) {
                    if (a == b || a < 0 || b < 0 || std::size_t(a) >= line.Points.size() ||
                        std::size_t(b) >= line.Points.size())
                        continue;
                    const Point3d &P = line.Points[std::size_t(a)], &Q = line.Points[std::size_t(b)];
                    if (P.X != Q.X || P.Y != Q.Y || !(P.Z < Q.Z))
                        continue;
                    const double zP = plane.DepthMode ? P.Z - Q.Surface : P.Z;
                    const double zQ = plane.DepthMode ? Q.Z - Q.Surface : Q.Z;
                    // The half-open test zP < d <= zQ gives one segment for a plane that passes
                    // exactly through a node: the one above it.
                    if (!(zP < d && d <= zQ))
                        continue;
                    // Only the first crossing found in a column is kept; later segments of the
                    // same (X, Y) are ignored.
                    if (!seen.insert({P.X, P.Y}).second)
                        continue;
                    Point3d s;
                    s.X = P.X;
                    s.Y = P.Y;
                    // In depth mode the stored Z is turned back into the scene's vertical
                    // coordinate by adding the surface.
                    s.Z = plane.DepthMode ? d + P.Surface : d;
                    s.Value = InterpolateLinear(d, zP, zQ, P.Value, Q.Value);
                    slice.Points.push_back(s);
                }
        }
    }
    const int n = int(slice.Points.size()) - 1;
    // Fewer than 5 crossings: the points are cut back to the placeholder and no slice is made.
    if (n < 5) {
        slice.Points.resize(1);
        return false;
    }
    // Plan coordinates as they are: no rescaling of either direction.
    std::vector<double> x(std::size_t(n) + 1, 0.0), y(std::size_t(n) + 1, 0.0);
    double minX = slice.Points[1].X, maxX = minX, minY = slice.Points[1].Y, maxY = minY;
    for (int i = 1; i <= n; ++i) {
        x[std::size_t(i)] = slice.Points[std::size_t(i)].X;
        y[std::size_t(i)] = slice.Points[std::size_t(i)].Y;
        minX = std::min(minX, x[std::size_t(i)]);
        maxX = std::max(maxX, x[std::size_t(i)]);
        minY = std::min(minY, y[std::size_t(i)]);
        maxY = std::max(maxY, y[std::size_t(i)]);
    }
    slice.Corners[0].X = minX, slice.Corners[0].Y = minY;
    slice.Corners[1].X = maxX, slice.Corners[1].Y = minY;
    slice.Corners[2].X = maxX, slice.Corners[2].Y = maxY;
    slice.Corners[3].X = minX, slice.Corners[3].Y = maxY;
    // The callback yields the thread and reports progress as text, e.g. done 50 of 200 gives
    // "Building slice...25%".
    const contour::DelaunayResult r = contour::DelaunayTriangulate(x, y, [&](int done, int total) {
        std::this_thread::yield();
        if (progress)
            progress(QStringLiteral("Building slice...") +
                     QString::fromStdString(FloatToTextAuto(0, 1, 100.0 * done / std::max(1, total))) +
                     QStringLiteral("%"));
    });
    if (progress)
        progress(QString());
    // The enclosing triangle's vertices follow the points, as the exports expect.
    const double mx = (minX + maxX) / 2, my = (minY + maxY) / 2, ex = maxX - minX, ey = maxY - minY;
    // The triangle is centred on the box's centre with a reach of twice its extents, e.g. x 0..10,
    // y 0..20 give (-15, -30), (25, -30), (5, 50). It is appended even when triangulation fails,
    // so SlicePointCount still counts n.
    slice.Points.push_back(Point3d{mx - 2 * ex, my - 2 * ey, d, 0, 0, 0});
    slice.Points.push_back(Point3d{mx + 2 * ex, my - 2 * ey, d, 0, 0, 0});
    slice.Points.push_back(Point3d{mx, my + 2 * ey, d, 0, 0, 0});
    if (r.triangles.size() < 3)
        return false;
    slice.Cells.reserve(r.triangles.size());
    // Triangle indices refer to the x, y arrays, whose entry i is slice point i, so they index
    // Points directly.
    for (const auto &t : r.triangles)
        slice.Cells.push_back({t[0], t[1], t[2]});
    slice.CellVisible.assign(slice.Cells.size(), true);
    if (!baseFileName.isEmpty()) {
        std::string failure;
        // All three files are attempted even after a failure; why gets the last failure and the
        // result stays true.
        bool ok = writeNamedText(withSuffix(baseFileName, ".dat1"), SliceDepthText(slice), &failure);
        ok = writeNamedText(withSuffix(baseFileName, ".dat2"), SliceValueText(slice), &failure) && ok;
        ok = writeNamedText(withSuffix(baseFileName, ".bln"), SliceOutlineText(slice), &failure) && ok;
        if (!ok && why)
            *why = failure;
    }
    return true;
}

arofcomplexM SliceOutline(const FenceLine &slice)
{
    // Edges used by one triangle only, collected as (a, b) of all, then (b, c), then (a, c).
    std::map<std::pair<int, int>, int> uses;
    auto key = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    for (const arofintM &t : slice.Cells)
        if (t.size() == 3) {
            ++uses[key(t[0], t[1])];
            ++uses[key(t[1], t[2])];
            ++uses[key(t[0], t[2])];
        }
    std::vector<std::pair<int, int>> edges;
    const int pass[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto &pp : pass)
        for (const arofintM &t : slice.Cells)
            if (t.size() == 3 && uses[key(t[std::size_t(pp[0])], t[std::size_t(pp[1])])] == 1)
                edges.emplace_back(t[std::size_t(pp[0])], t[std::size_t(pp[1])]);
    arofcomplexM out;
    if (edges.empty())
        return out;
    // Vertex -> outline edges through it, so the chain grows without rescanning.
    std::multimap<int, std::size_t> at;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        at.emplace(edges[e].first, e);
        at.emplace(edges[e].second, e);
    }
    std::vector<char> taken(edges.size(), 0);
    // The walk starts from the first outline edge found. Only the chain connected to it is
    // returned, and it ends when it closes or no unused edge meets its end.
    std::vector<int> chain{edges[0].first, edges[0].second};
    taken[0] = 1;
    std::size_t last = 0;
    while (chain.back() != chain.front()) {
        const int end = chain.back();
        bool grown = false;
        auto range = at.equal_range(end);
        for (auto it = range.first; it != range.second; ++it) {
            const std::size_t e = it->second;
            if (taken[e] || e == last)
                continue;
            taken[e] = 1;
            last = e;
            chain.push_back(edges[e].first == end ? edges[e].second : edges[e].first);
            grown = true;
            break;
        }
        if (!grown)
            break;
    }
    for (int v : chain)
        out.push_back({slice.Points[std::size_t(v)].X, slice.Points[std::size_t(v)].Y});
    return out;
}

std::string SliceDepthText(const FenceLine &slice)
{
    std::string s;
    for (std::size_t i = 1; i <= SlicePointCount(slice); ++i) {
        const Point3d &p = slice.Points[i];
        // The depth file writes x, y, -Z. The first point's third value is shifted: Z = 0 gives
        // -0.001 and Z = 10 gives -10.01.
        double third = -p.Z;
        if (i == 1)
            third = p.Z == 0 ? -0.001 : -p.Z * 1.001;
        s += RealToText23(p.X) + " " + RealToText23(p.Y) + " " + RealToText23(third) + "\r\n";
    }
    return s;
}

std::string SliceValueText(const FenceLine &slice)
{
    std::string s;
    for (std::size_t i = 1; i <= SlicePointCount(slice); ++i) {
        const Point3d &p = slice.Points[i];
        // The first point's value is written raised by 1e-5; the others are written as they are.
        s += RealToText23(p.X) + " " + RealToText23(p.Y) + " " +
             RealToText23(i == 1 ? p.Value + 1e-5 : p.Value) + "\r\n";
    }
    return s;
}

std::string SliceOutlineText(const FenceLine &slice)
{
    const arofcomplexM outline = SliceOutline(slice);
    // The header line is the point count followed by ", 0"; one "x y" line per outline point
    // follows.
    std::string s = std::to_string(outline.size()) + ", 0\r\n";
    for (const complex &p : outline)
        s += RealToText23(p.re) + " " + RealToText23(p.im) + "\r\n";
    return s;
}

} // namespace qelt

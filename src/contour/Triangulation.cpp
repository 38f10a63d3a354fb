#include "contour/Triangulation.h"

#include "contour/Predicates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace qelt::contour
{
namespace
{

// A working triangle of the sweep, counter-clockwise. Vertex index `ghost` stands for a
// point at infinity: (a, b, ghost) covers the open half-plane left of a -> b, outside the hull.
struct SweepTriangle {
    int v[3];
    bool circleKnown = false;
    bool circleUsable = false; // well conditioned enough to decide completeness
    double right = 0.0;        // centre x + radius
};

struct DirectedEdge {
    std::uint64_t key;
    int a, b;
};

std::uint64_t edgeKey(int a, int b)
{
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t(lo) << 32) | hi;
}

} // namespace

void TriangulationCoordinates(const std::vector<dVertex3d> &vertices, int n, bool keepZ,
                              std::vector<double> &x, std::vector<double> &z)
{
    x.assign(std::size_t(n) + 1, 0.0);
    z.assign(std::size_t(n) + 1, 0.0);
    if (n < 1)
        return;
    double xmin = vertices[1].X, xmax = xmin, zmin = vertices[1].Z, zmax = zmin;
    for (int i = 1; i <= n; ++i) {
        x[std::size_t(i)] = vertices[std::size_t(i)].X;
        z[std::size_t(i)] = vertices[std::size_t(i)].Z;
        xmin = std::min(xmin, x[std::size_t(i)]);
        xmax = std::max(xmax, x[std::size_t(i)]);
        zmin = std::min(zmin, z[std::size_t(i)]);
        zmax = std::max(zmax, z[std::size_t(i)]);
    }
    if (keepZ || !(xmax > xmin) || !(zmax > zmin))
        return;
    const double f = (xmax - xmin) / (zmax - zmin);
    if (!std::isfinite(f))
        return;
    for (int i = 1; i <= n; ++i)
        z[std::size_t(i)] = xmin + (z[std::size_t(i)] - zmin) * f;
}

DelaunayResult DelaunayTriangulate(const std::vector<double> &x, const std::vector<double> &z,
                                   const std::function<void(int done, int total)> &progress)
{
    DelaunayResult result;
    const int n = int(x.size()) - 1;
    result.representative.assign(std::size_t(std::max(n, 0)) + 1, 0);
    if (n < 1)
        return result;
    std::iota(result.representative.begin(), result.representative.end(), 0);

    // Insertion order: x, then z, then index; coincident points merge into the first.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (x[a] != x[b])
            return x[a] < x[b];
        if (z[a] != z[b])
            return z[a] < z[b];
        return a < b;
    });
    std::vector<int> pts;
    pts.reserve(order.size());
    for (int i : order) {
        if (!std::isfinite(x[i]) || !std::isfinite(z[i]))
            continue; // a point without a position cannot be placed
        if (!pts.empty() && x[pts.back()] == x[i] && z[pts.back()] == z[i]) {
            result.representative[std::size_t(i)] = pts.back();
            continue;
        }
        pts.push_back(i);
    }
    const int m = int(pts.size());
    if (m < 3)
        return result;

    auto orient = [&](int a, int b, int c) { return orient2d(x[a], z[a], x[b], z[b], x[c], z[c]); };

    // The first point off the line of the first two.
    int first = 2;
    while (first < m && orient(pts[0], pts[1], pts[std::size_t(first)]) == 0)
        ++first;
    if (first == m)
        return result; // all on one line

    const int ghost = n + 1;
    std::vector<SweepTriangle> tris;
    tris.reserve(std::size_t(4 * m));
    std::vector<int> active; // indices into tris still open to later points
    std::vector<int> done;   // finished real triangles
    auto addTriangle = [&](int a, int b, int c) {
        // Keep the ghost last; rotation keeps the turning sense.
        if (a == ghost) {
            a = b;
            b = c;
            c = ghost;
        } else if (b == ghost) {
            b = a;
            a = c;
            c = ghost;
        }
        SweepTriangle t;
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        tris.push_back(t);
        active.push_back(int(tris.size()) - 1);
    };

    // Fan over the leading collinear run, closed by ghosts along the hull.
    {
        const int p = pts[std::size_t(first)];
        const int side = orient(pts[0], pts[1], p);
        for (int i = 0; i + 1 < first; ++i) {
            const int a = pts[std::size_t(i)], b = pts[std::size_t(i + 1)];
            if (side > 0)
                addTriangle(a, b, p);
            else
                addTriangle(b, a, p);
        }
        // Hull counter-clockwise; the ghost of hull edge a -> b is (b, a, ghost).
        std::vector<int> hull;
        if (side > 0) {
            for (int i = 0; i < first; ++i)
                hull.push_back(pts[std::size_t(i)]);
            hull.push_back(p);
        } else {
            hull.push_back(pts[0]);
            hull.push_back(p);
            for (int i = first - 1; i >= 1; --i)
                hull.push_back(pts[std::size_t(i)]);
        }
        for (std::size_t i = 0; i < hull.size(); ++i)
            addTriangle(hull[(i + 1) % hull.size()], hull[i], ghost);
    }

    std::vector<DirectedEdge> edges;
    std::vector<int> keep;
    const double eps = std::numeric_limits<double>::epsilon();
    for (int step = first + 1; step < m; ++step) {
        if (progress && step % 100 == 0)
            progress(step, m);
        const int p = pts[std::size_t(step)];
        const double px = x[p], pz = z[p];
        edges.clear();
        keep.clear();
        for (int ti : active) {
            SweepTriangle &t = tris[std::size_t(ti)];
            bool conflict;
            if (t.v[2] == ghost) {
                const int a = t.v[0], b = t.v[1];
                const int o = orient2d(x[a], z[a], x[b], z[b], px, pz);
                // On the hull line a point strictly inside the edge is in conflict too.
                auto lexLess = [&](int i, double qx, double qz) {
                    return x[i] < qx || (x[i] == qx && z[i] < qz);
                };
                auto lexGreater = [&](int i, double qx, double qz) {
                    return x[i] > qx || (x[i] == qx && z[i] > qz);
                };
                conflict = o > 0 || (o == 0 && ((lexLess(a, px, pz) && lexGreater(b, px, pz)) ||
                                                (lexLess(b, px, pz) && lexGreater(a, px, pz))));
            } else {
                const int a = t.v[0], b = t.v[1], c = t.v[2];
                if (!t.circleKnown) {
                    t.circleKnown = true;
                    const double bx = x[b] - x[a], bz = z[b] - z[a];
                    const double cx = x[c] - x[a], cz = z[c] - z[a];
                    const double d = 2.0 * (bx * cz - bz * cx);
                    const double b2 = bx * bx + bz * bz, c2 = cx * cx + cz * cz;
                    const double l2 = std::max({b2, c2, (cx - bx) * (cx - bx) + (cz - bz) * (cz - bz)});
                    if (std::fabs(d) > 1e-6 * l2) {
                        const double ux = (cz * b2 - bz * c2) / d;
                        const double uz = (bx * c2 - cx * b2) / d;
                        const double r = std::sqrt(ux * ux + uz * uz);
                        t.right = x[a] + ux + r;
                        // Generous allowance for the rounding of centre and radius.
                        t.right += 1e-7 * (r + std::sqrt(l2)) + 8 * eps * std::fabs(x[a]);
                        t.circleUsable = std::isfinite(t.right);
                    }
                }
                if (t.circleUsable && t.right < px) {
                    done.push_back(ti); // no later point, having a larger x, can reach it
                    continue;
                }
                conflict = incircle(x[a], z[a], x[b], z[b], x[c], z[c], px, pz) >= 0;
            }
            if (conflict) {
                for (int k = 0; k < 3; ++k) {
                    const int ea = t.v[k], eb = t.v[(k + 1) % 3];
                    edges.push_back({edgeKey(ea, eb), ea, eb});
                }
            } else {
                keep.push_back(ti);
            }
        }
        active.swap(keep);
        // Cavity edges shared by two removed triangles cancel; the rest join the new point.
        std::sort(edges.begin(), edges.end(),
                  [](const DirectedEdge &l, const DirectedEdge &r) { return l.key < r.key; });
        for (std::size_t i = 0; i < edges.size();) {
            if (i + 1 < edges.size() && edges[i + 1].key == edges[i].key) {
                i += 2;
                continue;
            }
            addTriangle(edges[i].a, edges[i].b, p);
            ++i;
        }
    }

    for (int ti : active)
        if (tris[std::size_t(ti)].v[2] != ghost)
            done.push_back(ti);
    std::sort(done.begin(), done.end());
    result.triangles.reserve(done.size());
    for (int ti : done) {
        const SweepTriangle &t = tris[std::size_t(ti)];
        result.triangles.push_back({t.v[0], t.v[2], t.v[1]}); // clockwise
    }
    return result;
}

void LinkNeighbours(std::vector<ContourTriangle> &triangles, int count)
{
    struct Entry {
        std::uint64_t key;
        int t;
        int k;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(count) * 3);
    for (int t = 1; t <= count; ++t) {
        ContourTriangle &tr = triangles[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            tr.Neighbour[k] = 0;
            tr.NeighbourEdge[k] = 255;
            entries.push_back({edgeKey(tr.Vertex[k], tr.Vertex[(k + 1) % 3]), t, k});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &l, const Entry &r) { return l.key != r.key ? l.key < r.key : l.t < r.t; });
    for (std::size_t i = 0; i + 1 < entries.size();) {
        if (entries[i + 1].key == entries[i].key) {
            const Entry &a = entries[i], &b = entries[i + 1];
            triangles[std::size_t(a.t)].Neighbour[a.k] = b.t;
            triangles[std::size_t(a.t)].NeighbourEdge[a.k] = std::uint8_t(b.k);
            triangles[std::size_t(b.t)].Neighbour[b.k] = a.t;
            triangles[std::size_t(b.t)].NeighbourEdge[b.k] = std::uint8_t(a.k);
            i += 2;
            while (i < entries.size() && entries[i].key == a.key)
                ++i; // an edge of three triangles cannot occur; never link it twice
        } else {
            ++i;
        }
    }
    for (int t = 1; t <= count; ++t)
        for (int k = 0; k < 3; ++k)
            triangles[std::size_t(t)].Outer[k] = triangles[std::size_t(t)].Neighbour[k] == 0 ? 1 : 0;
}

double SignedArea(const complex &a, const complex &b, const complex &c)
{
    return ((b.re - a.re) * (c.im - a.im) - (c.re - a.re) * (b.im - a.im)) / 2.0;
}

bool PointInOutline(const complex &p, const complex *polygon, int m)
{
    for (int i = 0; i < m; ++i)
        if (std::fabs(polygon[i].re - p.re) <= 1e-10 && std::fabs(polygon[i].im - p.im) <= 1e-10)
            return false;
    bool inside = false;
    for (int i = 0; i < m; ++i) {
        const complex &pi = polygon[i];
        const complex &pa = polygon[i == 0 ? m - 1 : i - 1];
        if ((pi.im <= p.im && p.im < pa.im) || (pa.im <= p.im && p.im < pi.im)) {
            const double cross = pi.re + (pa.re - pi.re) * (p.im - pi.im) / (pa.im - pi.im);
            if (cross > p.re)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace qelt::contour

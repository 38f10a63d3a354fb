#pragma once
// The sweep triangulation as it was before the conflict search walked neighbours: every open
// triangle is tested against every new point. Quadratic on collinear points, but the oracle
// the faster search must reproduce triangle for triangle.
#include "contour/Predicates.h"
#include "contour/Triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace qelt::contour::reference
{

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

inline std::uint64_t edgeKey(int a, int b)
{
    const auto lo = static_cast<std::uint32_t>(std::min(a, b));
    const auto hi = static_cast<std::uint32_t>(std::max(a, b));
    return (std::uint64_t(lo) << 32) | hi;
}

inline DelaunayResult FullScanTriangulate(const std::vector<double> &x, const std::vector<double> &z)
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

} // namespace qelt::contour::reference

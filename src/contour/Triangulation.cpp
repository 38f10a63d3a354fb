#include "contour/Triangulation.h"

#include "contour/Predicates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>

namespace qelt::contour
{
namespace
{

// A working triangle of the sweep, counter-clockwise. Vertex index `ghost` stands for a
// point at infinity: (a, b, ghost) covers the open half-plane left of a -> b, outside the hull.
struct SweepTriangle {
    int v[3];
    bool alive = true;
    int nb[3] = {-1, -1, -1}; // the triangle across edge v[k] -> v[k + 1]
};

struct DirectedEdge {
    std::uint64_t key;
    int a, b;
    int out = -1; // the triangle on the far side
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

    // The result is the one of inserting the points in (x, z) order with a point on a
    // circumcircle counting as inside: the Delaunay triangulation in which every set of
    // cocircular points with an empty circle is fanned from its largest point in (x, z).
    // Inserting in that order is quadratic on long collinear rows (a column of points reaching
    // a row re-links the whole row at every point), so the points go in in a shuffled order,
    // each found by a walk from the last one, and the cocircular faces are re-fanned afterwards.
    const int lexFirst = first;
    const std::vector<int> lexPts = pts;
    std::vector<int> rank(std::size_t(n) + 2, 0);
    for (int i = 0; i < m; ++i)
        rank[std::size_t(pts[std::size_t(i)])] = i;
    {
        std::mt19937 rng(20261213u);
        for (int i = m - 1; i > 0; --i) // the result does not depend on this order
            std::swap(pts[std::size_t(i)], pts[std::size_t(rng() % std::uint32_t(i + 1))]);
        // Rounds of doubling size, each in Morton order, so the walks stay short while the
        // rounds stay random (biased randomised insertion).
        double x0 = x[pts[0]], x1 = x0, z0 = z[pts[0]], z1 = z0;
        for (int v : pts) {
            x0 = std::min(x0, x[v]), x1 = std::max(x1, x[v]);
            z0 = std::min(z0, z[v]), z1 = std::max(z1, z[v]);
        }
        auto spread = [](std::uint64_t v) { // 32 bits to the even bits of 64
            v &= 0xffffffffULL;
            v = (v | (v << 16)) & 0x0000ffff0000ffffULL;
            v = (v | (v << 8)) & 0x00ff00ff00ff00ffULL;
            v = (v | (v << 4)) & 0x0f0f0f0f0f0f0f0fULL;
            v = (v | (v << 2)) & 0x3333333333333333ULL;
            return (v | (v << 1)) & 0x5555555555555555ULL;
        };
        auto cell = [](double v, double lo, double hi) {
            const double t = hi > lo ? (v - lo) / (hi - lo) : 0.0;
            return std::uint64_t(std::clamp(t, 0.0, 1.0) * 4294967295.0);
        };
        std::vector<std::uint64_t> morton(std::size_t(n) + 1, 0);
        for (int v : pts)
            morton[std::size_t(v)] = spread(cell(x[v], x0, x1)) | (spread(cell(z[v], z0, z1)) << 1);
        for (int end = m; end > 0;) {
            const int begin = end > 64 ? end / 2 : 0;
            std::sort(pts.begin() + begin, pts.begin() + end, [&](int a, int b) {
                return morton[std::size_t(a)] != morton[std::size_t(b)]
                           ? morton[std::size_t(a)] < morton[std::size_t(b)]
                           : rank[std::size_t(a)] < rank[std::size_t(b)];
            });
            end = begin;
        }
        // Two distinct points lead, then the first point off their line; points between stay
        // a collinear run, which the fan wants in (x, z) order.
        int third = 2;
        while (third < m && orient(pts[0], pts[1], pts[std::size_t(third)]) == 0)
            ++third;
        std::swap(pts[2], pts[std::size_t(third)]);
        first = 2;
        std::sort(pts.begin(), pts.begin() + first,
                  [&](int a, int b) { return rank[std::size_t(a)] < rank[std::size_t(b)]; });
    }

    const int ghost = n + 1;
    std::vector<SweepTriangle> tris;
    tris.reserve(std::size_t(4 * m));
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
        return int(tris.size()) - 1;
    };
    auto slotOf = [&](int ti, int a, int b) { // the slot k of directed edge a -> b
        const SweepTriangle &t = tris[std::size_t(ti)];
        for (int k = 0; k < 3; ++k)
            if (t.v[k] == a && t.v[(k + 1) % 3] == b)
                return k;
        return -1;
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
        // Link the fan across shared edges.
        std::vector<DirectedEdge> fan;
        for (int ti = 0; ti < int(tris.size()); ++ti)
            for (int k = 0; k < 3; ++k)
                fan.push_back(
                    {edgeKey(tris[std::size_t(ti)].v[k], tris[std::size_t(ti)].v[(k + 1) % 3]), ti, k});
        std::sort(fan.begin(), fan.end(), [](const DirectedEdge &l, const DirectedEdge &r) {
            return l.key != r.key ? l.key < r.key : l.a < r.a;
        });
        for (std::size_t i = 0; i + 1 < fan.size(); i += 2) {
            tris[std::size_t(fan[i].a)].nb[fan[i].b] = fan[i + 1].a;
            tris[std::size_t(fan[i + 1].a)].nb[fan[i + 1].b] = fan[i].a;
        }
    }

    // Whether triangle ti's circumcircle (closed) or, for a ghost, its open half-plane holds
    // (px, pz).
    auto conflicts = [&](int ti, double px, double pz) {
        SweepTriangle &t = tris[std::size_t(ti)];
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
            return o > 0 || (o == 0 && ((lexLess(a, px, pz) && lexGreater(b, px, pz)) ||
                                        (lexLess(b, px, pz) && lexGreater(a, px, pz))));
        }
        const int a = t.v[0], b = t.v[1], c = t.v[2];
        return incircle(x[a], z[a], x[b], z[b], x[c], z[c], px, pz) >= 0;
    };

    // From a seed the conflict region (connected, star-shaped around the new point) grows
    // across neighbours: the work per point is the size of its cavity.
    std::vector<int> stamp(tris.capacity(), -1); // step at which a triangle was last looked at
    std::vector<char> inCavity(tris.capacity(), 0);
    std::vector<int> cavity, stack;
    std::vector<DirectedEdge> boundary; // a -> b of the cavity, outside triangle in `outside`
    std::vector<int> outside;
    std::vector<std::pair<int, int>> toP(std::size_t(n) + 2),
        fromP(std::size_t(n) + 2); // vertex -> (tri, slot)
    auto look = [&](int ti, int step) {
        if (std::size_t(ti) >= stamp.size()) {
            stamp.resize(tris.capacity(), -1);
            inCavity.resize(tris.capacity(), 0);
        }
        if (stamp[std::size_t(ti)] == step)
            return false;
        stamp[std::size_t(ti)] = step;
        return true;
    };
    for (int step = first + 1; step < m; ++step) {
        if (progress && step % 100 == 0)
            progress(step, m);
        const int p = pts[std::size_t(step)];
        const double px = x[p], pz = z[p];
        cavity.clear();
        stack.clear();
        // The seed: walk from the newest triangle towards the point, crossing any edge that
        // has the point strictly on its far side (this ends on a Delaunay triangulation); a
        // triangle that holds the point, or a ghost that sees it, is in conflict with it.
        int seed = -1;
        {
            int ti = int(tris.size()) - 1;
            for (std::size_t guard = 0; guard <= tris.size(); ++guard) {
                const SweepTriangle &t = tris[std::size_t(ti)];
                if (t.v[2] == ghost) {
                    if (conflicts(ti, px, pz)) {
                        seed = ti;
                        break;
                    }
                    ti = t.nb[0];
                    continue;
                }
                int cross = -1;
                for (int j = 0; j < 3 && cross < 0; ++j) {
                    const int k = (j + int(guard)) % 3;
                    const int a = t.v[k], b = t.v[(k + 1) % 3];
                    if (orient2d(x[a], z[a], x[b], z[b], px, pz) < 0)
                        cross = k;
                }
                if (cross < 0) {
                    if (conflicts(ti, px, pz))
                        seed = ti;
                    break;
                }
                ti = t.nb[cross];
            }
            for (int ti = 0; seed < 0 && ti < int(tris.size()); ++ti) // never expected
                if (tris[std::size_t(ti)].alive && conflicts(ti, px, pz))
                    seed = ti;
        }
        if (seed < 0)
            continue;
        look(seed, step);
        inCavity[std::size_t(seed)] = 1;
        stack.push_back(seed);
        while (!stack.empty()) {
            const int ti = stack.back();
            stack.pop_back();
            cavity.push_back(ti);
            for (int k = 0; k < 3; ++k) {
                const int nb = tris[std::size_t(ti)].nb[k];
                if (!look(nb, step))
                    continue;
                inCavity[std::size_t(nb)] = conflicts(nb, px, pz) ? 1 : 0;
                if (inCavity[std::size_t(nb)])
                    stack.push_back(nb);
            }
        }
        // Cavity edges between two removed triangles vanish; the rest join the new point in
        // the order of their keys.
        boundary.clear();
        for (int ti : cavity) {
            SweepTriangle &t = tris[std::size_t(ti)];
            t.alive = false;
            for (int k = 0; k < 3; ++k)
                if (!inCavity[std::size_t(t.nb[k])])
                    boundary.push_back(
                        {edgeKey(t.v[k], t.v[(k + 1) % 3]), t.v[k], t.v[(k + 1) % 3], t.nb[k]});
        }
        std::sort(boundary.begin(), boundary.end(),
                  [](const DirectedEdge &l, const DirectedEdge &r) { return l.key < r.key; });
        for (const DirectedEdge &e : boundary) {
            const int nt = addTriangle(e.a, e.b, p);
            const int k = slotOf(nt, e.a, e.b);
            tris[std::size_t(nt)].nb[k] = e.out;
            tris[std::size_t(e.out)].nb[slotOf(e.out, e.b, e.a)] = nt;
            for (int s = 0; s < 3; ++s) {
                const int u = tris[std::size_t(nt)].v[s], w = tris[std::size_t(nt)].v[(s + 1) % 3];
                if (u == p)
                    fromP[std::size_t(w)] = {nt, s};
                else if (w == p)
                    toP[std::size_t(u)] = {nt, s};
            }
        }
        // Edge p -> v of one new triangle is v -> p of the next.
        for (const DirectedEdge &e : boundary) {
            const auto [t1, s1] = fromP[std::size_t(e.b)];
            const auto [t2, s2] = toP[std::size_t(e.b)];
            tris[std::size_t(t1)].nb[s1] = t2;
            tris[std::size_t(t2)].nb[s2] = t1;
        }
        for (int ti : cavity)
            inCavity[std::size_t(ti)] = 0;
    }

    // Faces: triangles joined across edges whose four points lie on one circle.
    std::vector<int> face(tris.size());
    std::iota(face.begin(), face.end(), 0);
    auto findFace = [&](int t) {
        while (face[std::size_t(t)] != t)
            t = face[std::size_t(t)] = face[std::size_t(face[std::size_t(t)])];
        return t;
    };
    std::vector<int> live;
    for (int ti = 0; ti < int(tris.size()); ++ti) {
        const SweepTriangle &t = tris[std::size_t(ti)];
        if (!t.alive || t.v[2] == ghost)
            continue;
        live.push_back(ti);
        for (int k = 0; k < 3; ++k) {
            const int u = t.nb[k];
            if (u < ti || tris[std::size_t(u)].v[2] == ghost)
                continue; // each pair once; hull edges bound their face
            const SweepTriangle &o = tris[std::size_t(u)];
            const int opposite = o.v[(slotOf(u, t.v[(k + 1) % 3], t.v[k]) + 2) % 3];
            if (incircle(x[t.v[0]], z[t.v[0]], x[t.v[1]], z[t.v[1]], x[t.v[2]], z[t.v[2]], x[opposite],
                         z[opposite]) == 0)
                face[std::size_t(findFace(u))] = findFace(ti);
        }
    }
    // Every triangle as (a, b, p) counter-clockwise with p its largest point in (x, z).
    std::vector<std::array<int, 3>> out;
    out.reserve(live.size());
    auto place = [&](int a, int b, int c) {
        int r[3] = {a, b, c};
        int top = 0;
        for (int k = 1; k < 3; ++k)
            if (rank[std::size_t(r[k])] > rank[std::size_t(r[top])])
                top = k;
        out.push_back({r[(top + 1) % 3], r[(top + 2) % 3], r[top]});
    };
    std::vector<std::pair<int, int>> byFace; // (face, triangle)
    byFace.reserve(live.size());
    for (int ti : live)
        byFace.push_back({findFace(ti), ti});
    std::sort(byFace.begin(), byFace.end());
    std::vector<int> next(std::size_t(n) + 2, -1);
    for (std::size_t i = 0; i < byFace.size();) {
        const int f = byFace[i].first;
        std::size_t j = i;
        while (j < byFace.size() && byFace[j].first == f)
            ++j;
        if (j == i + 1) {
            const SweepTriangle &t = tris[std::size_t(byFace[i].second)];
            place(t.v[0], t.v[1], t.v[2]);
            i = j;
            continue;
        }
        // The face's outline counter-clockwise, then the fan from its largest point.
        int top = -1;
        for (std::size_t q = i; q < j; ++q) {
            const SweepTriangle &t = tris[std::size_t(byFace[q].second)];
            for (int k = 0; k < 3; ++k) {
                const int u = t.nb[k];
                if (tris[std::size_t(u)].v[2] == ghost || findFace(u) != f) {
                    next[std::size_t(t.v[k])] = t.v[(k + 1) % 3];
                    if (top < 0 || rank[std::size_t(t.v[k])] > rank[std::size_t(top)])
                        top = t.v[k];
                }
            }
        }
        for (int a = next[std::size_t(top)], b = next[std::size_t(a)]; b != top;
             a = b, b = next[std::size_t(b)])
            place(a, b, top);
        i = j;
    }
    // The order the (x, z) insertion creates them in: by their largest point, then by the key of
    // the opposite edge; the triangles of the first point off the leading row along that row.
    const int lead = lexPts[std::size_t(lexFirst)];
    auto orderKey = [&](const std::array<int, 3> &t) {
        if (t[2] == lead)
            return std::uint64_t(std::min(rank[std::size_t(t[0])], rank[std::size_t(t[1])]));
        return edgeKey(t[0], t[1]);
    };
    std::sort(out.begin(), out.end(), [&](const std::array<int, 3> &l, const std::array<int, 3> &r) {
        if (l[2] != r[2])
            return rank[std::size_t(l[2])] < rank[std::size_t(r[2])];
        return orderKey(l) < orderKey(r);
    });
    result.triangles.reserve(out.size());
    for (const auto &t : out)
        result.triangles.push_back({t[0], t[2], t[1]}); // clockwise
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

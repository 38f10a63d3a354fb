/*
 * Holds the geometry behind an editor of polygon bodies laid over a model/screen coordinate
 * mapping: nodes carry x, z, a kind and a class, bodies are lists of parts, and each part's ring
 * lists node indices. BuildStartingBody creates the box-and-relief outline as body 0, part 0,
 * storing its ring forward and then back, and LiveLength and ForEachLiveEdge read only its front
 * half. Hit tests such as NearestNode and NearestEdge measure distance in pixels through the
 * shared ScreenMapping, while crossing and containment tests work in model units. Node classes are
 * derived from the live edges and must be refreshed with RecomputeBodyClasses after rings change,
 * because IsOuterEdge and the outline crossing tests read them.
 */
#include "geology/Polygons.h"

#include "chart/StyleText.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace geology
{

PolyProps DefaultPolyProps;

// Fills slots 0 through 39 of a fresh PolyProps; slots 1 to 3 hold brush, pen and gradient
// settings as style text.
PolyProps BuiltInPolyProps()
{
    PolyProps p;
    qelt::BrushStyle brush;
    brush.color = 0xC0C0C1;
    brush.style = qelt::BrushFill::Solid;
    qelt::PenStyle pen;
    pen.color = 0x808080;
    qelt::GradientStyle gradient;
    gradient.StartColor = 0xFF;
    gradient.MidColor = 0xFFFF;
    gradient.EndColor = 0xFF0000;
    gradient.Visible = false;
    p[0] = std::int32_t(-1);
    p[1] = qelt::BrushToText(brush).toStdString();
    p[2] = qelt::PenToText(pen).toStdString();
    p[3] = qelt::GradientToText(gradient).toStdString();
    p[4] = std::int32_t(0);
    for (int k : {5, 6, 9, 14, 15, 16, 17, 18})
        p[k] = std::string("*");
    p[7] = std::string(" ");
    p[8] = std::int32_t(3);
    p[10] = 0.0;
    p[11] = 0.0;
    p[12] = 100.0;
    p[13] = 1.0;
    p[19] = 0.0;
    // Slots 20 through 39 all receive the same integer value.
    for (int k = 20; k < 40; ++k)
        p[k] = std::int32_t(-123456789);
    return p;
}

// ---- Screen mapping -----------------------------------------------------------------------
namespace
{
ScreenMapping &mapping()
{
    // Function-local static, so a default mapping exists before any SetScreenMapping call, and
    // every conversion below reads this one shared object.
    static ScreenMapping m;
    return m;
}
complex toPixel(complex p)
{
    return {ToPixelX(p.re), ToPixelZ(p.im)};
}
double dist(complex a, complex b)
{
    return std::hypot(a.re - b.re, a.im - b.im);
}
bool samePoint(complex a, complex b)
{
    return a.re == b.re && a.im == b.im;
}
complex pos(const Tnodes &nodes, int i)
{
    const PolyNode &n = nodes.at(i);
    return {n.x, n.z};
}
bool contains(const arofintM &list, std::int32_t v)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}
// Position at which the first entry of the starting ring occurs again (its front-half length).
int startingFrontLength(const arofintM &r)
{
    // For the ring that BuildStartingBody makes from 5 nodes, 0 1 2 3 4 0 4 3 2 1, node 0 recurs
    // at position 5, which is the result; a ring with no repeat returns its full size.
    for (std::size_t i = 1; i < r.size(); ++i)
        if (r[i] == r[0])
            return int(i);
    return int(r.size());
}
} // namespace

void SetScreenMapping(ScreenMapping m)
{
    mapping() = std::move(m);
}
double ToPixelX(double x)
{
    // An empty conversion function falls back to identity, so with no mapping set, pixel and model
    // units are the same.
    return mapping().toPixelX ? mapping().toPixelX(x) : x;
}
double ToPixelZ(double z)
{
    return mapping().toPixelZ ? mapping().toPixelZ(z) : z;
}
double FromPixelX(double p)
{
    return mapping().fromPixelX ? mapping().fromPixelX(p) : p;
}
double FromPixelZ(double p)
{
    return mapping().fromPixelZ ? mapping().fromPixelZ(p) : p;
}

// ---- Predicates ---------------------------------------------------------------------------
bool SegmentsIntersect(complex a, complex b, complex c, complex d)
{
    // Segments that share an exact endpoint never count as crossing, so neighbouring edges of a
    // ring do not report each other.
    if (samePoint(a, c) || samePoint(a, d) || samePoint(b, c) || samePoint(b, d))
        return false;
    // Quick rejection: both ends of c-d lie strictly on one side of a-b's x range (and below, its
    // z range).
    if ((std::max(a.re, b.re) < c.re && std::max(a.re, b.re) < d.re) ||
        (std::min(a.re, b.re) > c.re && std::min(a.re, b.re) > d.re))
        return false;
    if ((std::max(a.im, b.im) < c.im && std::max(a.im, b.im) < d.im) ||
        (std::min(a.im, b.im) > c.im && std::min(a.im, b.im) > d.im))
        return false;
    const complex e{b.re - a.re, b.im - a.im};
    // Compares the cross product of e with p against the same product for a, which gives the side
    // of line a-b that p lies on; a point exactly on the line is grouped with the side where the
    // comparison is false.
    auto side = [&](complex p) { return e.re * p.im - e.im * p.re < e.re * a.im - e.im * a.re; };
    if (side(c) == side(d))
        return false;
    const complex f{d.re - c.re, d.im - c.im};
    auto side2 = [&](complex p) { return f.re * p.im - f.im * p.re < f.re * c.im - f.im * c.re; };
    return side2(a) != side2(b);
}

bool NodeSegmentsIntersect(int a, int b, int c, int d, const Tnodes &nodes)
{
    return SegmentsIntersect(pos(nodes, a), pos(nodes, b), pos(nodes, c), pos(nodes, d));
}

bool PointInPolygon(complex p, const arofcomplexM &ring)
{
    // A point within 1e-10 of any vertex is reported as outside.
    for (const complex &v : ring)
        if (std::fabs(p.re - v.re) < 1e-10 && std::fabs(p.im - v.im) < 1e-10)
            return false;
    bool inside = false;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const complex vi = ring[i];
        const complex vj = ring[i == 0 ? n - 1 : i - 1];
        // Even-odd test with a ray toward +re; the half-open z test counts a vertex shared by two
        // edges only once and ensures vi.im differs from vj.im before the division. An empty ring
        // gives false.
        if ((vi.im <= p.im && p.im < vj.im) || (vj.im <= p.im && p.im < vi.im)) {
            const double x = vi.re + (vj.re - vi.re) * (p.im - vi.im) / (vj.im - vi.im);
            if (x > p.re)
                inside = !inside;
        }
    }
    return inside;
}

arofcomplexM RingPoints(const arofintM &ring, const Tnodes &nodes)
{
    arofcomplexM pts;
    pts.reserve(ring.size());
    for (std::int32_t i : ring)
        pts.push_back(pos(nodes, i));
    return pts;
}

bool PointInPart(complex p, const arofintM &ring, const Tnodes &nodes)
{
    return PointInPolygon(p, RingPoints(ring, nodes));
}

bool RingIsReversed(const arofcomplexM &ring)
{
    const std::size_t n = ring.size();
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Sums the signed area of each consecutive vertex triple whose centroid lies inside the
        // ring. For the square (0,0),(1,0),(1,1),(0,1), the first triple's centroid (2/3,1/3) is
        // inside and adds +0.5, so the sum is positive and the ring is not reversed.
        const complex a = ring[i], b = ring[(i + 1) % n], c = ring[(i + 2) % n];
        const complex centroid{(a.re + b.re + c.re) / 3.0, (a.im + b.im + c.im) / 3.0};
        if (PointInPolygon(centroid, ring))
            s += (a.re * (b.im - c.im) + b.re * (c.im - a.im) + c.re * (a.im - b.im)) / 2.0;
    }
    // A zero total, including the total for an empty ring, counts as reversed.
    return s <= 0.0;
}

bool PartIsReversed(const arofintM &ring, const Tnodes &nodes)
{
    return RingIsReversed(RingPoints(ring, nodes));
}

void NormalizeRing(arofcomplexM &ring)
{
    if (RingIsReversed(ring))
        std::reverse(ring.begin(), ring.end());
}

int LiveLength(const AllSpolygon &bodies, int body, int part)
{
    const arofintM &r = bodies.at(body).at(part).ring;
    // The starting ring stores its outline twice, so only its front half is live.
    if (body == 0 && part == 0)
        return startingFrontLength(r);
    return int(r.size());
}

void ForEachLiveEdge(const AllSpolygon &bodies, int body, int part, const std::function<void(int, int)> &f)
{
    const arofintM &r = bodies.at(body).at(part).ring;
    const int n = LiveLength(bodies, body, part);
    // Wraps at the live length, so for the starting ring the closing edge runs from its last front
    // node back to r[0], not into the retraced half.
    for (int i = 0; i < n; ++i)
        f(r[i], r[(i + 1) % n]);
}

namespace
{
// Every edge of the whole ring, closing edge included (the starting ring twice over).
void forEachWholeEdge(const arofintM &r, const std::function<void(int, int)> &f)
{
    const std::size_t n = r.size();
    for (std::size_t i = 0; i < n; ++i)
        f(r[i], r[(i + 1) % n]);
}
} // namespace

std::int32_t ComputeNodeClass(int node, int body, const AllSpolygon &bodies)
{
    struct Entry {
        int u, v;
        bool doubled;
    };
    std::vector<Entry> entries;
    const SPolygon &b = bodies.at(body);
    for (int p = 0; p < int(b.size()); ++p)
        ForEachLiveEdge(bodies, body, p, [&](int u, int v) {
            if (u != node && v != node)
                return;
            for (Entry &e : entries)
                if ((e.u == u && e.v == v) || (e.u == v && e.v == u)) {
                    e.doubled = true;
                    return;
                }
            entries.push_back({u, v, false});
        });
    // All edges shared gives class 2. An empty list also passes all_of, so a node with no live
    // edge in this body gets 2.
    if (std::all_of(entries.begin(), entries.end(), [](const Entry &e) { return e.doubled; }))
        return 2;
    int count = 0;
    for (int p = 0; p < int(b.size()); ++p) {
        const int n = LiveLength(bodies, body, p);
        for (int i = 0; i < n; ++i)
            if (b[p].ring[i] == node)
                ++count;
    }
    // Otherwise, a node that occurs more than once in the live parts of the body gets class 1, and
    // a node that occurs once gets class 0.
    return count > 1 ? 1 : 0;
}

void RecomputeBodyClasses(int body, const AllSpolygon &bodies, Tnodes &nodes)
{
    if (body < 0 || body >= int(bodies.size()))
        return;
    // The set makes each node's class computed once, even when many parts hold that node.
    std::set<int> seen;
    for (const Polygon &p : bodies[body])
        for (std::int32_t i : p.ring)
            if (seen.insert(i).second)
                nodes.at(i).nodeClass = ComputeNodeClass(i, body, bodies);
}

bool IsOuterEdge(int a, int b, const Tnodes &nodes)
{
    // Edges with a class-2 endpoint are left out of outline tests.
    return nodes.at(a).nodeClass < 2 && nodes.at(b).nodeClass < 2;
}

std::int32_t NodeKindAt(int node, const AllSpolygon &bodies, const Tnodes &nodes, double left, double right,
                        double /*top*/, double bottom)
{
    const double tol = 1e-5;
    const PolyNode &n = nodes.at(node);
    const bool onBottom = std::fabs(n.z - bottom) < tol;
    // Checks run left, right, bottom, then starting ring, each within 1e-5, so a bottom-left node
    // is 2, bottom-right is 4, and a node on a side never becomes 6.
    if (std::fabs(n.x - left) < tol)
        return onBottom ? 2 : 1;
    if (std::fabs(n.x - right) < tol)
        return onBottom ? 4 : 5;
    if (onBottom)
        return 3;
    if (!bodies.empty() && !bodies[0].empty())
        for (std::int32_t i : bodies[0][0].ring)
            if (dist(pos(nodes, i), {n.x, n.z}) < tol)
                return 6;
    return 0;
}

int BuildStartingBody(const arofcomplexM &relief, bool hasRelief, double left, double right, double top,
                      double bottom, Tnodes &nodes, AllSpolygon &bodies)
{
    arofcomplexM selected;
    if (hasRelief) {
        const int m = int(relief.size());
        // Keeps each relief point whose neighbours reach into the window, which includes one point
        // beyond each side so both edges can be interpolated. With relief x = 0,5,10,15, left 6
        // and right 9, only 5 and 10 are kept.
        for (int i = 0; i < m; ++i)
            if ((i == m - 1 || relief[i + 1].re > left) && (i == 0 || relief[i - 1].re < right))
                selected.push_back(relief[i]);
    }
    const bool useRelief = hasRelief && !selected.empty();
    auto reliefAt = [&](double x) { return useRelief ? InterpolateInPairs(selected, x) : 0.0; };
    // Rebuilds the model from scratch: every existing node index and body is discarded.
    nodes.clear();
    auto add = [&](double x, double z, int kind) {
        PolyNode n;
        n.x = x;
        n.z = z;
        n.kind = kind;
        nodes.push_back(n);
    };
    // Nodes 0 to 3 are the corners in the order top-left, bottom-left, bottom-right, top-right;
    // relief points strictly inside the window follow in reverse relief order as kind 6.
    add(left, useRelief ? reliefAt(left) : top, 1);
    add(left, bottom, 2);
    add(right, bottom, 4);
    add(right, useRelief ? reliefAt(right) : top, 5);
    if (hasRelief)
        for (int i = int(relief.size()) - 1; i >= 0; --i)
            if (relief[i].re > left && relief[i].re < right)
                add(relief[i].re, reliefAt(relief[i].re), 6);
    const int n = int(nodes.size());
    Polygon start;
    // The ring is 0..n-1, then 0, then n-1 down to 1, which gives length 2n and makes
    // startingFrontLength return n.
    for (int i = 0; i < n; ++i)
        start.ring.push_back(i);
    start.ring.push_back(0);
    for (int i = n - 1; i >= 1; --i)
        start.ring.push_back(i);
    start.aaa[0] = std::int32_t(-1);
    bodies.clear();
    bodies.push_back({start});
    return n;
}

double SegmentPixelDistance(complex p, complex a, complex b)
{
    const complex P = toPixel(p), A = toPixel(a), B = toPixel(b);
    // The span test runs in model units and is strict on both axes, so a zero-length segment
    // always takes the endpoint branch.
    const bool between = (p.re > std::min(a.re, b.re) && p.re < std::max(a.re, b.re)) ||
                         (p.im > std::min(a.im, b.im) && p.im < std::max(a.im, b.im));
    if (between) {
        const double dx = B.re - A.re, dz = B.im - A.im;
        const double len2 = dx * dx + dz * dz;
        const double t = ((P.re - A.re) * dx + (P.im - A.im) * dz) / (len2 + 1e-18);
        // When the projection falls inside the segment, returns the perpendicular pixel distance.
        // For segment (0,0)-(10,0) and point (5,3) under identity mapping, t is 0.5 and the result
        // is 3.
        if (t >= 0.0 && t <= 1.0)
            return std::fabs((A.im - B.im) * P.re + (B.re - A.re) * P.im + (A.re * B.im - B.re * A.im) +
                             1e-50) /
                   (std::sqrt(len2) + 1e-50);
    }
    // Doubles the distance to the nearest endpoint so that a perpendicular hit ranks ahead. The
    // point (12,1) against the segment above gives 2·hypot(2,1) ≈ 4.47.
    return 2.0 * std::min(dist(P, A), dist(P, B));
}

int NearestNode(complex p, const Tnodes &nodes, double &modelDistance, double &pixelDistance)
{
    const complex P = toPixel(p);
    double best = 1e80;
    int result = 0;
    pixelDistance = 1e40;
    modelDistance = 1e40;
    for (int i = 0; i < int(nodes.size()); ++i) {
        const complex Q = toPixel(pos(nodes, i));
        const double g = (P.re - Q.re) * (P.re - Q.re) + (P.im - Q.im) * (P.im - Q.im);
        // Compares squared pixel distances; on an exact tie a later node of kind 0 replaces the
        // earlier winner.
        if (g < best || (g == best && nodes[i].kind == 0)) {
            best = g;
            result = i;
        }
    }
    // With no nodes the function still returns 0, and both distances stay at 1e40, so callers must
    // check for that.
    if (!nodes.empty()) {
        pixelDistance = std::sqrt(best);
        modelDistance = dist(p, pos(nodes, result));
    }
    return result;
}

void NearestLinePoint(complex p, const lines &ls, int &lineIndex, int &pointIndex, double &distance)
{
    lineIndex = pointIndex = -1;
    // Points more than 1e10 pixels away are never chosen; the output distance is given in model
    // units, while the ranking uses pixels.
    double best = 1e10;
    distance = 1e10;
    const complex P = toPixel(p);
    for (int l = 0; l < int(ls.size()); ++l)
        for (int k = 0; k < int(ls[l].points.size()); ++k) {
            const double d = dist(P, toPixel(ls[l].points[k]));
            if (d < best) {
                best = d;
                lineIndex = l;
                pointIndex = k;
                distance = dist(p, ls[l].points[k]);
            }
        }
}

void NearestLineSegment(complex p, const lines &ls, int &lineIndex, int &segmentIndex, double &pixelDistance)
{
    lineIndex = segmentIndex = -1;
    pixelDistance = 1e30;
    for (int l = 0; l < int(ls.size()); ++l)
        for (int k = 0; k + 1 < int(ls[l].points.size()); ++k) {
            const double d = SegmentPixelDistance(p, ls[l].points[k], ls[l].points[k + 1]);
            if (d < pixelDistance) {
                pixelDistance = d;
                lineIndex = l;
                segmentIndex = k;
            }
        }
}

namespace
{
int nearestEdgeImpl(complex p, const Tnodes &nodes, const AllSpolygon &bodies, EdgeHit &hit, bool outerOnly)
{
    // The reset hit must have a negative a and a pixelDistance above any real distance for the
    // search and the a < 0 test to work.
    hit = EdgeHit{};
    for (int b = 0; b < int(bodies.size()); ++b)
        for (int q = 0; q < int(bodies[b].size()); ++q)
            ForEachLiveEdge(bodies, b, q, [&](int u, int v) {
                if (outerOnly && !IsOuterEdge(u, v, nodes))
                    return;
                const double d = SegmentPixelDistance(p, pos(nodes, u), pos(nodes, v));
                if (d < hit.pixelDistance) {
                    hit.pixelDistance = d;
                    hit.a = u;
                    hit.b = v;
                    hit.body = b;
                }
            });
    if (hit.a < 0)
        return -1;
    const complex P = toPixel(p), A = toPixel(pos(nodes, hit.a)), B = toPixel(pos(nodes, hit.b));
    const double F = dist(P, A), E = dist(P, B), L = dist(A, B);
    // Snaps to the nearer endpoint within 7 pixels for outer edges or 2 pixels otherwise, and an
    // equal distance favours a. On a 100-pixel outer edge with p 5 pixels from a, the result is a
    // and nearEnd is set, since 5/100 < 0.1; the non-outer search returns -1.
    const double radius = outerOnly ? 7.0 : 2.0;
    int result = -1;
    if (E < F && E < radius)
        result = hit.b;
    else if (E >= F && F < radius)
        result = hit.a;
    const double m = std::min(E, F);
    // A zero-length edge counts as near its ends.
    if (m < radius && (L == 0.0 || m / L < 0.1)) {
        hit.nearEnd = true;
        if (outerOnly)
            hit.pixelDistance = m;
    }
    return result;
}
} // namespace

int NearestEdge(complex p, const Tnodes &nodes, const AllSpolygon &bodies, EdgeHit &hit)
{
    return nearestEdgeImpl(p, nodes, bodies, hit, false);
}

int NearestOuterEdge(complex p, const Tnodes &nodes, const AllSpolygon &bodies, EdgeHit &hit)
{
    return nearestEdgeImpl(p, nodes, bodies, hit, true);
}

void ProjectOntoEdge(complex &p, double kx, double kz, complex a, complex b)
{
    const complex P = toPixel(p), A = toPixel(a), B = toPixel(b);
    // Scales the edge's extent by kx and kz. A mostly horizontal edge keeps p's x and moves z onto
    // the edge line at that pixel x; otherwise it keeps z and moves x.
    if (std::fabs(a.re - b.re) * kx > std::fabs(a.im - b.im) * kz)
        p.im = FromPixelZ(InterpolateLinear(P.re, A.re, B.re, A.im, B.im));
    else
        p.re = FromPixelX(InterpolateLinear(P.im, A.im, B.im, A.re, B.re));
}

void FindPartAtPoint(complex p, const AllSpolygon &bodies, const Tnodes &nodes, int &body, int &part)
{
    body = part = -1;
    for (int b = 0; b < int(bodies.size()); ++b)
        for (int q = 0; q < int(bodies[b].size()); ++q) {
            // The starting ring is skipped because it covers the whole box. The first match in
            // body order, then part order, wins.
            if (b == 0 && q == 0)
                continue;
            if (PointInPart(p, bodies[b][q].ring, nodes)) {
                body = b;
                part = q;
                return;
            }
        }
}

bool FindBodyOfNode(int node, const AllSpolygon &bodies, int &body)
{
    // Body 0's starting ring is searched too, so its nodes report body 0.
    for (int b = 0; b < int(bodies.size()); ++b)
        for (const Polygon &q : bodies[b])
            if (contains(q.ring, node)) {
                body = b;
                return true;
            }
    body = -1;
    return false;
}

bool PartsShareNode(int a, int b, int body, const AllSpolygon &bodies)
{
    // A part trivially shares nodes with itself; otherwise any common node index counts.
    if (a == b)
        return true;
    const arofintM &ra = bodies.at(body).at(a).ring;
    for (std::int32_t i : bodies.at(body).at(b).ring)
        if (contains(ra, i))
            return true;
    return false;
}

bool PointInOtherBodies(complex p, int excluded, const AllSpolygon &bodies, const Tnodes &nodes)
{
    for (int b = 0; b < int(bodies.size()); ++b) {
        if (b == excluded)
            continue;
        // Body 0's starting ring is included unless excluded is 0. A point on a vertex counts as
        // outside, because of PointInPolygon.
        for (const Polygon &q : bodies[b])
            if (PointInPart(p, q.ring, nodes))
                return true;
    }
    return false;
}

bool SegmentCrossesBodyOutline(complex s0, complex s1, int body, const Tnodes &nodes,
                               const AllSpolygon &bodies)
{
    bool crosses = false;
    for (int q = 0; q < int(bodies.at(body).size()) && !crosses; ++q)
        ForEachLiveEdge(bodies, body, q, [&](int u, int v) {
            // Only outer edges count, and only crossings at interior points do, since shared
            // endpoints are rejected by SegmentsIntersect.
            if (!crosses && IsOuterEdge(u, v, nodes) &&
                SegmentsIntersect(s0, s1, pos(nodes, u), pos(nodes, v)))
                crosses = true;
        });
    return crosses;
}

bool SegmentCrossesOtherBodies(complex s0, complex s1, int excluded, const Tnodes &nodes,
                               const AllSpolygon &bodies)
{
    for (int b = 0; b < int(bodies.size()); ++b)
        if (b != excluded && SegmentCrossesBodyOutline(s0, s1, b, nodes, bodies))
            return true;
    return false;
}

bool SegmentCrossesBodyEdges(int a, int b, int body, const Tnodes &nodes, const AllSpolygon &bodies)
{
    bool crosses = false;
    for (int q = 0; q < int(bodies.at(body).size()) && !crosses; ++q)
        ForEachLiveEdge(bodies, body, q, [&](int u, int v) {
            // Tests every live edge, inner ones included, and skips edges that touch either
            // endpoint of a-b by index.
            if (!crosses && u != a && u != b && v != a && v != b && NodeSegmentsIntersect(a, b, u, v, nodes))
                crosses = true;
        });
    return crosses;
}

bool SegmentCrossesPartEdges(int a, int b, int body, int part, const Tnodes &nodes, const AllSpolygon &bodies)
{
    bool crosses = false;
    // Walks the whole ring. For the starting ring the back half retraces the front segments, so
    // each segment is tested twice with the same result.
    forEachWholeEdge(bodies.at(body).at(part).ring, [&](int u, int v) {
        if (!crosses && u != a && u != b && v != a && v != b && NodeSegmentsIntersect(a, b, u, v, nodes))
            crosses = true;
    });
    return crosses;
}

namespace
{
bool pointInBody(complex p, int body, const AllSpolygon &bodies, const Tnodes &nodes)
{
    for (const Polygon &q : bodies.at(body))
        if (PointInPart(p, q.ring, nodes))
            return true;
    return false;
}
} // namespace

bool BodiesOverlap(int a, int b, const AllSpolygon &bodies, const Tnodes &nodes)
{
    if (a == b)
        return false;
    const SPolygon &A = bodies.at(a), &B = bodies.at(b);
    // Tests only the first node of each body's first part for containment in the other body; a
    // node lying on the other body's vertex does not count.
    if (!A.empty() && !A[0].ring.empty() && pointInBody(pos(nodes, A[0].ring[0]), b, bodies, nodes))
        return true;
    if (!B.empty() && !B[0].ring.empty() && pointInBody(pos(nodes, B[0].ring[0]), a, bodies, nodes))
        return true;
    return false;
}

bool PolygonOverlapsParts(const arofcomplexM &ring, const AllSpolygon &bodies, const Tnodes &nodes)
{
    if (ring.empty())
        return false;
    for (int b = 0; b < int(bodies.size()); ++b)
        for (int q = 0; q < int(bodies[b].size()); ++q) {
            if (b == 0 && q == 0)
                continue;
            const arofintM &r = bodies[b][q].ring;
            // Tests in both directions: the ring's first point against each part, and each part's
            // first node against the ring, skipping the starting ring.
            if (PointInPart(ring[0], r, nodes))
                return true;
            if (!r.empty() && PointInPolygon(pos(nodes, r[0]), ring))
                return true;
        }
    return false;
}

bool PolylineCrossesItself(complex p, const arofcomplexM &q)
{
    // The tested segment runs from q[m-1] to p, so p stands in for q's last point. With 4 points
    // it is checked against q0-q1 and q1-q2, and the second pair always shares q2.
    const int m = int(q.size()) - 1;
    if (m < 1)
        return false;
    for (int k = 0; k <= m - 2; ++k)
        if (SegmentsIntersect(q[m - 1], p, q[k], q[k + 1]))
            return true;
    return false;
}

bool IsSimplePolyline(const arofcomplexM &q)
{
    const int n = int(q.size());
    // Three or fewer points give at most two segments, which are adjacent, so there is nothing to
    // test.
    if (n <= 3)
        return true;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 2; j + 1 < n; ++j)
            if (SegmentsIntersect(q[i], q[i + 1], q[j], q[j + 1]))
                return false;
    return true;
}

void FreeNodeExtents(const Tnodes &nodes, double &minX, double &maxX, double &maxZ)
{
    // These start values are returned unchanged when no node has kind 0.
    minX = 1e30;
    maxX = -1e30;
    maxZ = -1e30;
    for (const PolyNode &n : nodes)
        if (n.kind == 0) {
            minX = std::min(minX, n.x);
            maxX = std::max(maxX, n.x);
            maxZ = std::max(maxZ, n.z);
        }
}

bool BoxFitsNodes(const Tnodes &nodes, double left, double right, double /*top*/, double bottom)
{
    double minX = 1e30, maxX = -1e30, maxZ = -1e30;
    for (const PolyNode &n : nodes) {
        if (n.kind == 0) {
            minX = std::min(minX, n.x);
            maxX = std::max(maxX, n.x);
            maxZ = std::max(maxZ, n.z);
        } else if (n.kind == 1 || n.kind == 5) {
            maxZ = std::max(maxZ, n.z);
        } else if (n.kind == 3) {
            minX = std::min(minX, n.x);
            maxX = std::max(maxX, n.x);
        }
    }
    return minX >= left && maxX <= right && maxZ <= bottom;
}

void MoveNodeOnBox(PolyNode &n, double left, double right, double bottom)
{
    // Pins a node to the box by its kind; kinds 0 and 6 and any other kind stay put.
    switch (n.kind) {
    case 1:
        n.x = left;
        break;
    case 2:
        n.x = left;
        n.z = bottom;
        break;
    case 3:
        n.z = bottom;
        break;
    case 4:
        n.x = right;
        n.z = bottom;
        break;
    case 5:
        n.x = right;
        break;
    default:
        break;
    }
}

void MoveBoxCorners(Tnodes &nodes, double left, double right, double bottom)
{
    for (PolyNode &n : nodes)
        MoveNodeOnBox(n, left, right, bottom);
}

namespace
{
bool movable(const PolyNode &n)
{
    // A node is movable only when it is free (kind 0) and not Fixed.
    return !n.Fixed && n.kind == 0;
}
void collectNodes(bool movableOnly, const arofintM &ring, const Tnodes &nodes, arofintM &out,
                  bool &allMovable)
{
    for (std::int32_t i : ring) {
        // allMovable is cleared by any unmovable node in the ring, even when movableOnly skips
        // that node.
        if (!movable(nodes.at(i)))
            allMovable = false;
        // Appends each node at most once, in first-seen order across all rings passed in.
        if (contains(out, i) || (movableOnly && !movable(nodes[i])))
            continue;
        out.push_back(i);
    }
}
} // namespace

arofintM NodesOfBody(bool movableOnly, int body, const AllSpolygon &bodies, const Tnodes &nodes,
                     bool &allMovable)
{
    arofintM out;
    allMovable = true;
    for (const Polygon &q : bodies.at(body))
        collectNodes(movableOnly, q.ring, nodes, out, allMovable);
    return out;
}

arofintM NodesOfPart(bool movableOnly, int body, int part, const AllSpolygon &bodies, const Tnodes &nodes,
                     bool &allMovable)
{
    arofintM out;
    allMovable = true;
    collectNodes(movableOnly, bodies.at(body).at(part).ring, nodes, out, allMovable);
    return out;
}

namespace
{
std::int32_t shapeId(const Polygon &q)
{
    // Reads the part's id from aaa[0] as an int or a rounded double; any other content gives -1.
    if (const auto *v = std::get_if<std::int32_t>(&q.aaa[0]))
        return *v;
    if (const auto *d = std::get_if<double>(&q.aaa[0]))
        return RoundToInt(*d);
    return -1;
}
} // namespace

PartList PartsHoldingNodes(const arofintM &nodeList, int body, const AllSpolygon &bodies,
                           const Tnodes & /*nodes*/)
{
    PartList out;
    const SPolygon &b = bodies.at(body);
    for (int q = 0; q < int(b.size()); ++q) {
        const bool uses = std::any_of(nodeList.begin(), nodeList.end(),
                                      [&](std::int32_t n) { return contains(b[q].ring, n); });
        // Parts are deduplicated by shape id, so later parts with an id already listed, -1
        // included, are dropped. The three vectors stay parallel, one entry per part kept.
        if (!uses || contains(out.shapeIds, shapeId(b[q])))
            continue;
        out.shapeIds.push_back(shapeId(b[q]));
        out.bodies.push_back(body);
        out.parts.push_back(q);
    }
    return out;
}

PartList PartsOfBody(int body, const AllSpolygon &bodies)
{
    PartList out;
    for (int q = 0; q < int(bodies.at(body).size()); ++q) {
        out.shapeIds.push_back(shapeId(bodies[body][q]));
        out.bodies.push_back(body);
        out.parts.push_back(q);
    }
    return out;
}

PartList PartEntry(int body, int part, const AllSpolygon &bodies)
{
    PartList out;
    out.shapeIds.push_back(shapeId(bodies.at(body).at(part)));
    out.bodies.push_back(body);
    out.parts.push_back(part);
    return out;
}

double AngleBetween(complex u, complex v)
{
    // Returns the unsigned angle in degrees, from 0 to 180; (1,0) against (0,1) gives 90, and a
    // zero-length vector gives 180.
    double c = (u.re * v.re + u.im * v.im) / (std::hypot(u.re, u.im) * std::hypot(v.re, v.im));
    if (!(c >= -1.0)) // also NaN from a zero-length vector
        c = -1.0;
    if (c > 1.0)
        c = 1.0;
    return std::fabs(std::acos(c)) * 180.0 / M_PI;
}

int IndexOrAppend(arofintM &list, std::int32_t value)
{
    int p;
    // Returns the first existing position when the value is present; otherwise appends and returns
    // the new last index.
    if (IndexInList(value, list, p))
        return p;
    list.push_back(value);
    return int(list.size()) - 1;
}

int NextInRing(int position, const arofintM &ring, std::int32_t &value)
{
    const int n = int(ring.size());
    // Wraps around: position 3 in a ring of 4 returns 0, and PrevInRing from 0 returns 3.
    const int p = (position + 1) % n;
    value = ring.at(p);
    return p;
}

int PrevInRing(int position, const arofintM &ring, std::int32_t &value)
{
    const int n = int(ring.size());
    const int p = (position - 1 + n) % n;
    value = ring.at(p);
    return p;
}

bool IndexInList(std::int32_t value, const arofintM &list, int &position)
{
    auto it = std::find(list.begin(), list.end(), value);
    // Position is -1 when the value is absent; otherwise it is the first occurrence.
    position = it == list.end() ? -1 : int(it - list.begin());
    return it != list.end();
}

PolyNode CopyNodeFields(const PolyNode &node)
{
    // Carries over only x, z, Fixed, nodeClass and kind; any other PolyNode field keeps its
    // default.
    PolyNode n;
    n.x = node.x;
    n.z = node.z;
    n.Fixed = node.Fixed;
    n.nodeClass = node.nodeClass;
    n.kind = node.kind;
    return n;
}

Tnodes CopyNodes(const Tnodes &nodes)
{
    Tnodes out;
    out.reserve(nodes.size());
    for (const PolyNode &n : nodes)
        out.push_back(CopyNodeFields(n));
    return out;
}

lines CopyLines(const lines &ls)
{
    lines out;
    for (const line &l : ls) {
        line c;
        // Copies points, values, name and style into a fresh line.
        c.points = l.points;
        c.values = l.values;
        c.name = l.name;
        c.style = l.style;
        out.push_back(std::move(c));
    }
    return out;
}

Polygon CopyPart(const Polygon &part)
{
    return part;
}
SPolygon CopyBody(const SPolygon &body)
{
    return body;
}
AllSpolygon CopyBodies(const AllSpolygon &bodies)
{
    return bodies;
}

void RemoveNodeIndex(int node, Tnodes &nodes, AllSpolygon &bodies)
{
    // Every index above node shifts down by one; entries equal to node are left as they are, so
    // every ring reference to node must be removed before this call.
    nodes.erase(nodes.begin() + node);
    for (SPolygon &b : bodies)
        for (Polygon &q : b)
            for (std::int32_t &i : q.ring)
                if (i > node)
                    --i;
}

} // namespace geology

// The edit operations of the polygon model. A refusal may leave the arrays half-changed; the
// caller keeps a copy taken before the operation and restores it.
#include "geology/Polygons.h"

#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace geology
{

namespace
{
// Reads node i as a point: x goes into re and z into im, which is how every geometric test in this
// file sees a node.
complex pos(const Tnodes &nodes, int i)
{
    const PolyNode &n = nodes.at(i);
    return {n.x, n.z};
}
// Linear search; the lists here are rings or short node lists, so no ordering or hashing is
// assumed.
bool contains(const arofintM &list, std::int32_t v)
{
    return std::find(list.begin(), list.end(), v) != list.end();
}
// Only x and z are set, and every other field keeps its default. The return value is the new
// node's index, always the last one, so a ring can refer to it at once.
int appendNode(Tnodes &nodes, double x, double z)
{
    PolyNode n;
    n.x = x;
    n.z = z;
    nodes.push_back(n);
    return int(nodes.size()) - 1;
}
// Stops at the first body j for which BodiesOverlap reports an overlap with body.
bool overlapsAnyBody(int body, const AllSpolygon &bodies, const Tnodes &nodes)
{
    for (int j = 0; j < int(bodies.size()); ++j)
        if (BodiesOverlap(body, j, bodies, nodes))
            return true;
    return false;
}
// Whether p lies on the segment a-b, ends excluded.
bool onSegmentInside(complex p, complex a, complex b)
{
    // cross is the signed parallelogram area of a-b and a-p. It is tested against len2 so that the
    // collinearity tolerance scales with the segment's squared length rather than being absolute.
    const double cross = (b.re - a.re) * (p.im - a.im) - (b.im - a.im) * (p.re - a.re);
    const double len2 = (b.re - a.re) * (b.re - a.re) + (b.im - a.im) * (b.im - a.im);
    // A zero-length segment never contains anything.
    if (len2 <= 0 || std::fabs(cross) > 1e-12 * len2)
        return false;
    // t is p's projection parameter along a-b, 0 at a and 1 at b. For a=(0,0), b=(2,0), p=(1,0):
    // cross 0, len2 4, t 0.5, so true; p=(2,0) gives t=1 and is excluded as an end.
    const double t = ((p.re - a.re) * (b.re - a.re) + (p.im - a.im) * (b.im - a.im)) / len2;
    return t > 1e-12 && t < 1 - 1e-12;
}
// Whether the first n nodes of the ring run over themselves: two edges without a common node
// cross or touch, or an edge folds back along the next one.
bool ringRunsOverItself(const arofintM &r, int n, const Tnodes &nodes)
{
    // Only the first n entries are read, so anything stored past the live run is ignored; indices
    // wrap modulo n.
    for (int i = 0; i < n; ++i) {
        const int a = r[i], b = r[(i + 1) % n];
        const complex pa = pos(nodes, a), pb = pos(nodes, b);
        // c is the node after b, so edges a-b and b-c are the two edges meeting at b.
        const int c = r[(i + 2) % n];
        // c lying strictly inside a-b means edge b-c doubles back over a-b.
        if (n >= 3 && c != a && onSegmentInside(pos(nodes, c), pa, pb))
            return true; // the next edge comes back along this one
        // The opposite fold: a lies strictly inside b-c.
        if (n >= 3 && c != a && onSegmentInside(pa, pb, pos(nodes, c)))
            return true;
        for (int j = i + 2; j < n; ++j) {
            const int u = r[j], v = r[(j + 1) % n];
            if (u == a || u == b || v == a || v == b)
                continue;
            const complex pu = pos(nodes, u), pv = pos(nodes, v);
            // A proper crossing counts, and so does an end of one edge resting on the inside of
            // the other.
            if (SegmentsIntersect(pa, pb, pu, pv) || onSegmentInside(pu, pa, pb) ||
                onSegmentInside(pv, pa, pb) || onSegmentInside(pa, pu, pv) || onSegmentInside(pb, pu, pv))
                return true;
        }
    }
    return false;
}
// Start of the back half of the starting ring (the position where its first entry recurs).
int backHalfStart(const arofintM &r)
{
    // For r={5,7,9,5,2} this returns 3. If the first entry never recurs it returns r.size(), so
    // the back half is empty.
    for (std::size_t i = 1; i < r.size(); ++i)
        if (r[i] == r[0])
            return int(i);
    return int(r.size());
}
} // namespace

// ring is taken by value, so NormalizeRing does not alter the caller's points. Fewer than three
// points is refused.
bool AddPolygon(arofcomplexM ring, AllSpolygon &bodies, Tnodes &nodes)
{
    if (ring.size() < 3)
        return false;
    NormalizeRing(ring);
    if (PolygonOverlapsParts(ring, bodies, nodes))
        return false;
    Polygon part;
    // Every point gets a fresh node, even one that coincides with an existing node, so the new
    // body shares no node with any other body.
    for (const complex &p : ring)
        part.ring.push_back(appendNode(nodes, p.re, p.im));
    part.aaa = DefaultPolyProps;
    // The new body holds this single part and goes to the end of bodies.
    bodies.push_back({part});
    return true;
}

// Judges only the newest point of the drawn polyline q and the segment leading to it, so it is
// meant to run once per added point. An empty q passes.
bool CheckPolylineStep(const arofcomplexM &q, const AllSpolygon &bodies, const Tnodes &nodes, bool closing)
{
    if (q.empty())
        return true;
    const int m = int(q.size()) - 1;
    if (PointInOtherBodies(q[m], -1, bodies, nodes))
        return false;
    // With two points there is just one segment, and there is no earlier path for it to cross.
    if (q.size() == 2)
        return !SegmentCrossesOtherBodies(q[0], q[1], -1, nodes, bodies);
    if (q.size() > 2) {
        if (SegmentCrossesOtherBodies(q[m - 1], q[m], -1, nodes, bodies) || PolylineCrossesItself(q[m], q))
            return false;
        // closing means the ring is about to be closed, so the edge from the last point back to
        // q[0] must also keep out of other bodies.
        if (closing && SegmentCrossesOtherBodies(q[0], q[m], -1, nodes, bodies))
            return false;
        // The closing edge must not cross the ring's own edges (those it does not touch).
        if (closing)
            for (int k = 1; k + 1 < m; ++k)
                if (SegmentsIntersect(q[m], q[0], q[k], q[k + 1]))
                    return false;
    }
    return true;
}

// q is the drawn path: q[0] stands at node a and q.back() at node b, and only the points between
// them become new nodes. The new part is closed by walking the body's outline from a back to b.
bool AddSubPolygon(int a, int b, int body, bool flip, Tnodes &nodes, AllSpolygon &bodies, arofcomplexM q)
{
    if (q.size() < 2 || body < 0 || body >= int(bodies.size()))
        return false;
    arofintM visited;
    // A reversed path of more than two points is turned round together with a and b, so the walk
    // always starts from a consistent side. flip then reverses that choice once more.
    if (RingIsReversed(q) && q.size() > 2) {
        std::swap(a, b);
        std::reverse(q.begin(), q.end());
    }
    if (flip) {
        std::swap(a, b);
        std::reverse(q.begin(), q.end());
    }
    // Walk the body's outline from a to b, always turning by the smallest angle.
    arofintM path;
    int c = a;
    // At c=a, u points from a toward q[1], the first drawn step, so the smallest turn from the
    // drawn line selects the outline branch that hugs the new path.
    complex prev = q[1];
    // A walk that never reaches b would run forever: no outline has more steps than live edges.
    int edgeCount = 0;
    // edgeCount sums the live lengths of all parts and bounds the walk. Without it, a walk that
    // never reaches b would loop for ever.
    for (int p = 0; p < int(bodies[body].size()); ++p)
        edgeCount += LiveLength(bodies, body, p);
    for (int step = 0;; ++step) {
        if (step > edgeCount)
            return false;
        // Candidates are the successors of c in every part's live ring. Nodes of class 2 or higher
        // and nodes in visited are never stepped onto. A duplicate is dropped only when it repeats
        // the last candidate.
        arofintM candidates;
        for (int p = 0; p < int(bodies[body].size()); ++p) {
            const arofintM &r = bodies[body][p].ring;
            const int n = LiveLength(bodies, body, p);
            for (int i = 0; i < n; ++i) {
                if (r[i] != c)
                    continue;
                const std::int32_t s = r[(i + 1) % n];
                if (nodes.at(s).nodeClass < 2 && !contains(visited, s) &&
                    (candidates.empty() || candidates.back() != s))
                    candidates.push_back(s);
            }
        }
        if (candidates.empty())
            return false;
        const complex pc = pos(nodes, c);
        const complex u{prev.re - pc.re, prev.im - pc.im};
        int chosen = candidates[0];
        double bestAngle = 1e300;
        for (std::int32_t s : candidates) {
            const complex ps = pos(nodes, s);
            // The candidate with the smallest angle from u wins; on a tie the earlier candidate
            // stays.
            const double ang = AngleBetween(u, {ps.re - pc.re, ps.im - pc.im});
            if (ang < bestAngle) {
                bestAngle = ang;
                chosen = s;
            }
        }
        // prev becomes the node just left, so on the next step u points back along the edge just
        // taken.
        prev = pc;
        // Only choices made at a fork are remembered, so a branching node cannot be taken twice.
        // Nodes passed on a plain chain stay free.
        if (candidates.size() >= 2)
            visited.push_back(chosen);
        // b closes the walk and is not stored in path, because the ring adds b itself.
        if (chosen == b)
            break;
        path.push_back(chosen);
        c = chosen;
    }
    // The ring is a, the new nodes, b, then path in reverse back toward a. A q of four points adds
    // two new nodes.
    Polygon part;
    part.ring.push_back(a);
    for (std::size_t k = 1; k + 1 < q.size(); ++k)
        part.ring.push_back(appendNode(nodes, q[k].re, q[k].im));
    part.ring.push_back(b);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        part.ring.push_back(*it);
    // The ring's orientation is set afterwards by PartIsReversed, whichever way it was assembled.
    if (PartIsReversed(part.ring, nodes))
        std::reverse(part.ring.begin(), part.ring.end());
    part.aaa = DefaultPolyProps;
    // The part is stored before the overlap and size checks. A refusal therefore leaves it in
    // place for the caller's backup to undo.
    bodies[body].push_back(part);
    if (overlapsAnyBody(body, bodies, nodes))
        return false;
    // Fewer than three distinct nodes cannot enclose an area.
    if (std::set<std::int32_t>(part.ring.begin(), part.ring.end()).size() < 3)
        return false;
    RecomputeBodyClasses(body, bodies, nodes);
    return true;
}

// Runs AddSubPolygon, then sets the kind of every node on the new part, reused ones included, from
// its place relative to the box left/right/top/bottom through NodeKindAt.
bool AddSubPolygonWithKinds(int a, int b, int body, bool flip, Tnodes &nodes, AllSpolygon &bodies,
                            const arofcomplexM &q, double left, double right, double top, double bottom)
{
    if (!AddSubPolygon(a, b, body, flip, nodes, bodies, q))
        return false;
    for (std::int32_t n : bodies[body].back().ring)
        nodes.at(n).kind = NodeKindAt(n, bodies, nodes, left, right, top, bottom);
    return true;
}

// Splits the part that holds both a and b along the chord a-b into two parts. removedShape returns
// the split part's aaa[0] when it holds an int32, and -1 otherwise.
bool DividePart(int a, int b, int body, Tnodes &nodes, AllSpolygon &bodies, std::int32_t &removedShape)
{
    const complex pa = pos(nodes, a), pb = pos(nodes, b);
    const complex mid{(pa.re + pb.re) / 2.0, (pa.im + pb.im) / 2.0};
    SPolygon &parts = bodies.at(body);
    int found = -1;
    // The chosen part has exactly two ring entries equal to a or b, and the chord's midpoint lies
    // inside it. The first such part wins.
    for (int p = 0; p < int(parts.size()) && found < 0; ++p) {
        const arofintM &r = parts[p].ring;
        const auto hits = std::count_if(r.begin(), r.end(), [&](std::int32_t v) { return v == a || v == b; });
        if (hits == 2 && PointInPart(mid, r, nodes))
            found = p;
    }
    if (found < 0)
        return false;
    // old is a copy because parts is changed below.
    const Polygon old = parts[found];
    removedShape = -1;
    if (const auto *v = std::get_if<std::int32_t>(&old.aaa[0]))
        removedShape = *v;
    const arofintM &r = old.ring;
    const int n = int(r.size());
    // An a-b that is already an edge, the closing edge included, is refused; there would be
    // nothing to cut.
    for (int i = 0; i < n; ++i) {
        const int u = r[i], v = r[(i + 1) % n];
        if ((u == a && v == b) || (u == b && v == a))
            return false;
    }
    if (SegmentCrossesPartEdges(a, b, body, found, nodes, bodies))
        return false;
    if (!PointInPart(mid, r, nodes))
        return false;
    // p is the first position of either end. From there, first runs forward to the other end, and
    // second runs on from that end back to the start. Ring {1,2,3,4,5} with a=2, b=4 gives {2,3,4}
    // and {4,5,1,2}.
    int p = 0;
    while (r[p] != a && r[p] != b)
        ++p;
    Polygon first, second;
    first.aaa = second.aaa = old.aaa;
    // Both halves inherit old's properties, but their aaa[0] is reset to -1.
    first.aaa[0] = second.aaa[0] = std::int32_t(-1);
    int i = p;
    first.ring.push_back(r[i]);
    do {
        i = (i + 1) % n;
        first.ring.push_back(r[i]);
    } while (r[i] != a && r[i] != b);
    second.ring.push_back(r[i]);
    do {
        i = (i + 1) % n;
        second.ring.push_back(r[i]);
    } while (r[i] != a && r[i] != b);
    // Appending before erasing keeps index found pointing at the old part.
    parts.push_back(first);
    parts.push_back(second);
    parts.erase(parts.begin() + found);
    RecomputeBodyClasses(body, bodies, nodes);
    return true;
}

// Refused when point lies within 1e-4 of either end. Otherwise point is moved onto a-b by
// ProjectOntoEdge with kx and kz, and a new node is made there.
bool AddNodeOnEdge(int a, int b, int body, double kx, double kz, Tnodes &nodes, AllSpolygon &bodies,
                   complex point)
{
    const complex pa = pos(nodes, a), pb = pos(nodes, b);
    if (std::hypot(point.re - pa.re, point.im - pa.im) < 1e-4 ||
        std::hypot(point.re - pb.re, point.im - pb.im) < 1e-4)
        return false;
    ProjectOntoEdge(point, kx, kz, pa, pb);
    const int nn = appendNode(nodes, point.re, point.im);
    SPolygon &parts = bodies.at(body);
    // In every part the node goes after the first a-b edge, in either direction, within the live
    // run. A part without that edge is left unchanged.
    for (int p = 0; p < int(parts.size()); ++p) {
        arofintM &r = parts[p].ring;
        const int n = LiveLength(bodies, body, p);
        for (int i = 0; i < n; ++i) {
            const int u = r[i], v = r[(i + 1) % n];
            if ((u == a && v == b) || (u == b && v == a)) {
                // The closing edge gets the node at the end of the live run.
                r.insert(r.begin() + i + 1, nn);
                break;
            }
        }
    }
    RecomputeBodyClasses(body, bodies, nodes);
    return true;
}

// Merges node a into node b; a disappears and b takes its place in the rings.
bool CoupleNodes(int a, int b, int bodyA, Tnodes &nodes, AllSpolygon &bodies, int bodyB)
{
    if (a == b)
        return false;
    int result;
    // Across bodies, nodes of class 2 are refused. bodyA's rings are relabelled to b, and then all
    // parts of one body are appended to the other.
    if (bodyA != bodyB) {
        if (nodes.at(a).nodeClass == 2 || nodes.at(b).nodeClass == 2)
            return false;
        for (Polygon &q : bodies.at(bodyA))
            std::replace(q.ring.begin(), q.ring.end(), a, b);
        RemoveNodeIndex(a, nodes, bodies);
        // Body 0 is always the one kept, so the other body's parts are moved into it.
        if (bodyA == 0)
            std::swap(bodyA, bodyB);
        SPolygon moved = bodies[bodyA];
        for (Polygon &q : moved)
            bodies[bodyB].push_back(q);
        bodies.erase(bodies.begin() + bodyA);
        // result corrects for the erase: with bodyA=2 and bodyB=5, the kept body moves from index
        // 5 to 4.
        result = bodyB > bodyA ? bodyB - 1 : bodyB;
    } else {
        // Replaces one a at a time. When a neighbour of the replaced entry is already b, that edge
        // has collapsed, the entry is erased, and the scan restarts because the ring has changed.
        // For {b,a,c}, a becomes b, is erased, and leaves {b,c}, which the check below refuses.
        bool again = true;
        while (again) {
            again = false;
            for (Polygon &q : bodies.at(bodyA)) {
                arofintM &r = q.ring;
                for (int i = 0; i < int(r.size()) && !again; ++i) {
                    if (r[i] != a)
                        continue;
                    r[i] = b;
                    const int n = int(r.size());
                    if (r[(i + n - 1) % n] == b || r[(i + 1) % n] == b) {
                        r.erase(r.begin() + i);
                        again = true;
                    }
                }
                if (again)
                    break;
            }
        }
        RemoveNodeIndex(a, nodes, bodies);
        result = bodyA;
        // Collapsed edges may leave a ring too short to be a part.
        for (const Polygon &q : bodies[bodyA])
            if (q.ring.size() < 3)
                return false;
    }
    RecomputeBodyClasses(result, bodies, nodes);
    return true;
}

// Nodes of class 0 are refused. The first occurrence of node in the body's live runs keeps it.
// Each later occurrence gets a copy of the node, with kind 0, so the parts stop sharing it.
bool UncoupleNode(int node, int body, AllSpolygon &bodies, Tnodes &nodes)
{
    if (nodes.at(node).nodeClass == 0)
        return false;
    bool first = true;
    SPolygon &parts = bodies.at(body);
    for (int p = 0; p < int(parts.size()); ++p) {
        const int n = LiveLength(bodies, body, p);
        for (int i = 0; i < n; ++i) {
            if (parts[p].ring[i] != node)
                continue;
            if (first) {
                first = false;
                continue;
            }
            PolyNode copy = CopyNodeFields(nodes[node]);
            copy.kind = 0;
            nodes.push_back(copy);
            parts[p].ring[i] = int(nodes.size()) - 1;
        }
    }
    // After detaching, parts no longer joined by a node move into bodies of their own.
    SplitBodyComponents(body, bodies, nodes);
    CleanStartingRing(bodies, nodes);
    return true;
}

bool DeleteNode(int node, int body, AllSpolygon &bodies, Tnodes &nodes)
{
    // The class is read before the node goes, because the checks below depend on it.
    const int c = nodes.at(node).nodeClass;
    SPolygon &parts = bodies.at(body);
    // Each pass erases one occurrence from the whole ring, not only the live run. As soon as any
    // ring drops below three entries the deletion is refused.
    for (;;) {
        bool found = false;
        for (Polygon &q : parts) {
            auto it = std::find(q.ring.begin(), q.ring.end(), node);
            if (it == q.ring.end())
                continue;
            q.ring.erase(it);
            if (q.ring.size() < 3)
                return false;
            found = true;
            break;
        }
        if (!found)
            break;
    }
    RemoveNodeIndex(node, nodes, bodies);
    bool refused = false;
    // Part 0 of body 0 is not checked. For class 2, each remaining edge is tested against the
    // body's own edges; for other classes, against other bodies and the body's outline.
    for (int p = 0; p < int(parts.size()) && !refused; ++p) {
        if (body == 0 && p == 0)
            continue;
        const arofintM &r = parts[p].ring;
        const int n = int(r.size());
        for (int i = 0; i < n && !refused; ++i) {
            const int u = r[i], v = r[(i + 1) % n];
            if (c == 2)
                refused = SegmentCrossesBodyEdges(u, v, body, nodes, bodies);
            else
                refused = SegmentCrossesOtherBodies(pos(nodes, u), pos(nodes, v), body, nodes, bodies) ||
                          SegmentCrossesBodyOutline(pos(nodes, u), pos(nodes, v), body, nodes, bodies);
        }
    }
    if (refused)
        return false;
    if (c != 2 && overlapsAnyBody(body, bodies, nodes))
        return false;
    SplitBodyComponents(body, bodies, nodes);
    return true;
}

// ring is copied because the part is erased below; distinct holds its nodes once each.
bool DeletePart(int part, int body, AllSpolygon &bodies, Tnodes &nodes)
{
    SPolygon &parts = bodies.at(body);
    const arofintM ring = parts.at(part).ring;
    arofintM distinct;
    for (std::int32_t n : ring)
        if (!contains(distinct, n))
            distinct.push_back(n);
    arofintM alone;
    // A node found in the live run of only one part is found only in this part, so it is deleted
    // with it.
    for (std::int32_t n : distinct) {
        int count = 0;
        for (int p = 0; p < int(parts.size()); ++p) {
            const int len = LiveLength(bodies, body, p);
            if (std::find(parts[p].ring.begin(), parts[p].ring.begin() + len, n) !=
                parts[p].ring.begin() + len)
                ++count;
        }
        if (count == 1)
            alone.push_back(n);
    }
    parts.erase(parts.begin() + part);
    // Nodes are removed from the highest index down.
    std::sort(alone.begin(), alone.end(), std::greater<>());
    for (std::int32_t n : alone)
        RemoveNodeIndex(n, nodes, bodies);
    // Bodies left without parts are dropped from bodies.
    bodies.erase(std::remove_if(bodies.begin(), bodies.end(), [](const SPolygon &b) { return b.empty(); }),
                 bodies.end());
    SplitBodyComponents(body, bodies, nodes);
    CleanStartingRing(bodies, nodes);
    return true;
}

// For each node of the part with class above 0 that also lies in another part's live run, a copy
// of the node takes over the part's last occurrence of it, searched from the ring's end. The part
// then no longer shares that node.
bool UncouplePart(int part, int body, AllSpolygon &bodies, Tnodes &nodes)
{
    SPolygon &parts = bodies.at(body);
    const arofintM ring = parts.at(part).ring;
    for (std::int32_t n : ring) {
        if (nodes.at(n).nodeClass <= 0)
            continue;
        bool elsewhere = false;
        for (int p = 0; p < int(parts.size()) && !elsewhere; ++p) {
            if (p == part)
                continue;
            const int len = LiveLength(bodies, body, p);
            elsewhere = std::find(parts[p].ring.begin(), parts[p].ring.begin() + len, n) !=
                        parts[p].ring.begin() + len;
        }
        if (!elsewhere)
            continue;
        nodes.push_back(CopyNodeFields(nodes[n]));
        arofintM &r = parts[part].ring;
        for (int i = int(r.size()) - 1; i >= 0; --i)
            if (r[i] == n) {
                r[i] = int(nodes.size()) - 1;
                break;
            }
    }
    SplitBodyComponents(body, bodies, nodes);
    CleanStartingRing(bodies, nodes);
    return true;
}

// mode 0 tests each edge against the body's own edges as well. mode 1 tests only edges that
// IsOuterEdge accepts. Only edges touching a moved node are examined.
bool ValidateMovedNodes(const arofintM &moved, int body, int mode, const AllSpolygon &bodies,
                        const Tnodes &nodes)
{
    const SPolygon &parts = bodies.at(body);
    for (int p = 0; p < int(parts.size()); ++p) {
        // Every part except the starting ring must keep its orientation, so a move that turns a
        // part inside out is refused.
        if (body == 0 && p == 0)
            continue;
        if (PartIsReversed(parts[p].ring, nodes))
            return false;
    }
    for (const Polygon &q : parts) {
        const arofintM &r = q.ring;
        const int n = int(r.size());
        for (int i = 0; i < n; ++i) {
            const int u = r[i], v = r[(i + 1) % n];
            if (mode == 1 && !IsOuterEdge(u, v, nodes))
                continue;
            if (!contains(moved, u) && !contains(moved, v))
                continue;
            if (mode == 0 && SegmentCrossesBodyEdges(u, v, body, nodes, bodies))
                return false;
            if (SegmentCrossesOtherBodies(pos(nodes, u), pos(nodes, v), body, nodes, bodies))
                return false;
        }
    }
    // No outline with a moved node may run over itself.
    for (int p = 0; p < int(parts.size()); ++p) {
        if (body == 0 && p == 0)
            continue;
        const arofintM &r = parts[p].ring;
        if (std::any_of(r.begin(), r.end(), [&](std::int32_t v) { return contains(moved, v); }) &&
            ringRunsOverItself(r, LiveLength(bodies, body, p), nodes))
            return false;
    }
    return !overlapsAnyBody(body, bodies, nodes);
}

// f is the highest node index in the back half of the starting ring. Nodes at or below it are
// refused and keep x and z as given. Otherwise x is clamped to [left, right] and z is kept at or
// above bottom before the kind is checked.
bool ConstrainFrameNode(int node, const arofcomplexM &relief, bool hasRelief, const Tnodes &nodes,
                        const AllSpolygon &bodies, double &z, double &x, double left, double right,
                        double top, double bottom)
{
    const arofintM &r = bodies.at(0).at(0).ring;
    int f = -1;
    for (int i = backHalfStart(r); i < int(r.size()); ++i)
        f = std::max(f, int(r[i]));
    if (node <= f)
        return false;
    x = std::clamp(x, left, right);
    z = std::min(z, bottom);
    // Kind 1 goes to left, 3 to bottom, 5 to right, and 6 to the relief's z at x, or to top
    // without relief. With left 0, right 100 and x=120, kind 5 gives 100. Other kinds return false
    // but keep the clamping.
    switch (nodes.at(node).kind) {
    case 1:
        x = left;
        return true;
    case 3:
        z = bottom;
        return true;
    case 5:
        x = right;
        return true;
    case 6:
        z = hasRelief ? InterpolateInPairs(relief, x) : top;
        return true;
    default:
        return false;
    }
}

// Only a kind 6 node with a relief present is handled; otherwise nothing changes.
void RethreadRelief(int node, bool hasRelief, AllSpolygon &bodies, const Tnodes &nodes)
{
    if (!hasRelief || nodes.at(node).kind != 6)
        return;
    arofintM &start = bodies.at(0).at(0).ring;
    const int n = int(start.size());
    // The top boundary from left to right: from node 3 forward to the next node 0, reversed.
    int p3 = -1;
    for (int i = 0; i < n; ++i)
        if (start[i] == 3) {
            p3 = i;
            break;
        }
    if (p3 < 0)
        return;
    arofintM top;
    int p0 = p3;
    // For start {0,1,2,3,8,9}: p3=3, top collects 3, 8, 9, stops at 0, and becomes {0,9,8,3}. top
    // is used only for membership tests.
    for (int k = 0; k < n; ++k) {
        const int i = (p3 + k) % n;
        if (start[i] == 0) {
            p0 = i;
            break;
        }
        top.push_back(start[i]);
    }
    top.push_back(0);
    std::reverse(top.begin(), top.end());
    // Sort the run from node 3 to node 0 by decreasing x.
    if (p0 > p3) {
        bool swapped = true;
        while (swapped) {
            swapped = false;
            for (int i = p3; i < p0; ++i)
                if (nodes.at(start[i]).x < nodes.at(start[i + 1]).x) {
                    std::swap(start[i], start[i + 1]);
                    swapped = true;
                }
        }
    }
    // For every other part of body 0 that holds node, dir follows the neighbour that lies on top,
    // and end reaches the last consecutive top node that way.
    for (int p = 1; p < int(bodies[0].size()); ++p) {
        arofintM &r = bodies[0][p].ring;
        const int m = int(r.size());
        const auto it = std::find(r.begin(), r.end(), node);
        if (it == r.end())
            continue;
        const int s = int(it - r.begin());
        int dir;
        if (contains(top, r[(s + m - 1) % m]))
            dir = -1;
        else if (contains(top, r[(s + 1) % m]))
            dir = 1;
        else
            continue;
        int end = s;
        for (int k = 1; k < m; ++k) {
            const int j = ((s + dir * k) % m + m) % m;
            if (!contains(top, r[j]))
                break;
            end = j;
        }
        // out runs from Z forward round to A, so it keeps the whole ring except the run's inner
        // nodes. If x at A is below x at Z, the top nodes strictly between them are appended, in
        // top's order.
        const int A = dir > 0 ? s : end;
        const int Z = dir > 0 ? end : s;
        arofintM out;
        for (int k = 0;; ++k) {
            const int j = (Z + k) % m;
            out.push_back(r[j]);
            if (j == A)
                break;
        }
        const double xa = nodes.at(r[A]).x, xz = nodes.at(r[Z]).x;
        if (xa < xz)
            for (std::int32_t t : top)
                if (nodes.at(t).x > xa && nodes.at(t).x < xz)
                    out.push_back(t);
        r = out;
    }
}

// Groups the body's parts by shared nodes with a stack-based flood fill. The group holding part 0
// stays at index body, and every other group becomes a new body at the end. A body index out of
// range does nothing.
void SplitBodyComponents(int body, AllSpolygon &bodies, Tnodes &nodes)
{
    if (body < 0 || body >= int(bodies.size()))
        return;
    const int count = int(bodies[body].size());
    std::vector<int> label(count, -1);
    int next = 0;
    for (int p = 0; p < count; ++p) {
        if (label[p] >= 0)
            continue;
        label[p] = next;
        std::vector<int> stack{p};
        while (!stack.empty()) {
            const int cur = stack.back();
            stack.pop_back();
            for (int q = 0; q < count; ++q)
                if (label[q] < 0 && PartsShareNode(cur, q, body, bodies)) {
                    label[q] = next;
                    stack.push_back(q);
                }
        }
        ++next;
    }
    const int firstNew = int(bodies.size());
    // For parts 0, 1 and 2 where 0 and 2 share a node, body keeps {0,2} and {1} is appended as a
    // new body.
    for (int k = 1; k < next; ++k) {
        SPolygon b;
        for (int p = 0; p < count; ++p)
            if (label[p] == k)
                b.push_back(bodies[body][p]);
        bodies.push_back(b);
    }
    SPolygon keep;
    for (int p = 0; p < count; ++p)
        if (label[p] == 0)
            keep.push_back(bodies[body][p]);
    bodies[body] = keep;
    RecomputeBodyClasses(body, bodies, nodes);
    for (int b = firstNew; b < int(bodies.size()); ++b)
        RecomputeBodyClasses(b, bodies, nodes);
}

// Repeatedly deletes a front-half node of the starting ring that is neither in the back half nor
// in any other part of body 0. r is read afresh on each pass because DeleteNode rewrites the ring.
// It stops when no such node is left or body 0 is empty.
void CleanStartingRing(AllSpolygon &bodies, Tnodes &nodes)
{
    for (;;) {
        if (bodies.empty() || bodies[0].empty())
            return;
        const arofintM &r = bodies[0][0].ring;
        const int front = backHalfStart(r);
        int victim = -1;
        for (int i = 0; i < front && victim < 0; ++i) {
            const int n = r[i];
            if (std::find(r.begin() + front, r.end(), n) != r.end())
                continue;
            bool used = false;
            for (int p = 1; p < int(bodies[0].size()) && !used; ++p)
                used = contains(bodies[0][p].ring, n);
            if (!used)
                victim = n;
        }
        if (victim < 0)
            return;
        DeleteNode(victim, 0, bodies, nodes);
    }
}

} // namespace geology

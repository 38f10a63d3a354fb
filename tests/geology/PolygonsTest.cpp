// Predicates and topology operations of the shared-node polygon model.
#include "geology/Polygons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace geology;

namespace
{
// A flat box 0..100 x 0..50 (starting body only) with the default properties in place.
struct Model {
    Tnodes nodes;
    AllSpolygon bodies;
    Model()
    {
        DefaultPolyProps = BuiltInPolyProps();
        BuildStartingBody({}, false, 0, 100, 0, 50, nodes, bodies);
    }
    // A square polygon as its own body; returns the body index.
    int square(double x0, double z0, double x1, double z1)
    {
        EXPECT_TRUE(AddPolygon({{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}, bodies, nodes));
        return int(bodies.size()) - 1;
    }
    int nodeAt(double x, double z) const
    {
        for (int i = 0; i < int(nodes.size()); ++i)
            if (nodes[i].x == x && nodes[i].z == z)
                return i;
        return -1;
    }
    // Every ring index valid, and no ring (but the starting one) reversed.
    void checkInvariants() const
    {
        for (int b = 0; b < int(bodies.size()); ++b)
            for (int p = 0; p < int(bodies[b].size()); ++p) {
                for (std::int32_t i : bodies[b][p].ring) {
                    ASSERT_TRUE(i >= 0 && i < int(nodes.size()));
                }
                if (b != 0 || p != 0) {
                    EXPECT_FALSE(PartIsReversed(bodies[b][p].ring, nodes)) << b << "/" << p;
                }
            }
    }
};

double signedArea(const arofintM &ring, const Tnodes &nodes)
{
    double s = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const PolyNode &a = nodes[ring[i]], &b = nodes[ring[(i + 1) % ring.size()]];
        s += a.x * b.z - b.x * a.z;
    }
    return s / 2;
}
} // namespace

TEST(PolygonPredicates, SegmentsIntersectCases)
{
    struct Case {
        complex a, b, c, d;
        bool crosses;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},   // proper crossing
        {{0, 0}, {10, 10}, {10, 10}, {20, 0}, false}, // shared end point
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false},    // collinear overlap
        {{0, 0}, {10, 0}, {5, 1}, {5, 10}, false},    // apart
        {{0, 0}, {10, 0}, {5, -1}, {5, 1}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SegmentsIntersect(c.a, c.b, c.c, c.d), c.crosses) << c.c.re << "," << c.c.im;
}

TEST(PolygonPredicates, PointInPolygonAndOrientation)
{
    const arofcomplexM sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PointInPolygon({5, 5}, sq));
    EXPECT_FALSE(PointInPolygon({0, 0}, sq)); // on a vertex: outside
    EXPECT_FALSE(PointInPolygon({15, 5}, sq));
    arofcomplexM rev(sq.rbegin(), sq.rend());
    EXPECT_NE(RingIsReversed(sq), RingIsReversed(rev));
    // Fewer than three distinct points count as reversed and get turned.
    arofcomplexM two{{0, 0}, {1, 1}};
    EXPECT_TRUE(RingIsReversed(two));
    NormalizeRing(two);
    EXPECT_EQ(two[0].re, 1);
}

TEST(PolygonPredicates, StartingBodyWithRelief)
{
    Tnodes nodes;
    AllSpolygon bodies;
    // Relief points outside the box still shape it; only inner ones become nodes.
    const arofcomplexM relief{{-10, 2}, {30, 4}, {70, 6}, {120, 0}};
    const int n = BuildStartingBody(relief, true, 0, 100, 0, 50, nodes, bodies);
    ASSERT_EQ(n, 6);
    EXPECT_DOUBLE_EQ(nodes[0].z, 2.5); // relief at x = 0
    EXPECT_EQ(nodes[4].x, 70);         // right to left
    EXPECT_EQ(nodes[5].x, 30);
    const arofintM expected{0, 1, 2, 3, 4, 5, 0, 5, 4, 3, 2, 1};
    EXPECT_EQ(bodies[0][0].ring, expected);
    EXPECT_EQ(LiveLength(bodies, 0, 0), 6);
    std::vector<int> kinds;
    for (const PolyNode &p : nodes)
        kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 4, 5, 6, 6}));
    // Nothing lies inside the doubled ring, and a segment inside the box crosses no outline.
    int b, p;
    FindPartAtPoint({50, 25}, bodies, nodes, b, p);
    EXPECT_EQ(b, -1);
    EXPECT_FALSE(PointInPolygon({50, 25}, RingPoints(bodies[0][0].ring, nodes)));
    EXPECT_FALSE(SegmentCrossesOtherBodies({10, 20}, {90, 30}, -1, nodes, bodies));
    EXPECT_TRUE(SegmentCrossesOtherBodies({10, 20}, {90, 60}, -1, nodes, bodies));
    // Kinds by position.
    nodes.push_back({0, 50});
    EXPECT_EQ(NodeKindAt(6, bodies, nodes, 0, 100, 0, 50), 2);
    nodes.push_back({100, 10});
    EXPECT_EQ(NodeKindAt(7, bodies, nodes, 0, 100, 0, 50), 5);
    nodes.push_back({40, 50});
    EXPECT_EQ(NodeKindAt(8, bodies, nodes, 0, 100, 0, 50), 3);
    nodes.push_back({40, 4.5}); // on the top line but no outline node
    EXPECT_EQ(NodeKindAt(9, bodies, nodes, 0, 100, 0, 50), 0);
}

TEST(PolygonPredicates, NearestNodeAndDistances)
{
    Tnodes nodes(3);
    nodes[0] = {0, 0};
    nodes[1] = {10, 0};
    nodes[1].kind = 1;
    nodes[2] = {10, 0}; // same place as node 1, free
    double md, pd;
    EXPECT_EQ(NearestNode({9, 0}, nodes, md, pd), 2);
    nodes[2].kind = 3; // a frame node does not displace an earlier one at equal distance
    EXPECT_EQ(NearestNode({9, 0}, nodes, md, pd), 1);
    EXPECT_DOUBLE_EQ(pd, 1.0);
    // Beside the segment: perpendicular distance; beyond its end: twice the end distance.
    EXPECT_NEAR(SegmentPixelDistance({5, 3}, {0, 0}, {10, 0}), 3.0, 1e-9);
    EXPECT_NEAR(SegmentPixelDistance({13, 4}, {0, 0}, {10, 0}), 10.0, 1e-9);
}

TEST(PolygonTopology, AddPolygonStoresOneOrientationAndRefusesOverlap)
{
    Model m;
    ASSERT_TRUE(AddPolygon({{10, 10}, {20, 10}, {20, 20}, {10, 20}}, m.bodies, m.nodes));
    ASSERT_TRUE(AddPolygon({{30, 10}, {30, 20}, {40, 20}, {40, 10}}, m.bodies, m.nodes));
    EXPECT_GT(signedArea(m.bodies[1][0].ring, m.nodes) * signedArea(m.bodies[2][0].ring, m.nodes), 0);
    m.checkInvariants();
    const auto before = m.nodes.size();
    // Around an existing polygon, and starting inside one: refused.
    EXPECT_FALSE(AddPolygon({{5, 5}, {25, 5}, {25, 25}, {5, 25}}, m.bodies, m.nodes));
    EXPECT_FALSE(AddPolygon({{15, 15}, {60, 15}, {60, 30}}, m.bodies, m.nodes));
    EXPECT_FALSE(AddPolygon({{1, 1}, {2, 2}}, m.bodies, m.nodes));
    EXPECT_EQ(m.nodes.size(), before);
    EXPECT_EQ(m.bodies.size(), 3u);
    EXPECT_EQ(std::get<std::int32_t>(m.bodies[1][0].aaa[8]), 3);
}

TEST(PolygonTopology, PolylineStepChecks)
{
    Model m;
    m.square(10, 10, 20, 20);
    EXPECT_FALSE(CheckPolylineStep({{5, 5}, {15, 15}}, m.bodies, m.nodes, false));  // ends inside
    EXPECT_FALSE(CheckPolylineStep({{5, 15}, {25, 15}}, m.bodies, m.nodes, false)); // crosses an edge
    EXPECT_TRUE(CheckPolylineStep({{5, 5}, {30, 5}, {30, 30}}, m.bodies, m.nodes, false));
    EXPECT_FALSE(CheckPolylineStep({{5, 5}, {30, 5}, {30, 30}}, m.bodies, m.nodes, true)); // closing crosses
    EXPECT_FALSE(CheckPolylineStep({{30, 5}, {40, 5}, {40, 8}, {35, 2}}, m.bodies, m.nodes, false));
    // The closing edge across the ring's own edge (x = 60), clear of every body.
    EXPECT_TRUE(CheckPolylineStep({{50, 30}, {60, 30}, {60, 40}, {70, 35}}, m.bodies, m.nodes, false));
    EXPECT_FALSE(CheckPolylineStep({{50, 30}, {60, 30}, {60, 40}, {70, 35}}, m.bodies, m.nodes, true));
    EXPECT_TRUE(CheckPolylineStep({{50, 30}, {60, 30}, {60, 40}, {50, 40}}, m.bodies, m.nodes, true));
    EXPECT_TRUE(IsSimplePolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_FALSE(IsSimplePolyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}}));
}

TEST(PolygonTopology, DivideSharesChordAndAddNodeEntersBothRings)
{
    Model m;
    const int b = m.square(10, 10, 30, 30);
    // Put nodes in the middle of the top and bottom edges, then divide along them.
    const int a0 = m.nodeAt(10, 10), a1 = m.nodeAt(30, 10), c0 = m.nodeAt(30, 30), c1 = m.nodeAt(10, 30);
    ASSERT_TRUE(AddNodeOnEdge(a0, a1, b, 1, 1, m.nodes, m.bodies, {20, 10.3}));
    const int top = int(m.nodes.size()) - 1;
    EXPECT_DOUBLE_EQ(m.nodes[top].z, 10.0); // projected onto the edge
    ASSERT_TRUE(AddNodeOnEdge(c0, c1, b, 1, 1, m.nodes, m.bodies, {20, 30}));
    const int bottom = int(m.nodes.size()) - 1;
    EXPECT_FALSE(AddNodeOnEdge(c0, c1, b, 1, 1, m.nodes, m.bodies, {30, 30.00001})); // at an end node
    std::int32_t removed = 99;
    EXPECT_FALSE(DividePart(a0, top, b, m.nodes, m.bodies, removed)); // neighbours
    ASSERT_TRUE(DividePart(top, bottom, b, m.nodes, m.bodies, removed));
    EXPECT_EQ(removed, -1);
    ASSERT_EQ(m.bodies[b].size(), 2u);
    for (const Polygon &p : m.bodies[b]) {
        EXPECT_EQ(p.ring.size(), 4u);
        EXPECT_TRUE(std::count(p.ring.begin(), p.ring.end(), top) &&
                    std::count(p.ring.begin(), p.ring.end(), bottom));
    }
    EXPECT_NEAR(signedArea(m.bodies[b][0].ring, m.nodes) + signedArea(m.bodies[b][1].ring, m.nodes),
                signedArea({a0, a1, c0, c1}, m.nodes), 1e-9);
    EXPECT_EQ(m.nodes[top].nodeClass, 1);
    EXPECT_EQ(m.nodes[a0].nodeClass, 0);
    // A node on the shared chord goes into both rings and is interior.
    ASSERT_TRUE(AddNodeOnEdge(top, bottom, b, 1, 1, m.nodes, m.bodies, {20, 20}));
    const int mid = int(m.nodes.size()) - 1;
    for (const Polygon &p : m.bodies[b])
        EXPECT_EQ(std::count(p.ring.begin(), p.ring.end(), mid), 1);
    EXPECT_EQ(m.nodes[mid].nodeClass, 2);
    m.checkInvariants();
    // Moving the shared node moves both parts; a move across the outline is refused.
    m.nodes[mid].x = 25;
    EXPECT_TRUE(ValidateMovedNodes({mid}, b, 0, m.bodies, m.nodes));
    m.nodes[mid].x = 40;
    EXPECT_FALSE(ValidateMovedNodes({mid}, b, 0, m.bodies, m.nodes));
}

TEST(PolygonTopology, AddNodeOnStartingRingChangesFrontHalfOnly)
{
    Model m;
    const arofintM backBefore(m.bodies[0][0].ring.begin() + 4, m.bodies[0][0].ring.end());
    ASSERT_TRUE(AddNodeOnEdge(1, 2, 0, 1, 1, m.nodes, m.bodies, {40, 50}));
    const arofintM &r = m.bodies[0][0].ring;
    EXPECT_EQ(r, (arofintM{0, 1, 4, 2, 3, 0, 3, 2, 1}));
    EXPECT_EQ(arofintM(r.begin() + 5, r.end()), backBefore);
    EXPECT_EQ(LiveLength(m.bodies, 0, 0), 5);
    // Outline nodes the box was built with never follow the frame; added ones do.
    double x = 45, z = 60;
    EXPECT_FALSE(ConstrainFrameNode(1, {}, false, m.nodes, m.bodies, z, x, 0, 100, 0, 50));
    EXPECT_FALSE(ConstrainFrameNode(3, {}, false, m.nodes, m.bodies, z, x, 0, 100, 0, 50));
    m.nodes[4].kind = 3;
    EXPECT_TRUE(ConstrainFrameNode(4, {}, false, m.nodes, m.bodies, z, x, 0, 100, 0, 50));
    EXPECT_EQ(z, 50);
    EXPECT_EQ(x, 45);
}

TEST(PolygonTopology, DeletePartRemovesBodyOrSplitsIt)
{
    Model m;
    const int b = m.square(10, 10, 20, 20);
    const auto nodesBefore = m.nodes.size();
    ASSERT_TRUE(DeletePart(0, b, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies.size(), 1u);
    EXPECT_EQ(m.nodes.size(), nodesBefore - 4);

    // Three squares in a row sharing edges; deleting the middle one leaves two bodies.
    Model r;
    const int body = r.square(10, 10, 40, 20);
    std::int32_t removed;
    const int n0 = r.nodeAt(10, 10), n1 = r.nodeAt(40, 10), n2 = r.nodeAt(40, 20), n3 = r.nodeAt(10, 20);
    ASSERT_TRUE(AddNodeOnEdge(n0, n1, body, 1, 1, r.nodes, r.bodies, {20, 10}));
    const int t1 = int(r.nodes.size()) - 1;
    ASSERT_TRUE(AddNodeOnEdge(t1, n1, body, 1, 1, r.nodes, r.bodies, {30, 10}));
    const int t2 = int(r.nodes.size()) - 1;
    ASSERT_TRUE(AddNodeOnEdge(n2, n3, body, 1, 1, r.nodes, r.bodies, {30, 20}));
    const int b2 = int(r.nodes.size()) - 1;
    ASSERT_TRUE(AddNodeOnEdge(b2, n3, body, 1, 1, r.nodes, r.bodies, {20, 20}));
    const int b1 = int(r.nodes.size()) - 1;
    ASSERT_TRUE(DividePart(t1, b1, body, r.nodes, r.bodies, removed));
    // The right-hand piece holds t2 and b2.
    int right = -1;
    for (int p = 0; p < int(r.bodies[body].size()); ++p)
        if (std::count(r.bodies[body][p].ring.begin(), r.bodies[body][p].ring.end(), t2))
            right = p;
    ASSERT_TRUE(DividePart(t2, b2, body, r.nodes, r.bodies, removed));
    ASSERT_EQ(r.bodies[body].size(), 3u);
    (void)right;
    int middle = -1;
    for (int p = 0; p < 3; ++p) {
        double cx = 0;
        for (std::int32_t i : r.bodies[body][p].ring)
            cx += r.nodes[i].x / r.bodies[body][p].ring.size();
        if (cx > 20 && cx < 30)
            middle = p;
    }
    ASSERT_GE(middle, 0);
    ASSERT_TRUE(DeletePart(middle, body, r.bodies, r.nodes));
    EXPECT_EQ(r.bodies.size(), 3u); // starting body and two pieces
    EXPECT_EQ(r.nodes.size(), 12u); // no node was used by the middle part alone
    for (int k = 1; k < 3; ++k)
        for (std::int32_t i : r.bodies[k][0].ring)
            EXPECT_EQ(r.nodes[i].nodeClass, 0);
    r.checkInvariants();
}

TEST(PolygonTopology, CoupleNodesAcrossBodiesAndWithinARing)
{
    Model m;
    const int b = m.square(10, 10, 20, 20);
    // Couple a polygon corner with a box corner: the starting body survives.
    m.nodes[m.nodeAt(10, 10)].x = 0;
    m.nodes[m.nodeAt(0, 10)].z = 0;
    const int a = m.nodeAt(0, 0) == 0 ? 4 : -1; // the moved square corner now sits on node 0
    ASSERT_EQ(a, 4);
    ASSERT_TRUE(CoupleNodes(4, 0, b, m.nodes, m.bodies, 0));
    EXPECT_EQ(m.bodies.size(), 1u);
    ASSERT_EQ(m.bodies[0].size(), 2u);
    EXPECT_EQ(m.bodies[0][1].ring[0], 0);
    EXPECT_EQ(m.nodes.size(), 7u);
    EXPECT_EQ(m.nodes[0].nodeClass, 1);

    // Two neighbours of one ring: the collapsed edge disappears.
    Model s;
    const int body = s.square(10, 10, 20, 20);
    const int p = s.nodeAt(10, 10), q = s.nodeAt(20, 10);
    ASSERT_TRUE(CoupleNodes(p, q, body, s.nodes, s.bodies, body));
    EXPECT_EQ(s.bodies[body][0].ring.size(), 3u);
    const arofintM tri = s.bodies[body][0].ring;
    EXPECT_FALSE(CoupleNodes(tri[0], tri[1], body, s.nodes, s.bodies, body)); // would leave two entries
    EXPECT_FALSE(CoupleNodes(q - 1, q - 1, body, s.nodes, s.bodies, body));
}

TEST(PolygonTopology, DeleteNodeAndUncoupling)
{
    Model m;
    const int b = m.square(10, 10, 20, 20);
    ASSERT_TRUE(DeleteNode(m.nodeAt(10, 10), b, m.bodies, m.nodes));
    EXPECT_EQ(m.bodies[b][0].ring.size(), 3u);
    EXPECT_FALSE(DeleteNode(m.bodies[b][0].ring[0], b, m.bodies, m.nodes)); // would leave two entries

    // Two parts sharing an edge: uncoupling one part keeps kinds, a single node gets kind 0.
    Model u;
    const int body = u.square(10, 10, 30, 20);
    const int n0 = u.nodeAt(10, 10), n1 = u.nodeAt(30, 10), n2 = u.nodeAt(30, 20), n3 = u.nodeAt(10, 20);
    ASSERT_TRUE(AddNodeOnEdge(n0, n1, body, 1, 1, u.nodes, u.bodies, {20, 10}));
    const int t = int(u.nodes.size()) - 1;
    ASSERT_TRUE(AddNodeOnEdge(n2, n3, body, 1, 1, u.nodes, u.bodies, {20, 20}));
    const int d = int(u.nodes.size()) - 1;
    std::int32_t removed;
    ASSERT_TRUE(DividePart(t, d, body, u.nodes, u.bodies, removed));
    u.nodes[t].kind = 6;
    Model v = u;
    ASSERT_TRUE(UncouplePart(1, body, u.bodies, u.nodes));
    EXPECT_EQ(u.bodies.size(), 3u);
    EXPECT_EQ(u.nodes.size(), 12u);
    EXPECT_EQ(u.nodes.back().kind, 6);
    EXPECT_EQ(u.nodes[t].nodeClass, 0);
    u.checkInvariants();

    EXPECT_FALSE(UncoupleNode(v.nodeAt(10, 10), body, v.bodies, v.nodes)); // not shared
    ASSERT_TRUE(UncoupleNode(t, body, v.bodies, v.nodes));
    EXPECT_EQ(v.nodes.back().kind, 0);
    EXPECT_EQ(v.bodies.size(), 2u); // still joined through the other chord node
}

TEST(PolygonTopology, AddSubPolygonFollowsTheOutline)
{
    Model m;
    const int b = m.square(10, 10, 30, 30);
    const int a0 = m.nodeAt(10, 10), a1 = m.nodeAt(30, 10);
    // Path from the top edge's corners around above the square: the new part lies on top of it.
    for (bool clockwise : {false, true}) {
        Model c = m;
        arofcomplexM q{{10, 10}, {15, 5}, {25, 5}, {30, 10}};
        int from = a0, to = a1;
        if (clockwise) {
            std::reverse(q.begin(), q.end());
            std::swap(from, to);
        }
        ASSERT_TRUE(AddSubPolygon(from, to, b, false, c.nodes, c.bodies, q)) << clockwise;
        ASSERT_EQ(c.bodies[b].size(), 2u);
        const arofintM &r = c.bodies[b][1].ring;
        EXPECT_EQ(r.size(), 4u) << clockwise;
        EXPECT_EQ(std::set<int>(r.begin(), r.end()).count(a0), 1u);
        EXPECT_EQ(c.nodes[a0].nodeClass, 1);
        c.checkInvariants();
    }
}

TEST(PolygonTopology, SplitAndCopies)
{
    Model m;
    m.square(10, 10, 20, 20);
    m.square(30, 10, 40, 20);
    // Put the second body's part into the first: the split gives it back its own body.
    m.bodies[1].push_back(m.bodies[2][0]);
    m.bodies.pop_back();
    SplitBodyComponents(1, m.bodies, m.nodes);
    EXPECT_EQ(m.bodies.size(), 3u);
    EXPECT_EQ(m.bodies[1].size(), 1u);
    const Tnodes copy = CopyNodes(m.nodes);
    m.nodes[5].x = 99;
    EXPECT_NE(copy[5].x, 99);
    bool all;
    EXPECT_EQ(NodesOfBody(true, 0, m.bodies, m.nodes, all).size(), 0u);
    EXPECT_FALSE(all);
    EXPECT_EQ(NodesOfBody(true, 1, m.bodies, m.nodes, all).size(), 4u);
    EXPECT_TRUE(all);
}

TEST(PolygonTopology, ReliefNodesFollowTheTop)
{
    Tnodes nodes;
    AllSpolygon bodies;
    DefaultPolyProps = BuiltInPolyProps();
    const arofcomplexM relief{{0, 0}, {30, 3}, {50, 5}, {70, 4}, {100, 0}};
    BuildStartingBody(relief, true, 0, 100, 0, 50, nodes, bodies);
    ASSERT_EQ(nodes.size(), 7u); // 4 (70), 5 (50), 6 (30)
    // A part under the top between x = 30 and x = 70, holding node 5 on its top edge.
    const arofcomplexM path{{30, 3}, {35, 20}, {65, 20}, {70, 4}};
    bool added = false;
    for (bool flip : {false, true}) {
        Tnodes n = nodes;
        AllSpolygon b = bodies;
        if (AddSubPolygonWithKinds(6, 4, 0, flip, n, b, path, 0, 100, 0, 50) &&
            b[0].back().ring.size() == 5) {
            nodes = n;
            bodies = b;
            added = true;
            break;
        }
    }
    ASSERT_TRUE(added);
    // An added node on the top edge stays on the relief while dragged; built ones are not held.
    ASSERT_TRUE(AddNodeOnEdge(3, 4, 0, 1, 1, nodes, bodies, {85, 1}));
    const int extra = int(nodes.size()) - 1;
    nodes[extra].kind = NodeKindAt(extra, bodies, nodes, 0, 100, 0, 50);
    EXPECT_EQ(nodes[extra].kind, 6);
    double x = 90, z = 30;
    EXPECT_TRUE(ConstrainFrameNode(extra, relief, true, nodes, bodies, z, x, 0, 100, 0, 50));
    EXPECT_DOUBLE_EQ(z, 4 - 4 * 20.0 / 30);
    EXPECT_FALSE(ConstrainFrameNode(5, relief, true, nodes, bodies, z, x, 0, 100, 0, 50));

    // Node 6 dragged past node 5: the part's top edge now runs from 6 to 4 and leaves 5 out.
    nodes[6].x = 60;
    nodes[6].z = 4.5;
    RethreadRelief(6, true, bodies, nodes);
    const arofintM &part = bodies[0].back().ring;
    EXPECT_EQ(std::count(part.begin(), part.end(), 5), 0);
    EXPECT_EQ(part.size(), 4u);
    const arofintM &start = bodies[0][0].ring;
    const int front = LiveLength(bodies, 0, 0);
    const int p3 = int(std::find(start.begin(), start.end(), 3) - start.begin());
    for (int i = p3; i + 1 < front; ++i)
        EXPECT_GT(nodes[start[i]].x, nodes[start[i + 1]].x);
}

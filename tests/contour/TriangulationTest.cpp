#include "contour/Triangulation.h"
#include "contour/FullScanTriangulation.h"
#include "contour/Predicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>

using namespace qelt::contour;

namespace
{

struct PointSet {
    std::vector<double> x{0.0}, z{0.0}; // index 0 unused
    void add(double px, double pz)
    {
        x.push_back(px);
        z.push_back(pz);
    }
    int size() const { return int(x.size()) - 1; }
};

PointSet randomPoints(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PointSet p;
    for (int i = 0; i < n; ++i)
        p.add(u(rng) * 1000.0, u(rng) * 50.0);
    return p;
}

// Soundings along a line, gates spaced logarithmically in time: the pseudo-section shape.
PointSet stationGatePoints(int stations, int gates)
{
    PointSet p;
    for (int s = 0; s < stations; ++s)
        for (int g = 0; g < gates; ++g)
            p.add(100.0 + 25.0 * s, 1e-5 * std::pow(10.0, 3.0 * g / (gates - 1)));
    return p;
}

// Points on the closed convex hull, collinear ones included (monotone chain).
int hullPointCount(const PointSet &p, const std::vector<int> &reps)
{
    std::vector<std::pair<double, double>> q;
    for (int i = 1; i <= p.size(); ++i)
        if (reps[std::size_t(i)] == i)
            q.push_back({p.x[std::size_t(i)], p.z[std::size_t(i)]});
    std::sort(q.begin(), q.end());
    auto cross = [](auto o, auto a, auto b) {
        return orient2d(o.first, o.second, a.first, a.second, b.first, b.second);
    };
    std::vector<std::pair<double, double>> h(2 * q.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], q[i]) < 0)
            --k;
        h[k++] = q[i];
    }
    for (std::size_t i = q.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], q[i - 1]) < 0)
            --k;
        h[k++] = q[i - 1];
    }
    return int(k) - 1;
}

// Every check a Delaunay triangulation of the convex hull must pass.
void expectDelaunay(const PointSet &p)
{
    const DelaunayResult r = DelaunayTriangulate(p.x, p.z);
    int distinct = 0;
    for (int i = 1; i <= p.size(); ++i)
        distinct += r.representative[std::size_t(i)] == i;
    const int h = hullPointCount(p, r.representative);
    ASSERT_EQ(int(r.triangles.size()), 2 * distinct - h - 2);
    for (const auto &t : r.triangles) {
        const double ax = p.x[t[0]], az = p.z[t[0]], bx = p.x[t[1]], bz = p.z[t[1]], cx = p.x[t[2]],
                     cz = p.z[t[2]];
        ASSERT_LT(orient2d(ax, az, bx, bz, cx, cz), 0) << "every triangle turns clockwise";
        for (int i = 1; i <= p.size(); ++i) {
            if (r.representative[std::size_t(i)] != i || i == t[0] || i == t[1] || i == t[2])
                continue;
            // Counter-clockwise order for the predicate.
            ASSERT_LE(incircle(ax, az, cx, cz, bx, bz, p.x[std::size_t(i)], p.z[std::size_t(i)]), 0)
                << "point " << i << " strictly inside a circumcircle";
        }
    }
}

std::multiset<std::vector<double>> trianglesByPosition(const PointSet &p, const DelaunayResult &r)
{
    std::multiset<std::vector<double>> s;
    for (const auto &t : r.triangles) {
        std::vector<std::pair<double, double>> c;
        for (int v : t)
            c.push_back({p.x[std::size_t(v)], p.z[std::size_t(v)]});
        std::sort(c.begin(), c.end());
        s.insert({c[0].first, c[0].second, c[1].first, c[1].second, c[2].first, c[2].second});
    }
    return s;
}

} // namespace

TEST(Predicates, DecideNearlyCollinearPointsExactly)
{
    // Points a few ulps off the line z = x: the sign must follow z - x exactly.
    const double base = 0.5;
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j) {
            const double px = std::nextafter(base, 1.0) + i * std::ldexp(1.0, -53);
            const double pz = std::nextafter(base, 1.0) + j * std::ldexp(1.0, -53);
            const int expected = pz > px ? 1 : (pz < px ? -1 : 0);
            ASSERT_EQ(orient2d(12.0, 12.0, 24.0, 24.0, px, pz), expected) << i << " " << j;
        }
    // Four corners of a rectangle are cocircular; a point just outside is outside.
    EXPECT_EQ(incircle(0, 0, 3, 0, 3, 1e-7, 0, 1e-7), 0);
    EXPECT_EQ(incircle(0, 0, 3, 0, 3, 1e-7, -1e-30, 1e-7), -1);
    EXPECT_EQ(incircle(0, 0, 3, 0, 3, 1e-7, 1.5, 0.5e-7), 1);
}

TEST(Triangulation, RandomAndPseudoSectionPointsAreDelaunay)
{
    for (unsigned seed : {1u, 2u, 3u})
        expectDelaunay(randomPoints(300, seed));
    for (auto [s, g] : {std::pair{20, 12}, std::pair{3, 30}, std::pair{2, 2}})
        expectDelaunay(stationGatePoints(s, g));
    // Nearly degenerate sets: points on a circle, and a lattice shaken by a few ulps.
    PointSet circle;
    for (int i = 0; i < 97; ++i)
        circle.add(500 + 300 * std::cos(2 * M_PI * i / 97), 20 + 300 * std::sin(2 * M_PI * i / 97));
    circle.add(500, 20);
    expectDelaunay(circle);
    PointSet shaken;
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> ulps(-3, 3);
    for (int i = 0; i < 25; ++i)
        for (int k = 0; k < 25; ++k) {
            double x = 1e5 + 0.5 * i, z = 1.0 + 0.25 * k;
            for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1)
                x = std::nextafter(x, u > 0 ? 2e5 : 0.0);
            for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1)
                z = std::nextafter(z, u > 0 ? 10.0 : 0.0);
            shaken.add(x, z);
        }
    expectDelaunay(shaken);
    // The same grid in working coordinates (z rescaled onto the x range, as a build does).
    PointSet grid = stationGatePoints(40, 15);
    std::vector<dVertex3d> v(std::size_t(grid.size()) + 1);
    for (int i = 1; i <= grid.size(); ++i) {
        v[std::size_t(i)].X = grid.x[std::size_t(i)];
        v[std::size_t(i)].Z = std::log10(grid.z[std::size_t(i)]);
    }
    PointSet scaled;
    TriangulationCoordinates(v, grid.size(), false, scaled.x, scaled.z);
    expectDelaunay(scaled);
}

TEST(Triangulation, ShuffledInputGivesTheSameTriangles)
{
    PointSet p = randomPoints(200, 7);
    PointSet g = stationGatePoints(10, 8);
    for (int i = 1; i <= g.size(); ++i)
        p.add(g.x[std::size_t(i)], g.z[std::size_t(i)] * 1e6); // many cocircular quadruples
    std::vector<int> perm(std::size_t(p.size()));
    std::iota(perm.begin(), perm.end(), 1);
    std::mt19937 rng(11);
    std::shuffle(perm.begin(), perm.end(), rng);
    PointSet q;
    for (int i : perm)
        q.add(p.x[std::size_t(i)], p.z[std::size_t(i)]);
    PointSet reversed;
    for (int i = p.size(); i >= 1; --i)
        reversed.add(p.x[std::size_t(i)], p.z[std::size_t(i)]);
    const auto ref = trianglesByPosition(p, DelaunayTriangulate(p.x, p.z));
    EXPECT_EQ(trianglesByPosition(q, DelaunayTriangulate(q.x, q.z)), ref);
    EXPECT_EQ(trianglesByPosition(reversed, DelaunayTriangulate(reversed.x, reversed.z)), ref);
}

TEST(Triangulation, DegenerateInputs)
{
    struct Case {
        const char *name;
        std::vector<std::pair<double, double>> pts;
        int triangles;
    };
    const Case cases[] = {
        {"one row", {{0, 5}, {1, 5}, {2, 5}, {7, 5}}, 0},
        {"one column", {{3, 1}, {3, 2}, {3, 8}}, 0},
        {"diagonal line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0},
        {"two distinct points", {{0, 0}, {1, 1}, {0, 0}, {1, 1}}, 0},
        {"collinear run, then one off it", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 1}}, 3},
        {"square with a doubled corner", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {1, 1}}, 2},
        {"cocircular octagon with centre",
         {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, 0}, {0.6, 0.8}, {-0.6, 0.8}, {0.6, -0.8}, {-0.6, -0.8}},
         8},
    };
    for (const Case &c : cases) {
        PointSet p;
        for (auto [px, pz] : c.pts)
            p.add(px, pz);
        const DelaunayResult r = DelaunayTriangulate(p.x, p.z);
        EXPECT_EQ(int(r.triangles.size()), c.triangles) << c.name;
        if (c.triangles > 0)
            expectDelaunay(p);
    }
    // A point on a circumcircle counts as inside: the later corner of a square takes the
    // diagonal to the first one.
    PointSet square;
    square.add(0, 0);
    square.add(0, 1);
    square.add(1, 0);
    square.add(1, 1);
    for (const auto &t : DelaunayTriangulate(square.x, square.z).triangles)
        EXPECT_TRUE(std::find(t.begin(), t.end(), 1) != t.end() &&
                    std::find(t.begin(), t.end(), 4) != t.end());
    // Duplicates merge into the first point of their position.
    PointSet d;
    d.add(0, 0);
    d.add(2, 0);
    d.add(0, 0);
    d.add(1, 3);
    d.add(2, 0);
    const DelaunayResult r = DelaunayTriangulate(d.x, d.z);
    EXPECT_EQ(r.representative, (std::vector<int>{0, 1, 2, 1, 4, 2}));
    ASSERT_EQ(r.triangles.size(), 1u);
    // One sounding: no extent in x, so z is kept and no NaN appears.
    std::vector<dVertex3d> v(4);
    for (int i = 1; i <= 3; ++i) {
        v[std::size_t(i)].X = 5.0;
        v[std::size_t(i)].Z = i;
    }
    std::vector<double> x, z;
    TriangulationCoordinates(v, 3, false, x, z);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(z[std::size_t(i)], double(i));
}

TEST(Triangulation, NeighbourLinksAreSymmetric)
{
    PointSet p = randomPoints(150, 5);
    const DelaunayResult r = DelaunayTriangulate(p.x, p.z);
    std::vector<ContourTriangle> t(r.triangles.size() + 1);
    for (std::size_t i = 0; i < r.triangles.size(); ++i)
        for (int k = 0; k < 3; ++k)
            t[i + 1].Vertex[k] = r.triangles[i][std::size_t(k)];
    const int count = int(r.triangles.size());
    LinkNeighbours(t, count);
    int outer = 0;
    for (int i = 1; i <= count; ++i)
        for (int k = 0; k < 3; ++k) {
            const int nb = t[std::size_t(i)].Neighbour[k];
            outer += t[std::size_t(i)].Outer[k];
            if (nb == 0) {
                EXPECT_EQ(t[std::size_t(i)].NeighbourEdge[k], 255);
                continue;
            }
            const int e = t[std::size_t(i)].NeighbourEdge[k];
            EXPECT_EQ(t[std::size_t(nb)].Neighbour[e], i);
            EXPECT_EQ(t[std::size_t(nb)].NeighbourEdge[e], k);
            // The shared edge joins the same two vertices, in opposite directions.
            EXPECT_EQ(t[std::size_t(nb)].Vertex[e], t[std::size_t(i)].Vertex[(k + 1) % 3]);
            EXPECT_EQ(t[std::size_t(nb)].Vertex[(e + 1) % 3], t[std::size_t(i)].Vertex[k]);
        }
    EXPECT_EQ(outer, hullPointCount(p, r.representative)); // one outline edge per hull point
}

TEST(Triangulation, PointInOutlineAndSignedArea)
{
    const ::complex tri[3] = {{0, 0}, {4, 0}, {0, 4}};
    EXPECT_TRUE(PointInOutline({1, 1}, tri, 3));
    EXPECT_FALSE(PointInOutline({3, 3}, tri, 3));
    EXPECT_FALSE(PointInOutline({4, 0}, tri, 3)); // a vertex itself is outside
    EXPECT_FALSE(PointInOutline({4 + 1e-11, 1e-11}, tri, 3));
    EXPECT_DOUBLE_EQ(SignedArea(tri[0], tri[1], tri[2]), 8.0);
    EXPECT_DOUBLE_EQ(SignedArea(tri[0], tri[2], tri[1]), -8.0);
}

TEST(Triangulation, NeighbourWalkGivesTheFullScanTriangles)
{
    // Rows and columns of collinear points (survey lines crossing in plan), grids full of
    // cocircular quadruples, duplicates and scattered points: the walk over neighbours must
    // find the very cavities the scan of every open triangle found, triangle for triangle.
    struct Case {
        const char *name;
        PointSet points;
    };
    std::vector<Case> cases;
    {
        PointSet p; // two lines crossing at right angles, as the fence slice sees them
        for (int i = 0; i <= 300; ++i) {
            p.add(1000.0 * i / 300, 500.0);
            p.add(500.0, 1000.0 * i / 300);
        }
        cases.push_back({"plus", p});
    }
    {
        PointSet p; // diagonal lines crossing off the grid, with uneven spacing
        for (int i = 0; i <= 250; ++i) {
            const double t = i / 250.0;
            p.add(1000.0 * t, 1000.0 * t);
            p.add(1000.0 * t * t, 1000.0 - 1000.0 * t * t);
        }
        cases.push_back({"cross", p});
    }
    {
        PointSet p; // several parallel lines and one tie line, some stations shared
        for (int line = 0; line < 5; ++line)
            for (int i = 0; i <= 80; ++i)
                p.add(25.0 * i, 100.0 * line);
        for (int i = 0; i <= 100; ++i)
            p.add(1000.0, 4.0 * i);
        cases.push_back({"lines and tie", p});
    }
    {
        PointSet p; // a regular grid: every cell's corners lie on one circle
        for (int i = 0; i < 30; ++i)
            for (int j = 0; j < 20; ++j)
                p.add(i, j);
        cases.push_back({"grid", p});
    }
    {
        PointSet p; // integer lines at several slopes through shared lattice points
        for (int i = -60; i <= 60; ++i) {
            p.add(i, 2 * i);
            p.add(i, -i);
            p.add(3 * i, 7);
            p.add(-5, i);
        }
        cases.push_back({"lattice lines", p});
    }
    cases.push_back({"random", randomPoints(800, 7)});
    cases.push_back({"pseudo-section", stationGatePoints(40, 20)});
    {
        PointSet p = randomPoints(200, 3); // duplicates and a collinear lead
        for (int i = 0; i < 50; ++i)
            p.add(p.x[std::size_t(1 + i)], p.z[std::size_t(1 + i)]);
        for (int i = 0; i < 20; ++i)
            p.add(-10.0, i);
        cases.push_back({"duplicates", p});
    }
    for (const Case &c : cases) {
        const DelaunayResult expected = reference::FullScanTriangulate(c.points.x, c.points.z);
        const DelaunayResult r = DelaunayTriangulate(c.points.x, c.points.z);
        EXPECT_FALSE(expected.triangles.empty()) << c.name;
        EXPECT_EQ(r.representative, expected.representative) << c.name;
        EXPECT_EQ(r.triangles, expected.triangles) << c.name;
    }
}

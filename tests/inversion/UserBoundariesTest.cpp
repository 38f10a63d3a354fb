#include "inversion/UserBoundaries.h"
#include "inversion/BornEngine.h"
#include "inversion/Pseudo2DInversion.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using namespace qelt;

TEST(UserBoundaryGeometry, SegmentsCross)
{
    struct Case {
        complex a, b, c, d;
        bool cross;
    } cases[] = {
        {{0, 0}, {1, 1}, {0, 1}, {1, 0}, true},   // diagonals of a square
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, false},  // a shared end point
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false},  // collinear and overlapping
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, false}, // beyond the end
        // An end point on the line counts as the upper side (larger z here): touching from
        // below crosses, touching from above does not.
        {{0, 0}, {2, 0}, {1, 0}, {1, -1}, true},
        {{0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
        {{0, 0}, {2, 0}, {1, 0.5}, {1, 1}, false}, // wholly on one side
    };
    for (const Case &c : cases)
        EXPECT_EQ(SegmentsCross(c.a, c.b, c.c, c.d), c.cross) << c.c.re << "," << c.c.im;
    complex p;
    LineIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0}, p);
    EXPECT_DOUBLE_EQ(p.re, 1.0);
    EXPECT_DOUBLE_EQ(p.im, 1.0);
}

// The Born engine's links: the mesh-cell factors are made for them.
using Link = born::BornSmoothingLink;

// Every cell of a cols x rows mesh linked to its eight neighbours with weight 1, in both
// directions; parameter c * rows + r.
std::vector<std::vector<Link>> meshLinks(int cols, int rows)
{
    std::vector<std::vector<Link>> links(std::size_t(cols * rows));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            for (int dc = -1; dc <= 1; ++dc)
                for (int dr = -1; dr <= 1; ++dr) {
                    const int nc = c + dc, nr = r + dr;
                    if ((dc || dr) && nc >= 0 && nc < cols && nr >= 0 && nr < rows)
                        links[std::size_t(c * rows + r)].push_back({c * rows + r, nc * rows + nr, 1, 1.0});
                }
    return links;
}

double weightOf(const std::vector<std::vector<Link>> &links, int from, int to)
{
    for (const Link &l : links[std::size_t(from)])
        if (l.Neighbour == to)
            return l.Weight;
    ADD_FAILURE() << "no link " << from << "->" << to;
    return 0.0;
}

// Three columns of width 10 over rows of depth 10, flat surface.
void applyToMesh(std::vector<std::vector<Link>> &links, int rows, const BoundaryList &b)
{
    const arofdoubleM nodesX{0, 10, 20, 30};
    BuildBoundaryConstraints(
        nodesX, rows, [](int, int r) { return 10.0 * r; }, b, links);
}

TEST(UserBoundaryFactors, BoundaryThroughTheMiddleCutsBothLateralLinksOfItsCell)
{
    // Vertical line through the middle cell of one row: top and bottom crossed at half width.
    auto links = meshLinks(3, 1);
    applyToMesh(links, 1, {{{15, -5}, {15, 15}}});
    EXPECT_NEAR(weightOf(links, 1, 2), 0.0625, 1e-12);
    EXPECT_NEAR(weightOf(links, 1, 0), 0.0625, 1e-12);
    // The neighbours see no crossing (factor 1); the pair takes the smaller factor both ways.
    EXPECT_NEAR(weightOf(links, 2, 1), 0.0625, 1e-12);
    EXPECT_NEAR(weightOf(links, 0, 1), 0.0625, 1e-12);

    // Crossing only the top side a quarter of the width from the right corner.
    links = meshLinks(3, 1);
    applyToMesh(links, 1, {{{17.5, -5}, {17.5, 5}}});
    EXPECT_NEAR(weightOf(links, 1, 2), 0.0625, 1e-4);
    EXPECT_NEAR(weightOf(links, 1, 0), 0.5625, 1e-4);
}

TEST(UserBoundaryFactors, LinksBesideTheBoundaryKeepTheirWeights)
{
    // Two rows; the line crosses only the bottom of the middle lower cell.
    auto links = meshLinks(3, 2);
    applyToMesh(links, 2, {{{15, 12}, {15, 30}}});
    const int upper[] = {0, 2, 4}, lowerMid = 3;
    for (int a : upper)
        for (const Link &l : links[std::size_t(a)])
            if (l.Neighbour % 2 == 0) {
                EXPECT_EQ(l.Weight, 1.0) << a << "->" << l.Neighbour;
            }
    EXPECT_NEAR(weightOf(links, lowerMid, 5), 0.25, 1e-4);
    EXPECT_NEAR(weightOf(links, lowerMid, 1), 0.25, 1e-4);
    EXPECT_EQ(weightOf(links, lowerMid, 2), 1.0); // the cell above: the sides are not crossed

    // A single point, or no boundary at all, changes nothing.
    for (const BoundaryList &none : {BoundaryList{{{15, -5}}}, BoundaryList{}}) {
        auto same = meshLinks(3, 2);
        applyToMesh(same, 2, none);
        for (const auto &list : same)
            for (const Link &l : list)
                EXPECT_EQ(l.Weight, 1.0);
    }
}

TEST(UserBoundaryFactors, DiagonalLinksTakeTheSmallerOfTheirSides)
{
    // A line through the middle cell's top and right sides near its top right corner.
    auto links = meshLinks(3, 2);
    applyToMesh(links, 2, {{{18, -1}, {21, 2}}});
    // Middle upper cell 2: top crossed near G, right crossed near G.
    const double right = weightOf(links, 2, 4);
    const double belowRight = weightOf(links, 2, 5);
    EXPECT_LT(right, 0.1);
    EXPECT_LE(belowRight, right);
    EXPECT_EQ(weightOf(links, 0, 1), 1.0);
}

// Stations at 0, 10, 20 with three layers of 10 m: cells span the midpoints between stations.
Pseudo2DInversion stationsInversion(const arofdoubleM &surface)
{
    Pseudo2DInversion inv;
    const int ns = 3, nl = 3;
    inv.Engine.ActiveProfile.Stations.resize(ns);
    for (int k = 0; k < ns; ++k) {
        em1d::StationData &st = inv.Engine.ActiveProfile.Stations[std::size_t(k)];
        st.Position = 10.0 * k;
        st.SurfaceDepth = surface[std::size_t(k)];
        st.Depths = {0, 10, 20};
        inv.Pseudo2DStationList.push_back(k);
    }
    inv.Pseudo2DLayerCount = nl;
    inv.Pseudo2DKindParamCount = inv.Pseudo2DParamCount = ns * nl;
    inv.BuildSmoothingLinks(1.0, 1);
    return inv;
}

std::map<std::pair<int, int>, double> linkWeights(const Pseudo2DInversion &inv)
{
    std::map<std::pair<int, int>, double> w;
    for (const auto &list : inv.Pseudo2DLinks)
        for (const SmoothingLinkRecord &l : list)
            w[{l.Own, l.Neighbour}] = l.Weight;
    return w;
}

TEST(Pseudo2DBoundaries, CutsTheLateralLinksOfTheStationItCrosses)
{
    Pseudo2DInversion inv = stationsInversion({0, 0, 0});
    const auto before = linkWeights(inv);
    // Down through station 1 (cell from x = 5 to 15), past the bottom of the cell layers.
    inv.UserBoundaries = {{{10, -5}, {10, 30}}};
    inv.CutLinksByBoundaries();
    const auto after = linkWeights(inv);
    // parameter = layer + station * 3
    for (const auto &[key, w] : after) {
        const auto [a, b] = key;
        const int sa = a / 3, sb = b / 3, la = a % 3, lb = b % 3;
        const bool lateralAtStation1 = la == lb && (sa == 1 || sb == 1) && sa != sb && la < 2;
        if (lateralAtStation1) {
            EXPECT_NEAR(w, before.at(key) * 0.0625, 1e-4) << a << "->" << b;
        } else if (la == lb || sa == sb) {
            EXPECT_EQ(w, before.at(key)) << a << "->" << b; // vertical, bottom layer, far pairs
        }
    }

    // Starting inside the lower cell layer: the upper layer's links keep their weights, the
    // lower layer's lateral links at station 1 are cut by its bottom crossing alone.
    Pseudo2DInversion lower = stationsInversion({0, 0, 0});
    lower.UserBoundaries = {{{10, 12}, {10, 30}}};
    lower.CutLinksByBoundaries();
    for (const auto &[key, w] : linkWeights(lower)) {
        const auto [a, b] = key;
        if (a % 3 == 0 && b % 3 == 0) {
            EXPECT_EQ(w, before.at(key)) << a << "->" << b;
        }
    }
    EXPECT_NEAR(linkWeights(lower).at({4, 7}), before.at({4, 7}) * 0.25, 1e-4);
    EXPECT_NEAR(linkWeights(lower).at({1, 4}), before.at({1, 4}) * 0.25, 1e-4);
}

TEST(Pseudo2DBoundaries, CellsFollowTheSurface)
{
    // Surface 0, 4, 8: the cell edges take the mean surface of their two stations.
    Pseudo2DInversion inv = stationsInversion({0, 4, 8});
    const auto cells = inv.StationBoundaryCells();
    ASSERT_EQ(cells.size(), 6u);      // 3 stations x 2 layers with cells
    const BoundaryCell &c = cells[2]; // station 1, layer 0
    EXPECT_DOUBLE_EQ(c.F.re, 5.0);
    EXPECT_DOUBLE_EQ(c.F.im, 2.0);
    EXPECT_DOUBLE_EQ(c.G.im, 6.0);
    EXPECT_DOUBLE_EQ(c.H.im, 16.0);
    EXPECT_EQ(c.Below, 1 + 3);
    EXPECT_EQ(c.Above, -1);
    EXPECT_EQ(cells[3].Below, -1); // layer 1 has no cell below: the bottom layer
}

} // namespace

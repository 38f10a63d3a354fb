/*
 * Checks how a 2D model becomes a fence line and its mesh. LineFromModelKeys converts units,
 * chooses parameter grids and builds the plan line and relief. PrepareLineData and
 * BuildLineGeometry lay the section along the plan line as nodes and cells, and ComputeExtents
 * sizes the scene. Nodes and cells are stored column by column with the row index fastest, so node
 * c*4 + r and cell c*3 + r address column c, row r of the fixture. The polyline, polygon and
 * segment helpers are checked on small hand-made shapes, and oversized grids are checked to be
 * refused.
 */
#include "fence3d/FenceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// A 4-column, 3-row model: X nodes 0..400, Z nodes 0, 10, 30, 60; values 100 except column 1.
FenceModelKeys model(const char *units = "m")
{
    // Five X nodes and four Z nodes give 20 mesh nodes and 12 cells, and the topography is given
    // per X node.
    FenceModelKeys k;
    k.Units = units;
    k.Names = {"rho"};
    k.XGrid = {0, 100, 200, 300, 400};
    k.ZGrid = {0, 10, 30, 60};
    k.TopoGrid = {0, -5, -10, -5, 0};
    k.Values = {ararofdoubleM(4, arofdoubleM{100, 100, 100})};
    k.Values[0][1] = {10, 10, 10};
    return k;
}

FenceScene sceneWith(const FenceLine &line)
{
    FenceScene s;
    // Two empty lines come first so the model line sits at index 2, and every call below passes 2.
    s.Lines.resize(2);
    s.Lines.push_back(line);
    return s;
}

} // namespace

TEST(FenceModel, UnitsAndParameters)
{
    // XGrid[1] = 100 becomes 100000 for km and stays 100 for m and ft. With the kilometre flag it
    // becomes 0.1 from m and 100 from km, and the geographic coordinates scale by the same factor.
    const struct {
        const char *units;
        bool km;
        double x1;
    } units[] = {
        {"km", false, 100000}, {"m", false, 100}, {"ft", false, 100}, {"m", true, 0.1}, {"km", true, 100}};
    for (const auto &u : units) {
        FenceModelKeys k = model(u.units);
        k.GeoCoord = {{1, 2}, {3, 4}};
        FenceLine line;
        ASSERT_TRUE(LineFromModelKeys(k, "/m.mod2d", u.km, line));
        EXPECT_DOUBLE_EQ(line.XNodes[1], u.x1) << u.units << u.km;
        EXPECT_DOUBLE_EQ(line.PlanLine[1].re, 3 * u.x1 / 100) << u.units << u.km;
    }

    const struct {
        arofstrM names;
        // The first name must be rho. A second name of eta, with nothing after it, adds a second
        // grid; any other second name, or a third name, keeps one.
        int grids; // -1: refused
    } params[] = {{{"eta", "rho"}, -1},
                  {{"rho", "eta"}, 2},
                  {{"rho"}, 1},
                  {{"rho", "sigma"}, 1},
                  {{"rho", "eta", "x"}, 1}};
    for (const auto &p : params) {
        FenceModelKeys k = model();
        k.Names = p.names;
        k.Values.resize(p.names.size(), k.Values[0]);
        FenceLine line;
        // A refused model must leave the line as it was, which the untouched file name shows.
        line.FileName = "unchanged";
        const bool ok = LineFromModelKeys(k, "/m.mod2d", false, line);
        EXPECT_EQ(ok, p.grids > 0) << p.names.size();
        if (ok)
            EXPECT_EQ(int(line.ParamGrids.size()), p.grids);
        else
            EXPECT_EQ(line.FileName, "unchanged");
    }
}

TEST(FenceModel, DefaultPlanLineAndReliefWithRepeatedX)
{
    FenceModelKeys k = model();
    k.XGrid = {0, 100, 100, 300, 400};
    // x = 100 now carries -5 and then -10, and only the first pair is kept, giving four relief
    // points. The shift of 2 turns -5 into -3 and lifts the highest ground, 0, to a TopoMax of 2.
    k.TopoShift = 2;
    FenceLine line;
    ASSERT_TRUE(LineFromModelKeys(k, "/a/m.mod2d", false, line));
    // With no geographic coordinates, the plan line runs from 0 to the last X node along the real
    // axis.
    ASSERT_EQ(line.PlanLine.size(), 2u);
    EXPECT_EQ(line.PlanLine[0].re, 0.0);
    EXPECT_EQ(line.PlanLine[1].re, 400.0);
    EXPECT_EQ(line.PlanLine[1].im, 0.0);
    ASSERT_EQ(line.Relief.size(), 4u);
    EXPECT_EQ(line.Relief[1].im, -3.0); // the first pair at x = 100 stays
    EXPECT_EQ(line.TopoMax, 2.0);
    EXPECT_TRUE(line.Visible);
    EXPECT_EQ(line.FileName, "/a/m.mod2d");
}

TEST(FenceMesh, SectionStretchedAlongThePlanLineAndExtents)
{
    FenceModelKeys k = model();
    k.XGrid = {0, 125, 250, 375, 500};
    // The 500 m section is laid along a 1000 m plan line on the Y axis, so node column c lands at
    // Y = 250 c and X stays 0.
    k.GeoCoord = {{0, 0}, {0, 1000}};
    FenceLine line;
    ASSERT_TRUE(LineFromModelKeys(k, "", false, line));
    FenceScene s = sceneWith(line);
    PrepareLineData(s, 2);
    BuildLineGeometry(s, 2);
    const FenceLine &l = s.Lines[2];
    ASSERT_EQ(l.Points.size(), 20u);
    ASSERT_EQ(l.Cells.size(), 12u);
    for (int c = 0; c < 5; ++c) {
        EXPECT_DOUBLE_EQ(l.Points[std::size_t(c * 4)].X, 0.0);
        EXPECT_DOUBLE_EQ(l.Points[std::size_t(c * 4 + 3)].Y, 250.0 * c);
    }
    EXPECT_EQ(l.HighParameter, 0);
    EXPECT_DOUBLE_EQ(l.Corners[2].Y, 1000.0);
    // Corner 2 is the far end at the bottom, the same as node 19.
    EXPECT_DOUBLE_EQ(l.Corners[2].Z, l.Points[19].Z);
    // Node values: the mean of the (up to) four cells around the node, on logarithms.
    EXPECT_NEAR(l.Points[4 + 1].Value, std::sqrt(10.0 * 100.0), 1e-9);
    // Node 5 (column 1, row 1) touches two cells of 100 and two of 10. The mean of logarithms
    // gives 10^1.5 = sqrt(1000), and with the log scale off the plain mean is (100+100+10+10)/4 =
    // 55.
    s.ParamLogScale = {false};
    BuildLineGeometry(s, 2);
    EXPECT_NEAR(s.Lines[2].Points[4 + 1].Value, 55.0, 1e-9);

    // The line lies on X = 0, yet the X extents come out at -100 and 100, while Y spans the plan
    // line exactly.
    ComputeExtents(s);
    EXPECT_DOUBLE_EQ(s.MinX, -100.0);
    EXPECT_DOUBLE_EQ(s.MaxX, 100.0);
    EXPECT_DOUBLE_EQ(s.MinY, 0.0);
    EXPECT_DOUBLE_EQ(s.MaxY, 1000.0);
}

TEST(FenceMesh, Draping)
{
    // With TopoC 0, each node sits at its own ground plus its Z depth. With TopoC 1, the bottom
    // row is flat at TopoMax plus the deepest depth, 60.
    for (double drape : {0.0, 1.0}) {
        FenceModelKeys k = model();
        k.TopoC = drape;
        FenceLine line;
        ASSERT_TRUE(LineFromModelKeys(k, "", false, line));
        FenceScene s = sceneWith(line);
        BuildLineGeometry(s, 2);
        const FenceLine &l = s.Lines[2];
        for (int c = 0; c < 5; ++c) {
            const double ground = l.TopoAtNodes[std::size_t(c)];
            if (drape == 1.0)
                EXPECT_DOUBLE_EQ(l.Points[std::size_t(c * 4 + 3)].Z, l.TopoMax + 60.0) << c;
            else
                for (int r = 0; r < 4; ++r)
                    EXPECT_DOUBLE_EQ(l.Points[std::size_t(c * 4 + r)].Z, ground + k.ZGrid[std::size_t(r)]);
        }
    }
}

TEST(FenceMesh, CutToTheModelOutline)
{
    FenceModelKeys k = model();
    // Flat ground keeps each cell box at the ZGrid depths, so the cut points can be checked
    // against them.
    k.TopoGrid = {0, 0, 0, 0, 0};
    // Three vertices: ignored.
    k.Cutting = {{-10, 10}, {410, 10}, {200, -100}};
    FenceLine line;
    ASSERT_TRUE(LineFromModelKeys(k, "", false, line));
    FenceScene s = sceneWith(line);
    BuildLineGeometry(s, 2);
    EXPECT_EQ(std::count(s.Lines[2].CellVisible.begin(), s.Lines[2].CellVisible.end(), true), 12);
    EXPECT_EQ(s.Lines[2].Points.size(), 20u);

    // A trapezoid outline (x, minus vertical): wide at the top, down to 25 m in the middle.
    s.Lines[2].CutPolygon = {{-10, 10}, {410, 10}, {250, -25}, {150, -25}};
    // The outline's second coordinate is minus the depth, so it spans depths -10 to 25. The bottom
    // row, 30 to 60, falls wholly outside and its four cells are hidden, while cells crossing the
    // slanted sides are cut and gain new points numbered from 20.
    BuildLineGeometry(s, 2);
    const FenceLine &l = s.Lines[2];
    EXPECT_GT(l.Points.size(), 20u);
    int hidden = 0, cut = 0;
    for (std::size_t cell = 0; cell < l.Cells.size(); ++cell) {
        if (!l.CellVisible[cell]) {
            ++hidden;
            continue;
        }
        const std::size_t n = l.Cells[cell].size();
        EXPECT_GE(n, 3u);
        EXPECT_LE(n, 8u);
        // Cells still made of four original nodes were not cut; any other visible cell may have
        // from 3 to 8 vertices.
        if (n == 4 && std::all_of(l.Cells[cell].begin(), l.Cells[cell].end(), [](int j) { return j < 20; }))
            continue;
        ++cut;
        // New points lie on the cell's edges: inside its box.
        const std::size_t c = cell / 3, r = cell % 3;
        for (int j : l.Cells[cell]) {
            const Point3d &p = l.Points[std::size_t(j)];
            EXPECT_GE(p.X, k.XGrid[c] - 1e-9);
            EXPECT_LE(p.X, k.XGrid[c + 1] + 1e-9);
            EXPECT_GE(p.Z, k.ZGrid[r] - 1e-9);
            EXPECT_LE(p.Z, k.ZGrid[r + 1] + 1e-9);
        }
    }
    EXPECT_EQ(hidden, 4); // the bottom row
    EXPECT_GT(cut, 0);
}

TEST(FenceGeometry, PolylineFractionsAndSegmentTests)
{
    const arofcomplexM p{{0, 0}, {100, 0}, {100, 100}};
    // The polyline is 200 long, so fraction 0.25 is 50 along the first leg. A fraction just past 1
    // stays at the end within rounding, and 1.5 continues the last leg to (100, 200).
    EXPECT_DOUBLE_EQ(PointAlongPolyline(p, 0.25).re, 50.0);
    const complex nearEnd = PointAlongPolyline(p, 1.0 + 5e-8);
    EXPECT_NEAR(nearEnd.im, 100.0, 1e-4);
    EXPECT_DOUBLE_EQ(nearEnd.re, 100.0);
    EXPECT_DOUBLE_EQ(PointAlongPolyline(p, 1.5).im, 200.0);

    const arofcomplexM square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(PointInCutPolygon({5, 5}, square));
    EXPECT_FALSE(PointInCutPolygon({15, 5}, square));
    // A vertex counts as outside, and segments that only touch at an end point do not cross.
    EXPECT_FALSE(PointInCutPolygon({10, 10}, square)); // a vertex
    EXPECT_TRUE(SegmentsCross({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_FALSE(SegmentsCross({0, 0}, {10, 10}, {10, 10}, {20, 0})); // shared end point
    EXPECT_FALSE(SegmentsCross({0, 0}, {1, 1}, {5, 5}, {6, 4}));      // boxes apart
    // The two diagonals of the 10 x 10 square meet at its centre.
    const complex x = LineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0});
    EXPECT_DOUBLE_EQ(x.re, 5.0);
    EXPECT_DOUBLE_EQ(x.im, 5.0);
}

TEST(FenceModel, GridsBeyondTheNodeLimitAreRefusedBeforeAllocating)
{
    // 20 000 x 20 000 nodes: 4e8 3D points would need some 19 GB.
    FenceModelKeys k = model();
    // A grid of 20 000 nodes each way is refused and leaves the line unchanged.
    k.XGrid.resize(20000);
    k.ZGrid.resize(20000);
    for (std::size_t i = 0; i < 20000; ++i)
        k.XGrid[i] = k.ZGrid[i] = double(i);
    FenceLine line;
    line.FileName = "unchanged";
    EXPECT_FALSE(LineFromModelKeys(k, "/m.mod2d", false, line));
    EXPECT_EQ(line.FileName, "unchanged");
    // Within the limit the line is taken.
    k.XGrid.resize(2000);
    k.ZGrid.resize(2000);
    // A grid of 2 000 nodes each way, 4e6 points, is accepted.
    EXPECT_TRUE(LineFromModelKeys(k, "/m.mod2d", false, line));
}

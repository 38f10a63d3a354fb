// The horizontal slice: crossings against an independent interpolation, one point per node
// column, no cap on the triangle count, the slice files and the outline.
#include "fence3d/FenceSlice.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// A flat-ground line of n columns along a plan polyline, values v(x, depth) = x + 10 * depth.
FenceLine line(const arofcomplexM &plan, int columns, double length)
{
    FenceModelKeys k;
    k.Names = {"rho"};
    for (int i = 0; i <= columns; ++i)
        k.XGrid.push_back(length * i / columns);
    k.ZGrid = {0, 10, 30, 60};
    k.TopoGrid.assign(k.XGrid.size(), 0.0);
    k.Values.assign(1, ararofdoubleM(std::size_t(columns), arofdoubleM(3, 0.0)));
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < 3; ++r)
            k.Values[0][std::size_t(c)][std::size_t(r)] = 100 + c + 10 * r;
    k.GeoCoord = plan;
    FenceLine l;
    EXPECT_TRUE(LineFromModelKeys(k, "/m.mod2d", false, l));
    return l;
}

FenceScene crossing(int columns = 8)
{
    FenceScene s;
    s.Lines.resize(1);
    s.ParamLogScale = {false, false};
    s.Lines.push_back(line({{0, 500}, {1000, 500}}, columns, 1000)); // west-east
    s.Lines.push_back(line({{500, 0}, {500, 1000}}, columns, 1000)); // south-north, crossing at (500, 500)
    for (int i : {1, 2}) {
        PrepareLineData(s, i);
        BuildLineGeometry(s, i);
    }
    return s;
}

} // namespace

TEST(FenceSlice, CrossingsInterpolateTheNodesAndShareColumnsOnce)
{
    FenceScene s = crossing();
    SlicePlane plane;
    plane.DepthMode = false;
    plane.Value = -20; // level 20 below the flat ground
    ASSERT_TRUE(BuildXYSlice(s, plane, 0));
    const FenceLine &slice = s.Lines[0];
    // 9 node columns per line, the shared one at (500, 500) once.
    ASSERT_EQ(SlicePointCount(slice), 17u);
    for (std::size_t i = 1; i <= SlicePointCount(slice); ++i) {
        const Point3d &p = slice.Points[i];
        EXPECT_DOUBLE_EQ(p.Z, 20);
        // The node values at depths 10 and 30 of this column, read from the line that owns it.
        const FenceLine &owner = p.Y == 500 ? s.Lines[1] : s.Lines[2];
        double v10 = NAN, v30 = NAN;
        for (const Point3d &q : owner.Points)
            if (q.X == p.X && q.Y == p.Y) {
                if (q.Z == 10)
                    v10 = q.Value;
                if (q.Z == 30)
                    v30 = q.Value;
            }
        EXPECT_NEAR(p.Value, (v10 + v30) / 2, 1e-12) << p.X << " " << p.Y;
    }
    EXPECT_GE(slice.Cells.size(), 3u);
    EXPECT_DOUBLE_EQ(slice.Corners[0].X, 0);
    EXPECT_DOUBLE_EQ(slice.Corners[2].Y, 1000);

    // Above the ground, and in the depth mode at 0: no points and no triangles.
    plane.Value = 50;
    EXPECT_FALSE(BuildXYSlice(s, plane, 0));
    EXPECT_TRUE(s.Lines[0].Cells.empty());
    plane.DepthMode = true;
    plane.Value = 0;
    EXPECT_FALSE(BuildXYSlice(s, plane, 0));
    plane.Value = 20;
    EXPECT_TRUE(BuildXYSlice(s, plane, 0));
    plane.Visible = false; // the last slice stays
    EXPECT_FALSE(BuildXYSlice(s, plane, 0));
    EXPECT_FALSE(s.Lines[0].Cells.empty());
}

TEST(FenceSlice, LargeSlicesAreNotTruncated)
{
    // 2 x 7001 node columns: about 28 000 triangles, above the old fixed table of 26 000.
    FenceScene s = crossing(7000);
    SlicePlane plane;
    plane.Value = 20;
    int reports = 0;
    ASSERT_TRUE(BuildXYSlice(s, plane, 0, {}, [&](const QString &) { ++reports; }));
    const std::size_t n = SlicePointCount(s.Lines[0]);
    EXPECT_EQ(n, 14001u);
    EXPECT_GT(s.Lines[0].Cells.size(), 26000u);
    EXPECT_GT(reports, 100);
    // Every point is a vertex of some triangle.
    std::vector<char> used(n + 1, 0);
    for (const arofintM &t : s.Lines[0].Cells)
        for (int v : t)
            used[std::size_t(v)] = 1;
    for (std::size_t i = 1; i <= n; ++i)
        ASSERT_TRUE(used[i]) << i;
}

TEST(FenceSlice, FilesAndClosedOutline)
{
    FenceScene s = crossing();
    SlicePlane plane;
    plane.DepthMode = false;
    plane.Value = -20;
    QTemporaryDir dir;
    std::string why;
    ASSERT_TRUE(BuildXYSlice(s, plane, 0, dir.filePath("slice.grd"), {}, &why));
    EXPECT_TRUE(why.empty());
    auto read = [&](const char *name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    const QStringList dat1 = read("slice.dat1"), dat2 = read("slice.dat2"), bln = read("slice.bln");
    ASSERT_EQ(dat1.size(), 17);
    EXPECT_TRUE(dat1[0].endsWith(QStringLiteral("-2.00200000000000E+0001"))) << dat1[0].toStdString();
    EXPECT_TRUE(dat1[1].endsWith(QStringLiteral("-2.00000000000000E+0001")));
    EXPECT_EQ(dat2.size(), 17);
    const arofcomplexM outline = SliceOutline(s.Lines[0]);
    ASSERT_GE(outline.size(), 4u);
    EXPECT_EQ(outline.front().re, outline.back().re);
    EXPECT_EQ(outline.front().im, outline.back().im);
    EXPECT_EQ(bln[0], QString::number(outline.size()) + QStringLiteral(", 0"));
    EXPECT_EQ(bln.size(), int(outline.size()) + 1);
}

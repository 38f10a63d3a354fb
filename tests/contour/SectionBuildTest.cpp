/*
 * Checks how PseudoSectionModel turns scattered soundings or a regular grid into numbered vertices
 * and triangles, derives the data and contour range, merges coincident points, caps the grid node
 * count, drapes grid columns under a surface, and hides triangles outside a concave outline.
 * Scattered cases add vertices through AddVertex after setting VertexCount to 1, while grid cases
 * fill GridX, GridZ, GridTop and GridValues. Both then call BuildSection(true) for a full build;
 * BuildSection(false) later only renews the range and the vertex means over the existing
 * triangles. A last case scans the contour sources so that the model files stay free of widget
 * headers.
 */
#include "contour/PseudoSectionModel.h"
#include "platform/BilingualStrings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qelt;

namespace
{

// Keeps every message the model reports so a test can count them and read their text.
struct CountingReporter : ContourReporter {
    QStringList messages;
    void showMessage(const QString &text) override { messages << text; }
};

void addScattered(PseudoSectionModel &m, const std::vector<double> &values)
{
    // Setting VertexCount to 1 before adding makes the first vertex land at index 1. The fixed
    // seed 3 scatters the points over 0..100 in x and z the same way on every run.
    m.VertexCount = 1;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (double v : values)
        m.AddVertex(false, u(rng), u(rng), v);
}

struct Grid {
    arofdoubleM x, z, top;
    ararofdoubleM values;
};

// Columns are 10 apart in x and rows 5 apart in z. With no value given, each node holds j + 0.1 k,
// rising by 1 per column and 0.1 per row, and GridTop stays empty.
Grid makeGrid(int nx, int nz, double value = NoValue)
{
    Grid g;
    for (int j = 0; j < nx; ++j)
        g.x.push_back(10.0 * j);
    for (int k = 0; k < nz; ++k)
        g.z.push_back(5.0 * k);
    g.values.assign(std::size_t(nx), arofdoubleM(std::size_t(nz), 0.0));
    for (int j = 0; j < nx; ++j)
        for (int k = 0; k < nz; ++k)
            g.values[std::size_t(j)][std::size_t(k)] = value == NoValue ? j + 0.1 * k : value;
    return g;
}

// Copies the grid into the model and switches it to grid mode; nothing is built until BuildSection
// is called.
void useGrid(PseudoSectionModel &m, const Grid &g)
{
    m.GridX = g.x;
    m.GridZ = g.z;
    m.GridTop = g.top;
    m.GridValues = g.values;
    m.GridMode = true;
}

} // namespace

TEST(SectionBuild, ScatteredDataRangeSkipsTwoPercentAtEachEnd)
{
    struct Case {
        int n;
        double min, max;
    };
    // 100 values 1..100: lo = 2, the 3rd and the 98th. 25 values: lo = round(0.5) = 0.
    for (Case c : {Case{100, 3, 98}, Case{25, 1, 25}, Case{3, 1, 3}}) {
        PseudoSectionModel m;
        std::vector<double> v;
        // Values are added in falling order, so the expected ends come from sorting and not from
        // the input order.
        for (int i = c.n; i >= 1; --i)
            v.push_back(i);
        addScattered(m, v);
        m.BuildSection(true);
        EXPECT_EQ(m.DataMin, c.min) << c.n;
        EXPECT_EQ(m.DataMax, c.max) << c.n;
        EXPECT_EQ(m.RangeMin, c.min);
        EXPECT_EQ(m.UserMax, c.max) << "the user range is overwritten with the data range";
    }
}

TEST(SectionBuild, EqualRangeEndsWidenByMagnitude)
{
    struct Case {
        double value;
        bool grid;
        double lo, hi;
    };
    // A range of zero width is widened by factors of the value. Scattered data divides and
    // multiplies 5 by 100, while a grid uses 10. Negative values widen the same way mirrored, and
    // 0 stays 0..0.
    const Case cases[] = {{5, false, 0.05, 500},
                          {5, true, 0.5, 50},
                          {-5, false, -500, -0.05},
                          {-5, true, -50, -0.5},
                          {0, false, 0.0, 0.0}};
    for (const Case &c : cases) {
        PseudoSectionModel m;
        if (c.grid)
            useGrid(m, makeGrid(4, 4, c.value));
        else
            addScattered(m, std::vector<double>(10, c.value));
        m.BuildSection(true);
        EXPECT_DOUBLE_EQ(m.RangeMin, c.lo) << c.value << " grid " << c.grid;
        EXPECT_DOUBLE_EQ(m.RangeMax, c.hi) << c.value << " grid " << c.grid;
    }
}

TEST(SectionBuild, UserRangeNeedsPositiveMinimumOnLogScale)
{
    PseudoSectionModel m;
    addScattered(m, {1, 2, 3, 4, 5, 6});
    m.UseUserRange = true;
    m.UserMin = -1;
    m.UserMax = 10;
    m.LogScale = true;
    // A negative user minimum cannot be used on a log scale, so the first build falls back to the
    // data range 1..6 and writes it into UserMin and UserMax. A valid 2..4 on the next range-only
    // build is taken as given.
    m.BuildSection(true);
    EXPECT_EQ(m.RangeMin, 1);
    EXPECT_EQ(m.RangeMax, 6);
    EXPECT_EQ(m.UserMin, 1);
    EXPECT_EQ(m.UserMax, 6);
    m.UserMin = 2;
    m.UserMax = 4;
    m.BuildSection(false);
    EXPECT_EQ(m.RangeMin, 2);
    EXPECT_EQ(m.RangeMax, 4);
}

TEST(SectionBuild, CoincidentSoundingsMergeForTheTrianglesOnly)
{
    PseudoSectionModel m;
    m.VertexCount = 1;
    m.AddVertex(true, 0, 0, 1.0);
    m.AddVertex(false, 10, 0, 2.0);
    m.AddVertex(false, 10, 10, 3.0);
    m.AddVertex(false, 0, 10, 4.0);
    // Vertex 5 repeats the position of vertex 3; with numbering from 1, five additions leave
    // VertexCount at 6.
    m.AddVertex(false, 10, 10, 5.0); // a second sounding at the same place
    m.BuildSection(true);
    EXPECT_EQ(m.VertexCount, 6);
    EXPECT_EQ(m.TriangleCount, 2);
    // Vertex 5 names 3 as its representative and no triangle uses 5. The contour value of 3 is the
    // mean (3 + 5) / 2 = 4, while vertex 5 keeps its own value and label.
    EXPECT_EQ(m.Representative(5), 3);
    EXPECT_DOUBLE_EQ(m.ContourValue(3), 4.0) << "the merged point carries the mean";
    EXPECT_EQ(m.Vertices[5].Value, 5.0);
    EXPECT_EQ(m.Vertices[5].Label, "5");
    for (int t = 1; t <= m.TriangleCount; ++t)
        for (int v : m.Triangles[std::size_t(t)].Vertex)
            EXPECT_NE(v, 5);
    // A range-only build after new values keeps the triangles and renews the means.
    const auto before = m.Triangles;
    m.Vertices[5].Value = 7.0;
    m.BuildSection(false);
    EXPECT_DOUBLE_EQ(m.ContourValue(3), 5.0);
    EXPECT_EQ(m.TriangleCount, 2);
    for (int t = 1; t <= 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.Triangles[std::size_t(t)].Vertex[k], before[std::size_t(t)].Vertex[k]);
}

TEST(SectionBuild, DegenerateScatteredInputStaysFinite)
{
    // One sounding (one x), one gate (one z), and points on a slant line.
    const std::vector<std::vector<std::pair<double, double>>> inputs = {
        {{5, 1}, {5, 2}, {5, 3}, {5, 4}}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}};
    // Points on a vertical, a horizontal or a slant line span no area. The build must give no
    // triangles and finite coordinates even with TrimMode 2, and UpdateLevels must then give no
    // levels.
    for (const auto &pts : inputs) {
        PseudoSectionModel m;
        m.VertexCount = 1;
        for (auto [x, z] : pts)
            m.AddVertex(false, x, z, x + z);
        m.TrimMode = 2;
        m.BuildSection(true);
        EXPECT_EQ(m.TriangleCount, 0);
        for (int i = 1; i < m.VertexCount; ++i) {
            EXPECT_TRUE(std::isfinite(m.Vertices[std::size_t(i)].X));
            EXPECT_TRUE(std::isfinite(m.Vertices[std::size_t(i)].Z));
        }
        m.UpdateLevels();
        EXPECT_TRUE(m.Levels.empty()) << "no levels without triangles";
    }
}

TEST(SectionBuild, GridNodeLimitDropsRowsAndReportsOnce)
{
    PseudoSectionModel m;
    CountingReporter r;
    m.Reporter = &r;
    useGrid(m, makeGrid(300, 200));
    m.BuildSection(true);
    // The 300 x 200 = 60000 nodes exceed the limit, so rows are dropped until 133 remain. That
    // gives 39900 nodes plus one for numbering from 1, and two triangles in each of the 299 x 132
    // cells.
    EXPECT_EQ(m.VertexCount, 300 * 133 + 1);
    EXPECT_EQ(m.TriangleCount, 2 * 299 * 132);
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0], "Very large nodes number!");
    // The data range still covers the rows that were dropped.
    EXPECT_DOUBLE_EQ(m.DataMax, 299 + 0.1 * 199);
    EXPECT_EQ(m.GridZ.size(), 200u) << "the host's grid is not changed";
}

TEST(SectionBuild, ThreeByThreeGridTriangles)
{
    PseudoSectionModel m;
    useGrid(m, makeGrid(3, 3));
    m.BuildSection(true);
    // The nine nodes are numbered column by column from 1, node (j, k) = 1 + 3j + k. That gives a
    // VertexCount of 10 and two triangles in each of the four cells.
    EXPECT_EQ(m.VertexCount, 10);
    EXPECT_EQ(m.TriangleCount, 8);
    auto has = [&](int t, int v) {
        const auto &tr = m.Triangles[std::size_t(t)];
        return tr.Vertex[0] == v || tr.Vertex[1] == v || tr.Vertex[2] == v;
    };
    // Cell (0, 0): diagonal from node (0, 0) = 1 to node (1, 1) = 5, in both triangles.
    EXPECT_TRUE(has(1, 1) && has(1, 5) && has(2, 1) && has(2, 5));
    // Cell (0, 1): diagonal from node (0, 2) = 3 to node (1, 1) = 5.
    EXPECT_TRUE(has(3, 3) && has(3, 5) && has(4, 3) && has(4, 5));
    // Every edge with a neighbour must be linked back: the neighbour's entry at NeighbourEdge[k]
    // points to t again. The Outer flags count the edges on the outline.
    int outer = 0;
    for (int t = 1; t <= 8; ++t)
        for (int k = 0; k < 3; ++k) {
            outer += m.Triangles[std::size_t(t)].Outer[k];
            const int nb = m.Triangles[std::size_t(t)].Neighbour[k];
            if (nb) {
                EXPECT_EQ(
                    m.Triangles[std::size_t(nb)].Neighbour[m.Triangles[std::size_t(t)].NeighbourEdge[k]], t);
            }
        }
    EXPECT_EQ(outer, 8) << "two outline edges per side";
    // Vertex 1 is a corner of the grid and vertex 5 is its centre.
    EXPECT_TRUE(m.Vertices[1].Border);
    EXPECT_FALSE(m.Vertices[5].Border);
}

TEST(SectionBuild, GridDrapesRowsUnderTheSurface)
{
    PseudoSectionModel m;
    Grid g = makeGrid(2, 3);
    g.top = {0.0, 4.0}; // second column is the lowest surface (topMax = 4)
    g.z = {0.0, 5.0, 10.0};
    useGrid(m, g);
    // With DrapeFactor 1, each column hangs from its own top. Column 1, at vertices 4..6 with top
    // 4, runs 4, 9, 14. Column 0, at vertices 1..3, starts at its top 0 and still ends at topMax +
    // 10 = 14.
    m.DrapeFactor = 1.0;
    m.BuildSection(true);
    // Column 1 has the surface at topMax: plain depths from its top.
    EXPECT_DOUBLE_EQ(m.Vertices[4].Z, 4.0);
    EXPECT_DOUBLE_EQ(m.Vertices[6].Z, 14.0);
    // Column 0 starts at its own top and reaches topMax + last depth.
    EXPECT_DOUBLE_EQ(m.Vertices[1].Z, 0.0);
    EXPECT_DOUBLE_EQ(m.Vertices[3].Z, 14.0);
    EXPECT_DOUBLE_EQ(m.ZTop, 0.0);
    EXPECT_DOUBLE_EQ(m.ZBottom, 14.0);
}

TEST(SectionBuild, GridsThatCannotBeBuiltLeaveTheSectionAsItWas)
{
    PseudoSectionModel m;
    useGrid(m, makeGrid(4, 4));
    m.BuildSection(true);
    const int vertices = m.VertexCount, triangles = m.TriangleCount;
    const double rmax = m.RangeMax;

    // Each of these grids is rejected: a single row, depths that are all equal, a column one value
    // short, and 40001 columns that the node limit cuts to one row. After each failed
    // GridToVertices call, the vertex count, triangle count and range stay as the 4 x 4 build left
    // them.
    Grid oneRow = makeGrid(5, 1);
    Grid zeroDepth = makeGrid(5, 3);
    zeroDepth.z = {0.0, 0.0, 0.0};
    Grid badShape = makeGrid(5, 3);
    badShape.values[2].pop_back();
    Grid cutToOneRow = makeGrid(40001, 2); // the node limit leaves one row
    for (const Grid *g : {&oneRow, &zeroDepth, &badShape, &cutToOneRow}) {
        EXPECT_FALSE(m.GridToVertices(g->x, g->z, true, g->values, g->top));
        EXPECT_EQ(m.VertexCount, vertices);
        EXPECT_EQ(m.TriangleCount, triangles);
        EXPECT_EQ(m.RangeMax, rmax);
    }
}

TEST(SectionBuild, TrimmingFollowsAConcaveOutline)
{
    // An L-shaped set of soundings over log-spaced gates: the hull spans the empty corner
    // x >= 80, z < 15.8.
    auto build = [](int mode) {
        PseudoSectionModel m;
        m.VertexCount = 1;
        for (int i = 0; i < 20; ++i)
            for (int k = 0; k < 20; ++k) {
                // Gates are log-spaced, z = 10^(k/10) from 1 to about 79. Skipping i >= 8 with k <
                // 12 leaves the corner x >= 80, z < 10^1.2 ≈ 15.8 empty, yet the convex hull still
                // covers it.
                const double x = 10.0 * i, z = std::pow(10.0, 0.1 * k);
                if (i >= 8 && k < 12)
                    continue;
                m.AddVertex(k == 0, x, z, x + z);
            }
        m.TrimMode = mode;
        m.PlotWidth = 400;
        m.PlotHeight = 400;
        m.BuildSection(true);
        return m;
    };
    auto centroid = [](const PseudoSectionModel &m, int t) {
        double x = 0, z = 0;
        for (int v : m.Triangles[std::size_t(t)].Vertex) {
            x += m.Vertices[std::size_t(v)].X / 3;
            z += m.Vertices[std::size_t(v)].Z / 3;
        }
        return std::pair{x, z};
    };
    // Mode -1 keeps the whole hull: no triangle is hidden, and more than ten have their centroid
    // in the empty corner (x > 75, z < 12.6).
    const PseudoSectionModel hull = build(-1);
    int spanning = 0;
    for (int t = 1; t <= hull.TriangleCount; ++t) {
        EXPECT_FALSE(hull.Triangles[std::size_t(t)].Hidden);
        auto [x, z] = centroid(hull, t);
        spanning += x > 75 && z < 12.6;
    }
    EXPECT_GT(spanning, 10);
    // Modes 0 and 2 must hide at least spanning - 2 triangles, hide none whose centroid lies at x
    // <= 75, and keep none deep in the corner. An edge must be marked Outer exactly where it has
    // no neighbour, so kept triangles never link to hidden ones.
    for (int mode : {0, 2}) {
        const PseudoSectionModel trimmed = build(mode);
        int hidden = 0;
        for (int t = 1; t <= trimmed.TriangleCount; ++t) {
            const auto &tr = trimmed.Triangles[std::size_t(t)];
            auto [x, z] = centroid(trimmed, t);
            if (tr.Hidden) {
                ++hidden;
                EXPECT_GT(x, 75) << "mode " << mode << ": a triangle inside the data was removed";
            } else {
                EXPECT_FALSE(x > 85 && z < 10)
                    << "mode " << mode << ": triangle " << t << " fills the corner";
            }
            for (int k = 0; k < 3; ++k) {
                const int nb = tr.Neighbour[k];
                EXPECT_EQ(tr.Outer[k], nb == 0 ? 1 : 0);
                if (nb && !tr.Hidden) {
                    EXPECT_FALSE(trimmed.Triangles[std::size_t(nb)].Hidden)
                        << "links only between kept triangles";
                }
            }
        }
        EXPECT_GE(hidden, spanning - 2) << "mode " << mode;
    }
}

TEST(SectionBuild, TrimmingWithZeroOrNegativeDepthsUsesLinearZ)
{
    // Depth 0 in the data: logarithms are impossible, so mode 2 trims as mode 0.
    auto build = [](int mode, double zShift) {
        PseudoSectionModel m;
        m.VertexCount = 1;
        // This builds an L-shaped set again, with depths k + zShift starting at 0 or at -3, where
        // logarithms cannot be taken.
        for (int i = 0; i < 12; ++i)
            for (int k = 0; k < 12; ++k)
                if (!(i >= 5 && k < 6))
                    m.AddVertex(false, 10.0 * i, k + zShift, i * k);
        m.TrimMode = mode;
        m.BuildSection(true);
        std::vector<bool> hidden;
        for (int t = 1; t <= m.TriangleCount; ++t)
            hidden.push_back(m.Triangles[std::size_t(t)].Hidden);
        return hidden;
    };
    // For either shift, modes 1 and 2 must hide exactly the same triangles as linear mode 0.
    for (double shift : {0.0, -3.0}) {
        const auto lin = build(0, shift);
        EXPECT_EQ(build(2, shift), lin) << shift;
        EXPECT_EQ(build(1, shift), lin) << shift;
    }
}

TEST(SectionBuild, ModelFilesIncludeNoWidgetHeader)
{
    // QELT_SOURCE_DIR locates the contour sources. The expression matches an include of a
    // QtWidgets path, a widget class header or the chart view header.
    const QDir dir(QStringLiteral(QELT_SOURCE_DIR "/src/contour"));
    const QStringList files = dir.entryList({"*.h", "*.cpp"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    const QRegularExpression widgets(QStringLiteral(
        R"(#include\s*[<"](QtWidgets/|QWidget|QMenu|QAction|QDialog|QFileDialog|QMessageBox|QApplication|chart/ChartView))"));
    for (const QString &f : files) {
        // The views and dialogs.
        if (f.startsWith(QStringLiteral("PseudoSection2d.")) ||
            f.startsWith(QStringLiteral("LevelEditor.")) ||
            f.startsWith(QStringLiteral("AutomaticLevelsDialog.")) ||
            f.startsWith(QStringLiteral("PseudoSetupDialog.")) ||
            f.startsWith(QStringLiteral("SectionBuffer")))
            continue;
        // Every other header and source file is read whole and must contain no such include.
        QFile file(dir.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(widgets.match(QString::fromUtf8(file.readAll())).hasMatch()) << f.toStdString();
    }
}

// Structural mesh edits: every per-cell array follows the nodes.
#include "modelsection/ModelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using namespace qelt::test;
using ::testing::ElementsAre;

namespace
{

// Every per-cell array has LastColumn + 1 columns of LastRow + 1 rows.
void ExpectInStep(const ModelSection &m)
{
    // Cells are one fewer than nodes, so MakeModel(m, 3, 2) gives cols = 3, rows = 2 and expects 4
    // X nodes and 3 Z nodes; SurfaceDepths has one entry per X node.
    const std::size_t cols = std::size_t(m.LastColumn + 1), rows = std::size_t(m.LastRow + 1);
    EXPECT_EQ(m.XNodes.size(), cols + 1);
    EXPECT_EQ(m.ZNodes.size(), rows + 1);
    EXPECT_EQ(m.SurfaceDepths.size(), cols + 1);
    // A failing ASSERT inside the lambda returns only from the lambda, so the remaining arrays are
    // still checked and reported under their own name.
    auto check = [&](const auto &t, const char *name) {
        ASSERT_EQ(t.size(), cols) << name;
        for (const auto &col : t)
            ASSERT_EQ(col.size(), rows) << name;
    };
    // Every value layer is checked, not just the active one, because edits must resize all layers
    // alike.
    for (const auto &lay : m.Values)
        check(lay, "Values");
    check(m.SelectedCells, "SelectedCells");
    check(m.FixedCells, "FixedCells");
    check(m.CellBounds, "CellBounds");
}

// Column c holds 100 + c in every row and layer 1 holds 1000 + c; row r of column 0 is marked.
void Mark(ModelSection &m)
{
    // The second layer lets the test follow both layers through an edit; the 0.01 * r term tags
    // the row, so column 1 row 1 holds 101.01 in layer 0 and 1001.01 in layer 1.
    m.AddValueLayer();
    for (int c = 0; c <= m.LastColumn; ++c)
        for (int r = 0; r <= m.LastRow; ++r) {
            m.Values[0][std::size_t(c)][std::size_t(r)] = 100 + c + 0.01 * r;
            m.Values[1][std::size_t(c)][std::size_t(r)] = 1000 + c + 0.01 * r;
        }
}

} // namespace

TEST(MeshEdits, SplitColumnCopiesItsContentToBothHalves)
{
    ModelSection m;
    // Three columns on X nodes 0, 10, 20, 30 and two rows.
    MakeModel(m, 3, 2);
    Mark(m);
    // Flags and bounds go on column 1, the column that 14 falls into, so the test can see them
    // copied to both halves.
    m.FixedCells[1][0] = true;
    m.SelectedCells[1][1] = true;
    m.CellBounds[1][0] = {3, 9};
    EventLog log;
    // Only notices sent after attaching are logged, so the build's own notices are not in the
    // list.
    log.attach(m);
    // 14 lies between nodes 10 and 20, so column 1 is split; true asks for a redraw, which appears
    // as the "render" notice.
    m.InsertXNode(14, true);
    EXPECT_THAT(m.XNodes, ElementsAre(0, 10, 14, 20, 30));
    ExpectInStep(m);
    // Columns 1 and 2 are the two halves of the old column 1 and must match it in both layers, in
    // flags and in bounds.
    for (int c : {1, 2}) {
        EXPECT_EQ(m.Values[0][std::size_t(c)][1], 101.01);
        EXPECT_EQ(m.Values[1][std::size_t(c)][0], 1001.0);
        EXPECT_TRUE(m.FixedCells[std::size_t(c)][0]);
        EXPECT_TRUE(m.SelectedCells[std::size_t(c)][1]);
        EXPECT_EQ(m.CellBounds[std::size_t(c)][0].im, 9.0);
    }
    // The old column 2 moves up to index 3 with its value 102.0 unchanged.
    EXPECT_EQ(m.Values[0][3][0], 102.0);
    // The split leaves the layer stack alone: the layer Mark added stays active and in front.
    EXPECT_EQ(m.ActiveLayer, 1);
    EXPECT_THAT(m.LayerOrder, ElementsAre(1, 0));
    EXPECT_THAT(log.events, ElementsAre("grid", "elevation", "render", "parameter"));

    // Without redraw nothing asks for rendering.
    log.events.clear();
    // 25 lies in the last column; without redraw the same notices arrive minus "render".
    m.InsertXNode(25, false);
    EXPECT_THAT(log.events, ElementsAre("grid", "elevation", "parameter"));
}

TEST(MeshEdits, SplitOutsideTheMeshDoesNothing)
{
    struct Case {
        double x;
        std::size_t nodes;
    } cases[] = {{-1, 4}, {0, 4}, {31, 4}, {std::nan(""), 4}, {20, 5}, {30, 5}};
    for (const auto &c : cases) {
        ModelSection m;
        MakeModel(m, 3, 2);
        EventLog log;
        log.attach(m);
        m.InsertXNode(c.x, true);
        EXPECT_EQ(m.XNodes.size(), c.nodes) << c.x;
        // Only the refused cases are checked for silence; the others may send notices.
        if (c.nodes == 4) {
            EXPECT_TRUE(log.events.empty()) << c.x;
        }
        // The arrays must stay in step whether the split was refused or accepted.
        ExpectInStep(m);
    }
    // Exactly at an interior node: a zero-width column copying its left neighbour.
    ModelSection m;
    MakeModel(m, 3, 2);
    Mark(m);
    // 20 duplicates node 2, so a new column of zero width appears at index 2 as a copy of column 1
    // (101.0), and the old column 2 moves to index 3 (102.0).
    m.InsertXNode(20, false);
    EXPECT_THAT(m.XNodes, ElementsAre(0, 10, 20, 20, 30));
    EXPECT_EQ(m.Values[0][2][0], 101.0);
    EXPECT_EQ(m.Values[0][3][0], 102.0);
}

TEST(MeshEdits, SplitRowAtDepthAndUnderTheCursor)
{
    ModelSection m;
    // Ground falls from 100 at x = 0 to 94 at x = 30, so the surface depths at X nodes 0, 10, 20,
    // 30 are 0, 2, 4, 6.
    m.CreateModel(Spaced(4, 10.0), {0, 5, 10, 20}, 100.0, {{0, 100}, {30, 94}});
    Mark(m);
    // Kept to show that splitting a row never moves the surface.
    const arofdoubleM surface = m.SurfaceDepths;
    EventLog log;
    log.attach(m);
    // 7 lies in row 1 (5 to 10); the new row 2 copies row 1 (102.01) and the old row 2 moves down
    // to row 3 (1002.02 in layer 1).
    m.InsertZNodeAtDepth(7, true);
    EXPECT_THAT(m.ZNodes, ElementsAre(0, 5, 7, 10, 20));
    EXPECT_EQ(m.SurfaceDepths, surface);
    EXPECT_EQ(m.Values[0][2][1], 102.01);
    EXPECT_EQ(m.Values[0][2][2], 102.01);
    EXPECT_EQ(m.Values[1][2][3], 1002.02);
    ExpectInStep(m);
    // A row split sends no "elevation" notice, unlike a column split, since the surface is
    // untouched.
    EXPECT_THAT(log.events, ElementsAre("grid", "render", "parameter"));

    // No hovered column: nothing happens.
    log.events.clear();
    m.HoverColumn = -1;
    // InsertZNode needs a hovered column; with -1 it does nothing and sends nothing.
    m.InsertZNode(12, true);
    EXPECT_EQ(m.ZNodes.size(), 5u);
    EXPECT_TRUE(log.events.empty());

    // Cursor in column 1 (surface 2 and 4 m below the top), a quarter of the way across:
    // undraped depths there are 10 and 8, so the split lands at 9.5.
    m.HoverColumn = 1;
    m.CursorX = 12.5;
    // The draped depth 12 is undraped at each node of column 1 (12 - 2 = 10, 12 - 4 = 8) and
    // interpolated by the cursor's fraction: 10 + 0.25 × (8 - 10) = 9.5.
    m.InsertZNode(12, false);
    EXPECT_THAT(m.ZNodes, ElementsAre(0, 5, 7, 9.5, 10, 20));
    EXPECT_EQ(m.SurfaceDepths, surface);
    ExpectInStep(m);
}

TEST(MeshEdits, MergeAveragesValuesAndKeepsLeftFlags)
{
    ModelSection m;
    // Four columns on X nodes 0, 10, 20, 30, 40 and three rows on Z nodes 0, 5, 10, 15.
    MakeModel(m, 4, 3);
    // Zeroing the layer leaves only columns 1 and 2 with values, so the mean is easy to see.
    for (auto &col : m.Values[0])
        std::fill(col.begin(), col.end(), 0.0);
    for (int r = 0; r <= m.LastRow; ++r) {
        m.Values[0][1][std::size_t(r)] = 10;
        m.Values[0][2][std::size_t(r)] = 30;
    }
    m.FixedCells[2][0] = true; // right cell fixed: dropped
    m.FixedCells[1][1] = true; // left cell fixed: kept
    m.CellBounds[1][1] = {1, 2};
    m.SelectedCells[3][2] = true; // moves one column left
    EventLog log;
    log.attach(m);
    // Removing node 2 (x = 20) merges columns 1 and 2 into one column from 10 to 30.
    m.RemoveXNode(2, true);
    EXPECT_THAT(m.XNodes, ElementsAre(0, 10, 30, 40));
    ExpectInStep(m);
    // Each row holds (10 + 30) / 2 = 20.
    EXPECT_THAT(m.Values[0][1], ElementsAre(20, 20, 20));
    EXPECT_FALSE(m.FixedCells[1][0]);
    EXPECT_TRUE(m.FixedCells[1][1]);
    EXPECT_EQ(m.CellBounds[1][1].im, 2.0);
    EXPECT_TRUE(m.SelectedCells[2][2]);
    EXPECT_THAT(log.events, ElementsAre("grid", "elevation", "render", "parameter"));

    // Rows: the merged row is the mean and keeps the upper row's flags.
    m.Values[0][0] = {10, 30, 50};
    m.FixedCells[0][0] = true;
    // Removing Z node 1 (depth 5) merges rows 0 and 1: (10 + 30) / 2 = 20, and the old row 2 (50)
    // moves up to row 1.
    m.RemoveZNode(1, false);
    EXPECT_THAT(m.ZNodes, ElementsAre(0, 10, 15));
    EXPECT_THAT(m.Values[0][0], ElementsAre(20, 50));
    EXPECT_TRUE(m.FixedCells[0][0]);
    ExpectInStep(m);
}

TEST(MeshEdits, MergeGuards)
{
    struct Case {
        int cols, k;
    } cases[] = {{4, 0}, {4, 4}, {4, -1}, {4, 7}, {2, 1}};
    for (const auto &c : cases) {
        ModelSection m;
        // A square mesh lets the same k test the X and Z merges.
        MakeModel(m, c.cols, c.cols);
        EventLog log;
        log.attach(m);
        m.RemoveXNode(c.k, true);
        m.RemoveZNode(c.k, true);
        EXPECT_EQ(m.LastColumn, c.cols - 1) << c.cols << " " << c.k;
        EXPECT_EQ(m.LastRow, c.cols - 1) << c.cols << " " << c.k;
        EXPECT_TRUE(log.events.empty());
    }
}

// Whole-mesh edits on both axes: cells before -> cells after.
struct ThinThickCase {
    // true thins (each cell split into two halves), false thickens (neighbouring cells merged in
    // pairs).
    bool thin;
    // Cell counts along the edited axis before and after the edit.
    int before, after;
};

class WholeMesh : public ::testing::TestWithParam<ThinThickCase>
{
};

TEST_P(WholeMesh, ColumnsAndRows)
{
    const auto c = GetParam();
    for (bool columns : {true, false}) {
        ModelSection m;
        // The edited axis gets c.before cells and the other axis two, once for columns and once
        // for rows.
        MakeModel(m, columns ? c.before : 2, columns ? 2 : c.before);
        Mark(m);
        const arofdoubleM x = m.XNodes, z = m.ZNodes;
        // The last cell's value before the edit, for checking that an odd last cell is left
        // untouched.
        const double lastValue = columns ? m.Values[0].back()[0] : m.Values[0][0].back();
        EventLog log;
        log.attach(m);
        // Both branches of each conditional are calls made only for their effect.
        if (c.thin)
            columns ? m.ThinXMesh() : m.ThinZMesh();
        else
            columns ? m.ThickXMesh() : m.ThickZMesh();
        EXPECT_EQ(columns ? m.LastColumn + 1 : m.LastRow + 1, c.after)
            << c.before << (columns ? " cols" : " rows");
        ExpectInStep(m);
        const arofdoubleM &nodes = columns ? m.XNodes : m.ZNodes;
        const arofdoubleM &old = columns ? x : z;
        // Whole-mesh edits keep both end nodes, so the mesh keeps its extent.
        EXPECT_EQ(nodes.front(), old.front());
        EXPECT_EQ(nodes.back(), old.back());
        if (c.thin) {
            // Each half holds the old cell's value.
            for (int k = 0; k < c.before; ++k) {
                // Cells 2k and 2k + 1 are the halves of the old cell k.
                const double a =
                    columns ? m.Values[0][std::size_t(2 * k)][0] : m.Values[0][0][std::size_t(2 * k)];
                const double b =
                    columns ? m.Values[0][std::size_t(2 * k + 1)][0] : m.Values[0][0][std::size_t(2 * k + 1)];
                EXPECT_EQ(a, b);
            }
            EXPECT_EQ(log.events.back(), "parameter");
            // Thinning ends with "parameter" and sends exactly one "redraw" notice.
            EXPECT_EQ(log.count("redraw"), 1);
        } else if (c.after < c.before) {
            // Pairs merge from the left; an odd last cell is left alone.
            const double first = columns ? m.Values[0][0][0] : m.Values[0][0][0];
            // The first pair merges into its mean: columns 100 and 101 give 100.5; rows 100.00 and
            // 100.01 of column 0 give 100.005.
            EXPECT_DOUBLE_EQ(first, columns ? 100.5 : 100.005);
            // Of the instantiated cases only the five-cell one meets this condition.
            if (c.before % 2 == 1 && c.before > 3) {
                const double last = columns ? m.Values[0].back()[0] : m.Values[0][0].back();
                EXPECT_EQ(last, lastValue);
            }
            // Thickening asks for one "render" and no "redraw".
            EXPECT_EQ(log.count("redraw"), 0);
            EXPECT_EQ(log.count("render"), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MeshEdits, WholeMesh,
                         ::testing::Values(ThinThickCase{true, 10, 20}, ThinThickCase{true, 1, 2},
                                           ThinThickCase{false, 6, 3}, ThinThickCase{false, 5, 3},
                                           ThinThickCase{false, 3, 2}, ThinThickCase{false, 2, 2}));

// Without a model, none of the four whole-mesh edits builds anything or sends a notice.
TEST(MeshEdits, WholeMeshEditsNeedAModel)
{
    ModelSection m;
    EventLog log;
    log.attach(m);
    m.ThinXMesh();
    m.ThinZMesh();
    m.ThickXMesh();
    m.ThickZMesh();
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(m.XNodes.empty());
}

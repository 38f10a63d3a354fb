// Model buffers without the window: the node grid of the buffer views, which slots the
// views show, and which slots can be restored.
#include "linefiles/ModelBuffers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

TEST(ModelBuffers, NodeGridAveragesTheTouchingCells)
{
    // Two columns of two rows: column 0 holds 1, 10 (top down), column 1 holds 100, 1000.
    const ararofdoubleM cells = {{1, 10}, {100, 1000}};
    // With log set, each node takes the geometric mean of the cells that touch it, and a node on
    // an edge or corner repeats the cells it has, so 2 by 2 cells give 3 by 3 nodes. The centre is
    // (1*10*100*1000)^(1/4) = sqrt(1000) = 31.62.
    const ararofdoubleM log = CellsToNodeGrid(cells, true);
    ASSERT_EQ(log.size(), 3u);
    ASSERT_EQ(log[0].size(), 3u);
    EXPECT_NEAR(log[0][0], 1.0, 1e-12) << "a corner node takes its corner cell";
    EXPECT_NEAR(log[2][2], 1000.0, 1e-9);
    EXPECT_NEAR(log[1][1], std::sqrt(1000.0), 1e-9) << "centre: geometric mean 31.62";
    // Node [1][0] lies between the columns on the top edge. It touches cells 1 and 100, each taken
    // twice, and (1*1*100*100)^(1/4) = 10.
    EXPECT_NEAR(log[1][0], 10.0, 1e-12) << "top edge: cells 1 and 100 repeated";

    // Without log the same nodes take the arithmetic mean. The centre is (1+10+100+1000)/4 =
    // 277.75, and node [0][1] on the left edge averages 1 and 10 to 5.5.
    const ararofdoubleM lin = CellsToNodeGrid(cells, false);
    EXPECT_DOUBLE_EQ(lin[1][1], 1111.0 / 4);
    EXPECT_DOUBLE_EQ(lin[0][1], 5.5);

    EXPECT_TRUE(CellsToNodeGrid({}, true).empty());
    // Empty input, or columns of different lengths, give an empty grid rather than a partial one.
    EXPECT_TRUE(CellsToNodeGrid({{1, 2}, {3}}, true).empty()) << "ragged columns";
}

TEST(ModelBuffers, ViewsShowSlotsOneToFour)
{
    // A slot of one cell with two nodes each way, which is enough for a pane.
    const buffrec filled{"", {{1.0}}, {0, 1}, {0, 1}, {0, 0}};
    std::vector<buffrec> buffers = DefaultModelBuffers();
    buffers[4] = filled;
    buffers[4].Name = "Model 5";
    // Only the first four slots are panes, so a filled slot index 4 alone gives no pane.
    EXPECT_TRUE(BufferSectionPanes(buffers).empty()) << "slot 5 alone shows nothing";

    for (int k = 0; k < ModelBufferCount; ++k) {
        buffers[size_t(k)] = filled;
        buffers[size_t(k)].Name = "Model " + std::to_string(k + 1);
    }
    // Slot 1 loses its x nodes and is skipped, which leaves slots 0, 2 and 3. A pane's title
    // carries the buffer's Name, and its one cell becomes a 2 by 2 node grid of 1s.
    buffers[1].NodesX.clear();
    const std::vector<BufferPane> panes = BufferSectionPanes(buffers);
    ASSERT_EQ(panes.size(), 3u);
    EXPECT_EQ(panes[0].Slot, 0);
    EXPECT_EQ(panes[1].Slot, 2);
    EXPECT_EQ(panes[2].Title, "Resistivity contour-section Model 4");
    EXPECT_EQ(panes[2].GridValues, (ararofdoubleM{{1, 1}, {1, 1}}));
}

TEST(ModelBuffers, RestoreTakesOnlySlotsWhoseCellsFitTheirMesh)
{
    LineState line;
    line.NodesX = {5, 6};
    // Values must have one column per x interval and one row per z interval. Here 3 x nodes and 3
    // z nodes fit 2 columns of 2 rows.
    const buffrec good{"a", {{1, 2}, {3, 4}}, {0, 10, 20}, {0, 1, 3}, {0, 0, 0}};
    const struct {
        const char *what;
        buffrec slot;
    } refused[] = {
        {"empty slot", buffrec{"e", {}, {}, {}, {}}},
        {"one column too few", buffrec{"b", {{1, 2}}, {0, 10, 20}, {0, 1, 3}, {}}},
        {"one row too many", buffrec{"c", {{1, 2, 3}, {3, 4, 5}}, {0, 10, 20}, {0, 1, 3}, {}}},
        {"no rows", buffrec{"d", {{}, {}}, {0, 10, 20}, {0}, {}}},
    };
    // Each refused slot must leave the line as it was, so the fit is checked before anything is
    // written.
    for (const auto &c : refused) {
        EXPECT_FALSE(RestoreModelFromBuffer(c.slot, line)) << c.what;
        EXPECT_EQ(line.NodesX, (arofdoubleM{5, 6})) << c.what;
    }
    ASSERT_TRUE(RestoreModelFromBuffer(good, line));
    EXPECT_EQ(line.NodesX, good.NodesX);
    EXPECT_EQ(line.NodesZ, good.NodesZ);
    EXPECT_EQ(line.ModelValues, good.Values);
}

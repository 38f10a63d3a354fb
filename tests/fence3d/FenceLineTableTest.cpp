/*
 * Tests the line table on a small scene. The current line is built from model keys with no file
 * name, and the added line is built from a file path. Each test builds its own scene with scene().
 * Cells are checked by row, column and decimal count. Coordinate edits and pastes either move a
 * plan line, with its points and the scene extents rebuilt, or are refused and leave the line as
 * it was.
 */
#include "fence3d/FenceLineTable.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// Slice plane, the current line from (0, 0) to (400, 0), an added line, and an empty row.
FenceScene scene()
{
    FenceModelKeys k;
    k.Names = {"rho"};
    k.XGrid = {0, 200, 400};
    k.ZGrid = {0, 10};
    // One value list, 100, for each of the two columns that the three x nodes bound.
    k.Values = {ararofdoubleM(2, arofdoubleM{100})};
    FenceScene s;
    s.Lines.resize(2);
    // GeoCoord is still empty for this call and is set only afterwards, so only the added line
    // gets the plan from (1000.25, 50) to (1400, 50).
    EXPECT_TRUE(LineFromModelKeys(k, "", false, s.Lines[1]));
    FenceLine added;
    k.GeoCoord = {{1000.25, 50}, {1400, 50}};
    EXPECT_TRUE(LineFromModelKeys(k, "/data/b.mod2d", false, added));
    s.Lines.push_back(added);
    s.Lines.emplace_back();
    RebuildAllLines(s);
    ComputeExtents(s);
    return s;
}

} // namespace

TEST(FenceLineTable, CellTexts)
{
    const FenceScene s = scene();
    EXPECT_EQ(LineTableHeader().join(","), "#,File Name,X0,Y0,X1,Y1,v");
    EXPECT_EQ(LineTableCell(s, 1, 1, 0), "Current line");
    EXPECT_EQ(LineTableCell(s, 2, 0, 0), "2");
    EXPECT_EQ(LineTableCell(s, 2, 1, 0), "b.mod2d");
    EXPECT_EQ(LineTableCell(s, 2, 2, 0), "1000.2"); // halves to even
    EXPECT_EQ(LineTableCell(s, 2, 2, 2), "1000.250");
    EXPECT_EQ(LineTableCell(s, 2, 4, 2), "1400");
    EXPECT_EQ(LineTableCell(s, 2, 6, 0), "1");
    EXPECT_EQ(LineTableCell(s, 3, 2, 0), "");
}

TEST(FenceLineTable, CoordinateEditsMoveTheLineOrAreRefused)
{
    FenceScene s = scene();
    EXPECT_TRUE(ValidateCoordinateCell(s, 1, 5, "300,5")); // comma as decimal point
    EXPECT_EQ(s.Lines[1].PlanLine.back().im, 300.5);
    EXPECT_DOUBLE_EQ(s.Lines[1].Points.back().Y, 300.5); // geometry rebuilt
    EXPECT_DOUBLE_EQ(s.MaxY, 300.5);                     // extents recomputed

    const FenceScene before = scene();
    FenceScene t = scene();
    EXPECT_FALSE(ValidateCoordinateCell(t, 2, 2, "abc"));
    // Column 1 holds the file name, not a coordinate, so the edit is refused.
    EXPECT_FALSE(ValidateCoordinateCell(t, 2, 1, "5"));
    EXPECT_FALSE(ValidateCoordinateCell(t, 3, 2, "5")); // a row without a model
    EXPECT_FALSE(ValidateCoordinateCell(t, 9, 2, "5"));
    // After every refusal, X0 of the added line still matches a freshly built scene.
    EXPECT_EQ(t.Lines[2].PlanLine.front().re, before.Lines[2].PlanLine.front().re);
}

TEST(FenceLineTable, PasteTakesNumbersAndRestoresTheRest)
{
    FenceScene s = scene();
    // One row per scene line and one cell per header column. Row 0 is left blank.
    std::vector<QStringList> cells(4, QStringList(7));
    cells[1] = {"1", "Current line", "0", "0", "400", "0", "1"};   // unchanged
    cells[2] = {"2", "b.mod2d", "999", "oops", "1400", "60", "1"}; // x0 and y1 change
    cells[3] = {"3", "", "5", "5", "5", "5", ""};                  // no model: ignored
    const std::vector<int> changed = ApplyPastedCoordinates(s, cells);
    // Only row 2 is reported. Row 1 repeats its printed values, and row 3 has no model.
    EXPECT_EQ(changed, std::vector<int>{2});
    EXPECT_EQ(s.Lines[2].PlanLine.front().re, 999.0);
    EXPECT_EQ(s.Lines[2].PlanLine.front().im, 50.0);
    EXPECT_EQ(s.Lines[2].PlanLine.back().im, 60.0);
    EXPECT_EQ(cells[2][3], "50"); // unusable text gets the printed coordinate back
    EXPECT_EQ(cells[3][2], "5");
    // MinX stays at 0 from the current line even though the added line now starts at 999.
    EXPECT_DOUBLE_EQ(s.MinX, 0.0);
    EXPECT_DOUBLE_EQ(s.MaxY, 60.0);
}

// The model data: building, draping under topography, cell values and ranges.
#include "modelsection/ModelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;
using namespace qelt::test;
using ::testing::ElementsAre;

TEST(ModelSection, CreateModelBuildsOneLayerAndSendsNotices)
{
    ModelSection m;
    EventLog log;
    log.attach(m);
    // Four X nodes 10 apart and three Z nodes 5 apart make three columns of two rows, each cell
    // set to the half-space value 100; no topography gives surface depths of 0.
    m.CreateModel(Spaced(4, 10.0), Spaced(3, 5.0), 100.0, {});
    EXPECT_EQ(m.LastColumn, 2);
    EXPECT_EQ(m.LastRow, 1);
    ASSERT_EQ(m.Values.size(), 1u);
    for (const auto &col : m.Values[0])
        EXPECT_THAT(col, ElementsAre(100.0, 100.0));
    EXPECT_THAT(m.LayerOrder, ElementsAre(0));
    EXPECT_EQ(m.ActiveLayer, 0);
    EXPECT_EQ(m.CursorValue, 100.0);
    // The extent and depth come from the last X node (30) and last Z node (10).
    EXPECT_DOUBLE_EQ(m.XExtent, 30.0);
    EXPECT_DOUBLE_EQ(m.ZMax, 10.0);
    EXPECT_EQ(m.SurfaceDepths, arofdoubleM(4, 0.0));
    EXPECT_EQ(m.MaxSurfaceDepth, 0.0);
    // The first model sets the colour range around the half-space value.
    EXPECT_DOUBLE_EQ(m.ColorMin, 10.0);
    EXPECT_DOUBLE_EQ(m.ColorMax, 1000.0);
    EXPECT_DOUBLE_EQ(m.LinLogConstant, 1.0);
    // "grid" is sent twice in one build.
    EXPECT_THAT(log.events, ElementsAre("grid", "elevation", "grid", "render", "parameter", "extent"));
}

TEST(ModelSection, RebuildKeepsRangeMasksAndHalfSpaceRules)
{
    ModelSection m;
    MakeModel(m, 4, 3, 100.0);
    m.FixedCells[1][2] = true;
    m.CellBounds[1][2] = {5, 50};
    m.FixedCells[3][0] = true;
    m.SelectedCells[0][0] = true;
    m.SelectionPolygon.push_back({1, 1});
    // Mode 1 sets the range from the given minimum and maximum, here 2 to 20, which the rebuilds
    // below must keep.
    m.SetColorRange(1, 2, 20, 0);

    // Same size, half-space 0: the previous half-space value fills the new model.
    m.CreateModel(Spaced(5, 10.0), Spaced(4, 5.0), 0.0, {});
    EXPECT_EQ(m.HalfSpace, 100.0);
    EXPECT_EQ(m.Values[0][2][1], 100.0);
    // On a same-size rebuild fixed flags and bounds survive, but the selection and its polygon are
    // cleared.
    EXPECT_TRUE(m.FixedCells[1][2]);
    EXPECT_EQ(m.CellBounds[1][2].im, 50.0);
    EXPECT_FALSE(m.SelectedCells[0][0]);
    EXPECT_TRUE(m.SelectionPolygon.empty());
    EXPECT_EQ(m.ColorMin, 2.0);
    EXPECT_EQ(m.ColorMax, 20.0);

    // One column fewer: the remaining columns keep their flags and bounds.
    m.CreateModel(Spaced(4, 10.0), Spaced(4, 5.0), 50.0, {});
    ASSERT_EQ(m.FixedCells.size(), 3u);
    EXPECT_TRUE(m.FixedCells[1][2]);
    EXPECT_EQ(m.CellBounds[1][2].re, 5.0);
    EXPECT_EQ(m.CellBounds.size(), 3u);
    EXPECT_EQ(m.Values[0][0][0], 50.0);
}

TEST(ModelSection, UnusableMeshesAreRefused)
{
    ModelSection m;
    EventLog log;
    log.attach(m);
    // No X nodes, two Z nodes both at 0, and no Z nodes: each build is refused and sends nothing.
    m.CreateModel({}, Spaced(3, 5.0), 100.0, {});
    m.CreateModel(Spaced(3, 10.0), {0.0, 0.0}, 100.0, {}); // no depth: draping would divide by 0
    m.CreateModel(Spaced(3, 10.0), {}, 100.0, {});
    EXPECT_EQ(m.LastColumn, -1);
    EXPECT_TRUE(m.Values.empty());
    EXPECT_TRUE(log.events.empty());

    MakeModel(m, 3, 2);
    log.events.clear();
    const arofdoubleM x = m.XNodes, z = m.ZNodes;
    // With an empty list the count asks for even spacing; one node or none cannot make a cell.
    EXPECT_FALSE(m.SetXNodes(1, {}));
    EXPECT_FALSE(m.SetXNodes(0, {}));
    EXPECT_FALSE(m.SetZNodes(1, {}));
    // An explicit list without depth is refused like the build at 346.
    EXPECT_FALSE(m.SetZNodes(0, {0.0, 0.0}));
    m.ZMax = m.ZMin; // even spacing would end at depth 0
    EXPECT_FALSE(m.SetZNodes(3, {}));
    // Every refused call leaves the nodes as they were and sends no notice.
    EXPECT_EQ(m.XNodes, x);
    EXPECT_EQ(m.ZNodes, z);
    EXPECT_TRUE(log.events.empty());
}

TEST(ModelSection, EvenRespacingKeepsEnds)
{
    ModelSection m;
    m.CreateModel({0, 1, 7, 30}, {0, 1, 2, 12}, 10.0, {});
    // Even respacing keeps the ends 0 and 30 and puts 4 nodes between them: 0, 10, 20, 30.
    ASSERT_TRUE(m.SetXNodes(4, {}));
    EXPECT_THAT(m.XNodes, ElementsAre(0, 10, 20, 30));
    EXPECT_EQ(m.LastColumn, 2);
    // Even Z spacing runs to ZMax rather than to the last Z node (12), so setting it to 20 gives
    // 0, 5, 10, 15, 20.
    m.ZMax = 20;
    ASSERT_TRUE(m.SetZNodes(5, {}));
    EXPECT_THAT(m.ZNodes, ElementsAre(0, 5, 10, 15, 20));
    EXPECT_EQ(m.LastRow, 3);
    EXPECT_DOUBLE_EQ(m.ZExtent, 20.0);
}

TEST(ModelSection, CellValuesAreClampedAndWidenFixedBounds)
{
    ModelSection m;
    MakeModel(m, 2, 2);
    struct Case {
        double in, stored;
    } cases[] = {{0.0, 0.001}, {-5.0, 0.001}, {2e7, 1e7}, {std::nan(""), 0.001}, {42.0, 42.0}};
    for (const auto &c : cases) {
        double v = c.in;
        // The first index is the column; the stored value is written back through the reference.
        m.SetCellValue(0, 0, v);
        EXPECT_EQ(v, c.stored) << c.in;
        EXPECT_EQ(m.Values[0][0][0], c.stored) << c.in;
    }
    double same = 42.0;
    // SetCellValue returns false when the stored value does not change, true when it does.
    EXPECT_FALSE(m.SetCellValue(0, 0, same));
    double other = 43.0;
    EXPECT_TRUE(m.SetCellValue(0, 0, other));

    // A fixed cell's bounds widen to take in the new value: 50 raises the second bound from 0, and
    // later 10 lowers the first from 20.
    m.FixedCells[1][1] = true;
    double v = 50;
    m.SetCellValue(1, 1, v);
    EXPECT_EQ(m.CellBounds[1][1].re, 0.0);
    EXPECT_EQ(m.CellBounds[1][1].im, 50.0);
    m.CellBounds[1][1] = {20, 30};
    v = 10;
    m.SetCellValue(1, 1, v);
    EXPECT_EQ(m.CellBounds[1][1].re, 10.0);
    EXPECT_EQ(m.CellBounds[1][1].im, 30.0);
    // A cell that is not fixed keeps its bounds.
    v = 1000;
    m.SetCellValue(0, 1, v);
    EXPECT_EQ(m.CellBounds[0][1].im, 0.0);
    // Column 2 of a two-column model throws std::out_of_range instead of writing.
    EXPECT_THROW(m.SetCellValue(2, 0, v), std::out_of_range);
}

TEST(ModelSection, ValueLayersShowThroughHalfSpaceAndMerge)
{
    ModelSection m;
    MakeModel(m, 2, 1, 100.0);
    m.Values[0][0][0] = 7;
    m.Values[0][1][0] = 8;
    EventLog log;
    log.attach(m);
    // The new layer goes to the front of LayerOrder and becomes active.
    m.AddValueLayer();
    EXPECT_THAT(m.LayerOrder, ElementsAre(1, 0));
    EXPECT_EQ(m.ActiveLayer, 1);
    EXPECT_THAT(log.events, ElementsAre("render", "parameter"));
    // Layer 1 still holds the half-space value, so the read falls through to layer 0.
    EXPECT_EQ(m.GetCellValue(0, 0), 7.0); // layer 1 holds the half-space value: transparent
    double v = 55;
    // The write goes to the active layer 1 only; layer 0 keeps 8.
    m.SetCellValue(1, 0, v);
    EXPECT_EQ(m.Values[0][1][0], 8.0);
    EXPECT_EQ(m.GetCellValue(1, 0), 55.0);
    // Merging keeps, per cell, the value a read would show: 7 from layer 0 where layer 1 is
    // transparent, 55 from layer 1.
    m.MergeValueLayers();
    EXPECT_EQ(m.Values.size(), 1u);
    EXPECT_THAT(m.Values[0], ElementsAre(ElementsAre(7.0), ElementsAre(55.0)));
    EXPECT_THAT(m.LayerOrder, ElementsAre(0));
    EXPECT_EQ(m.ActiveLayer, 0);
    // Two "parameter" notices arrive over the add, the edit and the merge.
    EXPECT_EQ(log.count("parameter"), 2);
}

TEST(ModelSection, HalfSpaceChangeRewritesExactMatchesOnly)
{
    ModelSection m;
    MakeModel(m, 2, 1, 100.0);
    m.Values[0][1][0] = 100.0000001;
    EventLog log;
    log.attach(m);
    // Only cells equal to the old half-space (100) are rewritten to 3000; 100.0000001 is left, and
    // the colour maximum follows the new value.
    m.SetHalfspaceValue(3000);
    EXPECT_EQ(m.HalfSpace, 3000.0);
    EXPECT_EQ(m.Values[0][0][0], 3000.0);
    EXPECT_EQ(m.Values[0][1][0], 100.0000001);
    EXPECT_EQ(m.ColorMin, 10.0);
    EXPECT_EQ(m.ColorMax, 3000.0);
    EXPECT_THAT(log.events, ElementsAre("parameter"));
    m.SetHalfspaceValue(0); // clamped
    // The half-space is clamped like a cell value, and the colour minimum follows down to 0.001.
    EXPECT_EQ(m.HalfSpace, 0.001);
    EXPECT_EQ(m.ColorMin, 0.001);

    // In view-only mode the half-space cannot change.
    m.ViewOnly = true;
    m.SetHalfspaceValue(5);
    EXPECT_EQ(m.HalfSpace, 0.001);
}

TEST(ModelSection, ColorRangeSetter)
{
    struct Case {
        const char *what;
        int scale, mode;
        double min, max, factor;
        bool accepted;
        double lo, hi;
    } cases[] = {
        {"log, zero minimum", 1, 1, 0, 10, 0, false, 10, 1000},
        {"linear, zero minimum clamped", 0, 1, 0, 10, 0, true, 0.001, 10},
        {"reversed", 0, 1, 10, 5, 0, false, 10, 1000},
        {"empty", 0, 1, 5, 5, 0, false, 10, 1000},
        {"beyond the upper limit", 0, 1, 2e7, 3e7, 0, false, 10, 1000},
        {"clamped both ways", 2, 1, -1, 1e9, 0, true, 0.001, 1e7},
        {"factor", 1, 0, 0, 0, 4, true, 25, 400},
        {"factor 1", 1, 0, 0, 0, 1, false, 10, 1000},
        {"factor below 1", 1, 0, 0, 0, 0.5, false, 10, 1000},
        {"unknown mode", 1, 2, 1, 2, 0, false, 10, 1000},
    };
    for (const auto &c : cases) {
        ModelSection m;
        MakeModel(m, 1, 1, 100.0);
        // ScaleMode is read by SetColorRange: 1 refuses a zero minimum, 0 clamps it to 0.001, and
        // 2 clamps both ends.
        m.ScaleMode = std::uint8_t(c.scale);
        // Mode 1 takes min and max, mode 0 takes a factor around the half-space (4 gives 100 / 4 =
        // 25 to 100 × 4 = 400); a refused call keeps the 10 to 1000 range.
        EXPECT_EQ(m.SetColorRange(c.mode, c.min, c.max, c.factor), c.accepted) << c.what;
        EXPECT_DOUBLE_EQ(m.ColorMin, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(m.ColorMax, c.hi) << c.what;
    }
}

TEST(ModelSection, LinLogConstantFollowsTheRange)
{
    struct Case {
        double lo, hi, c;
    } cases[] = {{0, 1000, 1}, {0.5, 2000, 10}, {0.001, 0.5, 0.001}, {-5000, 10, 10}, {0, 0, 1e-103}};
    for (const auto &c : cases) {
        ModelSection m;
        m.ColorMin = c.lo;
        m.ColorMax = c.hi;
        // Without a model, the constant is computed only from ColorMin and ColorMax set just
        // above.
        m.UpdateLinLogConstant();
        EXPECT_DOUBLE_EQ(m.LinLogConstant, c.c) << c.lo << ".." << c.hi;
    }
}

TEST(ModelSection, CopyLayerArrayIsIndependent)
{
    alayers src(2);
    src[0].Values[0] = {1, 2, 3};
    src[0].Boundary = {{0, 5}, {10, 6}};
    src[1].ValueFlags[2] = {true};
    // The copy shares no storage with the source: the changes below reach only the source.
    alayers copy = ModelSection::CopyLayerArray(src);
    src[0].Values[0][1] = 99;
    src[0].Boundary[0].im = 99;
    EXPECT_EQ(copy[0].Values[0][1], 2.0);
    EXPECT_EQ(copy[0].Boundary[0].im, 5.0);
    EXPECT_TRUE(copy[1].ValueFlags[2][0]);
}

// --- draping ---

struct DrapeCase {
    const char *what;
    // Ground points as (x, elevation).
    arofcomplexM topo;
    // DrapeFactor f: 0 keeps the draped mesh at a constant thickness below the surface, 1 flattens
    // the bottom.
    double drape;
    double reference;          // H
    arofdoubleM surface;       // SurfaceDepths
    std::vector<double> depth; // NodeDepth(i, j) for j = 0..2, column by column
};

class Draping : public ::testing::TestWithParam<DrapeCase>
{
};

TEST_P(Draping, NodeDepthsMatchHandComputedValues)
{
    const DrapeCase &c = GetParam();
    ModelSection m;
    // Set before CreateModel so the build uses it.
    m.DrapeFactor = c.drape;
    EventLog log;
    log.attach(m);
    // X nodes 0, 20, ..., 100; Z nodes 0, 5, 20.
    m.CreateModel(Spaced(6, 20.0), {0, 5, 20}, 10.0, c.topo);
    EXPECT_TRUE(m.FollowsTopo);
    // The reference is the highest ground over the mesh; the point at x = -50 in the step cases is
    // outside and ignored.
    EXPECT_DOUBLE_EQ(m.MaxTopography, c.reference);
    ASSERT_EQ(m.SurfaceDepths.size(), c.surface.size());
    for (std::size_t i = 0; i < c.surface.size(); ++i)
        EXPECT_NEAR(m.SurfaceDepths[i], c.surface[i], 1e-12) << i;
    const double maxS = *std::max_element(c.surface.begin(), c.surface.end());
    EXPECT_DOUBLE_EQ(m.MaxSurfaceDepth, maxS);
    // The model bottom sits at the last Z node plus the deepest surface depth.
    EXPECT_DOUBLE_EQ(m.ZMax, 20 + maxS);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) {
            // In the flat-bottom slope case column 1 has S = 2, so z = 5 gives 2 + 5 × (1 + 8 /
            // 20) = 9 and z = 20 gives 2 + 28 = 30.
            EXPECT_NEAR(m.NodeDepth(i, j), c.depth[std::size_t(i * 3 + j)], 1e-12) << i << "," << j;
            // The first term of the draping is undone exactly.
            EXPECT_NEAR(m.UndrapeDepth(i, m.NodeDepth(i, j)), m.ZNodes[std::size_t(j)], 1e-12);
        }
    // One build sends one "elevation" notice.
    EXPECT_EQ(log.count("elevation"), 1);
}

// Sloping ground from elevation 100 at x = 0 to 90 at x = 100: S = 0, 2, 4, 6, 8, 10.
// Stepped ground, 50 up to x = 40 and 45 beyond (a higher point at x = -50 lies
// outside the mesh and does not count): S = 0, 0, 0, 5, 5, 5.
INSTANTIATE_TEST_SUITE_P(
    ModelSection, Draping,
    ::testing::Values(DrapeCase{"slope, hanging",
                                {{0, 100}, {100, 90}},
                                0.0,
                                100,
                                {0, 2, 4, 6, 8, 10},
                                {0, 5, 20, 2, 7, 22, 4, 9, 24, 6, 11, 26, 8, 13, 28, 10, 15, 30}},
                      // f = 1: z * (1 + (10 - S) / 20); the bottom is flat at 30.
                      DrapeCase{"slope, flat bottom",
                                {{0, 100}, {100, 90}},
                                1.0,
                                100,
                                {0, 2, 4, 6, 8, 10},
                                {0, 7.5, 30, 2, 9, 30, 4, 10.5, 30, 6, 12, 30, 8, 13.5, 30, 10, 15, 30}},
                      DrapeCase{"step, hanging",
                                {{-50, 80}, {0, 50}, {40, 50}, {40, 45}, {100, 45}},
                                0.0,
                                50,
                                {0, 0, 0, 5, 5, 5},
                                {0, 5, 20, 0, 5, 20, 0, 5, 20, 5, 10, 25, 5, 10, 25, 5, 10, 25}},
                      // f = 0.5: z * (1 + 0.5 * (5 - S) / 20).
                      DrapeCase{
                          "step, half flattened",
                          {{-50, 80}, {0, 50}, {40, 50}, {40, 45}, {100, 45}},
                          0.5,
                          50,
                          {0, 0, 0, 5, 5, 5},
                          {0, 5.625, 22.5, 0, 5.625, 22.5, 0, 5.625, 22.5, 5, 10, 25, 5, 10, 25, 5, 10, 25}},
                      // No point over the mesh: the highest ground over the nodes is the reference.
                      DrapeCase{"topography beside the mesh",
                                {{-30, 12}, {-10, 7}},
                                0.0,
                                7,
                                {0, 0, 0, 0, 0, 0},
                                {0, 5, 20, 0, 5, 20, 0, 5, 20, 0, 5, 20, 0, 5, 20, 0, 5, 20}}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so "slope, hanging" becomes
        // "slope__hanging".
        std::string s = info.param.what;
        for (char &ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(ModelSection, DepthAtInterpolatesTheSurface)
{
    ModelSection m;
    m.CreateModel(Spaced(6, 20.0), {0, 5, 20}, 10.0, {{0, 100}, {100, 90}});
    // At x = 30 the surface lies halfway between 2 (x = 20) and 4 (x = 40), so depth 10 becomes
    // 13.
    EXPECT_DOUBLE_EQ(m.DepthAt(30, 10), 13.0);
    EXPECT_DOUBLE_EQ(m.DepthAt(-10, 10), 10.0); // surface held constant beyond the ends
    ModelSection flat;
    MakeModel(flat, 3, 3);
    // Without topography DepthAt returns the depth unchanged and node depths equal the Z nodes.
    EXPECT_EQ(flat.DepthAt(12, 7.5), 7.5);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(flat.NodeDepth(2, j), flat.ZNodes[std::size_t(j)]);
    EXPECT_FALSE(flat.FollowsTopo);
    EXPECT_EQ(flat.MaxTopography, 0.0);
}

TEST(ModelSection, SetTopographyRedrapesAndKeepsValues)
{
    ModelSection m;
    MakeModel(m, 5, 2, 100.0);
    m.Values[0][3][1] = 42;
    m.SelectedCells[1][1] = true;
    EventLog log;
    log.attach(m);
    // Ground from 100 at x = 0 to 90 at x = 50 gives surface depth 10 at node 5, so Z node 2 (10)
    // lies at 20, which becomes ZMax.
    m.SetTopography({{0, 100}, {50, 90}});
    EXPECT_TRUE(m.FollowsTopo);
    EXPECT_DOUBLE_EQ(m.MaxTopography, 100);
    EXPECT_DOUBLE_EQ(m.SurfaceDepths[5], 10);
    EXPECT_DOUBLE_EQ(m.NodeDepth(5, 2), 20);
    EXPECT_DOUBLE_EQ(m.ZMax, 20);
    // Redraping keeps cell values but clears the selection.
    EXPECT_EQ(m.Values[0][3][1], 42.0);
    EXPECT_FALSE(m.SelectedCells[1][1]);
    EXPECT_THAT(log.events, ElementsAre("grid", "elevation", "grid", "extent", "render", "parameter"));

    // An empty topography returns to a flat model: node 5, Z node 2 goes back to depth 10.
    m.SetTopography({});
    EXPECT_FALSE(m.FollowsTopo);
    EXPECT_EQ(m.MaxTopography, 0.0);
    EXPECT_EQ(m.NodeDepth(5, 2), 10.0);

    ModelSection empty;
    // Without a mesh, setting topography builds no model.
    empty.SetTopography({{0, 1}});
    EXPECT_EQ(empty.LastColumn, -1);
}

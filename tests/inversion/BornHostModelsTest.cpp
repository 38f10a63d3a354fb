#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace born;

namespace
{

struct HostFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    void SetUp() override
    {
        line.NodesX = {0, 10, 20, 30, 40, 50};
        line.NodesZ = {0, 5, 12, 20, 30};
        qelt::test::SyntheticLine{.Type = 0, .ArraySize = 40, .Positions = qelt::test::StationRow(10, 15, 3)}
            .FillInto(line);
    }
    void setType(int t)
    {
        for (auto &s : line.Soundings)
            s.SurveyType = *qelt::SurveyTypeFromNumber(t);
    }
};

} // namespace

TEST_F(HostFixture, HalfspaceAndColumnStacks)
{
    BuildHalfspaceLayers(e, 0.0, 50.0);
    EXPECT_EQ(e.LayerTops, (arofdoubleM{AirTop, 0.0}));
    EXPECT_EQ(e.LayerResistivities, (arofdoubleM{AirResistivity, 50.0}));
    EXPECT_EQ(e.LayerThicknesses.size(), 1u);
    BuildHalfspaceLayers(e, 2.5, 50.0);
    EXPECT_EQ(e.LayerTops, (arofdoubleM{AirTop, -2.5, 0.0}));
    EXPECT_DOUBLE_EQ(e.LayerThicknesses[1], 2.5);

    line.SensorHeight = 0;
    BuildColumnLayers(e, {1, 2, 3, 4});
    EXPECT_EQ(e.LayerTops, (arofdoubleM{AirTop, 0, 5, 12, 20}));
    EXPECT_EQ(e.LayerResistivities, (arofdoubleM{AirResistivity, 1, 2, 3, 4}));
    EXPECT_EQ(e.LayerThicknesses, (arofdoubleM{20 - AirTop - 20, 5, 7, 8}));
    EXPECT_TRUE(e.DepthSampleLayers.empty());
    line.SensorHeight = 1;
    BuildColumnLayers(e, {1, 2, 3, 4});
    EXPECT_EQ(e.LayerTops[1], -1.0);
    // The central loop is raised like the dipoles; the coincident and the fixed loops lie on the
    // ground whatever height the line holds, as in the layered-earth engine.
    for (int type : {4, 5, 6, 7}) {
        setType(type);
        BuildColumnLayers(e, {1, 2, 3, 4});
        EXPECT_EQ(e.LayerTops[1], type == 5 ? -1.0 : 0.0) << type;
        EXPECT_EQ(e.ArrayHeight(), type == 5 ? 1.0 : 0.0) << type;
    }
    setType(0);
    EXPECT_THROW(BuildColumnLayers(e, {1, 2, 3}), RangeError);
}

TEST_F(HostFixture, HostStackSamplesEveryRowAtItsGaussNodes)
{
    struct Case {
        int type;
        double height;
        int counts[4];
        double E;
    } cases[] = {
        {0, 0.0, {7, 6, 5, 17}, 80.0},  // dipoles: E = 2 a
        {5, 3.0, {7, 6, 5, 17}, 400.0}, // central loop: E = 10 a, air layer under the sensor
        {6, 3.0, {5, 4, 3, 6}, 120.0},  // fixed loop: E = 2 max(a, side y), no air layer
    };
    line.FixedLoopSideY = 60;
    for (const Case &c : cases) {
        setType(c.type);
        BuildHostLayers(e, {1, 2, 3, 4}, c.height);
        EXPECT_EQ(e.RowSampleCounts, (arofintM{c.counts[0], c.counts[1], c.counts[2], c.counts[3]}))
            << c.type;
        const int samples = c.counts[0] + c.counts[1] + c.counts[2] + c.counts[3];
        ASSERT_EQ(static_cast<int>(e.DepthSampleLayers.size()), samples);
        const bool air = c.height != 0.0 && c.type < 6;
        EXPECT_EQ(e.LayerTops.size(), size_t(1 + (air ? 1 : 0) + 4 + samples));
        EXPECT_EQ(e.LayerThicknesses.size() + 1, e.LayerTops.size());
        // Each sample is the top of its own layer, of its row's resistivity.
        int d = 0;
        for (int r = 0; r < 4; ++r) {
            const int m = c.counts[r];
            const double top = line.NodesZ[r];
            const double span = r == 3 ? c.E : line.NodesZ[r + 1] - top;
            for (int j = 0; j < m; ++j, ++d) {
                const int l = e.DepthSampleLayers[d];
                EXPECT_DOUBLE_EQ(e.LayerTops[l], top + BornGaussNode(j, m) * span);
                EXPECT_EQ(e.LayerResistivities[l], r + 1.0);
            }
        }
        EXPECT_DOUBLE_EQ(e.KernelBottomDepth, 20 + c.E);
        EXPECT_EQ(e.BottomRowWeights.size(), size_t(c.counts[3]));
        EXPECT_DOUBLE_EQ(e.BottomRowDepths.back(), e.LayerTops[e.DepthSampleLayers.back()]);
    }
}

TEST_F(HostFixture, OneRowMeshUsesTheBottomRule)
{
    line.NodesZ = {0, 10};
    BuildHostLayers(e, {7}, 0.0);
    EXPECT_EQ(e.RowSampleCounts, (arofintM{17}));
    EXPECT_EQ(e.LayerTops[1], 0.0) << "no air layer at sensor height 0: the first earth layer is layer 1";
}

TEST_F(HostFixture, HostPositionsAndOneHostModel)
{
    SetHostPositions(e, 3);
    EXPECT_EQ(e.HostPositions, (arofdoubleM{10, 25, 40}));
    SetHostPositions(e, 1);
    EXPECT_EQ(e.HostPositions.size(), 1u);

    // Columns of 100 ohm-m over one column of 10 ohm-m; row 1 of column 2 is 1 ohm-m.
    line.ModelValues.assign(5, arofdoubleM(4, 100.0));
    line.ModelValues[2][1] = 1.0;
    e.HostModels.assign(1, arofdoubleM(4, 0.0));
    BuildHostModels(e);
    // Every column but 2 gives 1/100 in every row; the median is 1/100.
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(e.HostModels[0][s], 100.0, 1e-9);
    BuildAllHostLayers(e, 0.0);
    ASSERT_EQ(e.HostLayerResistivities.size(), 1u);
    EXPECT_EQ(e.HostLayerResistivities[0], e.LayerResistivities);
}

TEST_F(HostFixture, SeveralHostsBlendLocalAndMedianConductivity)
{
    line.ModelValues.assign(5, arofdoubleM(4, 100.0));
    for (int s = 0; s < 4; ++s)
        line.ModelValues[4][s] = 10.0; // the right column is conductive
    e.HostPositions = {5, 25, 45};
    e.HostModels.assign(3, arofdoubleM(4, 0.0));
    BuildHostModels(e);
    // Host 0 (zone x <= 15: centres 5 and 15) and host 1 (15 <= x <= 35: 15, 25, 35) see only
    // 100 ohm-m; the centre 15 lies on the boundary and belongs to both.
    for (int s = 0; s < 4; ++s) {
        EXPECT_NEAR(e.HostModels[0][s], 100.0, 1e-9);
        EXPECT_NEAR(e.HostModels[1][s], 100.0, 1e-9);
    }
    // Host 2 (x >= 35: centres 35 and 45, w = 5): weights 1/3 at 35 and 1 at 45.
    const double h = (1.0 / 3 * 0.01 + 1.0 * 0.1) / (1.0 / 3 + 1.0);
    EXPECT_NEAR(e.HostModels[2][0], 1.0 / ((3 * h + 0.01) / 4), 1e-9);

    // Vertical smoothing: denominators 11 at the top and bottom, 12 inside.
    line.ModelValues.assign(5, arofdoubleM{1, 2, 4, 8});
    e.HostModels.assign(1, arofdoubleM(4, 0.0));
    BuildHostModels(e);
    EXPECT_NEAR(1.0 / e.HostModels[0][0], (10.0 / 1 + 1.0 / 2) / 11, 1e-12);
    EXPECT_NEAR(1.0 / e.HostModels[0][1], (10.0 / 2 + 1.0 + 1.0 / 4) / 12, 1e-12);
    EXPECT_NEAR(1.0 / e.HostModels[0][3], (10.0 / 8 + 1.0 / 4) / 11, 1e-12);

    // The outer extra columns take no part.
    line.ModelValues.assign(5, arofdoubleM(4, 100.0));
    line.ModelValues[0].assign(4, 1.0);
    line.ModelValues[4].assign(4, 1.0);
    line.ModelValues[1].assign(4, 1.0);
    e.ExtraCells = 1;
    BuildHostModels(e);
    EXPECT_NEAR(e.HostModels[0][2], 100.0, 1e-9) << "median of columns 1..3";
}

TEST_F(HostFixture, HostZoneWithoutColumnsHoldsTheMedian)
{
    line.ModelValues.assign(5, arofdoubleM(4, 50.0));
    e.HostPositions = {0, 1, 2, 3, 50};
    e.HostModels.assign(5, arofdoubleM(4, 0.0));
    BuildHostModels(e);
    for (const auto &h : e.HostModels)
        for (double v : h)
            EXPECT_NEAR(v, 50.0, 1e-9);
}

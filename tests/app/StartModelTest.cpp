// The layered start model of "Set 1D model": statistics, table edits, layer count changes and
// the rows written into the section.
#include "linefiles/StartModel.h"
#include "core/InversionSettings.h"
#include "core/ModelSection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// Depth nodes 0, 10, 20, 30 and the given columns.
StartModel modelOf(const ararofdoubleM &columns, arofdoubleM nodes = {0, 10, 20, 30}, bool limits = true)
{
    StartModel m;
    m.LimitsOn = limits;
    m.SectionDepthNodes = std::move(nodes);
    m.SectionModelValues = columns;
    m.LoadStartModel();
    return m;
}

TEST(StartModel, OpensWithOneLayerOfTheSectionMean)
{
    // Every cell 50: mean 50, no deviation, so the limits field is at its least, 20 %.
    StartModel m = modelOf({{50, 50, 50}, {50, 50, 50}});
    EXPECT_EQ(m.LimitsText, "20");
    EXPECT_EQ(m.StartLayerCount, 1);
    EXPECT_DOUBLE_EQ(m.StartLayerValues[0], 50);
    EXPECT_NEAR(m.StartLayerMin[0], 50 / 1.2, 1e-12);
    EXPECT_NEAR(m.StartLayerMax[0], 50 * 1.2, 1e-12);

    m.LimitsOn = false;
    m.LoadStartModel();
    EXPECT_EQ(m.StartLayerMin[0], NoValue);
    EXPECT_EQ(m.StartLayerMax[0], NoValue);

    // Two columns 10 and 1000 in the first row: geometric mean 100, band 10..1000.
    StartModel s = modelOf({{10, 5, 5}, {1000, 5, 5}});
    EXPECT_NEAR(s.RowMean[0], 100, 1e-9);
    EXPECT_NEAR(s.RowLower[0], 10, 1e-9);
    EXPECT_NEAR(s.RowUpper[0], 1000, 1e-9);
    EXPECT_DOUBLE_EQ(s.RowMin[0], 10);
    EXPECT_DOUBLE_EQ(s.RowMax[0], 1000);
    EXPECT_NEAR(s.SectionMean, std::cbrt(100.0 * 5 * 5), 1e-9);

    // No section: nothing to average, and nothing breaks.
    StartModel none = modelOf({}, {});
    EXPECT_FALSE(none.HasSection());
    EXPECT_EQ(none.StartLayerCount, 1);
    EXPECT_TRUE(std::isfinite(none.StartLayerValues[0]));
}

TEST(StartModel, CellEditsAcceptedAndRefused)
{
    StartModel m = modelOf({{100, 100, 100}}, {0, 10, 20, 30}, false);
    m.ChangeLayerCount(3, 0); // layers at 0, 7.5, 15 (see the insertion test)
    ASSERT_EQ(m.StartLayerCount, 3);
    const arofdoubleM depths = m.StartLayerDepths;
    struct Case {
        int column, layer;
        const char *text;
        bool accepted;
    } cases[] = {
        {ColThickness, 0, "0", false},                          // below 0.01
        {ColThickness, 2, "5", false},                          // the last layer has no thickness
        {ColDepth, 0, "1", false},                              // the first top is always 0
        {ColDepth, 1, "14.995", false},                         // less than 0.01 above the next top
        {ColDepth, 1, "0,005", false},                          // less than 0.01 below the top above
        {ColValue, 0, "0.0001", false},                         // below the floor
        {ColValue, 0, "abc", false},    {ColMin, 0, "5", true}, // a layer without limits gets both
        {ColMin, 0, "101", false},                              // above the value
        {ColMax, 0, "99", false},                               // below the value
        {ColDepth, 1, "12,5", true},                            // comma as decimal separator
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.ValidateCell(c.column, c.layer, c.text), c.accepted) << c.column << " " << c.text;
    EXPECT_DOUBLE_EQ(m.StartLayerDepths[1], 12.5);
    EXPECT_DOUBLE_EQ(m.StartLayerThicknesses[0], 12.5);
    EXPECT_DOUBLE_EQ(m.StartLayerThicknesses[1], depths[2] - 12.5);
    EXPECT_DOUBLE_EQ(m.StartLayerMin[0], 5);
    EXPECT_DOUBLE_EQ(m.StartLayerMax[0], 100);

    // A value below the minimum lowers it; a thickness moves the tops below.
    EXPECT_TRUE(m.ValidateCell(ColValue, 0, "2"));
    EXPECT_DOUBLE_EQ(m.StartLayerMin[0], 2);
    EXPECT_TRUE(m.ValidateCell(ColThickness, 0, "4"));
    EXPECT_DOUBLE_EQ(m.StartLayerDepths[1], 4);
    EXPECT_DOUBLE_EQ(m.StartLayerDepths[2], 4 + depths[2] - 12.5);
    EXPECT_EQ(m.CellText(ColThickness, 2), "*");

    // A minimum that is not a number removes both limits; the curves show a gap there.
    EXPECT_TRUE(m.ValidateCell(ColMin, 0, ""));
    EXPECT_EQ(m.CellText(ColMin, 0), "*");
    EXPECT_EQ(m.CellText(ColMax, 0), "*");
    StartModelCurve values, minima, maxima;
    m.ModelCurves(values, minima, maxima);
    ASSERT_EQ(values.Points.size(), 6u);
    EXPECT_EQ(minima.Shown, (std::vector<bool>{false, false, false, false, false, false}));
    EXPECT_EQ(values.Points[5].second, 30.0); // the last layer reaches the last depth node
}

TEST(StartModel, LayerCountChanges)
{
    StartModel m = modelOf({{100, 100, 100}});
    m.LimitsText = "100"; // new layers get value / 2 .. value * 2
    // One layer: the new one starts halfway down the section as a copy with the field's limits.
    m.ChangeLayerCount(2, 0);
    EXPECT_EQ(m.StartLayerDepths, (arofdoubleM{0, 15}));
    EXPECT_DOUBLE_EQ(m.StartLayerMin[1], 50);
    EXPECT_DOUBLE_EQ(m.StartLayerMax[1], 200);
    // Below the current layer, not the last: halfway between its top and the next.
    m.ChangeLayerCount(3, 0);
    EXPECT_EQ(m.StartLayerDepths, (arofdoubleM{0, 7.5, 15}));
    // The last layer: halfway to the last depth node.
    m.ChangeLayerCount(4, 3);
    EXPECT_EQ(m.StartLayerDepths, (arofdoubleM{0, 7.5, 15, 22.5}));
    EXPECT_EQ(m.StartLayerThicknesses.size(), 3u);

    // Three layers, the second current, count to 2: the first stays, the second keeps its
    // top and takes the third's value and limits.
    StartModel t = modelOf({{100, 100, 100}}, {0, 10, 20, 30}, false);
    t.ChangeLayerCount(3, 0);
    ASSERT_TRUE(t.ValidateCell(ColValue, 0, "10") && t.ValidateCell(ColValue, 1, "20") &&
                t.ValidateCell(ColValue, 2, "30") && t.ValidateCell(ColMin, 2, "25"));
    const double secondTop = t.StartLayerDepths[1];
    t.ChangeLayerCount(2, 1);
    EXPECT_EQ(t.StartLayerValues, (arofdoubleM{10, 30}));
    EXPECT_EQ(t.StartLayerDepths, (arofdoubleM{0, secondTop}));
    EXPECT_DOUBLE_EQ(t.StartLayerMin[1], 25);
    // A jump of more than one inserts or removes one layer per step, the table follows.
    t.ChangeLayerCount(6, 0);
    EXPECT_EQ(t.StartLayerCount, 6);
    EXPECT_EQ(t.StartLayerDepths.size(), 6u);
    EXPECT_EQ(t.StartLayerThicknesses.size(), 5u);
    t.ChangeLayerCount(1, 0);
    EXPECT_EQ(t.StartLayerCount, 1);
    EXPECT_TRUE(t.StartLayerThicknesses.empty());
}

TEST(StartModel, ApplyWritesRowsAndWidensTheLimits)
{
    // Two layers with the boundary at 15, the middle of the second row (10..20): its upper
    // sample (12.5) is in the upper layer, its middle and lower ones (15, 17.5) in the lower.
    StartModel m = modelOf({{100, 100, 100}, {100, 100, 100}}, {0, 10, 20, 30}, false);
    m.ChangeLayerCount(2, 0);
    ASSERT_EQ(m.StartLayerDepths[1], 15);
    ASSERT_TRUE(m.ValidateCell(ColValue, 0, "10") && m.ValidateCell(ColValue, 1, "1000"));
    ASSERT_TRUE(m.ValidateCell(ColMin, 1, "500") && m.ValidateCell(ColMax, 1, "2000"));
    m.ModelToCellRows();
    EXPECT_DOUBLE_EQ(m.CellRowValues[0], 10);
    EXPECT_NEAR(m.CellRowValues[2], 1000, 1e-9);
    // Only the upper layer has none: the row takes the lower layer's limits (and is clamped).
    EXPECT_EQ(m.CellRowLimits[1], (std::pair<double, double>{500, 2000}));
    EXPECT_DOUBLE_EQ(m.CellRowValues[1], 500);
    EXPECT_EQ(m.CellRowLimits[0], (std::pair<double, double>{0, 0}));

    // The other way round: the lower layer without limits leaves the row without any.
    ASSERT_TRUE(m.ValidateCell(ColMin, 1, "x") && m.ValidateCell(ColMin, 0, "5"));
    m.ModelToCellRows();
    EXPECT_EQ(m.CellRowLimits[1], (std::pair<double, double>{0, 0}));
    // Without limits the row value is the geometric mean of its three samples.
    EXPECT_NEAR(m.CellRowValues[1], std::exp((std::log(10.0) + 2 * std::log(1000.0)) / 3), 1e-9);

    // Into the section and the settings.
    ModelSection section;
    section.CreateModel({0, 10, 20}, {0, 10, 20, 30}, 100, {});
    InversionSettings settings;
    settings.InversionParamMin = 10;
    settings.InversionParamMax = 100000;
    StartModel one = modelOf({{100, 100, 100}}, {0, 10, 20, 30}, false);
    ApplyStartModel(
        [&] {
            StartModel u = one;
            u.ModelToCellRows();
            return u;
        }(),
        section, settings);
    EXPECT_EQ(settings.InversionParamMin, 10); // no layer limits: unchanged
    ASSERT_TRUE(one.ValidateCell(ColValue, 0, "20") && one.ValidateCell(ColMin, 0, "5") &&
                one.ValidateCell(ColMax, 0, "50"));
    one.ModelToCellRows();
    ApplyStartModel(one, section, settings);
    EXPECT_EQ(settings.InversionParamMin, 5);
    EXPECT_EQ(settings.InversionParamMax, 100000);
    for (const arofdoubleM &column : section.Values[0])
        for (double v : column)
            EXPECT_DOUBLE_EQ(v, 20);
}

TEST(StartModel, SectionProfileAndDragging)
{
    StartModel m = modelOf({{10, 20, 30}, {1000, 20, 300}});
    m.LoadSectionProfile(true);
    EXPECT_EQ(m.StartLayerCount, 3);
    EXPECT_EQ(m.StartLayerDepths, (arofdoubleM{0, 10, 20}));
    EXPECT_EQ(m.StartLayerMin, (arofdoubleM{10, 20, 30}));
    EXPECT_EQ(m.StartLayerMax, (arofdoubleM{1000, 20, 300}));
    m.LoadSectionProfile(false);
    EXPECT_NEAR(m.StartLayerMin[0], 10, 1e-9);

    // Drags are taken strictly inside their bounds only.
    EXPECT_TRUE(m.DragValue(0, 0, 50));
    EXPECT_FALSE(m.DragValue(0, 0, m.StartLayerMax[0]));
    EXPECT_FALSE(m.DragValue(1, 0, 60)); // a minimum above the value
    EXPECT_TRUE(m.DragBoundary(1, 5, 30));
    EXPECT_FALSE(m.DragBoundary(1, 20, 30)); // onto the boundary below
    EXPECT_FALSE(m.DragBoundary(2, 31, 30)); // below the depth axis
    EXPECT_EQ(m.StartLayerThicknesses, (arofdoubleM{5, 15}));
}

} // namespace

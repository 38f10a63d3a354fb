// The station marks of a new model section: each sounding's marker stands where the layered-earth
// engine puts its array, whatever sensor height the line holds.
#include "linefiles/SectionRefresh.h"
#include "common/SyntheticLine.h"
#include "numerics/Numerics.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(SectionRefresh, StationMarkersStandWhereTheEnginesPutTheArray)
{
    for (int type = 0; type < SurveyTypeCount; ++type) {
        SCOPED_TRACE("survey type " + std::to_string(type));
        LineState line =
            test::SyntheticLine{
                .Type = type, .ArraySize = 40, .Channels = {1e-4, 1e-3}, .Positions = {10, 50, 90}}
                .Make();
        line.SensorHeight = 3.0;
        line.FixedLoopSideY = 60.0;
        line.FixedLoopOffset = 5.0;
        line.NodesX = {0, 20, 40, 60, 80, 100};
        line.NodesZ = {0, 10, 25, 50};
        // A sloping surface, so that each marker's height is read against its own ground.
        for (double x : line.NodesX)
            line.ReliefValues.push_back(complex{x, -0.1 * x});
        ModelSection section;
        StationMarkPoints marks;
        ASSERT_TRUE(RefreshModelSection(line, 100.0, section, false, &marks));
        ASSERT_EQ(marks.Markers.size(), line.Soundings.size());
        for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
            const rxtx &s = line.Soundings[i];
            const em1d::StationGeometry g =
                em1d::SurveyStationGeometry(s.SurveyType, line.ArraySize, line.FixedLoopSideY,
                                            line.FixedLoopOffset, s.Position, line.SensorHeight);
            const double ground = InterpolateInTable(section.XNodes, section.SurfaceDepths, s.Position);
            EXPECT_EQ(marks.Marks[i].im, ground);
            EXPECT_EQ(marks.Markers[i].re, s.Position);
            // Depths grow downwards: the array's height above the ground is the surface depth less
            // the marker's.
            EXPECT_DOUBLE_EQ(ground - marks.Markers[i].im, g.ReceiverHeight) << "sounding " << i;
        }
    }
}

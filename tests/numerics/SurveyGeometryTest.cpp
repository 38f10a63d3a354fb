// Station geometry of the survey types.
#include "numerics/SurveyGeometry.h"
#include "StaticLoopFields.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace em1d;
using loopfields::circleBz;
using loopfields::polygonBz;

namespace
{

// Shoelace sum over consecutive vertex pairs, with no wrap from last to first, so the polygon must
// repeat its first vertex at the end. For (0,0),(1,0),(1,1),(0,1),(0,0) the terms are 0, 1, 1, 0,
// giving 2/2 = 1. The absolute value makes either orientation positive, and fewer than two
// vertices give 0.
double polygonArea(const arofcomplexM &v)
{
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        a += v[i].re * v[i + 1].im - v[i + 1].re * v[i].im;
    return std::fabs(a) / 2;
}

} // namespace

TEST(SurveyGeometry, EveryTypeItsSourceAndReceiver)
{
    // The circle area below is pi * 40^2, about 5026.5. The rectangle is a by sideY, 80 x 50 =
    // 4000, and the receiver of the fixed loops lands at (position, offset) = (33, 12).
    const double a = 80.0, sideY = 50.0, offset = 12.0, position = 33.0, height = 1.5;
    const double circle = Pi * (a / 2) * (a / 2);
    struct Case {
        int type, source, kind;
        std::size_t sourceVertices;
        double area; // of the closed source loop; 0 for dipoles
        complex receiver;
        double height;
    };
    // Dipoles carry two entries, a point and an axis direction, as checked after the loop. The
    // rectangle has four corners plus the repeated first, giving 5. Circles have CircularLoopSides
    // corners plus the repeat.
    const Case cases[] = {
        {0, SourceVMD, ReceiverHz, 2, 0, {a, 0}, height},
        {1, SourceVMD, ReceiverHz, 2, 0, {a, 0}, height},
        {2, SourceHMD, ReceiverHPoint, 2, 0, {a, 0}, height},
        {3, SourceHMD, ReceiverHPoint, 2, 0, {a, 0}, height},
        {4, SourceLoop, ReceiverLoop, CircularLoopSides + 1, circle, {0, 0}, 0},
        {5, SourceLoop, ReceiverHz, CircularLoopSides + 1, circle, {0, 0}, height},
        {6, SourceLoop, ReceiverHz, 5, a * sideY, {position, offset}, 0},
        {7, SourceLoop, ReceiverHz, CircularLoopSides + 1, circle, {position, offset}, 0},
    };
    for (const Case &c : cases) {
        const StationGeometry g =
            SurveyStationGeometry(*qelt::SurveyTypeFromNumber(c.type), a, sideY, offset, position, height);
        EXPECT_EQ(g.SourceType, c.source) << c.type;
        EXPECT_EQ(g.ReceiverKind, c.kind) << c.type;
        // An ASSERT rather than an EXPECT, so that the closure checks below never index an empty
        // or short vertex list.
        ASSERT_EQ(g.SourceVertices.size(), c.sourceVertices) << c.type;
        // Dipoles have area 0 and skip the area and closure checks.
        if (c.area > 0) {
            EXPECT_NEAR(polygonArea(g.SourceVertices), c.area, 1e-9 * c.area) << c.type;
            EXPECT_EQ(g.SourceVertices.front().re, g.SourceVertices.back().re); // closed
            EXPECT_EQ(g.SourceVertices.front().im, g.SourceVertices.back().im);
        }
        // The loops are outlines: circles of diameter A but the rectangle; the coincident loop
        // receives its own flux and has no receiver point.
        EXPECT_EQ(g.SourceOutline, c.type >= 4) << c.type;
        // The radius is set only for the circular loops (types 4, 5 and 7), with 0 for the
        // rectangle and the dipoles.
        EXPECT_EQ(g.SourceCircleRadius, c.type >= 4 && c.type != 6 ? a / 2 : 0.0) << c.type;
        // The coincident loop has no receiver vertex, so indexing [0] is done only for the other
        // types.
        if (c.type == 4) {
            EXPECT_TRUE(g.ReceiverVertices.empty());
        } else {
            EXPECT_NEAR(g.ReceiverVertices[0].re, c.receiver.re, 1e-12) << c.type;
            EXPECT_NEAR(g.ReceiverVertices[0].im, c.receiver.im, 1e-12) << c.type;
        }
        // The dipoles and type 5 are raised to `height`, while types 4, 6 and 7 lie on the ground
        // at 0.
        EXPECT_EQ(g.SourceHeight, c.height) << c.type;
        EXPECT_EQ(g.ReceiverHeight, c.height) << c.type;
        EXPECT_EQ(qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(c.type)), c.type >= 4);
        // Type 6's receiver (33, 12) lies inside the 80 x 50 rectangle, whose sides are at x =
        // +-40 and y = +-25. Type 7's receiver lies 35.1 from the centre of a circle of radius 40,
        // so neither is on a wire.
        EXPECT_FALSE(ReceiverOnLoopWire(g)) << c.type;
    }
    // Type 2 is broadside (axes across the line), type 3 coaxial (axes along it).
    const StationGeometry broadside = SurveyStationGeometry(qelt::SurveyType::HmdAlongLine, a, 0, 0, 0, 0);
    // The second vertex is the unit axis: im = 1 points along y, re = 1 along x.
    const StationGeometry coaxial = SurveyStationGeometry(qelt::SurveyType::HmdAcrossLine, a, 0, 0, 0, 0);
    EXPECT_EQ(broadside.SourceVertices[1].im, 1.0);
    EXPECT_EQ(broadside.ReceiverVertices[1].im, 1.0);
    EXPECT_EQ(coaxial.SourceVertices[1].re, 1.0);
    EXPECT_EQ(coaxial.ReceiverVertices[1].re, 1.0);
}

TEST(SurveyGeometry, CircularLoopHasTheFieldOfTheCircle)
{
    // The fixed circular loop's polygon against the closed form of the circle, inside and
    // outside, towards a vertex and towards the middle of a side.
    const double a = 250.0;
    // The size argument is the diameter, so 2 * a gives a circle of radius a = 250 to compare with
    // circleBz(a, ...).
    const StationGeometry g = SurveyStationGeometry(qelt::SurveyType::FixedCircularLoop, 2 * a, 0, 0, 0, 0);
    for (double f : {0.3, 0.6, 0.8, 0.9, 0.95, 1.05, 1.1, 1.5, 3.0})
        for (double phi : {0.0, Pi / CircularLoopSides}) {
            const double rho = f * a;
            const double p = polygonBz(g.SourceVertices, rho * std::cos(phi), rho * std::sin(phi));
            // The polygon field is compared as a ratio to the closed form, to 0.15 %, from rho =
            // 75 m inside to 750 m outside.
            EXPECT_NEAR(p / circleBz(a, rho), 1.0, 1.5e-3) << f << " " << phi;
        }
}

TEST(SurveyGeometry, RefusalsAndTheLoopWire)
{
    // A zero loop size is refused.
    EXPECT_THROW(SurveyStationGeometry(qelt::SurveyType::CentralLoop, 0, 0, 0, 0, 0), EngineError);
    // A rectangle needs its second side: sideY = 0 throws.
    EXPECT_THROW(SurveyStationGeometry(qelt::SurveyType::FixedRectangularLoop, 100, 0, 0, 0, 0), EngineError);
    // Fixed rectangle 100 x 60: its sides are at x = +-50 and y = +-30.
    EXPECT_TRUE(ReceiverOnLoopWire(
        SurveyStationGeometry(qelt::SurveyType::FixedRectangularLoop, 100, 60, 10, 50, 0)));
    // Offset -30 puts the receiver on the side at y = -30, and x = 20 lies between -50 and 50, so
    // it is on the wire.
    EXPECT_TRUE(ReceiverOnLoopWire(
        SurveyStationGeometry(qelt::SurveyType::FixedRectangularLoop, 100, 60, -30, 20, 0)));
    // At x = 60 the receiver is past the side at x = 50, and y = -30 alone does not put it on the
    // wire.
    EXPECT_FALSE(ReceiverOnLoopWire(
        SurveyStationGeometry(qelt::SurveyType::FixedRectangularLoop, 100, 60, -30, 60, 0)));
    // Half a metre beyond x = 50 already counts as off the wire.
    EXPECT_FALSE(ReceiverOnLoopWire(
        SurveyStationGeometry(qelt::SurveyType::FixedRectangularLoop, 100, 60, 10, 50.5, 0)));
    // The circular loop's wire is the circle, not its polygon.
    EXPECT_TRUE(
        ReceiverOnLoopWire(SurveyStationGeometry(qelt::SurveyType::FixedCircularLoop, 100, 0, 30, 40, 0)));
    // (40, 30) is at distance 50, the radius, so it is on the wire. (49.9, 0) is 0.1 inside and is
    // not on it, even near a polygon vertex.
    EXPECT_FALSE(
        ReceiverOnLoopWire(SurveyStationGeometry(qelt::SurveyType::FixedCircularLoop, 100, 0, 0, 49.9, 0)));

    multireceiver setup;
    // Set beforehand so the check below shows that ApplyStationGeometry clears it.
    setup.Prepared = true;
    ApplyStationGeometry(setup, SurveyStationGeometry(qelt::SurveyType::FixedCircularLoop, 100, 0, 5, 70, 0));
    EXPECT_FALSE(setup.Prepared);
    ASSERT_EQ(setup.Receivers.size(), 1u);
    // The receiver is stored as (position, offset) = (70, 5), the same order as in the cases
    // above.
    EXPECT_EQ(setup.Receivers[0].Vertices[0].re, 70.0);
    EXPECT_EQ(setup.Receivers[0].Vertices[0].im, 5.0);
}

/*
 * Tests the geometry set-up of the layered-earth engine: stations are built with the support
 * helpers, passed through SetupGeometry or PrepareStation, and then checked in three places. These
 * are the receiver records (offsets, radii, geometry factor, loop filtering), the station's
 * component flags, and the engine's shared caches (RadiusList, J0/J1 weights, LoopFilters,
 * TimePulseList). The fixture installs counting fake designers before any set-up, so the tests can
 * see how many designs a set-up asked for. One Engine serves every set-up within a test, so later
 * stations find the distances and filters of earlier ones. Several checks depend on that order of
 * calls.
 */
#include "EM1dTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace em1dtest;

namespace
{

// The cases compare this count with products of point counts, such as 4 * 5 * 5 * 5 = 500 for the
// coincident square.
std::size_t countOffsets(const ABCDMNOPrecords &rx)
{
    return rx.Offsets.size();
}

// Building a set drops repeats, so the result is the number of different distance indices,
// whatever their order.
std::set<std::int32_t> distinctRadii(const ABCDMNOPrecords &rx)
{
    return {rx.OffsetRadii.begin(), rx.OffsetRadii.end()};
}

// Counts the set flags of a per-distance flag list; the tests compare it with the number of used
// distances or with zero.
int countTrue(const arofboolM &flags)
{
    int n = 0;
    for (bool f : flags)
        n += f ? 1 : 0;
    return n;
}

// Each test gets a fresh Engine and DesignCounter. The fakes hold the counter (and, for
// cosine/sine, the engine) by reference, so both are kept as fixture members that live as long as
// the engine does.
struct SetupFixture : ::testing::Test {
    Engine engine;
    DesignCounter counter;
    void SetUp() override
    {
        installFakeHankel(engine, counter);
        installFakeCosineSine(engine, counter);
    }
};

} // namespace

TEST_F(SetupFixture, CountsOfTheSoundingGeometries)
{
    struct Case {
        const char *name;
        multireceiver setup;
        // distinct of 0 means the number of different radii is not checked for that case.
        std::size_t segments, sourcePoints, receiverPoints, offsets, distinct;
        // Loop area for a loop receiver (40 * 40 = 1600 for the coincident square), 1 for the
        // point receivers.
        double geometryFactor;
        bool loopFiltered;
        bool needsTM;
    };
    const double L = 40.0;
    Case cases[] = {
        {"coincident square", station(SourceLoop, squareLoop(L), receiver(ReceiverLoop, squareCorners(L))), 4,
         5, 5, 4 * 5 * 5 * 5, 0, L * L, true, true},
        {"central loop", station(SourceLoop, squareLoop(L), receiver(ReceiverHz, {{0, 0}})), 4, 5, 1, 4 * 5,
         3, 1.0, true, false},
        {"vertical dipole", station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{25, 0}})), 1, 1, 1, 1,
         1, 1.0, false, false},
    };
    // All cases share the fixture's engine, so later cases run with the earlier cases' distances
    // already designed; only per-station results are compared.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetupGeometry(engine, c.setup);
        const ABCDMNOPrecords &rx = c.setup.Receivers[0];
        EXPECT_EQ(rx.SegmentLengths.size(), c.segments);
        EXPECT_EQ(static_cast<std::size_t>(rx.SourcePoints), c.sourcePoints);
        EXPECT_EQ(static_cast<std::size_t>(rx.ReceiverPoints), c.receiverPoints);
        EXPECT_EQ(countOffsets(rx), c.offsets);
        if (c.distinct) {
            EXPECT_EQ(distinctRadii(rx).size(), c.distinct);
        }
        EXPECT_NEAR(rx.GeometryFactor, c.geometryFactor, 1e-9);
        EXPECT_EQ(rx.LoopFiltered, c.loopFiltered);
        // With one receiver per station, the station's All and Any flags must both equal that
        // receiver's flag.
        EXPECT_EQ(c.setup.AllLoopFiltered, c.loopFiltered);
        EXPECT_EQ(c.setup.AnyLoopFiltered, c.loopFiltered);
        EXPECT_EQ(c.setup.NeedsTM, c.needsTM); // the TM part is asked for by loop receivers of line sources
        // Vertical magnetic receivers need Hz at every distance and nothing else.
        const int used = static_cast<int>(c.setup.UsedRadii.size());
        // For these three Hz and loop geometries, every used distance is flagged for Hz and as a
        // segment distance, and no other component is flagged.
        EXPECT_EQ(countTrue(c.setup.WantHz), used);
        EXPECT_EQ(countTrue(c.setup.SegmentRadius), used);
        for (const arofboolM *f :
             {&c.setup.WantEx, &c.setup.WantEy, &c.setup.WantHx, &c.setup.WantHy, &c.setup.EndRadius})
            EXPECT_EQ(countTrue(*f), 0);
    }
}

TEST_F(SetupFixture, VerticalDipoleUsesOneUnrotatedDistance)
{
    multireceiver s = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{25, 0}}));
    SetupGeometry(engine, s);
    // A single source point and a receiver at (25, 0) give one distance of 25, and the station's
    // index 0 refers to it.
    ASSERT_EQ(engine.RadiusList, arofdoubleM{25.0});
    EXPECT_EQ(s.UsedRadii, arofintM{0});
    EXPECT_EQ(s.Receivers[0].LocalPoints[0].re, 25.0);
    EXPECT_EQ(s.Receivers[0].LocalPoints[0].im, 0.0);
    // The fake fills row r with radius + kind, so J0 (kind 0) gives 25 + 0 = 25 and J1 (kind 1)
    // gives 25 + 1 = 26, as checked below.
    EXPECT_EQ(counter.hankelCalls, 2); // J0 and J1, once each
    ASSERT_EQ(engine.J0Weights.size(), 1u);
    EXPECT_EQ(engine.J0Weights[0][0], 25.0);
    EXPECT_EQ(engine.J1Weights[0][0], 26.0);
    // The fake resizes its grid to the requested count, so this checks that the set-up asked for
    // WavenumberCount points.
    EXPECT_EQ(engine.Wavenumbers.size(), static_cast<std::size_t>(WavenumberCount(engine.Settings)));

    // A point receiver given by two vertices sits at their midpoint.
    multireceiver mid = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{20, 0}, {30, 0}}));
    // Vertices at 20 and 30 put the receiver at 25, which is already in the list, so no new
    // distance is added.
    SetupGeometry(engine, mid);
    EXPECT_EQ(engine.RadiusList, arofdoubleM{25.0});
}

TEST_F(SetupFixture, SecondIdenticalStationDesignsNothingNew)
{
    multireceiver a = station(SourceLoop, squareLoop(40), receiver(ReceiverLoop, squareCorners(40)));
    // Copied before any set-up, so b starts as unprepared as a does.
    multireceiver b = a;
    SetupGeometry(engine, a);
    const std::size_t radii = engine.RadiusList.size();
    const int calls = counter.hankelCalls;
    SetupGeometry(engine, b);
    EXPECT_EQ(engine.RadiusList.size(), radii);
    EXPECT_EQ(counter.hankelCalls, calls);
    EXPECT_EQ(engine.LoopFilters.size(), 1u);
    // Both stations resolve to the same single filter, so the second set-up designs no new loop
    // filter.
    EXPECT_EQ(b.Receivers[0].LoopFilterIndex, a.Receivers[0].LoopFilterIndex);
    EXPECT_EQ(b.UsedRadii, a.UsedRadii);

    // A station sharing some distances designs only the new ones.
    multireceiver c = station(SourceLoop, squareLoop(40), receiver(ReceiverHz, {{0, 0}, {0, 0}}));
    // hankelRadii totals the distances passed to every design call; the difference isolates what
    // station c asked for.
    const int radiiAsked = counter.hankelRadii;
    SetupGeometry(engine, c);
    // Each newly added distance is passed once for J0 and once for J1, hence twice the growth of
    // RadiusList; distances already in the list add nothing.
    EXPECT_EQ(counter.hankelRadii - radiiAsked, 2 * static_cast<int>(engine.RadiusList.size() - radii));
    // Every distance in the list must have a row in both weight tables.
    EXPECT_EQ(engine.J0Weights.size(), engine.RadiusList.size());
    EXPECT_EQ(engine.J1Weights.size(), engine.RadiusList.size());
}

TEST_F(SetupFixture, ElectricAndHorizontalReceiversFlagTheirComponents)
{
    // Grounded wire along x, electric dipole receiver along y at (10, 20): end terms and Ey only.
    multireceiver s = station(SourceWire, {{-50, 0}, {50, 0}}, receiver(ReceiverEPoint, {{10, 20}, {0, 1}}));
    SetupGeometry(engine, s);
    EXPECT_TRUE(s.NeedsTM);
    EXPECT_EQ(countTrue(s.WantEx), 0);
    EXPECT_GT(countTrue(s.WantEy), 0);
    EXPECT_EQ(countTrue(s.EndRadius), 2); // distances to the two ends
    // The receiver's second vertex (0, 1) is read as its direction, so the stored direction is the
    // y unit vector.
    EXPECT_NEAR(s.Receivers[0].Directions[0].im, 1.0, 1e-15);

    // Horizontal magnetic dipoles (survey types 2 and 3): no end terms, no TM part.
    multireceiver coaxial = station(SourceHMD, {{0, 0}, {1, 0}}, receiver(ReceiverHPoint, {{30, 0}, {1, 0}}));
    SetupGeometry(engine, coaxial);
    EXPECT_FALSE(coaxial.NeedsTM);
    EXPECT_EQ(countTrue(coaxial.EndRadius), 0);
    EXPECT_EQ(coaxial.UsedRadii.size(), 1u);
    // Source and receiver lie along x with x directions, so only Hx is wanted at the one distance.
    EXPECT_TRUE(coaxial.WantHx[0]);
    EXPECT_FALSE(coaxial.WantHy[0]);

    // Wire receiver: length as geometry factor, 5 points along it.
    multireceiver w = station(SourceWire, {{-50, 0}, {50, 0}}, receiver(ReceiverEWire, {{0, 30}, {0, 60}}));
    SetupGeometry(engine, w);
    // The wire runs from (0, 30) to (0, 60), so its length is 60 - 30 = 30.
    EXPECT_DOUBLE_EQ(w.Receivers[0].GeometryFactor, 30.0);
    EXPECT_EQ(countOffsets(w.Receivers[0]), 5u * 5u);
}

TEST_F(SetupFixture, ASetUpAgainRefillsTheReceiversListsInPlace)
{
    // Set up again for another position (same shape), a receiver keeps its lists' memory and gets
    // the lists a fresh record gets.
    struct Case {
        const char *name;
        multireceiver first, moved;
    };
    Case cases[] = {
        {"electric dipole, wire source (end terms)",
         station(SourceWire, {{-50, 0}, {50, 0}}, receiver(ReceiverEPoint, {{10, 20}, {0, 1}})),
         station(SourceWire, {{-50, 0}, {50, 0}}, receiver(ReceiverEPoint, {{35, -20}, {0, 1}}))},
        {"coincident loop", station(SourceLoop, squareLoop(40), receiver(ReceiverLoop, squareCorners(40))),
         station(SourceLoop, squareLoop(40, 5, 0), receiver(ReceiverLoop, squareCorners(40, 5, 0)))},
        {"fixed loop, moving receiver", station(SourceLoop, squareLoop(40), receiver(ReceiverHz, {{70, 10}})),
         station(SourceLoop, squareLoop(40), receiver(ReceiverHz, {{90, 10}}))},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        multireceiver kept = c.first;
        SetupGeometry(engine, kept);
        ABCDMNOPrecords &rx = kept.Receivers[0];
        // Records each list's buffer address, to show that the second set-up reuses the storage
        // rather than allocating new storage.
        const void *lists[] = {rx.Offsets.data(),       rx.OffsetRadii.data(), rx.StartOffsets.data(),
                               rx.EndRadii.data(),      rx.LocalPoints.data(), rx.SegmentEnds.data(),
                               rx.SegmentLengths.data()};
        kept.Receivers[0].Vertices = c.moved.Receivers[0].Vertices;
        kept.SourceVertices = c.moved.SourceVertices;
        // Cleared so the next call sets the station up anew instead of treating it as already
        // prepared.
        kept.Prepared = false;
        SetupGeometry(engine, kept);
        const void *again[] = {rx.Offsets.data(),       rx.OffsetRadii.data(), rx.StartOffsets.data(),
                               rx.EndRadii.data(),      rx.LocalPoints.data(), rx.SegmentEnds.data(),
                               rx.SegmentLengths.data()};
        for (std::size_t k = 0; k < std::size(lists); ++k)
            EXPECT_EQ(again[k], lists[k]) << "list " << k;

        // The fresh station is set up on the same engine, so its distance indices refer to the
        // same RadiusList and UsedRadii can be compared directly.
        SetupGeometry(engine, c.moved);
        const ABCDMNOPrecords &fresh = c.moved.Receivers[0];
        EXPECT_EQ(rx.Offsets, fresh.Offsets);
        EXPECT_EQ(rx.OffsetRadii, fresh.OffsetRadii);
        EXPECT_EQ(rx.StartOffsets, fresh.StartOffsets);
        EXPECT_EQ(rx.EndOffsets, fresh.EndOffsets);
        EXPECT_EQ(rx.StartRadii, fresh.StartRadii);
        EXPECT_EQ(rx.EndRadii, fresh.EndRadii);
        EXPECT_EQ(rx.LocalPoints, fresh.LocalPoints);
        EXPECT_EQ(kept.UsedRadii, c.moved.UsedRadii);
        EXPECT_EQ(kept.WantEy, c.moved.WantEy);
        EXPECT_EQ(kept.EndRadius, c.moved.EndRadius);
    }
}

TEST_F(SetupFixture, LoopReceiverAreaIsTheQuadrilateral)
{
    // A trapezoid, not a square.
    multireceiver s =
        station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverLoop, {{10, 0}, {14, 0}, {13, 2}, {11, 2}}));
    SetupGeometry(engine, s);
    // Parallel sides 14 - 10 = 4 and 13 - 11 = 2 at height 2 give (4 + 2) / 2 * 2 = 6.
    EXPECT_DOUBLE_EQ(s.Receivers[0].GeometryFactor, 6.0);
    EXPECT_FALSE(s.Receivers[0].LoopFiltered); // a dipole source is summed, not loop-filtered
    EXPECT_FALSE(s.AnyLoopFiltered);
}

TEST_F(SetupFixture, RefusesWhatItCannotCompute)
{
    struct Case {
        const char *name;
        multireceiver setup;
    };
    Case cases[] = {
        {"single source vertex", station(SourceLoop, {{0, 0}}, receiver(ReceiverHz, {{0, 0}}))},
        {"no source vertex", station(SourceVMD, {}, receiver(ReceiverHz, {{10, 0}}))},
        {"loop receiver with three vertices",
         station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverLoop, {{10, 0}, {11, 0}, {11, 1}}))},
        {"dipole receiver without direction",
         station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHPoint, {{10, 0}}))},
        {"electric dipole with vertical magnetic receiver",
         station(SourceHED, {{0, 0}, {1, 0}}, receiver(ReceiverHz, {{10, 0}}))},
        {"electric dipole with receiving loop",
         station(SourceHED, {{0, 0}, {1, 0}}, receiver(ReceiverLoop, squareCorners(2, 10)))},
        {"magnetic dipole with electric receiver",
         station(SourceHMD, {{0, 0}, {1, 0}}, receiver(ReceiverEPoint, {{10, 0}, {1, 0}}))},
        {"magnetic dipole with electric wire",
         station(SourceHMD, {{0, 0}, {1, 0}}, receiver(ReceiverEWire, {{10, 0}, {11, 0}}))},
        {"unknown source type", station(7, {{0, 0}, {1, 0}}, receiver(ReceiverHz, {{10, 0}}))},
        {"unknown receiver kind", station(SourceVMD, {{0, 0}, {0, 0}}, receiver(5, {{10, 0}}))},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must throw and leave the station unprepared.
        EXPECT_THROW(PrepareStation(engine, c.setup), EngineError);
        EXPECT_FALSE(c.setup.Prepared);
    }
    // After all ten refusals, no distance has been added and no Hankel design has run.
    EXPECT_TRUE(engine.RadiusList.empty());
    EXPECT_EQ(counter.hankelCalls, 0);
}

TEST_F(SetupFixture, FailedDesignLeavesNoDistanceWithoutWeights)
{
    multireceiver first = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{25, 0}}));
    SetupGeometry(engine, first);
    // Replaces the designer with one that always throws, so the second station's new distance
    // cannot get weights.
    engine.DesignHankel = [](int, int, int, long double, long double, const arofdoubleM &, bool,
                             arofdoubleM &, ararofdoubleM &) { throw EngineError("no design"); };
    multireceiver second = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{50, 0}}));
    EXPECT_THROW(SetupGeometry(engine, second), EngineError);
    // The failed distance 50 is not kept, so RadiusList and the weight tables still match in
    // length.
    EXPECT_EQ(engine.RadiusList, arofdoubleM{25.0});
    EXPECT_EQ(engine.J0Weights.size(), 1u);
}

TEST_F(SetupFixture, ReciprocitySwapAndOwnSourceVerticesLeaveTheVerticesAlone)
{
    const arofcomplexM wireA{{-20, 0}, {20, 0}}, wireB{{5, 30}, {25, 40}};
    multireceiver swapped = station(SourceWire, wireA, receiver(ReceiverEWire, wireB));
    // With this mode, the station must give the same distances and geometry factor as an explicit
    // swap of source and receiver wires, while its own vertex lists stay as given.
    swapped.ReciprocityMode = -2;
    multireceiver explicitSwap = station(SourceWire, wireB, receiver(ReceiverEWire, wireA));
    SetupGeometry(engine, swapped);
    SetupGeometry(engine, explicitSwap);
    EXPECT_EQ(swapped.SourceVertices.size(), 2u);
    EXPECT_EQ(swapped.SourceVertices[0].re, -20.0);
    EXPECT_EQ(swapped.Receivers[0].Vertices[0].re, 5.0);
    EXPECT_EQ(swapped.Receivers[0].OffsetRadii, explicitSwap.Receivers[0].OffsetRadii);
    EXPECT_EQ(swapped.Receivers[0].GeometryFactor, explicitSwap.Receivers[0].GeometryFactor);

    // A receiver with its own loop is set up (and loop-filtered) as if the station had that loop.
    ABCDMNOPrecords own = receiver(ReceiverHz, {{0, 0}});
    // This receiver's loop is the 10 m square centred on (3, 4); the station's own loop is the 40
    // m square.
    own.OwnSourceVertices = squareLoop(10, 3, 4);
    multireceiver withOwn = station(SourceLoop, squareLoop(40), own);
    multireceiver direct = station(SourceLoop, squareLoop(10, 3, 4), receiver(ReceiverHz, {{0, 0}}));
    SetupGeometry(engine, withOwn);
    SetupGeometry(engine, direct);
    EXPECT_EQ(withOwn.SourceVertices.size(), 5u);
    // The station keeps its own 40 m loop, whose second vertex has x = 40 / 2 = 20.
    EXPECT_EQ(withOwn.SourceVertices[1].re, 20.0);
    EXPECT_EQ(withOwn.Receivers[0].OffsetRadii, direct.Receivers[0].OffsetRadii);
    EXPECT_EQ(withOwn.Receivers[0].LoopFilterIndex, direct.Receivers[0].LoopFilterIndex);
    // Set up again: the filter is found, the station's loop still untouched.
    withOwn.Prepared = false;
    SetupGeometry(engine, withOwn);
    EXPECT_EQ(withOwn.SourceVertices[1].re, 20.0);
}

TEST_F(SetupFixture, PrepareStationRunsTheExpensiveStepsOnce)
{
    multireceiver s = station(SourceLoop, squareLoop(40), receiver(ReceiverHz, {{0, 0}}));
    s.Receivers[0].Channels = {1e-4, 1e-3};
    PrepareStation(engine, s);
    EXPECT_TRUE(s.Prepared);
    EXPECT_EQ(engine.TopAdmittance.size(), engine.Wavenumbers.size());
    // One weight set per gate, so two gates give two entries.
    EXPECT_EQ(engine.TimePulseList.size(), 2u);
    const int hankel = counter.hankelCalls, time = counter.timeCalls;
    const std::size_t filters = engine.LoopFilters.size();

    // Emptied so that the next call can be seen to restore it to full size without redesigning
    // anything.
    engine.TopAdmittance.clear();
    PrepareStation(engine, s); // prepared, same channels: only the size check
    EXPECT_EQ(counter.hankelCalls, hankel);
    EXPECT_EQ(counter.timeCalls, time);
    EXPECT_EQ(engine.LoopFilters.size(), filters);
    EXPECT_EQ(engine.TopAdmittance.size(), static_cast<std::size_t>(WavenumberCount(engine.Settings)));

    // Other gate times, same count: the time set-up runs again.
    s.Receivers[0].Channels = {2e-4, 1e-3};
    // Only 2e-4 is new; 1e-3 reuses its set, so the list grows from 2 to 3 and no Hankel design
    // runs.
    PrepareStation(engine, s);
    EXPECT_EQ(s.Receivers[0].SetupChannels, s.Receivers[0].Channels);
    EXPECT_EQ(engine.TimePulseList.size(), 3u);
    EXPECT_EQ(counter.hankelCalls, hankel);
}

TEST_F(SetupFixture, EnginesShareNothing)
{
    multireceiver s = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{25, 0}}));
    SetupGeometry(engine, s);
    // A second engine with its own counter; only the Hankel fake is installed, which is all a
    // geometry set-up here calls.
    Engine other;
    DesignCounter otherCounter;
    installFakeHankel(other, otherCounter);
    multireceiver t = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{50, 0}}));
    SetupGeometry(other, t);
    EXPECT_EQ(other.RadiusList, arofdoubleM{50.0});
    // Index 0 refers to the other engine's list, which holds only 50, so nothing from the
    // fixture's engine carries over.
    EXPECT_EQ(t.UsedRadii, arofintM{0});
}

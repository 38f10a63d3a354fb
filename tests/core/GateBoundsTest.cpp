// The weights a run gives its time-domain values for the engine's error bound, decided from the
// file alone: the half-space each gate is weighed on, and the bound the ladder of half-spaces
// gives against the engine's own bound on that half-space, on lines whose values come from the
// outside reference.
#include "core/GateBounds.h"
#include "core/LineData.h"

#include "common/LoopReference.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace qelt;

namespace
{

namespace lr = qelt::test::loopref;

// A central-loop line of size (diameter) over gates, every sounding holding values.
BoundLine centralLine(double size, const arofdoubleM &gates, const std::vector<arofdoubleM> &values)
{
    BoundLine line;
    line.Type = SurveyType::CentralLoop;
    line.ArraySize = size;
    line.Gates = gates;
    for (std::size_t i = 0; i < values.size(); ++i)
        line.Soundings.push_back({5.0 * static_cast<double>(i), values[i], arofdoubleM(gates.size(), 1.0)});
    return line;
}

// The engine's value (as Computed holds it, 1e6 times the file's), bound share and bound's part at
// each gate of a central loop over a ground, computing as qelt-synth does.
struct Engined {
    arofdoubleM Value, Share;
    std::vector<em1d::GateBoundCause> Cause;
};
Engined engineOn(const BoundLine &line, const arofdoubleM &rho, const arofdoubleM &h)
{
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.GateBoundShares = true;
    em1d::ComputeValuesAsQeltSynth(em1d::Workspace(engine));
    engine.ActiveProfile.Channels = line.Gates;
    engine.ActiveProfile.PulseTimes.assign(line.Gates.size(), line.PulseTime);
    const em1d::StationGeometry g =
        em1d::SurveyStationGeometry(line.Type, line.ArraySize, 0, 0, 0, line.SensorHeight);
    em1d::SurveyWaveform wave;
    wave.PulseTime = line.PulseTime;
    wave.RampTime = line.RampTime;
    em1d::StationData st = em1d::MakeSurveyStation(g, true, line.Gates.size(), rho, h, wave, 0.0);
    em1d::ForwardStation(engine, st);
    return {st.Computed[1][0], st.BoundShares[0], st.Setup.Receivers[0].BoundCause};
}

arofdoubleM gatesFrom(double first, double last, int count)
{
    arofdoubleM gates;
    for (int k = 0; k < count; ++k)
        gates.push_back(first * std::pow(last / first, k / double(count - 1)));
    return gates;
}

} // namespace

// Each gate's own late-time apparent resistivity under the waveform; a gate whose value gives none
// (below 0, inside the ramp) takes its nearest gate's in time that gives one, the later of two as
// near; a sounding without a value above 0 reads magnitudes; a sounding without values has none.
TEST(GateBounds, EachGateIsWeighedOnItsOwnLateTimeHalfSpaceOrItsNearestNeighbours)
{
    // 1e-5 s lies inside the ramp; 2e-5 and 8e-5 s are as near to 4e-5 s.
    const arofdoubleM gates = {1e-5, 2e-5, 4e-5, 8e-5, 1e-3};
    const arofdoubleM v = {3e-3, 1e-3, 3e-4, 8e-5, 2e-7};
    const double X = NoValue;
    struct Case {
        const char *name;
        arofdoubleM values;
        std::vector<int> from; // per gate, the gate whose value gives its resistivity (-1: none)
        bool magnitudes = false;
    } cases[] = {
        {"every value above 0", v, {1, 1, 2, 3, 4}},
        {"a value below 0 takes the later of two as near", {v[0], v[1], -v[2], v[3], v[4]}, {1, 1, 3, 3, 4}},
        {"a missing value has none", {v[0], X, v[2], v[3], v[4]}, {2, -1, 2, 3, 4}},
        {"values below 0 take the nearest", {v[0], v[1], -v[2], -v[3], -v[4]}, {1, 1, 1, 1, 1}},
        {"a sounding without a value above 0 reads magnitudes",
         {-v[0], -v[1], -v[2], -v[3], -v[4]},
         {1, 1, 2, 3, 4},
         true},
        {"a sounding without values", {X, X, X, X, X}, {-1, -1, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoundLine line = centralLine(100, gates, {c.values});
        line.PulseTime = 0.01;
        line.RampTime = 1.5e-5;
        const double moment = LoopMomentTerm(line.Type, line.ArraySize, 0.0);
        const arofdoubleM rho = GateGroundResistivities(line, 0);
        ASSERT_EQ(rho.size(), gates.size());
        for (std::size_t g = 0; g < gates.size(); ++g) {
            SCOPED_TRACE(g);
            const int k = c.from[g];
            if (k < 0 || c.values[g] == NoValue) {
                EXPECT_EQ(rho[g], NoValue);
                continue;
            }
            const double own =
                WaveformApparentResistivity(true, std::fabs(c.values[k]), gates[k], 0.01, 1.5e-5, moment);
            EXPECT_EQ(rho[g], own);
        }
    }
    // Inside the ramp no late-time half-space gives the value; a value far below any ground's reads
    // the largest resistivity the engine computes.
    EXPECT_EQ(WaveformApparentResistivity(true, 1e-3, 1e-5, 0.01, 1.5e-5, 1e4), NoValue);
    BoundLine faint = centralLine(100, gates, {{v[0], v[1], v[2], v[3], 1e-30}});
    EXPECT_EQ(GateGroundResistivities(faint, 0)[4], GroundResistivityMax);
}

// The ladder of half-spaces gives each value the engine's bound on its gate's own half-space to
// well within the tolerance, on the two lines whose early gates the engine cannot give, a 2 m loop
// over 3e4 ohm-m (the closed form) and a 5 m loop over 1e4 ohm-m, 20 m, on 10 ohm-m, 30 m, on 1e4
// ohm-m (the layered reference), and on a line held out from the ladder's step, a 100 m loop over
// 100 ohm-m whose late gates cancel behind a pulse. Every gate the engine cannot give on the true ground is
// widened. On the 5 m line each gate's own half-space widens the gate at 1e-7 s, which the engine cannot give
// on the true ground: 1e-7 s reads the resistive top. The sounding's latest gate reads the conductor, and
// would not.
TEST(GateBounds, TheLadderGivesEachValueTheBoundOnItsGatesOwnHalfSpace)
{
    struct Line {
        const char *name;
        double size;
        arofdoubleM gates;
        lr::Ground ground;
        lr::Waveform wave;
    } lines[] = {
        {"2 m over 3e4 ohm-m", 2, gatesFrom(2e-8, 2e-5, 16), {{3e4}, {}}, {}},
        {"5 m over 1e4 ohm-m, 20 m, on 10 ohm-m, 30 m, on 1e4",
         5,
         gatesFrom(1e-7, 1e-3, 21),
         {{1e4, 10, 1e4}, {20, 30}},
         {}},
        {"100 m over 100 ohm-m behind a 1 ms pulse", 100, gatesFrom(1e-4, 2, 14), {{100}, {}}, {1e-3, 1e-5}},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.name);
        std::unique_ptr<lr::StepOff> ref;
        const auto [first, last] = lr::TimesAsked(l.gates, l.wave);
        if (l.ground.Thicknesses.empty())
            ref = std::make_unique<lr::HalfspaceLoop>(l.ground.Resistivities[0], lr::Loop::Circle(l.size / 2),
                                                      lr::Receiver::At(0, 0));
        else
            ref = std::make_unique<lr::LayeredLoop>(
                lr::LayeredLoop::Circle(l.ground, l.size / 2, 0, first, last));
        arofdoubleM values;
        for (double t : l.gates) {
            const lr::Value v = lr::GateValue(*ref, l.wave, lr::Data::DBdt, t);
            ASSERT_TRUE(v.Within(1e-3)) << t; // the parts cancel late behind the pulse
            values.push_back(v.V);
        }
        BoundLine line = centralLine(l.size, l.gates, {values, values});
        line.PulseTime = l.wave.Pulse;
        line.RampTime = l.wave.Ramp;
        const BoundWeights w = WeighValuesByTheirFile(line);
        const arofdoubleM rho = GateGroundResistivities(line, 0);
        const Engined truth = engineOn(line, l.ground.Resistivities, l.ground.Thicknesses);
        int widened = 0;
        for (std::size_t g = 0; g < l.gates.size(); ++g) {
            SCOPED_TRACE(l.gates[g]);
            const Engined own = engineOn(line, {rho[g]}, {});
            const double o = values[g] * 1e6;
            const double share =
                own.Share[g] * std::fabs(own.Value[g]) / std::max(std::fabs(own.Value[g]), std::fabs(o));
            const double factor = EngineErrorWeightFactor(1.0, share);
            EXPECT_NEAR(w.Factor(0, g), factor, 5e-3 * factor);
            EXPECT_EQ(w.Factor(1, g), w.Factor(0, g));
            if (w.Factor(0, g) < 1.0) {
                ++widened;
                EXPECT_EQ(w.Cause(0, g), own.Cause[g]);
            }
            if (truth.Share[g] > em1d::TimeGateTolerance) {
                EXPECT_LT(w.Factor(0, g), 1.0) << "true ground's bound " << truth.Share[g];
            }
        }
        std::printf("%s: %d of %zu gates widened\n", l.name, widened, l.gates.size());
        // Behind the pulse the late gates' switch-off and switch-on cancel.
        if (l.wave.Pulse > 0) {
            EXPECT_EQ(w.Cause(0, l.gates.size() - 1), em1d::GateBoundCause::Cancelling);
        }
        // The 5 m line's 1e-7 s gate, which the engine cannot give on the true ground (for the
        // transform's top, 13.6 % of the value): widened on its own half-space for the same reason,
        // where on the latest gate's half-space the engine would stand behind it.
        if (l.size != 5 || !(truth.Share[0] > em1d::TimeGateTolerance))
            continue;
        EXPECT_LT(w.Factor(0, 0), 1.0);
        EXPECT_EQ(w.Cause(0, 0), truth.Cause[0]);
        const Engined latest = engineOn(line, {rho.back()}, {});
        EXPECT_LT(latest.Share[0], em1d::TimeGateTolerance) << rho.back() << " ohm-m";
    }
}

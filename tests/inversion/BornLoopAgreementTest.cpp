// The two engines on one data file: Born's gates, as its own local responses form them (the fit of
// its layered columns), against the layered-earth engine for every loop type, size and gate of the
// loop table (coincident, central and fixed loops of 5 to
// 1000 m over half-spaces of 3 to 3000 ohm-m and a layered ground, gates from 1e-6 to 1e-2 s),
// and both engines against the independent reference (common/LoopReference.h) behind and inside a
// linear ramp from 1e-6 s to the whole pulse, for dB/dt and B data. Both take the loop as the
// circle of diameter A (the rectangle as itself), the pulse as switched on at ramp - pulse, and the
// ramp as a continuum of step-offs.
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace born;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;
using namespace qelt::test::looptable;

namespace
{

struct Waveform {
    double pulse, ramp;
    bool bField;
};

// The layered-earth engine's values in SI (V/A, V/(A m^2), T/A or Wb/A), NoValue where it has none.
std::vector<double> layeredValues(const TableLoop &c, double A, const TableGround &g,
                                  const std::vector<double> &gates, const Waveform &w)
{
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    // The gates Born gives a value (MarkGatesWithoutValue): its own coincident transform has the
    // floor that the disc's value stands in for in the layered-earth engine.
    engine.Settings.CoincidentDiscBelowFloor = false;
    engine.ActiveProfile.Channels = gates;
    engine.ActiveProfile.PulseTimes.assign(gates.size(), w.pulse);
    const em1d::StationGeometry geometry = em1d::SurveyStationGeometry(c.type, A, A / 2, c.y * A, c.x * A, 0);
    em1d::StationData st = em1d::MakeSurveyStation(geometry, true, gates.size(), g.rho, g.h,
                                                   {w.pulse, w.ramp, w.bField}, c.x * A);
    em1d::ForwardStation(engine, st);
    std::vector<double> v = st.Computed[1][0];
    for (double &x : v)
        if (x != NoValue)
            x /= 1e6;
    return v;
}

// Born set up for one loop: its filters, time rows and static terms.
struct BornLoop {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    BornLoop(const TableLoop &c, double A, const std::vector<double> &gates, const Waveform &w)
    {
        const bool fixed = qelt::IsFixedLoop(c.type);
        qelt::test::SyntheticLine{.Type = qelt::SurveyTypeNumber(c.type),
                                  .ArraySize = A,
                                  .Channels = gates,
                                  .Positions = {c.x * A},
                                  .Components = 1,
                                  .Value = 1.0}
            .FillInto(line);
        line.PulseTime = w.pulse;
        line.RampTime = w.ramp;
        line.BFieldData = w.bField;
        line.FixedLoopSideY = c.type == SurveyType::FixedRectangularLoop ? A / 2 : 0;
        line.FixedLoopOffset = c.y * A;
        line.NodesX = {-2 * A, -A, 0, A, 2 * A};
        line.NodesZ = {0, 10, 30, 100};
        line.ModelValues.assign(4, arofdoubleM(3, 100.0));
        if (fixed) {
            PrepareBornSoundings(e, 0);
            BuildStrikeNodes(e, A / 4);
            BuildLoopReceiverFilters(e);
            BuildLoopKernelDistances(e);
        } else {
            e.StrikeNodes = {0, A / 4, A / 2};
            BuildKernelDistances(e);
        }
    }

    // The gates over ground g as Born's own path forms them: the local response of the layered
    // column under the sounding (the layered columns' fit), the mesh's rows made the ground's layers.
    std::vector<double> values(const TableGround &g)
    {
        line.NodesZ = {0};
        for (double h : g.h)
            line.NodesZ.push_back(line.NodesZ.back() + h);
        line.NodesZ.push_back(line.NodesZ.back() + 100);
        line.ModelValues.assign(line.NodesX.size() - 1, arofdoubleM(g.rho.begin(), g.rho.end()));
        RecomputeSoundingResponse(e, 0);
        return line.Soundings[0].Calculated[0];
    }
};

bool verbose()
{
    return std::getenv("QELT_TEST_VERBOSE") != nullptr;
}

} // namespace

TEST(BornLoopAgreement, BornsGatesAreTheLayeredEarthEnginesForEveryLoopAndGate)
{
    // A 10 ms pulse whose ramp of 0.5 us every gate is behind.
    const Waveform w{0.01, 5e-7, false};
    int compared = 0, withoutValue = 0;
    double worstAll = 0;
    for (const TableLoop &c : TableLoops)
        for (double A : TableSizes) {
            BornLoop born(c, A, TableGates, w);
            for (const TableGround &g : TableGrounds) {
                const std::vector<double> layered = layeredValues(c, A, g, TableGates, w);
                const std::vector<double> b = born.values(g);
                double worst = 0;
                for (std::size_t k = 0; k < TableGates.size(); ++k) {
                    if (layered[k] == NoValue) {
                        ++withoutValue; // a value the transforms cannot resolve
                        continue;
                    }
                    SCOPED_TRACE(std::string(c.name) + ", A " + std::to_string(A) + " m over " + g.name +
                                 " ohm-m, t " + std::to_string(TableGates[k]));
                    const double ratio = b[k] / layered[k];
                    worst = std::max(worst, std::fabs(ratio - 1));
                    EXPECT_NEAR(ratio, 1.0, 0.01);
                    ++compared;
                }
                worstAll = std::max(worstAll, worst);
                if (verbose())
                    std::printf("%-32s A %6g over %-18s worst %.2e\n", c.name, A, g.name, worst);
            }
        }
    std::printf("%d gates of Born within 1 %% of the layered-earth engine (worst %.2e), %d without a "
                "value\n",
                compared, worstAll, withoutValue);
    EXPECT_GE(compared, 2400);
    EXPECT_LE(withoutValue, 70); // 61 of the table
}

TEST(BornLoopAgreement, BothEnginesFollowTheRampReferenceBehindAndInsideTheRamp)
{
    // Ramps from 1 us to the whole 10 ms pulse, gates from 1 us to 10 ms inside and behind them, dB/dt
    // and B, against the reference's exact superposition of step-offs. The coincident loop's gates
    // inside its ramp have no value (its own flux is infinite there): both engines leave them out.
    const std::vector<double> gates = {1e-6, 3e-6, 1e-5, 3e-5, 1e-4, 3e-4, 1e-3, 3e-3, 1e-2};
    const double pulse = 0.01;
    const TableLoop loops[] = {TableCoincident, TableCentral, TableCircleNearTheWire, TableRectangleCentre};
    const TableGround grounds[] = {TableGrounds[1], TableGrounds[3], TableGrounds[4]};
    int compared = 0, inside = 0, uncomputable = 0, withoutValue = 0, referenceUnsure = 0;
    for (const TableLoop &c : loops)
        for (double A : {3.0, 20.0, 200.0})
            for (const TableGround &g : grounds) {
                const bool circle = c.type != SurveyType::FixedRectangularLoop;
                if (!circle && g.rho.size() > 1)
                    continue; // no reference of a rectangle over layers
                const lr::Loop loop = circle ? lr::Loop::Circle(A / 2) : lr::Loop::Rectangle(A, A / 2);
                const lr::Receiver rx = c.type == SurveyType::CoincidentLoops
                                            ? lr::Receiver::CoincidentLoop()
                                            : lr::Receiver::At(c.x * A, c.y * A);
                std::unique_ptr<lr::StepOff> ref;
                if (g.rho.size() == 1) {
                    ref = std::make_unique<lr::HalfspaceLoop>(g.rho[0], loop, rx);
                } else {
                    const double rho =
                        c.type == SurveyType::CoincidentLoops ? -1 : std::hypot(c.x * A, c.y * A);
                    ref = std::make_unique<lr::LayeredLoop>(
                        lr::LayeredLoop::Circle({g.rho, g.h}, A / 2, rho, 1e-7, 2 * pulse));
                }
                for (double ramp : {1e-6, 1e-5, 1e-4, 1e-3, 1e-2})
                    for (bool bField : {false, true}) {
                        const Waveform w{pulse, ramp, bField};
                        const std::vector<double> layered = layeredValues(c, A, g, gates, w);
                        BornLoop born(c, A, gates, w);
                        const std::vector<double> b = born.values(g);
                        for (std::size_t k = 0; k < gates.size(); ++k) {
                            const double t = gates[k];
                            SCOPED_TRACE(std::string(c.name) + ", A " + std::to_string(A) + " m over " +
                                         g.name + " ohm-m, ramp " + std::to_string(ramp) + ", t " +
                                         std::to_string(t) + (bField ? ", B" : ", dB/dt"));
                            const lr::Value want =
                                lr::GateValue(*ref, {pulse, ramp}, bField ? lr::Data::B : lr::Data::DBdt, t);
                            const bool computable = em1d::TimeGateResolvable(
                                t, pulse, ramp, bField, c.type != SurveyType::CoincidentLoops);
                            if (!computable) {
                                // Neither engine takes it (Born leaves its data out): the
                                // layered-earth engine gives no value.
                                EXPECT_EQ(layered[k], NoValue);
                                ++uncomputable;
                                continue;
                            }
                            if (layered[k] == NoValue) {
                                ++withoutValue; // below what the transforms resolve
                                continue;
                            }
                            if (!want.Within(0.002)) {
                                ++referenceUnsure;
                                continue;
                            }
                            EXPECT_NEAR(layered[k] / want.V, 1.0, 0.01) << "layered-earth engine";
                            EXPECT_NEAR(b[k] / want.V, 1.0, 0.01) << "Born";
                            ++compared;
                            inside += t < ramp ? 1 : 0;
                        }
                    }
            }
    std::printf("%d gates of both engines within 1 %% of the ramp reference, %d of them inside the ramp; "
                "%d that no engine computes, %d without a value, %d where the reference is unsure\n",
                compared, inside, uncomputable, withoutValue, referenceUnsure);
    // Close to what the cases hold (2420 compared, 951 inside, 93 without a value, 7 unsure, on the
    // time transform's 200 frequencies): a case lost, or a rule that leaves more gates without a
    // value, fails.
    EXPECT_GE(compared, 2400);
    EXPECT_GE(inside, 930);
    EXPECT_LE(uncomputable, 450);
    EXPECT_LE(withoutValue, 100);
    EXPECT_LE(referenceUnsure, 10);
}

TEST(BornLoopAgreement, TheAutomaticStartOfARampedHalfspaceLineIsItsResistivity)
{
    // A 1 ms pulse whose 0.1 ms ramp the early gates lie inside: coincident loops of 5 to 1000 m
    // (their gates inside the ramp have no value) and central loops of 5 and 50 m (whose gates
    // inside the ramp do not depend on the ground, the field having left it) over 30, 300 and
    // 3000 ohm-m: the half-space start value from the layered-earth engine's data, within 2 %.
    const std::vector<double> gates = {2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3};
    const Waveform w{1e-3, 1e-4, false};
    struct Case {
        TableLoop loop;
        std::vector<double> sizes;
    };
    for (const Case &c : {Case{TableCoincident, {5.0, 50.0, 500.0, 1000.0}}, Case{TableCentral, {5.0, 50.0}}})
        for (double A : c.sizes)
            for (double rho : {30.0, 300.0, 3000.0}) {
                const TableGround g{"", {rho}, {}};
                const std::vector<double> data = layeredValues(c.loop, A, g, gates, w);
                BornLoop born(c.loop, A, gates, w);
                for (std::size_t k = 0; k < gates.size(); ++k)
                    born.line.Soundings[0].Observed[0][k] = data[k];
                const double start = HalfspaceStartValue(born.e, 0.0);
                EXPECT_NEAR(start / rho, 1.0, 0.02)
                    << c.loop.name << ", A " << A << " m over " << rho << " ohm-m";
            }
}

// Born's host responses of the moving loops take the layered-earth engine's wavenumber window
// (em1d::WavenumberWindowOf): over loops of 1 to 1000 m, grounds of 1 to 1e5 ohm-m and layered ones,
// behind a step and inside and behind a ramp, every gate that the layered-earth engine gives a value
// within 1e-6 of Born's whole grid (an empty span gives the whole grid), but where the whole grid
// is itself not within 1 % of the layered-earth engine (its floor; counted and bounded).
TEST(BornLoopAgreement, TheHostWindowKeepsEveryGateOfTheWholeGrid)
{
    const TableGround grounds[] = {{"1", {1}, {}},
                                   {"1e5", {1e5}, {}},
                                   {"100:30,10:40,300", {100, 10, 300}, {30, 40}},
                                   {"3:50,1e4", {3, 1e4}, {50}}};
    std::vector<double> gates = TableGates;
    gates.push_back(0.1);
    int compared = 0, apart = 0;
    double worstAll = 0;
    for (const TableLoop &c : {TableCoincident, TableCentral})
        for (double A : {1.0, 5.0, 100.0, 1000.0})
            for (const Waveform w : {Waveform{0.01, 0, false}, Waveform{0.02, 1e-4, false}}) {
                BornLoop born(c, A, gates, w);
                const em1d::WindowSpan span = born.e.HostWindowSpan;
                ASSERT_LT(span.First, span.Last);
                for (const TableGround &g : grounds) {
                    born.e.HostWindowSpan = span;
                    const std::vector<double> windowed = born.values(g);
                    born.e.HostWindowSpan = {};
                    const std::vector<double> whole = born.values(g);
                    const std::vector<double> layered = layeredValues(c, A, g, gates, w);
                    // Behind a step-off the switch-on may cancel most of the switch-off: the grids
                    // agree to a share of its size, not of the small difference.
                    const std::vector<double> off =
                        w.ramp == 0 ? layeredValues(c, A, g, gates, Waveform{0, 0, false}) : layered;
                    for (std::size_t k = 0; k < gates.size(); ++k) {
                        if (layered[k] == NoValue)
                            continue; // no engine gives this gate a value
                        const double size = off[k] == NoValue ? 0.0 : std::fabs(off[k]);
                        const double e =
                            std::fabs(windowed[k] - whole[k]) / std::max(std::fabs(whole[k]), size);
                        if (e > 1e-6 && !(std::fabs(whole[k] / layered[k] - 1) <= 0.01)) {
                            ++apart;
                            continue;
                        }
                        EXPECT_LE(e, 1e-6) << c.name << ", A " << A << " m over " << g.name << ", ramp " << w.ramp
                                           << ", t " << gates[k];
                        worstAll = std::max(worstAll, e);
                        ++compared;
                    }
                }
            }
    std::printf("%d gates of Born's windowed host within %.2e of the whole grid, %d apart\n", compared, worstAll,
                apart);
    EXPECT_GT(compared, 400);
    EXPECT_LE(apart, 10);
}

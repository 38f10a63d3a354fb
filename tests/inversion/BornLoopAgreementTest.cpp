// The two engines on one data file: Born's gates, as its own local responses form them (the fit of
// its layered columns), against the layered-earth engine for every loop type, size and gate of the
// loop table (coincident, central and fixed loops of 5 to
// 1000 m over half-spaces of 3 to 3000 ohm-m and a layered ground, gates from 1e-6 to 1e-2 s),
// and both engines against the independent reference (common/LoopReference.h) behind and inside a
// linear ramp from 1e-6 s to the whole pulse, for dB/dt and B data. Both take the loop as the
// circle of diameter A (the rectangle as itself), the pulse as switched on at ramp - pulse, and the
// ramp as a continuum of step-offs. Inside the ramp, every path by which Born forms a gate (the
// layered columns, the 1D start's forward, the host data and their sensitivities, the half-space
// starts) against the reference.
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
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
// Without asQeltSynth, the gates Born's own transform gives a value: its coincident transform has
// the floor that the disc's value stands in for in the layered-earth engine; with it, the values
// qelt-synth writes ("*" as NoValue), as a data file holds them.
std::vector<double> layeredValues(const TableLoop &c, double A, const TableGround &g,
                                  const std::vector<double> &gates, const Waveform &w, bool asQeltSynth = false)
{
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    engine.Settings.CoincidentDiscBelowFloor = asQeltSynth;
    if (asQeltSynth)
        em1d::ComputeValuesAsQeltSynth(em1d::Workspace(engine));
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
    EXPECT_LE(withoutValue, 70); // 52 of the table
}

// A gate's value is its own in Born as in the layered-earth engine: the frequencies its transform
// keeps are those the gate's own terms carry, so the same gate asked beside other gates, or alone,
// is the same to 1e-6.
TEST(BornLoopAgreement, BornsGateIsTheSameWhateverOtherGatesAreAsked)
{
    const Waveform w{0.01, 5e-7, false};
    const std::vector<std::vector<std::size_t>> lists = {{9}, {7, 8, 9}, {0, 4, 9}, {2, 3}, {5}};
    int compared = 0;
    for (const TableLoop &c : TableLoops)
        for (double A : {5.0, 100.0, 1000.0}) {
            BornLoop whole(c, A, TableGates, w);
            for (const std::vector<std::size_t> &list : lists) {
                std::vector<double> asked;
                for (std::size_t k : list)
                    asked.push_back(TableGates[k]);
                BornLoop part(c, A, asked, w);
                for (const TableGround &g : TableGrounds) {
                    const std::vector<double> all = whole.values(g), some = part.values(g);
                    for (std::size_t j = 0; j < list.size(); ++j) {
                        SCOPED_TRACE(std::string(c.name) + ", A " + std::to_string(A) + " m over " + g.name +
                                     " ohm-m, t " + std::to_string(asked[j]) + " in a list of " +
                                     std::to_string(list.size()));
                        EXPECT_NEAR(some[j] / all[list[j]], 1.0, 1e-6);
                        ++compared;
                    }
                }
            }
        }
    EXPECT_GE(compared, 1000);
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
    // Close to what the cases hold (2381 compared, 959 inside, 139 without a value, none unsure, on the
    // time transform's 200 frequencies; 51 of those without a value are late coincident gates within
    // 1 % that lie within a hundred times its transform's floor, its error bound there, which these
    // engines, without the disc, leave without one): a case lost, or a rule that leaves more gates
    // without a value, fails.
    EXPECT_GE(compared, 2370);
    EXPECT_GE(inside, 930);
    EXPECT_LE(uncomputable, 450);
    EXPECT_LE(withoutValue, 142);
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
                // The data as qelt-synth writes them: a small loop's late gates are its disc's.
                const std::vector<double> data = layeredValues(c.loop, A, g, gates, w, true);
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

namespace
{

// A line of central loops or a fixed circle centred at x = 0, Born set up as a run sets it up, the
// observed data a half-space's from the reference, and every path by which Born forms a gate at
// hand: the layered column under a sounding, the 1D start's forward, the host data and
// sensitivities of the phase, and the half-space start.
struct BornRampLine {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};
    bool fixed;

    BornRampLine(int type, double size, const arofdoubleM &positions, const arofdoubleM &gates,
                 const Waveform &w, const arofdoubleM &nodesZ,
                 const std::vector<std::vector<double>> &observed)
        : fixed(type == 7)
    {
        qelt::test::SyntheticLine{.Type = type,
                                  .ArraySize = size,
                                  .Channels = gates,
                                  .Positions = positions,
                                  .Components = 1,
                                  .Values = [&](int s, int, int g) { return observed[s][g]; }}
            .FillInto(line);
        line.PulseTime = w.pulse;
        line.RampTime = w.ramp;
        line.BFieldData = w.bField;
        if (fixed)
            line.FixedLoopSideY = size;
        // Columns far to either side: a moving loop's sensitivities reach a quarter of the columns.
        const double cell = positions[1] - positions[0];
        for (double x = positions.front() - 20 * cell; x <= positions.back() + 20.5 * cell; x += cell)
            line.NodesX.push_back(x);
        line.NodesZ = nodesZ;
        line.ModelValues.assign(line.NodesX.size() - 1, arofdoubleM(nodesZ.size(), 100.0));
        BuildBornGeometry(e, cell, size / 4);
        ComputeFreeSpaceResponses(e);
        e.ParameterCount = e.ColumnCount() * e.RowCount();
        BuildBornDataVector(e);
    }

    // Layer resistivities by the mesh's rows.
    arofdoubleM rows(const TableGround &g) const
    {
        arofdoubleM m;
        for (std::size_t i = 0; i < line.NodesZ.size(); ++i) {
            std::size_t layer = 0;
            for (double top = 0; layer < g.h.size() && line.NodesZ[i] >= top + g.h[layer] - 1e-9; ++layer)
                top += g.h[layer];
            m.push_back(g.rho[layer]);
        }
        return m;
    }

    // The layered column under sounding s (its column and neighbours all the ground).
    std::vector<double> columnGates(const TableGround &g, int s)
    {
        line.ModelValues.assign(line.NodesX.size() - 1, rows(g));
        RecomputeSoundingResponse(e, s);
        return line.Soundings[s].Calculated[0];
    }

    // The 1D start's forward of the ground: the first sounding's gates, or a fixed loop's every
    // sounding's one after another.
    std::vector<double> local1D(const TableGround &g)
    {
        arofdoubleM out;
        Local1DForward(e, rows(g), out);
        const std::size_t ng = line.TimeGates.size();
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = UnscaleDatum(settings, out[k], e.TimeLinLogConstant(k % ng));
        return out;
    }

    // The sensitivity phase over the half-space rho; then the host gate g of sounding s, and its
    // sensitivities summed over the cells (its derivative by the whole ground's conductivity).
    void phase(double rho)
    {
        e.HostModels.assign(1, arofdoubleM(e.RowCount(), rho));
        SetHostPositions(e, 1);
        BuildAllHostLayers(e, 0.0);
        ClearSensitivities(e);
        ASSERT_TRUE(BornSensitivityPhase(e));
    }
    double hostGate(int s, int g) const { return e.CalcDataVector.Get(line.Soundings[s].DataIndex[0][g]); }
    double sensitivitySum(int s, int g) const
    {
        double sum = 0;
        for (const FloatVector &J : e.JacobianColumns)
            sum += J.Get(line.Soundings[s].DataIndex[0][g]);
        return sum;
    }

    double startValue() { return fixed ? LoopHalfspaceStartValue(e, 0.0) : HalfspaceStartValue(e, 0.0); }
};

} // namespace

// Born's own gates inside the ramp, where a gate adds the floor term below the transforms' shortest
// time, against the reference on every path that forms one: 5 and 20 m central loops (the 5 m
// loop's gates inside the ramp are nearly all that term, the 20 m loop's from 30 ns a third) and a
// 40 m fixed circle with receivers inside and outside it, under a 0.1 ms ramp of a 10 ms pulse. The
// layered columns and the 1D start's forward over the half-space and a layered ground, the host
// gates and their sensitivities summed over the cells (against the reference's derivative by the
// conductivity) over the half-space, and the half-space start from the gates inside the ramp alone.
TEST(BornLoopAgreement, BornsOwnGatesInsideTheRampFollowTheReferenceOnEveryPath)
{
    struct Case {
        int type;
        double size;
        arofdoubleM positions, gates, nodesZ;
        double rho;
        TableGround layered;
        // The sensitivities' sum within this share of the reference's derivative (measured: the
        // 5 m loops 1.06-1.21 times it, the 20 m loops 1.10-1.48, the circle 0.94-1.10); without
        // the floor term's slopes it is off by a factor of 1.3 to thousands, or of the other sign.
        double sensitivityTolerance;
        // Whether the gates inside the ramp tell the ground: the 5 m loop's do not, the field
        // having left the ground before the transforms' shortest time.
        bool startFromTheRamp;
        const char *name;
    };
    const Waveform w{0.01, 1e-4, false};
    const arofdoubleM gates = {3e-6, 1e-5, 3e-5, 6e-5, 2e-4};
    const Case cases[] = {
        {5,
         5,
         qelt::test::StationRow(0, 5, 5),
         gates,
         {0, 1, 2.5, 4.5, 7, 10, 14, 19, 25, 35, 50, 70, 100, 140, 200},
         100,
         {"100:2.5,10", {100, 10}, {2.5}},
         0.3,
         false,
         "5 m central loops"},
        {5,
         20,
         qelt::test::StationRow(0, 10, 5),
         {3e-8, 1e-7, 3e-7, 1e-6, 1e-5, 2e-4},
         {0, 1, 2.5, 4.5, 7, 10, 14, 19, 25, 35, 50, 70, 100, 140, 200},
         100,
         {"100:10,10", {100, 10}, {10}},
         0.6,
         true,
         "20 m central loops"},
        {7,
         40,
         qelt::test::StationRow(-60, 15, 9),
         gates,
         {0, 3, 7, 12, 18, 26, 36, 50, 70, 100, 140, 200},
         30,
         {"30:12,300", {30, 300}, {12}},
         0.15,
         true,
         "a 40 m fixed circle"},
    };
    const lr::Waveform rw{w.pulse, w.ramp};
    double worst[6] = {};
    int inside = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TableGround half{"", {c.rho}, {}};
        const auto rxAt = [&](double x) { return lr::Receiver::At(c.type == 7 ? x : 0.0, 0.0); };
        const lr::Loop loop = lr::Loop::Circle(c.size / 2);
        // The reference's gates of every sounding over a ground, and the derivative of the
        // half-space's by its conductivity.
        const auto reference = [&](const TableGround &g) {
            std::vector<std::vector<double>> v;
            for (double x : c.positions) {
                std::unique_ptr<lr::StepOff> ref;
                if (g.rho.size() == 1)
                    ref = std::make_unique<lr::HalfspaceLoop>(g.rho[0], loop, rxAt(x));
                else
                    ref = std::make_unique<lr::LayeredLoop>(lr::LayeredLoop::Circle(
                        {g.rho, g.h}, c.size / 2, c.type == 7 ? std::fabs(x) : 0.0, 1e-9, 2 * w.pulse));
                v.emplace_back();
                for (double t : c.gates) {
                    const lr::Value r = lr::GateValue(*ref, rw, lr::Data::DBdt, t);
                    EXPECT_TRUE(r.Within(2e-3)) << "the reference at x " << x << ", t " << t;
                    v.back().push_back(r.V);
                }
            }
            return v;
        };
        const auto want = reference(half), wantLayered = reference(c.layered);
        const double eps = 1e-3;
        std::vector<std::vector<double>> slope = reference({"", {c.rho / (1 + eps)}, {}});
        const auto minus = reference({"", {c.rho / (1 - eps)}, {}});
        for (std::size_t s = 0; s < slope.size(); ++s)
            for (std::size_t k = 0; k < slope[s].size(); ++k)
                slope[s][k] = (slope[s][k] - minus[s][k]) / (2 * eps / c.rho);

        BornRampLine born(c.type, c.size, c.positions, c.gates, w, c.nodesZ, want);
        const auto check = [&](int path, const char *what, double got, double ref, std::size_t s,
                               std::size_t k, double tolerance = 0.01) {
            const double e = std::fabs(got / ref - 1);
            worst[path] = std::max(worst[path], e);
            EXPECT_LE(e, tolerance) << what << ": " << got << " against " << ref << " at x " << c.positions[s]
                                    << ", t " << c.gates[k];
        };
        const std::vector<double> local = born.local1D(half), localLayered = born.local1D(c.layered);
        for (std::size_t s = 0; s < c.positions.size(); ++s) {
            const std::vector<double> column = born.columnGates(half, int(s));
            const std::vector<double> columnLayered = born.columnGates(c.layered, int(s));
            for (std::size_t k = 0; k < c.gates.size(); ++k) {
                inside += c.gates[k] < w.ramp ? 1 : 0;
                check(0, "layered column", column[k], want[s][k], s, k);
                check(0, "layered column", columnLayered[k], wantLayered[s][k], s, k);
                if (born.fixed || s == 0) {
                    const std::size_t at = (born.fixed ? s : 0) * c.gates.size() + k;
                    check(1, "1D forward", local[at], want[s][k], s, k);
                    check(1, "1D forward", localLayered[at], wantLayered[s][k], s, k);
                }
            }
        }
        born.phase(c.rho);
        for (std::size_t s = 0; s < c.positions.size(); ++s)
            for (std::size_t k = 0; k < c.gates.size(); ++k) {
                check(2, "host gate", born.hostGate(int(s), int(k)), want[s][k], s, k);
                if (c.gates[k] < w.ramp)
                    check(3, "sensitivities", born.sensitivitySum(int(s), int(k)), slope[s][k], s, k,
                          c.sensitivityTolerance);
            }
        // The half-space start from the gates inside the ramp alone.
        for (std::size_t s = 0; s < c.positions.size(); ++s)
            for (std::size_t k = 0; k < c.gates.size(); ++k)
                if (c.gates[k] >= w.ramp)
                    born.line.Soundings[s].Observed[0][k] = NoValue;
        if (!c.startFromTheRamp)
            continue;
        const double start = born.startValue();
        worst[4] = std::max(worst[4], std::fabs(start / c.rho - 1));
        EXPECT_NEAR(start / c.rho, 1.0, 0.02) << "the half-space start";
    }
    std::printf("%d gates inside the ramp; worst: layered columns %.2e, 1D forward %.2e, host gates %.2e, "
                "sensitivities %.2e, start %.2e\n",
                inside, worst[0], worst[1], worst[2], worst[3], worst[4]);
    EXPECT_EQ(inside, 81);
}

// Born's forward of a layered section is qelt-synth's at every gate qelt-synth writes, on the loops
// and gates where a gate's transform sums terms far larger than its value: central loops of 0.5 to
// 5 m and coincident loops of 0.5 to 20 m over 1e2 to 1e5 ohm-m, half-spaces and layered grounds,
// dB/dt and B, gates from 1 us to 1 s. Both paths that form Born's gates: the host data of the
// sensitivity phase (the Born forward a run scores) and the layered column under a sounding. Each
// within 1 % of qelt-synth, or its datum widened by the run's weights (WeighGatesByEngineBound).
// The phase summed its gates in floats: a 1 m central loop over 2e4 ohm-m was off by 5 % at 6.3 ms
// and 35 % at 0.4 s, where the gate is 1.9e-7 and 1.8e-8 of its terms' magnitudes.
TEST(BornLoopAgreement, BornsForwardOfSmallLoopsIsQeltSynthsAtEveryGateItWrites)
{
    std::vector<double> gates;
    for (int k = 0; k <= 18; ++k)
        gates.push_back(std::pow(10.0, -6 + k / 3.0));
    const TableGround grounds[] = {{"1e2", {1e2}, {}},
                                   {"1e3", {1e3}, {}},
                                   {"1e4", {1e4}, {}},
                                   {"1e5", {1e5}, {}},
                                   {"1e4:20,100", {1e4, 100}, {20}},
                                   {"100:10,1e4", {100, 1e4}, {10}},
                                   {"1e3:5,1e5", {1e3, 1e5}, {5}},
                                   {"1e5:50,300", {1e5, 300}, {50}}};
    // The last row, from 50 m down, is the basement.
    const arofdoubleM nodesZ = {0, 5, 10, 20, 50, 80};
    struct Loop {
        int type;
        std::vector<double> sizes;
    };
    const Loop loops[] = {{5, {0.5, 1, 2, 5}}, {4, {0.5, 2, 20}}};
    int compared = 0, widened = 0, written = 0;
    double worst[2] = {};
    for (const Loop &loop : loops)
        for (std::size_t a = 0; a < loop.sizes.size(); ++a)
            for (bool bField : {false, true}) {
                const double A = loop.sizes[a];
                const Waveform w{0, 0, bField};
                // Every other ground, in turn: two half-spaces and two layered grounds a loop, each
                // ground on each loop type with both data.
                for (std::size_t j = (a + (bField ? 1 : 0)) % 2; j < std::size(grounds); j += 2) {
                    const TableGround &g = grounds[j];
                    const SurveyType type =
                        loop.type == 5 ? SurveyType::CentralLoop : SurveyType::CoincidentLoops;
                    const std::vector<double> synth = layeredValues({type, ""}, A, g, gates, w, true);
                    BornRampLine born(loop.type, A, {0, A}, gates, w, nodesZ, {synth, synth});
                    WeighGatesByEngineBound(born.e);
                    const std::vector<double> column = born.columnGates(g, 0);
                    born.e.HostModels.assign(1, born.rows(g));
                    SetHostPositions(born.e, 1);
                    BuildAllHostLayers(born.e, 0.0);
                    ClearSensitivities(born.e);
                    ASSERT_TRUE(BornSensitivityPhase(born.e));
                    for (std::size_t k = 0; k < gates.size(); ++k) {
                        if (synth[k] == NoValue)
                            continue;
                        ++written;
                        const double factor = born.e.GateWeightFactors.at(0).at(k);
                        if (factor < 1) {
                            ++widened;
                            continue;
                        }
                        SCOPED_TRACE(std::string(loop.type == 5 ? "central" : "coincident") + " loop of " +
                                     std::to_string(A) + " m over " + g.name + " ohm-m, " +
                                     (bField ? "B" : "dB/dt") + ", t " + std::to_string(gates[k]));
                        const double host = born.hostGate(0, int(k)) / synth[k] - 1;
                        const double col = column[k] / synth[k] - 1;
                        worst[0] = std::max(worst[0], std::fabs(host));
                        worst[1] = std::max(worst[1], std::fabs(col));
                        EXPECT_LE(std::fabs(host), 0.01) << "the Born forward's host data";
                        EXPECT_LE(std::fabs(col), 0.01) << "the layered column";
                        ++compared;
                    }
                }
            }
    std::printf("%d of the %d values qelt-synth writes: Born's host data within %.2e of them, its layered "
                "columns within %.2e; %d widened\n",
                compared, written, worst[0], worst[1], widened);
    EXPECT_GE(compared, 1000); // 1050 of 1064 gates; qelt-synth writes "*" at the others
}

// The layered-earth engine's loops against the independent reference (common/LoopReference.h):
// coincident, central and fixed loops of 5 to 1000 m over half-spaces of 3 to 3000 ohm-m and a
// layered ground, at gates from 1e-6 to 1e-2 s behind a 10 ms pulse: every value within 1 % of
// the reference wherever the reference itself is good to 0.2 %, or shown as no value where the
// engine cannot resolve it. The circles are the circle of diameter A for every loop type; the
// fixed rectangle is referenced on the half-spaces (the reference has no rectangle over a layered
// ground). The early gates of the large loops are the case the engine once missed by factors of
// up to four; far outside a large loop over a conductor the pulse's switch-on cancels its
// switch-off to a part in 1e10 until the diffusion arrives, and the engine wrote plausible numbers.
// Further down: the half-spaces a user can reach (1 to 1e5 ohm-m, loops of 1 to 1000 m, receivers
// to ten loop sizes out, gates to 0.1 s), the plateau cases by name, and the coincident loop's floor.
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"
#include "numerics/TimeGateTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace em1d;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;
using namespace qelt::test::looptable;

namespace
{

constexpr double Pulse = 0.01;
// The engine's gate values (as a data file holds them, x 1e6: V/A or V/(A m^2) per 1e-6); without
// the rule (mark false), every gate it can compute has its value.
arofdoubleM engineValues(const TableLoop &c, double A, const TableGround &g, bool mark = true)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = mark;
    engine.ActiveProfile.Channels = TableGates;
    engine.ActiveProfile.PulseTimes.assign(TableGates.size(), Pulse);
    SurveyWaveform wave;
    wave.PulseTime = Pulse;
    const StationGeometry geometry = SurveyStationGeometry(c.type, A, A / 2, c.y * A, c.x * A, 0);
    StationData st = MakeSurveyStation(geometry, true, TableGates.size(), g.rho, g.h, wave, c.x * A);
    ForwardStation(engine, st);
    return st.Computed[1][0];
}

std::unique_ptr<lr::StepOff> reference(const TableLoop &c, double A, const TableGround &g)
{
    return TableReference(c, A, g.rho, g.h, TableGates, {Pulse, 0});
}

} // namespace

TEST(LoopResponseTable, EveryLoopAndGateWithinOnePercentOfTheReference)
{
    int compared = 0, skipped = 0, unresolved = 0, floored = 0, lost = 0;
    for (const TableLoop &c : TableLoops)
        for (double A : TableSizes)
            for (const TableGround &g : TableGrounds) {
                const auto ref = reference(c, A, g);
                if (!ref)
                    continue;
                const arofdoubleM v = engineValues(c, A, g);
                arofdoubleM unmarked; // the engine's values without the rule, where it gave one none
                double worst = 0;
                for (std::size_t k = 0; k < TableGates.size(); ++k) {
                    const double t = TableGates[k];
                    SCOPED_TRACE(std::string(c.name) + ", A " + std::to_string(A) + " m over " + g.name +
                                 " ohm-m, t " + std::to_string(t));
                    const lr::Value want = lr::GateValue(*ref, {Pulse, 0}, lr::Data::DBdt, t);
                    if (v[k] == NoValue) {
                        // No value only where the engine's own value, without the rule, is off by
                        // more than 1 % (a coincident loop's in its transform's floor, or a value that
                        // cancels); one within 1 % is a gate lost to the rule's margin.
                        if (unmarked.empty())
                            unmarked = engineValues(c, A, g, false);
                        if (std::fabs(unmarked[k] / 1e6 / want.V - 1) <= 0.01)
                            ++lost;
                        else if (c.type == SurveyType::CoincidentLoops)
                            ++floored;
                        else
                            ++unresolved;
                        continue;
                    }
                    if (!want.Within(0.002)) {
                        ++skipped;
                        continue;
                    }
                    const double ratio = v[k] / 1e6 / want.V;
                    worst = std::max(worst, std::fabs(ratio - 1));
                    EXPECT_NEAR(ratio, 1.0, 0.01);
                    ++compared;
                }
                if (std::getenv("QELT_TEST_VERBOSE"))
                    std::printf("%-32s A %6g over %-18s worst %.2e\n", c.name, A, g.name, worst);
            }
    std::printf("%d gates within 1 %% of the reference, %d unresolved, %d in the coincident loop's floor, %d "
                "lost within 1 %%; %d where the reference is not good to 0.2 %%\n",
                compared, unresolved, floored, lost, skipped);
    // 2300 gates: the table must not shrink, nor its gates without a value grow.
    EXPECT_GT(compared, 2250);
    EXPECT_LT(unresolved, 80);
    EXPECT_LT(floored, 10);
    EXPECT_LE(lost, 15);
    EXPECT_LE(skipped, 10);
}

// ---------------------------------------------------------------------------------------------
// Where a user can go: circles of 1 to 1000 m over half-spaces of 1 to 1e5 ohm-m, the coincident
// and the central loop and a fixed circle's receivers from inside to ten loop sizes out, sixteen
// gates from 1e-6 to 0.1 s after a step-off and behind and inside a 0.1 ms ramp of a 20 ms pulse.

namespace
{

struct WideCase {
    TableLoop loop;
    double A, rho;
    lr::Waveform wave;
};

// Per case, what was found; failures as text, so that the cases can run on threads.
struct WideOutcome {
    int compared = 0, skipped = 0, cancelled = 0, floored = 0, insideCoincident = 0, lost = 0;
    // No value at a receiver outside the loop whose step response relaxes too slowly for the
    // transforms (SlowRelaxationBound): the engine's own value there off the reference by more than
    // 1 %, or within it (a gate lost to the bound's margin).
    int slowOff = 0, slowLost = 0;
    double worst = 0;
    std::vector<std::string> failures;
};

const std::vector<double> WideGates = [] {
    std::vector<double> g;
    for (int i = 0; i < 16; ++i)
        g.push_back(std::pow(10.0, -6.0 + 5.0 * i / 15.0));
    return g;
}();

arofdoubleM wideEngineValues(const WideCase &c, std::vector<double> gates, bool markUnresolved = true)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = markUnresolved;
    engine.ActiveProfile.Channels = gates;
    engine.ActiveProfile.PulseTimes.assign(gates.size(), c.wave.Pulse);
    SurveyWaveform wave;
    wave.PulseTime = c.wave.Pulse;
    wave.RampTime = c.wave.Ramp;
    const StationGeometry geometry =
        SurveyStationGeometry(c.loop.type, c.A, c.A / 2, c.loop.y * c.A, c.loop.x * c.A, 0);
    StationData st = MakeSurveyStation(geometry, true, gates.size(), {c.rho}, {}, wave, c.loop.x * c.A);
    ForwardStation(engine, st);
    return st.Computed[1][0];
}

std::string describe(const WideCase &c, double t)
{
    char text[200];
    std::snprintf(text, sizeof text, "%s, A %g m over %g ohm-m, pulse %g ramp %g, t %.4g", c.loop.name, c.A,
                  c.rho, c.wave.Pulse, c.wave.Ramp, t);
    return text;
}

WideOutcome runWideCase(const WideCase &c)
{
    WideOutcome out;
    const bool coincident = c.loop.type == SurveyType::CoincidentLoops;
    const lr::HalfspaceLoop ref(c.rho, lr::Loop::Circle(c.A / 2),
                                coincident ? lr::Receiver::CoincidentLoop()
                                           : lr::Receiver::At(c.loop.x * c.A, c.loop.y * c.A));
    const arofdoubleM v = wideEngineValues(c, WideGates);
    const bool outside = std::hypot(c.loop.x, c.loop.y) > 0.5;
    arofdoubleM unmarked; // the engine's values without the rule, where it gave one none
    for (std::size_t k = 0; k < WideGates.size(); ++k) {
        const double t = WideGates[k];
        const lr::Value want = lr::GateValue(ref, c.wave, lr::Data::DBdt, t);
        if (v[k] == NoValue) {
            if (coincident && c.wave.Ramp > 0 && t <= c.wave.Ramp) {
                ++out.insideCoincident; // its own flux has no finite value there
                continue;
            }
            // No value only where the engine's own value, without the rule, is off by more than
            // 1 %; one within it is a gate lost to the rule's margin.
            if (unmarked.empty())
                unmarked = wideEngineValues(c, WideGates, false);
            if (!want.Within(0.002) || std::fabs(unmarked[k] / 1e6 / want.V - 1) <= 0.01) {
                if (outside && !coincident)
                    ++out.slowLost;
                else
                    ++out.lost;
            } else if (coincident)
                ++out.floored;
            else if (outside)
                ++out.slowOff;
            else
                ++out.cancelled;
            continue;
        }
        if (!want.Within(0.002)) {
            ++out.skipped;
            continue;
        }
        const double ratio = v[k] / 1e6 / want.V;
        out.worst = std::max(out.worst, std::fabs(ratio - 1));
        if (!(std::fabs(ratio - 1) <= 0.01))
            out.failures.push_back(describe(c, t) + ": engine/reference " + std::to_string(ratio));
        ++out.compared;
    }
    return out;
}

} // namespace

TEST(LoopResponseTable, HalfSpacesOfOneToOneHundredThousandOhmMetresEveryGateWithinOnePercent)
{
    const TableLoop loops[] = {
        TableCoincident,
        TableCentral,
        {SurveyType::FixedCircularLoop, "circle, inside", 0.25},
        {SurveyType::FixedCircularLoop, "circle, outside", 0.6, 0.1},
        {SurveyType::FixedCircularLoop, "circle, two sizes out", 2.0, 0.5},
        {SurveyType::FixedCircularLoop, "circle, five sizes out", 5.0},
        {SurveyType::FixedCircularLoop, "circle, ten sizes out", 10.0},
    };
    std::vector<WideCase> cases;
    for (const TableLoop &l : loops)
        for (double A : {1.0, 10.0, 100.0, 1000.0})
            for (double rho : {1.0, 10.0, 100.0, 1e3, 1e4, 1e5})
                for (const lr::Waveform w : {lr::Waveform{0, 0}, lr::Waveform{0.02, 1e-4}})
                    cases.push_back({l, A, rho, w});
    const std::vector<WideOutcome> outcomes = RunCases<WideCase, WideOutcome>(cases, runWideCase);
    WideOutcome sum;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const WideOutcome &o = outcomes[i];
        sum.compared += o.compared;
        sum.skipped += o.skipped;
        sum.cancelled += o.cancelled;
        sum.floored += o.floored;
        sum.insideCoincident += o.insideCoincident;
        sum.slowOff += o.slowOff;
        sum.slowLost += o.slowLost;
        sum.lost += o.lost;
        for (const std::string &f : o.failures)
            ADD_FAILURE() << f;
        if (std::getenv("QELT_TEST_VERBOSE"))
            std::printf("%s worst %.2e\n", describe(cases[i], 0).c_str(), o.worst);
    }
    const int gates = static_cast<int>(cases.size() * WideGates.size());
    std::printf("%d gates: %d within 1 %% of the reference, %d where the reference is not good to 0.2 %%; "
                "no value: %d where switch-off and switch-on cancel, %d in the coincident loop's floor, %d "
                "inside the coincident loop's ramp, %d outside the loop where the step response relaxes too "
                "slowly (%d of them off the reference by more than 1 %%); %d elsewhere within 1 %% without the rule\n",
                gates, sum.compared, sum.skipped, sum.cancelled, sum.floored, sum.insideCoincident,
                sum.slowOff + sum.slowLost, sum.slowOff, sum.lost);
    // 5376 gates: the table must not shrink, nor its gates without a value grow. The slowly
    // relaxing receivers (2 to 10 km from the 1000 m circle over 1 and 10 ohm-m) give 59 gates off
    // by more than 1 % and lose 101 within it, to the slow bound's margin (the bound was fitted where
    // gates inside a ramp took s0 d(s0) below the transforms' shortest time, which left 8 more off).
    EXPECT_EQ(gates, 5376);
    EXPECT_GE(sum.compared, 5000);
    EXPECT_LE(sum.slowOff + sum.slowLost, 175);
    EXPECT_LE(sum.slowLost, 110); // the slow bound's margin
    EXPECT_LE(sum.lost, 45);
    EXPECT_LE(sum.skipped, 10);
    EXPECT_LE(sum.cancelled, 300);
    EXPECT_LE(sum.floored, 120);
    EXPECT_EQ(sum.insideCoincident, 4 * 6 * 7); // the gates to 1e-4 s of each ramped coincident case
}

// The plateau: a loop, or a fixed loop's distance to its receiver, hundreds of times the early
// gates' diffusion length, where the decay is flat (3 rho / a^3 at the centre of a circle), and
// small loops over resistive ground at 1 us, long after the field has spread beyond them. The
// time transform on 100 frequencies missed these by 2 to 7 %.
TEST(LoopResponseTable, ThePlateauOfLargeLoopsAndSmallLoopsOverResistiveGround)
{
    struct Plateau {
        const char *name;
        WideCase c;
        std::vector<double> gates;
    };
    const std::vector<double> early{1e-6, 2.15443e-6, 4.64159e-6, 1e-5, 1e-4};
    const std::vector<Plateau> cases = {
        {"1000 m central loop over 1 ohm-m", {TableCentral, 1000, 1, {0, 0}}, early},
        {"200 m fixed circle, 1000 m out, over 30 ohm-m",
         {{SurveyType::FixedCircularLoop, "1000 m out", 5.0}, 200, 30, {0, 0}},
         {1e-6, 2e-6, 5e-6, 1e-5}},
        {"200 m fixed circle, 2000 m out, over 30 ohm-m",
         {{SurveyType::FixedCircularLoop, "2000 m out", 10.0}, 200, 30, {0, 0}},
         {1e-6, 2e-6, 5e-6, 1e-5}},
        {"200 m fixed circle, 2000 m out, over 30 ohm-m, inside a 0.1 ms ramp",
         {{SurveyType::FixedCircularLoop, "2000 m out", 10.0}, 200, 30, {0.02, 1e-4}},
         {1e-6}},
        {"1 m central loop over 1e4 ohm-m", {TableCentral, 1, 1e4, {0, 0}}, {1e-6, 1e-5}},
        {"1 m central loop over 3e4 ohm-m", {TableCentral, 1, 3e4, {0, 0}}, {1e-6, 1e-5}},
        {"1 m central loop over 1e5 ohm-m", {TableCentral, 1, 1e5, {0, 0}}, {1e-6, 1e-5}},
    };
    int compared = 0;
    for (const Plateau &p : cases) {
        SCOPED_TRACE(p.name);
        const WideCase &c = p.c;
        const lr::HalfspaceLoop ref(c.rho, lr::Loop::Circle(c.A / 2), lr::Receiver::At(c.loop.x * c.A, 0));
        const arofdoubleM v = wideEngineValues(c, p.gates);
        for (std::size_t k = 0; k < p.gates.size(); ++k) {
            const lr::Value want = lr::GateValue(ref, c.wave, lr::Data::DBdt, p.gates[k]);
            ASSERT_TRUE(want.Within(1e-4)) << p.gates[k];
            ASSERT_NE(v[k], NoValue) << p.gates[k];
            EXPECT_NEAR(v[k] / 1e6 / want.V, 1.0, 0.002) << p.gates[k];
            ++compared;
        }
    }
    // The centre of the large loop: the closed form 3 rho / a^3 itself.
    EXPECT_NEAR(lr::halfspace::CentralDecay(500, 1, 1e-6) / (3.0 / (500.0 * 500 * 500)), 1.0, 1e-5);
    EXPECT_EQ(compared, 20);
}

// Every gate of coincident and central loops of 1 to 1000 m over 1 to 1e5 ohm-m is written, within
// 1 %: where the coincident loop's own transform falls into its floor (late gates of small loops
// over resistive ground), the field integrated over its disc stands in for it.
TEST(LoopResponseTable, NoCoincidentOrCentralGateBelowTheTransformsFloorIsWrittenAsANumber)
{
    std::vector<WideCase> cases;
    for (const TableLoop &l : {TableCoincident, TableCentral})
        for (double A : {1.0, 10.0, 100.0, 1000.0})
            for (double rho : {1.0, 10.0, 100.0, 1e3, 1e4, 1e5})
                cases.push_back({l, A, rho, {0, 0}});
    const std::vector<double> gates = [] {
        std::vector<double> g;
        for (int i = 0; i < 16; ++i)
            g.push_back(std::pow(10.0, -5.0 + 4.0 * i / 15.0));
        return g;
    }();
    struct Outcome {
        int written = 0, withoutValue = 0;
        std::vector<std::string> failures;
    };
    const auto outcomes = RunCases<WideCase, Outcome>(cases, [&](const WideCase &c) {
        Outcome o;
        const bool coincident = c.loop.type == SurveyType::CoincidentLoops;
        const lr::HalfspaceLoop ref(c.rho, lr::Loop::Circle(c.A / 2),
                                    coincident ? lr::Receiver::CoincidentLoop() : lr::Receiver::At(0, 0));
        const arofdoubleM v = wideEngineValues(c, gates);
        for (std::size_t k = 0; k < gates.size(); ++k) {
            if (v[k] == NoValue) {
                ++o.withoutValue;
                o.failures.push_back(describe(c, gates[k]) + ": no value");
                continue;
            }
            ++o.written;
            const double want = ref.Decay(gates[k]).V, ratio = v[k] / 1e6 / want;
            if (!(std::fabs(ratio - 1) <= 0.01))
                o.failures.push_back(describe(c, gates[k]) + ": engine/reference " + std::to_string(ratio));
        }
        return o;
    });
    int written = 0, withoutValue = 0;
    for (const Outcome &o : outcomes) {
        written += o.written;
        withoutValue += o.withoutValue;
        for (const std::string &f : o.failures)
            ADD_FAILURE() << f;
    }
    EXPECT_EQ(written, 768);
    EXPECT_EQ(withoutValue, 0);
}

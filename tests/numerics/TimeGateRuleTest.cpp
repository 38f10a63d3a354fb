// The rule that gives a time-domain gate no value (TimeGateHasValue), held against the closed
// forms of half-spaces and the layered reference (common/LoopReference.h): the error of a gate's
// value measured against the sizes of its switch-off and switch-on on the cases the rule's
// TimeGateGroupError bounds were fitted on, and, there and on cases they were not fitted on, that
// every gate the engine gives a value is within 1 % while every gate it gives none is one whose
// value the engine, without the rule, misses by more than 1 % (or cannot compute at all), the few
// it loses within 1 % counted; and small coincident loops over layered ground, whose late gates
// take the field over the loop's disc below their own transform's floor.
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"
#include "numerics/TimeGateTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace em1d;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;
using qelt::test::looptable::RunCases;

namespace
{

struct RuleLoop {
    SurveyType type;
    const char *name;
    double x = 0, y = 0; // a fixed loop's receiver, as a share of the loop's size
};

struct RuleWave {
    double pulse, ramp;
};

// A value as the failures print it: nine digits, whatever its size (values run down to 1e-25).
std::string fmt(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Who asks the engine: qelt-synth, or the inversions' forward (the values they fit), which keep
// more of the transform's frequencies and mark no gate.
enum class AskedBy { QeltSynth, Inversions };

// The engine's values as qelt-synth computes them (NoValue where a gate has none), per ampere.
// Without the rule (mark false), every gate the engine can compute has its value.
// shares: the inversions' bound shares of the values (StationData::BoundShares), with AskedBy::Inversions.
// tops: in, the loop share below which a sounding takes the grid's top at once (negative: the
// engine's own); out, the sounding's count of windows ended at its own top and of those extended
// above it.
struct TopsTaken {
    double loopShare = -1;
    std::uint64_t own = 0, above = 0;
    double tolerance = -1;     // in: KernelWorkspace::AboveTopTolerance (negative: the engine's own)
    std::uint64_t bounded = 0; // out: the gates whose bound on the part above was formed
    arofdoubleM share = {};    // out: each gate's value over its terms' magnitudes, the loop's own
};
arofdoubleM engineValues(const RuleLoop &c, double A, const arofdoubleM &rho, const arofdoubleM &h,
                         const std::vector<double> &gates, const RuleWave &w, bool bField, bool mark = true,
                         AskedBy by = AskedBy::QeltSynth, arofdoubleM *shares = nullptr, TopsTaken *tops = nullptr)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    if (by == AskedBy::QeltSynth) {
        engine.Settings.MarkUnresolvedGates = mark;
        ComputeValuesAsQeltSynth(Workspace(engine));
    } else {
        // As the pseudo-2D engine sets up its time-domain line (Born's layered columns alike).
        engine.Settings.GateBoundShares = true;
        Workspace(engine).TrimFrequencies = true;
    }
    if (tops && tops->loopShare >= 0)
        Workspace(engine).OwnTopLoopShare = tops->loopShare;
    if (tops && tops->tolerance >= 0)
        Workspace(engine).AboveTopTolerance = tops->tolerance;
    engine.ActiveProfile.Channels = gates;
    engine.ActiveProfile.PulseTimes.assign(gates.size(), w.pulse);
    SurveyWaveform wave;
    wave.PulseTime = w.pulse;
    wave.RampTime = w.ramp;
    wave.BField = bField;
    const StationGeometry geometry = SurveyStationGeometry(c.type, A, A / 2, c.y * A, c.x * A, 0);
    StationData st = MakeSurveyStation(geometry, true, gates.size(), rho, h, wave, c.x * A);
    ForwardStation(engine, st);
    if (shares)
        *shares = by == AskedBy::Inversions ? st.BoundShares.at(0) : arofdoubleM{};
    if (tops) {
        tops->own = Workspace(engine).OwnTopSoundings;
        tops->above = Workspace(engine).AboveOwnTopSoundings;
        tops->bounded = Workspace(engine).AboveTopBoundedGates;
        const ABCDMNOPrecords &rx = st.Setup.Receivers.at(0);
        tops->share.assign(gates.size(), 1.0);
        for (std::size_t k = 0;
             k < gates.size() && k < rx.Response.size() && k < rx.TransformMagnitude.size(); ++k)
            tops->share[k] = std::fabs(rx.Response[k].re) / rx.TransformMagnitude[k];
    }
    arofdoubleM v = st.Computed[1][0];
    for (double &x : v)
        if (x != NoValue)
            x /= 1e6;
    return v;
}

} // namespace

TEST(TimeGateRule, AGateHasNoValueOnlyWhereItCancelsAndEveryOtherIsWithinOnePercentOfTheClosedForm)
{
    const RuleLoop loops[] = {{SurveyType::CentralLoop, "central"},
                              {SurveyType::FixedCircularLoop, "circle, inside", 0.25},
                              {SurveyType::FixedCircularLoop, "circle, outside", 0.6, 0.1},
                              {SurveyType::FixedCircularLoop, "circle, far outside", 2.0, 0.5}};
    const double sizes[] = {5, 100, 1000};
    const double grounds[] = {3, 30, 300, 3000};
    const RuleWave waves[] = {{0.02, 1e-4}, {0.02, 0}, {0.01, 1e-6}};
    std::vector<double> gates;
    for (int k = 0; k <= 15; ++k)
        gates.push_back(1e-6 * std::pow(1e5, k / 15.0));

    int written = 0, withoutValue = 0, lost = 0, uncomputed = 0;
    double worstError = 0, worstOutside = 0, worstElsewhere = 0, worstRatio = 0;
    for (int b = 0; b < 2; ++b)
        for (const RuleLoop &c : loops)
            for (double A : sizes)
                for (double rho : grounds)
                    for (const RuleWave &w : waves) {
                        const lr::HalfspaceLoop ref(rho, lr::Loop::Circle(A / 2),
                                                    lr::Receiver::At(c.x * A, c.y * A));
                        const double fromCentre = std::hypot(c.x, c.y) * A;
                        const bool outside = fromCentre > A / 2;
                        const double groupError = outside ? TimeGateGroupErrorOutside : TimeGateGroupError;
                        const arofdoubleM v = engineValues(c, A, {rho}, {}, gates, w, b);
                        arofdoubleM unmarked; // the engine's values without the rule, where it gave none
                        for (std::size_t k = 0; k < gates.size(); ++k) {
                            const double t = gates[k];
                            SCOPED_TRACE(std::string(b ? "B, " : "dB/dt, ") + c.name + ", A " + fmt(A) +
                                         " m over " + fmt(rho) + " ohm-m, pulse " + fmt(w.pulse) + " ramp " +
                                         fmt(w.ramp) + ", t " + fmt(t));
                            const lr::Data d = b ? lr::Data::B : lr::Data::DBdt;
                            // The switch-off's and the switch-on's parts apart, and the gate's value.
                            const lr::Value off = lr::GateValue(ref, {0, w.ramp}, d, t);
                            const double on =
                                b ? ref.Field(t + w.pulse - w.ramp).V : ref.Decay(t + w.pulse - w.ramp).V;
                            const double want = off.V - on, sizes = std::fabs(off.V) + std::fabs(on);
                            ASSERT_TRUE(std::isfinite(want));
                            if (!TimeGateResolvable(t, w.pulse, w.ramp, b, true)) {
                                EXPECT_EQ(v[k], NoValue);
                                ++uncomputed;
                                continue;
                            }
                            if (v[k] == NoValue) {
                                // The engine's own value there is off by more than 1 %, or it is lost.
                                if (unmarked.empty())
                                    unmarked = engineValues(c, A, {rho}, {}, gates, w, b, false);
                                if (std::fabs(unmarked[k] / want - 1) <= TimeGateTolerance)
                                    ++lost;
                                ++withoutValue;
                                continue;
                            }
                            ++written;
                            const double error = std::fabs(v[k] - want) / sizes;
                            worstRatio = std::max(worstRatio, std::fabs(v[k] / want - 1));
                            EXPECT_NEAR(v[k] / want, 1.0, TimeGateTolerance);
                            // The bound the rule takes, measured here behind the ramp, where no floor
                            // piece adds its own, and off the plateau of a loop, or a receiver's distance
                            // from its wire, large against the diffusion length (the reference table's
                            // subject): there the 1 % above holds on its own, as the value does not cancel.
                            const double plateau =
                                (outside ? fromCentre - A / 2 : A / 2) / std::sqrt(2 * t * rho / lr::Mu0);
                            if (t > w.ramp && plateau < 10) {
                                (outside ? worstOutside : worstError) =
                                    std::max(outside ? worstOutside : worstError, error);
                                EXPECT_LE(error, groupError);
                            } else
                                worstElsewhere = std::max(worstElsewhere, error);
                        }
                    }
    std::printf("%d gates written, worst %.2e of their value; of their groups' sizes %.2e inside the loop, %.2e "
                "outside it, %.2e inside the ramp or on the plateau; %d without a value (%d of them within 1 %% "
                "without the rule), %d that no model gives\n",
                written, worstRatio, worstError, worstOutside, worstElsewhere, withoutValue, lost, uncomputed);
    // Each bound is about twice the error measured here (inside the loop, and outside it): a tenth
    // would not hold it.
    EXPECT_GT(worstError, TimeGateGroupError / 4);
    EXPECT_GT(worstOutside, TimeGateGroupErrorOutside / 4);
    // Every case of the sweep is compared: the rule may not pass by giving gates no value. The
    // gates lost within 1 % are those the floor piece's uncertainty takes (B inside a ramp).
    EXPECT_GT(written, 4400);
    EXPECT_LE(lost, 20);
}

// ---------------------------------------------------------------------------------------------
// Cases the bounds were not fitted on: other loop sizes, grounds, receivers and waveforms over
// half-spaces, and central loops of 1 to 1000 m over layered grounds against the layered reference.

namespace
{

struct HeldOutCase {
    RuleLoop loop;
    double A;
    arofdoubleM rho, h;
};

struct HeldOutOutcome {
    int written = 0, withoutValue = 0, lost = 0, offWithoutRule = 0;
    std::vector<std::string> failures;
};

const std::vector<RuleWave> HeldOutWaves = {{0, 0}, {0.001, 0}, {0.005, 1e-5}, {0.015, 3e-5}, {0.02, 1e-4}};

// dB/dt and, with bFields, B after each waveform.
HeldOutOutcome runHeldOut(const HeldOutCase &c, const std::vector<double> &gates,
                          const std::vector<RuleWave> &waves = HeldOutWaves, bool bFields = true)
{
    HeldOutOutcome out;
    const double r = std::hypot(c.loop.x, c.loop.y) * c.A;
    std::unique_ptr<lr::StepOff> ref;
    if (c.rho.size() == 1)
        ref = std::make_unique<lr::HalfspaceLoop>(c.rho[0], lr::Loop::Circle(c.A / 2),
                                                  lr::Receiver::At(c.loop.x * c.A, c.loop.y * c.A));
    else {
        double lo = 1, hi = 0;
        for (const RuleWave &w : waves) {
            const auto [a, b] = lr::TimesAsked(gates, {w.pulse, w.ramp});
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        ref = std::make_unique<lr::LayeredLoop>(lr::LayeredLoop::Circle({c.rho, c.h}, c.A / 2, r, lo, hi));
    }
    for (int b = 0; b < (bFields ? 2 : 1); ++b)
        for (const RuleWave &w : waves) {
            const arofdoubleM v = engineValues(c.loop, c.A, c.rho, c.h, gates, w, b);
            arofdoubleM unmarked;
            for (std::size_t k = 0; k < gates.size(); ++k) {
                const double t = gates[k];
                if (!TimeGateResolvable(t, w.pulse, w.ramp, b, true))
                    continue;
                const lr::Value want = lr::GateValue(*ref, {w.pulse, w.ramp}, b ? lr::Data::B : lr::Data::DBdt, t);
                if (!want.Within(1e-3))
                    continue; // the reference itself cannot judge 1 % there
                char what[240];
                std::snprintf(what, sizeof what, "%s %s, A %g m over %g..%g ohm-m, pulse %g ramp %g, t %.4g",
                              b ? "B" : "dB/dt", c.loop.name, c.A, c.rho.front(), c.rho.back(), w.pulse, w.ramp,
                              t);
                if (v[k] == NoValue) {
                    ++out.withoutValue;
                    if (unmarked.empty())
                        unmarked = engineValues(c.loop, c.A, c.rho, c.h, gates, w, b, false);
                    if (std::fabs(unmarked[k] / want.V - 1) <= TimeGateTolerance)
                        ++out.lost;
                    else
                        ++out.offWithoutRule;
                    continue;
                }
                ++out.written;
                const double ratio = v[k] / want.V;
                if (!(std::fabs(ratio - 1) <= TimeGateTolerance))
                    out.failures.push_back(std::string(what) + ": engine/reference " + std::to_string(ratio));
            }
        }
    return out;
}

HeldOutOutcome sum(const std::vector<HeldOutOutcome> &outcomes)
{
    HeldOutOutcome s;
    for (const HeldOutOutcome &o : outcomes) {
        s.written += o.written;
        s.withoutValue += o.withoutValue;
        s.lost += o.lost;
        s.offWithoutRule += o.offWithoutRule;
        for (const std::string &f : o.failures)
            ADD_FAILURE() << f;
    }
    return s;
}

} // namespace

TEST(TimeGateRule, OnCasesTheBoundsWereNotFittedOnEveryValueWrittenIsWithinOnePercent)
{
    std::vector<double> gates;
    for (int k = 0; k <= 15; ++k)
        gates.push_back(1.5e-6 * std::pow(1e5, k / 15.0)); // 1.5 us to 0.15 s, between the fit's gates
    std::vector<HeldOutCase> halfspaces;
    const RuleLoop loops[] = {{SurveyType::CentralLoop, "central"},
                              {SurveyType::FixedCircularLoop, "circle, a tenth inside", 0.1},
                              {SurveyType::FixedCircularLoop, "circle, near the wire inside", 0.4, 0.05},
                              {SurveyType::FixedCircularLoop, "circle, one size out", 1.0},
                              {SurveyType::FixedCircularLoop, "circle, three sizes out", 3.0}};
    for (const RuleLoop &l : loops)
        for (double A : {1.0, 20.0, 300.0})
            for (double rho : {1.0, 10.0, 1e4, 1e5})
                halfspaces.push_back({l, A, {rho}, {}});
    const HeldOutOutcome h = sum(RunCases<HeldOutCase, HeldOutOutcome>(
        halfspaces, [&](const HeldOutCase &c) { return runHeldOut(c, gates); }));
    std::printf("half-spaces: %d gates written within 1 %%, %d without a value: %d off by more than 1 %% without "
                "the rule, %d lost within it\n",
                h.written, h.withoutValue, h.offWithoutRule, h.lost);
    EXPECT_GT(h.written, 9000);
    EXPECT_LE(h.lost, 40); // far outside the loop, to the slow bound

    // Layered grounds under central loops of 1 to 1000 m, conductive and resistive layers over
    // both kinds of basement.
    const RuleLoop central{SurveyType::CentralLoop, "central"};
    const std::vector<HeldOutCase> layered = {
        {central, 1, {100, 1e4}, {1}},         {central, 10, {300, 1e4}, {10}},
        {central, 40, {10, 1000}, {20}},       {central, 200, {1000, 10, 1000}, {30, 50}},
        {central, 1000, {3, 300}, {100}},      {central, 500, {100, 1}, {50}},
        {central, 100, {1, 100}, {100}},       {central, 5, {30, 3, 3000}, {2, 5}},
        {{SurveyType::FixedCircularLoop, "circle, two sizes out", 2.0}, 300, {10, 1000}, {40}},
    };
    const HeldOutOutcome g = sum(RunCases<HeldOutCase, HeldOutOutcome>(
        layered, [&](const HeldOutCase &c) { return runHeldOut(c, gates); }));
    std::printf("layered grounds: %d gates written within 1 %%, %d without a value: %d off by more than 1 %% "
                "without the rule, %d lost within it\n",
                g.written, g.withoutValue, g.offWithoutRule, g.lost);
    EXPECT_GT(g.written, 400);
    EXPECT_LE(g.lost, 5);
}

// Far outside a large loop over layered ground the step response relaxes slowly, and the bound
// SlowRelaxationBound takes (fitted on 1000 m circles with receivers 1.5 to 10 sizes out over
// half-spaces of 1 and 10 ohm-m and five two-layer grounds, among them 100 ohm-m, 50 m, on 1 ohm-m
// and 1 ohm-m, 100 m, on 100 ohm-m) must keep out what the transforms miss there. The fit's own
// worst cases, then loops, grounds, receivers and gates it was not fitted on: every dB/dt value
// written within 1 % of the layered reference.
TEST(TimeGateRule, FarOutsideALargeLoopOverLayeredGroundEveryValueWrittenIsWithinOnePercent)
{
    auto circle = [](double x) { return RuleLoop{SurveyType::FixedCircularLoop, "circle", x}; };
    std::vector<double> fitGates;
    for (int k = 0; k <= 15; ++k)
        fitGates.push_back(1e-6 * std::pow(10.0, k / 3.0));
    // Written 1.1 to 2.5 % off by the bound fitted on half-spaces alone.
    const std::vector<HeldOutCase> fitted = {
        {circle(5), 1000, {100, 1}, {50}},
        {circle(5), 1000, {1, 100}, {100}},
        {circle(7), 1000, {1, 100}, {100}},
    };
    const std::vector<RuleWave> fitWaves = {{0, 0}, {0.02, 1e-4}};
    const HeldOutOutcome f = sum(RunCases<HeldOutCase, HeldOutOutcome>(
        fitted, [&](const HeldOutCase &c) { return runHeldOut(c, fitGates, fitWaves, false); }));
    std::printf(
        "fitted: %d gates written within 1 %%, %d without a value: %d off by more than 1 %% without the "
        "rule, %d lost within it\n",
        f.written, f.withoutValue, f.offWithoutRule, f.lost);
    EXPECT_GT(f.written, 35);
    // The bound was fitted where gates inside a ramp took s0 d(s0) below the transforms' shortest
    // time: H - h(s0) there brings seven more of the gates it leaves out within 1 %.
    EXPECT_LE(f.lost, 35);

    std::vector<double> gates;
    for (int k = 0; k <= 14; ++k)
        gates.push_back(1.47e-6 * std::pow(10.0, k / 3.0)); // 1.47 us to 68 ms, between the fit's gates
    const std::vector<HeldOutCase> held = {
        {circle(6), 500, {100, 1}, {50}},
        {circle(4), 2000, {1, 100}, {100}},
        {circle(4), 1000, {300, 2}, {80}},
        {circle(6), 1000, {2, 200}, {60}},
        {circle(8), 1000, {50, 5, 1000}, {30, 100}},
        {circle(5), 700, {20, 0.5}, {150}},
        {circle(5.5), 1000, {5, 50}, {40}},
        {circle(8), 300, {3, 3000}, {20}},
    };
    const std::vector<RuleWave> waves = {{0, 0}, {0.015, 3e-5}, {0.02, 1e-4}};
    const HeldOutOutcome h = sum(RunCases<HeldOutCase, HeldOutOutcome>(
        held, [&](const HeldOutCase &c) { return runHeldOut(c, gates, waves, false); }));
    std::printf(
        "held out: %d gates written within 1 %%, %d without a value: %d off by more than 1 %% without "
        "the rule, %d lost within it\n",
        h.written, h.withoutValue, h.offWithoutRule, h.lost);
    EXPECT_GT(h.written, 200);
    EXPECT_LE(h.lost, 125);          // to the slow bound's margin (and, as above, the floor piece's gain)
    EXPECT_GT(h.offWithoutRule, 10); // the cases reach what the transforms miss
}

// Behind a pulse the switch-on cancels the switch-off at late gates: the last of a 100 m central
// loop over 100 ohm-m behind a 20 ms pulse to 1 s (a data file's 2.7250e-10, 6.5826e-11 and
// 6.0164e-12 at 0.33, 0.5 and 1 s, a share of 2.4 % of the parts' sizes at 1 s). Every gate is
// written, within 1 % of the closed form.
TEST(TimeGateRule, LateGatesWhereTheSwitchOnNearlyCancelsAreWrittenToOneSecond)
{
    const std::vector<double> gates{0.1, 0.2, 0.33, 0.5, 1.0};
    struct Tail {
        RuleLoop loop;
        RuleWave wave;
    };
    const Tail tails[] = {{{SurveyType::CentralLoop, "central"}, {0.02, 1e-4}}};
    for (const Tail &tail : tails) {
        SCOPED_TRACE(tail.loop.name);
        const lr::HalfspaceLoop ref(100, lr::Loop::Circle(50), lr::Receiver::At(tail.loop.x * 100, 0));
        const arofdoubleM v = engineValues(tail.loop, 100, {100}, {}, gates, tail.wave, false);
        for (std::size_t k = 0; k < gates.size(); ++k) {
            const lr::Value want = lr::GateValue(ref, {tail.wave.pulse, tail.wave.ramp}, lr::Data::DBdt, gates[k]);
            ASSERT_TRUE(want.Within(1e-4)) << gates[k];
            ASSERT_NE(v[k], NoValue) << gates[k];
            EXPECT_NEAR(v[k] / want.V, 1.0, TimeGateTolerance) << gates[k];
        }
    }
    // The closed form itself at 1 s.
    const lr::HalfspaceLoop central(100, lr::Loop::Circle(50), lr::Receiver::At(0, 0));
    EXPECT_NEAR(lr::GateValue(central, {0.02, 1e-4}, lr::Data::DBdt, 1.0).V * 1e6 / 6.0164e-12, 1.0, 1e-4);
}

// A small coincident loop over a thin conductive layer on a resistive basement: its late gates lie
// in its own transform's floor, far below the loop's self-induction, and take the field integrated
// over the loop's disc instead. Two lines with values from an outside 1D code (uV/A), then held-out
// loops and grounds against the layered reference: every gate written, within 1 %.
TEST(TimeGateRule, SmallCoincidentLoopsOverThinConductiveLayersAreWrittenAtEveryGateWithinOnePercent)
{
    const RuleLoop coincident{SurveyType::CoincidentLoops, "coincident"};
    struct Named {
        double A;
        arofdoubleM rho, h;
        std::vector<double> gates, values;
    };
    const Named named[] = {
        {10, {300, 1e4}, {10}, {1e-4, 3e-4, 1e-3}, {2.3632e-3, 1.0305e-4, 4.0357e-6}},
        {2, {100, 1e4}, {1}, {3e-6, 1e-5, 3e-5}, {4.9085e-2, 1.1633e-3, 5.1297e-5}},
    };
    for (const Named &n : named) {
        SCOPED_TRACE("coincident " + std::to_string(n.A) + " m");
        const arofdoubleM v = engineValues(coincident, n.A, n.rho, n.h, n.gates, {0, 0}, false);
        const arofdoubleM raw = engineValues(coincident, n.A, n.rho, n.h, n.gates, {0, 0}, false, false);
        const lr::LayeredLoop ref =
            lr::LayeredLoop::Circle({n.rho, n.h}, n.A / 2, -1, n.gates.front(), n.gates.back());
        for (std::size_t k = 0; k < n.gates.size(); ++k) {
            const lr::Value want = ref.Decay(n.gates[k]);
            ASSERT_TRUE(want.Within(1e-3)) << n.gates[k];
            EXPECT_NEAR(want.V * 1e6 / n.values[k], 1.0, 2e-3) << "the reference, " << n.gates[k];
            ASSERT_NE(v[k], NoValue) << n.gates[k];
            EXPECT_NEAR(v[k] / want.V, 1.0, TimeGateTolerance) << n.gates[k];
            // Below the loop's own transform's floor: the disc's value stands in for it.
            EXPECT_NE(v[k], raw[k]) << n.gates[k];
        }
    }

    struct Held {
        double A;
        arofdoubleM rho, h;
        RuleWave wave;
        bool bField;
    };
    const std::vector<Held> held = {
        {5, {30, 3000}, {5}, {0, 0}, false},         {1, {10, 1e5}, {2}, {0, 0}, false},
        {20, {1000, 30, 1e4}, {10, 5}, {0, 0}, false}, {50, {100, 1e4}, {30}, {0.01, 1e-5}, false},
        {3, {300, 3, 1e5}, {1, 0.5}, {0, 0}, true},  {10, {300, 1e4}, {10}, {0.005, 3e-5}, true},
        {200, {30, 1000}, {20}, {0, 0}, false},
    };
    std::vector<double> gates;
    for (int k = 0; k <= 12; ++k)
        gates.push_back(1.5e-6 * std::pow(1e4, k / 12.0)); // 1.5 us to 15 ms
    struct Outcome {
        int written = 0, withoutValue = 0, stoodIn = 0;
        std::vector<std::string> failures;
    };
    const auto outcomes = [&] {
        std::vector<Outcome> out(held.size());
        std::vector<std::thread> pool;
        for (std::size_t i = 0; i < held.size(); ++i)
            pool.emplace_back([&, i] {
                const Held &c = held[i];
                Outcome &o = out[i];
                const auto [lo, hi] = lr::TimesAsked(gates, {c.wave.pulse, c.wave.ramp});
                const lr::LayeredLoop ref = lr::LayeredLoop::Circle({c.rho, c.h}, c.A / 2, -1, lo, hi);
                const arofdoubleM v = engineValues(coincident, c.A, c.rho, c.h, gates, c.wave, c.bField);
                const arofdoubleM raw = engineValues(coincident, c.A, c.rho, c.h, gates, c.wave, c.bField, false);
                for (std::size_t k = 0; k < gates.size(); ++k) {
                    const double t = gates[k];
                    if (!TimeGateResolvable(t, c.wave.pulse, c.wave.ramp, c.bField, false))
                        continue;
                    const lr::Value want = lr::GateValue(ref, {c.wave.pulse, c.wave.ramp},
                                                         c.bField ? lr::Data::B : lr::Data::DBdt, t);
                    if (!want.Within(1e-3))
                        continue;
                    char what[160];
                    std::snprintf(what, sizeof what, "%s, A %g m over %g..%g ohm-m, pulse %g, t %.4g",
                                  c.bField ? "B" : "dB/dt", c.A, c.rho.front(), c.rho.back(), c.wave.pulse, t);
                    if (v[k] == NoValue) {
                        ++o.withoutValue;
                        o.failures.push_back(std::string(what) + ": no value");
                        continue;
                    }
                    ++o.written;
                    if (v[k] != raw[k])
                        ++o.stoodIn; // the disc's value, below the loop's own transform's floor
                    if (!(std::fabs(v[k] / want.V - 1) <= TimeGateTolerance))
                        o.failures.push_back(std::string(what) + ": engine/reference " +
                                             std::to_string(v[k] / want.V));
                }
            });
        for (std::thread &th : pool)
            th.join();
        return out;
    }();
    int written = 0, stoodIn = 0;
    for (const Outcome &o : outcomes) {
        written += o.written;
        stoodIn += o.stoodIn;
        for (const std::string &f : o.failures)
            ADD_FAILURE() << f;
    }
    std::printf("held-out coincident loops: %d gates written within 1 %%, %d of them the disc's, below the "
                "loop's own transform's floor\n",
                written, stoodIn);
    EXPECT_GT(written, 70);
    EXPECT_GT(stoodIn, 10); // the disc's value is tried, not only the loop's own
}

// ---------------------------------------------------------------------------------------------
// From 10 ns to 1 s. Early, a small loop over resistive ground is late in its own time scale
// mu0 a^2 / rho, and its spectrum still rises at the top of the transforms' grid (a 1 m loop over
// 1e5 ohm-m was written 8.4 times too large at 2e-8 s); late, a coincident loop's B stood at its
// transform's floor (a 1 m loop over 1e5 ohm-m flat at 3.5e-20 from 1 ms to 1 s, 1.8e5 times the
// closed form at 1 s) and its dB/dt fell below the floor past 0.1 s with the wrong sign. Every
// value written must be within 1 % of the closed form or the layered reference, or be missing.

namespace
{

struct SpanCase {
    RuleLoop loop;
    double A;
    arofdoubleM rho, h;
    bool bField;
};

struct SpanOutcome {
    int written = 0, missing = 0, unchecked = 0;
    std::vector<std::string> failures;
};

std::string describeSpan(const SpanCase &c, double t)
{
    std::string ground;
    for (std::size_t i = 0; i < c.rho.size(); ++i)
        ground += (i ? "," : "") + std::to_string(c.rho[i]) + (i < c.h.size() ? ":" + std::to_string(c.h[i]) : "");
    char text[300];
    std::snprintf(text, sizeof text, "%s %g m over %s, %s, t %.4g", c.loop.name, c.A, ground.c_str(),
                  c.bField ? "B" : "dB/dt", t);
    return text;
}

// writtenFrom, writtenUntil: the gates between these times must all have a value.
SpanOutcome runSpan(const SpanCase &c, const std::vector<double> &gates, double writtenFrom,
                    double writtenUntil = lr::Inf)
{
    SpanOutcome o;
    const std::unique_ptr<lr::StepOff> ref =
        qelt::test::looptable::TableReference({c.loop.type, c.loop.name}, c.A, c.rho, c.h, gates, {0, 0});
    const arofdoubleM v = engineValues(c.loop, c.A, c.rho, c.h, gates, {0, 0}, c.bField);
    for (std::size_t k = 0; k < gates.size(); ++k) {
        const double t = gates[k];
        if (v[k] == NoValue) {
            ++o.missing;
            if (t >= writtenFrom && t <= writtenUntil)
                o.failures.push_back(describeSpan(c, t) + ": no value");
            continue;
        }
        const lr::Value want = lr::GateValue(*ref, {0, 0}, c.bField ? lr::Data::B : lr::Data::DBdt, t);
        if (!want.Within(0.002)) {
            ++o.unchecked;
            continue;
        }
        ++o.written;
        const double ratio = v[k] / want.V;
        if (!(std::fabs(ratio - 1) <= TimeGateTolerance))
            o.failures.push_back(describeSpan(c, t) + ": engine/reference " + std::to_string(ratio));
    }
    return o;
}

// A written value against the reference: unchecked where the reference is not good to 0.2 %, else
// written, and a failure beyond 1 %.
void tally(SpanOutcome &o, double value, const lr::Value &want, const std::string &what)
{
    if (!want.Within(0.002)) {
        ++o.unchecked;
        return;
    }
    ++o.written;
    if (!(std::fabs(value / want.V - 1) <= TimeGateTolerance))
        o.failures.push_back(what + ": " + fmt(value * 1e6) + " against " + fmt(want.V * 1e6) +
                             ", engine/reference " + fmt(value / want.V));
}

// The cases' counts added up, and each failure reported.
SpanOutcome addUp(const std::vector<SpanOutcome> &outcomes)
{
    SpanOutcome sum;
    for (const SpanOutcome &o : outcomes) {
        sum.written += o.written;
        sum.missing += o.missing;
        sum.unchecked += o.unchecked;
        for (const std::string &f : o.failures)
            ADD_FAILURE() << f;
    }
    return sum;
}

SpanOutcome runSpans(const std::vector<SpanCase> &cases, const std::vector<double> &gates, double writtenFrom,
                     double writtenUntil = lr::Inf)
{
    return addUp(RunCases<SpanCase, SpanOutcome>(
        cases, [&](const SpanCase &c) { return runSpan(c, gates, writtenFrom, writtenUntil); }));
}

std::vector<double> logGates(double first, double last, int steps)
{
    return lr::LogSpaced(first, last, steps);
}

const RuleLoop SpanCentral{SurveyType::CentralLoop, "central"};
const RuleLoop SpanCoincident{SurveyType::CoincidentLoops, "coincident"};

} // namespace

// Central and coincident circles of 1 to 50 m over 1e2 to 1e5 ohm-m, dB/dt and B, 21 gates from
// 1e-8 to 1 s; the grid-top bound and the floors were fitted on other sizes, grounds and gates.
TEST(TimeGateRule, SmallLoopsOverResistiveGroundFromTenNanosecondsToOneSecond)
{
    std::vector<SpanCase> cases;
    for (const RuleLoop &l : {SpanCentral, SpanCoincident})
        for (double A : {1.0, 1.5, 3.0, 7.0, 15.0, 35.0, 50.0})
            for (double rho : {1e2, 3e2, 3e3, 1e4, 1e5})
                for (bool b : {false, true})
                    cases.push_back({l, A, {rho}, {}, b});
    const std::vector<double> gates = logGates(1e-8, 1, 20);
    const SpanOutcome sum = runSpans(cases, gates, 2e-6);
    std::printf("%d values within 1 %%, %d gates without a value, %d where the closed form is not good to 0.2 %%\n",
                sum.written, sum.missing, sum.unchecked);
    EXPECT_EQ(sum.written + sum.missing + sum.unchecked, static_cast<int>(cases.size() * gates.size()));
    EXPECT_LE(sum.unchecked, 10);
    // The missing gates lie before 2 us (checked per gate above); most of those are there too.
    EXPECT_GE(sum.written, 2500);
}

// The rest of the range, coarser: loops to 1000 m, grounds from 1 ohm-m.
TEST(TimeGateRule, LargeLoopsAndConductiveGroundFromTenNanosecondsToOneSecond)
{
    std::vector<SpanCase> cases;
    for (const RuleLoop &l : {SpanCentral, SpanCoincident})
        for (double A : {1.0, 100.0, 400.0, 1000.0})
            for (double rho : {1.0, 3.0, 30.0, 1e5})
                for (bool b : {false, true})
                    cases.push_back({l, A, {rho}, {}, b});
    const std::vector<double> gates = logGates(1e-8, 1, 8);
    const SpanOutcome sum = runSpans(cases, gates, 1e-6);
    std::printf("%d values within 1 %%, %d gates without a value, %d where the closed form is not good to 0.2 %%\n",
                sum.written, sum.missing, sum.unchecked);
    EXPECT_LE(sum.unchecked, 10);
    EXPECT_GE(sum.written, 500);
}

// Layered grounds: the cases a user met (a 5 m central loop and a 2.4 m coincident loop over
// 1e5 ohm-m, 52 m, on 1 ohm-m, against an outside 1D code and the field over the disc; a 2.3 m
// coincident loop's B late over three layers) and two-layer grounds either way round.
TEST(TimeGateRule, LoopsOverLayeredGroundFromTenNanosecondsToOneSecond)
{
    struct Named {
        RuleLoop loop;
        double A;
        arofdoubleM rho, h;
        bool bField;
        std::vector<double> gates, values; // values: per ampere (and m^2 of receiver area), x 1e6
    };
    const Named named[] = {
        {SpanCentral, 5.0766, {1e5, 1}, {52.059}, false, {1e-7, 2.1544e-7, 4.64e-7}, {0.35241, 0.22547, 0.14867}},
        {SpanCoincident, 2.38, {1e5, 1}, {53}, false, {1e-7}, {}}, // the disc: 0.32173 uV/A
        {SpanCoincident, 2.3, {2329, 299, 76110}, {10.2, 22}, true, {0.2, 0.5, 1}, {}},
    };
    int written = 0;
    for (const Named &n : named) {
        SCOPED_TRACE(describeSpan({n.loop, n.A, n.rho, n.h, n.bField}, 0));
        const bool coincident = n.loop.type == SurveyType::CoincidentLoops;
        const lr::LayeredLoop ref = lr::LayeredLoop::Circle({n.rho, n.h}, n.A / 2, coincident ? -1 : 0,
                                                            n.gates.front(), n.gates.back());
        const arofdoubleM v = engineValues(n.loop, n.A, n.rho, n.h, n.gates, {0, 0}, n.bField);
        for (std::size_t k = 0; k < n.gates.size(); ++k) {
            const lr::Value want = n.bField ? ref.Field(n.gates[k]) : ref.Decay(n.gates[k]);
            ASSERT_TRUE(want.Within(2e-3)) << n.gates[k];
            if (!n.values.empty()) {
                EXPECT_NEAR(want.V * 1e6 / n.values[k], 1.0, 2e-3) << "the reference, " << n.gates[k];
            }
            if (v[k] == NoValue)
                continue;
            ++written;
            EXPECT_NEAR(v[k] / want.V, 1.0, TimeGateTolerance) << n.gates[k];
        }
    }
    // The central loop's last gate (0.14867) and the three-layer B have values; the transform
    // missed the first two central gates by 24 and 2 % and the coincident gate by half.
    EXPECT_EQ(written, 4);

    std::vector<SpanCase> cases;
    for (const RuleLoop &l : {SpanCentral, SpanCoincident})
        for (double A : {1.0, 5.0, 50.0})
            for (const auto &[rho, h] : std::vector<std::pair<arofdoubleM, arofdoubleM>>{
                     {{1e5, 1}, {50}}, {{1e4, 100}, {20}}, {{30, 1e4}, {10}}, {{3e3, 3e4, 10}, {5, 40}}})
                for (bool b : {false, true})
                    cases.push_back({l, A, rho, h, b});
    // At 1 s the 1 m loops' values over 30 ohm-m, 10 m, on 1e4 ohm-m (the coincident 1 and 5 m
    // loops' by their disc's points) are 2.7e-11 of their terms or less, below what the terms'
    // rounding lets the engine stand behind (TransformRoundingError).
    const SpanOutcome sum = runSpans(cases, logGates(1e-8, 1, 16), 2e-6, 0.5);
    std::printf(
        "%d values within 1 %%, %d gates without a value, %d where the reference is not good to 0.2 %%\n",
        sum.written, sum.missing, sum.unchecked);
    EXPECT_GE(sum.written, 700);
}

// ---------------------------------------------------------------------------------------------
// A gate's value is its own: the engine computes a gate the same, to 1e-6, and gives it no value
// alike, whatever other gates are asked with it, and every value it writes is within 1 % of the
// reference. What a sounding computes depends on its gates (the frequencies and wavenumbers they
// carry): a late gate of a small loop over resistive ground is 1e-13 of its terms or less, and a
// 1 m central loop over 1e5 ohm-m was written 3.8 times too large at 1 s when asked alone, and
// with the wrong sign beside 0.2154 and 0.4642 s. The inversions' forward, which keeps more of the
// transform's terms, fits qelt-synth's value at every gate qelt-synth writes (a line of such loops
// ended at the truth, printing 0.07). Random loops, grounds, waveforms and lists.

namespace
{

// Draws from a fixed seed, the same on every library (the standard distributions are not).
struct Draw {
    std::mt19937_64 bits;
    explicit Draw(unsigned long long seed) : bits(seed) {}
    double Uniform() { return static_cast<double>(bits() >> 11) * 0x1.0p-53; }
    double LogUniform(double lo, double hi) { return lo * std::pow(hi / lo, Uniform()); }
    std::size_t Below(std::size_t n) { return std::min(n - 1, static_cast<std::size_t>(Uniform() * n)); }
};

struct ListCase {
    SpanCase span;
    RuleWave wave;
    std::vector<std::vector<std::size_t>> lists; // indices into the whole list of gates
};

struct ListOutcome {
    SpanOutcome gates; // the whole list's, and every failure
    int compared = 0;
    double largest = 0; // the largest relative difference compared
};

std::string describeList(const ListCase &c, double t)
{
    char wave[80];
    std::snprintf(wave, sizeof wave, ", pulse %g ramp %g", c.wave.pulse, c.wave.ramp);
    return describeSpan(c.span, t) + wave;
}

ListOutcome runLists(const ListCase &c, const std::vector<double> &gates)
{
    ListOutcome o;
    const SpanCase &s = c.span;
    const std::unique_ptr<lr::StepOff> ref = qelt::test::looptable::TableReference(
        {s.loop.type, s.loop.name}, s.A, s.rho, s.h, gates, {c.wave.pulse, c.wave.ramp});
    const arofdoubleM whole = engineValues(s.loop, s.A, s.rho, s.h, gates, c.wave, s.bField);
    for (std::size_t k = 0; k < gates.size(); ++k) {
        if (whole[k] == NoValue) {
            ++o.gates.missing;
            continue;
        }
        tally(o.gates, whole[k],
              lr::GateValue(*ref, {c.wave.pulse, c.wave.ramp}, s.bField ? lr::Data::B : lr::Data::DBdt, gates[k]),
              describeList(c, gates[k]));
    }
    for (const std::vector<std::size_t> &list : c.lists) {
        std::vector<double> asked;
        std::string named;
        for (std::size_t k : list) {
            asked.push_back(gates[k]);
            char t[24];
            std::snprintf(t, sizeof t, "%s%.4g", named.empty() ? "" : ",", gates[k]);
            named += t;
        }
        const arofdoubleM part = engineValues(s.loop, s.A, s.rho, s.h, asked, c.wave, s.bField);
        // The inversions' forward on the same list: qelt-synth's value wherever it writes one.
        const arofdoubleM fitted =
            engineValues(s.loop, s.A, s.rho, s.h, asked, c.wave, s.bField, false, AskedBy::Inversions);
        for (std::size_t j = 0; j < list.size(); ++j) {
            const double a = whole[list[j]], b = part[j], f = fitted[j];
            ++o.compared;
            if ((a == NoValue) != (b == NoValue) || (a != NoValue && !(std::fabs(b / a - 1) <= 1e-6)))
                o.gates.failures.push_back(describeList(c, asked[j]) + ", asked with " + named + ": " +
                                     (b == NoValue ? std::string("*") : fmt(b)) + " against " +
                                     (a == NoValue ? std::string("*") : fmt(a)) + " in the whole list");
            if (a != NoValue && !(std::fabs(f / a - 1) <= 1e-6))
                o.gates.failures.push_back(describeList(c, asked[j]) + ", asked with " + named +
                                           ": the inversions' forward gives " + fmt(f) + " against " +
                                           fmt(a) + " in qelt-synth's whole list");
        }
    }
    return o;
}

} // namespace

TEST(TimeGateRule, AGateIsTheSameInEveryListOfGatesAndInTheInversionsAndWithinOnePercentOrWithoutAValue)
{
    const std::vector<double> gates = logGates(1e-8, 1, 24);
    Draw draw(20261216);
    std::vector<ListCase> cases;
    for (int i = 0; i < 64; ++i) {
        ListCase c;
        c.span.loop = i % 2 ? SpanCoincident : SpanCentral;
        // Every third a loop of at most 20 m over a resistive half-space, whose late gates cancel most.
        const bool resistive = i % 3 == 2;
        c.span.A = draw.LogUniform(0.5, resistive ? 20 : 50);
        const std::size_t layers = resistive ? 1 : 1 + draw.Below(3);
        for (std::size_t l = 0; l < layers; ++l) {
            c.span.rho.push_back(draw.LogUniform(resistive ? 1e3 : 1e2, 1e5));
            if (l + 1 < layers)
                c.span.h.push_back(draw.LogUniform(0.5, 300));
        }
        c.span.bField = draw.Uniform() < 0.5;
        const double kind = draw.Uniform();
        c.wave = kind < 0.4
                     ? RuleWave{0, 0}
                     : RuleWave{draw.LogUniform(1e-5, 0.02), kind < 0.7 ? 0.0 : draw.LogUniform(1e-7, 1e-4)};
        c.wave.ramp = std::min(c.wave.ramp, c.wave.pulse / 2);
        // Lists from the whole span, and lists of late gates alone (those that lack the early gates'
        // frequencies).
        for (int l = 0; l < 6; ++l) {
            std::vector<std::size_t> list;
            const std::size_t n = 1 + draw.Below(8), from = l % 2 ? 12 + draw.Below(10) : 0;
            while (list.size() < std::min(n, gates.size() - from)) {
                const std::size_t k = from + draw.Below(gates.size() - from);
                if (std::find(list.begin(), list.end(), k) == list.end())
                    list.push_back(k);
            }
            std::sort(list.begin(), list.end());
            c.lists.push_back(list);
        }
        cases.push_back(c);
    }
    // A small central loop's late B, the least share of its terms: at 0.2154 and 0.4642 s it moved
    // by 5e-6 and 1.6e-5 with a gate at 1 s beside it, as the wavenumber window's low end followed
    // the latest gate asked.
    cases.push_back(
        {{SpanCentral, 0.554, {6021, 5.268e4}, {21.5}, true}, {0, 0}, {{22}, {22, 24}, {23}, {23, 24}}});
    const auto outcomes =
        RunCases<ListCase, ListOutcome>(cases, [&](const ListCase &c) { return runLists(c, gates); });
    std::vector<SpanOutcome> whole;
    int compared = 0;
    for (const ListOutcome &o : outcomes) {
        whole.push_back(o.gates);
        compared += o.compared;
    }
    const SpanOutcome sum = addUp(whole);
    std::printf(
        "%d values within 1 %%, %d gates without a value, %d where the reference is not good to 0.2 %%; "
        "%d gates of shorter lists compared with the whole list\n",
        sum.written, sum.missing, sum.unchecked, compared);
    EXPECT_GE(sum.written, 1000);
    EXPECT_GE(compared, 1000);
}

// Inside a short ramp behind a short pulse, a gate is (H - h(t)) / ramp less the switch-on, which
// cancels most of it: the part below the transforms' shortest time must be the field's, not a
// decay taken as constant there, which at the centre of a loop over a thin conductive layer it is
// not (a 45 m loop's gates at 1e-8, 1.78e-8 and 3e-8 s were written at 0.506, 1.076 and 1.022 of
// the reference). Central loops over thin conductive layers, dB/dt and B, against the layered
// reference: every gate within 1 % or without a value, and the named gates written.
TEST(TimeGateRule, EarlyGatesInsideAShortRampBehindAShortPulseAreWithinOnePercentOrWithoutAValue)
{
    struct RampCase {
        double A;
        arofdoubleM rho, h;
        RuleWave wave;
        bool bField;
        bool named; // every gate from the second on must have a value
    };
    std::vector<RampCase> cases = {
        {45, {30, 1e4, 2}, {0.8, 8}, {30e-6, 1e-6}, false, true},
        {39, {21.8, 19765, 3.65}, {0.92, 6.34}, {21.47e-6, 0.88e-6}, false, true},
    };
    for (double A : {20.0, 45.0, 100.0})
        for (const auto &[top, thick] :
             std::vector<std::pair<double, double>>{{10, 0.5}, {30, 0.8}, {100, 2}})
            for (const RuleWave w : {RuleWave{30e-6, 1e-6}, RuleWave{10e-6, 0.5e-6}, RuleWave{50e-6, 3e-6}})
                for (bool b : {false, true})
                    cases.push_back({A, {top, 1e4, 2}, {thick, 8}, w, b, false});
    const std::vector<double> gates = {1e-8, 1.78e-8, 3.16e-8, 5.6e-8, 1e-7, 1.78e-7, 3.16e-7, 1e-6, 1e-5};
    const RuleLoop central{SurveyType::CentralLoop, "central"};
    const auto outcomes = RunCases<RampCase, SpanOutcome>(cases, [&](const RampCase &c) {
        SpanOutcome o;
        const auto [lo, hi] = lr::TimesAsked(gates, {c.wave.pulse, c.wave.ramp});
        const lr::LayeredLoop ref = lr::LayeredLoop::Circle({c.rho, c.h}, c.A / 2, 0, lo, hi);
        const arofdoubleM v = engineValues(central, c.A, c.rho, c.h, gates, c.wave, c.bField);
        for (std::size_t k = 0; k < gates.size(); ++k) {
            char what[160];
            std::snprintf(what, sizeof what, "%s, %g m over %g:%g,%g:%g,%g, pulse %g ramp %g, t %.3g",
                          c.bField ? "B" : "dB/dt", c.A, c.rho[0], c.h[0], c.rho[1], c.h[1], c.rho[2],
                          c.wave.pulse, c.wave.ramp, gates[k]);
            if (v[k] == NoValue) {
                ++o.missing;
                if (c.named && k > 0)
                    o.failures.push_back(std::string(what) + ": no value");
                continue;
            }
            const lr::Value want = lr::GateValue(ref, {c.wave.pulse, c.wave.ramp},
                                                 c.bField ? lr::Data::B : lr::Data::DBdt, gates[k]);
            if (!want.Within(0.002)) {
                ++o.unchecked;
                continue;
            }
            ++o.written;
            if (!(std::fabs(v[k] / want.V - 1) <= TimeGateTolerance))
                o.failures.push_back(std::string(what) + ": engine/reference " +
                                     std::to_string(v[k] / want.V));
        }
        return o;
    });
    const SpanOutcome sum = addUp(outcomes);
    std::printf(
        "%d values within 1 %%, %d gates without a value, %d where the reference is not good to 0.2 %%\n",
        sum.written, sum.missing, sum.unchecked);
    // The reference's B behind the shortest pulses over the most conductive tops is good to 0.2 to
    // 1.2 % only: 29 gates.
    EXPECT_LE(sum.unchecked, 40);
    EXPECT_GE(sum.written, static_cast<int>(cases.size() * gates.size() * 8 / 10));
}

// A thin conductor deep under a small coincident loop in a resistive host: the loop sees the host
// long before the conductor, and its transform's late error sets in while the conductor's own
// diffusion length is still small against the loop (a 3 m loop's B over 1e5 ohm-m with 1 ohm-m,
// 1 m thick, at 300 m was written 2.46986e-12 at 10 ms against 2.41367e-12, 2.3 % off, where the
// disc took over only from 14 ms). Every gate within 1 % of the layered reference or without a
// value, dB/dt and B, and that gate against the central loop's B times the loop's area.
TEST(TimeGateRule, SmallCoincidentLoopsOverThinDeepConductorsInResistiveHostsAreWithinOnePercent)
{
    const RuleLoop central{SurveyType::CentralLoop, "central"};
    const arofdoubleM deep{1e5, 1, 1e5}, deepH{300, 1};
    const arofdoubleM coincidentB = engineValues(SpanCoincident, 3, deep, deepH, {0.01}, {0, 0}, true);
    const arofdoubleM centralB = engineValues(central, 3, deep, deepH, {0.01}, {0, 0}, true);
    ASSERT_NE(coincidentB[0], NoValue);
    EXPECT_NEAR(coincidentB[0] * 1e6 / 2.41367e-12, 1.0, 1e-3);
    EXPECT_NEAR(coincidentB[0] / (centralB[0] * lr::Pi * 1.5 * 1.5), 1.0, 1e-3);

    std::vector<SpanCase> cases;
    for (double A : {1.0, 3.0, 10.0, 30.0})
        for (double host : {1e4, 1e5})
            for (const auto &[depth, thick, rho] :
                 std::vector<std::array<double, 3>>{{300, 1, 1}, {100, 0.5, 0.3}, {50, 2, 10}})
                for (bool b : {false, true})
                    cases.push_back({SpanCoincident, A, {host, rho, host}, {depth, thick}, b});
    const SpanOutcome sum = runSpans(cases, logGates(1e-5, 1, 10), 1.0);
    std::printf(
        "%d values within 1 %%, %d gates without a value, %d where the reference is not good to 0.2 %%\n",
        sum.written, sum.missing, sum.unchecked);
    EXPECT_LE(sum.unchecked, 20);
    EXPECT_GE(sum.written, static_cast<int>(cases.size() * 11 * 9 / 10));
}

// ---------------------------------------------------------------------------------------------
// Small coincident loops under a conductive cover on a resistive basement, late gates: the loop's
// own B there lies on a level of some 3.4e-20 Wb/A per metre of its diameter whatever the ground
// (a 1 m loop over 100 ohm-m, 5 m, on 1e5 ohm-m was written 3.6e-14 uWb/A at 0.3 to 1 s against
// 1.2e-18 to 2.1e-19), which no share of its terms bounds, and its dB/dt was taken as exact just
// above its transform's floor (a 0.53 m loop at 1.2 times it, 8385 times too large). Where the
// disc cannot be given, the loop's own value stands only where the disc's points confirm it.
// Every value written within 1 % of the layered reference, and the inversions' bound at least
// 1 % wherever qelt-synth writes none, so that they widen what the engine cannot give.

namespace
{

struct CoverCase {
    double A;
    arofdoubleM rho, h;
    RuleWave wave;
    bool bField;
    std::vector<double> gates;
    double writtenUntil = 0; // every gate up to this time must have a value
    double fittedUntil = 0;  // and the inversions' forward of every gate up to this time be within 1 %
};

struct CoverOutcome {
    SpanOutcome gates;
    int widened = 0;
};

std::string describeCover(const CoverCase &c, double t)
{
    return describeList({{SpanCoincident, c.A, c.rho, c.h, c.bField}, c.wave, {}}, t);
}

CoverOutcome runCover(const CoverCase &c)
{
    CoverOutcome o;
    const auto [lo, hi] = lr::TimesAsked(c.gates, {c.wave.pulse, c.wave.ramp});
    const lr::LayeredLoop ref = lr::LayeredLoop::Circle({c.rho, c.h}, c.A / 2, -1, lo, hi);
    const arofdoubleM v = engineValues(SpanCoincident, c.A, c.rho, c.h, c.gates, c.wave, c.bField);
    // The inversions' forward and the bound shares they weigh a gate by.
    arofdoubleM shares;
    const arofdoubleM fitted =
        engineValues(SpanCoincident, c.A, c.rho, c.h, c.gates, c.wave, c.bField, false, AskedBy::Inversions, &shares);
    for (std::size_t k = 0; k < c.gates.size(); ++k) {
        const double t = c.gates[k];
        const lr::Value want =
            lr::GateValue(ref, {c.wave.pulse, c.wave.ramp}, c.bField ? lr::Data::B : lr::Data::DBdt, t);
        // The inversions' forward at a gate qelt-synth writes as "*" that must be fitted true.
        if (t <= c.fittedUntil && !(std::fabs(fitted[k] / want.V - 1) <= TimeGateTolerance))
            o.gates.failures.push_back(describeCover(c, t) + ": the inversions fit " + fmt(fitted[k] * 1e6) +
                                       " against " + fmt(want.V * 1e6));
        if (v[k] == NoValue) {
            ++o.gates.missing;
            if (t <= c.writtenUntil)
                o.gates.failures.push_back(describeCover(c, t) + ": no value");
            if (!(k < shares.size() && !(shares[k] <= TimeGateTolerance)))
                o.gates.failures.push_back(describeCover(c, t) + ": no value, and the inversions would fit it at " +
                                           "a bound of " + fmt(k < shares.size() ? shares[k] : 0.0));
            else
                ++o.widened;
            continue;
        }
        tally(o.gates, v[k], want, describeCover(c, t));
    }
    return o;
}

} // namespace

TEST(TimeGateRule, SmallCoincidentLoopsUnderConductiveCoversAreWithinOnePercentOrWithoutAValue)
{
    // The cases users met, by name. The first one's early gates are the disc's, and its late ones,
    // whose disc's points lie below what their own bounds stand behind, are "*" where the inversions
    // fit those points' flux (true to 0.05 %), not the loop's own value.
    std::vector<CoverCase> cases = {
        {1, {100, 1e5}, {5}, {0, 0}, true, {0.01, 0.03162, 0.1, 0.3162, 0.5623, 1}, 0.1, 1},
        {0.5, {100, 1e5}, {10}, {0, 0}, true, {1}},
        {3, {20, 1e5}, {10}, {0, 0}, true, {0.3162, 0.5623, 1}},
        {5, {10, 1e5}, {2}, {0, 0}, true, {0.316}},
        {0.7511, {1.299, 1828}, {1.76}, {0.01682, 0}, true, {0.208, 0.5063, 1.232}},
        {0.5312, {4.916e4, 1.605e4}, {131.3}, {0.002233, 0}, false, {0.2847, 0.6242, 1.368, 3}},
    };
    const std::size_t named = cases.size();
    // Random loops and grounds: mostly conductive covers on resistive basements, some with a third
    // layer beneath, some half-spaces and resistive covers on conductors; step-off, pulses and
    // pulses with ramps.
    Draw draw(85);
    const std::vector<double> gates = logGates(1e-3, 3, 10);
    for (int i = 0; i < 48; ++i) {
        CoverCase c;
        c.A = draw.LogUniform(0.3, 10);
        const double kind = draw.Uniform();
        if (kind < 0.7) {
            c.rho = {draw.LogUniform(1, 300), draw.LogUniform(1e3, 1e5)};
            c.h = {draw.LogUniform(0.5, 50)};
            if (kind < 0.15) {
                c.rho.push_back(draw.LogUniform(1, 1e5));
                c.h.push_back(draw.LogUniform(5, 200));
            }
        } else if (kind < 0.85) {
            c.rho = {draw.LogUniform(1e2, 1e5)};
        } else {
            c.rho = {draw.LogUniform(1e3, 1e5), draw.LogUniform(1, 300)};
            c.h = {draw.LogUniform(1, 100)};
        }
        c.bField = draw.Uniform() < 0.5;
        const double wave = draw.Uniform();
        c.wave = wave < 0.4 ? RuleWave{0, 0}
                            : RuleWave{draw.LogUniform(1e-3, 0.03), wave < 0.7 ? 0.0 : draw.LogUniform(1e-6, 1e-3)};
        c.gates = gates;
        cases.push_back(c);
    }
    // Thin covers (0.75 to 6.7 m) on basements of 1.6e4 to 6.6e4 ohm-m: their late values lie below
    // 1e-10 of their terms' magnitudes, where only the terms' rounding (TransformRoundingError) keeps
    // them out; taken as exact, 24 of them were 1 to 14 % off.
    cases.insert(cases.end(), {
                                  {0.74, {11, 6.3e4}, {6.7}, {0, 0}, false, gates},
                                  {0.4, {228, 5.6e4}, {0.79}, {0, 0}, false, gates},
                                  {0.53, {8.6, 1.6e4}, {2.7}, {0, 0}, false, gates},
                                  {0.41, {241, 5.9e4}, {1.59}, {1.95e-3, 0}, false, gates},
                                  {0.38, {247, 3.7e4}, {1.76}, {7.5e-3, 3.1e-4}, false, gates},
                                  {1.04, {41, 5.7e4}, {0.75}, {0.029, 7.3e-4}, false, gates},
                                  {0.31, {3.5, 6.6e4}, {0.78}, {0, 0}, true, gates},
                              });
    const auto outcomes = RunCases<CoverCase, CoverOutcome>(cases, runCover);
    std::vector<SpanOutcome> all;
    int widened = 0, namedWritten = 0;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        all.push_back(outcomes[i].gates);
        widened += outcomes[i].widened;
        if (i < named)
            namedWritten += outcomes[i].gates.written;
    }
    const SpanOutcome sum = addUp(all);
    std::printf("%d values within 1 %% (%d of the named cases), %d gates without a value (each widened by the "
                "inversions), %d where the reference is not good to 0.2 %%\n",
                sum.written, namedWritten, sum.missing, sum.unchecked);
    EXPECT_EQ(widened, sum.missing);
    // The disc gives most of the random gates (without it, 101 of them have a value).
    EXPECT_GE(sum.written - namedWritten, 300);
    // Unchecked: 12 late values of random loops under covers of 1 to 25 ohm-m, 2 to 15 m thick,
    // ten of them behind pulses, where the reference's own error estimate (its Talbot sums on 16
    // and 20 nodes and their rounding) exceeds 0.2 %; the engine writes each within 0.03 % of it.
    // More would be values written that the reference cannot judge (without the terms' rounding
    // share, 40).
    EXPECT_LE(sum.unchecked, 12);
}

// The ordinary survey: central and coincident loops of 20 to 1000 m over grounds of 1 to 1e4
// ohm-m, dB/dt and B, after a step-off and behind pulses, gates from 1e-5 to 0.1 s. Every gate has
// a value, within 1 % of the layered reference: what keeps the small loops' late values true
// must take none of these.
TEST(TimeGateRule, OrdinarySurveysHaveEveryGateWithinOnePercent)
{
    Draw draw(20);
    std::vector<CoverCase> cases;
    const std::vector<double> gates = logGates(1e-5, 0.1, 12);
    std::vector<RuleLoop> loops;
    for (int i = 0; i < 64; ++i) {
        CoverCase c;
        loops.push_back(i % 2 ? SpanCoincident : SpanCentral);
        c.A = draw.LogUniform(20, 1000);
        const std::size_t layers = 1 + draw.Below(3);
        for (std::size_t l = 0; l < layers; ++l) {
            c.rho.push_back(draw.LogUniform(1, 1e4));
            if (l + 1 < layers)
                c.h.push_back(draw.LogUniform(2, 200));
        }
        c.bField = draw.Uniform() < 0.5;
        c.wave = draw.Uniform() < 0.5 ? RuleWave{0, 0} : RuleWave{draw.LogUniform(0.005, 0.05), 0};
        c.gates = gates;
        cases.push_back(c);
    }
    std::vector<std::size_t> index(cases.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    const auto outcomes = RunCases<std::size_t, SpanOutcome>(index, [&](std::size_t i) {
        const CoverCase &c = cases[i];
        const SpanCase span{loops[i], c.A, c.rho, c.h, c.bField};
        SpanOutcome o;
        const std::unique_ptr<lr::StepOff> ref = qelt::test::looptable::TableReference(
            {span.loop.type, span.loop.name}, c.A, c.rho, c.h, gates, {c.wave.pulse, c.wave.ramp});
        const arofdoubleM v = engineValues(span.loop, c.A, c.rho, c.h, gates, c.wave, c.bField);
        for (std::size_t k = 0; k < gates.size(); ++k) {
            const std::string what = describeList({span, c.wave, {}}, gates[k]);
            if (v[k] == NoValue) {
                ++o.missing;
                o.failures.push_back(what + ": no value");
                continue;
            }
            tally(o, v[k],
                  lr::GateValue(*ref, {c.wave.pulse, c.wave.ramp}, c.bField ? lr::Data::B : lr::Data::DBdt, gates[k]),
                  what);
        }
        return o;
    });
    const SpanOutcome sum = addUp(outcomes);
    std::printf("%d values within 1 %%, %d gates without a value, %d where the reference is not good to 0.2 %%\n",
                sum.written, sum.missing, sum.unchecked);
    EXPECT_LE(sum.unchecked, static_cast<int>(cases.size() * gates.size() / 20));
}

namespace
{

// A loop, its ground and waveform, and its list of gates evenly spaced in log time.
struct LateList {
    RuleLoop loop;
    double A;
    arofdoubleM rho, h;
    bool bField;
    RuleWave wave;
    double first, last;
    int gates;
};

} // namespace

namespace
{

// The lists of late gates the two tests below ask: random central and coincident loops of 0.3 to
// 1000 m over one to three layers of 1 to 1e5 ohm-m, dB/dt and B, step-off, pulses and ramps, lists
// from 1e-6 to 1e-3 s ending anywhere from ten times their first gate to 3 s, so that the loop is
// as often large as small against the diffusion length at its latest gate; then ordinary surveys'
// soundings whose gates lie far below their terms, and late B gates that the kernels above the top
// move most.
struct LateLists {
    std::vector<ListCase> cases;
    std::vector<std::vector<double>> lists;
    std::vector<std::size_t> order; // every case's index, as RunCases takes them
};
LateLists lateLists()
{
    Draw draw(99);
    std::vector<ListCase> cases;
    std::vector<std::vector<double>> lists;
    for (int i = 0; i < 2000; ++i) {
        ListCase c;
        c.span.loop = i % 2 ? SpanCoincident : SpanCentral;
        c.span.A = draw.LogUniform(0.3, 1000);
        const std::size_t layers = 1 + draw.Below(3);
        for (std::size_t l = 0; l < layers; ++l) {
            c.span.rho.push_back(draw.LogUniform(1, 1e5));
            if (l + 1 < layers)
                c.span.h.push_back(draw.LogUniform(0.5, 200));
        }
        c.span.bField = draw.Uniform() < 0.5;
        const double kind = draw.Uniform();
        c.wave = kind < 0.5 ? RuleWave{0, 0}
                            : RuleWave{draw.LogUniform(1e-4, 0.03), kind < 0.75 ? 0.0 : draw.LogUniform(1e-7, 1e-5)};
        c.wave.ramp = std::min(c.wave.ramp, c.wave.pulse / 2);
        const double first = draw.LogUniform(1e-6, 1e-3);
        const double last = draw.LogUniform(10 * first, 3);
        lists.push_back(logGates(first, last, 4 + static_cast<int>(draw.Below(9))));
        cases.push_back(c);
    }
    // Ordinary surveys whose soundings have gates far below their terms (dB/dt, gates evenly spaced
    // in log time; for B the 160.7 m loop).
    const LateList fixed[] = {
        {SpanCoincident, 160.7, {2.789, 455.3}, {6.723}, true, {0.005492, 0}, 1.006e-6, 0.03171, 10},
        {SpanCentral, 771.9, {7.531, 4.578, 156.8}, {100.9, 116.9}, false, {0.004917, 0}, 2.116e-6, 1.665, 12},
        {SpanCentral, 297.8, {1.04, 619.9}, {3.994}, false, {0.004797, 0}, 2.826e-5, 0.03925, 14},
        {SpanCoincident, 55.89, {1.491, 1.432, 1.904}, {17.64, 34.65}, false, {2.249e-4, 0}, 9.328e-5, 1.528, 8},
        {SpanCoincident, 122.3, {7.598, 845.7, 1.126e4}, {0.97, 1.709}, false, {1.916e-4, 2.67e-7}, 1.096e-5,
         1.668e-3, 12},
        {SpanCoincident, 18.27, {1.882, 28.89}, {3.009}, false, {4.423e-4, 3.31e-6}, 6.096e-6, 0.0105, 7},
    };
    // Late B gates that the kernels above the own top move by 1e-6 or more; the first six by 1.2e-5
    // to 1.7e-4, the last two still by 6.1e-6 and 3e-5 where only gates below 1e-7 of their terms
    // take those kernels.
    const LateList moved[] = {
        {SpanCentral, 33.68, {6.036, 6.007e4}, {29.9}, true, {0, 0}, 2.235e-6, 2.887, 6},
        {SpanCoincident, 26.58, {1.014, 719.2, 6.947e4}, {2.32, 2.373}, true, {0, 0}, 5.832e-5, 0.9477, 8},
        {SpanCoincident, 12.86, {53.56, 6080, 7.649e4}, {9.858, 8.454}, true, {0, 0}, 5.446e-6, 1.568, 10},
        {SpanCentral, 12.09, {1.99, 4486, 4.345e4}, {1.776, 27.32}, true, {0, 0}, 1.732e-6, 0.4616, 9},
        {SpanCoincident, 23.04, {62.78, 4.067e4}, {4.594}, true, {0, 0}, 1.547e-6, 1.282, 10},
        {SpanCoincident, 23.49, {6.305, 3.733e4, 5.428e4}, {26.18, 1.591}, true, {0, 0}, 4.647e-5, 0.8315, 9},
        {SpanCoincident, 54.37, {15.47, 9311}, {0.9932}, true, {0, 0}, 8.934e-6, 2.043, 10},
        {SpanCentral, 171.1, {235.2, 451.2, 3.42e4}, {23.58, 2.289}, true, {0, 0}, 6.929e-6, 2.2, 11},
    };
    for (const auto &table : {std::span<const LateList>(fixed), std::span<const LateList>(moved)})
        for (const LateList &f : table) {
            ListCase c;
            c.span = {f.loop, f.A, f.rho, f.h, f.bField};
            c.wave = f.wave;
            cases.push_back(c);
            lists.push_back(logGates(f.first, f.last, f.gates - 1));
        }
    std::vector<std::size_t> order(cases.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    return {std::move(cases), std::move(lists), std::move(order)};
}

} // namespace

// A sounding whose gates all start at 1e-6 s or later ends its wavenumber window at its first
// gate's top, and adds the kernels above it where some gate lies far below its terms
// (WindowOwnTopFrom, WindowOwnTopShare): its gates, as qelt-synth writes them and as the inversions
// fit them, are those the same list gives beside a gate at 1e-8 s, which takes the grid's top at
// once. Without the kernels above the top a late B gate followed the gates asked by up to 6.4e-5
// (a 108 m coincident loop over three layers at 1 s). The lists are lateLists'.
TEST(TimeGateRule, ASoundingOfLateGatesGivesTheValuesItGivesBesideAnEarlyGate)
{
    const auto [cases, lists, order] = lateLists();
    const auto outcomes = RunCases<std::size_t, ListOutcome>(order, [&](std::size_t i) {
        ListOutcome o;
        const ListCase &c = cases[i];
        const SpanCase &s = c.span;
        const std::vector<double> &late = lists[i];
        std::vector<double> beside = late;
        beside.insert(beside.begin(), 1e-8);
        // The inversions' forward where qelt-synth writes a value.
        const arofdoubleM written = engineValues(s.loop, s.A, s.rho, s.h, late, c.wave, s.bField);
        for (const AskedBy by : {AskedBy::QeltSynth, AskedBy::Inversions}) {
            const bool mark = by == AskedBy::QeltSynth;
            const arofdoubleM b = engineValues(s.loop, s.A, s.rho, s.h, beside, c.wave, s.bField, mark, by);
            // As the engine decides, and with every sounding taking its own top first, so that what
            // its own top, the bound and the kernels above it give is tried on every case.
            for (const double loopShare : {-1.0, 0.0}) {
                TopsTaken tops{loopShare};
                const arofdoubleM a =
                    engineValues(s.loop, s.A, s.rho, s.h, late, c.wave, s.bField, mark, by, nullptr, &tops);
                for (std::size_t k = 0; k < late.size(); ++k) {
                    const double x = a[k], y = b[k + 1];
                    if (!mark && written[k] == NoValue)
                        continue;
                    ++o.compared;
                    if (x != NoValue && y != NoValue)
                        o.largest = std::max(o.largest, std::fabs(x / y - 1));
                    if ((x == NoValue) != (y == NoValue) || (x != NoValue && !(std::fabs(x / y - 1) <= 1e-6)))
                        o.gates.failures.push_back(
                            describeList(c, late[k]) + (mark ? "" : ", the inversions' forward") +
                            (loopShare == 0 ? ", own top first" : "") + ": " +
                            (x == NoValue ? std::string("*") : fmt(x)) + " alone against " +
                            (y == NoValue ? std::string("*") : fmt(y)) + " beside a gate at 1e-8 s");
                }
            }
        }
        return o;
    });
    int compared = 0;
    double largest = 0;
    std::vector<SpanOutcome> all;
    for (const ListOutcome &o : outcomes) {
        all.push_back(o.gates);
        compared += o.compared;
        largest = std::max(largest, o.largest);
    }
    addUp(all);
    std::printf("%d gates compared, largest relative difference %.3g\n", compared, largest);
    EXPECT_GE(compared, 2000 * 8 * 3);
}

// A sounding keeps its own top only where the part above it moves no gate by more than 1e-7 of its
// value (KernelWorkspace::AboveTopTolerance): each of lateLists' soundings, as qelt-synth and as the
// inversions ask it, as the engine decides and with its own top first, gives the values (and "*")
// it gives where every sounding with a gate far below its terms takes that part. That part moves
// some of these gates by far more (left out everywhere, by up to 1.7e-4).
TEST(TimeGateRule, ASoundingKeepsItsOwnTopOnlyWhereThePartAboveMovesNoGateByMoreThanItsTolerance)
{
    const auto [cases, lists, order] = lateLists();
    struct Outcome {
        std::vector<std::string> failures;
        double kept = 0.0, leftOut = 0.0; // the largest differences: as decided, the part never taken
        int compared = 0;
    };
    const auto outcomes = RunCases<std::size_t, Outcome>(order, [&](std::size_t i) {
        Outcome o;
        const ListCase &c = cases[i];
        const SpanCase &s = c.span;
        const std::vector<double> &late = lists[i];
        // The inversions' forward where qelt-synth writes a value.
        const arofdoubleM written = engineValues(s.loop, s.A, s.rho, s.h, late, c.wave, s.bField);
        for (const AskedBy by : {AskedBy::QeltSynth, AskedBy::Inversions})
            for (const double loopShare : {-1.0, 0.0}) {
                const bool mark = by == AskedBy::QeltSynth;
                auto values = [&](double tolerance) {
                    TopsTaken tops{loopShare};
                    tops.tolerance = tolerance;
                    return engineValues(s.loop, s.A, s.rho, s.h, late, c.wave, s.bField, mark, by, nullptr,
                                        &tops);
                };
                TopsTaken shares{loopShare};
                const arofdoubleM decided = values(-1),
                                  never = values(std::numeric_limits<double>::infinity());
                shares.tolerance = 0;
                const arofdoubleM taken =
                    engineValues(s.loop, s.A, s.rho, s.h, late, c.wave, s.bField, mark, by, nullptr, &shares);
                for (std::size_t k = 0; k < late.size(); ++k) {
                    const double x = decided[k], y = taken[k];
                    if (!mark && written[k] == NoValue)
                        continue;
                    if (y != NoValue && never[k] != NoValue)
                        o.leftOut = std::max(o.leftOut, std::fabs(never[k] / y - 1));
                    ++o.compared;
                    // Beyond ten roundings of the gate's terms, which adding any part moves.
                    const double rounding = 1e-15 / shares.share[k];
                    if (x != NoValue && y != NoValue)
                        o.kept = std::max(o.kept, std::fabs(x / y - 1) - rounding);
                    if ((x == NoValue) != (y == NoValue) ||
                        (x != NoValue && !(std::fabs(x / y - 1) <= 1e-7 + rounding)))
                        o.failures.push_back(
                            describeList(c, late[k]) + (mark ? "" : ", the inversions' forward") +
                            (loopShare == 0 ? ", own top first" : "") + ": " +
                            (x == NoValue ? std::string("*") : fmt(x)) + " against " +
                            (y == NoValue ? std::string("*") : fmt(y)) +
                            " with the part above (the gate at " + fmt(shares.share[k]) + " of its terms)");
                }
            }
        return o;
    });
    int compared = 0;
    double kept = 0.0, leftOut = 0.0;
    std::size_t failed = 0;
    for (const Outcome &o : outcomes) {
        compared += o.compared;
        kept = std::max(kept, o.kept);
        leftOut = std::max(leftOut, o.leftOut);
        for (const std::string &f : o.failures)
            if (++failed <= 20)
                ADD_FAILURE() << f;
    }
    std::printf(
        "%d gates: as decided within %.3g (beyond the terms' rounding) of the part above taken; that part "
        "moves them by up to %.3g\n",
        compared, kept, leftOut);
    EXPECT_EQ(failed, 0u);
    EXPECT_GT(leftOut, 1e-5);
}

// Which top a sounding takes, as qelt-synth and the inversions ask it: the ordinary lines end their
// window at their first gate's top and need nothing above it; a loop small against the diffusion
// length at its latest gate takes the grid's top at once (KernelWorkspace::OwnTopLoopShare), in one
// range of kernels where the own top and the part above it would take two; of the others whose
// gates lie far below their terms (WindowOwnTopShare), those whose bound on what the part above
// adds stays within AboveTopTolerance keep their own top, and the rest take that part too. The time
// this decides is in docs/benchmarks.md; the values are the same either way (the test above).
TEST(TimeGateRule, EachSoundingTakesTheWindowTopItsGatesNeedInTheFewestRanges)
{
    struct Case {
        const char *name;
        LateList list;
        // The windows ended at the own top, those extended above it, and the gates far below their
        // terms whose bound on the part above was formed (the bound stops at the first that fails).
        std::uint64_t own, above, bounded;
        double loopShare = -1; // as TopsTaken takes it
    };
    const Case cases[] = {
        {"20 m coincident line of Born's benchmark",
         {SpanCoincident, 20, {300, 1e4}, {10}, false, {0, 0}, 1e-6, 1e-2, 21},
         0,
         0,
         0},
        {"50 m coincident line",
         {SpanCoincident, 50, {80, 20, 300}, {25, 30}, false, {0, 0}, 1e-5, 1e-2, 13},
         1,
         0,
         0},
        {"50 m central line",
         {SpanCentral, 50, {80, 20, 300}, {25, 30}, false, {0, 0}, 1e-5, 1e-2, 13},
         1,
         0,
         0},
        {"100 m central loop, B behind a pulse",
         {SpanCentral, 100, {100, 10, 300}, {30, 40}, true, {0.02, 0}, 1e-5, 1e-2, 20},
         1,
         0,
         0},
        // Its latest gate lies at 9.3e-6 of its terms; the bound on the part above is 1.1e-9 of it.
        {"160.7 m coincident loop, B behind a pulse",
         {SpanCoincident, 160.7, {2.789, 455.3}, {6.723}, true, {0.005492, 0}, 1.006e-6, 0.03171, 10},
         1,
         0,
         1},
        // The loop's sounding and its disc's points' (the disc stands in at its late gates); the
        // bound on the part above is at most 1.2e-8 of a gate.
        {"122.3 m coincident loop behind a ramped pulse",
         {SpanCoincident,
          122.3,
          {7.598, 845.7, 1.126e4},
          {0.97, 1.709},
          false,
          {1.916e-4, 2.67e-7},
          1.096e-5,
          1.668e-3,
          12},
         2,
         0,
         18},
        {"54.37 m coincident loop, B to 2 s",
         {SpanCoincident, 54.37, {15.47, 9311}, {0.9932}, true, {0, 0}, 8.934e-6, 2.043, 10},
         0,
         0,
         0},
        // A loop small against the diffusion length at its latest gate, asked to take its own top
        // first: without the part above it, its gate at 2.9 s moves by 1.7e-4.
        {"33.68 m central loop, B to 2.9 s, its own top first",
         {SpanCentral, 33.68, {6.036, 6.007e4}, {29.9}, true, {0, 0}, 2.235e-6, 2.887, 6},
         1,
         1,
         1,
         0.0},
    };
    for (const Case &c : cases)
        for (const AskedBy by : {AskedBy::QeltSynth, AskedBy::Inversions}) {
            TopsTaken tops{c.loopShare};
            const LateList &l = c.list;
            engineValues(l.loop, l.A, l.rho, l.h, logGates(l.first, l.last, l.gates - 1), l.wave, l.bField, true, by,
                         nullptr, &tops);
            EXPECT_EQ(tops.own, c.own) << c.name << (by == AskedBy::Inversions ? ", the inversions" : "");
            EXPECT_EQ(tops.above, c.above) << c.name << (by == AskedBy::Inversions ? ", the inversions" : "");
            EXPECT_EQ(tops.bounded, c.bounded)
                << c.name << (by == AskedBy::Inversions ? ", the inversions" : "");
        }
}

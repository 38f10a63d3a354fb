// The rule that gives a time-domain gate no value (TimeGateHasValue), held against the closed
// forms of half-spaces (common/LoopReference.h): the error of a gate's value measured against the
// sizes of its switch-off and switch-on, which the rule's TimeGateGroupError bounds (inside the loop,
// and outside it where the value cancels), and that every gate the engine gives a value is within
// 1 % while every gate it gives none cancels (or cannot be computed at all). The coincident loop's
// late floor is held apart (LoopResponseTable).
#include "common/LoopReference.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"
#include "numerics/TimeGateTerms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace em1d;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;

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

// The engine's values as qelt-synth computes them (NoValue where a gate has none), per ampere.
arofdoubleM engineValues(const RuleLoop &c, double A, double rho, const std::vector<double> &gates,
                         const RuleWave &w, bool bField)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    engine.ActiveProfile.Channels = gates;
    engine.ActiveProfile.PulseTimes.assign(gates.size(), w.pulse);
    SurveyWaveform wave;
    wave.PulseTime = w.pulse;
    wave.RampTime = w.ramp;
    wave.BField = bField;
    const StationGeometry geometry = SurveyStationGeometry(c.type, A, A / 2, c.y * A, c.x * A, 0);
    StationData st = MakeSurveyStation(geometry, true, gates.size(), {rho}, {}, wave, c.x * A);
    ForwardStation(engine, st);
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

    int written = 0, cancelled = 0, uncomputed = 0;
    double worstError = 0, worstOutside = 0, worstElsewhere = 0, worstRatio = 0;
    for (int b = 0; b < 2; ++b)
        for (const RuleLoop &c : loops)
            for (double A : sizes)
                for (double rho : grounds)
                    for (const RuleWave &w : waves) {
                        const lr::HalfspaceLoop ref(rho, lr::Loop::Circle(A / 2),
                                                    lr::Receiver::At(c.x * A, c.y * A));
                        // Outside the loop the rule takes the larger error; the share below which a
                        // value cancels past what it allows, with room for the groups' own error.
                        const double fromCentre = std::hypot(c.x, c.y) * A;
                        const bool outside = fromCentre > A / 2;
                        const double groupError = outside ? TimeGateGroupErrorOutside : TimeGateGroupError;
                        const double cancels = groupError / TimeGateTolerance * 1.05;
                        const arofdoubleM v = engineValues(c, A, rho, gates, w, b);
                        for (std::size_t k = 0; k < gates.size(); ++k) {
                            const double t = gates[k];
                            SCOPED_TRACE(std::string(b ? "B, " : "dB/dt, ") + c.name + ", A " +
                                         std::to_string(A) + " m over " + std::to_string(rho) +
                                         " ohm-m, pulse " + std::to_string(w.pulse) + " ramp " +
                                         std::to_string(w.ramp) + ", t " + std::to_string(t));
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
                                // Cancelled, or a B value inside the ramp whose floor piece is uncertain.
                                const bool floor = b && t <= w.ramp;
                                EXPECT_TRUE(floor || std::fabs(want) < cancels * sizes)
                                    << "share " << std::fabs(want) / sizes;
                                ++cancelled;
                                continue;
                            }
                            ++written;
                            const double error = std::fabs(v[k] - want) / sizes;
                            worstRatio = std::max(worstRatio, std::fabs(v[k] / want - 1));
                            EXPECT_NEAR(v[k] / want, 1.0, TimeGateTolerance);
                            // The bound the rule takes, measured here behind the ramp, where no floor
                            // piece adds its own, and off the plateau of a loop, or a receiver's distance
                            // from its wire, large against the diffusion length (the reference table's
                            // subject): there the 1 % above holds on its own.
                            const double plateau =
                                (outside ? fromCentre - A / 2 : A / 2) / std::sqrt(2 * t * rho / lr::Mu0);
                            if (t > w.ramp && plateau < 10 && !outside) {
                                worstError = std::max(worstError, error);
                                EXPECT_LE(error, groupError);
                            } else if (t > w.ramp && plateau < 10) {
                                // Outside the loop the bound holds where the value cancels; where it
                                // does not, the groups' error reaches 4.6e-3, within 1 % of the value.
                                worstOutside = std::max(worstOutside, error);
                                EXPECT_LE(error, std::fabs(want) / sizes < 0.5 ? groupError : 0.005);
                            } else
                                worstElsewhere = std::max(worstElsewhere, error);
                        }
                    }
    std::printf(
        "%d gates written, worst %.2e of their value; of their groups' sizes %.2e inside the loop, %.2e "
        "outside it, %.2e inside the ramp or on the plateau; %d cancelled, %d that no model gives\n",
        written, worstRatio, worstError, worstOutside, worstElsewhere, cancelled, uncomputed);
    // Every case of the sweep is compared: the rule may not pass by giving gates no value.
    EXPECT_GT(written, 3000);
    EXPECT_LT(cancelled, 450);
}

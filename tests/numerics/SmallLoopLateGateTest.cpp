// Small loops' late gates, to 100 s: the values written against the late-time closed form of a
// half-space (at any height far below the diffusion length) and the layered reference
// (common/LoopReference.h) on layered grounds, and the loop weights' low-wavenumber form against
// the loop's own kernel.
#include "EM1dTestSupport.h"
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/FilterDesignCore.h"
#include "numerics/LoopWeights.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace em1d;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;

namespace
{

struct LateCase {
    SurveyType type;
    double A;           // the loop's diameter, m
    arofdoubleM rho, h; // the ground
    double height;      // the loop's and receiver's, m
    bool bField;
    double pulse, ramp;
};

std::string describe(const LateCase &c, double t)
{
    std::string s = c.type == SurveyType::CoincidentLoops ? "coincident " : "central ";
    char text[200];
    std::snprintf(text, sizeof text, "%g m at %g m over", c.A, c.height);
    s += text;
    for (std::size_t l = 0; l < c.rho.size(); ++l) {
        std::snprintf(text, sizeof text, " %g%s", c.rho[l], l < c.h.size() ? ":" : "");
        s += text;
        if (l < c.h.size()) {
            std::snprintf(text, sizeof text, "%g,", c.h[l]);
            s += text;
        }
    }
    std::snprintf(text, sizeof text, ", %s, pulse %g, ramp %g, at %g s", c.bField ? "B" : "dB/dt", c.pulse,
                  c.ramp, t);
    return s + text;
}

// The values as qelt-synth writes them, per ampere (NoValue where a gate has none).
arofdoubleM engineValues(const LateCase &c, const std::vector<double> &gates)
{
    Engine engine;
    const SurveyWaveform wave{c.pulse, c.ramp, c.bField};
    const StationData st =
        em1dtest::ForwardAsQeltSynth(engine, c.type, c.A, c.height, c.rho, c.h, wave, gates);
    arofdoubleM v = st.Computed[1][0];
    for (double &x : v)
        if (x != NoValue)
            x /= 1e6;
    return v;
}

// The late-time B of a unit step-off over a half-space: mu0^(5/2) sigma^(3/2) a^2 / (30 sqrt(pi)
// t^(3/2)) at a central loop's centre (a the radius), pi a^2 times that through the coincident loop,
// and the decay -dB/dt = 1.5 B / t. Good to 1e-3 where mu0 sigma a^2 / t < 1e-4; a height h moves
// it by about h over the diffusion length, kept below 1e-4 here.
double lateStepOff(const LateCase &c, double t, bool decay)
{
    const double a = c.A / 2, sigma = 1.0 / c.rho[0];
    double b = std::pow(lr::Mu0, 2.5) * std::pow(sigma, 1.5) * a * a / (30.0 * lr::SqrtPi * std::pow(t, 1.5));
    if (decay)
        b *= 1.5 / t;
    return c.type == SurveyType::CoincidentLoops ? lr::Pi * a * a * b : b;
}
bool lateFormHolds(const LateCase &c, double t)
{
    const double a = c.A / 2, sigma = 1.0 / c.rho[0];
    const double length = std::sqrt(2.0 * t / (lr::Mu0 * sigma));
    return c.rho.size() == 1 && c.ramp == 0.0 && lr::Mu0 * sigma * a * a / t < 1e-4 &&
           c.height <= 1e-4 * length;
}

struct Tally {
    int written = 0, missing = 0, unchecked = 0;
    std::vector<std::string> failures;
};

Tally runCase(const LateCase &c, const std::vector<double> &gates)
{
    Tally o;
    const arofdoubleM v = engineValues(c, gates);
    std::unique_ptr<lr::StepOff> ref;
    if (c.height == 0.0)
        ref = qelt::test::looptable::TableReference({c.type, "loop"}, c.A, c.rho, c.h, gates,
                                                    {c.pulse, c.ramp});
    for (std::size_t k = 0; k < gates.size(); ++k) {
        const double t = gates[k];
        if (v[k] == NoValue) {
            ++o.missing;
            continue;
        }
        double want = lr::NaN;
        if (lateFormHolds(c, t)) {
            // A pulse of length P: the step-off at t less the one at t + P.
            want = lateStepOff(c, t, !c.bField);
            if (c.pulse > 0.0)
                want -= lateStepOff(c, t + c.pulse, !c.bField);
        } else if (ref) {
            const lr::Value r =
                lr::GateValue(*ref, {c.pulse, c.ramp}, c.bField ? lr::Data::B : lr::Data::DBdt, t);
            if (r.Within(0.002))
                want = r.V;
        }
        if (!std::isfinite(want)) {
            ++o.unchecked;
            continue;
        }
        ++o.written;
        if (!(std::fabs(v[k] / want - 1.0) <= TimeGateTolerance))
            o.failures.push_back(describe(c, t) + ": engine/reference " + std::to_string(v[k] / want));
    }
    return o;
}

} // namespace

// Central and coincident loops of 0.1 to 3 m over half-spaces of 1e2 to 1e5 ohm-m and a conductive
// cover or a resistive one over a basement, on the ground and 10 and 100 m above it, B and dB/dt,
// after a step-off and a 10 ms pulse (and a ramp on the ground), gates from 1 ms to 100 s: every
// value written is within 1 % of the closed form or the reference. Without the low-wavenumber form
// of the loop weights a 0.1 m loop's B over 1e5 ohm-m was 16 times off at 100 s and a coincident
// loop's dB/dt of the wrong sign, 1e8 to 4e9 times too large.
TEST(SmallLoopLateGates, EveryValueWrittenIsWithinOnePercentOfTheClosedFormOrTheReference)
{
    std::vector<LateCase> cases;
    const std::vector<std::pair<arofdoubleM, arofdoubleM>> grounds = {
        {{1e2}, {}}, {{1e3}, {}}, {{1e4}, {}}, {{1e5}, {}}, {{30, 1e4}, {5}}, {{1e5, 300}, {20}}};
    for (SurveyType type : {SurveyType::CentralLoop, SurveyType::CoincidentLoops})
        for (double A : {0.1, 0.3, 1.0, 3.0})
            for (const auto &[rho, h] : grounds)
                for (double height : {0.0, 10.0, 100.0})
                    for (bool b : {true, false})
                        for (int wave = 0; wave < 3; ++wave) {
                            // The coincident loop has no field of its own inside a ramp, nor a
                            // height: its receiver is its wire.
                            if (type == SurveyType::CoincidentLoops && height > 0.0)
                                continue;
                            if (wave == 2 && height > 0.0)
                                continue;
                            const double pulse = wave == 0 ? 0.0 : 0.01, ramp = wave == 2 ? 1e-4 : 0.0;
                            cases.push_back({type, A, rho, h, height, b, pulse, ramp});
                        }
    const std::vector<double> gates = lr::LogSpaced(1e-3, 100, 10);
    const std::vector<Tally> outcomes = qelt::test::looptable::RunCases<LateCase, Tally>(
        cases, [&](const LateCase &c) { return runCase(c, gates); });
    Tally sum;
    for (const Tally &o : outcomes) {
        sum.written += o.written;
        sum.missing += o.missing;
        sum.unchecked += o.unchecked;
        for (const std::string &f : o.failures)
            ADD_FAILURE() << f;
    }
    std::printf("%d values within 1 %%, %d gates without a value, %d without a reference good to 0.2 %%\n",
                sum.written, sum.missing, sum.unchecked);
    EXPECT_EQ(sum.written + sum.missing + sum.unchecked, static_cast<int>(cases.size() * gates.size()));
    EXPECT_GE(sum.written, 1000);
}

// The loop weights as the engine designs them (DesignLoopWeights) at the centre of a circle of radius
// 0.05 m and inside a 0.3 m square, on the test functions (l / s)^2 e^(1 - (l / s)^2) whose
// transforms are known in closed form: the circle's a J1(l a) weighs them to a^2 s^2 / 4
// e^(1 - (s a / 2)^2), any loop's kernel at a point inside it to A / (2 pi) s^2 e / 2 where s times
// the point's farthest distance to the wire is small. From s a = 1e-9 (a late gate's diffusion
// length over the loop's radius) up: within 1e-6. The design's own weights there were up to 1e12
// times what the kernel asks.
TEST(SmallLoopLateGates, TheLoopWeightsTransformKernelsFarBelowTheLoopsInverseSize)
{
    const int n = Engine().Settings.TimeDomainAbscissaCount;
    const arofdoubleM grid = filterdesign::LogGrid(n, WavenumberFirst, TimeDomainWavenumberLast);
    const double a = 0.05, side = 0.3;
    LoopOutline circle, square;
    circle.Radius = a;
    square.Vertices = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
    for (bool isCircle : {true, false}) {
        arofdoubleM w;
        double staticField = 0.0;
        const complex point = isCircle ? complex{} : complex{0.2, 0.1};
        DesignLoopWeights(n, WavenumberFirst, TimeDomainWavenumberLast, isCircle ? circle : square, point,
                          false, w, staticField);
        ASSERT_EQ(w.size(), grid.size());
        const double reach = isCircle ? a : std::hypot(0.2, 0.2);
        for (double sr = 1e-9; sr <= (isCircle ? 1.0 : 1e-4); sr *= 10.0) {
            const double s = sr / reach;
            double sum = 0.0;
            for (std::size_t j = 0; j < grid.size(); ++j) {
                const double u = grid[j] / s;
                sum += w[j] * u * u * std::exp(1.0 - u * u);
            }
            const double want = isCircle ? a * a * s * s / 4.0 * std::exp(1.0 - sr * sr / 4.0)
                                         : side * side / (2.0 * lr::Pi) * s * s * std::exp(1.0) / 2.0;
            EXPECT_NEAR(sum / want, 1.0, 1e-6)
                << (isCircle ? "circle" : "square") << ", s times reach " << sr;
        }
    }
}

// The low end of a sounding's wavenumber window: below its begin r_TE is taken as -1, and the
// sounding reaches lower where a bound on what that part adds moves some gate by more than
// KernelWorkspace::BelowBeginTolerance of its value (LowestBeginTheGatesNeed). Loops high above the
// ground take their value from low wavenumbers (their kernels carry e^(-lambda (h_s + h_r))).
#include "EM1dTestSupport.h"
#include "common/LoopTable.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dFrequencyTrim.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dLowEndBound.h"
#include "numerics/EM1dRelaxationBound.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace em1d;
using qelt::SurveyType;

namespace windowlowend
{

struct LowCase {
    SurveyType type;
    double A, height;
    arofdoubleM rho, h;
    bool bField;
    double pulse, ramp;
    std::vector<double> gates;
};

std::string describe(const LowCase &c)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s %.6g m at %.6g m, %s, pulse %g, ramp %g, over",
                  c.type == SurveyType::CoincidentLoops ? "coincident" : "central", c.A, c.height,
                  c.bField ? "B" : "dB/dt", c.pulse, c.ramp);
    std::string s = text;
    for (std::size_t l = 0; l < c.rho.size(); ++l) {
        std::snprintf(text, sizeof text, " %.6g", c.rho[l]);
        s += text;
        if (l < c.h.size()) {
            std::snprintf(text, sizeof text, ":%.6g,", c.h[l]);
            s += text;
        }
    }
    return s;
}

// What a run of the engine gives: the values (NoValue where a gate has none, per ampere), each
// value's share of its terms' magnitudes, and whether the sounding reached below its begin.
struct SoundingRun {
    arofdoubleM values, share;
    std::uint64_t below = 0, above = 0;
};

// As qelt-synth computes the gates (tolerance: KernelWorkspace::BelowBeginTolerance, negative for
// the engine's own).
SoundingRun run(const LowCase &c, const std::vector<double> &gates, double tolerance = -1)
{
    Engine engine;
    if (tolerance >= 0)
        Workspace(engine).BelowBeginTolerance = tolerance;
    const SurveyWaveform wave{c.pulse, c.ramp, c.bField};
    const StationData st =
        em1dtest::ForwardAsQeltSynth(engine, c.type, c.A, c.height, c.rho, c.h, wave, gates);
    SoundingRun r;
    r.values = st.Computed[1][0];
    for (double &x : r.values)
        if (x != NoValue)
            x /= 1e6;
    const ABCDMNOPrecords &rx = st.Setup.Receivers.at(0);
    r.share.assign(gates.size(), 1.0);
    for (std::size_t k = 0; k < gates.size() && k < rx.Response.size() && k < rx.TransformMagnitude.size();
         ++k)
        r.share[k] = std::fabs(rx.Response[k].re) / rx.TransformMagnitude[k];
    r.below = Workspace(engine).BelowBeginSoundings;
    r.above = Workspace(engine).AboveOwnTopSoundings;
    return r;
}

// Central loops of 2 to 15 m at 0 to 100 m over one to three layers of 0.3 to 3e4 ohm-m, B and
// dB/dt after a step-off or a pulse, one to six gates from 1 us to 10 ms.
std::vector<LowCase> randomCases(int count, unsigned seed)
{
    std::mt19937_64 draw(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(draw); };
    auto logUniform = [&](double lo, double hi) { return lo * std::pow(hi / lo, uniform(0.0, 1.0)); };
    std::vector<LowCase> cases;
    for (int i = 0; i < count; ++i) {
        LowCase c;
        c.type = SurveyType::CentralLoop;
        c.A = logUniform(2, 15);
        c.height = i % 4 == 0 ? 0.0 : uniform(0, 100);
        const std::size_t layers = 1 + draw() % 3;
        for (std::size_t l = 0; l < layers; ++l) {
            c.rho.push_back(logUniform(0.3, 3e4));
            if (l + 1 < layers)
                c.h.push_back(logUniform(1, 100));
        }
        c.bField = draw() % 2 == 0;
        c.pulse = draw() % 3 == 0 ? logUniform(1e-3, 2e-2) : 0.0;
        c.ramp = 0.0;
        const std::size_t n = 1 + draw() % 6;
        const double first = logUniform(1e-6, 1e-2);
        for (std::size_t k = 0; k < n; ++k)
            c.gates.push_back(first * std::pow(3.0, static_cast<double>(k)));
        while (!c.gates.empty() && c.gates.back() > 1e-2)
            c.gates.pop_back();
        if (!c.gates.empty())
            cases.push_back(c);
    }
    // The case it was found on: B of a 3.09 m loop at 100 m at 12.8 us, 2.6e-4 off alone.
    cases.push_back(
        {SurveyType::CentralLoop, 3.08588, 100, {2.21776, 0.635459}, {5.22445}, true, 0, 0, {1.27658e-05}});
    return cases;
}

struct Outcome {
    std::vector<std::string> failures;
    int compared = 0;
    double largest = 0.0, kept = 0.0, leftOut = 0.0;
};

void report(const std::vector<Outcome> &outcomes, Outcome &sum)
{
    std::size_t failed = 0;
    for (const Outcome &o : outcomes) {
        sum.compared += o.compared;
        sum.largest = std::max(sum.largest, o.largest);
        sum.kept = std::max(sum.kept, o.kept);
        sum.leftOut = std::max(sum.leftOut, o.leftOut);
        for (const std::string &f : o.failures)
            if (++failed <= 20)
                ADD_FAILURE() << f;
    }
    EXPECT_EQ(failed, 0u);
}

std::string shown(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return v == NoValue ? std::string("*") : std::string(text);
}

// Gates from first to last, evenly in log time.
std::vector<double> logGates(double first, double last, int n)
{
    std::vector<double> g;
    for (int k = 0; k < n; ++k)
        g.push_back(first * std::pow(last / first, k / (n - 1.0)));
    return g;
}

// The benchmarks' six lines of late gates far below their terms (one sounding each).
std::vector<LowCase> lateGateLines()
{
    return {
        {SurveyType::CentralLoop,
         297.8,
         7.73,
         {1.04, 619.9},
         {3.994},
         false,
         0.004797,
         0,
         logGates(2.826e-5, 0.03925, 14)},
        {SurveyType::CentralLoop,
         771.9,
         21.6,
         {7.531, 4.578, 156.8},
         {100.9, 116.9},
         false,
         0.004917,
         0,
         logGates(2.116e-6, 1.665, 12)},
        {SurveyType::CoincidentLoops,
         160.7,
         0,
         {2.789, 455.3},
         {6.723},
         true,
         0.005492,
         0,
         logGates(1.006e-6, 0.03171, 10)},
        {SurveyType::CoincidentLoops,
         55.89,
         0,
         {1.491, 1.432, 1.904},
         {17.64, 34.65},
         false,
         0.0002249,
         0,
         logGates(9.328e-5, 1.528, 8)},
        {SurveyType::CoincidentLoops,
         18.27,
         0,
         {1.882, 28.89},
         {3.009},
         false,
         0.0004423,
         3.31e-6,
         logGates(6.096e-6, 0.0105, 7)},
    };
}

// A 650.6 m loop whose gates' switch-off and switch-on cancel (every gate "*").
LowCase cancellingGates()
{
    return {SurveyType::CentralLoop,
            650.605,
            0,
            {0.235862},
            {},
            false,
            4.1012e-05,
            1.85795e-07,
            {6.36851e-06, 3.7936e-05, 0.000225977, 0.0013461, 0.00801849, 0.0477646, 0.284524}};
}

// Late B gates that the kernels above the own top move.
std::vector<LowCase> movedByThePartAbove()
{
    return {
        {SurveyType::CentralLoop,
         33.68,
         0,
         {6.036, 6.007e4},
         {29.9},
         true,
         0,
         0,
         logGates(2.235e-6, 2.887, 5)},
        {SurveyType::CoincidentLoops,
         26.58,
         0,
         {1.014, 719.2, 6.947e4},
         {2.32, 2.373},
         true,
         0,
         0,
         logGates(5.832e-5, 0.9477, 7)},
        {SurveyType::CentralLoop,
         171.1,
         0,
         {235.2, 451.2, 3.42e4},
         {23.58, 2.289},
         true,
         0,
         0,
         logGates(6.929e-6, 2.2, 10)},
    };
}

} // namespace windowlowend

using namespace windowlowend;

// One gate, one value: each gate of 600 random central loops of 2 to 15 m at 0 to 100 m, asked
// alone, beside a gate at 1e-8 s (which takes the grid's top) and beside one at 3 s (which takes
// its low end), has the same value to 1e-6 and the same "*". With the low end decided by the old
// factor alone, the 3.09 m loop at 100 m was 2.6e-4 off alone.
TEST(WindowLowEnd, AGateHasOneValueAloneBesideAnEarlyGateAndBesideALateOne)
{
    const std::vector<LowCase> cases = randomCases(600, 23);
    const auto outcomes = qelt::test::looptable::RunCases<LowCase, Outcome>(cases, [](const LowCase &c) {
        Outcome o;
        for (double t : c.gates) {
            const double alone = run(c, {t}).values[0];
            const double early = run(c, {1e-8, t}).values[1];
            const double late = run(c, {t, 3.0}).values[0];
            for (const auto &[other, with] :
                 {std::pair{early, "beside 1e-8 s"}, std::pair{late, "beside 3 s"}}) {
                ++o.compared;
                if (alone != NoValue && other != NoValue)
                    o.largest = std::max(o.largest, std::fabs(alone / other - 1));
                if ((alone == NoValue) != (other == NoValue) ||
                    (alone != NoValue && !(std::fabs(alone / other - 1) <= 1e-6)))
                    o.failures.push_back(describe(c) + " at " + shown(t) + " s: " + shown(alone) +
                                         " alone, " + shown(other) + " " + with);
            }
        }
        return o;
    });
    Outcome sum;
    report(outcomes, sum);
    std::printf("%d pairs compared, largest relative difference %.3g\n", sum.compared, sum.largest);
    EXPECT_GE(sum.compared, 2000);
}

// A sounding stops at its window's begin only where the part below moves no gate by more than
// 1e-7 of its value: the same random soundings as qelt-synth computes them give the values (and
// "*") they give where every sounding takes the grid's low end (BelowBeginTolerance 0), beyond ten
// roundings of a gate's terms; left at the begin everywhere, that part moves some by far more.
TEST(WindowLowEnd, ASoundingStopsAtItsBeginOnlyWhereThePartBelowMovesNoGateByMoreThanItsTolerance)
{
    const std::vector<LowCase> cases = randomCases(600, 23);
    const auto outcomes = qelt::test::looptable::RunCases<LowCase, Outcome>(cases, [](const LowCase &c) {
        Outcome o;
        const SoundingRun decided = run(c, c.gates), whole = run(c, c.gates, 0.0),
                          never = run(c, c.gates, std::numeric_limits<double>::infinity());
        for (std::size_t k = 0; k < c.gates.size(); ++k) {
            const double x = decided.values[k], y = whole.values[k];
            ++o.compared;
            if (y != NoValue && never.values[k] != NoValue)
                o.leftOut = std::max(o.leftOut, std::fabs(never.values[k] / y - 1));
            const double rounding = 1e-15 / whole.share[k];
            if (x != NoValue && y != NoValue)
                o.kept = std::max(o.kept, std::fabs(x / y - 1) - rounding);
            if ((x == NoValue) != (y == NoValue) ||
                (x != NoValue && !(std::fabs(x / y - 1) <= 1e-7 + rounding)))
                o.failures.push_back(describe(c) + " at " + shown(c.gates[k]) + " s: " + shown(x) +
                                     " against " + shown(y) + " with the grid's low end");
        }
        return o;
    });
    Outcome sum;
    report(outcomes, sum);
    std::printf(
        "%d gates: as decided within %.3g (beyond the terms' rounding) of the grid's low end; the part "
        "below the begin moves them by up to %.3g\n",
        sum.compared, sum.kept, sum.leftOut);
    EXPECT_GT(sum.leftOut, 1e-5);
}

// Which soundings reach below their begin, and which take the part above their own top: the
// benchmarks' lines and the bundled example's sounding need neither; a loop high above the ground
// asked at one early gate reaches lower; a 650 m loop whose gates' switch-off and switch-on cancel
// (every gate "*") buys no part above its own top for them.
TEST(WindowLowEnd, EachSoundingReachesAsLowAsItsGatesNeed)
{
    std::vector<double> line13;
    for (int k = 0; k <= 12; ++k)
        line13.push_back(1e-5 * std::pow(10.0, k / 4.0));
    struct Case {
        const char *name;
        LowCase c;
        std::uint64_t below, above;
    };
    const Case cases[] = {
        {"50 m central line",
         {SurveyType::CentralLoop, 50, 0, {80, 20, 300}, {25, 30}, false, 0, 0, line13},
         0,
         0},
        {"the bundled example's loop",
         {SurveyType::CentralLoop, 100, 0, {100, 10, 300}, {40, 30}, false, 0, 0, {1e-5, 1e-4, 1e-3}},
         0,
         0},
        {"3.09 m loop at 100 m, one gate",
         {SurveyType::CentralLoop, 3.08588, 100, {2.21776, 0.635459}, {5.22445}, true, 0, 0, {1.27658e-05}},
         1,
         0},
        {"650.6 m loop whose gates cancel", cancellingGates(), 0, 0},
    };
    for (const Case &c : cases) {
        const SoundingRun r = run(c.c, c.c.gates);
        EXPECT_EQ(r.below, c.below) << c.name;
        EXPECT_EQ(r.above, c.above) << c.name;
        if (std::string(c.name).find("cancel") != std::string::npos) {
            for (double v : r.values)
                EXPECT_EQ(v, NoValue) << c.name;
        }
    }
}

// RelaxationSupBelow's bound on a gate's sum of w_c Im r_TE at a low wavenumber, against the
// recursion: random grounds of one to six layers, the gates' weight sets of the engine (dB/dt and B
// behind pulses and ramps, 1 us to 3 s), wavenumbers from 1e-4 to 10 times the inverse diffusion
// length at the gate; half of them over a trimmed set of frequencies. The crude bound (no credit for
// the terms' cancelling) holds too, and lies above the table's.
TEST(WindowLowEnd, AGatesSumOfTheReflectionStaysWithinItsLowEndBound)
{
    arofdoubleM omega;
    std::vector<std::pair<arofdoubleM, double>> sets;
    for (const em1dtest::WeightSet &set : em1dtest::weightSets(omega))
        if (set.time > 0.0)
            sets.push_back({set.weights, set.time});
    ASSERT_GE(sets.size(), 40u);
    std::vector<RelaxationSupBelow> sups(sets.size());
    std::mt19937_64 draw(31);
    auto logUniform = [&](double lo, double hi) {
        return lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0.0, 1.0)(draw));
    };
    double closest = 0.0;
    for (int i = 0; i < 4000; ++i) {
        arofdoubleM rho, h;
        em1dtest::RandomGround(draw, rho, h);
        const double rhoMin = *std::min_element(rho.begin(), rho.end());
        const double rhoMax = *std::max_element(rho.begin(), rho.end());
        const std::size_t s = draw() % sets.size();
        const auto &[weights, time] = sets[s];
        const double length = std::sqrt(2.0 * time * rhoMax / mu0);
        const double lambda = logUniform(1e-4, 10.0) / length;
        std::vector<char> computed(omega.size(), 1);
        const bool trimmed = i % 2 == 1;
        if (trimmed)
            for (std::size_t c = 0; c < omega.size(); ++c)
                computed[c] = draw() % 4 != 0;
        double sum = 0.0, terms = 0.0;
        for (std::size_t c = 1; c < omega.size() && c < weights.size(); ++c) {
            if (weights[c] == 0.0 || !computed[c])
                continue;
            const LayerRecursionResult exact = LayerRecursion(false, rho, h, false, omega[c], lambda);
            const std::complex<double> y(exact.Y0.re, exact.Y0.im);
            const double im = ((lambda - y) / (lambda + y)).imag();
            sum += weights[c] * im;
            terms += std::fabs(weights[c] * im);
        }
        sups[s].Of(omega, weights);
        const double bound = sups[s].Bound(lambda, rhoMin, rhoMax, trimmed ? &computed : nullptr);
        const double crude = sups[s].CrudeBound(lambda, rhoMin, rhoMax);
        ASSERT_LE(std::fabs(sum), bound * (1 + 1e-9) + 1e-14 * terms)
            << "ground " << i << ", weight set " << s << ", lambda " << lambda << " (" << lambda * length
            << " over the diffusion length)" << (trimmed ? ", trimmed" : "");
        ASSERT_LE(std::fabs(sum), crude * (1 + 1e-9) + 1e-14 * terms) << "ground " << i << ", crude";
        closest = std::max(closest, std::fabs(sum) / bound);
    }
    std::printf("the sums reach %.3g of their bound\n", closest);
    EXPECT_GT(closest, 1e-3);
}

// The bounds' tables, the sums above an own top and the trim's shares are kept in an engine's
// workspace between soundings: each sounding of a run of different ones on one engine (grounds,
// heights, loops, waveforms and gate lists; late gates that take or bound the part above their own
// top, gates whose groups cancel, loops high above the ground that reach below their begin), twice
// in a shuffled order, has the bits the same sounding has on a fresh engine.
TEST(WindowLowEnd, ASoundingAfterOthersOnOneEngineHasTheBitsOfAFreshEngine)
{
    std::vector<LowCase> cases = lateGateLines();
    cases.push_back(cancellingGates());
    for (const LowCase &c : movedByThePartAbove())
        cases.push_back(c);
    // The same with another least resistivity, another height, and fewer gates.
    const std::size_t named = cases.size();
    for (std::size_t i = 0; i < named; ++i) {
        LowCase c = cases[i];
        c.rho[0] *= 1.7;
        cases.push_back(c);
        c = cases[i];
        c.height += 5;
        cases.push_back(c);
        c = cases[i];
        c.gates.resize(c.gates.size() / 2);
        cases.push_back(c);
    }
    for (const LowCase &c : randomCases(30, 71))
        cases.push_back(c);
    std::vector<arofdoubleM> fresh;
    // Every sounding of late gates takes its own top first, so that the part above it is bounded and
    // taken where a gate needs it.
    for (const LowCase &c : cases) {
        Engine engine;
        Workspace(engine).OwnTopLoopShare = 0;
        const SurveyWaveform wave{c.pulse, c.ramp, c.bField};
        fresh.push_back(em1dtest::ForwardAsQeltSynth(engine, c.type, c.A, c.height, c.rho, c.h, wave, c.gates)
                            .Computed[1][0]);
    }
    std::vector<std::size_t> order;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < cases.size(); ++i)
            order.push_back(i);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(5));
    Engine shared;
    Workspace(shared).OwnTopLoopShare = 0;
    for (std::size_t i : order) {
        const LowCase &c = cases[i];
        const SurveyWaveform wave{c.pulse, c.ramp, c.bField};
        const arofdoubleM values =
            em1dtest::ForwardAsQeltSynth(shared, c.type, c.A, c.height, c.rho, c.h, wave, c.gates)
                .Computed[1][0];
        ASSERT_EQ(values.size(), fresh[i].size()) << describe(c);
        for (std::size_t k = 0; k < values.size(); ++k)
            EXPECT_TRUE(std::memcmp(&values[k], &fresh[i][k], sizeof(double)) == 0)
                << describe(c) << " at " << shown(c.gates[k]) << " s: " << shown(values[k])
                << " after others, " << shown(fresh[i][k]) << " on a fresh engine";
    }
    // The run went through what the workspace keeps.
    const KernelWorkspace &ws = Workspace(shared);
    std::printf("%zu soundings: %llu took the part above their own top, %llu gates bounded it, %llu reached "
                "below their begin\n",
                order.size(), static_cast<unsigned long long>(ws.AboveOwnTopSoundings),
                static_cast<unsigned long long>(ws.AboveTopBoundedGates),
                static_cast<unsigned long long>(ws.BelowBeginSoundings));
    EXPECT_GT(ws.AboveOwnTopSoundings, 0u);
    EXPECT_GT(ws.AboveTopBoundedGates, 0u);
    EXPECT_GT(ws.BelowBeginSoundings, 0u);
}

// The same of the bounds' decisions themselves, which a kept table or sum decides for many
// soundings: on the stations of a central and a coincident loop of late gates, whether a gate needs
// the part above an own top (AGateTheKernelsAboveMayMove) and how low the gates need the window
// (LowestBeginTheGatesNeed), asked for random tops, begins, grounds, heights, trims and tolerances in
// turn of one engine's workspace, are what a fresh workspace answers.
TEST(WindowLowEnd, TheBoundsDecideOnAKeptWorkspaceAsOnAFreshOne)
{
    const std::vector<LowCase> moved = movedByThePartAbove();
    // The first one's gates with another loop too (another filter, the same weight sets).
    LowCase other = moved[0];
    other.A = 400;
    const LowCase cases[] = {moved[0], moved[1], cancellingGates(), other};
    Engine engine;
    Workspace(engine).OwnTopLoopShare = 0;
    std::vector<StationData> stations;
    for (const LowCase &c : cases) {
        const SurveyWaveform wave{c.pulse, c.ramp, c.bField};
        stations.push_back(
            em1dtest::ForwardAsQeltSynth(engine, c.type, c.A, c.height, c.rho, c.h, wave, c.gates));
    }
    const int top = static_cast<int>(engine.Wavenumbers.size());
    std::mt19937_64 draw(17);
    // The frequencies the trim carries for qelt-synth, and every third one of them.
    std::vector<char> trims[2];
    CarriedFrequencies(engine, stations[0].Setup, SynthFrequencyTrimShare, nullptr, nullptr, trims[0]);
    trims[1] = trims[0];
    for (std::size_t c = 0; c < trims[1].size(); ++c)
        trims[1][c] = trims[1][c] && c % 3 == 0;
    KernelWorkspace &kept = Workspace(engine);
    int above[2] = {0, 0}, lowered = 0, asked = 0;
    // Each query changes one of the station, the height, the ground, the trim, the top and the begin
    // from the last one, so that most share all but one of them with an earlier query.
    std::size_t s = 0, t = 0;
    double height = 0.0;
    int end = top - 1, begin = 20;
    arofdoubleM rho = cases[0].rho;
    for (int q = 0; q < 3000; ++q) {
        switch (draw() % 6) {
        case 0:
            s = draw() % stations.size();
            rho = cases[s].rho;
            break;
        case 1:
            height = std::array<double, 3>{0.0, 3.0, 30.0}[draw() % 3];
            break;
        case 2:
            rho = cases[s].rho;
            for (double &r : rho)
                r *= std::array<double, 3>{0.02, 1.0, 50.0}[draw() % 3];
            break;
        case 3:
            t = draw() % 3; // every frequency, or one of the two trims
            break;
        case 4:
            end = top - 1 - static_cast<int>(draw() % 3) * 40;
            break;
        default:
            begin = 20 + static_cast<int>(draw() % 3) * 40;
        }
        multireceiver setup = stations[s].Setup;
        setup.SourceHeight = setup.ReceiverHeight = height;
        const std::vector<char> *trim = t == 0 ? nullptr : &trims[t - 1];
        KernelWorkspace fresh;
        fresh.OwnTopLoopShare = 0;
        // Tolerances from 1e-12 to 1e-3, so that the sums stop at other wavenumbers each time and
        // some gates lie near their allowance.
        kept.AboveTopTolerance = fresh.AboveTopTolerance =
            std::pow(10.0, -12.0 + 9.0 * (draw() % 1000) / 999.0);
        kept.BelowBeginTolerance = fresh.BelowBeginTolerance =
            std::pow(10.0, -12.0 + 9.0 * (draw() % 1000) / 999.0);
        const bool a = AGateTheKernelsAboveMayMove(engine, setup, rho, end, trim, kept);
        const bool b = AGateTheKernelsAboveMayMove(engine, setup, rho, end, trim, fresh);
        EXPECT_EQ(a, b) << describe(cases[s]) << ": query " << q << ", top " << end << ", height " << height;
        ++above[a];
        const int lowKept = LowestBeginTheGatesNeed(engine, setup, rho, begin, trim, kept);
        const int lowFresh = LowestBeginTheGatesNeed(engine, setup, rho, begin, trim, fresh);
        EXPECT_EQ(lowKept, lowFresh) << describe(cases[s]) << ": query " << q << ", begin " << begin
                                     << ", height " << height;
        lowered += lowKept < begin;
        ++asked;
    }
    std::printf("%d queries: the part above needed by %d, not by %d; %d reached below their begin\n", asked,
                above[1], above[0], lowered);
    EXPECT_GT(above[0], 100);
    EXPECT_GT(above[1], 100);
    EXPECT_GT(lowered, 100);
}

// The sounding's wavenumber window (SoundingWavenumberWindow) against the whole grid: coincident,
// central and fixed loops of 1 to 1000 m over 1 to 1e5 ohm-m and layered grounds, gates from 1e-6
// to 1e-1 s behind a step, a 0.1 ms ramp (gates inside it) and a 1 us ramp, dB/dt and B. Every
// value the whole grid gives, and every sensitivity to the logarithm of a resistivity or a
// thickness relative to its gate's value, stays within 1e-6, with each frequency's wavenumbers far
// above its skin depth taken in closed form; the window is the same for any thread count, so the
// results are too. Likewise the wavenumbers far below each frequency's skin depth, in the series of
// r_TE in lambda. The inversions' engine (the window and the frequency trim at
// CarriedFrequencyShare) stays within 2e-6 for values and sensitivities alike, and qelt-synth's
// (the frequency trim at SynthFrequencyTrimShare) within 3e-6 for values.
#include "EM1dTestSupport.h"
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace em1d;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;
using namespace qelt::test::looptable;

namespace
{

constexpr double Tolerance = 1e-6;
// qelt-synth's frequency trim: measured 2.5e-6 (late gates of 1 m loops over 1e5 ohm-m, values near
// 1e-17); at a share of 1e-12 those gates moved by 2e-5.
constexpr double SynthTolerance = 3e-6;
// What the closed form above each frequency's cut may move against the window evaluated throughout.
constexpr double CutTolerance = 2e-7;
// The inversions' frequency trim: measured 1.2e-6 for values (late gates of 1 m loops over 1e5
// ohm-m) and 1.3e-6 for a sensitivity (a 1000 m loop over 1e4:20,1:100,1e5, gates inside the 0.1 ms
// ramp); at a share of 1e-12 the same sensitivity moves 7.6e-5.
constexpr double InversionTolerance = 2e-6;

struct Ground {
    const char *name;
    arofdoubleM rho, h;
};
const Ground Grounds[] = {{"1", {1}, {}},
                          {"30", {30}, {}},
                          {"1000", {1000}, {}},
                          {"1e5", {1e5}, {}},
                          {"100:30,10:40,300", {100, 10, 300}, {30, 40}},
                          {"3:50,1e4", {3, 1e4}, {50}},
                          {"1e4:20,1:100,1e5", {1e4, 1, 1e5}, {20, 100}}};

struct Waveform {
    const char *name;
    SurveyWaveform wave;
};
const Waveform Waveforms[] = {{"step-off behind a 10 ms pulse", {0.01, 0.0, false}},
                              {"0.1 ms ramp of a 20 ms pulse", {0.02, 1e-4, false}},
                              {"1 us ramp of a 20 ms pulse, B", {0.02, 1e-6, true}}};

const double Sizes[] = {1.0, 5.0, 100.0, 1000.0};

arofdoubleM gates()
{
    arofdoubleM t = TableGates;
    t.push_back(4.64e-2);
    t.push_back(1e-1);
    return t;
}

struct Result {
    arofdoubleM values;
    arararofdoubleM sens;
    std::uint64_t kernels = 0;
};

// The whole grid, the sounding's window, the window evaluated throughout (no closed form above each
// frequency's cut), the window with the inversions' frequency trim, or the window with qelt-synth's.
enum class Grid { Whole, Window, Uncut, Inversion, Synth };
Result compute(const TableLoop &c, double A, const Ground &g, const Waveform &w, Grid grid, int threads,
               bool sensitivities)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    engine.Settings.PoolThreadCount = threads;
    Workspace(engine).WindowWavenumbers = grid != Grid::Whole;
    if (grid == Grid::Uncut) {
        Workspace(engine).QuasiStaticCut = 0.0;
        Workspace(engine).LowEndCut = 0.0;
    }
    Workspace(engine).TrimFrequencies = grid == Grid::Inversion || grid == Grid::Synth;
    if (grid == Grid::Synth)
        Workspace(engine).FrequencyTrimShare = SynthFrequencyTrimShare;
    WorkerPoolRun pool(engine);
    const arofdoubleM t = gates();
    engine.ActiveProfile.Channels = t;
    engine.ActiveProfile.PulseTimes.assign(t.size(), w.wave.PulseTime);
    const StationGeometry geometry = SurveyStationGeometry(c.type, A, A / 2, c.y * A, c.x * A, 0);
    StationData st = MakeSurveyStation(geometry, true, t.size(), g.rho, g.h, w.wave, c.x * A);
    ForwardStation(engine, st);
    Result out;
    out.values = st.Computed[1][0];
    if (sensitivities) {
        ararofdoubleM mask;
        PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
        ComputeSensitivity(engine, st.Setup, mask, t, engine.ActiveProfile.PulseTimes, g.rho, g.h, out.sens);
    }
    out.kernels = Workspace(engine).KernelEvaluations;
    return out;
}

std::unique_ptr<lr::StepOff> reference(const TableLoop &c, double A, const Ground &g, const Waveform &w)
{
    return TableReference(c, A, g.rho, g.h, gates(), {w.wave.PulseTime, w.wave.RampTime});
}

} // namespace

// Values and sensitivities of the window against the whole grid over the table.
TEST(WavenumberWindow, AgreesWithTheWholeGridOverTheLoopTable)
{
    const bool verbose = std::getenv("QELT_TEST_VERBOSE") != nullptr;
    int compared = 0, sensCompared = 0, unresolved = 0, offReference = 0;
    double worstValue = 0, worstSens = 0, worstSynth = 0, worstCut = 0, worstCutSens = 0, worstInversion = 0;
    std::uint64_t wholeKernels = 0, windowKernels = 0, uncutKernels = 0, inversionKernels = 0;
    for (const TableLoop &c : TableLoops)
        for (double A : Sizes)
            for (const Ground &g : Grounds)
                for (const Waveform &w : Waveforms) {
                    if (w.wave.BField && c.type == SurveyType::CoincidentLoops)
                        continue;
                    // Sensitivities on the layered grounds, where there are thicknesses too.
                    const bool sens = g.rho.size() > 1;
                    const Result whole = compute(c, A, g, w, Grid::Whole, 1, sens);
                    const Result windowed = compute(c, A, g, w, Grid::Window, 1, sens);
                    const Result uncut = compute(c, A, g, w, Grid::Uncut, 1, sens);
                    const Result inversion = compute(c, A, g, w, Grid::Inversion, 1, sens);
                    const Result synth = compute(c, A, g, w, Grid::Synth, 1, false);
                    wholeKernels += whole.kernels;
                    windowKernels += windowed.kernels;
                    uncutKernels += uncut.kernels;
                    inversionKernels += inversion.kernels;
                    double worst = 0, worstS = 0;
                    std::unique_ptr<lr::StepOff> ref; // formed where a gate needs it (it is slow)
                    bool refFormed = false;
                    const arofdoubleM t = gates();
                    for (std::size_t k = 0; k < whole.values.size(); ++k) {
                        const std::string where = std::string(c.name) + ", A " + std::to_string(A) +
                                                  " m over " + g.name + ", " + w.name + ", gate " +
                                                  std::to_string(k);
                        const double f = whole.values[k], v = windowed.values[k], u = uncut.values[k];
                        const double vi = inversion.values[k];
                        if (f == NoValue || v == NoValue || u == NoValue || vi == NoValue ||
                            synth.values[k] == NoValue) {
                            // A gate left without a value by one is left so by the others.
                            EXPECT_EQ(f, v) << where;
                            EXPECT_EQ(f, u) << where;
                            EXPECT_EQ(f, vi) << where;
                            EXPECT_EQ(f, synth.values[k]) << where;
                            ++unresolved;
                            continue;
                        }
                        // Behind a pulse a value is the difference of its switch-off's and switch-on's
                        // parts, and the grids agree to a share of those parts: where the value cancels,
                        // its errors count against the parts' sizes (from the reference).
                        double cancels = 1;
                        auto againstParts = [&] {
                            if (!refFormed)
                                ref = reference(c, A, g, w);
                            refFormed = true;
                            if (!ref || !(w.wave.PulseTime > 0))
                                return;
                            const lr::Data data = w.wave.BField ? lr::Data::B : lr::Data::DBdt;
                            const double r = w.wave.RampTime, on = t[k] + w.wave.PulseTime - r;
                            const lr::Value off = lr::GateValue(*ref, {0, r}, data, t[k]);
                            const lr::Value value = lr::GateValue(*ref, {w.wave.PulseTime, r}, data, t[k]);
                            const double sizes =
                                std::fabs(off.V) +
                                std::fabs(data == lr::Data::B ? ref->Field(on).V : ref->Decay(on).V);
                            if (value.Within(0.002) && off.Within(0.002))
                                cancels = std::max(1.0, sizes / std::fabs(value.V));
                        };
                        if (std::fabs(v - u) > CutTolerance * std::fabs(u) ||
                            std::fabs(v - f) > Tolerance * std::fabs(f) ||
                            std::fabs(vi - f) > InversionTolerance * std::fabs(f) ||
                            std::fabs(synth.values[k] - f) > SynthTolerance * std::fabs(f))
                            againstParts();
                        // The cut against the window evaluated throughout, on every gate.
                        const double eCut = std::fabs(v - u) / std::fabs(u) / cancels;
                        EXPECT_LE(eCut, CutTolerance) << where << ": cut " << v << " against " << u;
                        worstCut = std::max(worstCut, eCut);
                        if (sens)
                            for (int kind = 0; kind < 2; ++kind) {
                                const arofdoubleM &p = kind == 0 ? g.rho : g.h;
                                for (std::size_t j = 0; j < p.size(); ++j) {
                                    const double es =
                                        std::fabs(windowed.sens[kind][j][k] - uncut.sens[kind][j][k]) * p[j] *
                                        1e6 / std::fabs(u);
                                    EXPECT_LE(es, CutTolerance)
                                        << where << ", cut, sensitivity " << kind << " " << j;
                                    worstCutSens = std::max(worstCutSens, es);
                                }
                            }
                        const double e = std::fabs(v - f) / std::fabs(f) / cancels;
                        const double eInversion = std::fabs(vi - f) / std::fabs(f) / cancels;
                        const double eSynth = std::fabs(synth.values[k] - f) / std::fabs(f) / cancels;
                        // The window is held to the whole grid where the whole grid holds to the
                        // reference: below the engine's floor its value is noise that no window
                        // reproduces. Such gates are counted, and bounded below.
                        if (e > Tolerance || eInversion > InversionTolerance || eSynth > SynthTolerance) {
                            if (!refFormed)
                                ref = reference(c, A, g, w);
                            refFormed = true;
                            if (ref) {
                                const lr::Value want =
                                    lr::GateValue(*ref, {w.wave.PulseTime, w.wave.RampTime},
                                                  w.wave.BField ? lr::Data::B : lr::Data::DBdt, t[k]);
                                if (!want.Within(0.002) || !(std::fabs(f / 1e6 / want.V - 1) <= 0.01)) {
                                    ++offReference;
                                    continue;
                                }
                            }
                        }
                        EXPECT_LE(e, Tolerance) << where << ": " << v << " against " << f;
                        EXPECT_LE(eInversion, InversionTolerance) << where << ": inversions' " << vi;
                        EXPECT_LE(eSynth, SynthTolerance) << where << ": qelt-synth's " << synth.values[k];
                        worstSynth = std::max(worstSynth, eSynth);
                        worstInversion = std::max(worstInversion, eInversion);
                        worst = std::max(worst, e);
                        ++compared;
                        if (!sens)
                            continue;
                        // d v / d ln p relative to v, for every resistivity and thickness.
                        for (int kind = 0; kind < 2; ++kind) {
                            const arofdoubleM &p = kind == 0 ? g.rho : g.h;
                            for (std::size_t j = 0; j < p.size(); ++j) {
                                const double sf = whole.sens[kind][j][k] * p[j] * 1e6 / std::fabs(f);
                                const double sw = windowed.sens[kind][j][k] * p[j] * 1e6 / std::fabs(f);
                                const double si = inversion.sens[kind][j][k] * p[j] * 1e6 / std::fabs(f);
                                const double es = std::fabs(sw - sf);
                                EXPECT_LE(es, Tolerance) << where << ", sensitivity " << kind << " " << j;
                                EXPECT_LE(std::fabs(si - sf), InversionTolerance)
                                    << where << ", inversions' sensitivity " << kind << " " << j;
                                worstS = std::max(worstS, es);
                                worstInversion = std::max(worstInversion, std::fabs(si - sf));
                                ++sensCompared;
                            }
                        }
                    }
                    worstValue = std::max(worstValue, worst);
                    worstSens = std::max(worstSens, worstS);
                    if (verbose)
                        std::printf("%-32s A %6g %-18s %-30s value %.1e sens %.1e kernels %llu/%llu\n",
                                    c.name, A, g.name, w.name, worst, worstS,
                                    static_cast<unsigned long long>(windowed.kernels),
                                    static_cast<unsigned long long>(whole.kernels));
                }
    std::printf(
        "qelt-synth's engine: worst %.2e; the inversions' engine: worst %.2e over %.3g of the window's "
        "kernels\n",
        worstSynth, worstInversion,
        static_cast<double>(inversionKernels) / static_cast<double>(windowKernels));
    std::printf("cut against the window evaluated throughout: values worst %.2e, sensitivities worst %.2e; "
                "kernels %.3g of the uncut window's\n",
                worstCut, worstCutSens,
                static_cast<double>(windowKernels) / static_cast<double>(uncutKernels));
    std::printf(
        "%d values (worst %.2e), %d sensitivities (worst %.2e), %d gates without a value, %d apart "
        "where the whole grid is not within 1 %% of the reference; kernels %.3g of the whole grid's\n",
        compared, worstValue, sensCompared, worstSens, unresolved, offReference,
        static_cast<double>(windowKernels) / static_cast<double>(wholeKernels));
    EXPECT_GT(compared, 7500);
    EXPECT_LE(offReference, 40);
    EXPECT_GT(sensCompared, 10000);
}

// The window and the frequency trim depend on the sounding alone: one thread and eight give the
// same bits.
TEST(WavenumberWindow, SameBitsForOneAndEightThreads)
{
    for (const TableLoop &c : {TableCoincident, TableCentral, TableCircleNearTheWire})
        for (const Waveform &w : Waveforms) {
            if (w.wave.BField && c.type == SurveyType::CoincidentLoops)
                continue;
            const Ground &g = Grounds[4];
            for (const Grid grid : {Grid::Window, Grid::Inversion}) {
                const Result one = compute(c, 100.0, g, w, grid, 1, true);
                const Result eight = compute(c, 100.0, g, w, grid, 8, true);
                EXPECT_EQ(one.values, eight.values) << c.name << ", " << w.name;
                EXPECT_EQ(one.sens, eight.sens) << c.name << ", " << w.name;
            }
        }
}

// The window and the inversions' frequency trim follow every gate the sounding has, present or
// not: leaving out the first or the last datum moves none of the others' values or sensitivities,
// behind a step and in a ramp that only the first gates fall in.
TEST(WavenumberWindow, AMissingDatumMovesNoOtherGate)
{
    const Ground &g = Grounds[4];
    const arofdoubleM t = gates();
    for (const Grid grid : {Grid::Window, Grid::Inversion})
        for (const Waveform &w : {Waveforms[0], Waveform{"3 us ramp", {0.02, 3e-6, false}}})
            for (const std::size_t missing : {std::size_t{0}, t.size() - 1}) {
                SCOPED_TRACE(std::string(w.name) +
                             (grid == Grid::Inversion ? ", the inversions' trim" : ", window"));
                Result runs[2];
                for (int k = 0; k < 2; ++k) {
                    Engine engine;
                    engine.Settings.DomainIsTime = true;
                    Workspace(engine).TrimFrequencies = grid == Grid::Inversion;
                    Workspace(engine).FrequencyTrimShare = CarriedFrequencyShare;
                    engine.ActiveProfile.Channels = t;
                    engine.ActiveProfile.PulseTimes.assign(t.size(), w.wave.PulseTime);
                    const StationGeometry geometry =
                        SurveyStationGeometry(SurveyType::CentralLoop, 100, 50, 0, 0, 0);
                    StationData st = MakeSurveyStation(geometry, true, t.size(), g.rho, g.h, w.wave, 0);
                    if (k == 1)
                        st.Observed[1][0][missing] = NoValue;
                    ForwardStation(engine, st);
                    ararofdoubleM mask;
                    PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
                    ComputeSensitivity(engine, st.Setup, mask, t, engine.ActiveProfile.PulseTimes, g.rho, g.h,
                                       runs[k].sens);
                    runs[k].values = st.Computed[1][0];
                }
                for (std::size_t x = 0; x < t.size(); ++x) {
                    if (x == missing)
                        continue;
                    EXPECT_EQ(runs[0].values[x], runs[1].values[x])
                        << "gate " << x << ", missing " << missing;
                    for (int kind = 0; kind < 2; ++kind)
                        for (std::size_t j = 0; j < runs[0].sens[kind].size(); ++j)
                            EXPECT_EQ(runs[0].sens[kind][j][x], runs[1].sens[kind][j][x])
                                << "gate " << x << ", missing " << missing;
                }
            }
}

// Far above every layer's |k|, r_TE of the recursion is -i/(2 lambda) int kappa(s) e^(-2 lambda s) ds
// (kappa = omega mu0 / rho), the form the windowed sums take above each frequency's cut; the half-space's
// next imaginary term is 5/64 eps^3 against -eps/4 (eps = kappa / lambda^2), so the imaginary part must
// agree to eps^2 of its value (or the recursion's rounding) and the real part stay below eps^2.
TEST(WavenumberWindow, QuasiStaticReflectionMatchesTheRecursion)
{
    for (const Ground &g : Grounds)
        for (double omega : {1e-6, 1.0, 1e3, 1e6, 1e9})
            for (double c : {10.0, 100.0, 1000.0}) {
                const double rhoMin = *std::min_element(g.rho.begin(), g.rho.end());
                const double eps = 1.0 / (c * c);
                const double lambda = c * std::sqrt(omega * mu0 / rhoMin);
                const LayerRecursionResult exact = LayerRecursion(false, g.rho, g.h, false, omega, lambda);
                const double wr = lambda - exact.Y0.re, wi = -exact.Y0.im; // lambda - Y0
                const double vr = lambda + exact.Y0.re, vi = exact.Y0.im;  // lambda + Y0
                const double v2 = vr * vr + vi * vi;
                const double rRe = (wr * vr + wi * vi) / v2, rIm = (wi * vr - wr * vi) / v2;
                // The integral layer by layer, the half-space to infinite depth.
                double integral = 0.0, top = 0.0;
                for (std::size_t j = 0; j < g.rho.size(); ++j) {
                    const double kappa = omega * mu0 / g.rho[j];
                    const double upper = std::exp(-2.0 * lambda * top);
                    const double lower = j < g.h.size() ? std::exp(-2.0 * lambda * (top + g.h[j])) : 0.0;
                    integral += kappa * (upper - lower) / (2.0 * lambda);
                    if (j < g.h.size())
                        top += g.h[j];
                }
                const double want = -integral / (2.0 * lambda);
                const std::string where = std::string(g.name) + ", omega " + std::to_string(omega) +
                                          ", lambda " + std::to_string(c) + " |k|";
                EXPECT_LE(std::fabs(rIm - want), eps * eps * std::fabs(want) + 1e-14) << where;
                EXPECT_LE(std::fabs(rRe), eps * eps) << where;
            }
}

// Far below every layer's |k| (k^2 = i omega mu0 / rho), r_TE of the recursion is -1 + c1 lambda +
// c2 lambda^2 with c1 = 2 Z / (i omega mu0), c2 = -c1^2 / 2 and Z the surface impedance of the textbook
// impedance recursion, the series the windowed sums take below each frequency's low cut. The next term
// is of the order (lambda / |k|_min)^3.
TEST(WavenumberWindow, LowEndReflectionMatchesTheSurfaceImpedance)
{
    using C = std::complex<double>;
    for (const Ground &g : Grounds)
        for (double omega : {1e-6, 1.0, 1e3, 1e6, 1e9})
            for (double c : {10.0, 100.0, 1000.0}) {
                const double rhoMax = *std::max_element(g.rho.begin(), g.rho.end());
                const double wmu = omega * mu0;
                auto k = [&](std::size_t j) { return std::sqrt(C(0.0, wmu / g.rho[j])); };
                C z = C(0.0, wmu) / k(g.rho.size() - 1);
                for (std::size_t j = g.rho.size() - 1; j-- > 0;) {
                    const C intrinsic = C(0.0, wmu) / k(j), t = std::tanh(k(j) * g.h[j]);
                    z = intrinsic * (z + intrinsic * t) / (intrinsic + z * t);
                }
                const C c1 = 2.0 * z / C(0.0, wmu), c2 = -0.5 * c1 * c1;
                const double eps = 1.0 / c;
                const double lambda = eps * std::sqrt(wmu / rhoMax);
                const LayerRecursionResult exact = LayerRecursion(false, g.rho, g.h, false, omega, lambda);
                const C y0(exact.Y0.re, exact.Y0.im);
                const C r = (lambda - y0) / (lambda + y0);
                const C series = -1.0 + c1 * lambda + c2 * lambda * lambda;
                const std::string where = std::string(g.name) + ", omega " + std::to_string(omega) +
                                          ", lambda " + "|k|_min / " + std::to_string(c);
                // Against the part that depends on omega (the -1 does not).
                EXPECT_LE(std::abs(r - series), 2.0 * eps * eps * eps + 1e-15) << where;
                EXPECT_LE(std::abs(r - series), 2.0 * eps * eps * std::abs(c1 * lambda) + 1e-15) << where;
            }
}

namespace
{

using em1dtest::WeightSet;
using em1dtest::weightSets;

} // namespace

// The bound on what the part above a sounding's own top adds (ForwardSounding): over any layered
// ground a gate's sum of w_c Im r_TE(omega_c) lies within the greatest |H(a)| over the rates
// a >= LeastRelaxationRate (RelaxationBound). 6000 random grounds of one to six layers
// (conductive over resistive and the reverse), the rate at the wavenumber from 1e-3 to 1e4 times
// the gate's inverse time (for a single frequency, times omega_c), against the recursion; half of
// them over the frequencies a trim might leave, with what it left out (RelaxationsLeftOut), and
// within the bound from a wavenumber up to ten times lower for every one above it. The sums reach
// half their bound, at single frequencies and for gates alike; a rate taken 100 times too high
// fails it.
TEST(WavenumberWindow, AGatesSumOfTheReflectionStaysWithinItsRelaxationsBound)
{
    arofdoubleM omega;
    const std::vector<WeightSet> sets = weightSets(omega);
    ASSERT_GE(sets.size(), 60u);
    std::vector<RelaxationSup> sups(sets.size());
    for (std::size_t s = 0; s < sets.size(); ++s)
        sups[s].Of(omega, sets[s].weights);
    std::mt19937_64 draw(17);
    auto logUniform = [&](double lo, double hi) {
        return lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0.0, 1.0)(draw));
    };
    double closestOne = 0.0, closestGate = 0.0;
    int compared = 0;
    for (int i = 0; i < 6000; ++i) {
        arofdoubleM rho, h;
        em1dtest::RandomGround(draw, rho, h);
        const double rhoMin = *std::min_element(rho.begin(), rho.end());
        const std::size_t s = draw() % sets.size();
        const WeightSet &set = sets[s];
        std::size_t at = 0;
        while (set.time == 0.0 && set.weights[at] == 0.0)
            ++at;
        const double scale = set.time > 0.0 ? 1.0 / set.time : omega[at];
        const double rate = logUniform(1e-3, 1e4) * scale;
        const double lambda = std::sqrt(rate * mu0 / rhoMin);
        // Half the sums over every frequency, half as a trim leaves them: a band, less some inside.
        std::vector<char> computed(omega.size(), 1);
        const bool trimmed = i % 2 == 1;
        if (trimmed) {
            const std::size_t lo = draw() % omega.size(), hi = lo + draw() % (omega.size() - lo + 1);
            for (std::size_t c = 0; c < omega.size(); ++c)
                computed[c] = c >= lo && c < hi && draw() % 8 != 0;
        }
        double sum = 0.0, terms = 0.0;
        for (std::size_t c = 1; c < omega.size() && c < set.weights.size(); ++c) {
            if (set.weights[c] == 0.0 || !computed[c])
                continue;
            const LayerRecursionResult exact = LayerRecursion(false, rho, h, false, omega[c], lambda);
            const std::complex<double> y(exact.Y0.re, exact.Y0.im);
            const double im = ((lambda - y) / (lambda + y)).imag();
            sum += set.weights[c] * im;
            terms += std::fabs(set.weights[c] * im);
        }
        // The bound at the wavenumber, and what the bound from a lower one holds for every one above.
        RelaxationsLeftOut left;
        left.Start(omega, set.weights, trimmed ? &computed : nullptr);
        const double lower = lambda / logUniform(1.0, 10.0);
        const double fromLower = RelaxationBound(sups[s], left, lower, rhoMin).FromHereUp;
        const double bound = RelaxationBound(sups[s], left, lambda, rhoMin).Here;
        // The recursion's rounding: 1e-16 of lambda in Y0, summed over the terms.
        ASSERT_LE(std::fabs(sum), std::min(bound, fromLower) * (1 + 1e-9) + 1e-14 * terms)
            << "ground " << i << ", weight set " << s << ", rate " << rate << " against " << scale
            << (trimmed ? ", trimmed" : "") << "; its bound " << bound << ", from " << lower << " up "
            << fromLower;
        const double share = std::fabs(sum) / bound;
        (set.time > 0.0 ? closestGate : closestOne) =
            std::max(set.time > 0.0 ? closestGate : closestOne, share);
        ++compared;
    }
    std::printf("%d sums: a single frequency's reaches %.3g of its bound, a gate's %.3g\n", compared,
                closestOne, closestGate);
    EXPECT_GT(closestOne, 0.2);
    EXPECT_GT(closestGate, 1e-3);
}

// The greatest |H| over the rates from a up, as RelaxationSup samples it, against H at 400 rates a
// decade over four decades from a (and at 1e3 to 1e6 times the top frequency): the samples with
// their margin cover what lies between them.
TEST(WavenumberWindow, RelaxationSupCoversTheResponseBetweenItsSamples)
{
    arofdoubleM omega;
    const std::vector<WeightSet> sets = weightSets(omega);
    double closest = 0.0;
    for (std::size_t s = 0; s < sets.size(); s += 3) {
        RelaxationSup sup;
        sup.Of(omega, sets[s].weights);
        RelaxationResponses response;
        response.Of(omega, sets[s].weights);
        for (double a = omega[1]; a < 1e6 * omega.back(); a *= 31.6) {
            const double from = sup.From(a);
            double dense = 0.0;
            for (int k = 0; k <= 1600; ++k)
                dense = std::max(
                    dense, std::fabs(response.At(omega, sets[s].weights, a * std::pow(10.0, k / 400.0))));
            ASSERT_GE(from, dense) << "weight set " << s << ", rate " << a;
            if (dense > 0.0)
                closest = std::max(closest, dense / from);
        }
    }
    std::printf("H between the samples reaches %.3g of the table's greatest\n", closest);
    EXPECT_GT(closest, 0.3);
}

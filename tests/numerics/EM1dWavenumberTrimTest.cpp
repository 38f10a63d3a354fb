// The wavenumber trim of time-domain loop soundings: the reflection bound it rests on, checked
// against the layer recursion and the half-space's closed form, and the trimmed soundings against
// the whole grid over grounds from 0.1 to 20 000 ohm-m, thin conductors, raised loops and a gate
// whose value changes sign. The trim is held here to the whole grid, without the sounding's
// wavenumber window (EM1dWavenumberWindowTest holds the two together to the whole grid).
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <string>

using namespace em1d;

namespace
{

// |r_TE| of the engine's recursion: r = (lambda - Y0) / (lambda + Y0) loses the digits of lambda
// where |r| is small, so it is only compared where |r| > 1e-6.
double engineReflection(const arofdoubleM &rho, const arofdoubleM &h, double omega, double lambda)
{
    const complex y = LayerRecursion(false, rho, h, false, omega, lambda).Y0;
    const std::complex<double> y0(y.re, y.im);
    return std::abs((lambda - y0) / (lambda + y0));
}

// r_TE to full relative precision from the same physics written apart from the engine: the
// recursion carried as d = Y - lambda (in extended precision), from d = u - lambda = i kappa /
// (u + lambda) in the half-space up through each layer by its reflection R = (u - Y) / (u + Y) times
// e^(-2uh), and r = -d / (2 lambda + d).
std::complex<long double> accurateReflectionOf(const arofdoubleM &rho, const arofdoubleM &h, double omega,
                                               double lambda)
{
    using C = std::complex<long double>;
    const long double l = lambda;
    auto wave = [&](std::size_t j, C &u, C &e) {
        const long double kappa = static_cast<long double>(omega) * static_cast<long double>(mu0) / rho[j];
        u = std::sqrt(C(l * l, kappa));
        e = C(0.0L, kappa) / (u + l); // u - lambda
    };
    C u, e;
    wave(rho.size() - 1, u, e);
    C d = e;
    for (std::size_t j = rho.size() - 1; j-- > 0;) {
        wave(j, u, e);
        const C top = (e - d) / (2.0L * l + e + d) * std::exp(-2.0L * u * static_cast<long double>(h[j]));
        d = e - 2.0L * u * top / (1.0L + top);
    }
    return -d / (2.0L * l + d);
}

double accurateReflection(const arofdoubleM &rho, const arofdoubleM &h, double omega, double lambda)
{
    return static_cast<double>(std::abs(accurateReflectionOf(rho, h, omega, lambda)));
}

struct Earth {
    const char *name;
    arofdoubleM rho, h;
};

const Earth Earths[] = {
    {"half-space 0.1 ohm-m", {0.1}, {}},
    {"half-space 20 000 ohm-m", {20000.0}, {}},
    {"thin conductor under a resistor", {2000.0, 0.5, 2000.0}, {60.0, 1.0}},
    {"conductive cover", {1.0, 500.0}, {5.0}},
    {"resistive cover on a conductor", {10000.0, 0.3}, {100.0}},
    {"twenty layers",
     {50, 80, 120, 30, 8, 20, 200, 1000, 5, 40, 60, 70, 90, 100, 3, 300, 30, 15, 25, 40},
     {4, 4.5, 5, 5.6, 6.3, 7, 7.9, 8.8, 9.9, 11, 12, 14, 16, 17, 19, 22, 25, 27, 31}},
};

} // namespace

// |r_TE| <= min(1, omega F(lambda)) wherever the recursion can be evaluated; on a half-space the
// bound is kappa / (4 lambda^2), which the closed form approaches for lambda^2 >> kappa.
TEST(ReflectionBound, HoldsForEveryEarthAndIsTightOnAHalfSpace)
{
    arofdoubleM lambda;
    for (int k = 0; k <= 64; ++k)
        lambda.push_back(1e-9 * std::pow(10.0, 13.0 * k / 64.0));
    for (const Earth &e : Earths) {
        arofdoubleM factors;
        ReflectionBoundFactors(lambda, e.rho, e.h, factors);
        ASSERT_EQ(factors.size(), lambda.size());
        for (double omega : {1e-3, 1.0, 1e3, 1e6, 1e9})
            for (std::size_t k = 0; k < lambda.size(); ++k) {
                const double r = accurateReflection(e.rho, e.h, omega, lambda[k]);
                if (r > 1e-6) {
                    EXPECT_NEAR(engineReflection(e.rho, e.h, omega, lambda[k]), r, 1e-9 * r)
                        << e.name << ", omega " << omega << ", lambda " << lambda[k];
                }
                EXPECT_LE(r, std::min(1.0, omega * factors[k]) * (1.0 + 1e-12))
                    << e.name << ", omega " << omega << ", lambda " << lambda[k];
            }
    }

    // The half-space's closed form r = (lambda - u) / (lambda + u), u = sqrt(lambda^2 + i kappa).
    const double rho = 30.0, omega = 1e4, kappa = omega * mu0 / rho;
    arofdoubleM factors;
    ReflectionBoundFactors(lambda, {rho}, {}, factors);
    for (std::size_t k = 0; k < lambda.size(); ++k) {
        const double l = lambda[k];
        const std::complex<double> u = std::sqrt(std::complex<double>(l * l, kappa));
        const double r = std::abs(kappa / ((l + u) * (l + u))); // |l - u| = kappa / |l + u|
        EXPECT_NEAR(accurateReflection({rho}, {}, omega, l), r, 1e-12 * r);
        EXPECT_NEAR(omega * factors[k], kappa / (4.0 * l * l), 1e-13 * kappa / (l * l));
        if (kappa < 1e-3 * l * l) {
            EXPECT_LT(omega * factors[k], 1.001 * r) << "lambda " << l;
        }
    }
}

// |rho_j dr/drho_j| and |h_j dr/dh_j| within their bound for every layer, by central differences of
// the extended-precision recursion in ln rho_j and ln h_j.
TEST(ReflectionBound, SensitivitiesStayWithinTheirBound)
{
    arofdoubleM lambda;
    for (int k = 0; k <= 32; ++k)
        lambda.push_back(1e-7 * std::pow(10.0, 10.0 * k / 32.0));
    for (const Earth &e : Earths) {
        arofdoubleM factors;
        double leastKappa = 0.0;
        SensitivityBoundFactors(lambda, e.rho, e.h, factors, leastKappa);
        ASSERT_EQ(factors.size(), lambda.size());
        for (double omega : {1e-2, 1e2, 1e5, 1e8})
            for (std::size_t k = 0; k < lambda.size(); ++k) {
                const double bound = SensitivityBound(factors[k], lambda[k], omega, leastKappa);
                arofdoubleM rho = e.rho, h = e.h;
                auto change = [&](double &value) {
                    const double kept = value, step = 1e-4;
                    value = kept * std::exp(step);
                    const auto up = accurateReflectionOf(rho, h, omega, lambda[k]);
                    value = kept * std::exp(-step);
                    const auto down = accurateReflectionOf(rho, h, omega, lambda[k]);
                    value = kept;
                    return static_cast<double>(std::abs(up - down)) / (2.0 * step);
                };
                for (std::size_t j = 0; j < rho.size(); ++j) {
                    EXPECT_LE(change(rho[j]), bound * (1.0 + 1e-6) + 1e-300)
                        << e.name << ", resistivity " << j << ", omega " << omega << ", lambda " << lambda[k];
                    if (j < h.size()) {
                        EXPECT_LE(change(h[j]), bound * (1.0 + 1e-6) + 1e-300)
                            << e.name << ", thickness " << j << ", omega " << omega << ", lambda "
                            << lambda[k];
                    }
                }
            }
    }
}

// On a half-space rho dr/drho tends to -r, of size kappa / (4 lambda^2), for lambda^2 >> kappa: the
// bound meets it there.
TEST(ReflectionBound, SensitivityBoundIsTightOnAHalfSpace)
{
    const double rho = 30.0, omega = 1e4, kappa = omega * mu0 / rho;
    const arofdoubleM lambda = {1.0, 3.0, 10.0};
    arofdoubleM factors;
    double leastKappa = 0.0;
    SensitivityBoundFactors(lambda, {rho}, {}, factors, leastKappa);
    EXPECT_DOUBLE_EQ(leastKappa, mu0 / rho);
    for (std::size_t k = 0; k < lambda.size(); ++k) {
        const double l = lambda[k];
        ASSERT_LT(kappa, 1e-3 * l * l);
        const double bound = SensitivityBound(factors[k], l, omega, leastKappa);
        const double step = 1e-4;
        const double slope =
            static_cast<double>(std::abs(accurateReflectionOf({rho * std::exp(step)}, {}, omega, l) -
                                         accurateReflectionOf({rho * std::exp(-step)}, {}, omega, l))) /
            (2.0 * step);
        EXPECT_GE(bound * (1.0 + 1e-6), slope); // the differences carry an error of order step^2
        EXPECT_LT(bound, 1.001 * slope) << "lambda " << l;
    }
}

TEST(ReflectionBound, ModelsWithoutABoundGiveNotANumber)
{
    const arofdoubleM lambda = {1e-3, 1.0};
    for (const Earth &e :
         {Earth{"zero resistivity", {0.0, 10.0}, {5.0}}, Earth{"negative thickness", {10.0, 10.0}, {-1.0}},
          Earth{"not a number", {NAN}, {}}, Earth{"no layers", {}, {}}}) {
        arofdoubleM factors;
        ReflectionBoundFactors(lambda, e.rho, e.h, factors);
        ASSERT_EQ(factors.size(), 2u) << e.name;
        EXPECT_TRUE(std::isnan(factors[0]) && std::isnan(factors[1])) << e.name;
    }
}

namespace
{

struct Sounding {
    const char *name;
    qelt::SurveyType type;
    double size, sideY, offset, height;
    SurveyWaveform waveform;
    double firstGate, lastGate;
    arofdoubleM rho, h;
    std::uint64_t widerPasses = 0; // passes repeated on wider windows, where the first is not enough
};

struct Computed {
    arofdoubleM values;
    std::uint64_t kernels = 0, tighter = 0, repeats = 0;
};

// The sounding's values over the given channels (gate times or periods): whole grid, frequency
// trim alone, or both trims.
enum class Trim { None, Frequencies, Both };
Computed compute(const Sounding &c, const arofdoubleM &channels, Trim trim, int threads)
{
    Engine engine;
    const bool time = qelt::IsTimeDomain(c.type);
    engine.Settings.DomainIsTime = time;
    engine.Settings.PoolThreadCount = threads;
    KernelWorkspace &ws = Workspace(engine);
    ws.TrimFrequencies = trim != Trim::None;
    ws.TrimWavenumbers = trim == Trim::Both;
    ws.WindowWavenumbers = false;
    WorkerPoolRun pool(engine);
    engine.ActiveProfile.Channels = channels;
    engine.ActiveProfile.PulseTimes.assign(channels.size(), time ? c.waveform.PulseTime : 1.0);
    StationGeometry g = SurveyStationGeometry(c.type, c.size, c.sideY, c.offset, 0.0, 0.0);
    g.SourceHeight = c.height;
    g.ReceiverHeight = c.height;
    StationData st = MakeSurveyStation(g, time, channels.size(), c.rho, c.h, c.waveform, 0.0);
    ForwardStation(engine, st);
    Computed out;
    out.values = st.Computed[1][0];
    if (!time)
        out.values.insert(out.values.end(), st.Computed[0][0].begin(), st.Computed[0][0].end());
    out.kernels = ws.KernelEvaluations;
    out.tighter = ws.TighterTrimRepeats;
    out.repeats = ws.WholeGridRepeats;
    return out;
}

Computed compute(const Sounding &c, Trim trim, int threads)
{
    constexpr int Channels = 25;
    arofdoubleM channels;
    for (int i = 0; i < Channels; ++i)
        channels.push_back(c.firstGate * std::pow(c.lastGate / c.firstGate, i / (Channels - 1.0)));
    return compute(c, channels, trim, threads);
}

// The largest change of a gate relative to the gate, or to a millionth of the largest gate where
// the response changes sign and the gate's own value means little.
double largestChange(const arofdoubleM &whole, const arofdoubleM &trimmed)
{
    double largest = 0.0, worst = 0.0;
    for (double v : whole)
        largest = std::max(largest, std::fabs(v));
    for (std::size_t i = 0; i < whole.size(); ++i)
        worst =
            std::max(worst, std::fabs(trimmed[i] - whole[i]) / std::max(std::fabs(whole[i]), 1e-6 * largest));
    return worst;
}

} // namespace

// Every gate within 2e-7 of the whole grid (the wavenumber trim's bound is 1e-7 of each gate; the
// frequency trim adds far less), the same bits on one thread and four, and fewer kernels where the
// bound allows it. Late gates over a very resistive ground need a second pass on wider windows.
TEST(WavenumberTrim, ExtremeGroundsStayWithinTheBoundOfTheWholeGrid)
{
    using qelt::SurveyType;
    const SurveyWaveform ramp{0.02, 1e-5, false}, step{0.0, 0.0, false}, bField{0.02, 5e-5, true};
    const arofdoubleM twenty = Earths[5].rho, twentyH = Earths[5].h;
    const Sounding cases[] = {
        {"central loop, 20 layers", SurveyType::CentralLoop, 100, 0, 0, 0, ramp, 1e-5, 1e-2, twenty, twentyH},
        {"central loop, 20 000 ohm-m",
         SurveyType::CentralLoop,
         100,
         0,
         0,
         0,
         ramp,
         1e-6,
         1e-3,
         {20000.0},
         {}},
        {"central loop, 200 000 ohm-m, late gates",
         SurveyType::CentralLoop,
         100,
         0,
         0,
         0,
         ramp,
         1e-5,
         3e-2,
         {200000.0},
         {},
         1},
        {"central loop, 0.1 ohm-m", SurveyType::CentralLoop, 50, 0, 0, 0, ramp, 1e-5, 1e-1, {0.1}, {}},
        {"coincident loop, thin conductor",
         SurveyType::CoincidentLoops,
         100,
         0,
         0,
         0,
         step,
         1e-6,
         1e-2,
         {2000.0, 0.5, 2000.0},
         {60.0, 1.0}},
        {"central loop raised 40 m, conductive cover",
         SurveyType::CentralLoop,
         30,
         0,
         0,
         40,
         ramp,
         1e-5,
         1e-2,
         {1.0, 500.0},
         {5.0}},
        {"central loop raised 40 m, B", SurveyType::CentralLoop, 30, 0, 0, 40, bField, 1e-5, 1e-2, twenty,
         twentyH},
        {"fixed loop, receiver outside",
         SurveyType::FixedCircularLoop,
         40,
         0,
         100,
         0,
         ramp,
         2e-6,
         1e-2,
         {30.0, 3.0, 1000.0},
         {5.0, 60.0}},
        {"dipoles (frequency domain: no trim)",
         SurveyType::VmdAlongLine,
         20,
         0,
         0,
         1,
         {},
         1.0 / 30000,
         1.0 / 100,
         {30.0, 3.0, 1000.0},
         {5.0, 60.0}},
    };
    for (const Sounding &c : cases) {
        const Computed whole = compute(c, Trim::None, 1);
        const Computed trimmed = compute(c, Trim::Both, 1);
        ASSERT_EQ(whole.values.size(), trimmed.values.size()) << c.name;
        const double change = largestChange(whole.values, trimmed.values);
        EXPECT_LT(change, 2e-7) << c.name;
        EXPECT_EQ(compute(c, Trim::Both, 4).values, trimmed.values) << c.name;
        std::cout << c.name << ": largest relative change " << change << ", kernels " << trimmed.kernels
                  << " of " << whole.kernels << ", repeated on wider windows " << trimmed.tighter
                  << ", on the whole grid " << trimmed.repeats << "\n";
        EXPECT_EQ(trimmed.tighter, c.widerPasses) << c.name;
        EXPECT_EQ(trimmed.repeats, 0u) << c.name;
        // Dipoles take the whole grid, the coincident circle (whose product row has no bound)
        // every wavenumber of the frequencies the frequency trim keeps.
        if (c.type == SurveyType::VmdAlongLine) {
            EXPECT_EQ(trimmed.values, whole.values) << c.name;
        } else if (c.type != SurveyType::CoincidentLoops) {
            EXPECT_LT(trimmed.kernels, whole.kernels * (2 + 3 * c.widerPasses) / 3) << c.name;
        }
    }
}

// A gate whose value is near zero cannot carry a bound relative to it: such a sounding is computed
// again on every frequency and wavenumber and gets the whole grid's values, bit for bit.
TEST(WavenumberTrim, AGateNearZeroTakesTheWholeGrid)
{
    // Outside a fixed loop over a conductive layer the decay changes sign between 6.8e-5 and 9.3e-5 s:
    // a gate goes where it does.
    const Sounding c{"fixed loop, sign change",
                     qelt::SurveyType::FixedRectangularLoop,
                     200,
                     150,
                     120,
                     0,
                     {0.02, 5e-5, false},
                     0,
                     0,
                     {100.0, 10.0, 300.0},
                     {40.0, 40.0}};
    double before = 6.8e-5, after = 9.3e-5;
    const double sign = compute(c, {before}, Trim::None, 1).values[0];
    ASSERT_LT(sign * compute(c, {after}, Trim::None, 1).values[0], 0.0);
    for (int i = 0; i < 40; ++i) {
        const double t = std::sqrt(before * after);
        (compute(c, {t}, Trim::None, 1).values[0] * sign > 0.0 ? before : after) = t;
    }
    const arofdoubleM gates = {2e-5, before, 1e-3};
    const Computed trimmed = compute(c, gates, Trim::Both, 1);
    ASSERT_LT(std::fabs(trimmed.values[1]), 1e-6 * std::fabs(trimmed.values[2]));
    EXPECT_EQ(trimmed.repeats, 1u);
    EXPECT_EQ(trimmed.values, compute(c, gates, Trim::None, 1).values);
}

// With sensitivities the trim's bound covers every rho_j dV/drho_j and h_j dV/dh_j as well: each within
// 2e-7 of the gate's value |V| of the whole grid's, over fewer kernels.
TEST(WavenumberTrim, SensitivitiesStayWithinTheBoundOfTheWholeGrid)
{
    using qelt::SurveyType;
    const Sounding cases[] = {
        {"central loop, 20 layers",
         SurveyType::CentralLoop,
         100,
         0,
         0,
         0,
         {0.02, 1e-5, false},
         1e-5,
         1e-2,
         Earths[5].rho,
         Earths[5].h},
        {"coincident loop, thin conductor",
         SurveyType::CoincidentLoops,
         100,
         0,
         0,
         0,
         {0.0, 0.0, false},
         1e-6,
         1e-2,
         Earths[2].rho,
         Earths[2].h},
        {"central loop raised 40 m, B",
         SurveyType::CentralLoop,
         30,
         0,
         0,
         40,
         {0.02, 5e-5, true},
         1e-5,
         1e-2,
         Earths[3].rho,
         Earths[3].h},
        {"central loop, 20 000 ohm-m",
         SurveyType::CentralLoop,
         100,
         0,
         0,
         0,
         {0.02, 1e-5, false},
         1e-6,
         1e-3,
         Earths[1].rho,
         Earths[1].h},
        {"central loop, 0.1 ohm-m",
         SurveyType::CentralLoop,
         50,
         0,
         0,
         0,
         {0.02, 1e-5, false},
         1e-5,
         1e-1,
         Earths[0].rho,
         Earths[0].h},
    };
    for (const Sounding &c : cases) {
        struct Jacobian {
            arofdoubleM values;
            arararofdoubleM sens;
            std::uint64_t kernels = 0;
        };
        auto jacobian = [&](bool trim) {
            Engine engine;
            engine.Settings.DomainIsTime = true;
            KernelWorkspace &ws = Workspace(engine);
            ws.TrimFrequencies = trim;
            ws.TrimWavenumbers = trim;
            ws.WindowWavenumbers = false;
            constexpr int Gates = 20;
            for (int i = 0; i < Gates; ++i)
                engine.ActiveProfile.Channels.push_back(
                    c.firstGate * std::pow(c.lastGate / c.firstGate, i / (Gates - 1.0)));
            engine.ActiveProfile.PulseTimes.assign(Gates, c.waveform.PulseTime);
            StationGeometry g = SurveyStationGeometry(c.type, c.size, c.sideY, c.offset, 0.0, 0.0);
            g.SourceHeight = c.height;
            g.ReceiverHeight = c.height;
            StationData st = MakeSurveyStation(g, true, Gates, c.rho, c.h, c.waveform, 0.0);
            ForwardStation(engine, st);
            ararofdoubleM mask;
            PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
            Jacobian out;
            const std::uint64_t before = ws.KernelEvaluations;
            ComputeSensitivity(engine, st.Setup, mask, engine.ActiveProfile.Channels,
                               engine.ActiveProfile.PulseTimes, c.rho, c.h, out.sens);
            out.kernels = ws.KernelEvaluations - before;
            out.values = st.Computed[1][0];
            return out;
        };
        const Jacobian whole = jacobian(false), trimmed = jacobian(true);
        double worst = 0.0;
        for (int g = 0; g < 2; ++g) {
            ASSERT_EQ(trimmed.sens[g].size(), whole.sens[g].size()) << c.name;
            for (std::size_t j = 0; j < whole.sens[g].size(); ++j) {
                const double parameter = g == 0 ? c.rho[j] : c.h[j];
                for (std::size_t t = 0; t < whole.values.size(); ++t) {
                    const double value = std::fabs(whole.values[t]) * 1e-6; // Computed carries 1e6
                    worst = std::max(worst, std::fabs(trimmed.sens[g][j][t] - whole.sens[g][j][t]) *
                                                parameter / value);
                }
            }
        }
        EXPECT_LT(worst, 2e-7) << c.name;
        if (c.type != qelt::SurveyType::CoincidentLoops) { // the frequency trim only
            EXPECT_LT(trimmed.kernels, whole.kernels * 3 / 4) << c.name;
        }
        std::cout << c.name << ": largest change of a sensitivity to a logarithm, relative to the gate, "
                  << worst << "; kernels " << trimmed.kernels << " of " << whole.kernels << "\n";
    }
}

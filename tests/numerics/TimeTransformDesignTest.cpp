// The time transform's cosine/sine designs on the engine's frequency grid, applied to spectra known
// in closed form and held to their closed forms in time: the central loop over a half-space and
// single relaxations. This judges the designs alone (no wavenumbers, no loop weights).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/LoopReference.h"
#include "numerics/EM1d.h"
#include "numerics/LayeredEarthFilters.h"

namespace
{

namespace lr = qelt::test::loopref;
using cplx = std::complex<long double>;

// The engine's weights at time t: h(t) = -sum w_i Im H_i / omega_i (cosine), d(t) = -dh/dt =
// sum w_i Im H_i (sine), where Im H is the spectrum below.
class EngineDesigns
{
  public:
    const arofdoubleM &weights(double t, bool sine)
    {
        auto [it, fresh] = cache_.try_emplace({t, sine});
        if (fresh)
            CosineSineFilterOnLogGrid(em1d::TimeGridCount, em1d::TimeGridCount, em1d::TimeGridFirst,
                                      em1d::TimeGridLast, t, sine, grid_, it->second);
        return it->second;
    }
    const arofdoubleM &grid()
    {
        weights(1e-3, false);
        return grid_;
    }

    // Applies the design to a spectrum S (one value per grid frequency): h(t) or d(t).
    double apply(const std::vector<long double> &S, double t, bool sine)
    {
        const arofdoubleM &w = weights(t, sine);
        long double sum = 0;
        for (std::size_t i = 0; i < S.size(); ++i)
            sum += sine ? w[i] * S[i] : -w[i] * S[i] / grid_[i];
        return static_cast<double>(sum);
    }

  private:
    std::map<std::pair<double, bool>, arofdoubleM> cache_;
    arofdoubleM grid_;
};

// The step-off spectrum of the field at the centre of a circle of radius R on a half-space of
// conductivity sigma (T/A): S(omega) = -mu0 Im F(i omega), F(s) the field of a harmonic current
// e^(st) (Ward and Hohmann), F = (3 - (3 + 3x + x^2) e^-x) / (x^2 R), x = R sqrt(s mu0 sigma).
// Then h(t) = (2/pi) int S / omega cos(omega t) and d(t) = (2/pi) int S sin(omega t).
long double centralLoopSpectrum(double R, double sigma, double omega)
{
    const cplx x =
        static_cast<long double>(R) * std::sqrt(cplx(0, omega) * static_cast<long double>(lr::Mu0 * sigma));
    cplx F;
    if (std::abs(x) < 1) {
        // sum_{n>=2} (-1)^(n+1) (n-1)(n-3) / n! x^(n-2): the closed form cancels for small x.
        cplx power = 1;
        long double factorial = 1;
        for (int n = 2; n < 60; ++n) {
            factorial *= n;
            F += static_cast<long double>((n % 2 ? 1 : -1) * (n - 1) * (n - 3)) / factorial * power;
            power *= x;
        }
        F /= static_cast<long double>(R);
    } else {
        F = (3.0L - (3.0L + 3.0L * x + x * x) * std::exp(-x)) / (x * x * static_cast<long double>(R));
    }
    return -static_cast<long double>(lr::Mu0) * F.imag();
}

std::vector<double> timesPerQuarterDecade(double from, double to)
{
    std::vector<double> t;
    for (int e = static_cast<int>(std::lround(4 * std::log10(from))); e <= std::lround(4 * std::log10(to));
         ++e)
        t.push_back(std::pow(10.0, e / 4.0));
    return t;
}

} // namespace

// Circles of 1 to 1000 m over 1 to 1e5 ohm-m, 1 us to 3 s: the flat early decay of a loop large
// against the diffusion length (its spectrum falls as 1/omega past the grid's top), small loops over
// resistive ground (a spectrum still rising at the top) and the late field over a conductor (the grid's
// low end). Values below 1e-10 of the case's value at 1 us are left out.
TEST(TimeTransformDesign, CentralLoopSpectraGiveTheHalfSpaceClosedFormsInTime)
{
    EngineDesigns designs;
    const arofdoubleM &grid = designs.grid();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(em1d::TimeGridCount));
    struct Worst {
        double error = 0;
        std::string where;
    };
    // dB/dt and B; early (t <= 10 us) and the rest.
    Worst worst[2][2];
    int compared = 0;
    for (double R : {0.5, 1.5, 5.0, 15.0, 50.0, 150.0, 500.0})
        for (double rho : {1.0, 10.0, 100.0, 1e3, 1e4, 1e5}) {
            const double sigma = 1 / rho;
            std::vector<long double> S(grid.size());
            for (std::size_t i = 0; i < grid.size(); ++i)
                S[i] = centralLoopSpectrum(R, sigma, grid[i]);
            for (bool sine : {true, false}) {
                auto reference = [&](double t) {
                    return sine ? lr::halfspace::CentralDecay(R, sigma, t)
                                : lr::halfspace::CentralField(R, sigma, t);
                };
                const double first = reference(1e-6);
                for (double t : timesPerQuarterDecade(1e-6, 3.0)) {
                    const double want = reference(t);
                    if (std::fabs(want) < 1e-10 * std::fabs(first))
                        continue;
                    const double error = std::fabs(designs.apply(S, t, sine) / want - 1);
                    Worst &w = worst[sine ? 0 : 1][t <= 1.01e-5 ? 0 : 1];
                    if (!(error <= w.error)) {
                        w.error = error;
                        w.where = "radius " + std::to_string(R) + " m, " + std::to_string(rho) +
                                  " ohm-m, t " + std::to_string(t);
                    }
                    ++compared;
                }
            }
        }
    // Measured: dB/dt 1.02e-3 to 10 us (a 1 m loop over 1e5 ohm-m at 1 us) and 1.1e-5 after; B 1.8e-4
    // and 2.1e-6. The same designs on 100 frequencies over the same span: 2.8e-2, 6.7e-3, 1.3e-2 and
    // 1.5e-4; on 140: 1.7, 7.3e-2, 6.6e-2 and 2.3e-2.
    const double bound[2][2] = {{1.5e-3, 3e-5}, {3e-4, 5e-6}};
    for (int kind = 0; kind < 2; ++kind)
        for (int late = 0; late < 2; ++late) {
            const Worst &w = worst[kind][late];
            EXPECT_LE(w.error, bound[kind][late])
                << (kind == 0 ? "dB/dt" : "B") << (late ? " after" : " to") << " 10 us: " << w.where;
            if (std::getenv("QELT_TEST_VERBOSE"))
                std::printf("%s %s 10 us: %.2e at %s\n", kind == 0 ? "dB/dt" : "B", late ? "after" : "to",
                            w.error, w.where.c_str());
        }
    EXPECT_EQ(compared, 1942);
}

// h(t) = e^(-t/tau) from its spectrum omega tau / (1 + omega^2 tau^2), tau from 1 ns to 0.1 s, t from
// 1 us to 3 s: a conductor's late decay. Relative errors by how far the exponential has fallen.
TEST(TimeTransformDesign, SingleRelaxationsGiveTheirExponentials)
{
    EngineDesigns designs;
    const arofdoubleM &grid = designs.grid();
    // Worst relative error where e^(-t/tau) >= 1e-4, and where it lies in [1e-6, 1e-4).
    double worst[2][2] = {};
    for (int e = -9 * 20; e <= -1 * 20; ++e) {
        const long double tau = std::pow(10.0L, e / 20.0L);
        for (double t : timesPerQuarterDecade(1e-6, 3.0)) {
            const long double truth = std::exp(-t / tau);
            if (truth < 1e-6L)
                continue;
            for (bool sine : {true, false}) {
                std::vector<long double> S(grid.size());
                for (std::size_t i = 0; i < grid.size(); ++i) {
                    const long double wt = grid[i] * tau;
                    S[i] = wt / (1 + wt * wt);
                }
                // The cosine design gives h = e^(-t/tau); the sine design d = -dh/dt = e^(-t/tau) / tau.
                const long double got = sine ? designs.apply(S, t, true) * tau : designs.apply(S, t, false);
                const double error = static_cast<double>(std::fabs(got / truth - 1));
                double &w = worst[sine ? 0 : 1][truth >= 1e-4L ? 0 : 1];
                w = std::max(w, error);
            }
        }
    }
    // Measured: sine 1.10e-4 and 8.0e-5, cosine 8.5e-7 and 4.5e-5 (on 140 frequencies over the same
    // span 1.9e-3, 2.5e-2, 1.1e-3 and 2.5e-2).
    EXPECT_LE(worst[0][0], 2e-4);
    EXPECT_LE(worst[0][1], 1.5e-4);
    EXPECT_LE(worst[1][0], 2e-6);
    EXPECT_LE(worst[1][1], 1e-4);
    if (std::getenv("QELT_TEST_VERBOSE"))
        std::printf("sine %.2e %.2e cosine %.2e %.2e\n", worst[0][0], worst[0][1], worst[1][0], worst[1][1]);
}

// The field of slow relaxations, tau from 1 s to 1e6 s, at 10 us to 1 s: what is left of a field that
// decays slowly (a conductor's large scales, a receiver far out), from its spectrum near and below
// 1 / tau. The grid's low end must reach below the slowest of them: a grid cut at 6.2e-4 rad/s (the
// same spacing) gives 0.69 of the truth missing at tau = 1e4 s, cut at 3.3e-5 rad/s 0.47 at 1e5 s.
TEST(TimeTransformDesign, SlowRelaxationsKeepTheirFieldFromTheGridsLowEnd)
{
    EngineDesigns designs;
    const arofdoubleM &grid = designs.grid();
    double worst = 0;
    for (int e = 0; e <= 6 * 4; ++e) {
        const long double tau = std::pow(10.0L, e / 4.0L);
        std::vector<long double> S(grid.size());
        for (std::size_t i = 0; i < grid.size(); ++i) {
            const long double wt = grid[i] * tau;
            S[i] = wt / (1 + wt * wt);
        }
        for (double t : timesPerQuarterDecade(1e-5, 1.0))
            worst = std::max(
                worst, static_cast<double>(std::fabs(designs.apply(S, t, false) / std::exp(-t / tau) - 1)));
    }
    // Measured: 2.9e-6.
    EXPECT_LE(worst, 2e-5);
    if (std::getenv("QELT_TEST_VERBOSE"))
        std::printf("slow relaxations' field: %.2e\n", worst);
}

// The coincident loop's layered response, from the early gates of a small loop to the late ones
// of a large loop, judged against a reference of this file: the loop's flux per ampere as an
// integral over wavenumber of the area's spectrum times the TE reflection coefficient, in the
// Laplace domain, brought to time by a Talbot inversion. Both engines take the loop as the circle
// of diameter A.
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace born;
using cd = std::complex<double>;

namespace
{

constexpr double Pi = 3.14159265358979323846;
constexpr double Pulse = 0.01;

// A layered ground: resistivities from the top down and the thicknesses of all but the last.
struct Ground {
    const char *name;
    std::vector<double> rho, h;
};

// Gauss-Legendre nodes and weights on [0, 1] (Newton on the Legendre polynomial).
struct GaussRule {
    std::vector<double> x, w;
    explicit GaussRule(int n)
    {
        for (int i = 0; i < n; ++i) {
            double z = std::cos(Pi * (i + 0.75) / (n + 0.5)), dp = 1;
            for (int it = 0; it < 100; ++it) {
                double p0 = 1, p1 = z;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (z * p1 - p0) / (z * z - 1);
                const double dz = p1 / dp;
                z -= dz;
                if (std::fabs(dz) < 1e-16)
                    break;
            }
            x.push_back((1 - z) / 2);
            w.push_back(1 / ((1 - z * z) * dp * dp));
        }
    }
};

// The TE reflection coefficient (l - Y1) / (l + Y1) of the ground at wavenumber l and Laplace
// variable s, Y1 the surface admittance of the tanh recursion from the bottom up.
cd reflection(const Ground &g, double l, cd s)
{
    auto u = [&](double rho) { return std::sqrt(l * l + s * Mu0 / rho); };
    cd Y = u(g.rho.back());
    for (int j = int(g.h.size()) - 1; j >= 0; --j) {
        const cd uj = u(g.rho[std::size_t(j)]);
        const cd t = std::tanh(uj * g.h[std::size_t(j)]);
        Y = uj * (Y + uj * t) / (uj + Y * t);
    }
    return (l - Y) / (l + Y);
}

// Fixed Talbot inversion (16 nodes) of F at time t, F real on the real axis.
double talbot(const std::function<cd(cd)> &F, double t)
{
    const int M = 16;
    const double r = 2.0 * M / (5.0 * t);
    double sum = 0.5 * (F(cd(r)) * std::exp(r * t)).real();
    for (int k = 1; k < M; ++k) {
        const double th = k * Pi / M, cot = 1 / std::tan(th);
        const cd s = r * th * cd(cot, 1);
        const double sigma = th + (th * cot - 1) * cot;
        sum += (std::exp(t * s) * F(s) * cd(1, sigma)).real();
    }
    return r / M * sum;
}

// The loop's flux per ampere in the Laplace domain is mu0 int W(l) r_TE(l, s) dl, W the area's
// spectrum |F(k)|^2 averaged over the directions of k, times l^2 / (4 pi). Its inverse transform
// for t > 0 is the emf per ampere after a unit step-off (positive for a decay). Wavenumbers past
// L = 10 sqrt(mu0 sigma_max / t) decay in time as exp(-l^2 t / (mu0 sigma_max)) or faster, so
// the integral stops there.
struct LoopReference {
    std::vector<double> l, w; // quadrature nodes times their weights W(l) dl

    LoopReference(const std::function<double(double)> &W, const Ground &g, double earliest, double latest,
                  double length)
    {
        const double sigma = 1 / *std::min_element(g.rho.begin(), g.rho.end());
        const double top = 10 * std::sqrt(Mu0 * sigma / earliest);
        // Geometric panels from far below the smallest wavenumber of the latest time, at most
        // half the inverse of the loop's and the layers' lengths wide.
        double step = 1.0 / (2 * length);
        for (double th : g.h)
            step = std::min(step, 1.0 / (2 * th));
        double x = 1e-3 * std::sqrt(Mu0 / *std::max_element(g.rho.begin(), g.rho.end()) / latest);
        std::vector<double> edges{0.0, x};
        while (x < top) {
            x = std::min(top, std::min(x * 1.3, x + step));
            edges.push_back(x);
        }
        const GaussRule rule(8);
        for (std::size_t p = 0; p + 1 < edges.size(); ++p)
            for (std::size_t i = 0; i < rule.x.size(); ++i) {
                const double li = edges[p] + (edges[p + 1] - edges[p]) * rule.x[i];
                l.push_back(li);
                w.push_back(W(li) * (edges[p + 1] - edges[p]) * rule.w[i]);
            }
    }

    // The gate's value: the step-off response at t less that at t + the pulse length.
    double At(const Ground &g, double t) const
    {
        auto F = [&](cd s) {
            cd sum = 0;
            for (std::size_t i = 0; i < l.size(); ++i)
                sum += w[i] * reflection(g, l[i], s);
            return Mu0 * sum;
        };
        return talbot(F, t) - talbot(F, t + Pulse);
    }
};

// W(l) of a circle of radius a: pi a^2 J1(l a)^2.
std::function<double(double)> circle(double a)
{
    return [a](double l) {
        const double j = std::cyl_bessel_j(1.0, l * a);
        return Pi * a * a * j * j;
    };
}

const std::vector<double> Gates = {1e-5,   1.6e-5, 2.5e-5, 4e-5, 6.3e-5, 1e-4,   1.6e-4,
                                   2.5e-4, 4e-4,   6.3e-4, 1e-3, 1.6e-3, 2.5e-3, 4e-3};

// The layered-earth engine's coincident loop of size A over the ground, per ampere.
std::vector<double> layeredEarthValues(double A, const Ground &g)
{
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.ActiveProfile.Channels = Gates;
    engine.ActiveProfile.PulseTimes.assign(Gates.size(), Pulse);
    em1d::SurveyWaveform wave;
    wave.PulseTime = Pulse;
    const em1d::StationGeometry geometry =
        em1d::SurveyStationGeometry(qelt::SurveyType::CoincidentLoops, A, 0, 0, 0, 0);
    em1d::StationData st = em1d::MakeSurveyStation(geometry, true, Gates.size(), g.rho, g.h, wave, 0);
    em1d::ForwardStation(engine, st);
    // Computed as a data file holds them: x 1e6.
    std::vector<double> v = st.Computed[1][0];
    for (double &x : v)
        x /= 1e6;
    return v;
}

struct CoincidentLoopFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    // A line of one coincident loop of size A with the gates above, its filters built.
    void makeLine(double A, const std::vector<double> &observed = {})
    {
        qelt::test::SyntheticLine{
            .Type = 4,
            .ArraySize = A,
            .Channels = Gates,
            .Positions = {0},
            .Components = 1,
            .Values = [&](int, int, int k) { return observed.empty() ? 1.0 : observed[std::size_t(k)]; }}
            .FillInto(line);
        line.PulseTime = Pulse;
        line.NodesX = {-20, 0, 20};
        line.NodesZ = {0, 10, 20, 30, 60, 100};
        e.StrikeNodes = {0, 25, 50};
        BuildKernelDistances(e);
    }

    // Born's host data of a layer stack (air first) at every gate, by the local forward's
    // host response.
    std::vector<double> hostValues(const arofdoubleM &rho, const arofdoubleM &h)
    {
        std::vector<double> v(Gates.size(), 0.0);
        for (std::size_t f = 0; f < line.AngularFrequencies.size(); ++f) {
            complex H;
            HostResponseOfLayers(e, rho, h, line.AngularFrequencies[f], H);
            for (std::size_t g = 0; g < Gates.size(); ++g)
                v[g] += H.im * e.TimeTransformWeights[g][f];
        }
        return v;
    }
};

} // namespace

TEST(CoincidentLoopReference, ReproducesTheCentralLoopClosedForm)
{
    // The same flux integral with the central loop's W(l) = (a / 2) l J1(l a), against
    // dBz/dt at the centre of a loop on a half-space after a step-off.
    const double a = 50, rho = 100;
    const Ground g{"100", {rho}, {}};
    auto central = [a](double l) { return a / 2 * l * std::cyl_bessel_j(1.0, l * a); };
    const LoopReference ref(central, g, 1e-5, 4e-3 + Pulse, a);
    auto closedForm = [&](double t) {
        const double u = a * std::sqrt(Mu0 / (4 * rho * t));
        return rho / (a * a * a) *
               (3 * std::erf(u) - 2 / std::sqrt(Pi) * u * (3 + 2 * u * u) * std::exp(-u * u));
    };
    for (double t : Gates)
        EXPECT_NEAR(ref.At(g, t) / (closedForm(t) - closedForm(t + Pulse)), 1.0, 1e-5) << t;
}

TEST_F(CoincidentLoopFixture, LayeredResponsesMatchTheReferenceForEachLoopShape)
{
    // Loops of 5 m to 100 m over a half-space and over a conductive basement, from 10 us: the
    // early gates of a small loop see wavenumbers far beyond 1 / loop size.
    const Ground grounds[] = {{"300", {300}, {}}, {"100:30,10", {100, 10}, {30}}};
    for (const Ground &g : grounds)
        for (double A : {5.0, 20.0, 100.0}) {
            SCOPED_TRACE("A = " + std::to_string(A) + " over " + g.name);
            const LoopReference circleRef(circle(A / 2), g, Gates.front(), Gates.back() + Pulse, A / 2);
            makeLine(A);
            arofdoubleM rho{AirResistivity}, h{1e30};
            rho.insert(rho.end(), g.rho.begin(), g.rho.end());
            h.insert(h.end(), g.h.begin(), g.h.end());
            const std::vector<double> born = hostValues(rho, h);
            const std::vector<double> layered = layeredEarthValues(A, g);
            // The iteration's host data come from the kernel tables' pass: the same values.
            BuildHostLayers(e, {g.rho.front(), g.rho.front(), g.rho.front(), g.rho.back(), g.rho.back()},
                            0.0);
            std::vector<double> tables(Gates.size(), 0.0);
            for (std::size_t f = 0; f < line.AngularFrequencies.size(); ++f) {
                if (!e.FrequencyCounts(int(f)))
                    continue;
                BuildKernelTables(e, line.AngularFrequencies[f]);
                complex H;
                HostResponseOfKernelTables(e, H);
                for (std::size_t k = 0; k < Gates.size(); ++k)
                    tables[k] += H.im * e.TimeTransformWeights[k][f];
            }
            for (std::size_t k = 0; k < Gates.size(); ++k) {
                const double t = Gates[k];
                const double c = circleRef.At(g, t);
                if (std::getenv("QELT_TEST_VERBOSE"))
                    std::printf("A %g %s t %g: circle %.6g born %.6f layered %.6f\n", A, g.name, t, c,
                                born[k] / c, layered[k] / c);
                EXPECT_NEAR(born[k] / c, 1.0, 0.005) << t;
                EXPECT_NEAR(tables[k] / born[k], 1.0, 1e-9) << t;
                EXPECT_NEAR(layered[k] / c, 1.0, 0.005) << t;
            }
        }
}

TEST_F(CoincidentLoopFixture, HalfspaceStartValueOfASmallLoopFindsTheHalfspace)
{
    // A 5 m loop on 300 ohm-m, the data of the layered-earth engine.
    const Ground g{"300", {300}, {}};
    makeLine(5, layeredEarthValues(5, g));
    const double start = HalfspaceStartValue(e, 0.0);
    std::printf("half-space start of a 5 m loop on 300 ohm-m: %.1f ohm-m\n", start);
    EXPECT_NEAR(start / 300, 1.0, 0.05);
}

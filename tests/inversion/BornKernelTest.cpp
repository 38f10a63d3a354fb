#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"
#include "numerics/BornKernelFilters.h"
#include "numerics/ComplexMath.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace born;
using cd = std::complex<double>;

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct KernelFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    void makeLine(int type, double arraySize)
    {
        qelt::test::SyntheticLine{.Type = type, .ArraySize = arraySize, .Positions = {0}}.FillInto(line);
        line.NodesX = {0, 20, 40, 60, 80, 100};
        line.NodesZ = {0, 10, 25, 45, 70};
        e.StrikeNodes = {0, 25, 57.5, 100};
    }
};

// Field of a vertical magnetic dipole on a half-space at the surface, per unit moment.
cd vmdClosedForm(double sigma, double omega, double r)
{
    const cd k = std::sqrt(omega * Mu0 * sigma / 2) * cd(1, -1);
    const cd x = cd(0, 1) * k * r;
    return (9.0 - (9.0 + 9.0 * x + 4.0 * x * x + x * x * x) * std::exp(-x)) /
           (2 * Pi * k * k * std::pow(r, 5));
}

// Field at the centre of a loop of radius a on a half-space, per unit current.
cd centralLoopClosedForm(double sigma, double omega, double a)
{
    const cd k = std::sqrt(omega * Mu0 * sigma / 2) * cd(1, -1);
    const cd x = cd(0, 1) * k * a;
    return -(3.0 - (3.0 + 3.0 * x + x * x) * std::exp(-x)) / (k * k * a * a * a);
}

} // namespace

TEST_F(KernelFixture, TabulationDistancesAndFrequencyDomainKeepsItsFrequencies)
{
    makeLine(0, 50);
    line.AngularFrequencies = {100, 1000};
    BuildKernelDistances(e);
    ASSERT_EQ(e.KernelDistanceCount, 300);
    const double D = std::sqrt(100.0 * 100 + 100.0 * 100);
    EXPECT_NEAR(e.KernelDistances[0], 0.01, 1e-12);
    EXPECT_NEAR(e.KernelDistances[298], std::exp(std::log(0.01) + std::log(110 * D) * 298 / 299), 1e-6);
    EXPECT_NEAR(e.KernelDistances[299], 3 * 1.1 * D, 1e-6);
    EXPECT_NEAR(e.KernelLogStepInverse * std::log(1.1 * D / 0.01), 299, 1e-6);
    EXPECT_EQ(line.AngularFrequencies, (arofdoubleM{100, 1000}));
    EXPECT_TRUE(e.TimeTransformWeights.empty());
    EXPECT_EQ(e.ArrayFilter.size(), 1u);
    EXPECT_EQ(e.DistanceFilter.size(), 300u);
    EXPECT_TRUE(e.DistanceFilter2.empty());
    EXPECT_EQ(e.FilterAbscissas.size(), 180u);

    // The rows are Hankel transforms: int e^(-lz) J0(lr) dl = 1/sqrt(r^2 + z^2),
    // int e^(-lz) J1(lr) dl = (1 - z/sqrt(r^2 + z^2)) / r.
    const double z = 20;
    arofdoubleM f(180);
    for (int k = 0; k < 180; ++k)
        f[k] = std::exp(-e.FilterAbscissas[k] * z);
    EXPECT_NEAR(DotProduct(f, e.ArrayFilter[0], 180), 1 / std::sqrt(50.0 * 50 + z * z), 1e-6 / 50);
    for (int i : {150, 200, 250}) {
        const double r = e.KernelDistances[i];
        const double exact = (1 - z / std::hypot(r, z)) / r;
        EXPECT_NEAR(DotProduct(f, e.DistanceFilter[i], 180), exact, 1e-4 * exact) << r;
    }
}

TEST_F(KernelFixture, LoopTypesDesignTheirRowsAtTheLoopRadius)
{
    makeLine(5, 40);
    BuildKernelDistances(e);
    EXPECT_EQ(FilterKernelRadius, 20.0);
    ASSERT_EQ(e.DistanceFilter2.size(), 300u);
    const ararofdoubleM type2 = DesignTransformFilter(2, e.FilterAbscissas, {e.KernelDistances[100]}, 180);
    EXPECT_NEAR(e.DistanceFilter2[100][57], Pi * 40 * type2[0][57], 1e-12 * std::fabs(type2[0][57]) + 1e-300);
}

TEST_F(KernelFixture, TimeTransformAgainstOnePoleClosedForms)
{
    // F(w) = 1/(a + i w), the transform of the causal e^(-at): (2/pi) int Im F sin(wt) dw = -e^(-at);
    // (2/pi) int Im F / w cos(wt) dw = -e^(-at) / a.
    const double a = 2000;
    makeLine(5, 40);
    line.TimeGates = {1e-4, 3e-4, 1e-3};
    line.RelinkActiveChannels();
    auto apply = [&](int g) {
        double s = 0;
        for (int f = 0; f < em1d::TimeGridCount; ++f) {
            const double w = line.AngularFrequencies[f];
            s += e.TimeTransformWeights[g][f] * (-w / (a * a + w * w));
        }
        return s;
    };
    // With h(t) = e^(-at)/a the step-off response, H = 1/a its static value (F(0)), r the ramp and
    // P the pulse switched on at r - P: B = H (1 - m/r) + (1/r) int_{t-m}^t h - h(t + P - r), and
    // -dB/dt = (h(t - r) - h(t)) / r after the ramp, (H - h(t)) / r inside it, -dh/dt at a step,
    // less -dh/dt(t + P - r); each times mu0, the static part through TimeStaticShare.
    struct Case {
        bool bField;
        double pulse, ramp;
    } cases[] = {{false, 0, 0},   {true, 0, 0},        {false, 2e-4, 0},
                 {true, 2e-4, 0}, {false, 1e-2, 5e-5}, {true, 1e-2, 2e-4}};
    auto h = [a](double t) { return std::exp(-a * t) / a; };
    for (const Case &c : cases) {
        line.BFieldData = c.bField;
        line.PulseTime = c.pulse;
        line.RampTime = c.ramp;
        BuildTimeTransformWeights(e);
        ASSERT_EQ(line.AngularFrequencies.size(), std::size_t(em1d::TimeGridCount));
        EXPECT_NEAR(line.AngularFrequencies.front(), 1e-9, 1e-20);
        EXPECT_NEAR(line.AngularFrequencies.back(), 1e9, 1e-3);
        EXPECT_EQ(line.ActiveChannels, line.TimeGates);
        for (int g = 0; g < 3; ++g) {
            const double t = line.TimeGates[g], r = c.ramp, P = c.pulse;
            double expected;
            if (c.bField) {
                const double m = std::min(t, r);
                expected = r > 0 ? (1 - m / r) / a + (h(t - m) - h(t)) / (a * r) : h(t);
            } else {
                expected = r == 0 ? a * h(t) : t > r ? (h(t - r) - h(t)) / r : (1 / a - h(t)) / r;
            }
            if (P > 0)
                expected -= c.bField ? h(t + P - r) : a * h(t + P - r);
            expected *= Mu0;
            const double value = apply(g) + e.TimeStaticShare[g] * Mu0 / a;
            const double scale = c.bField ? Mu0 / a : Mu0;
            EXPECT_NEAR(value, expected, 5e-4 * scale)
                << c.bField << " " << c.pulse << " " << c.ramp << " " << t;
        }
        // For dB/dt the frequencies far below the gates weigh nothing: they are left out, with
        // weights of exactly 0 (so the loops that skip them and those that sum them agree); the
        // B field's weights of a step-off grow as 1/omega there and keep them (a pulse's switch-on
        // takes that growth out again behind the ramp). Every frequency from 1 rad/s to a thousand
        // times the first gate's 1/t counts; the grid's top, five decades above it, may be left out.
        if (c.pulse == 0) {
            EXPECT_EQ(e.FrequencyCounts(0), c.bField) << c.ramp;
        }
        for (int f = 0; f < em1d::TimeGridCount; ++f) {
            const double w = line.AngularFrequencies[f];
            if (!e.FrequencyCounts(f)) {
                for (int g = 0; g < 3; ++g)
                    EXPECT_EQ(e.TimeTransformWeights[g][f], 0.0) << f;
            }
            if (w >= 1.0 && w <= 1e3 / line.TimeGates.front()) {
                EXPECT_TRUE(e.FrequencyCounts(f)) << c.bField << " " << c.pulse << " " << c.ramp << " " << w;
            }
        }
    }
}

TEST_F(KernelFixture, LayerRecursionMatchesTheSurfaceAdmittance)
{
    // Air, 100 ohm-m 30 m, 10 ohm-m 50 m, 300 ohm-m: R1 = u1 / Y1 with the tanh recursion of Y.
    makeLine(5, 40);
    e.LayerResistivities = {AirResistivity, 100, 10, 300};
    e.LayerTops = {AirTop, 0, 30, 80};
    e.LayerThicknesses = {1e30, 30, 50};
    e.FilterAbscissas = {1e-4, 3e-3, 0.02, 0.5};
    e.HostKernelRe.assign(4, 0);
    e.HostKernelIm.assign(4, 0);
    e.KernelOmega = 2 * Pi * 1000;
    for (int k = 0; k < 4; ++k) {
        HostResponseSample(e, k);
        const double l = e.FilterAbscissas[k];
        auto u = [&](double rho) { return std::sqrt(cd(l * l, e.KernelOmega * Mu0 / rho)); };
        cd Y = u(300);
        const double h[] = {30, 50};
        const double rho[] = {100, 10};
        for (int j = 1; j >= 0; --j) {
            const cd uj = u(rho[j]);
            const cd t = std::tanh(uj * h[j]);
            Y = uj * (Y + uj * t) / (uj + Y * t);
        }
        const cd R1 = u(100) / Y;
        const cd K = l * l * R1 / (u(100) + l * R1);
        EXPECT_NEAR(e.HostKernelRe[k], K.real(), 1e-10 * std::abs(K)) << l;
        EXPECT_NEAR(e.HostKernelIm[k], K.imag(), 1e-10 * std::abs(K)) << l;
    }
}

TEST_F(KernelFixture, HalfspaceHostResponsesAgainstClosedForms)
{
    struct Case {
        int type;
        double rho, freq, S;
    } cases[] = {{0, 100, 1000, 50},  {0, 10, 100, 100},  {0, 100, 10000, 20},
                 {5, 100, 1000, 100}, {5, 10, 10000, 50}, {5, 300, 100, 200}};
    for (const Case &c : cases) {
        makeLine(c.type, c.S);
        line.TimeDomain = false; // the central loop compared in the frequency domain
        BuildKernelDistances(e);
        BuildHalfspaceLayers(e, 0.0, c.rho);
        const double omega = 2 * Pi * c.freq;
        complex h;
        HostResponse(e, h, omega);
        const cd exact = c.type == 0 ? vmdClosedForm(1 / c.rho, omega, c.S)
                                     : centralLoopClosedForm(1 / c.rho, omega, c.S / 2);
        EXPECT_NEAR(h.re, exact.real(), 2e-3 * std::abs(exact)) << c.type << " " << c.rho << " " << c.freq;
        EXPECT_NEAR(h.im, exact.imag(), 2e-3 * std::abs(exact)) << c.type << " " << c.rho << " " << c.freq;
    }
}

TEST_F(KernelFixture, TimeDomainLoopHostResponseHasNoRealPartAndCoincidentKernelIsReduced)
{
    makeLine(4, 40);
    BuildKernelDistances(e);
    BuildHalfspaceLayers(e, 0.0, 50);
    complex h;
    HostResponse(e, h, 1e4);
    EXPECT_EQ(h.re, 0.0);
    EXPECT_NE(h.im, 0.0);
    // Coincident-loop kernel: l R1 / (u1 + l R1) - 1/2 in the real part.
    const double l = e.HostFilterAbscissas()[120];
    const cd u = std::sqrt(cd(l * l, 1e4 * Mu0 / 50));
    const cd K = l / (u + l);
    EXPECT_NEAR(e.HostKernelRe[120], K.real() - 0.5, 1e-12);
    EXPECT_NEAR(e.HostKernelIm[120], K.imag(), 1e-12);
}

TEST_F(KernelFixture, LayerAmplitudesOfAHomogeneousHostDecayFromTheSurface)
{
    // Many layers of one resistivity: S = lambda^2/(lambda + u) e^(-u z) at every sample depth;
    // at a low frequency the J1 transform of (lambda/2) e^(-lambda z) is r / (2 (r^2 + z^2)^1.5).
    makeLine(0, 50);
    BuildKernelDistances(e);
    BuildHostLayers(e, arofdoubleM(4, 80.0), 0.0);
    const double omega = 2 * Pi * 500;
    BuildKernelTables(e, omega);
    const int samples = static_cast<int>(e.DepthSampleLayers.size());
    for (int d : {0, 9, samples / 2, samples - 1})
        for (int k : {20, 90, 150}) {
            const double l = e.FilterAbscissas[k];
            const double z = e.LayerTops[e.DepthSampleLayers[d]];
            const cd u = std::sqrt(cd(l * l, omega * Mu0 / 80));
            const cd S = l * l / (l + u) * std::exp(-u * z);
            EXPECT_NEAR(e.LayerAmplitudeRe[d][k], S.real(), 1e-9 * std::abs(S) + 1e-300) << d << " " << k;
            EXPECT_NEAR(e.LayerAmplitudeIm[d][k], S.imag(), 1e-9 * std::abs(S) + 1e-300) << d << " " << k;
        }

    BuildKernelTables(e, 1e-6);
    for (int d : {3, samples / 2, samples - 1}) {
        const double z = e.LayerTops[e.DepthSampleLayers[d]];
        for (double r : {5.0, 17.3, 60.0, 140.0}) {
            const double exact = r / (2 * std::pow(r * r + z * z, 1.5));
            double x = std::log(r);
            std::int32_t pos = -1;
            const double v = EvaluateKernelTable(e, e.KernelSplineRe[d], x, pos);
            EXPECT_NEAR(v, exact, 2e-3 * exact) << d << " " << r;
            // The same position and offset serve another table of the same grid.
            EXPECT_NEAR(EvaluateKernelTable(e, e.KernelSplineIm[d], x, pos), 0.0, 1e-6 * exact);
        }
    }
}

TEST_F(KernelFixture, SecondTransformOfHorizontalDipoles)
{
    // Types 2, 3: S = -(1/2) T R; T2 = J0 transform of lambda S, at a low frequency of
    // (lambda/2) e^(-lambda z), whose transform is z / (2 (r^2 + z^2)^1.5).
    makeLine(2, 50);
    BuildKernelDistances(e);
    BuildHostLayers(e, arofdoubleM(4, 80.0), 0.0);
    BuildKernelTables(e, 1e-6);
    const int d = 20;
    const double z = e.LayerTops[e.DepthSampleLayers[d]];
    for (int i : {120, 160, 200}) {
        const double r = e.KernelDistances[i];
        const double exact = z / (2 * std::pow(r * r + z * z, 1.5));
        EXPECT_NEAR(e.KernelTransform2Re[d][i], exact, 2e-3 * exact) << r;
    }
}

TEST_F(KernelFixture, TableEvaluationExtrapolatesTheEndCubics)
{
    makeLine(0, 50);
    BuildKernelDistances(e);
    arofdoubleM values(300);
    for (int i = 0; i < 300; ++i)
        values[i] = 2 + 0.5 * e.KernelLogDistances[i];
    const arofdoubleM table = BuildAkimaSpline(e.KernelLogDistances, values, 300);
    for (double r : {1e-4, 0.02, 10.0, 500.0, 1e5}) {
        double x = std::log(r);
        std::int32_t pos = -1;
        EXPECT_NEAR(EvaluateKernelTable(e, table, x, pos), 2 + 0.5 * std::log(r), 1e-9) << r;
    }
    // A distance between r298 and 3 r299 falls into the last interval.
    double x = std::log(e.KernelDistances[299] / 1.5);
    std::int32_t pos = -1;
    EvaluateKernelTable(e, table, x, pos);
    EXPECT_EQ(pos, 300 + 3 + 4 * 298);
}

TEST_F(KernelFixture, PooledKernelTablesEqualSerial)
{
    makeLine(5, 40);
    BuildKernelDistances(e);
    BuildHostLayers(e, {30, 10, 100, 300}, 0.0);
    BuildKernelTables(e, 3e3);
    const ararofdoubleM serial = e.KernelSpline2Im;
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    e.Pool = &pool;
    BuildKernelTables(e, 3e3);
    EXPECT_EQ(e.KernelSpline2Im, serial);
    complex a, b;
    e.Pool = nullptr;
    HostResponse(e, a, 3e3);
    e.Pool = &pool;
    HostResponse(e, b, 3e3);
    EXPECT_EQ(a.im, b.im);
}

TEST_F(KernelFixture, FreeSpaceFieldsOfBroadsideAndCoaxialDipoles)
{
    // Over a resistive half-space the dipoles see the free-space field: 1/(4 pi S^3) for the
    // broadside pair (type 2), twice as large and of the other sign for the coaxial pair (type 3).
    for (int type : {2, 3}) {
        makeLine(type, 80);
        BuildKernelDistances(e);
        BuildHalfspaceLayers(e, 0.0, 1e12);
        complex h;
        HostResponse(e, h, 2 * Pi * 1000);
        const double expected = (type == 2 ? 1.0 : -2.0) / (4 * Pi * 80.0 * 80 * 80);
        EXPECT_NEAR(h.re, expected, 1e-4 * std::fabs(expected)) << type;
        EXPECT_NEAR(h.im, 0.0, 1e-6 * std::fabs(expected)) << type;
    }
}

// Forward responses against closed forms of a homogeneous half-space.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace em1d;

namespace
{

// Central loop of radius a over a half-space of conductivity sigma, I = 1 A, step-off.
double wardDbdt(double sigma, double a, double t)
{
    const double th = std::sqrt(mu0 * sigma / (4 * t));
    const double x = th * a;
    return (1.0 / (sigma * a * a * a)) *
           (3 * std::erf(x) - (2 / std::sqrt(Pi)) * x * (3 + 2 * x * x) * std::exp(-x * x));
}
double wardBz(double sigma, double a, double t)
{
    const double th = std::sqrt(mu0 * sigma / (4 * t));
    const double x = th * a;
    return mu0 * (1.0 / (2 * a)) *
           ((3 / (std::sqrt(Pi) * x)) * std::exp(-x * x) + (1 - 3 / (2 * x * x)) * std::erf(x));
}

// Time-domain station data (the engine's value, i.e. Computed / 1e6) for a geometry.
arofdoubleM timeData(const StationGeometry &g, const arofdoubleM &times, bool bfield, const arofdoubleM &rho,
                     const arofdoubleM &h)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.ActiveProfile.Channels = times;
    engine.ActiveProfile.PulseTimes.assign(times.size(), 0.0);
    SurveyWaveform w;
    w.BField = bfield;
    StationData st = MakeSurveyStation(g, true, times.size(), rho, h, w, 0.0);
    ForwardStation(engine, st);
    arofdoubleM out;
    for (double v : st.Computed[1][0])
        out.push_back(v / 1e6);
    return out;
}

} // namespace

TEST(EM1dClosedForm, CentralLoopOverHalfSpace)
{
    const arofdoubleM times = {1e-5, 1e-4, 1e-3, 1e-2};
    const double sigma = 0.01, a = 50.0;
    // The closed form's own values, as a check of the reference itself.
    const double dbdt[] = {2.28580e-4, 1.18048e-6, 3.92576e-9, 1.24772e-11};
    const double bz[] = {1.91099e-9, 8.04865e-11, 2.62306e-12, 8.31998e-14};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(wardDbdt(sigma, a, times[i]) / dbdt[i], 1.0, 1e-5);
        EXPECT_NEAR(wardBz(sigma, a, times[i]) / bz[i], 1.0, 1e-5);
    }

    // The central-loop survey type (the polygon of the circle's area): within 0.3 % from 1e-5 s
    // (the square of equal area it used to be missed by 1 % at 1e-5 s over 200 ohm-m).
    const StationGeometry central = SurveyStationGeometry(qelt::SurveyType::CentralLoop, 100.0, 0, 0, 0, 0);
    const arofdoubleM cD = timeData(central, times, false, {100.0}, {});
    const arofdoubleM cB = timeData(central, times, true, {100.0}, {});
    for (int i = 0; i < 4; ++i) {
        std::printf("t %g central loop dbdt %.6e (%.4f)  B %.6e (%.4f)\n", times[i], cD[i], cD[i] / dbdt[i],
                    cB[i], cB[i] / bz[i]);
        EXPECT_NEAR(cD[i] / wardDbdt(sigma, a, times[i]), 1.0, 3e-3) << times[i];
        EXPECT_NEAR(cB[i] / wardBz(sigma, a, times[i]), 1.0, 3e-3) << times[i];
    }

    // A regular 64-gon on the circle: within 0.3 % from 1e-5 s.
    StationGeometry poly = central;
    poly.SourceVertices.clear();
    for (int k = 0; k <= 64; ++k)
        poly.SourceVertices.push_back({a * std::cos(2 * Pi * k / 64), a * std::sin(2 * Pi * k / 64)});
    const arofdoubleM pD = timeData(poly, times, false, {100.0}, {});
    const arofdoubleM pB = timeData(poly, times, true, {100.0}, {});
    for (int i = 0; i < 4; ++i) {
        std::printf("t %g 64-gon dbdt %.6e (%.4f)  B %.6e (%.4f)\n", times[i], pD[i], pD[i] / dbdt[i], pB[i],
                    pB[i] / bz[i]);
        EXPECT_NEAR(pD[i] / wardDbdt(sigma, a, times[i]), 1.0, 3e-3) << times[i];
        EXPECT_NEAR(pB[i] / wardBz(sigma, a, times[i]), 1.0, 3e-3) << times[i];
    }
}

namespace
{

// Coplanar vertical dipoles over a half-space (e^{iwt}, Im k < 0): the datum
// 1 - Hz/Hz0 of data mode 7.
std::complex<double> waitDatum(double rho, double freq, double r)
{
    using cd = std::complex<double>;
    const double omega = 2 * Pi * freq;
    cd k = std::sqrt(cd(0, -omega * mu0 / rho));
    if (k.imag() > 0)
        k = -k;
    const cd i(0, 1);
    const cd kr = k * r;
    const cd ratio = -2.0 / (kr * kr) *
                     (9.0 - (9.0 + 9.0 * i * kr - 4.0 * kr * kr - i * kr * kr * kr) * std::exp(-i * kr));
    return 1.0 - ratio;
}

} // namespace

TEST(EM1dClosedForm, CoplanarDipolesOverHalfSpace)
{
    struct Case {
        double rho, freq, r, amp, phase;
    };
    const Case cases[] = {
        {100.0, 1000.0, 10.0, 1.84599e-3, 86.13},
        {100.0, 1e4, 50.0, 0.185464, 19.85},
        {10.0, 100.0, 100.0, 0.102744, 47.90},
    };
    for (const Case &c : cases) {
        const std::complex<double> ref = waitDatum(c.rho, c.freq, c.r);
        EXPECT_NEAR(std::abs(ref) / c.amp, 1.0, 1e-4);
        EXPECT_NEAR(std::atan(ref.imag() / ref.real()) * 180 / Pi, c.phase, 0.01);

        Engine engine;
        engine.Settings.DomainIsTime = false;
        engine.ActiveProfile.Channels = {1.0 / c.freq};
        engine.ActiveProfile.PulseTimes = {1.0};
        StationData st =
            MakeSurveyStation(SurveyStationGeometry(qelt::SurveyType::VmdAlongLine, c.r, 0, 0, 0, 0), false,
                              1, {c.rho}, {}, {}, 0);
        ForwardStation(engine, st);
        std::printf("rho %g f %g r %g: amp %.6e (ref %.6e) phase %.3f (ref %.3f)\n", c.rho, c.freq, c.r,
                    st.Computed[0][0][0], c.amp, st.Computed[1][0][0], c.phase);
        EXPECT_NEAR(st.Computed[0][0][0] / std::abs(ref), 1.0, 5e-3);
        EXPECT_NEAR(st.Computed[1][0][0], std::atan(ref.imag() / ref.real()) * 180 / Pi, 0.5);
    }
}

namespace
{

// Coaxial horizontal dipoles on a half-space (both at the surface, axes along the separation r,
// e^{iwt}): the datum q = 1 - Hx/Hx0 of data mode 7. In the air the field is the gradient of a
// scalar potential; the ground reflects its wavenumber-lambda part by (u - lambda)/(u + lambda),
// u = sqrt(lambda^2 + k^2), k^2 = i w mu0 / rho. Along the axis the secondary field is
// (m / 4 pi) d^2F/dr^2 with F = int (u - lambda)/(u + lambda) J0(lambda r) dlambda
// = 1/r + 2 ((1 + kr) e^{-kr} - 1) / (k^2 r^3), and the primary field is 2m / (4 pi r^3), so with
// x = kr (Re x > 0): q = -[1 + (x + 5) e^{-x} + 12 ((1 + x) e^{-x} - 1) / x^2].
std::complex<double> coaxialDatum(double rho, double freq, double r)
{
    using cd = std::complex<double>;
    const cd x = r * std::sqrt(cd(0, 2 * Pi * freq * mu0 / rho));
    const cd e = std::exp(-x);
    return -(1.0 + (x + 5.0) * e + 12.0 * ((1.0 + x) * e - 1.0) / (x * x));
}

} // namespace

TEST(EM1dClosedForm, CoaxialDipolesOnAHalfSpace)
{
    // The closed form's limits: over a perfect conductor the image doubles the field (q -> -1);
    // at low induction numbers q = -(x^3/15 - x^4/24 + ...), without the term linear in frequency
    // that the coplanar pairs have (at x = 0.01: 3 Hz, 100 ohm-m, 20 m).
    EXPECT_NEAR(std::abs(coaxialDatum(1e-12, 1e6, 100) + 1.0), 0.0, 1e-6);
    {
        const double freq = 3.0;
        const std::complex<double> x = 20.0 * std::sqrt(std::complex<double>(0, 2 * Pi * freq * mu0 / 100));
        const std::complex<double> series = -(x * x * x / 15.0 - x * x * x * x / 24.0);
        EXPECT_NEAR(std::abs(coaxialDatum(100, freq, 20) / series - 1.0), 0.0, 1e-3);
    }
    struct Case {
        double rho, freq, r, amp, phase;
    };
    const Case cases[] = {
        {100.0, 1000.0, 20.0, 3.45918e-4, -49.466}, // phase near -45: q ~ -(i)^(3/2)
        {100.0, 64000.0, 20.0, 0.102125, -78.748},
        {10.0, 20000.0, 50.0, 1.02364, 24.076}, // Re q < 0: the arctangent shows q's opposite
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.freq);
        const std::complex<double> ref = coaxialDatum(c.rho, c.freq, c.r);
        EXPECT_NEAR(std::abs(ref) / c.amp, 1.0, 1e-4);
        EXPECT_NEAR(std::atan(ref.imag() / ref.real()) * 180 / Pi, c.phase, 0.01);

        Engine engine;
        engine.Settings.DomainIsTime = false;
        engine.ActiveProfile.Channels = {1.0 / c.freq};
        engine.ActiveProfile.PulseTimes = {1.0};
        StationData st =
            MakeSurveyStation(SurveyStationGeometry(qelt::SurveyType::HmdAcrossLine, c.r, 0, 0, 0, 0), false,
                              1, {c.rho}, {}, {}, 0);
        ForwardStation(engine, st);
        EXPECT_NEAR(st.Computed[0][0][0] / c.amp, 1.0, 5e-3);
        EXPECT_NEAR(st.Computed[1][0][0], c.phase, 0.5);
    }
}

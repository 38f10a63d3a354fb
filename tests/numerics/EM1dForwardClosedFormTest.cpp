// Forward responses against closed forms of a homogeneous half-space.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>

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

namespace
{

// A circular loop of radius a carrying 1 A, its receiver at the centre, both h above a layered
// earth, step-off: -dBz/dt and Bz after the turn-off, computed here without the engine's filters
// or its time transform. In the Laplace domain, with u_j = sqrt(lambda^2 + k_j), k_j = s mu0 / rho_j,
// the surface admittance Y = lambda + D gives r_TE = -D / (2 lambda + D), and D follows the layers
// up from D = k_N / (u_N + lambda) by D := (u D' + t (k - lambda D')) / (u + (lambda + D') t),
// t = tanh(u h_j), never forming the difference of two nearly equal admittances. The step-on field
// is mu0 (a / 2) int (1 + r_TE e^(-2 lambda h)) lambda J1(lambda a) dlambda / s, so after the
// turn-off Bz = L^-1[K / s] and -dBz/dt = -L^-1[K] (t > 0), with
// K(s) = mu0 (a / 2) int D / (2 lambda + D) e^(-2 lambda h) lambda J1(lambda a) dlambda.
// The lambda integral runs over log lambda in Gauss-Legendre panels (e^(-2 lambda h) ends it by
// lambda = 40 / h); the inverse Laplace transform is the fixed Talbot contour's sum.
class RaisedLoopReference
{
  public:
    RaisedLoopReference(double a, double h, arofdoubleM rho, arofdoubleM thick)
        : rho_(std::move(rho)), thick_(std::move(thick))
    {
        static const double xg[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                     -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                     0.7966664774136267,  0.9602898564975363};
        static const double wg[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                     0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                     0.2223810344533745, 0.1012285362903763};
        const double x0 = std::log(1e-9), x1 = std::log(40.0 / h);
        const int panels = 600;
        const double dx = (x1 - x0) / panels;
        for (int p = 0; p < panels; ++p)
            for (int i = 0; i < 8; ++i) {
                const double l = std::exp(x0 + dx * (p + 0.5 + 0.5 * xg[i]));
                lambda_.push_back(l);
                // dlambda = lambda dx
                weight_.push_back(mu0 * a / 2 * 0.5 * dx * wg[i] * std::exp(-2 * l * h) * l * l *
                                  std::cyl_bessel_j(1.0, l * a));
            }
    }

    // -dBz/dt and Bz at time t.
    std::pair<double, double> At(double t) const
    {
        // Fixed Talbot: s(theta) = r theta (cot theta + i), r = 2M / (5t).
        constexpr int M = 32;
        const double r = 2.0 * M / (5.0 * t);
        const cd k0 = K(r);
        double dbdt = 0.5 * (k0 * std::exp(r * t)).real(), b = 0.5 * (k0 / r * std::exp(r * t)).real();
        for (int j = 1; j < M; ++j) {
            const double th = j * Pi / M, cot = std::cos(th) / std::sin(th);
            const cd s(r * th * cot, r * th);
            const cd ds(1.0, th + (th * cot - 1.0) * cot);
            const cd k = K(s), e = std::exp(s * t) * ds;
            dbdt += (k * e).real();
            b += (k / s * e).real();
        }
        return {-dbdt * r / M, b * r / M};
    }

  private:
    using cd = std::complex<double>;

    cd K(cd s) const
    {
        cd sum = 0.0;
        for (std::size_t i = 0; i < lambda_.size(); ++i) {
            const double l = lambda_[i];
            std::size_t j = rho_.size() - 1;
            cd k = s * mu0 / rho_[j], u = std::sqrt(l * l + k);
            cd D = k / (u + l);
            while (j-- > 0) {
                k = s * mu0 / rho_[j], u = std::sqrt(l * l + k);
                const cd t = std::tanh(u * thick_[j]);
                D = (u * D + t * (k - l * D)) / (u + (l + D) * t);
            }
            sum += weight_[i] * D / (2 * l + D);
        }
        return sum;
    }

    arofdoubleM rho_, thick_, lambda_, weight_;
};

} // namespace

TEST(EM1dClosedForm, RaisedCentralLoopAgainstAnIndependentIntegral)
{
    // The central loop (the 64-gon of the circle's area) h above the ground, on the whole frequency
    // grid and on the frequencies the gates carry: within 0.3 % of the integral from 1e-5 to
    // 1e-2 s, where lying on the ground would give several times the value early on.
    const arofdoubleM times = {1e-5, 3e-5, 1e-4, 3e-4, 1e-3, 3e-3, 1e-2};
    struct Case {
        double h;
        arofdoubleM rho, thick;
    };
    const Case cases[] = {
        {30.0, {100.0}, {}},
        {100.0, {100.0}, {}},
        {100.0, {100.0, 10.0, 300.0}, {30.0, 40.0}},
        {1000.0, {100.0, 10.0, 300.0}, {30.0, 40.0}},
    };
    const double a = 50.0;
    auto engineData = [&](const Case &c, double height, bool bfield, bool carried) {
        Engine engine;
        engine.Settings.DomainIsTime = true;
        engine.ActiveProfile.Channels = times;
        engine.ActiveProfile.PulseTimes.assign(times.size(), 0.0);
        Workspace(engine).TrimFrequencies = carried;
        SurveyWaveform w;
        w.BField = bfield;
        StationData st =
            MakeSurveyStation(SurveyStationGeometry(qelt::SurveyType::CentralLoop, 2 * a, 0, 0, 0, height),
                              true, times.size(), c.rho, c.thick, w, 0.0);
        ForwardStation(engine, st);
        arofdoubleM out;
        for (double v : st.Computed[1][0])
            out.push_back(v / 1e6);
        return out;
    };
    for (const Case &c : cases) {
        const RaisedLoopReference ref(a, c.h, c.rho, c.thick);
        const arofdoubleM ground = engineData(c, 0.0, false, false);
        for (bool carried : {false, true}) {
            const arofdoubleM d = engineData(c, c.h, false, carried), b = engineData(c, c.h, true, carried);
            for (std::size_t i = 0; i < times.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "h " << c.h << " m, " << c.rho.size() << " layers, t "
                                                << times[i] << " s, carried " << carried);
                const auto [dbdt, bz] = ref.At(times[i]);
                EXPECT_NEAR(d[i] / dbdt, 1.0, 3e-3)
                    << d[i] << " against " << dbdt << " (ground " << ground[i] << ")";
                EXPECT_NEAR(b[i] / bz, 1.0, 3e-3) << b[i] << " against " << bz;
            }
        }
        EXPECT_GT(ground[0] / ref.At(times[0]).first, 3.0) << "the height matters early on";
    }
}

TEST(EM1dClosedForm, EveryChannelGetsTheFieldOfItsOwnFrequency)
{
    // Frequencies close together, or one listed twice, are as many channels: each holds the
    // field of its own frequency. Periods were matched within 1e-8 s, so that 10 and 10.000001 Hz,
    // 10 and 10.0005 kHz or any two above 100 MHz shared the first channel, which took the
    // second's field, and the second kept none (amplitude 0, phase NaN). Induction numbers from
    // 0.1 to 2000 (the spacing up to 2000 skin depths, 1000 m over 1 ohm-m at 100 kHz).
    const struct {
        double f1, f2, rho, r;
    } cases[] = {{10, 10.000000001, 100, 50}, {10, 10.000001, 100, 50},   {10000, 10000.001, 100, 50},
                 {10000, 10000.5, 100, 50},   {600, 600, 100, 50},        {1e6, 1.005e6, 1e4, 10},
                 {1e8, 2e8, 1e5, 5},          {1e5, 1.000001e5, 1, 1000}, {17782.8, 17782.8, 1, 100},
                 {10000, 10000.5, 100, 1000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f1 << " and " << c.f2 << " Hz");
        const double freqs[] = {c.f1, c.f2, c.f1 / 3};
        Engine engine;
        engine.Settings.DomainIsTime = false;
        for (double f : freqs) {
            engine.ActiveProfile.Channels.push_back(1.0 / f);
            engine.ActiveProfile.PulseTimes.push_back(1.0);
        }
        StationData st =
            MakeSurveyStation(SurveyStationGeometry(qelt::SurveyType::VmdAlongLine, c.r, 0, 0, 0, 0), false,
                              3, {c.rho}, {}, {}, 0);
        ForwardStation(engine, st);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::complex<double> ref = waitDatum(c.rho, freqs[k], c.r);
            EXPECT_NEAR(st.Computed[0][0][k] / std::abs(ref), 1.0, 5e-3) << freqs[k];
            EXPECT_NEAR(st.Computed[1][0][k], std::atan(ref.imag() / ref.real()) * 180 / Pi, 0.5) << freqs[k];
        }
    }
}

// Forward responses against closed forms of a homogeneous half-space.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace em1d;

namespace {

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
    return mu0 * (1.0 / (2 * a)) * ((3 / (std::sqrt(Pi) * x)) * std::exp(-x * x) + (1 - 3 / (2 * x * x)) * std::erf(x));
}

// Time-domain station data (the engine's value, i.e. Computed / 1e6) for a geometry.
arofdoubleM timeData(const StationGeometry& g, const arofdoubleM& times, bool bfield, const arofdoubleM& rho,
                     const arofdoubleM& h)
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

    // The equal-area square of the central-loop survey type: within 0.5 % from 1e-4 s.
    const StationGeometry square = SurveyStationGeometry(5, 100.0, 0, 0, 0, 0);
    const arofdoubleM sqD = timeData(square, times, false, {100.0}, {});
    const arofdoubleM sqB = timeData(square, times, true, {100.0}, {});
    for (int i = 0; i < 4; ++i) {
        std::printf("t %g square dbdt %.6e (%.4f)  B %.6e (%.4f)\n", times[i], sqD[i], sqD[i] / dbdt[i], sqB[i],
                    sqB[i] / bz[i]);
        if (i >= 1) {
            EXPECT_NEAR(sqD[i] / wardDbdt(sigma, a, times[i]), 1.0, 5e-3) << times[i];
            EXPECT_NEAR(sqB[i] / wardBz(sigma, a, times[i]), 1.0, 5e-3) << times[i];
        }
    }

    // A regular 64-gon on the circle: within 0.3 % from 1e-5 s.
    StationGeometry poly = square;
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

// Born kernel filter designs: modified Bessel functions, the type-4 quadrature, the five
// kernel types against their integrals by direct quadrature, and the designer's cache.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "numerics/BornKernelFilters.h"
#include "numerics/LayeredEarthFilters.h"

namespace
{

constexpr long double PiL = std::numbers::pi_v<long double>;

// Restores the module's radius after a test.
class KernelFilterTest : public ::testing::Test
{
  protected:
    void SetUp() override { saved_ = FilterKernelRadius; }
    void TearDown() override { FilterKernelRadius = saved_; }

  private:
    double saved_ = 1.0;
};

// Composite Simpson rule over [a, b] with an even number of steps.
template <class F> long double simpson(F f, long double a, long double b, int steps)
{
    steps += steps % 2;
    const long double h = (b - a) / steps;
    long double sum = f(a) + f(b);
    for (int i = 1; i < steps; ++i)
        sum += (i % 2 ? 4.0L : 2.0L) * f(a + i * h);
    return sum * h / 3.0L;
}

double besselJ(int order, long double x)
{
    return std::cyl_bessel_j(static_cast<double>(order), static_cast<double>(x));
}

} // namespace

TEST(KernelBessel, MatchStandardLibraryOnWorkingRange)
{
    double worstI0 = 0, worstK0 = 0, worstI1 = 0;
    // Dense scan plus the points where the approximations switch formulas.
    arofdoubleM xs{2.0, 2.0001, 3.7499, 3.75, 3.7501};
    for (double x = 0.05; x <= 20.0; x *= 1.005)
        xs.push_back(x);
    for (double x : xs) {
        worstI0 =
            std::max(worstI0, std::fabs(static_cast<double>(BesselI0(x)) / std::cyl_bessel_i(0.0, x) - 1.0));
        worstK0 =
            std::max(worstK0, std::fabs(static_cast<double>(BesselK0(x)) / std::cyl_bessel_k(0.0, x) - 1.0));
        worstI1 = std::max(
            worstI1,
            std::fabs(static_cast<double>(BesselI1Scaled(x, 0.0L)) / std::cyl_bessel_i(1.0, x) - 1.0));
        // The scale factor e^a is applied exactly.
        EXPECT_NEAR(static_cast<double>(BesselI1Scaled(x, -x) / BesselI1Scaled(x, 0.0L)), std::exp(-x), 1e-15)
            << x;
    }
    EXPECT_LT(worstI0, 3e-7);
    EXPECT_LT(worstK0, 3e-7);
    EXPECT_LT(worstI1, 3e-7);
    EXPECT_EQ(BesselI0(0.0L), 1.0L);
    EXPECT_EQ(BesselI0(-1.5L), BesselI0(1.5L));
}

TEST(KernelBessel, ScaledI1StaysFiniteWhereI1Overflows)
{
    // I1(x) e^{-x} ~ 1/sqrt(2 pi x) for large x.
    for (long double x : {700.0L, 1e4L, 1e6L}) {
        const long double v = BesselI1Scaled(x, -x);
        ASSERT_TRUE(std::isfinite(v)) << static_cast<double>(x);
        EXPECT_NEAR(static_cast<double>(v * std::sqrt(2.0L * PiL * x)), 1.0, 1e-3) << static_cast<double>(x);
    }
    EXPECT_EQ(BesselI1Scaled(0.0L, 5.0L), 0.0L);
}

// Reference for the type-4 analytic side: x = pi/2 - theta, then x = e^y, Simpson in y.
namespace
{

long double type4Reference(long double s, long double R)
{
    const long double eps = 1.0L / (s * R);
    const long double y0 = std::log(std::fmin(eps, 1.0L) * 1e-8L), y1 = std::log(PiL / 2.0L);
    const long double integral = simpson(
        [&](long double y) {
            const long double x = std::exp(y), c = std::sin(x);
            return c * c * std::pow(1.0L / (s * s) + R * R * c * c, -2.5L) * x;
        },
        y0, y1, 200000);
    return 3.0L * R * R / (4.0L * PiL * s * s) * integral;
}

} // namespace

TEST(KernelQuadrature, TypeFourAnalyticSideAgreesWithDirectQuadrature)
{
    // s*R from far below the peak-resolving limit of uniform panels to the Born engine's
    // largest (R = S/2, s up to 5000). Measured agreement: 1.4e-11 above s*R = 30, 6e-11 just below.
    const long double R = 2.0L;
    for (long double sR : {1e-3L, 0.5L, 3.0L, 10.0L, 29.0L, 31.0L, 134.0L, 2.7e3L, 5.5e4L, 2.5e5L}) {
        const long double s = sR / R;
        const long double got = AdaptiveQuadrature(s, R);
        EXPECT_NEAR(static_cast<double>(got / type4Reference(s, R)), 1.0, 1e-10) << static_cast<double>(sR);
    }
    // For s*R -> infinity the integral tends to 1/(4 pi R); at 2.5e5 the remainder is 3e-10.
    EXPECT_NEAR(static_cast<double>(AdaptiveQuadrature(2.5e5L / R, R) * 4.0L * PiL * R), 1.0, 1e-9);
    // The six-point rule alone on a smooth case: R = 0 leaves s^5 cos^2, whose integral is s^5 pi/4.
    EXPECT_NEAR(static_cast<double>(GaussLegendre6(0.0L, PiL / 2.0L, 1.0L, 0.0L)), std::numbers::pi / 4.0,
                1e-6);
}

// Each kernel type applied to f(l) = l^p e^{-l z}, against the integral by direct quadrature
// with the standard library's Bessel functions. R = 25 m, r from 1 m to 250 m, z 5 to 100 m.
namespace
{

struct KernelCase {
    int type;
    double first; // low end of the wavenumber grid
    int power;
    double rMax;
    double tol; // relative
};

long double kernelIntegralUncached(int type, int power, long double r, long double R, long double z)
{
    const long double top = 45.0L / z;
    const int steps = static_cast<int>(top * (r + R) / 0.03L) + 2000;
    return simpson(
        [&](long double l) {
            const long double f = (power == 1 ? l : 1.0L) * std::exp(-l * z);
            switch (type) {
            case 0:
                return f * besselJ(0, l * r);
            case 1:
                return f * besselJ(1, l * r);
            case 2:
                return f * besselJ(1, l * r) * besselJ(1, l * R);
            case 3:
                return f * besselJ(0, l * r) * besselJ(1, l * R);
            default:
                return f * besselJ(1, l * R) * besselJ(1, l * R);
            }
        },
        0.0L, top, steps);
}

// Both grids of a type share their references.
long double kernelIntegral(int type, int power, long double r, long double R, long double z)
{
    static std::map<std::tuple<int, int, long double, long double, long double>, long double> known;
    const auto key = std::make_tuple(type, power, r, R, z);
    auto it = known.find(key);
    if (it == known.end())
        it = known.emplace(key, kernelIntegralUncached(type, power, r, R, z)).first;
    return it->second;
}

} // namespace

TEST_F(KernelFilterTest, KernelTypesMatchTheirIntegrals)
{
    // Measured worst cases (both kernels unless noted): type 0 2.8e-7 on 1e-12..5000 and 2.6e-5
    // on 1e-16..5000; type 1 6e-9 and 6.5e-7; type 2 6.8e-5 (e^{-lz}) and 2.1e-5 (l e^{-lz});
    // type 3 3.7e-6 for l e^{-lz}, 4e-3 for e^{-lz} up to r = R; type 4 6.5e-7.
    const KernelCase cases[] = {
        {0, 1e-12, 0, 250, 1e-6}, {0, 1e-12, 1, 250, 1e-6}, {0, 1e-16, 0, 250, 1e-6},
        {0, 1e-16, 1, 250, 1e-4}, {1, 1e-12, 0, 250, 1e-7}, {1, 1e-12, 1, 250, 1e-7},
        {1, 1e-16, 0, 250, 2e-6}, {1, 1e-16, 1, 250, 2e-6}, {2, 1e-12, 0, 250, 2e-4},
        {2, 1e-12, 1, 250, 1e-6}, {2, 1e-16, 0, 250, 2e-6}, {2, 1e-16, 1, 250, 1e-4},
        {3, 1e-16, 1, 250, 1e-5}, {3, 1e-16, 0, 25, 1e-2},  {4, 1e-12, 0, 250, 2e-6},
        {4, 1e-12, 1, 250, 2e-6},
    };
    const long double R = 25.0L;
    FilterKernelRadius = static_cast<double>(R);
    const arofdoubleM radii{1.0, 10.0, 25.0, 100.0, 250.0};
    for (const KernelCase &c : cases) {
        arofdoubleM grid;
        ararofdoubleM w;
        LogGridTransformFilter(c.type, 180, 180, c.first, 5000.0L, radii, grid, w);
        ASSERT_EQ(w.size(), radii.size());
        for (std::size_t i = 0; i < radii.size(); ++i) {
            if (radii[i] > c.rMax)
                continue;
            for (long double z : {5.0L, 25.0L, 100.0L}) {
                long double got = 0.0L;
                for (std::size_t j = 0; j < grid.size(); ++j) {
                    const long double l = grid[j];
                    got += w[i][j] * (c.power == 1 ? l : 1.0L) * std::exp(-l * z);
                }
                const long double expected = kernelIntegral(c.type, c.power, radii[i], R, z);
                EXPECT_NEAR(static_cast<double>(got / expected), 1.0, c.tol)
                    << "type " << c.type << " grid from " << c.first << " power " << c.power << " r "
                    << radii[i] << " z " << static_cast<double>(z);
            }
        }
    }
}

TEST_F(KernelFilterTest, TypeFourRowsAreTheSameForEveryArgument)
{
    FilterKernelRadius = 40.0;
    arofdoubleM grid;
    ararofdoubleM w;
    LogGridTransformFilter(4, 180, 180, 1e-12L, 5000.0L, {1.0, 33.0, 1e3}, grid, w);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0], w[1]);
    EXPECT_EQ(w[0], w[2]);
}

TEST_F(KernelFilterTest, CachedDesignsDoNotDependOnEarlierRequests)
{
    const arofdoubleM args{3.0, 60.0};
    auto design = [&](int type, double first, double radius) {
        FilterKernelRadius = radius;
        arofdoubleM grid;
        ararofdoubleM w;
        LogGridTransformFilter(type, 180, 180, first, 5000.0L, args, grid, w);
        return w;
    };
    for (int type : {0, 1, 2}) {
        ClearFilterCache();
        const ararofdoubleM a = design(type, 1e-12, 20.0);
        ClearFilterCache();
        const ararofdoubleM b = design(type, 1e-16, 20.0);
        // Either order without a clear gives each grid's own filter.
        ClearFilterCache();
        EXPECT_EQ(design(type, 1e-12, 20.0), a) << type;
        EXPECT_EQ(design(type, 1e-16, 20.0), b) << type;
        ClearFilterCache();
        EXPECT_EQ(design(type, 1e-16, 20.0), b) << type;
        EXPECT_EQ(design(type, 1e-12, 20.0), a) << type;
        EXPECT_NE(a, b) << type;
    }
    // A cached type-2 design with another loop radius gives what a cold design with that radius gives.
    ClearFilterCache();
    design(2, 1e-12, 20.0);
    const ararofdoubleM warm = design(2, 1e-12, 75.0);
    ClearFilterCache();
    EXPECT_EQ(design(2, 1e-12, 75.0), warm);
    EXPECT_NE(warm, design(2, 1e-12, 20.0));
}

TEST_F(KernelFilterTest, RefusesUnknownTypesAndMalformedGrids)
{
    arofdoubleM grid;
    ararofdoubleM w;
    EXPECT_THROW(LogGridTransformFilter(5, 180, 180, 1e-12L, 5000.0L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(LogGridTransformFilter(-1, 180, 180, 1e-12L, 5000.0L, {1.0}, grid, w),
                 std::invalid_argument);
    EXPECT_THROW(LogGridTransformFilter(0, 180, 90, 1e-12L, 5000.0L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(DesignTransformFilter(1, {2.0, 1.0}, {1.0}, 2), std::invalid_argument);
}

TEST(KernelGaussFilter, SameDesignAsTheEngineFilterAndDecaysLikeTheOnePole)
{
    const double t = 2e-4;
    for (bool sine : {false, true}) {
        arofdoubleM grid, w, engineGrid, engineW;
        LogGridGaussFilter(90, 90, 1e-9L, 1e9L, t, sine, grid, w);
        CosineSineFilterOnLogGrid(90, 90, 1e-9L, 1e9L, t, sine, engineGrid, engineW);
        EXPECT_EQ(grid, engineGrid);
        EXPECT_EQ(w, engineW);
        // One-pole spectrum 1/(a + i w) at the 90 frequencies: both transforms give -e^{-at}.
        // Measured (t = 10 us to 10 ms): cosine 7e-5, sine 3.2e-4 for 1e-3 <= at <= 3.
        for (double at : {1e-3, 0.01, 0.1, 0.5, 1.0, 3.0}) {
            const long double a = at / t;
            long double sum = 0.0L;
            for (std::size_t i = 0; i < grid.size(); ++i) {
                const std::complex<long double> f = 1.0L / std::complex<long double>(a, grid[i]);
                sum += w[i] * (sine ? f.imag() : f.real());
            }
            EXPECT_NEAR(static_cast<double>(-sum), std::exp(-at), sine ? 5e-4 : 1e-4)
                << (sine ? "sine" : "cosine") << " at " << at;
        }
        // A clear and the same design again give identical weights.
        ClearFilterCache();
        arofdoubleM again;
        LogGridGaussFilter(90, 90, 1e-9L, 1e9L, t, sine, grid, again);
        EXPECT_EQ(again, w);
    }
}

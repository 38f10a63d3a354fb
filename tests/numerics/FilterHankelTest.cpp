// Hankel J0/J1 and cosine/sine filter designs of the layered-earth engine, checked against
// transform pairs with closed forms and against the half-space coplanar response.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "numerics/EM1d.h"
#include "numerics/ExtendedMath.h"
#include "numerics/FilterDesignCore.h"
#include "numerics/LayeredEarthFilters.h"

namespace
{

using cplx = std::complex<long double>;
constexpr double Pi = std::numbers::pi;

struct HankelSet {
    arofdoubleM grid;
    ararofdoubleM weights;
};

HankelSet designHankel(int kind, const arofdoubleM &radii, bool domainIsTime = true)
{
    HankelSet set;
    HankelFilterOnLogGrid(kind, 100, 100, 1e-12L, 5000.0L, radii, set.grid, set.weights, domainIsTime);
    return set;
}

template <class F> long double applyRow(const arofdoubleM &grid, const arofdoubleM &row, F f)
{
    long double sum = 0.0L;
    for (std::size_t j = 0; j < grid.size(); ++j)
        sum += row[j] * f(static_cast<long double>(grid[j]));
    return sum;
}

// 0.2 m to 1 km, 50 radii per decade: dense enough to catch the worst phase of each
// radius against the grid.
arofdoubleM denseRadii(double from = 0.2, double to = 1000.0)
{
    arofdoubleM radii;
    for (double lr = std::log10(from); lr <= std::log10(to) + 1e-9; lr += 0.02)
        radii.push_back(std::pow(10.0, lr));
    return radii;
}

} // namespace

TEST(HankelFilterGrid, EndsAreExactAndSpacingIsLogarithmic)
{
    const HankelSet set = designHankel(0, {1.0});
    ASSERT_EQ(set.grid.size(), 100u);
    EXPECT_EQ(set.grid.front(), 1e-12);
    EXPECT_EQ(set.grid.back(), 5000.0);
    const double ratio = std::pow(5000.0 / 1e-12, 1.0 / 99.0);
    for (std::size_t i = 1; i < set.grid.size(); ++i)
        EXPECT_NEAR(set.grid[i] / set.grid[i - 1], ratio, 1e-13 * ratio) << i;
    ASSERT_EQ(set.weights.size(), 1u);
    EXPECT_EQ(set.weights[0].size(), 100u);
}

TEST(HankelFilterGrid, RefusesMalformedRequests)
{
    arofdoubleM grid;
    ararofdoubleM w;
    arofdoubleM wc;
    EXPECT_THROW(HankelFilterOnLogGrid(2, 100, 100, 1e-12L, 5000.0L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(HankelFilterOnLogGrid(0, 100, 90, 1e-12L, 5000.0L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(HankelFilterOnLogGrid(0, 1, 1, 1e-12L, 5000.0L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(HankelFilterOnLogGrid(0, 100, 100, 0.0L, 5000.0L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(HankelFilterOnLogGrid(0, 100, 100, 5000.0L, 1e-12L, {1.0}, grid, w), std::invalid_argument);
    EXPECT_THROW(CosineSineFilterOnLogGrid(100, 99, 1e-9L, 1e9L, 1e-3, false, grid, wc),
                 std::invalid_argument);
    EXPECT_THROW(DesignHankelFilter(0, {1.0, 0.5, 2.0}, {1.0}, 3), std::invalid_argument);
}

// The fit reproduces the analytic transform of its own test functions.
TEST(HankelFilter, ReproducesItsTestFunctions)
{
    const arofdoubleM radii{0.5, 10.0, 300.0};
    for (int kind : {0, 1}) {
        const HankelSet set = designHankel(kind, radii);
        for (std::size_t i = 0; i < radii.size(); ++i) {
            const long double r = radii[i];
            // Test functions whose transform at r is not negligible.
            for (std::size_t k = 0; k < set.grid.size(); ++k) {
                const long double s = set.grid[k];
                const long double x = s * r / 2.0L;
                if (x < 0.05L || x > 1.5L)
                    continue;
                const long double expected = kind == 0 ? s / 2.0L * std::exp(-x * x)
                                                       : r * (s / 2.0L) * (s / 2.0L) * std::exp(1.0L - x * x);
                const long double got = applyRow(set.grid, set.weights[i], [&](long double l) {
                    const long double u = l / s;
                    return kind == 0 ? u * std::exp(-u * u) : u * u * std::exp(1.0L - u * u);
                });
                // J0 leaves one direction out of the fit (its cut-off), which costs up to 1.5e-5 here.
                EXPECT_NEAR(static_cast<double>(got / expected), 1.0, kind == 0 ? 3e-5 : 1e-6)
                    << "kind " << kind << " r " << r << " k " << k;
            }
        }
    }
}

// Closed-form pairs int f(l) J(l r) dl, f = l^p exp(-l z), scanned over r from 0.2 m to 1 km.
struct PairCase {
    const char *name;
    int kind;
    int power;
    double zOverRFrom, zOverRTo; // band of z/r in which tol holds
    double tol;                  // relative
};

double pairExact(int kind, int power, double r, double z)
{
    const double d2 = r * r + z * z, d = std::sqrt(d2);
    if (kind == 0)
        return power == 1 ? z / (d2 * d) : (2 * z * z - r * r) / (d2 * d2 * d);
    if (power == 0)
        return (d - z) / (r * d);
    return power == 1 ? r / (d2 * d) : 3 * z * r / (d2 * d2 * d);
}

TEST(HankelFilter, TransformPairsWithinStatedTolerances)
{
    // Measured maxima on this scan (z/r steps 0.1, 0.2, 0.3, 0.5, 1): l e J0 7.2e-4 at z/r 0.1,
    // 3.4e-4 from 0.2; l^2 e J0 5.5e-3 at 0.1, 2.6e-3 at 0.5, 8.8e-4 at 1; l e J1 8.2e-5;
    // e J1 2.4e-5; l^2 e J1 1.9e-3.
    const PairCase cases[] = {
        {"l e J0", 0, 1, 0.1, 0.15, 8e-4},  {"l e J0", 0, 1, 0.2, 1.0, 4e-4},
        {"l2 e J0", 0, 2, 0.1, 0.35, 6e-3}, {"l2 e J0", 0, 2, 0.5, 0.55, 3e-3},
        {"l2 e J0", 0, 2, 1.0, 1.0, 1e-3},  {"l e J1", 1, 1, 0.1, 1.0, 1e-4},
        {"e J1", 1, 0, 0.1, 1.0, 1e-4},     {"l2 e J1", 1, 2, 0.1, 1.0, 2e-3},
    };
    const arofdoubleM radii = denseRadii();
    const HankelSet j0 = designHankel(0, radii);
    const HankelSet j1 = designHankel(1, radii);
    for (const PairCase &c : cases) {
        const HankelSet &set = c.kind == 0 ? j0 : j1;
        double worst = 0.0;
        for (double q : {0.1, 0.2, 0.3, 0.5, 1.0}) {
            if (q < c.zOverRFrom - 1e-9 || q > c.zOverRTo + 1e-9)
                continue;
            for (std::size_t i = 0; i < radii.size(); ++i) {
                const double r = radii[i], z = q * r;
                const long double got = applyRow(set.grid, set.weights[i], [&](long double l) {
                    return std::pow(l, c.power) * std::exp(-l * z);
                });
                worst = std::max(
                    worst, std::fabs(static_cast<double>(got) / pairExact(c.kind, c.power, r, z) - 1.0));
            }
        }
        EXPECT_LT(worst, c.tol) << c.name << " z/r " << c.zOverRFrom << ".." << c.zOverRTo;
    }
}

// Half-space coplanar datum 1 - R/P for a vertical magnetic dipole, against the closed form
// Hz/Hz0 = -2/(k r)^2 [9 - (9 + 9ikr - 4(kr)^2 - i(kr)^3) e^{-ikr}], k = sqrt(-i w mu0 sigma), Im k < 0.
namespace
{

cplx coplanarDatum(double rhoEarth, double freq, double dist, const HankelSet &set)
{
    const long double mu0 = 4e-7L * std::numbers::pi_v<long double>;
    const long double omega = 2.0L * std::numbers::pi_v<long double> * freq;
    auto sum = [&](long double rho) {
        cplx s = 0.0L;
        for (std::size_t k = 0; k < set.grid.size(); ++k) {
            const long double l = set.grid[k];
            const cplx u = std::sqrt(cplx(l * l, omega * mu0 / rho));
            s += 0.5L * ((l - u) / (l + u)) * l * l * static_cast<long double>(set.weights[0][k]);
        }
        return s - 0.5L / (static_cast<long double>(dist) * dist * dist);
    };
    return 1.0L - sum(rhoEarth) / sum(1e12L);
}

cplx closedFormDatum(double rhoEarth, double freq, double dist)
{
    const cplx i(0.0L, 1.0L);
    const long double omega = 2.0L * std::numbers::pi_v<long double> * freq;
    cplx k = std::sqrt(-i * omega * (4e-7L * std::numbers::pi_v<long double>) /
                       static_cast<long double>(rhoEarth));
    if (k.imag() > 0)
        k = -k;
    const cplx kr = k * static_cast<long double>(dist);
    const cplx h = -2.0L / (kr * kr) *
                   (9.0L - (9.0L + 9.0L * i * kr - 4.0L * kr * kr - i * kr * kr * kr) * std::exp(-i * kr));
    return 1.0L - h;
}

double phaseDeg(cplx z)
{
    return static_cast<double>(std::atan(z.imag() / z.real())) * 180.0 / Pi;
}

} // namespace

TEST(HankelFilter, CoplanarHalfSpaceDatumMatchesClosedForm)
{
    struct Case {
        double rho, freq, dist, amplitude, phase;
    };
    // Reference amplitudes and phases from the closed form.
    const Case cases[] = {
        {100, 1000, 10, 1.84599e-3, 86.13}, {100, 1e4, 50, 0.185464, 19.85}, {10, 100, 100, 0.102744, 47.90}};
    for (const Case &c : cases) {
        const cplx exact = closedFormDatum(c.rho, c.freq, c.dist);
        EXPECT_NEAR(static_cast<double>(std::abs(exact)), c.amplitude, 1e-5 * c.amplitude);
        EXPECT_NEAR(phaseDeg(exact), c.phase, 0.01);
        for (bool domainIsTime : {true, false}) {
            const cplx got = coplanarDatum(c.rho, c.freq, c.dist, designHankel(0, {c.dist}, domainIsTime));
            EXPECT_NEAR(static_cast<double>(std::abs(got) / std::abs(exact)), 1.0, 5e-3)
                << c.rho << " " << c.freq << " " << c.dist;
            EXPECT_NEAR(phaseDeg(got), phaseDeg(exact), 0.5) << c.rho << " " << c.freq << " " << c.dist;
            // The real part is the small one at low induction numbers and the first to go wrong.
            EXPECT_NEAR(static_cast<double>(got.real() / exact.real()), 1.0, 0.05)
                << c.rho << " " << c.freq << " " << c.dist;
        }
    }
}

TEST(HankelFilter, J0CutOffIsTheSameInBothDomainsAndKeepsWeightsSmall)
{
    ClearHankelFourierCache();
    const HankelSet freqFirst = designHankel(0, {1.0}, false);
    const HankelSet timeAfter = designHankel(0, {1.0}, true);
    ClearHankelFourierCache();
    const HankelSet timeFirst = designHankel(0, {1.0}, true);
    EXPECT_EQ(freqFirst.weights, timeAfter.weights);
    EXPECT_EQ(freqFirst.weights, timeFirst.weights);
    double largest = 0.0;
    for (double w : timeFirst.weights[0])
        largest = std::max(largest, std::fabs(w));
    // Keeping the spurious singular value near 2.65e-11 of the largest would drive this to ~6e5.
    EXPECT_LT(largest, 1.0);
    EXPECT_GT(largest, 0.3);
}

TEST(HankelFilterCache, ResultsDoNotDependOnEarlierRequests)
{
    const arofdoubleM radii{0.7, 42.0};
    const arofdoubleM gridA = filterdesign::LogGrid(100, 1e-12L, 5000.0L);
    const arofdoubleM gridB = filterdesign::LogGrid(100, 1e-16L, 5000.0L);
    for (int kind : {0, 1}) {
        ClearHankelFourierCache();
        const ararofdoubleM aAlone = DesignHankelFilter(kind, gridA, radii, 100);
        ClearHankelFourierCache();
        const ararofdoubleM bAlone = DesignHankelFilter(kind, gridB, radii, 100);
        ClearHankelFourierCache();
        EXPECT_EQ(DesignHankelFilter(kind, gridA, radii, 100), aAlone);
        EXPECT_EQ(DesignHankelFilter(kind, gridB, radii, 100), bAlone);
        EXPECT_EQ(DesignHankelFilter(kind, gridA, radii, 100), aAlone);
        EXPECT_NE(aAlone, bAlone);
        // A second request for other radii gives the rows a request of those radii alone gives.
        ClearHankelFourierCache();
        const ararofdoubleM one = DesignHankelFilter(kind, gridA, {42.0}, 100);
        EXPECT_EQ(one[0], aAlone[1]);
    }
}

// One-pole spectrum F(w) = 1/(a + iw): -(2/pi) int Re F cos(wt) dw = -e^{-at} and
// (2/pi) int Im F sin(wt) dw = -e^{-at}.
namespace
{

double onePoleError(bool sine, double t, double at, const arofdoubleM &grid, const arofdoubleM &w)
{
    const long double a = at / t;
    long double sum = 0.0L;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const cplx f = 1.0L / cplx(a, grid[i]);
        sum += w[i] * (sine ? f.imag() : f.real());
    }
    return std::fabs(static_cast<double>(-sum) - std::exp(-at));
}

} // namespace

TEST(CosineSineFilter, OnePoleSpectrumGivesTheExponentialDecay)
{
    // Absolute errors against e^{-at}, times 1 us to 10 ms. Measured: cosine 1.8e-5 for
    // at <= 3; sine 3.7e-4 for 0.01 <= at <= 3, 1.6e-3 at at = 1e-3.
    struct Band {
        bool sine;
        double atFrom, atTo, tol;
    };
    const Band bands[] = {{false, 1e-4, 3.0, 4e-5}, {true, 0.01, 3.0, 4e-4}, {true, 1e-3, 1e-3, 2e-3}};
    const double ats[] = {1e-4, 1e-3, 0.01, 0.03, 0.1, 0.3, 0.5, 1.0, 2.0, 3.0};
    for (double t : {1e-6, 1e-5, 1e-4, 1e-3, 1e-2}) {
        for (bool sine : {false, true}) {
            arofdoubleM grid, w;
            CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, t, sine, grid, w);
            ASSERT_EQ(grid.front(), 1e-9);
            ASSERT_EQ(grid.back(), 1e9);
            for (const Band &b : bands) {
                if (b.sine != sine)
                    continue;
                for (double at : ats) {
                    if (at >= b.atFrom && at <= b.atTo) {
                        EXPECT_LT(onePoleError(sine, t, at, grid, w), b.tol)
                            << (sine ? "sine" : "cosine") << " t " << t << " at " << at;
                    }
                }
            }
        }
    }
}

TEST(CosineSineFilter, CosineReproducesItsGaussianTestFunction)
{
    arofdoubleM grid, w;
    const double t = 1e-3;
    CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, t, false, grid, w);
    for (std::size_t k = 40; k < 70; ++k) {
        const long double a = grid[k];
        const long double expected =
            -(2.0L / std::numbers::pi_v<long double>)*std::sqrt(std::numbers::pi_v<long double>) /
            (2.0L * a) * std::exp(-t * t / (4.0L * a * a));
        const long double got = applyRow(grid, w, [&](long double om) { return std::exp(-a * a * om * om); });
        EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected),
                    1e-6 * std::fabs(static_cast<double>(expected)) + 1e-12)
            << k;
    }
}

TEST(CosineSineFilter, TermsThatUnderflowLeftOutKeepEveryBit)
{
    // The design leaves out the Gaussians whose exponential is 0 in extended precision. Against
    // the plain sum over every row (each product rounded into the double weight as it is added):
    // the same bits, for times whose Gaussians underflow over none, some or most of the grid,
    // on the engine's grid and on one of 30 points.
    for (int n : {100, 30}) {
        filterdesign::PseudoInverseCache cache(-1);
        const arofdoubleM grid = filterdesign::LogGrid(n, 1e-9L, 1e9L);
        // Any matrix serves: rows of mixed signs and sizes.
        auto build = [](const arofdoubleM &g, int count) {
            araroffloatM A(g.size(), aroffloatM(static_cast<std::size_t>(count)));
            for (std::size_t i = 0; i < g.size(); ++i)
                for (int j = 0; j < count; ++j)
                    A[i][static_cast<std::size_t>(j)] = std::sin(1.0L + 3.7L * i + 1.3L * j) * (1 + i % 5);
            return A;
        };
        for (const bool sine : {false, true}) {
            const auto P = cache.get(sine ? 1 : 0, 1e-12, grid, n, build);
            for (const double t : {1e-12, 1e-7, 3.3e-5, 1e-3, 0.1, 20.0}) {
                const long double tt = t, sqrtPi = std::sqrt(std::numbers::pi_v<long double>);
                arofdoubleM want(static_cast<std::size_t>(n), 0.0);
                for (std::size_t k = 0; k < grid.size(); ++k) {
                    const long double a = grid[k];
                    const long double e = ExtendedExp(-tt * tt / (4.0L * a * a));
                    const long double b =
                        sine ? sqrtPi * tt / (4.0L * a * a * a) * e : sqrtPi / (2.0L * a) * e;
                    for (std::size_t i = 0; i < want.size(); ++i) {
                        const long double term = 2.0L / std::numbers::pi_v<long double> * b * (*P)[k][i];
                        want[i] = static_cast<double>(sine ? want[i] + term : want[i] - term);
                    }
                }
                const arofdoubleM got = filterdesign::DesignCosineSine(cache, 0, grid, n, sine, t);
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t i = 0; i < want.size(); ++i)
                    EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << n << " " << sine << " " << t;
                EXPECT_EQ(got, want) << n << (sine ? " sine t " : " cosine t ") << t;
            }
        }
    }
}

namespace
{

// The design written plainly: every row, each term 2/pi * B[k] * P[k][i] formed and added to the
// double weight in extended precision, as the arithmetic is defined.
arofdoubleM plainCosineSineDesign(const araroffloatM &P, const arofdoubleM &grid, bool sine, double t)
{
    const long double tt = t, sqrtPi = std::sqrt(std::numbers::pi_v<long double>);
    arofdoubleM w(grid.size(), 0.0);
    for (std::size_t k = 0; k < grid.size(); ++k) {
        const long double a = grid[k];
        const long double e = ExtendedExp(-tt * tt / (4.0L * a * a));
        const long double b = sine ? sqrtPi * tt / (4.0L * a * a * a) * e : sqrtPi / (2.0L * a) * e;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const long double term = 2.0L / std::numbers::pi_v<long double> * b * P[k][i];
            w[i] = static_cast<double>(sine ? w[i] + term : w[i] - term);
        }
    }
    return w;
}

araroffloatM notBuiltIn(const arofdoubleM &, int)
{
    throw std::logic_error("the matrix should be a built-in table");
}

// Rows of mixed signs and sizes, times a scale.
template <int Scale> araroffloatM mixedMatrix(const arofdoubleM &g, int count)
{
    araroffloatM A(g.size(), aroffloatM(static_cast<std::size_t>(count)));
    for (std::size_t i = 0; i < g.size(); ++i)
        for (int j = 0; j < count; ++j)
            A[i][static_cast<std::size_t>(j)] =
                std::sin(1.0L + 3.7L * i + 1.3L * j) * (1 + i % 5) * std::pow(10.0L, Scale);
    return A;
}

} // namespace

TEST(CosineSineFilter, EveryDesignHasTheBitsOfThePlainExtendedSum)
{
    // The design leaves out rows that cannot change a bit and reads the matrix as double pairs:
    // against the plain sum, bit for bit (signs of zero included), for the engines' built-in
    // matrices, run-time designs, and a matrix whose values do not fit double pairs (1e-330:
    // kept in extended precision), for times across the whole range, both transforms.
    struct Case {
        const char *what;
        int cacheId, cosineTag, n;
        long double first, last;
        filterdesign::PseudoInverseCache::TestMatrixBuilder build;
        bool split;
    };
    // Cache ids and tags of the designers (LayeredEarthFilters.cpp, BornKernelFilters.cpp), so
    // that their built-in tables are found.
    const Case cases[] = {
        {"layered-earth engine's grid", 0, 2, em1d::TimeGridCount, 1e-9, 1e9, notBuiltIn, true},
        {"30 points, designed at run time", -1, 0, 30, 1e-6L, 1e8L, mixedMatrix<0>, true},
        {"values below the doubles' normal range", -1, 0, 40, 1e-9L, 1e9L, mixedMatrix<330>, false},
    };
    std::vector<double> times{0.0, 5e-324, 1e-300, 1e-12, 1e-7, 3.3e-5, 1e-3, 0.1, 20.0, 1e6, 1e200, -2e-4};
    for (int i = 0; i < 150; ++i) // irregular mantissas over the decades the engines use
        times.push_back(std::pow(10.0, -9.0 + 9.5 * i / 149.0) * (1.0 + 0.37 * std::sin(7.0 * i)));
    for (const Case &c : cases) {
        filterdesign::PseudoInverseCache cache(c.cacheId);
        const arofdoubleM grid = filterdesign::LogGrid(c.n, c.first, c.last);
        for (const bool sine : {false, true}) {
            const auto P = cache.get(c.cosineTag + (sine ? 1 : 0), 1e-12, grid, c.n, c.build);
            EXPECT_EQ(P->isSplit(), c.split) << c.what;
            const araroffloatM rows = P->Rows();
            int differing = 0;
            for (const double t : times) {
                const arofdoubleM got =
                    filterdesign::DesignCosineSine(cache, c.cosineTag, grid, c.n, sine, t);
                const arofdoubleM want = plainCosineSineDesign(rows, grid, sine, t);
                ASSERT_EQ(got.size(), want.size());
                if (std::memcmp(got.data(), want.data(), want.size() * sizeof(double)) != 0 &&
                    ++differing < 4)
                    ADD_FAILURE() << c.what << (sine ? ", sine" : ", cosine") << ", t = " << t;
            }
            EXPECT_EQ(differing, 0) << c.what << (sine ? ", sine" : ", cosine");
        }
    }
}

namespace
{

// The inverse of [[1, 1], [q0, q1]], so that the pseudo-inverse is about that matrix.
long double boundaryRow[2];
araroffloatM inverseOfBoundaryRows(const arofdoubleM &, int)
{
    const long double q0 = boundaryRow[0], q1 = boundaryRow[1], det = q1 - q0;
    return {{q1 / det, -1.0L / det}, {-q0 / det, 1.0L / det}};
}

} // namespace

TEST(CosineSineFilter, RowsNearTheSizeOfALastBitAreAdded)
{
    // Grid {1, 2^20}: the first row sets both weights, the second adds terms 2^-40 to 2^-64 of
    // them (q times 2^-20 of the first row's, or 2^-60 for the sine at a tiny time): terms near
    // half a last bit of a weight must be added (with both roundings), only far smaller ones may
    // be left out. Against the plain sum, bit for bit.
    const arofdoubleM grid = filterdesign::LogGrid(2, 1.0L, 0x1p20L);
    int differing = 0, changed = 0;
    for (const bool sine : {false, true})
        for (int size = -64; size <= -40; ++size)
            for (int m = 0; m < 8; ++m) {
                const long double scale = std::ldexp(1.0L, size + (sine ? 60 : 20));
                boundaryRow[0] = scale * (1.0L + 0.123456789L * m);
                boundaryRow[1] = -scale * (1.9L - 0.0987654321L * m);
                filterdesign::PseudoInverseCache cache(-1);
                const double t = sine ? 1e-9 : 0.0;
                const auto P = cache.get(sine ? 1 : 0, 1e-12, grid, 2, inverseOfBoundaryRows);
                const arofdoubleM got = filterdesign::DesignCosineSine(cache, 0, grid, 2, sine, t);
                const arofdoubleM want = plainCosineSineDesign(P->Rows(), grid, sine, t);
                const arofdoubleM firstRowOnly =
                    plainCosineSineDesign({P->Rows()[0], {0.0L, 0.0L}}, grid, sine, t);
                changed += want != firstRowOnly;
                if (got != want && ++differing < 4)
                    ADD_FAILURE() << (sine ? "sine" : "cosine") << ", terms 2^" << size << " of the weights";
            }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(changed, 50) << "the second row should change some weights";
}

TEST(CosineSineFilter, RowsOfTinyExponentialsAreLeftOutOnlyWhereTheyCannotMatter)
{
    // Grid {1, 1.125} at t = 2 sqrt(250): the first row's exponential is e^-250, the second's
    // e^-197.5, about 2^75 times larger with the row's other factors. The design may leave the
    // first row out when the second row's weights swamp it. Here the second row's values are 2^-5
    // to 2^-85 of that factor against the first row's (so its terms are 2^70 down to 2^-10 of the
    // first row's), and on a diagonal matrix the second row adds nothing to the first weight.
    // Against the plain sum, bit for bit.
    const arofdoubleM grid = filterdesign::LogGrid(2, 1.0L, 1.125L);
    const double t = 2.0 * std::sqrt(250.0);
    int differing = 0, mattered = 0;
    for (const bool sine : {false, true}) {
        for (int size = -85; size <= -5; ++size)
            for (int m = 0; m < 3; ++m) {
                boundaryRow[0] = std::ldexp(1.0L + 0.31L * m, size);
                boundaryRow[1] = std::ldexp(1.7L - 0.13L * m, size);
                filterdesign::PseudoInverseCache cache(-1);
                const auto P = cache.get(sine ? 1 : 0, 1e-12, grid, 2, inverseOfBoundaryRows);
                const araroffloatM rows = P->Rows();
                const arofdoubleM want = plainCosineSineDesign(rows, grid, sine, t);
                mattered += want != plainCosineSineDesign({{0.0L, 0.0L}, rows[1]}, grid, sine, t);
                if (filterdesign::DesignCosineSine(cache, 0, grid, 2, sine, t) != want && ++differing < 4)
                    ADD_FAILURE() << (sine ? "sine" : "cosine") << ", second row 2^" << size;
            }
        filterdesign::PseudoInverseCache cache(-1);
        const auto diagonal = cache.get(sine ? 1 : 0, 1e-12, grid, 2, [](const arofdoubleM &, int) {
            return araroffloatM{{1.0L, 0.0L}, {0.0L, 4.0L}};
        });
        ASSERT_EQ(diagonal->Rows()[1][0], 0.0L);
        EXPECT_EQ(filterdesign::DesignCosineSine(cache, 0, grid, 2, sine, t),
                  plainCosineSineDesign(diagonal->Rows(), grid, sine, t))
            << (sine ? "sine" : "cosine") << ", diagonal";
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(mattered, 40) << "the first row should matter in some cases";
}

TEST(CosineSineFilterCache, GridFollowsEachRequest)
{
    arofdoubleM grid1, w1, grid2, w2, grid3, w3;
    CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, 1e-3, true, grid1, w1);
    CosineSineFilterOnLogGrid(60, 60, 1e-6L, 1e8L, 1e-3, true, grid2, w2);
    ASSERT_EQ(grid2.size(), 60u);
    EXPECT_EQ(grid2.front(), 1e-6);
    EXPECT_EQ(grid2.back(), 1e8);
    EXPECT_EQ(w2.size(), 60u);
    // And the first design again, unchanged by the one in between.
    ClearHankelFourierCache();
    CosineSineFilterOnLogGrid(60, 60, 1e-6L, 1e8L, 1e-3, true, grid3, w3);
    CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, 1e-3, true, grid3, w3);
    EXPECT_EQ(grid3, grid1);
    EXPECT_EQ(w3, w1);
    // The 60-point filter is a working filter on its own grid.
    EXPECT_LT(onePoleError(true, 1e-3, 0.5, grid2, w2), 1e-2);
}

TEST(FilterPseudoInverse, ValuesSplitIntoDoublePairsExactlyOrNotAtAll)
{
    // A split must give the 80-bit value back, sign of zero included; values whose low part would
    // fall below the doubles' normal range, or beyond it, stay in extended precision.
    const struct {
        long double v;
        bool splits;
    } cases[] = {{0.0L, true},
                 {-0.0L, true},
                 {1.0L + 0x1p-60L, true},
                 {-3.0L - 0x1p-62L, true},
                 {0x1.fffffffffffffffep-900L, true},
                 {std::numeric_limits<double>::max(), true},
                 {std::numeric_limits<double>::min() * (1.0L + 0x1p-60L), false},
                 {3.3e-310L, false},
                 {1e-4000L, false},
                 {1e400L, false},
                 {std::numeric_limits<long double>::quiet_NaN(), false}};
    for (const auto &c : cases) {
        double hi = 0.0, lo = 0.0;
        EXPECT_EQ(filterdesign::SplitExtended(c.v, hi, lo), c.splits) << static_cast<double>(c.v);
        if (c.splits) {
            const long double back = static_cast<long double>(hi) + lo;
            EXPECT_EQ(std::memcmp(&back, &c.v, 10), 0) << static_cast<double>(c.v);
        }
    }
}

TEST(FilterPseudoInverse, ProductsWithRowsGiveTheBitsOfThePlainSums)
{
    // The transform design forms four dot products at once and reads the matrix as double pairs:
    // against one plain sum per weight (in extended precision, or rounded to double at every
    // step), bit for bit, for built-in tables (J0 of the layered-earth engine, type 0 of the Born
    // engine), a run-time design of 30 points (not a multiple of four) and a matrix kept in
    // extended precision.
    struct Case {
        const char *what;
        int cacheId;
        double cutOff;
        int n;
        long double first, last;
        filterdesign::PseudoInverseCache::TestMatrixBuilder build;
        bool split;
    };
    const Case cases[] = {
        {"J0 table", 0, 1e-10, 267, 1e-12, 5e4, notBuiltIn, true},
        {"Born type 0 table", 1, 1e-10, 180, 1e-12L, 5e3L, notBuiltIn, true},
        {"30 points, designed at run time", -1, 1e-12, 30, 1e-6L, 1e8L, mixedMatrix<0>, true},
        {"values below the doubles' normal range", -1, 1e-12, 30, 1e-6L, 1e8L, mixedMatrix<330>, false},
    };
    for (const Case &c : cases) {
        filterdesign::PseudoInverseCache cache(c.cacheId);
        const arofdoubleM grid = filterdesign::LogGrid(c.n, c.first, c.last);
        const auto P = cache.get(0, c.cutOff, grid, c.n, c.build);
        EXPECT_EQ(P->isSplit(), c.split) << c.what;
        const araroffloatM rows = P->Rows();
        araroffloatM B(3, aroffloatM(static_cast<std::size_t>(c.n)));
        for (std::size_t i = 0; i < B.size(); ++i)
            for (std::size_t k = 0; k < B[i].size(); ++k)
                B[i][k] = std::sin(1.7L * k + i) * std::pow(10.0L, 3.0L * std::sin(0.3L * k + i)) / 3.0L;
        for (const bool extendedSum : {true, false}) {
            const ararofdoubleM W = filterdesign::ApplyPseudoInverse(B, *P, extendedSum);
            int differing = 0;
            for (std::size_t i = 0; i < B.size(); ++i)
                for (std::size_t j = 0; j < rows.size(); ++j) {
                    long double extended = 0.0L;
                    double rounded = 0.0;
                    for (std::size_t k = 0; k < B[i].size(); ++k) {
                        extended += B[i][k] * rows[j][k];
                        rounded = static_cast<double>(rounded + B[i][k] * rows[j][k]);
                    }
                    const double want = extendedSum ? static_cast<double>(extended) : rounded;
                    differing += std::memcmp(&W[i][j], &want, sizeof want) != 0;
                }
            EXPECT_EQ(differing, 0) << c.what << (extendedSum ? ", extended sums" : ", double sums");
        }
    }
}

TEST(FilterPseudoInverse, InvertsKeptDirectionsAndDropsTheRest)
{
    // Rotated diag(2, 1e-3, 1e-13): with cut-off 1e-12 the last direction is dropped.
    const long double c = std::cos(0.3L), s = std::sin(0.3L);
    const araroffloatM Q{{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    const long double d[3] = {2.0L, 1e-3L, 1e-13L};
    araroffloatM A(3, aroffloatM(3, 0.0L));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                A[i][j] += Q[i][k] * d[k] * Q[j][k];
    const araroffloatM P = PseudoInverse(A, 1e-12);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            long double expected = 0.0L;
            for (int k = 0; k < 2; ++k)
                expected += Q[i][k] / d[k] * Q[j][k];
            EXPECT_NEAR(static_cast<double>(P[i][j]), static_cast<double>(expected), 1e-9) << i << " " << j;
        }
    // With a cut-off below the smallest value everything is inverted: P A = I.
    const araroffloatM full = PseudoInverse(A, 1e-14);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            long double sum = 0.0L;
            for (int k = 0; k < 3; ++k)
                sum += full[i][k] * A[k][j];
            EXPECT_NEAR(static_cast<double>(sum), i == j ? 1.0 : 0.0, 1e-5) << i << " " << j;
        }
    EXPECT_THROW(PseudoInverse({{1.0L, 2.0L}}, 1e-12), std::invalid_argument);
}

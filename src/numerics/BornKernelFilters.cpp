#include "numerics/BornKernelFilters.h"
#include "numerics/ExtendedMath.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

double FilterKernelRadius = 1.0;

namespace
{

filterdesign::PseudoInverseCache &cache()
{
    return KernelFilterCache();
}

constexpr int TagCosine = 5; // kernel types use tags 0..4; the sine design uses TagCosine + 1

// Pseudo-inverse cut-offs by type. Type 0 (the J0 pair) uses 1e-10 like the layered-earth
// J0 design: on the grid from 1e-12 its test matrix has one singular value near 6e-12 of the
// largest, and keeping it puts weights of several hundred at the lowest wavenumbers, so a
// kernel that does not vanish at zero (e^{-lz}) comes out wrong by orders of magnitude.
constexpr double CutOff[5] = {1e-10, 1e-12, 1e-10, 1e-7, 1e-12};

constexpr long double Pi = std::numbers::pi_v<long double>;

// Test function of a type at u = l/s.
long double testFunction(int type, long double u)
{
    switch (type) {
    case 0:
    case 2:
        return u * ExtendedExp(-u * u);
    case 1:
        return u * u * ExtendedExp(1.0L - u * u);
    case 3:
        return u * u * BesselK0(u);
    default:
        return u * u * ExtendedExp(-2.0L * u);
    }
}

template <int Type> araroffloatM testMatrix(const arofdoubleM &grid, int count)
{
    const std::size_t n = grid.size();
    araroffloatM A(n, aroffloatM(static_cast<std::size_t>(count)));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j)
            A[i][j] = testFunction(Type, static_cast<long double>(grid[j]) / grid[i]);
    return A;
}

constexpr filterdesign::PseudoInverseCache::TestMatrixBuilder Builders[5] = {
    testMatrix<0>, testMatrix<1>, testMatrix<2>, testMatrix<3>, testMatrix<4>};

// Analytic side of a type for the test function with parameter s at argument r.
long double analyticSide(int type, long double s, long double r, long double R)
{
    switch (type) {
    case 0: {
        const long double x = s * r / 2.0L;
        return s / 2.0L * ExtendedExp(-x * x);
    }
    case 1: {
        const long double x = s * r / 2.0L;
        return r * (s / 2.0L) * (s / 2.0L) * ExtendedExp(1.0L - x * x);
    }
    case 2:
        return s / 2.0L * BesselI1Scaled(s * s * r * R / 2.0L, -s * s * (r * r + R * R) / 4.0L);
    case 3: {
        const long double is2 = 1.0L / (s * s);
        const long double q = r * r + R * R + is2;
        const long double d = q * q - 4.0L * r * r * R * R;
        return 2.0L * R * (is2 + R * R - r * r) / (s * s * d * std::sqrt(d));
    }
    default:
        return AdaptiveQuadrature(s, R);
    }
}

} // namespace

araroffloatM FilterPseudoInverse(const araroffloatM &A, double threshold)
{
    return PseudoInverse(A, threshold);
}

ararofdoubleM DesignTransformFilter(int type, const arofdoubleM &grid, const arofdoubleM &args, int count)
{
    return DesignTransformFilter(type, grid, args, count, FilterKernelRadius);
}

ararofdoubleM DesignTransformFilter(int type, const arofdoubleM &grid, const arofdoubleM &args, int count,
                                    double radius)
{
    if (type < 0 || type > 4)
        throw std::invalid_argument("kernel filter: type must be 0 to 4");
    filterdesign::CheckDesignGrid(grid, count);
    const auto P = cache().get(type, CutOff[type], grid, count, Builders[type]);

    const long double R = radius;
    const std::size_t n = grid.size();
    araroffloatM B(args.size(), aroffloatM(n));
    if (type == 4) {
        // Independent of the argument: one adaptive integral per grid point, shared by all rows.
        aroffloatM row(n);
        for (std::size_t k = 0; k < n; ++k)
            row[k] = analyticSide(4, grid[k], 0.0L, R);
        for (auto &b : B)
            b = row;
    } else {
        for (std::size_t i = 0; i < args.size(); ++i)
            for (std::size_t k = 0; k < n; ++k)
                B[i][k] = analyticSide(type, grid[k], args[i], R);
    }
    return filterdesign::ApplyPseudoInverse(B, *P, false);
}

void LogGridTransformFilter(int type, int n, int count, long double first, long double last,
                            const arofdoubleM &args, arofdoubleM &grid, ararofdoubleM &weights)
{
    arofdoubleM g = filterdesign::LogGrid(n, first, last);
    weights = DesignTransformFilter(type, g, args, count);
    grid = std::move(g);
}

arofdoubleM DesignGaussFilter(const arofdoubleM &grid, int count, bool sine, double t)
{
    return filterdesign::DesignCosineSine(cache(), TagCosine, grid, count, sine, t);
}

void LogGridGaussFilter(int n, int count, long double first, long double last, double t, bool sine,
                        arofdoubleM &grid, arofdoubleM &weights)
{
    arofdoubleM g = filterdesign::LogGrid(n, first, last);
    weights = DesignGaussFilter(g, count, sine, t);
    grid = std::move(g);
}

filterdesign::PseudoInverseCache &KernelFilterCache()
{
    static filterdesign::PseudoInverseCache instance(1);
    return instance;
}

void ClearFilterCache()
{
    cache().clear();
}

// ---- type-4 quadrature ------------------------------------------------------------------

namespace
{

constexpr long double GaussNode[6] = {0.0337653L, 0.1693953L, 0.3806904L, 0.6193096L, 0.8306047L, 0.9662347L};
constexpr long double GaussWeight[6] = {0.0856622L, 0.1803808L, 0.2339570L,
                                        0.2339570L, 0.1803808L, 0.0856622L};

bool converged(long double e, long double f)
{
    return std::fabs(e - f) / (std::fmax(std::fabs(e), std::fabs(f)) + 1e-20L) < 1e-12L;
}

// Uniform refinement: 1, 2, ..., 100 equal panels until two successive sums agree.
long double uniformIntegral(long double s, long double R)
{
    long double e = GaussLegendre6(0.0L, Pi / 2.0L, s, R);
    long double f = e;
    for (int i = 2; i <= 100; ++i) {
        f = 0.0L;
        for (int k = 0; k < i; ++k)
            f += GaussLegendre6(k * Pi / (2.0L * i), (k + 1) * Pi / (2.0L * i), s, R);
        if (converged(e, f))
            break;
        e = f;
    }
    return f;
}

// The integrand peaks at a distance of about 1/(sR) below pi/2. Base panels are graded
// geometrically toward pi/2 in steps of two from 1/(16 sR), so every panel sees a smooth
// integrand; each base panel is then split into 1, 2, ... equal parts until two successive
// sums agree.
long double gradedIntegral(long double s, long double R)
{
    const long double halfPi = Pi / 2.0L;
    const long double eps = 1.0L / (s * R);
    // Offsets from pi/2: 0, eps/16, eps/8, ..., up to pi/2.
    aroffloatM offsets{0.0L};
    for (long double x = eps / 16.0L; x < halfPi; x *= 2.0L)
        offsets.push_back(x);
    offsets.push_back(halfPi);

    auto sum = [&](int parts) {
        long double total = 0.0L;
        for (std::size_t p = 0; p + 1 < offsets.size(); ++p) {
            const long double lo = halfPi - offsets[p + 1];
            const long double width = (offsets[p + 1] - offsets[p]) / parts;
            for (int k = 0; k < parts; ++k)
                total += GaussLegendre6(lo + k * width, lo + (k + 1) * width, s, R);
        }
        return total;
    };
    long double e = sum(1);
    long double f = e;
    for (int parts = 2; parts <= 100; ++parts) {
        f = sum(parts);
        if (converged(e, f))
            break;
        e = f;
    }
    return f;
}

// Beyond this s*R the uniform refinement cannot resolve the peak near pi/2.
constexpr long double GradedFrom = 30.0L;

} // namespace

long double GaussLegendre6(long double lo, long double hi, long double s, long double R)
{
    const long double is2 = 1.0L / (s * s);
    const long double h = hi - lo;
    long double sum = 0.0L;
    for (int k = 0; k < 6; ++k) {
        const long double c = std::cos(lo + h * GaussNode[k]);
        const long double c2 = c * c;
        const long double q = is2 + R * R * c2;
        sum += GaussWeight[k] * c2 / (q * q * std::sqrt(q)); // q^(-5/2), far cheaper than pow
    }
    return h * sum;
}

long double AdaptiveQuadrature(long double s, long double R)
{
    const long double f = (s * R > GradedFrom) ? gradedIntegral(s, R) : uniformIntegral(s, R);
    return 3.0L * R * R / (4.0L * Pi * s * s) * f;
}

// ---- modified Bessel functions -----------------------------------------------------------

long double BesselI0(long double x)
{
    const long double ax = std::fabs(x);
    if (ax < 3.75L) {
        const long double t = x / 3.75L, y = t * t;
        return 1.0L + y * (3.5156229L +
                           y * (3.0899424L +
                                y * (1.2067492L + y * (0.2659732L + y * (0.0360768L + y * 0.0045813L)))));
    }
    const long double y = 3.75L / ax;
    return ExtendedExp(ax) / std::sqrt(ax) *
           (0.39894228L +
            y * (0.01328592L +
                 y * (0.00225319L +
                      y * (-0.00157565L +
                           y * (0.00916281L +
                                y * (-0.02057706L +
                                     y * (0.02635537L + y * (-0.01647633L + y * 0.00392377L))))))));
}

long double BesselK0(long double x)
{
    if (x <= 2.0L) {
        const long double y = x * x / 4.0L;
        return -ExtendedLog(x / 2.0L) * BesselI0(x) +
               (-0.57721566L +
                y * (0.42278420L +
                     y * (0.23069756L +
                          y * (0.03488590L + y * (0.00262698L + y * (0.00010750L + y * 0.00000740L))))));
    }
    const long double y = 2.0L / x;
    return ExtendedExp(-x) / std::sqrt(x) *
           (1.25331414L +
            y * (-0.07832358L +
                 y * (0.02189568L +
                      y * (-0.01062446L + y * (0.00587872L + y * (-0.00251540L + y * 0.00053208L))))));
}

long double BesselI1Scaled(long double x, long double a)
{
    if (x < 3.75L) {
        const long double t = x / 3.75L, y = t * t;
        return ExtendedExp(a) * x *
               (0.5L +
                y * (0.87890594L +
                     y * (0.51498869L +
                          y * (0.15084934L + y * (0.02658733L + y * (0.00301532L + y * 0.00032411L))))));
    }
    const long double y = 3.75L / x;
    return ExtendedExp(a + x) / std::sqrt(x) *
           (0.39894228L +
            y * (-0.03988024L +
                 y * (-0.00362018L +
                      y * (0.00163801L +
                           y * (-0.01031555L +
                                y * (0.02282967L +
                                     y * (-0.02895312L + y * (0.01787654L + y * -0.00420059L))))))));
}

// The weights that fold a loop and its receiver into one weight per wavenumber, against closed
// forms of the loop's own static field: Biot-Savart for the rectangle's sides and the elliptic
// integrals of the circle in the loop's plane (the static field the quadrature forms beside the
// weights), and, through the kernel l e^(-l b) / 2 whose circle transform is the field on the axis
// of a circle at height b, the loop's field at that height above the receiver, and Maxwell's
// mutual inductance of two coaxial circles for the coincident circle.
#include "numerics/LoopWeights.h"
#include "StaticLoopFields.h"
#include "numerics/BornKernelFilters.h"
#include "numerics/EM1d.h"
#include "numerics/FilterDesignCore.h"
#include "numerics/LayeredEarthFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace em1d;
using loopfields::circleBz;
using loopfields::coaxialCirclesInductance;
using loopfields::polygonBz;

namespace
{

constexpr int N = 267;

arofdoubleM grid()
{
    return filterdesign::LogGrid(N, WavenumberFirst, TimeDomainWavenumberLast);
}

PointReceiverWeights weights(const LoopOutline &loop, complex point)
{
    return LoopPointWeights(loop, point, N, [](const arofdoubleM &radii) {
        arofdoubleM g;
        ararofdoubleM rows;
        HankelFilterOnLogGrid(1, N, N, WavenumberFirst, TimeDomainWavenumberLast, radii, g, rows, true);
        return rows;
    });
}

// sum_s W[s] l_s e^(-l_s b) / 2: the loop's static field at height b above the receiver.
double atHeight(const arofdoubleM &w, double b)
{
    const arofdoubleM l = grid();
    double s = 0.0;
    for (std::size_t k = 0; k < l.size(); ++k)
        s += w[k] * l[k] * std::exp(-l[k] * b) / 2;
    return s;
}

LoopOutline circle(double a)
{
    LoopOutline c;
    c.Radius = a;
    c.Centre = {10.0, -4.0};
    return c;
}

LoopOutline rectangle(double x, double y)
{
    LoopOutline r;
    r.Vertices = {{-x / 2, -y / 2}, {x / 2, -y / 2}, {x / 2, y / 2}, {-x / 2, y / 2}, {-x / 2, -y / 2}};
    return r;
}

} // namespace

TEST(LoopWeights, TheStaticFieldIsBiotSavartsCloseToTheWireAndFarFromIt)
{
    const double a = 100.0;
    const LoopOutline c = circle(a);
    for (double f : {0.0, 0.3, 0.9, 0.99, 0.999, 0.99999, 1.00001, 1.001, 1.01, 1.5, 5.0}) {
        const complex p{c.Centre.re + 0.6 * f * a, c.Centre.im + 0.8 * f * a};
        const double want = f == 0.0 ? 0.5 / a : circleBz(a, f * a);
        EXPECT_NEAR(weights(c, p).StaticField / want, 1.0, 1e-9) << "circle, " << f << " of the radius";
    }
    const LoopOutline r = rectangle(200.0, 100.0);
    const complex points[] = {{0, 0},      {90, 40}, {99.99, 0}, {99.9, 49.9}, {-30, 49.999},
                              {100.01, 0}, {150, 0}, {101, 51},  {300, 200},   {0, -60}};
    for (const complex &p : points) {
        const double want = polygonBz(r.Vertices, p.re, p.im);
        EXPECT_NEAR(weights(r, p).StaticField / want, 1.0, 1e-9) << "rectangle at " << p.re << ", " << p.im;
    }
}

TEST(LoopWeights, TheWeightsFoldTheLoopsFieldAtAHeight)
{
    // The J1 rows' own accuracy bounds this (the transform of l e^(-l b) over the grid).
    const double a = 100.0;
    const LoopOutline c = circle(a);
    for (double f : {0.0, 0.5, 0.95, 1.05, 2.0})
        for (double b : {1.0, 10.0, 100.0, 1000.0}) {
            const complex p{c.Centre.re + f * a, c.Centre.im};
            const double want = circleBz(a, f * a, b);
            EXPECT_NEAR(atHeight(weights(c, p).Weights, b) / want, 1.0, 1e-5)
                << "circle, " << f << " of the radius, height " << b;
        }
    const LoopOutline r = rectangle(300.0, 120.0);
    const complex points[] = {{0, 0}, {140, 50}, {149, 0}, {160, 0}, {400, 300}};
    for (const complex &p : points)
        for (double b : {1.0, 10.0, 100.0, 1000.0}) {
            const double want = polygonBz(r.Vertices, p.re, p.im, b);
            EXPECT_NEAR(atHeight(weights(r, p).Weights, b) / want, 1.0, 1e-5)
                << "rectangle at " << p.re << ", " << p.im << ", height " << b;
        }
}

TEST(LoopWeights, TheCoincidentCircleFoldsTheInductanceOfTwoCoaxialCircles)
{
    const arofdoubleM l = grid();
    for (double a : {2.5, 50.0, 500.0}) {
        const ararofdoubleM row = DesignTransformFilter(2, l, {a}, N, a);
        const arofdoubleM w = CoincidentCircleWeights(l, row[0], a);
        for (double f : {0.01, 0.1, 1.0, 3.0}) {
            const double want = coaxialCirclesInductance(a, f * a);
            EXPECT_NEAR(atHeight(w, f * a) / want, 1.0, 1e-5)
                << "radius " << a << ", " << f << " of it apart";
        }
    }
}

TEST(LoopWeights, RefusesWhatItCannotFold)
{
    LoopOutline open = rectangle(100, 50);
    open.Vertices.pop_back();
    LoopOutline concave = rectangle(100, 50);
    concave.Vertices.insert(concave.Vertices.begin() + 2, complex{0, -10});
    LoopOutline flat;
    flat.Vertices = {{0, 0}, {10, 0}, {20, 0}, {0, 0}};
    for (const LoopOutline &bad : {open, concave, flat})
        EXPECT_THROW(weights(bad, {0, 0}), EngineError);
    EXPECT_THROW(weights(rectangle(100, 50), {50, 10}), EngineError); // on the wire
    EXPECT_THROW(weights(circle(50), {10 + 30, -4 + 40}), EngineError);
}

// The J1 rows of a point receiver's loop quadrature, interpolated from rows designed at fixed
// distances, against rows designed at each distance itself; and the loop weights the engines'
// store makes from them, against weights folded from designed rows, on one thread and on many.
#include "numerics/J1RowInterpolation.h"
#include "numerics/EM1d.h"
#include "numerics/FilterDesignCore.h"
#include "numerics/LayeredEarthFilters.h"
#include "numerics/LoopWeights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

using namespace em1d;

// Named: the suite is built in unity batches beside other files' helpers.
namespace j1rowtest
{

constexpr int Count = 267;

ararofdoubleM designedRows(int n, double last, const arofdoubleM &radii)
{
    arofdoubleM grid;
    ararofdoubleM rows;
    HankelFilterOnLogGrid(1, n, n, WavenumberFirst, last, radii, grid, rows, true);
    return rows;
}

// The interpolated rows, from node rows designed here (no store, no other thread).
ararofdoubleM interpolatedRows(int n, double last, const arofdoubleM &radii)
{
    static std::map<std::tuple<int, double, int>, arofdoubleM> nodeRows;
    ararofdoubleM rows;
    for (double r : radii) {
        int first = 0;
        if (!J1RowFirstNode(r, first)) {
            rows.push_back(designedRows(n, last, {r})[0]);
            continue;
        }
        std::vector<const double *> stencil;
        for (int k = 0; k < J1RowNodes::InterpolationPoints; ++k) {
            arofdoubleM &row = nodeRows[{n, last, first + k}];
            if (row.empty())
                row = designedRows(n, last, {J1RowNodeRadius(first + k)})[0];
            stencil.push_back(row.data());
        }
        arofdoubleM row(static_cast<std::size_t>(n));
        InterpolateJ1Row(r, first, stencil.data(), row.size(), row.data());
        rows.push_back(row);
    }
    return rows;
}

// The loop weights of rows from rows, with the loop's low-wavenumber form as the store's take it.
PointReceiverWeights pointWeights(const LoopOutline &loop, complex point, int n, double last,
                                  const HankelRowsFn &rows)
{
    PointReceiverWeights w = LoopPointWeights(loop, point, static_cast<std::size_t>(n), rows);
    const LowWavenumberForm low = LoopLowWavenumberForm(loop, point, false);
    TakeLowWavenumberForm(filterdesign::LogGrid(n, WavenumberFirst, last), low.Form, low.Reach, w.Weights);
    return w;
}

double largest(const arofdoubleM &v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

LoopOutline rectangle(double x, double y)
{
    LoopOutline r;
    r.Vertices = {{-x / 2, -y / 2}, {x / 2, -y / 2}, {x / 2, y / 2}, {-x / 2, y / 2}, {-x / 2, -y / 2}};
    return r;
}

LoopOutline circle(double a, complex centre)
{
    LoopOutline c;
    c.Radius = a;
    c.Centre = centre;
    return c;
}

struct LoopReceiver {
    LoopOutline Loop;
    complex Point;
};

// Fixed loops' receivers: inside, on the line through the centre, half a metre off the wire
// either side, and kilometres away; the circle's centre (a moving loop's receiver).
std::vector<LoopReceiver> receivers()
{
    const LoopOutline square = rectangle(200, 200), longOne = rectangle(500, 100);
    const LoopOutline round = circle(250, {0, 0});
    return {{square, {0, 0}},      {square, {35, -20}},
            {square, {99.5, 0}},   {square, {100.5, 3}},
            {square, {405, 0}},    {square, {-3995, 0}},
            {longOne, {-240, 45}}, {longOne, {800, 300}},
            {round, {249.5, 0}},   {round, {-250.5, 0}},
            {round, {5, 0}},       {round, {995, 40}},
            {round, {0, 0}},       {circle(50, {30, -7}), {30, -7}}};
}

TEST(J1RowInterpolation, AgreesWithTheDesignAtEveryDistance)
{
    // Distances from 5 cm to 20 km, several between each two nodes, the nodes themselves among
    // them; the rows hold their values to about 4e-15 of their largest in the design's own 80-bit
    // sums, so no interpolation gets much nearer.
    arofdoubleM radii;
    for (int i = 0; i <= 1500; ++i)
        radii.push_back(0.05 * std::pow(4e5, (i + 0.318) / 1500.0));
    for (int node : {-200, -1, 0, 1, 333, 900})
        radii.push_back(J1RowNodeRadius(node));
    const ararofdoubleM want = designedRows(Count, TimeDomainWavenumberLast, radii);
    const ararofdoubleM got = interpolatedRows(Count, TimeDomainWavenumberLast, radii);
    double worst = 0.0;
    for (std::size_t i = 0; i < radii.size(); ++i) {
        const double scale = largest(want[i]);
        for (int s = 0; s < Count; ++s) {
            const double error = std::fabs(got[i][s] - want[i][s]) / scale;
            worst = std::max(worst, error);
            ASSERT_LE(error, 1e-13) << "distance " << radii[i] << " m, wavenumber " << s;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    RecordProperty("WorstShareOfTheLargestWeight", text);
}

TEST(J1RowInterpolation, EveryProcessorSumsTheRowsAlike)
{
    // The sums run as the clone the loader picks for this processor (AVX-512, AVX2 or the
    // baseline): each must give the bits of the plain sum of products, formed one by one here,
    // which is what a processor without those extensions runs.
    std::vector<arofdoubleM> nodeRows(J1RowNodes::InterpolationPoints, arofdoubleM(Count));
    for (int i = 0; i < J1RowNodes::InterpolationPoints; ++i)
        for (int s = 0; s < Count; ++s) // values of many magnitudes and both signs
            nodeRows[i][s] = std::sin(1.7 * s + 0.3 * i) * std::pow(10.0, (s * 7 + i * 3) % 23 - 11);
    std::vector<const double *> stencil;
    for (const arofdoubleM &row : nodeRows)
        stencil.push_back(row.data());
    for (double r : {0.37, 5.0, 99.99, 1234.5}) {
        int first = 0;
        ASSERT_TRUE(J1RowFirstNode(r, first));
        double weights[J1RowNodes::InterpolationPoints];
        J1RowWeights(r, first, weights);
        arofdoubleM got(Count);
        InterpolateJ1Row(r, first, stencil.data(), got.size(), got.data());
        for (int s = 0; s < Count; ++s) {
            volatile double sum = weights[0] * nodeRows[0][s];
            for (int i = 1; i < J1RowNodes::InterpolationPoints; ++i) {
                volatile double product = weights[i] * nodeRows[i][s];
                sum = sum + product;
            }
            ASSERT_EQ(got[s], sum) << "distance " << r << " m, wavenumber " << s;
        }
    }
}

TEST(J1RowInterpolation, LeavesDistancesBeyondItsNodesToTheDesign)
{
    const double inf = std::numeric_limits<double>::infinity();
    int first = 0;
    for (double r : {0.0, -1.0, std::nan(""), inf, -inf, 1e-12, 1e-10, 1e10, 1e300})
        EXPECT_FALSE(J1RowFirstNode(r, first)) << r;
    for (double r : {1e-8, 1e-3, 0.5, 1.0, 2.0, 7.25, 4321.0, 1e8}) {
        ASSERT_TRUE(J1RowFirstNode(r, first)) << r;
        // The stencil's middle nodes bracket the distance.
        const int below = first + J1RowNodes::InterpolationPoints / 2 - 1;
        EXPECT_LE(J1RowNodeRadius(below), r) << r;
        EXPECT_GT(J1RowNodeRadius(below + 1), r) << r;
    }
    // Rows of such distances are designed at the distance itself.
    const arofdoubleM far{1e11};
    EXPECT_EQ(interpolatedRows(Count, TimeDomainWavenumberLast, far),
              designedRows(Count, TimeDomainWavenumberLast, far));
}

TEST(J1RowInterpolation, TheStoresLoopWeightsAgreeWithThoseOfDesignedRows)
{
    for (const LoopReceiver &rx : receivers()) {
        const PointReceiverWeights want =
            pointWeights(rx.Loop, rx.Point, Count, TimeDomainWavenumberLast, [](const arofdoubleM &radii) {
                return designedRows(Count, TimeDomainWavenumberLast, radii);
            });
        arofdoubleM w;
        double staticField = 0.0;
        DesignLoopWeights(Count, WavenumberFirst, TimeDomainWavenumberLast, rx.Loop, rx.Point, false, w,
                          staticField);
        ASSERT_EQ(w.size(), want.Weights.size());
        const bool centre =
            rx.Loop.Radius > 0 && rx.Point.re == rx.Loop.Centre.re && rx.Point.im == rx.Loop.Centre.im;
        if (centre) {
            // The moving loops' receiver: one row at the radius, designed as before, to the bit.
            EXPECT_EQ(w, want.Weights);
            EXPECT_EQ(staticField, want.StaticField);
            continue;
        }
        const double scale = largest(want.Weights);
        for (int s = 0; s < Count; ++s)
            EXPECT_LE(std::fabs(w[s] - want.Weights[s]), 1e-13 * scale)
                << "receiver at " << rx.Point.re << ", " << rx.Point.im << ", wavenumber " << s;
        EXPECT_NEAR(staticField, want.StaticField, 1e-14 * std::fabs(want.StaticField))
            << "receiver at " << rx.Point.re << ", " << rx.Point.im;
    }
}

TEST(J1RowInterpolation, ThreadsDesigningNodesAtOnceGetTheWeightsOfOneThreadAlone)
{
    // A grid no other test asks for: the store has none of its node rows, and eight threads that
    // ask for the same receivers in different orders design them side by side.
    constexpr int n = 90;
    constexpr double last = 3e3;
    const std::vector<LoopReceiver> list = receivers();
    std::vector<PointReceiverWeights> want;
    for (const LoopReceiver &rx : list) {
        const bool centre =
            rx.Loop.Radius > 0 && rx.Point.re == rx.Loop.Centre.re && rx.Point.im == rx.Loop.Centre.im;
        want.push_back(pointWeights(rx.Loop, rx.Point, n, last, [&](const arofdoubleM &radii) {
            return centre ? designedRows(n, last, radii) : interpolatedRows(n, last, radii);
        }));
    }
    constexpr int Threads = 8;
    std::vector<std::vector<arofdoubleM>> weights(Threads, std::vector<arofdoubleM>(list.size()));
    std::vector<arofdoubleM> staticFields(Threads, arofdoubleM(list.size()));
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t k = 0; k < list.size(); ++k) {
                    const std::size_t i = (k * 5 + static_cast<std::size_t>(t)) % list.size();
                    DesignLoopWeights(n, WavenumberFirst, last, list[i].Loop, list[i].Point, false,
                                      weights[t][i], staticFields[t][i]);
                }
            });
    }
    for (int t = 0; t < Threads; ++t)
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(weights[t][i], want[i].Weights) << "thread " << t << ", receiver " << i;
            EXPECT_EQ(staticFields[t][i], want[i].StaticField) << "thread " << t << ", receiver " << i;
        }
}

} // namespace j1rowtest

// Building contour sections: a scattered pseudo-section (soundings x log-spaced gates) and a
// regular grid that the node limit cuts down.
#include "contour/PseudoSectionModel.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace qelt;

namespace
{

// Counts the messages the section build reports, so the grid benchmark can show how many it sends
// per build.
struct CountingReporter : ContourReporter {
    int messages = 0;
    void showMessage(const QString &) override { ++messages; }
};

// Smooth test field over position x and time or depth z; at x = 0 it is 100 for any z, since the
// sine term is then zero.
double field(double x, double z)
{
    return 100.0 + 80.0 * std::sin(x / 700.0) * std::cos(std::log10(z) * 1.7) + 0.01 * x;
}

void BM_BuildSectionScattered(benchmark::State &state)
{
    const int soundings = int(state.range(0)), gates = int(state.range(1));
    PseudoSectionModel m;
    m.TrimMode = 2;
    m.PlotWidth = 800;
    m.PlotHeight = 400;
    for (auto _ : state) {
        // Resetting the count to 1 starts each iteration from the same empty list, and the
        // vertices counter below subtracts that 1 back out.
        m.VertexCount = 1;
        for (int i = 0; i < soundings; ++i)
            for (int g = 0; g < gates; ++g) {
                // Gates run log-spaced from 1e-5 (g = 0) to 1e-2 (g = gates - 1); at least two
                // gates are needed, or the division is by zero.
                const double t = 1e-5 * std::pow(10.0, 3.0 * g / (gates - 1));
                // The flag is true only for each sounding's first and last gate.
                m.AddVertex(g == 0 || g == gates - 1, 25.0 * i, t, field(25.0 * i, t));
            }
        m.BuildSection(true);
        benchmark::DoNotOptimize(m.TriangleCount);
    }
    state.counters["triangles"] = m.TriangleCount;
    state.counters["vertices"] = m.VertexCount - 1;
}
BENCHMARK(BM_BuildSectionScattered)->Args({200, 30})->Unit(benchmark::kMillisecond);

void BM_BuildSectionGrid(benchmark::State &state)
{
    const int nx = int(state.range(0)), nz = int(state.range(1));
    PseudoSectionModel m;
    CountingReporter reporter;
    m.Reporter = &reporter;
    for (int j = 0; j < nx; ++j)
        m.GridX.push_back(10.0 * j);
    for (int k = 0; k < nz; ++k)
        m.GridZ.push_back(1.0 + 2.0 * k);
    m.GridTop.assign(std::size_t(nx), 0.0);
    m.GridValues.assign(std::size_t(nx), arofdoubleM(std::size_t(nz)));
    for (int j = 0; j < nx; ++j)
        for (int k = 0; k < nz; ++k)
            m.GridValues[std::size_t(j)][std::size_t(k)] = field(10.0 * j, 1.0 + 2.0 * k);
    // The grid is filled once, outside the timed loop, so each iteration times only the build.
    m.GridMode = true;
    m.DrapeFactor = 1.0;
    for (auto _ : state) {
        m.BuildSection(true);
        benchmark::DoNotOptimize(m.TriangleCount);
    }
    state.counters["triangles"] = m.TriangleCount;
    state.counters["vertices"] = m.VertexCount - 1;
    // Messages are summed over all builds, so dividing by iterations gives the count for one
    // build.
    state.counters["messages_per_build"] = double(reporter.messages) / double(state.iterations());
}
BENCHMARK(BM_BuildSectionGrid)->Args({300, 200})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

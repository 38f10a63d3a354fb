// The triangulation of the fence viewer's horizontal slice: points on survey lines that cross
// in plan (long collinear rows) against the same number of scattered points.
#include "contour/Triangulation.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace qelt::contour;

namespace
{

// Two lines of `perLine` stations crossing at right angles, as a slice of two sections gives.
void crossingLines(int perLine, std::vector<double> &x, std::vector<double> &y)
{
    x.assign(1, 0.0);
    y.assign(1, 0.0);
    for (int i = 0; i < perLine; ++i) {
        x.push_back(1000.0 * i / (perLine - 1));
        y.push_back(500.0);
        x.push_back(500.0);
        y.push_back(1000.0 * i / (perLine - 1));
    }
}

void BM_SliceCrossingLines(benchmark::State &state)
{
    std::vector<double> x, y;
    crossingLines(int(state.range(0)) / 2, x, y);
    std::size_t triangles = 0;
    for (auto _ : state) {
        const DelaunayResult r = DelaunayTriangulate(x, y);
        triangles = r.triangles.size();
        benchmark::DoNotOptimize(r.triangles.data());
    }
    state.counters["points"] = double(x.size() - 1);
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_SliceCrossingLines)->Arg(2000)->Arg(14000)->Unit(benchmark::kMillisecond);

void BM_SliceScattered(benchmark::State &state)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<double> x{0.0}, y{0.0};
    for (int i = 0; i < state.range(0); ++i) {
        x.push_back(u(rng));
        y.push_back(u(rng));
    }
    for (auto _ : state) {
        const DelaunayResult r = DelaunayTriangulate(x, y);
        benchmark::DoNotOptimize(r.triangles.data());
    }
    state.counters["points"] = double(x.size() - 1);
}
BENCHMARK(BM_SliceScattered)->Arg(6000)->Arg(14000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

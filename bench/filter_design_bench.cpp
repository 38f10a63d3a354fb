// Cold and warm filter designs: the layered-earth designs (J0, J1 at 100 points, cosine and
// sine at 100 frequencies) and the Born kernel types 0-4 at 180 points and the Born
// cosine/sine design at 90 frequencies. "Cold" clears the cache before every design, so it
// times the extended-precision SVD; "warm" times the analytic side and the product only.
// BM_CosineSineDesignsOfASounding: the weight designs a time-domain sounding asks for.
#include <benchmark/benchmark.h>

#include "numerics/BornKernelFilters.h"
#include "numerics/EM1d.h"
#include "numerics/FilterDesignCore.h"
#include "numerics/LayeredEarthFilters.h"

#include <cmath>
#include <vector>

namespace
{

const arofdoubleM EngineRadii{10.0};

void hankelDesign(benchmark::State &state, bool cold)
{
    const int kind = static_cast<int>(state.range(0));
    arofdoubleM grid;
    ararofdoubleM weights;
    for (auto _ : state) {
        if (cold)
            ClearHankelFourierCache();
        HankelFilterOnLogGrid(kind, 100, 100, 1e-12L, 5000.0L, EngineRadii, grid, weights);
        benchmark::DoNotOptimize(weights.data());
    }
    state.SetLabel(kind == 0 ? "J0" : "J1");
}

void cosineSineDesign(benchmark::State &state, bool cold)
{
    const bool sine = state.range(0) != 0;
    arofdoubleM grid, weights;
    for (auto _ : state) {
        if (cold)
            ClearHankelFourierCache();
        CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, 1e-3, sine, grid, weights);
        benchmark::DoNotOptimize(weights.data());
    }
    state.SetLabel(sine ? "sine" : "cosine");
}

void kernelDesign(benchmark::State &state, bool cold)
{
    const int type = static_cast<int>(state.range(0));
    // Loop radius of a 50 m loop; for type 4, s*R reaches 1.25e5 at the top of the grid.
    FilterKernelRadius = 25.0;
    const long double first = type == 3 ? 1e-16L : 1e-12L;
    const arofdoubleM args{5.0, 25.0, 60.0};
    arofdoubleM grid;
    ararofdoubleM weights;
    for (auto _ : state) {
        if (cold)
            ClearFilterCache();
        LogGridTransformFilter(type, 180, 180, first, 5000.0L, args, grid, weights);
        benchmark::DoNotOptimize(weights.data());
    }
}

void gaussDesign(benchmark::State &state, bool cold)
{
    const bool sine = state.range(0) != 0;
    arofdoubleM grid, weights;
    for (auto _ : state) {
        if (cold)
            ClearFilterCache();
        LogGridGaussFilter(90, 90, 1e-9L, 1e9L, 1e-3, sine, grid, weights);
        benchmark::DoNotOptimize(weights.data());
    }
    state.SetLabel(sine ? "sine" : "cosine");
}

// The type-4 analytic side alone, across s*R (the peak near pi/2 narrows as 1/(s*R)).
void typeFourAnalyticSide(benchmark::State &state)
{
    const long double sR = static_cast<long double>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(AdaptiveQuadrature(sR, 1.0L));
}

// The cosine/sine weight designs of one 30-gate central-loop sounding on the engine's frequency
// grid (its built-in matrix): 210 times spread as its gates and waveform steps spread them,
// 3.4e-7 to 3e-2 s (a one-sounding qelt-synth run makes 210 sine designs there). The counter is
// the time per design.
void BM_CosineSineDesignsOfASounding(benchmark::State &state)
{
    const bool sine = state.range(0) != 0;
    const arofdoubleM grid =
        filterdesign::LogGrid(em1d::TimeGridCount, em1d::TimeGridFirst, em1d::TimeGridLast);
    std::vector<double> times(210);
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = 3.4e-7 * std::pow(3e-2 / 3.4e-7, static_cast<double>(i) / (times.size() - 1));
    for (auto _ : state)
        for (double t : times) {
            arofdoubleM w = DesignCosineSineFilter(grid, em1d::TimeGridCount, sine, t);
            benchmark::DoNotOptimize(w.data());
        }
    state.counters["per_design"] =
        benchmark::Counter(static_cast<double>(times.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(sine ? "sine" : "cosine");
}

} // namespace

BENCHMARK_CAPTURE(hankelDesign, cold, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hankelDesign, warm, false)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cosineSineDesign, cold, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cosineSineDesign, warm, false)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(kernelDesign, cold, true)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kernelDesign, warm, false)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gaussDesign, cold, true)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CosineSineDesignsOfASounding)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(typeFourAnalyticSide)
    ->Arg(1)
    ->Arg(10)
    ->Arg(29)
    ->Arg(134)
    ->Arg(2700)
    ->Arg(55000)
    ->Arg(250000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

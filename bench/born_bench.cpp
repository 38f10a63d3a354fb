// Born engine benchmarks for one host model and one frequency of a central-loop line on a mesh
// of 80 columns and 25 rows: the kernel tables (layer amplitudes, transforms, splines) and
// the cell integrals of every column, at 1, 2, 4 and 8 threads.
#include "inversion/BornEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace born;

namespace
{

struct BornLine {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    BornEngine engine{line, settings, &pool};

    explicit BornLine(int threads)
    {
        pool.StartBornWorkers(threads);
        line.ArraySize = 100;
        line.TimeDomain = true;
        line.TimeGates = {1e-5, 1e-4, 1e-3};
        line.RelinkActiveChannels();
        for (int i = 0; i <= 80; ++i)
            line.NodesX.push_back(10.0 * i);
        double z = 0, t = 3;
        for (int j = 0; j <= 25; ++j, z += t, t *= 1.15)
            line.NodesZ.push_back(z);
        line.Soundings.assign(1, qelt::rxtx{});
        line.Soundings[0].SurveyType = 5;
        line.Soundings[0].Position = 5;
        for (int c = 0; c < 2; ++c) {
            line.Soundings[0].Observed[c].assign(3, 1.0);
            line.Soundings[0].Enabled[c].assign(3, true);
            line.Soundings[0].Weights[c].assign(3, 1.0);
        }
        PrepareBornSoundings(engine, 10.0);
        BuildStrikeNodes(engine, line.ArraySize / 4);
        BuildKernelDistances(engine);
        SetCellQuadratureOrders(engine);
        arofdoubleM host;
        for (int j = 0; j < 25; ++j)
            host.push_back(100.0 * std::pow(10.0, 0.5 * std::sin(0.4 * j)));
        BuildHostLayers(engine, host, 0.0);
    }
};

void BM_KernelTables(benchmark::State &state)
{
    BornLine b(static_cast<int>(state.range(0)));
    for (auto _ : state)
        BuildKernelTables(b.engine, 2e4);
    state.counters["samples"] = static_cast<double>(b.engine.DepthSampleLayers.size());
}
BENCHMARK(BM_KernelTables)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CellIntegrals(benchmark::State &state)
{
    BornLine b(static_cast<int>(state.range(0)));
    BuildKernelTables(b.engine, 2e4);
    ararofcomplexM kernels;
    for (auto _ : state)
        ComputeCellKernels(b.engine, kernels, 2e4);
    benchmark::DoNotOptimize(kernels);
}
BENCHMARK(BM_CellIntegrals)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// Born cell integrals of dipole pairs: one host model and one frequency (8 kHz) of a line on a
// mesh of 80 columns (10 m) and 25 rows (first 3 m, each next 1.15 times thicker), the pair
// 20 m apart on the ground: vertical dipoles along the line (type 0) and coaxial dipoles across
// it (type 3), whose cells near the dipoles take the graded plan rule. One thread.
#include "inversion/BornEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace born;

namespace
{

struct DipoleLine {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    BornEngine engine{line, settings, &pool};

    explicit DipoleLine(qelt::SurveyType type)
    {
        pool.StartBornWorkers(1);
        line.ArraySize = 20;
        line.TimeDomain = false;
        line.AngularFrequencies = {2 * 3.14159265358979323846 * 8000};
        line.RelinkActiveChannels();
        for (int i = 0; i <= 80; ++i)
            line.NodesX.push_back(10.0 * i);
        double z = 0, t = 3;
        for (int j = 0; j <= 25; ++j, z += t, t *= 1.15)
            line.NodesZ.push_back(z);
        line.Soundings.assign(1, qelt::rxtx{});
        line.Soundings[0].SurveyType = type;
        line.Soundings[0].Position = 5;
        for (int c = 0; c < 2; ++c) {
            line.Soundings[0].Observed[c].assign(1, 1.0);
            line.Soundings[0].Enabled[c].assign(1, true);
            line.Soundings[0].Weights[c].assign(1, 1.0);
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

void BM_DipoleCellIntegrals(benchmark::State &state)
{
    DipoleLine b(static_cast<qelt::SurveyType>(state.range(0)));
    const double omega = b.line.AngularFrequencies[0];
    BuildKernelTables(b.engine, omega);
    ararofcomplexM kernels;
    for (auto _ : state)
        ComputeCellKernels(b.engine, kernels, omega);
    benchmark::DoNotOptimize(kernels);
    state.counters["graded cells"] = static_cast<double>(b.engine.GradedPlanCells.size());
}
// Argument: the survey type.
BENCHMARK(BM_DipoleCellIntegrals)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

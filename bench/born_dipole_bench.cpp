// Born cell integrals of dipole pairs: one host model and one frequency (8 kHz) of a line on a
// mesh of 80 columns (10 m) and 25 rows (first 3 m, each next 1.15 times thicker), the pair
// 20 m apart on the ground: vertical dipoles along the line (type 0) and coaxial dipoles across
// it (type 3), whose cells near the dipoles take the graded plan rule. One thread.
#include "inversion/BornEngine.h"

#include "BornCellLine.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace born;

namespace
{

// A dipole pair 20 m apart at 8 kHz.
struct DipoleLine : bench::BornCellLine {
    explicit DipoleLine(qelt::SurveyType type) : bench::BornCellLine(1)
    {
        line.ArraySize = 20;
        line.TimeDomain = false;
        line.AngularFrequencies = {2 * 3.14159265358979323846 * 8000};
        Prepare(type, 1);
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

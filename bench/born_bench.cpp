// Born engine benchmarks for one host model and one frequency of a central-loop line on a mesh
// of 80 columns and 25 rows: the kernel tables (layer amplitudes, transforms, splines; whole, and
// only where the cells read them) and the cell integrals of every column, at 1, 2, 4 and 8
// threads. And one whole iteration of a
// time-domain run: 40 central-loop soundings (survey type 5, loop 100 m, receiver at the centre,
// 0.01 s pulse, no ramp, dB/dt at 30 gates log-spaced from 1e-5 to 1e-2 s) 20 m apart over
// 100 ohm-m above 10 ohm-m at 60 m, on a mesh of 100 columns (10 m) and 30 rows (first 3 m,
// each next 1.12 times thicker), start model 100 ohm-m, at 1 and 8 threads, and at 8 threads
// with the damping search.
#include "core/Progress.h"
#include "inversion/BornEngine.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include "BornCellLine.h"
#include "BornIterationRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

using namespace born;

namespace
{

// A central-loop sounding (loop 100 m) at three gates.
struct BornLine : bench::BornCellLine {
    explicit BornLine(int threads) : bench::BornCellLine(threads)
    {
        line.ArraySize = 100;
        line.TimeDomain = true;
        line.TimeGates = {1e-5, 1e-4, 1e-3};
        Prepare(qelt::SurveyType::CentralLoop, 3);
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

// The same tables as a sensitivity pass builds them: only the intervals the cell integrals read.
void BM_KernelTablesOfTheCells(benchmark::State &state)
{
    BornLine b(static_cast<int>(state.range(0)));
    const std::vector<char> *reached = CellPlanIntervals(b.engine);
    for (auto _ : state)
        BuildKernelTables(b.engine, 2e4, true, reached);
    state.counters["samples"] = static_cast<double>(b.engine.DepthSampleLayers.size());
}
BENCHMARK(BM_KernelTablesOfTheCells)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The line of the whole-iteration benchmark, its data from the layered-earth engine.
qelt::LineState iterationLine()
{
    qelt::LineState line;
    line.ArraySize = 100;
    line.TimeDomain = true;
    line.PulseTime = 0.01;
    for (int g = 0; g < 30; ++g)
        line.TimeGates.push_back(1e-5 * std::pow(1e3, g / 29.0));
    line.RelinkActiveChannels();
    for (int i = 0; i <= 100; ++i)
        line.NodesX.push_back(10.0 * i);
    double z = 0, t = 3;
    for (int j = 0; j <= 30; ++j, z += t, t *= 1.12)
        line.NodesZ.push_back(z);
    line.ModelValues.assign(100, arofdoubleM(30, 100.0));
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.ActiveProfile.Channels = line.TimeGates;
    engine.ActiveProfile.PulseTimes.assign(30, line.PulseTime);
    for (int s = 0; s < 40; ++s) {
        const double x = 110.0 + 20.0 * s;
        em1d::StationData st = em1d::MakeSurveyStation(
            em1d::SurveyStationGeometry(qelt::SurveyType::CentralLoop, 100, 0, 0, x, 0), true, 30,
            {100.0, 10.0}, {60.0}, {line.PulseTime, 0.0, false}, x);
        em1d::ForwardStation(engine, st);
        qelt::rxtx snd;
        snd.SurveyType = qelt::SurveyType::CentralLoop;
        snd.Position = x;
        for (int c = 0; c < 2; ++c) {
            snd.Observed[c].assign(30, 0.0);
            snd.Enabled[c].assign(30, c == 0);
            snd.Weights[c].assign(30, 1.0);
        }
        for (int g = 0; g < 30; ++g)
            snd.Observed[0][g] = st.Computed[1][0][g] / 1e6;
        line.Soundings.push_back(snd);
    }
    return line;
}

void BM_BornIteration(benchmark::State &state)
{
    qelt::InversionSettings settings;
    settings.IterationsNumber = 1;
    settings.StartModelSource = qelt::StartModelSource::ApparentResistivity;
    settings.DampingOptimization = state.range(1) != 0;
    bench::RunBornIterations(state, iterationLine(), settings, static_cast<int>(state.range(0)));
}
// Arguments: threads, and 1 for the damping search ("DF optimization").
BENCHMARK(BM_BornIteration)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What each further iteration of a run costs: a run of three iterations less a run of one, halved.
// A one-iteration run also pays for the start model and for judging its last section by the
// Born forward (one more sensitivity pass), which a longer run pays once.
void BM_BornFurtherIteration(benchmark::State &state)
{
    const int threads = static_cast<int>(state.range(0));
    born::BornWorkerPool pool;
    pool.StartBornWorkers(threads);
    const qelt::LineState start = iterationLine();
    auto run = [&](int iterations) {
        qelt::InversionSettings settings;
        settings.IterationsNumber = iterations;
        settings.StartModelSource = qelt::StartModelSource::ApparentResistivity;
        qelt::NoProgress progress;
        qelt::LineState line = start;
        born::BornEngine engine(line, settings, &pool);
        engine.JobProgress = &progress;
        engine.CellWidth = 10;
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::ProcessCpuSeconds();
        born::RunBornInversion(engine);
        benchmark::DoNotOptimize(line.ModelValues);
        return std::pair{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                         bench::ProcessCpuSeconds() - cpu0};
    };
    double cpu = 0.0;
    for (auto _ : state) {
        const auto one = run(1);
        const auto three = run(3);
        state.SetIterationTime((three.first - one.first) / 2.0);
        cpu += (three.second - one.second) / 2.0;
    }
    state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BornFurtherIteration)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();

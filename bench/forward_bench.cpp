// Forward engine benchmarks. The sounding: central loop (survey type 5), loop 100 m x 100 m,
// receiver at the centre on the ground, step-off after a 0.02 s pulse with a 1e-5 s ramp,
// dB/dt at 30 gates from 1e-5 to 1e-2 s (log-spaced), 20 layers with resistivities
// 50 * 10^(0.8 sin(0.5 k)) ohm-m and thicknesses 4 m growing by 1.12 per layer.
// One such sounding (forward, and forward with the full sensitivity matrix) at 1, 2, 4
// and 8 threads (the wavenumber split of a single sounding); a line of 100 such soundings
// (whole soundings per worker), 100 frequency-domain soundings of 5 frequencies, the
// sounding (and its sensitivities) on the trimmed frequencies of qelt-synth, its
// sensitivities as an inversion of a line forms them (on the whole frequency grid and on the
// frequencies the gates carry, behind the ramp and a step), and one layer step of the recursion.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dLine.h"
#include "numerics/EM1dPool.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace em1d;

namespace
{

void twentyLayers(arofdoubleM &rho, arofdoubleM &h)
{
    rho.clear();
    h.clear();
    double t = 4.0;
    for (int k = 0; k < 20; ++k) {
        rho.push_back(50.0 * std::pow(10.0, 0.8 * std::sin(0.5 * k)));
        if (k < 19) {
            h.push_back(t);
            t *= 1.12;
        }
    }
}

// A time-domain engine with 30 gates from 1e-5 to 1e-2 s and a 1e-5 s turn-off ramp (or the ramp given).
void timeProfile(Engine &engine, int stations, double ramp = 1e-5)
{
    engine.Settings.DomainIsTime = true;
    for (int i = 0; i < 30; ++i)
        engine.ActiveProfile.Channels.push_back(1e-5 * std::pow(1e3, i / 29.0));
    SurveyWaveform w;
    w.PulseTime = 0.02;
    w.RampTime = ramp;
    engine.ActiveProfile.PulseTimes.assign(30, w.PulseTime);
    arofdoubleM rho, h;
    twentyLayers(rho, h);
    const StationGeometry g = SurveyStationGeometry(qelt::SurveyType::CentralLoop, 100.0, 0, 0, 0, 0);
    for (int s = 0; s < stations; ++s) {
        arofdoubleM r = rho;
        for (double &x : r)
            x *= 1.0 + 0.3 * std::sin(0.1 * s);
        engine.ActiveProfile.Stations.push_back(MakeSurveyStation(g, true, 30, r, h, w, 10.0 * s));
    }
}

void frequencyProfile(Engine &engine, int stations)
{
    engine.Settings.DomainIsTime = false;
    for (double f : {110.0, 440.0, 1760.0, 7040.0, 28160.0})
        engine.ActiveProfile.Channels.push_back(1.0 / f);
    engine.ActiveProfile.PulseTimes.assign(5, 1.0);
    arofdoubleM rho, h;
    twentyLayers(rho, h);
    const StationGeometry g = SurveyStationGeometry(qelt::SurveyType::VmdAlongLine, 20.0, 0, 0, 0, 1.0);
    for (int s = 0; s < stations; ++s) {
        arofdoubleM r = rho;
        for (double &x : r)
            x *= 1.0 + 0.3 * std::sin(0.1 * s);
        engine.ActiveProfile.Stations.push_back(MakeSurveyStation(g, false, 5, r, h, {}, 5.0 * s));
    }
}

void BM_CentralLoopForward(benchmark::State &state)
{
    Engine engine;
    timeProfile(engine, 1);
    engine.Settings.PoolThreadCount = static_cast<int>(state.range(0));
    WorkerPoolRun pool(engine);
    StationData &st = engine.ActiveProfile.Stations[0];
    ForwardStation(engine, st); // set-up and filter designs happen once per program run
    for (auto _ : state) {
        ForwardStation(engine, st);
        benchmark::DoNotOptimize(st.Computed[1][0].data());
    }
}
BENCHMARK(BM_CentralLoopForward)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The trimmed frequencies of qelt-synth (forward values only).
void trimAsSynth(Engine &engine)
{
    ComputeValuesAsQeltSynth(Workspace(engine));
}

// Wavenumber x frequency kernels evaluated per iteration since `before` (the whole grid: 10 000 a pass).
void countKernels(benchmark::State &state, Engine &engine, std::uint64_t before)
{
    state.counters["kernels"] = static_cast<double>(Workspace(engine).KernelEvaluations - before) /
                                static_cast<double>(state.iterations());
}

// The same sounding as qelt-synth computes it. Arg: threads.
void BM_CentralLoopForwardTrimmed(benchmark::State &state)
{
    Engine engine;
    timeProfile(engine, 1);
    engine.Settings.PoolThreadCount = static_cast<int>(state.range(0));
    trimAsSynth(engine);
    WorkerPoolRun pool(engine);
    StationData &st = engine.ActiveProfile.Stations[0];
    ForwardStation(engine, st);
    const std::uint64_t kernels = Workspace(engine).KernelEvaluations;
    for (auto _ : state) {
        ForwardStation(engine, st);
        benchmark::DoNotOptimize(st.Computed[1][0].data());
    }
    countKernels(state, engine, kernels);
}
BENCHMARK(BM_CentralLoopForwardTrimmed)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Times a forward pass and the full sensitivity matrix of the engine's first sounding.
void timeSensitivity(benchmark::State &state, Engine &engine)
{
    WorkerPoolRun pool(engine);
    StationData &st = engine.ActiveProfile.Stations[0];
    ForwardStation(engine, st);
    ararofdoubleM mask;
    PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
    arararofdoubleM sens;
    const std::uint64_t kernels = Workspace(engine).KernelEvaluations;
    for (auto _ : state) {
        ForwardStation(engine, st);
        ComputeSensitivity(engine, st.Setup, mask, engine.ActiveProfile.Channels,
                           engine.ActiveProfile.PulseTimes, st.LayerValues[0], st.Thicknesses, sens);
        benchmark::DoNotOptimize(sens[0][0].data());
    }
    countKernels(state, engine, kernels);
}

// A forward pass and the full sensitivity matrix, on the whole grid as the inversions compute them
// or on the trimmed grid.
void centralLoopSensitivity(benchmark::State &state, bool trimmed)
{
    Engine engine;
    timeProfile(engine, 1);
    engine.Settings.PoolThreadCount = static_cast<int>(state.range(0));
    if (trimmed)
        trimAsSynth(engine);
    timeSensitivity(state, engine);
}

void BM_CentralLoopSensitivity(benchmark::State &state)
{
    centralLoopSensitivity(state, false);
}
BENCHMARK(BM_CentralLoopSensitivity)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CentralLoopSensitivityTrimmed(benchmark::State &state)
{
    centralLoopSensitivity(state, true);
}
BENCHMARK(BM_CentralLoopSensitivityTrimmed)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same at one thread, on the whole frequency grid or on the frequencies the gates carry at the
// inversions' share (first argument 0 or 1), behind the 1e-5 s ramp or a step (second argument 1
// or 0): the gates at the ramp's end take the floor piece's high frequencies too.
void BM_CentralLoopSensitivityInLineCarried(benchmark::State &state)
{
    Engine engine;
    timeProfile(engine, 1, state.range(1) != 0 ? 1e-5 : 0.0);
    engine.Settings.PoolThreadCount = 1;
    Workspace(engine).TrimFrequencies = state.range(0) != 0;
    Workspace(engine).FrequencyTrimShare = CarriedFrequencyShare;
    timeSensitivity(state, engine);
}
BENCHMARK(BM_CentralLoopSensitivityInLineCarried)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CentralLoopProfile100(benchmark::State &state)
{
    Engine engine;
    timeProfile(engine, 100);
    engine.Settings.PoolThreadCount = static_cast<int>(state.range(0));
    WorkerPoolRun pool(engine);
    ForwardProfile(engine);
    for (auto _ : state)
        ForwardProfile(engine);
}
BENCHMARK(BM_CentralLoopProfile100)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same line on the trimmed frequencies, as qelt-synth computes it.
void BM_CentralLoopProfile100Trimmed(benchmark::State &state)
{
    Engine engine;
    timeProfile(engine, 100);
    engine.Settings.PoolThreadCount = static_cast<int>(state.range(0));
    trimAsSynth(engine);
    WorkerPoolRun pool(engine);
    ForwardProfile(engine);
    for (auto _ : state)
        ForwardProfile(engine);
}
BENCHMARK(BM_CentralLoopProfile100Trimmed)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrequencyProfile100(benchmark::State &state)
{
    Engine engine;
    frequencyProfile(engine, 100);
    engine.Settings.PoolThreadCount = static_cast<int>(state.range(0));
    WorkerPoolRun pool(engine);
    ForwardProfile(engine);
    for (auto _ : state)
        ForwardProfile(engine);
}
BENCHMARK(BM_FrequencyProfile100)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// One batch of 100 empty items: the pool's own cost per frequency.
void BM_PoolBatchOverhead(benchmark::State &state)
{
    WorkerPool pool(static_cast<int>(state.range(0)));
    auto nothing = [](void *, int, int) {};
    for (auto _ : state)
        pool.RunBatch(100, nothing, nullptr);
}
BENCHMARK(BM_PoolBatchOverhead)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// One layer step of the recursion, per wavenumber: the 20-layer model at 1 kHz over 96 wavenumbers
// from 1e-4 to 1e-1 /m, no depth cut. Arg: 0 the forward step, 1 the step with derivatives.
// ns_per_step: per wavenumber and layer above the half-space.
void BM_LayerRecursionStep(benchmark::State &state)
{
    arofdoubleM rho, h;
    twentyLayers(rho, h);
    const int n = static_cast<int>(rho.size());
    const int count = 96;
    arofdoubleM lambda(count);
    for (int k = 0; k < count; ++k)
        lambda[static_cast<std::size_t>(k)] = 1e-4 * std::pow(1e3, k / static_cast<double>(count));
    RecursionBuffers out;
    out.Resize(n, count);
    RecursionInput in;
    in.LayerCount = n;
    in.Resistivity = rho.data();
    in.Thickness = h.data();
    in.Omega = 2.0 * 3.141592653589793 * 1e3;
    in.WithDerivatives = state.range(0) != 0;
    for (auto _ : state) {
        LayerRecursionBlock(in, lambda.data(), 0, count, out);
        benchmark::DoNotOptimize(out.yRe.data());
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count * (n - 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayerRecursionStep)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();

// Pseudo-2D inversion benchmarks: one whole iteration (set-up, start forward pass, sensitivity
// pass, damped step with its forward pass, re-weighting, write-back) on central-loop soundings
// (loop 100 m, receiver at the centre, 0.02 s pulse with a 1e-5 s ramp, dB/dt at log-spaced
// gates from 1e-5 to 1e-2 s) over a 20-row section (first row 4 m, each next 1.12 times
// thicker), stations 20 m apart: 20 soundings x 20 gates, and 40 soundings x 30 gates at 1 and
// 8 threads; and the linear solve of one damped step on its own.
#include "core/ModelSection.h"
#include "inversion/Pseudo2DInversion.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace qelt;

namespace
{

struct Line {
    Pseudo2DLine line;
    ModelSection section;
};

Line makeLine(int soundings = 20, int gates = 20)
{
    Line l;
    arofdoubleM zNodes{0};
    double t = 4.0;
    for (int k = 0; k < 20; ++k) {
        zNodes.push_back(zNodes.back() + t);
        t *= 1.12;
    }
    arofdoubleM xNodes;
    for (double x = -40; x <= 20.0 * soundings + 20; x += 10)
        xNodes.push_back(x);
    l.section.CreateModel(xNodes, zNodes, 100.0, {});

    l.line.TimeDomain = true;
    l.line.ArraySize = 100;
    l.line.PulseTime = 0.02;
    l.line.RampTime = 1e-5;
    for (int j = 0; j < gates; ++j)
        l.line.ActiveChannels.push_back(1e-5 * std::pow(1e3, j / (gates - 1.0)));
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.ActiveProfile.Channels = l.line.ActiveChannels;
    engine.ActiveProfile.PulseTimes.assign(static_cast<std::size_t>(gates), l.line.PulseTime);
    arofdoubleM h;
    for (int k = 0; k < 19; ++k)
        h.push_back(zNodes[k + 1] - zNodes[k]);
    for (int s = 0; s < soundings; ++s) {
        arofdoubleM rho;
        for (int k = 0; k < 20; ++k)
            rho.push_back(50.0 * std::pow(10.0, 0.8 * std::sin(0.5 * k + 0.1 * s)));
        const double pos = 20.0 * s;
        em1d::StationData st = em1d::MakeSurveyStation(
            em1d::SurveyStationGeometry(qelt::SurveyType::CentralLoop, 100, 0, 0, pos, 0), true,
            static_cast<std::size_t>(gates), rho, h, {l.line.PulseTime, l.line.RampTime, false}, pos);
        em1d::ForwardStation(engine, st);
        Pseudo2DSounding snd;
        snd.Position = pos;
        snd.SurveyType = qelt::SurveyType::CentralLoop;
        for (double v : st.Computed[1][0])
            snd.Observed[0].push_back(v / 1e6);
        snd.Weights[0].assign(static_cast<std::size_t>(gates), 1.0);
        snd.Enabled[0].assign(static_cast<std::size_t>(gates), true);
        l.line.Soundings.push_back(snd);
    }
    return l;
}

void BM_Pseudo2DOneIteration(benchmark::State &state)
{
    Line l = makeLine();
    InversionSettings settings;
    settings.IterationsNumber = 1;
    Pseudo2DInversion inv; // kept across runs: the stations keep their set-up, as in the program
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto &column : l.section.Values[0])
            std::fill(column.begin(), column.end(), 100.0);
        state.ResumeTiming();
        inv.RunPseudo2DInversion(l.line, l.section, settings, progress, {});
        benchmark::DoNotOptimize(l.section.Values[0][5][5]);
    }
}
BENCHMARK(BM_Pseudo2DOneIteration)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole three-iteration run from a fresh engine, with and without the damping search (argument
// 1 and 0): set-up, every forward and sensitivity pass, the write-backs.
void BM_Pseudo2DThreeIterationRun(benchmark::State &state)
{
    Line l = makeLine();
    InversionSettings settings;
    settings.IterationsNumber = 3;
    settings.DampingOptimization = state.range(0) != 0;
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto &column : l.section.Values[0])
            std::fill(column.begin(), column.end(), 100.0);
        Pseudo2DInversion inv;
        state.ResumeTiming();
        inv.RunPseudo2DInversion(l.line, l.section, settings, progress, {});
        benchmark::DoNotOptimize(l.section.Values[0][5][5]);
    }
}
BENCHMARK(BM_Pseudo2DThreeIterationRun)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 40 soundings x 30 gates x 20 layers; the argument is the pool's thread count.
void BM_Pseudo2DIteration40x30(benchmark::State &state)
{
    Line l = makeLine(40, 30);
    InversionSettings settings;
    settings.IterationsNumber = 1;
    Pseudo2DInversion inv;
    inv.ThreadCount = static_cast<std::int32_t>(state.range(0));
    NoProgress progress;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto &column : l.section.Values[0])
            std::fill(column.begin(), column.end(), 100.0);
        state.ResumeTiming();
        inv.RunPseudo2DInversion(l.line, l.section, settings, progress, {});
        benchmark::DoNotOptimize(l.section.Values[0][5][5]);
    }
}
BENCHMARK(BM_Pseudo2DIteration40x30)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The BiCGStab solve of one damped step (400 unknowns, 400 data), without the forward pass.
void BM_Pseudo2DSolve(benchmark::State &state)
{
    Line l = makeLine();
    InversionSettings settings;
    Pseudo2DInversion inv;
    NoProgress progress;
    inv.Settings = &settings;
    inv.Report = &progress;
    inv.BuildProfileData(l.line, l.section, settings);
    inv.SetupPseudo2DInversion(settings);
    inv.WriteParametersToStations();
    inv.Pseudo2DForwardPass();
    inv.Pseudo2DSensitivityPass();
    arofdoubleM norms, x;
    inv.JacobianColumnNorms(norms);
    inv.Pseudo2DColumnScale.resize(norms.size());
    for (std::size_t i = 0; i < norms.size(); ++i)
        inv.Pseudo2DColumnScale[i] = norms[i] > 0 ? std::pow(norms[i], -0.25) : 1.0;
    inv.DataGradient(inv.GradientData);
    inv.Pseudo2DLambda = 0.05;
    for (auto _ : state) {
        inv.BiCGStabSolve(inv.GradientData, x, 50, 1e-8);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_Pseudo2DSolve)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

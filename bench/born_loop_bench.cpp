// One Born iteration of a fixed rectangular loop line, in a program of its own so that its
// peak memory (maxrss) is the iteration's. The loop is 400 m x 200 m, centred at the origin
// (survey type 6, offset 0); 30 receivers at x = -290 .. 290 m every 20 m on the line (y = 0);
// dB/dt at 30 gates log-spaced from 1e-5 to 1e-2 s, 0.01 s pulse, no ramp; data from a
// 100 ohm-m over 20 ohm-m at 80 m host (the engine's own loop host response); mesh of 63
// columns of 10 m from -315 m and 15 rows (first 5 m, each next 1.2 times thicker), start
// model from the half-space start value, one host model. Threads: 1 and 8.
#include "core/Progress.h"
#include "inversion/BornEngine.h"

#include "BornIterationRun.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace born;

namespace
{

qelt::LineState loopLine()
{
    qelt::LineState line;
    line.TimeDomain = true;
    line.ArraySize = 400;
    line.FixedLoopSideY = 200;
    line.PulseTime = 0.01;
    for (int g = 0; g < 30; ++g)
        line.TimeGates.push_back(1e-5 * std::pow(1e3, g / 29.0));
    line.RelinkActiveChannels();
    for (int i = 0; i <= 63; ++i)
        line.NodesX.push_back(-315.0 + 10.0 * i);
    double z = 0, t = 5;
    for (int j = 0; j <= 15; ++j, z += t, t *= 1.2)
        line.NodesZ.push_back(z);
    line.ModelValues.assign(63, arofdoubleM(15, 100.0));
    line.Soundings.assign(30, qelt::rxtx{});
    for (int i = 0; i < 30; ++i) {
        auto &s = line.Soundings[i];
        s.SurveyType = qelt::SurveyType::FixedRectangularLoop;
        s.Position = -290.0 + 20.0 * i;
        for (int c = 0; c < 2; ++c) {
            s.Observed[c].assign(30, 0.0);
            s.Enabled[c].assign(30, c == 0);
            s.Weights[c].assign(30, 1.0);
        }
    }
    qelt::LineState probeLine = line;
    qelt::InversionSettings settings;
    BornEngine probe(probeLine, settings);
    PrepareBornSoundings(probe, 10);
    BuildStrikeNodes(probe, line.ArraySize / 4);
    BuildLoopReceiverFilters(probe);
    BuildLoopKernelDistances(probe);
    probeLine.NodesZ = {0, 80, 200};
    BuildHostLayers(probe, {100.0, 20.0}, 0.0);
    arofcomplexM r;
    for (int f = 0; f < static_cast<int>(probeLine.AngularFrequencies.size()); ++f) {
        LoopHostResponses(probe, f, r);
        for (int s = 0; s < 30; ++s)
            for (int g = 0; g < 30; ++g)
                line.Soundings[s].Observed[0][g] += r[s].im * probe.TimeTransformWeights[g][f];
    }
    return line;
}

void BM_FixedLoopBornIteration(benchmark::State &state)
{
    qelt::InversionSettings settings;
    settings.IterationsNumber = 1;
    settings.StartModelSource = qelt::StartModelSource::ApparentResistivity;
    bench::RunBornIterations(state, loopLine(), settings, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_FixedLoopBornIteration)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();

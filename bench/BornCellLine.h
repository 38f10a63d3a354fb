#pragma once

// The line of the Born cell benchmarks: a mesh of 80 columns (10 m) and 25 rows (first 3 m, each
// next 1.15 times thicker) with one sounding at 5 m, the engine's plan built and one layered host
// model (about 30 to 300 ohm-m) set. The caller sets the array size and the channels first.

#include "inversion/BornEngine.h"

#include <cmath>

namespace bench
{

struct BornCellLine {
    qelt::LineState line;
    qelt::InversionSettings settings;
    born::BornWorkerPool pool;
    born::BornEngine engine{line, settings, &pool};

    explicit BornCellLine(int threads) { pool.StartBornWorkers(threads); }

    void Prepare(qelt::SurveyType type, int channels)
    {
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
            line.Soundings[0].Observed[c].assign(channels, 1.0);
            line.Soundings[0].Enabled[c].assign(channels, true);
            line.Soundings[0].Weights[c].assign(channels, 1.0);
        }
        born::PrepareBornSoundings(engine, 10.0);
        born::BuildStrikeNodes(engine, line.ArraySize / 4);
        born::BuildKernelDistances(engine);
        born::SetCellQuadratureOrders(engine);
        arofdoubleM host;
        for (int j = 0; j < 25; ++j)
            host.push_back(100.0 * std::pow(10.0, 0.5 * std::sin(0.4 * j)));
        born::BuildHostLayers(engine, host, 0.0);
    }
};

} // namespace bench

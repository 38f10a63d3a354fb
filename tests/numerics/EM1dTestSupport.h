#pragma once
// Small fixtures shared by the layered-earth engine tests.
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <cmath>
#include <random>
#include <vector>

namespace em1dtest
{

using namespace em1d;

// Closed square loop of side L centred on (cx, cy), counter-clockwise, first vertex repeated.
inline arofcomplexM squareLoop(double L, double cx = 0.0, double cy = 0.0)
{
    const double h = L / 2;
    return {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}};
}

// The four corners of the same square (a receiving loop).
inline arofcomplexM squareCorners(double L, double cx = 0.0, double cy = 0.0)
{
    arofcomplexM v = squareLoop(L, cx, cy);
    v.pop_back();
    return v;
}

// Counts Hankel designs and the distances they were asked for; returns log-grid wavenumbers
// and weights that are not a real filter (the set-up only stores them).
struct DesignCounter {
    int hankelCalls = 0;
    int hankelRadii = 0;
    int timeCalls = 0;
};

inline void installFakeHankel(Engine &e, DesignCounter &counter)
{
    e.DesignHankel = [&counter](int kind, int n, int, long double first, long double last,
                                const arofdoubleM &radii, bool, arofdoubleM &grid, ararofdoubleM &weights) {
        ++counter.hankelCalls;
        counter.hankelRadii += static_cast<int>(radii.size());
        grid.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            grid[static_cast<std::size_t>(i)] = static_cast<double>(
                std::exp(std::log(first) + std::log(last / first) * i / static_cast<long double>(n - 1)));
        weights.assign(radii.size(), arofdoubleM(static_cast<std::size_t>(n), 0.0));
        for (std::size_t r = 0; r < radii.size(); ++r)
            weights[r][0] = radii[r] + kind; // recognisable rows
    };
}

// Counts cosine/sine designs; the weights carry the time so sums stay recognisable.
inline void installFakeCosineSine(Engine &e, DesignCounter &counter)
{
    e.DesignCosineSine = [&counter, &e](int n, int, long double, long double, double t, bool,
                                        arofdoubleM &grid, arofdoubleM &weights) {
        ++counter.timeCalls;
        grid = e.TimeFrequencies;
        weights.assign(static_cast<std::size_t>(n), t);
    };
}

inline ABCDMNOPrecords receiver(std::int32_t kind, arofcomplexM vertices)
{
    ABCDMNOPrecords rx;
    rx.Kind = kind;
    rx.Vertices = std::move(vertices);
    rx.Waveforms.resize(1);
    return rx;
}

inline multireceiver station(std::int32_t sourceType, arofcomplexM source, ABCDMNOPrecords rx)
{
    multireceiver s;
    s.SourceType = sourceType;
    s.SourceVertices = std::move(source);
    s.Receivers.push_back(std::move(rx));
    return s;
}

// A one-receiver station of a survey type over a layered ground, every gate present, computed as
// qelt-synth computes it (a gate the engine cannot give to 1 % is NoValue) on engine, whose settings
// and workspace the caller may have set and may read after.
inline StationData ForwardAsQeltSynth(Engine &engine, qelt::SurveyType type, double A, double height,
                                      const arofdoubleM &rho, const arofdoubleM &h,
                                      const SurveyWaveform &wave, const std::vector<double> &gates)
{
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    ComputeValuesAsQeltSynth(Workspace(engine));
    engine.ActiveProfile.Channels = gates;
    engine.ActiveProfile.PulseTimes.assign(gates.size(), wave.PulseTime);
    const StationGeometry geometry = SurveyStationGeometry(type, A, A / 2, 0, 0, height);
    StationData st = MakeSurveyStation(geometry, true, gates.size(), rho, h, wave, 0);
    ForwardStation(engine, st);
    return st;
}

// The time-domain weight sets of gates from 1 us to 3 s behind three waveforms, dB/dt and B, as the
// engine designs them for a central loop, and single frequencies (the weights of one).
struct WeightSet {
    arofdoubleM weights;
    double time; // the gate's earliest transform time; 0 for a single frequency
};
inline std::vector<WeightSet> weightSets(arofdoubleM &omega)
{
    std::vector<WeightSet> sets;
    arofdoubleM times;
    for (int k = 0; k <= 12; ++k)
        times.push_back(1e-6 * std::pow(3e6, k / 12.0));
    const SurveyWaveform waves[] = {
        {0.01, 0.0, false}, {0.02, 1e-4, false}, {0.02, 1e-6, true}, {0.005, 0.0, true}};
    for (const SurveyWaveform &wave : waves) {
        Engine engine;
        engine.Settings.DomainIsTime = true;
        engine.ActiveProfile.Channels = times;
        engine.ActiveProfile.PulseTimes.assign(times.size(), wave.PulseTime);
        const StationGeometry geometry =
            SurveyStationGeometry(qelt::SurveyType::CentralLoop, 50, 25, 0, 0, 0);
        StationData st = MakeSurveyStation(geometry, true, times.size(), {100}, {}, wave, 0);
        ForwardStation(engine, st);
        omega = engine.TimeFrequencies;
        for (const timepulserecord &set : engine.TimePulseList)
            if (set.Resolvable && set.EarliestTime >= 1e-6)
                sets.push_back({set.Weights, set.EarliestTime});
    }
    for (std::size_t c = 1; c < omega.size(); c += 7) {
        arofdoubleM one(omega.size(), 0.0);
        one[c] = 1.0;
        sets.push_back({one, 0.0});
    }
    return sets;
}

// A random layered ground: one to six layers of 0.1 to 1e5 ohm-m, 0.1 to 300 m thick, log-uniform.
inline void RandomGround(std::mt19937_64 &draw, arofdoubleM &rho, arofdoubleM &h)
{
    auto logUniform = [&](double lo, double hi) {
        return lo * std::pow(hi / lo, std::uniform_real_distribution<double>(0.0, 1.0)(draw));
    };
    rho.clear();
    h.clear();
    const std::size_t layers = 1 + draw() % 6;
    for (std::size_t l = 0; l < layers; ++l) {
        rho.push_back(logUniform(0.1, 1e5));
        if (l + 1 < layers)
            h.push_back(logUniform(0.1, 300));
    }
}

} // namespace em1dtest

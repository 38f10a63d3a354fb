#pragma once
// Small fixtures shared by the layered-earth engine tests.
#include "numerics/EM1d.h"

#include <cmath>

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

} // namespace em1dtest

#include "numerics/EM1dWavenumberWindow.h"

#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace em1d
{

bool SoundingWavenumberWindow(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                              int &begin, int &end, const WindowSpan *gates, bool *ownTop, double loopShare)
{
    const bool ownTopAsked = ownTop && *ownTop;
    if (ownTop)
        *ownTop = false;
    begin = 0;
    end = static_cast<int>(engine.Wavenumbers.size());
    if (!engine.Settings.DomainIsTime || !setup.AllLoopFiltered || setup.Receivers.empty() || rho.empty() ||
        setup.SourceVertices.size() < 2)
        return false;
    double rhoMin = std::numeric_limits<double>::infinity(), rhoMax = 0.0;
    for (double r : rho) {
        if (!(r > 0.0 && r < std::numeric_limits<double>::infinity()))
            return false;
        rhoMin = std::min(rhoMin, r);
        rhoMax = std::max(rhoMax, r);
    }
    // The loop: its half-size (the radius, or half the shorter side of its outline's box) and the
    // largest distance from a receiver point to it.
    double halfSize = setup.SourceCircleRadius;
    double x0 = setup.SourceVertices[0].re, x1 = x0, y0 = setup.SourceVertices[0].im, y1 = y0;
    for (const complex &v : setup.SourceVertices) {
        x0 = std::min(x0, v.re);
        x1 = std::max(x1, v.re);
        y0 = std::min(y0, v.im);
        y1 = std::max(y1, v.im);
    }
    if (!(halfSize > 0.0))
        halfSize = 0.5 * std::min(x1 - x0, y1 - y0);
    double reach = halfSize;
    // The coincident circle's product row has terms far larger than their sum down to the grid's
    // first wavenumbers: its late gates need them all. So do a small loop's late gates, the least
    // share of their terms: a low end at the last gate's diffusion length moved a 0.554 m central
    // loop's B over 6021:21.5,5.268e4 at 0.2847 s by 1.5e-5 (the more the later the last gate asked
    // beside it), so that its value followed the other gates asked; loops of 2 m and more moved by
    // 1e-6 at most there. The grid's low end for every loop cost a 50 m central loop's line 5.6 %
    // more instructions.
    bool wholeLowEnd = halfSize < WindowSmallLoop;
    WindowSpan span;
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        if (rx.LoopFilterIndex < 0 || static_cast<std::size_t>(rx.LoopFilterIndex) >= engine.LoopFilters.size())
            return false;
        const loopoptfilt &filter = engine.LoopFilters[static_cast<std::size_t>(rx.LoopFilterIndex)];
        wholeLowEnd = wholeLowEnd || (filter.Outline && filter.Kind == ReceiverLoop);
        for (const complex &p : rx.Vertices)
            for (const complex &v : setup.SourceVertices)
                reach = std::max(reach, std::hypot(p.re - v.re, p.im - v.im));
        for (std::size_t x = 0; x < rx.Channels.size() && x < rx.GateWeightIndex.size(); ++x) {
            const std::int32_t set = rx.GateWeightIndex[x];
            if (set < 0 || static_cast<std::size_t>(set) >= engine.TimePulseList.size())
                return false;
            const timepulserecord &w = engine.TimePulseList[static_cast<std::size_t>(set)];
            span.First = std::min(span.First, w.EarliestTime);
            span.Last = std::max(span.Last, w.LatestTime);
            span.FloorFraction = std::max(span.FloorFraction, w.FloorFraction);
        }
    }
    if (!WavenumberWindowOf(engine.Wavenumbers, gates ? *gates : span, rhoMin, rhoMax, halfSize, reach,
                            wholeLowEnd, begin, end))
        return false;
    // The top is the grid's: each frequency takes its kernels to its own quasi-static cut and the
    // rest in closed form (QuasiStaticTails), whatever the gates. A top at the first gate's
    // diffusion length left out 1e-4 of a gate at 2e-8 s, so that a gate's value followed the
    // earliest gate asked with it; from WindowOwnTopFrom on it moves a gate only where the gate lies
    // far below its terms, and ForwardSounding then adds the kernels above it. A loop small against
    // the diffusion length at its latest gate has gates far below their terms: its sounding takes
    // the grid's top at once, at the cost of one range of kernels, not two.
    const WindowSpan &asked = gates ? *gates : span;
    const bool smallAtLast = halfSize < loopShare * std::sqrt(2.0 * asked.Last * rhoMax / mu0);
    if (ownTopAsked && asked.First >= WindowOwnTopFrom && asked.FloorFraction == 0.0 && !smallAtLast)
        *ownTop = true;
    else
        end = static_cast<int>(engine.Wavenumbers.size());
    return true;
}

bool WavenumberWindowOf(const arofdoubleM &lambda, const WindowSpan &span, double rhoMin, double rhoMax,
                        double halfSize, double reach, bool wholeLowEnd, int &begin, int &end)
{
    const int nk = static_cast<int>(lambda.size());
    begin = 0;
    end = nk;
    const double first = std::max(span.First, ShortestTransformTime), last = span.Last;
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!(nk >= 2 && rhoMin > 0.0 && rhoMax < inf && halfSize > 0.0 && reach < inf && first <= last &&
          last < inf && span.FloorFraction >= 0.0))
        return false;
    auto diffusionLength = [](double t, double r) { return std::sqrt(2.0 * t * r / mu0); };
    const double low = std::min(WindowLowFactor / diffusionLength(last, rhoMax), WindowReachFactor / reach);
    double high = std::max(WindowHighFactor / diffusionLength(first, rhoMin),
                           WindowLoopFactor * std::sqrt(diffusionLength(first, rhoMax) / halfSize) / halfSize);
    if (span.FloorFraction > 0.0)
        high = std::max(high, WindowFloorFactor * std::sqrt(span.FloorFraction / WindowTarget) /
                                  diffusionLength(ShortestTransformTime, rhoMin));
    int lo = 0;
    while (lo < nk && lambda[static_cast<std::size_t>(lo)] < low)
        ++lo;
    int hi = nk;
    while (hi > 0 && lambda[static_cast<std::size_t>(hi - 1)] > high)
        --hi;
    begin = wholeLowEnd ? 0 : std::max(0, lo - 1);
    end = std::min(nk, hi + 1);
    if (begin >= end) {
        begin = 0;
        end = nk;
        return false;
    }
    return true;
}

double WindowLowTail(const Engine &engine, const multireceiver &setup, std::size_t r, int begin)
{
    const loopoptfilt &filter =
        engine.LoopFilters.at(static_cast<std::size_t>(setup.Receivers[r].LoopFilterIndex));
    const double hs = setup.SourceHeight, hr = setup.ReceiverHeight;
    const bool raised = hs > 0.0 || hr > 0.0;
    double tail = 0.0;
    for (int k = 0; k < begin; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const double l = engine.Wavenumbers[i];
        double hfac = 1.0;
        if (raised) {
            const double a = -l * (hs + hr);
            hfac = PortableExp(a < 0.0 ? -std::min(-a, 5000.0) : std::min(a, 5000.0));
        }
        tail -= 0.5 * filter.Weights.at(i) * l * hfac;
    }
    return tail;
}

} // namespace em1d

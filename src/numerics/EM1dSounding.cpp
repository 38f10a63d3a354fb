#include "numerics/EM1dSounding.h"

#include "numerics/EM1dChannels.h"
#include "numerics/EM1dFrequencyCuts.h"
#include "numerics/EM1dFrequencyTrim.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dRelaxationBound.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace em1d
{

namespace
{

constexpr double TwoPi = 2.0 * Pi;

// Narrows the kernel's wavenumber window for one SumKernels call, and widens it again on every way
// out.
class KernelWindow
{
  public:
    KernelWindow(KernelWorkspace &ws, int lo, int hi) : ws_(ws)
    {
        ws_.WindowBegin = lo;
        ws_.WindowEnd = hi;
    }
    ~KernelWindow()
    {
        ws_.WindowBegin = 0;
        ws_.WindowEnd = std::numeric_limits<int>::max();
    }
    KernelWindow(const KernelWindow &) = delete;
    KernelWindow &operator=(const KernelWindow &) = delete;

  private:
    KernelWorkspace &ws_;
};

// Whether some gate a pass computed lies far below its terms.
bool aGateFarBelowItsTerms(const multireceiver &setup)
{
    for (const ABCDMNOPrecords &rx : setup.Receivers)
        for (std::size_t k = 0; k < rx.Response.size(); ++k)
            if (FarBelowItsTerms(rx, k))
                return true;
    return false;
}

// Every receiver's accumulators, empty for a pass over the frequencies.
void startAccumulators(multireceiver &setup)
{
    for (ABCDMNOPrecords &rx : setup.Receivers) {
        rx.Response.assign(rx.Channels.size(), complex{});
        for (arofdoubleM &group : rx.ResponseGroups)
            group.assign(rx.Channels.size(), 0.0);
        rx.TransformMagnitude.assign(rx.Channels.size(), 0.0);
        rx.TransformTopMagnitude.assign(rx.Channels.size(), 0.0);
        rx.SpectrumSlope = 0.0;
        rx.FloorSums = {};
        rx.FloorTopMagnitude = {};
        for (auto &kinds : rx.FloorSumDerivs)
            for (arofdoubleM &sums : kinds)
                sums.clear();
    }
}

} // namespace

void ForwardSounding(Engine &engine, multireceiver &setup, bool withDerivatives,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses, const WindowSpan *gates,
                     const arofdoubleM *channels, const arofdoubleM *pulseTimes)
{
    PrepareStation(engine, setup);
    engine.CurrentLayerValues = layerValues;
    engine.CurrentThicknesses = thicknesses;
    startAccumulators(setup);
    const bool time = engine.Settings.DomainIsTime;
    const arofdoubleM &frequencies = time ? engine.TimeFrequencies : engine.FrequencyList;
    KernelWorkspace &ws = Workspace(engine);
    const std::size_t layers = layerValues.size();
    engine.LayerWaveTerms.resize(layers + 1);
    engine.LayerCount = static_cast<std::int32_t>(layers);

    std::vector<char> keep;
    const bool trim = time && ws.TrimFrequencies;
    if (trim)
        CarriedFrequencies(engine, setup, ws.FrequencyTrimShare, channels, pulseTimes, keep);

    // A sounding whose gates all start late may end its window at the first gate's top (ownTop).
    const int gridTop = static_cast<int>(engine.Wavenumbers.size());
    int windowBegin = 0, windowEnd = std::numeric_limits<int>::max();
    bool ownTop = true;
    const bool windowed = time && ws.WindowWavenumbers &&
                          SoundingWavenumberWindow(engine, setup, layerValues, windowBegin, windowEnd, gates, &ownTop,
                                                   ws.OwnTopLoopShare);
    ownTop = ownTop && windowed && windowEnd < gridTop;
    ws.OwnTopSoundings += ownTop;
    if (windowed) {
        ws.WindowTails.resize(setup.Receivers.size());
        for (std::size_t r = 0; r < setup.Receivers.size(); ++r)
            ws.WindowTails[r] = WindowLowTail(engine, setup, r, windowBegin);
    }

    QuasiStaticTails quasiStatic;
    const bool cutQuasiStatic =
        windowed &&
        quasiStatic.Prepare(engine, setup, layerValues, thicknesses, windowBegin, windowEnd, withDerivatives, ws);
    LowEndTails lowEnd;
    const bool cutLowEnd =
        windowed && lowEnd.Prepare(engine, setup, layerValues, thicknesses, windowBegin, windowEnd,
                                   withDerivatives, ws, frequencies, trim ? &keep : nullptr);

    // Under its own top, each frequency's loop sums (row 6, and with derivatives every layer's) are
    // kept, so that the kernels above that top can be added to them later without computing the
    // frequency again: [frequency][slot][receiver], slot 0 the value's, then the resistivities' and
    // the thicknesses'.
    const std::size_t receivers = setup.Receivers.size();
    const std::size_t slots = 1 + (withDerivatives ? 2 * layers : 0);
    arofcomplexM &kept = ws.OwnTopSums;
    if (ownTop)
        kept.resize(frequencies.size() * slots * receivers);
    auto slotsOf = [&](std::size_t i, auto &&visit) {
        complex *at = kept.data() + i * slots * receivers;
        for (std::size_t r = 0; r < receivers; ++r) {
            visit(at[r], ws.Sums[6][r]);
            for (std::size_t l = 0; withDerivatives && l < layers; ++l) {
                visit(at[(1 + l) * receivers + r], ws.ResistivitySums[l][6][r]);
                visit(at[(1 + layers + l) * receivers + r], ws.ThicknessSums[l][6][r]);
            }
        }
    };
    auto keepSums = [&](std::size_t i) { slotsOf(i, [](complex &k, const complex &s) { k = s; }); };
    auto addKept = [&](std::size_t i) {
        slotsOf(i, [](const complex &k, complex &s) {
            s.re += k.re;
            s.im += k.im;
        });
    };
    // Once the sounding takes the kernels above its own top (extended), the sums of a frequency
    // are those under the top and those above it, each summed as on the first pass.
    bool extended = false;

    auto setFrequency = [&](std::size_t i) {
        const double omega = frequencies[i];
        engine.CurrentFrequencyIndex = static_cast<std::int32_t>(i);
        engine.CurrentOmega = omega;
        engine.IOmegaMu0 = {0.0, omega * mu0};
        // Quasi-static: the displacement-current term is multiplied by 0.
        const double displacement = omega * omega * mu0 * eps0 * 0.0;
        engine.LayerWaveTerms[0] = {displacement, 0.0};
        for (std::size_t l = 0; l < layers; ++l)
            engine.LayerWaveTerms[l + 1] = {displacement, omega * mu0 / layerValues[l]};
    };
    // The kernels of [lo, hi), those far above the skin depth in closed form (not at the lowest
    // frequency, the data modes' normaliser), and under a window's begin its tails.
    auto sumsOver = [&](std::size_t i, int lo, int hi) {
        const double omega = frequencies[i];
        const int cut = cutQuasiStatic && i > 0 ? quasiStatic.Cut(omega, lo, hi) : hi;
        const int first = cutLowEnd && i > 0 ? std::min(lowEnd.Cut(omega, lo, hi), cut) : lo;
        {
            const KernelWindow window(ws, first, cut);
            SumKernels(engine, withDerivatives, setup, engine.CurrentLayerValues, engine.CurrentThicknesses,
                       omega, ws.Sums, ws.ResistivitySums, ws.ThicknessSums);
        }
        if (first > lo)
            lowEnd.Add(i, omega, lo, first, withDerivatives, ws, ws.Sums, ws.ResistivitySums, ws.ThicknessSums);
        if (cut < hi)
            quasiStatic.Add(omega, cut, hi, withDerivatives, ws, ws.Sums, ws.ResistivitySums, ws.ThicknessSums);
    };
    // Above the own top (once extended): the kernels from the own top to each frequency's
    // quasi-static cut and the quasi-static form above it, into ws.Sums' loop rows.
    QuasiStaticTails above;
    bool cutAbove = false;
    auto sumsAbove = [&](std::size_t i) {
        const double omega = frequencies[i];
        const int cut = cutAbove ? above.Cut(omega, windowEnd, gridTop) : gridTop;
        if (cut > windowEnd) {
            const KernelWindow window(ws, windowEnd, cut);
            SumKernels(engine, withDerivatives, setup, engine.CurrentLayerValues, engine.CurrentThicknesses,
                       omega, ws.Sums, ws.ResistivitySums, ws.ThicknessSums);
        } else {
            slotsOf(i, [](const complex &, complex &s) { s = complex{}; });
        }
        if (cut < gridTop)
            above.Add(omega, cut, gridTop, withDerivatives, ws, ws.Sums, ws.ResistivitySums, ws.ThicknessSums);
    };
    auto store = [&](std::size_t i) {
        const double omega = frequencies[i];
        for (std::size_t r = 0; r < receivers; ++r) {
            int column = static_cast<int>(i);
            if (!time) {
                column = FindPeriodIndex(setup.Receivers[r].Channels, TwoPi / omega, static_cast<int>(i));
                if (column < 0)
                    continue;
            }
            StoreFrequencyResult(engine, withDerivatives, setup, static_cast<int>(r), column, omega, ws.Sums,
                                 ws.ResistivitySums, ws.ThicknessSums);
        }
    };
    auto frequency = [&](std::size_t i) {
        setFrequency(i);
        if (windowed && i > 0) {
            if (extended) {
                sumsAbove(i);
                keepSums(i);
            }
            sumsOver(i, windowBegin, windowEnd);
            for (std::size_t r = 0; r < receivers; ++r)
                ws.Sums[6][r].re += ws.WindowTails[r];
            if (extended)
                addKept(i);
            else if (ownTop)
                keepSums(i);
        } else {
            sumsOver(i, 0, std::numeric_limits<int>::max());
            if (ownTop && !extended)
                keepSums(i);
        }
        store(i);
    };
    // Where what the trim left out may move a gate's value, the sounding takes the frequencies that
    // gate needs, in rounds: each round's values and spectrum slope decide the next.
    auto trimRounds = [&] {
        if (!trim)
            return;
        std::vector<char> &add = ws.TrimAdded;
        while (FrequenciesAGateNeeds(engine, setup, keep, ws, add))
            for (std::size_t i = 0; i < frequencies.size(); ++i)
                if (add[i]) {
                    frequency(i);
                    keep[i] = 1;
                }
    };

    for (std::size_t i = 0; i < frequencies.size(); ++i)
        if (!trim || keep[i])
            frequency(i);
    trimRounds();
    AddTimeFloorPieces(engine, withDerivatives, setup);
    // Where some gate then lies far below its terms, which the kernels above the own top can move
    // (WindowOwnTopShare), the sounding takes them at every frequency it computed, added to each
    // frequency's sums under the top kept from the first round: no kernel is evaluated twice. (Taken
    // at some frequencies only, they would move every gate: what cancels in a gate's transform is
    // their sum over the frequencies.)
    if (!(ownTop && aGateFarBelowItsTerms(setup)))
        return;
    if (!AGateTheKernelsAboveMayMove(engine, setup, layerValues, windowEnd, trim ? &keep : nullptr, ws))
        return;
    cutAbove = cutQuasiStatic && above.Prepare(engine, setup, layerValues, thicknesses, windowEnd, gridTop,
                                               withDerivatives, ws, 1);
    extended = true;
    ++ws.AboveOwnTopSoundings;
    startAccumulators(setup);
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        if (trim && !keep[i])
            continue;
        setFrequency(i);
        if (i > 0) {
            sumsAbove(i);
            addKept(i);
        } else {
            slotsOf(i, [](const complex &k, complex &s) { s = k; });
        }
        store(i);
    }
    trimRounds();
    AddTimeFloorPieces(engine, withDerivatives, setup);
}

} // namespace em1d

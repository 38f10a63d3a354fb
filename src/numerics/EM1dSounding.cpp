#include "numerics/EM1dSounding.h"

#include "numerics/EM1dChannels.h"
#include "numerics/EM1dFrequencyCuts.h"
#include "numerics/EM1dFrequencyTrim.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dLowEndBound.h"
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

// Prepares the station for a pass over these layers, with empty accumulators, and gives the engine's
// workspace.
KernelWorkspace &startSounding(Engine &engine, multireceiver &setup, const arofdoubleM &layerValues,
                               const arofdoubleM &thicknesses)
{
    PrepareStation(engine, setup);
    engine.CurrentLayerValues = layerValues;
    engine.CurrentThicknesses = thicknesses;
    startAccumulators(setup);
    KernelWorkspace &ws = Workspace(engine);
    const std::size_t layers = layerValues.size();
    engine.LayerWaveTerms.resize(layers + 1);
    engine.LayerCount = static_cast<std::int32_t>(layers);
    return ws;
}

// The wavenumbers [Begin, End) of the grid that a sounding evaluates, where it has a window (else every
// frequency takes the whole grid), and whether the window ends at the sounding's own top.
struct SoundingWindow {
    bool Windowed = false, OwnTop = false;
    int Begin = 0, End = std::numeric_limits<int>::max();
};

// One sounding's pass over its frequencies. Its constructor prepares the station, the frequencies the
// trim carries, the window with what lies below its begin, and each frequency's cuts of the window's
// kernels, in that order. A frequency's sums are its window's kernels between its cuts, the closed
// forms beyond them and the tails below the window; under an own top they are kept
// (KernelWorkspace::OwnTopSums), so that the part above that top can be added to every computed
// frequency where a gate needs it, without computing the frequency again.
class SoundingPass
{
  public:
    SoundingPass(Engine &engine, multireceiver &setup, bool withDerivatives, const arofdoubleM &layerValues,
                 const arofdoubleM &thicknesses, const WindowSpan *gates, const arofdoubleM *channels,
                 const arofdoubleM *pulseTimes);

    // Every frequency the trim carries, then in rounds the frequencies a gate's value needs, then the
    // floor pieces.
    void SumTheFrequencies();
    // Whether the kernels above the own top may move some gate that lies far below its terms
    // (WindowOwnTopShare) by more than KernelWorkspace::AboveTopTolerance of its value.
    bool AGateNeedsThePartAbove();
    // Takes the kernels above the own top at every frequency the pass computed, added to each one's
    // kept sums (taken at some frequencies only, they would move every gate: what cancels in a gate's
    // transform is their sum over the frequencies); then the trim's rounds and the floor pieces
    // again.
    void AddThePartAbove();
    // Whether the part below the window's begin, where r_TE is taken as -1, may move some gate by more
    // than KernelWorkspace::BelowBeginTolerance of its value (LowestBeginTheGatesNeed), and how far
    // down the sounding must then reach.
    bool AGateNeedsThePartBelow();
    // Takes the kernels from there to the window's begin at every frequency the pass computed, added to
    // each one's stored sums; later frequencies of the trim's rounds sum from there.
    void AddThePartBelow();

  private:
    std::vector<char> carriedFrequencies(const arofdoubleM *channels, const arofdoubleM *pulseTimes);
    SoundingWindow takeWindow(const WindowSpan *gates);

    void setFrequency(std::size_t i);
    // The kernels of [lo, hi), those far above the skin depth in closed form (not at the lowest
    // frequency, the data modes' normaliser), and those under the window's begin in its series.
    void sumsOver(std::size_t i, int lo, int hi);
    // The sums of the window with its tails below; the whole grid at the lowest frequency and without
    // a window.
    void sumsOfTheWindow(std::size_t i);
    // Above the own top: the kernels from the own top to each frequency's quasi-static cut and the
    // quasi-static form above it, into the workspace's loop rows.
    void sumsAbove(std::size_t i);
    // Frequency i's sums into the receivers' accumulators, kept first where the part below the
    // window's begin may be added to them.
    void store(std::size_t i);
    // Every receiver's value sums.
    [[gnu::noinline]] void keepTheWindowSums(std::size_t i);
    // A frequency of the first pass: its sums, kept under an own top.
    void oneFrequency(std::size_t i);
    // A frequency the pass computed, once it takes the part above: that part, added to its kept sums
    // (the lowest frequency's are its own).
    void addThePartAboveTo(std::size_t i);
    // A frequency that the trim's rounds add once the pass takes the part above: that part, kept while
    // the window is summed, then added to it.
    void oneFrequencyWithThePartAbove(std::size_t i);
    // A frequency the pass computed, once it takes the part below the begin: that part, added to its
    // stored sums (the lowest frequency's are its own).
    void addThePartBelowTo(std::size_t i);
    // Where what the trim left out may move a gate's value, the frequencies that gate needs, each
    // taken by frequency(i), in rounds: each round's values and spectrum slope decide the next.
    void trimRounds(void (SoundingPass::*frequency)(std::size_t));

    // Visits frequency i's kept sums with the loop sums they keep: [frequency][slot][receiver], slot 0
    // the value's, then the resistivities' and the thicknesses'.
    template <class Visit> void forEachKeptSum(std::size_t i, Visit visit)
    {
        forEachSumIn(ws_.OwnTopSums, i, visit);
    }
    // The same for a table laid out so: the kept sums, or a windowed sounding's stored ones
    // (KernelWorkspace::WindowSums).
    template <class Visit> void forEachSumIn(arofcomplexM &table, std::size_t i, Visit visit)
    {
        complex *at = table.data() + i * slots_ * receivers_;
        for (std::size_t r = 0; r < receivers_; ++r) {
            visit(at[r], ws_.Sums[6][r]);
            for (std::size_t l = 0; withDerivatives_ && l < layers_; ++l) {
                visit(at[(1 + l) * receivers_ + r], ws_.ResistivitySums[l][6][r]);
                visit(at[(1 + layers_ + l) * receivers_ + r], ws_.ThicknessSums[l][6][r]);
            }
        }
    }
    void keepSums(std::size_t i)
    {
        forEachKeptSum(i, [](complex &k, const complex &s) { k = s; });
    }
    void addKept(std::size_t i)
    {
        forEachKeptSum(i, [](const complex &k, complex &s) {
            s.re += k.re;
            s.im += k.im;
        });
    }

    Engine &engine_;
    multireceiver &setup_;
    const bool withDerivatives_;
    const arofdoubleM &layerValues_, &thicknesses_;
    KernelWorkspace &ws_;
    const bool time_;
    const arofdoubleM &frequencies_;
    const std::size_t layers_, receivers_, slots_;
    const bool trim_;
    std::vector<char> keep_; // by frequency: computed (the trim's carried frequencies and its rounds')
    const int gridTop_;
    const SoundingWindow window_;
    QuasiStaticTails quasiStatic_;
    LowEndTails lowEnd_;
    const bool cutQuasiStatic_, cutLowEnd_;
    QuasiStaticTails above_; // from the own top to the grid's
    bool cutAbove_ = false, aboveTaken_ = false;
    // The window's begin as the pass sums it (lowered where a gate needs the part below), and whether
    // each frequency's sums are stored for that part (a window that begins above the grid's start).
    int begin_ = 0;
    int lower_ = 0; // how far down a gate needs the part below
    const bool belowBegin_ = false;
    // How each frequency's sums are kept for that part: not, one receiver's value, every receiver's
    // value; or, where the pass takes derivatives (whose sums are many), not kept but formed again
    // where a gate needs the part below (formAgain), as each frequency's path formed them.
    enum class WindowStore { None, One, Values, FormedAgain };
    const WindowStore windowStore_ = WindowStore::None;
    // How a frequency's sums were last formed: the window's; the part above, then the kept window's
    // added; the kept sums alone (the lowest frequency under the part above); the window's, then the
    // kept part above added.
    enum Path : char { Window, AboveThenKept, Kept, WindowThenKept };
    void formed(std::size_t i, Path path)
    {
        if (windowStore_ == WindowStore::FormedAgain)
            ws_.SumPaths[i] = path;
    }
    // Frequency i's sums as its path last formed them, into the workspace's loop rows.
    void formAgain(std::size_t i);
};

SoundingPass::SoundingPass(Engine &engine, multireceiver &setup, bool withDerivatives,
                           const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                           const WindowSpan *gates, const arofdoubleM *channels,
                           const arofdoubleM *pulseTimes)
    : engine_(engine), setup_(setup), withDerivatives_(withDerivatives), layerValues_(layerValues),
      thicknesses_(thicknesses), ws_(startSounding(engine, setup, layerValues, thicknesses)),
      time_(engine.Settings.DomainIsTime),
      frequencies_(time_ ? engine.TimeFrequencies : engine.FrequencyList), layers_(layerValues.size()),
      receivers_(setup.Receivers.size()), slots_(1 + (withDerivatives ? 2 * layers_ : 0)),
      trim_(time_ && ws_.TrimFrequencies), keep_(carriedFrequencies(channels, pulseTimes)),
      gridTop_(static_cast<int>(engine.Wavenumbers.size())), window_(takeWindow(gates)),
      cutQuasiStatic_(window_.Windowed &&
                      quasiStatic_.Prepare(engine, setup, layerValues, thicknesses, window_.Begin,
                                           window_.End, withDerivatives, ws_)),
      cutLowEnd_(window_.Windowed &&
                 lowEnd_.Prepare(engine, setup, layerValues, thicknesses, window_.Begin, window_.End,
                                 withDerivatives, ws_, frequencies_, trim_ ? &keep_ : nullptr)),
      begin_(window_.Begin), belowBegin_(window_.Windowed && window_.Begin > 0),
      windowStore_(!belowBegin_       ? WindowStore::None
                   : withDerivatives_ ? WindowStore::FormedAgain
                   : receivers_ == 1  ? WindowStore::One
                                      : WindowStore::Values)
{
    if (window_.OwnTop)
        ws_.OwnTopSums.resize(frequencies_.size() * slots_ * receivers_);
    if (windowStore_ == WindowStore::One || windowStore_ == WindowStore::Values)
        ws_.WindowSums.resize(frequencies_.size() * receivers_);
    if (windowStore_ == WindowStore::FormedAgain) {
        ws_.SumPaths.assign(frequencies_.size(), Window);
        ws_.FormedSums.resize(slots_ * receivers_);
    }
}

std::vector<char> SoundingPass::carriedFrequencies(const arofdoubleM *channels, const arofdoubleM *pulseTimes)
{
    std::vector<char> keep;
    if (trim_)
        CarriedFrequencies(engine_, setup_, ws_.FrequencyTrimShare, channels, pulseTimes, keep);
    return keep;
}

// A sounding whose gates all start late may end its window at the first gate's top (OwnTop).
SoundingWindow SoundingPass::takeWindow(const WindowSpan *gates)
{
    SoundingWindow window;
    bool ownTop = true;
    window.Windowed = time_ && ws_.WindowWavenumbers &&
                      SoundingWavenumberWindow(engine_, setup_, layerValues_, window.Begin, window.End, gates,
                                               &ownTop, ws_.OwnTopLoopShare);
    window.OwnTop = ownTop && window.Windowed && window.End < gridTop_;
    ws_.OwnTopSoundings += window.OwnTop;
    if (window.Windowed) {
        ws_.WindowTails.resize(setup_.Receivers.size());
        for (std::size_t r = 0; r < setup_.Receivers.size(); ++r)
            ws_.WindowTails[r] = WindowLowTail(engine_, setup_, r, window.Begin);
    }
    return window;
}

void SoundingPass::setFrequency(std::size_t i)
{
    const double omega = frequencies_[i];
    engine_.CurrentFrequencyIndex = static_cast<std::int32_t>(i);
    engine_.CurrentOmega = omega;
    engine_.IOmegaMu0 = {0.0, omega * mu0};
    // Quasi-static: the displacement-current term is multiplied by 0.
    const double displacement = omega * omega * mu0 * eps0 * 0.0;
    engine_.LayerWaveTerms[0] = {displacement, 0.0};
    for (std::size_t l = 0; l < layers_; ++l)
        engine_.LayerWaveTerms[l + 1] = {displacement, omega * mu0 / layerValues_[l]};
}

void SoundingPass::sumsOver(std::size_t i, int lo, int hi)
{
    const double omega = frequencies_[i];
    const int cut = cutQuasiStatic_ && i > 0 ? quasiStatic_.Cut(omega, lo, hi) : hi;
    const int first = cutLowEnd_ && i > 0 ? std::min(lowEnd_.Cut(omega, lo, hi), cut) : lo;
    {
        const KernelWindow window(ws_, first, cut);
        SumKernels(engine_, withDerivatives_, setup_, engine_.CurrentLayerValues, engine_.CurrentThicknesses,
                   omega, ws_.Sums, ws_.ResistivitySums, ws_.ThicknessSums);
    }
    if (first > lo)
        lowEnd_.Add(i, omega, lo, first, withDerivatives_, ws_, ws_.Sums, ws_.ResistivitySums,
                    ws_.ThicknessSums);
    if (cut < hi)
        quasiStatic_.Add(omega, cut, hi, withDerivatives_, ws_, ws_.Sums, ws_.ResistivitySums,
                         ws_.ThicknessSums);
}

void SoundingPass::sumsOfTheWindow(std::size_t i)
{
    if (window_.Windowed && i > 0) {
        sumsOver(i, begin_, window_.End);
        for (std::size_t r = 0; r < receivers_; ++r)
            ws_.Sums[6][r].re += ws_.WindowTails[r];
    } else {
        sumsOver(i, 0, std::numeric_limits<int>::max());
    }
}

void SoundingPass::sumsAbove(std::size_t i)
{
    const double omega = frequencies_[i];
    const int cut = cutAbove_ ? above_.Cut(omega, window_.End, gridTop_) : gridTop_;
    if (cut > window_.End) {
        const KernelWindow window(ws_, window_.End, cut);
        SumKernels(engine_, withDerivatives_, setup_, engine_.CurrentLayerValues, engine_.CurrentThicknesses,
                   omega, ws_.Sums, ws_.ResistivitySums, ws_.ThicknessSums);
    } else {
        forEachKeptSum(i, [](const complex &, complex &s) { s = complex{}; });
    }
    if (cut < gridTop_)
        above_.Add(omega, cut, gridTop_, withDerivatives_, ws_, ws_.Sums, ws_.ResistivitySums,
                   ws_.ThicknessSums);
}

void SoundingPass::keepTheWindowSums(std::size_t i)
{
    std::copy_n(ws_.Sums[6].data(), receivers_, ws_.WindowSums.data() + i * receivers_);
}

void SoundingPass::store(std::size_t i)
{
    const double omega = frequencies_[i];
    // One receiver's value is taken as it is, not through a call: every frequency of most windowed
    // soundings keeps it.
    if (windowStore_ == WindowStore::One)
        ws_.WindowSums[i] = ws_.Sums[6][0];
    else if (windowStore_ == WindowStore::Values)
        keepTheWindowSums(i);
    for (std::size_t r = 0; r < receivers_; ++r) {
        int column = static_cast<int>(i);
        if (!time_) {
            column = FindPeriodIndex(setup_.Receivers[r].Channels, TwoPi / omega, static_cast<int>(i));
            if (column < 0)
                continue;
        }
        StoreFrequencyResult(engine_, withDerivatives_, setup_, static_cast<int>(r), column, omega, ws_.Sums,
                             ws_.ResistivitySums, ws_.ThicknessSums);
    }
}

void SoundingPass::oneFrequency(std::size_t i)
{
    setFrequency(i);
    sumsOfTheWindow(i);
    if (window_.OwnTop)
        keepSums(i);
    // Its path is the window's, as every frequency's starts (a frequency is formed here once).
    store(i);
}

void SoundingPass::addThePartAboveTo(std::size_t i)
{
    setFrequency(i);
    if (i > 0) {
        sumsAbove(i);
        addKept(i);
        formed(i, AboveThenKept);
    } else {
        forEachKeptSum(i, [](const complex &k, complex &s) { s = k; });
        formed(i, Kept);
    }
    store(i);
}

void SoundingPass::oneFrequencyWithThePartAbove(std::size_t i)
{
    setFrequency(i);
    const bool above = window_.Windowed && i > 0;
    if (above) {
        sumsAbove(i);
        keepSums(i);
    }
    sumsOfTheWindow(i);
    if (above)
        addKept(i);
    formed(i, above ? WindowThenKept : Window);
    store(i);
}

void SoundingPass::formAgain(std::size_t i)
{
    switch (static_cast<Path>(ws_.SumPaths[i])) {
    case Window:
        sumsOfTheWindow(i);
        break;
    case AboveThenKept:
        sumsAbove(i);
        addKept(i);
        break;
    case Kept:
        forEachKeptSum(i, [](const complex &k, complex &s) { s = k; });
        break;
    case WindowThenKept:
        sumsOfTheWindow(i);
        addKept(i);
        break;
    }
}

void SoundingPass::addThePartBelowTo(std::size_t i)
{
    setFrequency(i);
    const bool again = windowStore_ == WindowStore::FormedAgain;
    // The sums as last stored, the lowest frequency's its own.
    arofcomplexM &last = again ? ws_.FormedSums : ws_.WindowSums;
    const std::size_t at = again ? 0 : i;
    if (again) {
        formAgain(i);
        if (i > 0)
            forEachSumIn(last, at, [](complex &k, const complex &s) { k = s; });
    }
    if (i > 0) {
        {
            const KernelWindow window(ws_, lower_, begin_);
            SumKernels(engine_, withDerivatives_, setup_, engine_.CurrentLayerValues,
                       engine_.CurrentThicknesses, frequencies_[i], ws_.Sums, ws_.ResistivitySums,
                       ws_.ThicknessSums);
        }
        forEachSumIn(last, at, [](const complex &k, complex &s) {
            s.re += k.re;
            s.im += k.im;
        });
    } else if (!again) {
        forEachSumIn(last, at, [](const complex &k, complex &s) { s = k; });
    }
    store(i);
}

void SoundingPass::trimRounds(void (SoundingPass::*frequency)(std::size_t))
{
    if (!trim_)
        return;
    std::vector<char> &add = ws_.TrimAdded;
    while (FrequenciesAGateNeeds(engine_, setup_, keep_, ws_, add))
        for (std::size_t i = 0; i < frequencies_.size(); ++i)
            if (add[i]) {
                (this->*frequency)(i);
                keep_[i] = 1;
            }
}

void SoundingPass::SumTheFrequencies()
{
    for (std::size_t i = 0; i < frequencies_.size(); ++i)
        if (!trim_ || keep_[i])
            oneFrequency(i);
    trimRounds(&SoundingPass::oneFrequency);
    AddTimeFloorPieces(engine_, withDerivatives_, setup_);
}

bool SoundingPass::AGateNeedsThePartAbove()
{
    return window_.OwnTop && aGateFarBelowItsTerms(setup_) &&
           AGateTheKernelsAboveMayMove(engine_, setup_, layerValues_, window_.End, trim_ ? &keep_ : nullptr,
                                       ws_);
}

void SoundingPass::AddThePartAbove()
{
    cutAbove_ = cutQuasiStatic_ && above_.Prepare(engine_, setup_, layerValues_, thicknesses_, window_.End,
                                                  gridTop_, withDerivatives_, ws_, 1);
    ++ws_.AboveOwnTopSoundings;
    aboveTaken_ = true;
    startAccumulators(setup_);
    for (std::size_t i = 0; i < frequencies_.size(); ++i)
        if (!trim_ || keep_[i])
            addThePartAboveTo(i);
    trimRounds(&SoundingPass::oneFrequencyWithThePartAbove);
    AddTimeFloorPieces(engine_, withDerivatives_, setup_);
}

bool SoundingPass::AGateNeedsThePartBelow()
{
    if (!belowBegin_)
        return false;
    lower_ = LowestBeginTheGatesNeed(engine_, setup_, layerValues_, begin_, trim_ ? &keep_ : nullptr, ws_);
    return lower_ < begin_;
}

void SoundingPass::AddThePartBelow()
{
    ++ws_.BelowBeginSoundings;
    startAccumulators(setup_);
    for (std::size_t i = 0; i < frequencies_.size(); ++i)
        if (!trim_ || keep_[i])
            addThePartBelowTo(i);
    begin_ = lower_;
    trimRounds(aboveTaken_ ? &SoundingPass::oneFrequencyWithThePartAbove : &SoundingPass::oneFrequency);
    AddTimeFloorPieces(engine_, withDerivatives_, setup_);
}

} // namespace

void ForwardSounding(Engine &engine, multireceiver &setup, bool withDerivatives,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses, const WindowSpan *gates,
                     const arofdoubleM *channels, const arofdoubleM *pulseTimes)
{
    SoundingPass pass(engine, setup, withDerivatives, layerValues, thicknesses, gates, channels, pulseTimes);
    pass.SumTheFrequencies();
    // Where some gate then lies far below its terms, which the kernels above the own top can move,
    // the sounding takes them at every frequency it computed.
    if (pass.AGateNeedsThePartAbove())
        pass.AddThePartAbove();
    // Below the window's begin r_TE was taken as -1: where that moves some gate by more than its
    // tolerance (a loop high above the ground takes its value from low wavenumbers), the sounding
    // reaches as far down as its gates need.
    if (pass.AGateNeedsThePartBelow())
        pass.AddThePartBelow();
}

} // namespace em1d

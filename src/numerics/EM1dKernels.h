#pragma once
// Layer recursion and wavenumber sums of the layered-earth engine. For each horizontal wavenumber
// the transverse-electric surface admittance Y0 and the transverse-magnetic
// surface impedance Z0 of a stack of layers over a half-space, with their
// analytic derivatives by every layer's resistivity and thickness. The quantities, the time
// convention and the textbook source are stated at the top of EM1d.h.
//
// Work is laid out wavenumber-innermost (structure of arrays), so the loops over
// a block of wavenumbers vectorise and one block or many give identical bits.
#include "numerics/CacheLineAllocator.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dFrequencyTrim.h"
#include "numerics/EM1dLowEndBound.h"
#include "numerics/EM1dRelaxationBound.h"
#include "numerics/NumTypes.h"

#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace em1d
{

// Inputs of one frequency: N resistivities (top layer first, the last the
// half-space) and N - 1 thicknesses, all in SI units.
struct RecursionInput {
    int LayerCount = 0;
    const double *Resistivity = nullptr;
    const double *Thickness = nullptr;
    double Omega = 0.0;
    bool NeedsTM = false;
    bool WithDerivatives = false;
    // Optional, per layer: from this wavenumber index on, the layer lies below the
    // attenuation cut (see SumKernels) and is left out. Null: every layer counts.
    const int *CutIndex = nullptr;
    // Optional, indexed like the wavenumbers: each wavenumber's own angular frequency in place of
    // Omega (no TM kernels then).
    const double *OmegaPerWavenumber = nullptr;
};

// Per-wavenumber outputs. Per-layer lists are [layer * Stride + k], layer 0 the
// top layer; re and im parts are kept in separate arrays. Stride is the number
// of wavenumbers rounded up to whole cache lines, so that every layer's row
// starts on a line of its own.
class RecursionBuffers
{
  public:
    // Sizes the buffers for layerCount layers and count wavenumbers; only grows. The derivative
    // rows are zero after a growth, as the value rows are; a pass without derivatives leaves them
    // unset until a pass with derivatives asks for them (a forward-only engine never touches them).
    void Resize(int layerCount, int count, bool withDerivatives = true);
    int Stride() const { return stride_; }
    int Count() const { return count_; }
    int Layers() const { return layers_; }

    complex TopAdmittance(int k) const { return {yRe[k], yIm[k]}; }
    complex TopImpedance(int k) const { return {zRe[k], zIm[k]}; }
    complex TEByResistivity(int layer, int k) const { return at(teRhoRe, teRhoIm, layer, k); }
    complex TEByThickness(int layer, int k) const { return at(teHRe, teHIm, layer, k); }
    complex TMByResistivity(int layer, int k) const { return at(tmRhoRe, tmRhoIm, layer, k); }
    complex TMByThickness(int layer, int k) const { return at(tmHRe, tmHIm, layer, k); }

    AlignedDoubles yRe, yIm, zRe, zIm;
    UnsetAlignedDoubles teRhoRe, teRhoIm, teHRe, teHIm;
    UnsetAlignedDoubles tmRhoRe, tmRhoIm, tmHRe, tmHIm;
    UnsetAlignedDoubles chainYRe, chainYIm, chainZRe, chainZIm;

  private:
    complex at(const UnsetAlignedDoubles &re, const UnsetAlignedDoubles &im, int layer, int k) const
    {
        const std::size_t i = static_cast<std::size_t>(layer) * stride_ + k;
        return {re[i], im[i]};
    }
    int stride_ = 0;
    int count_ = 0;
    int layers_ = 0;
    bool derivativesZeroed_ = false; // the derivative rows hold zeros or a pass's values
};

// Runs the recursion for wavenumbers lambda[k] (1/m), k in [begin, end), writing slot k
// of every output: Y0 = i omega mu0 x the TE surface admittance (1/m), Z0 the TM surface
// impedance (ohm), and their derivatives by rho_j (per ohm m) and h_j (per m). Buffers must be sized for
// in.LayerCount layers and more than k wavenumbers. The thickness lists of the half-space stay zero. With
// NeedsTM false the impedance outputs are not written.
void LayerRecursionBlock(const RecursionInput &in, const double *lambda, int begin, int end,
                         RecursionBuffers &out);

// The principal root u = sqrt(lambda^2 + i*omega*mu0/rho) of one layer (1/m; lambda in 1/m,
// omega in rad/s, rho in ohm m): the e^{+i omega t} convention.
complex VerticalWavenumber(double lambda, double omega, double resistivity);

// One-wavenumber form with the outputs as complex lists indexed from the top
// layer (index 0) to the half-space (index N - 1): Y0 (1/m), Z0 (ohm) and their derivatives.
struct LayerRecursionResult {
    complex Y0, Z0;
    arofcomplexM TEByResistivity, TEByThickness, TMByResistivity, TMByThickness;
};
LayerRecursionResult LayerRecursion(bool withDerivatives, const arofdoubleM &resistivities,
                                    const arofdoubleM &thicknesses, bool needsTM, double omega,
                                    double lambda);

// Everything the kernel keeps between calls: the recursion's per-wavenumber
// buffers, the per-wavenumber factors of the sums and the kernel-sum tables of
// the forward loop. Allocated once and reused, so the frequency and wavenumber
// loops do not allocate.
struct KernelWorkspace {
    // Time domain: leave out the frequencies of the transform grid that the gates' weights do not
    // carry (ForwardSounding): those whose weighted term stays below FrequencyTrimShare of each
    // gate's largest: CarriedFrequencyShare unless the caller sets qelt-synth's share.
    bool TrimFrequencies = false;
    double FrequencyTrimShare = CarriedFrequencyShare;
    // The frequency trim's last answer (by frequency, whether it is kept) and what it was found
    // from, for the next sounding of the line with the same gates (ForwardSounding).
    arofdoubleM CarriedFrequencyKey, CarriedFrequencyScratch;
    std::vector<char> CarriedFrequencyKeep;
    // The frequencies a sounding adds for the gates whose left-out terms' bound fails, and the
    // scratch that finds them (ForwardSounding).
    std::vector<char> TrimAdded;
    std::vector<std::size_t> TrimLeftOut, TrimOrder;
    arofdoubleM TrimShares;
    // By weight set: each frequency's |w_i| omega_i, a gate's share of the trim's bound without a
    // floor piece (FrequenciesAGateNeeds).
    std::vector<arofdoubleM> TrimWeightShares;

    // Time domain, loop-filtered receivers (central, coincident and fixed loops): evaluate each
    // sounding on the wavenumbers its gates need over its model's resistivities
    // (SoundingWavenumberWindow), within about 1e-6 of the whole grid; off, every frequency takes
    // the whole grid. The frequency trim above works inside the window.
    bool WindowWavenumbers = true;

    // The wavenumbers [WindowBegin, WindowEnd) of the grid that SumKernels evaluates (clamped to
    // the grid): the whole grid unless a forward pass narrows it for one frequency (the sounding's
    // window and its closed-form cuts). Recursion outputs outside the window are left as they were.
    int WindowBegin = 0;
    int WindowEnd = std::numeric_limits<int>::max();
    // The kernels evaluated since the workspace was made (wavenumber x frequency pairs; read by
    // tests and benchmarks).
    std::uint64_t KernelEvaluations = 0;
    // The time-domain soundings that ended their window at their own top since the workspace was
    // made, and of those the ones that then took the kernels above it (ForwardSounding; read by
    // tests and benchmarks).
    std::uint64_t OwnTopSoundings = 0, AboveOwnTopSoundings = 0;
    // The gates far below their terms whose bound on what the part above the own top adds was
    // formed (ForwardSounding; read by tests).
    std::uint64_t AboveTopBoundedGates = 0;
    arofdoubleM WindowTails; // per receiver: its kernels below the sounding's window, r_TE = -1
    // A loop whose half-size is below this share of the diffusion length at its sounding's latest
    // gate in its most resistive layer has late gates far below their terms: its sounding takes the
    // grid's top at once (SoundingWavenumberWindow), in one range of kernels per frequency, where its
    // own top and the kernels above it would take two (a 20 m coincident line over 300 ohm-m, 10 m,
    // on 1e4 ohm-m, gates from 1 us to 10 ms: 1.17 times as long). Its values are the same either
    // way to the sums' rounding. Zero: every sounding of late gates takes its own top first.
    double OwnTopLoopShare = 1e-2;
    // A sounding under its own window top: each frequency's loop sums under that top, to which the
    // kernels above it are added where a gate needs them (ForwardSounding). A frequency that the
    // trim adds once the sounding takes that part keeps its part above the top here while its window
    // is summed.
    arofcomplexM OwnTopSums;
    // A sounding keeps its own top where the part above it moves no gate by more than this share of
    // the gate's value (ForwardSounding); zero: every sounding with a gate far below its terms takes
    // that part, infinity: none does.
    double AboveTopTolerance = 1e-7;
    // The bound on what the part above that top adds to its gates far below their terms: each
    // weight set's greatest transform of a relaxation over the rates from a rate up, by its index in
    // the engine's TimePulseList (each table kept while its set's weights are the same).
    std::vector<RelaxationSup> RelaxationSups;
    // The same of each set's switch-off and switch-on (2 set and 2 set + 1): a gate whose groups
    // cancel is bounded only where the part above may give it a value.
    std::vector<RelaxationSup> GroupRelaxationSups;
    // Each set's and group's sum of that bound over the wavenumbers above the top (AboveTopBoundSum),
    // laid out as the tables; and the context they were summed in, numbered, with what it holds.
    std::vector<AboveTopBoundSum> AboveTopSums, GroupAboveTopSums;
    std::uint64_t AboveTopContext = 0;
    struct AboveTopContextKey {
        int End = -1;
        double RhoMin = 0.0, SourceHeight = 0.0, ReceiverHeight = 0.0;
        bool Trimmed = false;
        std::vector<char> Computed;
    } AboveTopKey;
    // The engine whose weight sets and loop filters the tables are of (WeightSetTablesFor).
    std::uint64_t WeightSetTablesEngine = 0;
    arofdoubleM AboveTopRow; // per receiver: |f_j| lambda_j / 2 above the top, and their sums to it
    // A windowed sounding reaches below its window's begin where the part there may move some gate by
    // more than this share of its value (LowestBeginTheGatesNeed); zero: every windowed sounding
    // takes the grid's low end, infinity: none reaches below its begin.
    double BelowBeginTolerance = 1e-7;
    // The soundings that reached below their window's begin (ForwardSounding; read by tests).
    std::uint64_t BelowBeginSoundings = 0;
    // Each weight set's bound on what a wavenumber below a window's begin adds (by its index in
    // TimePulseList), and a receiver's row |f_j| lambda_j / 2 summed from the grid's start.
    std::vector<RelaxationSupBelow> RelaxationSupsBelow, GroupRelaxationSupsBelow;
    arofdoubleM BelowBeginRow;
    std::vector<arofdoubleM> LowEndRowSums; // by loop filter index (LowEndRowSums)
    // A windowed sounding's loop value sums per frequency as last stored, to which the kernels below
    // its begin are added where a gate needs them. A pass with derivatives keeps none: it notes how
    // each frequency's sums were formed, and forms them again, one frequency at a time, where a gate
    // needs that part.
    arofcomplexM WindowSums;
    std::vector<char> SumPaths;
    arofcomplexM FormedSums;
    // Within the window, each frequency omega but the lowest evaluates the wavenumbers below
    // QuasiStaticCut x sqrt(omega mu0 / rho_min) only, and takes the rest of the window in the
    // quasi-static form of r_TE, its terms in omega and omega^3 (QuasiStaticTails in
    // EM1dFrequencyCuts.h). 40 moves no value of the window's test table by more than the window
    // itself does (20 was at the edge of its 1e-6). Zero: the whole window.
    double QuasiStaticCut = 40.0;
    // The tables of that form, each over a range of wavenumbers: [0] the window's, [1] from a
    // sounding's own top to the grid's (ForwardSounding).
    struct QuasiStaticTable {
        // Per receiver, the cumulative sums of the form over the range (value, then per layer its
        // resistivity and thickness terms), from each wavenumber to the range's end.
        arofdoubleM Sums;
        // Per wavenumber: the frequency at which the form's omega^3 terms are taken.
        arofdoubleM Omega;
        // Per wavenumber of the range and per layer, e^(-2 lambda z) at the layer's top: they depend
        // on the thicknesses alone, which the soundings of a line mostly share; kept with the
        // thicknesses and the range's wavenumbers they were formed for.
        arofdoubleM DepthFactors, DepthThicknesses, DepthWavenumbers;
    };
    QuasiStaticTable QuasiStatic[2];
    // The mirror image at the window's low end: each frequency omega but the lowest evaluates only
    // the wavenumbers above sqrt(omega mu0 / rho_max) / LowEndCut and takes those below in the
    // series of r_TE in lambda to lambda^6 (LowEndTails in EM1dFrequencyCuts.h). 50 moves the values of
    // the window's test table by at most 4.9e-8 (the high cut alone 3.9e-8; 30 moved one by 1.9e-6).
    // Zero: the whole window.
    double LowEndCut = 50.0;
    // Per receiver, the cumulative sums of the loop weights times lambda^n (n = 1 .. 7: M1 for the
    // -1 of r_TE, M2 .. M7 for its series' c_1 .. c_6) from the window's begin, and the recursion at
    // lambda = 0 of one frequency.
    arofdoubleM LowEndSums;
    RecursionBuffers LowEndRecursion;
    // The recursions of the series at every frequency whose cut lies in the window, formed once per
    // sounding: by frequency, its slot in the block (-1: none); per wavenumber of the block (three a
    // slot), the wavenumber and its frequency; and the block's outputs.
    std::vector<int> LowEndSlot;
    arofdoubleM LowEndAt, LowEndOmega;
    RecursionBuffers LowEndBlock;

    RecursionBuffers Recursion;
    RecursionInput Batch; // inputs published to the pool for the current batch
    const double *BatchWavenumbers = nullptr;
    int BatchBegin = 0, BatchEnd = 0;   // the wavenumbers of the batch, split in blocks from BatchBegin
    std::vector<int> CutIndex;          // per layer, published in Batch.CutIndex
    std::vector<double> CutAttenuation; // scratch of the cut search (per layer)

    // Per wavenumber: the row coefficients of the field sums (alpha) and of the
    // derivative sums (beta, multiplying the TE derivative; rows with the TM
    // derivative take it with factor 1), re and im parts separate, [row * K + k].
    std::vector<double> AlphaRe, AlphaIm, BetaRe, BetaIm, Scratch;
    // Raised source or receiver: the direct part and the height factor of the reflected part per
    // wavenumber, and the heights and grid they belong to.
    arofdoubleM HeightP, HeightFactor, HeightWavenumbers;
    double HeightSource = std::numeric_limits<double>::quiet_NaN(), HeightReceiver = 0.0;
    arofcomplexM LayerSums;  // per-layer dot products of one row
    arofdoubleM GateWeights; // the time-domain derivative store's weights of one frequency, interleaved
    // The time-domain store's gates per receiver: each gate's weights by frequency and its groups'
    // (null without groups), looked up at a pass's first frequency for those after it; Sets and
    // Index say which weight-set list and gate list they were looked up in.
    struct GateRow {
        const double *Weights = nullptr, *Group0 = nullptr, *Group1 = nullptr;
        std::size_t Size = 0;
    };
    struct GateRows {
        std::vector<GateRow> Rows;
        const void *Sets = nullptr, *Index = nullptr;
    };
    std::vector<GateRows> StoreGates;

    // The forward loop's kernel sums.
    ararofcomplexM Sums;
    arararofcomplexM ResistivitySums, ThicknessSums;

    // The free-space field of data mode 7 and what it was computed for.
    bool PrimaryValid = false;
    arofdoubleM PrimaryChannels;
    std::int32_t PrimarySourceType = -1;
    arofcomplexM PrimarySourceVertices, PrimaryReceiverVertices;
    double PrimarySourceHeight = 0.0, PrimaryReceiverHeight = 0.0;
    // The layering the free-space field was computed with (it moves the last bits), so that
    // a station's value does not depend on which station filled the cache.
    arofdoubleM PrimaryThicknesses;
};

// Forward values only, as qelt-synth computes them: only the frequencies the gates' weights carry,
// at qelt-synth's share (each on its sounding's wavenumber window).
inline void ComputeValuesAsQeltSynth(KernelWorkspace &ws)
{
    ws.TrimFrequencies = true;
    ws.FrequencyTrimShare = SynthFrequencyTrimShare;
}

// z[m].re += f * w[2m] and z[m].im += f * w[2m + 1] for m < n, each part as the scalar loop forms it.
void AddScaledParts(complex *z, double f, const double *w, std::size_t n);

// The engine's workspace (created with the pool object on first use).
KernelWorkspace &Workspace(Engine &engine);
// A workspace's tables of the engine's weight sets and loop filters (RelaxationSup,
// RelaxationSupBelow, LowEndRowSums, TrimWeightShares) are by index in its TimePulseList and
// LoopFilters, whose entries never change once made: the lists only grow, and are replaced only under
// a new Id. Where the Id is another's, each relaxation table is checked against its set's weights
// again, the others start afresh, and so do the sums above a top.
void WeightSetTablesFor(const Engine &engine, KernelWorkspace &ws);

// Sets flush-to-zero on the calling thread and starts Settings.PoolThreadCount
// workers (none below two). Forgets the free-space field of data mode 7, which
// belongs to the profile of the run that starts.
void StartWorkerPool(Engine &engine);
// Stops and joins the workers; the engine then computes on the calling thread.
void StopWorkerPool(Engine &engine);

// Starts the pool for a scope and stops it on every way out, exceptions included.
class WorkerPoolRun
{
  public:
    explicit WorkerPoolRun(Engine &engine) : engine_(engine) { StartWorkerPool(engine_); }
    ~WorkerPoolRun() { StopWorkerPool(engine_); }
    WorkerPoolRun(const WorkerPoolRun &) = delete;
    WorkerPoolRun &operator=(const WorkerPoolRun &) = delete;

  private:
    Engine &engine_;
};

// The wavenumber sums of one station at angular frequency omega (rad/s): at each distance r (m)
// of the station, int_0^inf K(lambda) J_0 or J_1(lambda r) dlambda of the kernels K that
// ReceiverField combines into fields per unit source. With S = r_TE / 2 x e^{-lambda (hs + hr)}
// and P = e^{-lambda (hs - hr)} / 2 the direct part: for wires and loops, rows 0..5 take the TM
// kernels Z0 and Z0 - i omega mu0 / (lambda + Y0) and the TE kernels (P + S) / lambda, P + S, S
// and S lambda; for magnetic dipoles, rows 0..2 take S times +-lambda and +-lambda^2. Where a
// row holds S alone, its direct part is added in closed form. Row 6 holds the loop-optimised
// receivers' sums. A kernel lambda^p gives 1/m^(p+1); the TM rows give ohm/m.
// kernelSums: [7][max(RadiusList size, receiver count)]; rows 0..5 by RadiusList
// index, row 6 by receiver. With derivatives, resistivityKernelSums and
// thicknessKernelSums are [N][7][...] (the thickness entry of the half-space
// stays zero). Tables of the right shape are reused: only the entries of this
// station's distances and receivers are zeroed and written (rows 0..5 not at all
// where every receiver is loop-filtered); any other shape is rebuilt zero-filled.
void SumKernels(Engine &engine, bool withDerivatives, const multireceiver &setup,
                const arofdoubleM &layerValues, const arofdoubleM &thicknesses, double omega,
                ararofcomplexM &kernelSums, arararofcomplexM &resistivityKernelSums,
                arararofcomplexM &thicknessKernelSums);

} // namespace em1d

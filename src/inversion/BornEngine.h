#pragma once
// The state of one Born inversion: the layer stack and host models, the cells, data and
// weights, the filter tables, the kernel tables and the cell integrals. One object holds what
// the engine keeps between its steps; the routines of the Born*.cpp files work on it.
//
// The engine reads and writes the line's soundings and mesh (LineState) and reads the
// inversion settings; both belong to the caller and outlive the engine.
#include "core/FiniteData.h"
#include "core/InversionSettings.h"
#include "core/LineData.h"
#include "core/MisfitText.h"
#include "inversion/BornTransforms.h"
#include "inversion/BornVector.h"
#include "inversion/BornWorkerPool.h"
#include "inversion/PhaseResiduals.h"
#include "numerics/CacheLineAllocator.h"
#include "numerics/EM1dWavenumberWindow.h"
#include "numerics/NumTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace born
{

using qelt::Describe;
using qelt::IsDipolePair;
using qelt::IsFixedLoop;
using qelt::IsMovingLoop;
using qelt::SurveySource;
using qelt::SurveyType;

struct ColumnHostWeight {
    double Left = 0.0;
    double Right = 0.0;
    std::int32_t LeftIndex = 0;
    std::int32_t RightIndex = 0;
};

// Plan coordinates of the reference sounding's source and receiver (mesh coordinates).
struct KernelGeometryRecord {
    double SourceX = 0.0;
    double ReceiverX = 0.0;
    double SourceY = 0.0;
    double ReceiverY = 0.0;
};

struct BornSmoothingLink {
    std::int32_t Cell = 0;
    std::int32_t Neighbour = 0;
    std::int32_t Kind = 1; // 1 lateral, 2 vertical; 3, 4 their mirrors under the L0 norm
    double Weight = 1.0;
};

struct CellPlanSet;       // BornCellIntegrals.cpp
struct StackResponseMemo; // BornLocalResponses.cpp
struct DiscEngineSet;     // BornGateValues.cpp

// A memo an engine keeps for itself: a copy of the engine starts without it.
template <class Memo> struct NotCopied {
    std::shared_ptr<Memo> Ptr;
    NotCopied() = default;
    NotCopied(const NotCopied &) {}
    NotCopied &operator=(const NotCopied &)
    {
        Ptr.reset();
        return *this;
    }
};

struct GaussOrderPair {
    std::int32_t X = 5;
    std::int32_t Y = 7;
};

inline constexpr double Mu0 = 4.0e-7 * 3.14159265358979323846;
inline constexpr double AirResistivity = 1e12;
inline constexpr double AirTop = -1e30;

class BornEngine;

// The gates of one time-domain sounding, formed here and nowhere else in Born: each gate is the
// static term of a current still flowing (BornEngine::GateStaticTerm), plus the sum over the
// frequencies of Im(H) times the gate's transform weights, plus, for dB/dt inside a ramp, the
// floor piece below the shortest transform time (BornEngine::GateFloorTerm) from the sounding's own
// sums of the same Im(H). Start, Add each frequency (a host's share of it where the sounding blends
// hosts), Finish; then Values holds the gates and FloorSlopes the floor piece's derivatives by the
// sounding's floor sums, which the sensitivities weigh. Value is the type a gate is summed in
// (float where the sums run in the data vector).
template <typename Value> class BornGateSums
{
  public:
    void Start(const BornEngine &e, int sounding);
    void Add(const BornEngine &e, int f, double im, double share = 1.0);
    void Finish(const BornEngine &e);
    const std::vector<Value> &Values() const { return values_; }
    // Gate g's floor piece by the sounding's field and decay sums (0, 0 where it has none).
    std::array<double, 2> FloorSlopes(const BornEngine &e, int g) const;

  private:
    int sounding_ = 0;
    std::vector<Value> values_;
    std::array<double, 2> floorSums_{};
};

class BornEngine : public BornJobRunner
{
  public:
    BornEngine(qelt::LineState &line, qelt::InversionSettings &settings, BornWorkerPool *pool = nullptr)
        : Line(line), Settings(settings), Pool(pool)
    {
    }

    qelt::LineState &Line;
    qelt::InversionSettings &Settings;
    BornWorkerPool *Pool; // null: every job runs serially
    qelt::Progress *JobProgress = nullptr;

    // Survey type of the first sounding (the first type of the table without soundings).
    qelt::SurveyType SurveyType() const
    {
        return Line.Soundings.empty() ? qelt::SurveyType::VmdAlongLine : Line.Soundings.front().SurveyType;
    }
    // Height of transmitter and receiver above the ground (0 for the loops on the ground).
    double ArrayHeight() const { return qelt::ArrayHeight(SurveyType(), Line.SensorHeight); }
    int ColumnCount() const { return Line.NodesX.size() > 1 ? int(Line.NodesX.size()) - 1 : 0; }
    int RowCount() const { return Line.NodesZ.size() > 1 ? int(Line.NodesZ.size()) - 1 : 0; }

    // Runs items 0..N-1 of a job on the pool, or serially without one.
    void RunJobs(int kind, int N);
    // The same with the items claimed one at a time by whichever worker is free (no fixed share
    // per worker), for jobs of few heavy items: a worker the system holds back delays the job by
    // one item only. Every item writes its own slots, so the results are those of RunJobs.
    void RunJobsBalanced(int kind, int N);
    void RunJob(int kind, int item) override;

    // ---- Parameter map --------------------------------------------------------------------
    BornTransformRecord BornTransform;

    // ---- Layer stack (air first) and host models ---------------------------------------------
    arofdoubleM LayerTops;
    arofdoubleM LayerResistivities;
    arofdoubleM LayerThicknesses;
    arofintM DepthSampleLayers;
    arofintM RowSampleCounts;
    arofdoubleM BottomRowDepths;
    arofdoubleM BottomRowWeights;
    double KernelBottomDepth = 0.0;

    ararofdoubleM HostModels; // [host][row]
    arofdoubleM HostPositions;
    // Where the engine places each sounding along the line (PrepareBornSoundings): a dipole pair
    // at its snapped midpoint, any other sounding where it was measured. The soundings keep
    // their measured Position, which is the line's record.
    arofdoubleM BornPositions;
    // BornPositions[i], or the measured position before the set-up.
    double BornPosition(std::size_t i) const
    {
        return i < BornPositions.size() ? BornPositions[i] : Line.Soundings.at(i).Position;
    }
    std::vector<arofdoubleM> HostLayerResistivities;
    ararofdoubleM PreviousHostModels;
    // Columns at each end of the mesh that the mesh constructor added outside the data.
    int ExtraCells = 0;

    // ---- Cells, strike nodes, data and weights ------------------------------------------------
    arofdoubleM StrikeNodes;
    bool HalfStrikeIntegration = true;
    std::vector<ColumnHostWeight> ColumnHostWeights;
    int ParameterCount = 0;
    int DataCount = 0;
    int FirstComponentEnd = -1;
    // Whether the soundings' BornData hold real and imaginary parts (converted once from the
    // amplitudes and phases that PrepareBornSoundings puts there).
    bool BornDataInReIm = false;
    arofdoubleM DataWeights;
    arofdoubleM InitialDataWeights;
    // Time-domain data that hold both signs (a fixed loop's receiver beyond the loop): the LinLog
    // constant of each gate (SignedDataGateConstants); empty when BornLinLogConstant serves all.
    arofdoubleM GateLinLogConstants;
    // The LinLog constant of a time-domain datum of this gate.
    double TimeLinLogConstant(std::size_t gate) const
    {
        return gate < GateLinLogConstants.size() ? GateLinLogConstants[gate] : Settings.BornLinLogConstant;
    }
    // The scale the observed values of a component and channel are fitted on: time-domain values
    // on the plain logarithm where their constant is 0, amplitudes by their logarithm (in Re/im
    // mode too: the parts are made from them). Read once the LinLog constants are chosen.
    qelt::FittedScale ObservedScale(int component, int channel) const
    {
        if (Line.TimeDomain)
            return TimeLinLogConstant(std::size_t(channel)) == 0.0 ? qelt::FittedScale::Logarithm
                                                                   : qelt::FittedScale::AnyNumber;
        return component == 0 ? qelt::FittedScale::Amplitude : qelt::FittedScale::AnyNumber;
    }
    // An observed value as the run reads it: NoValue where the sounding has none, where the data
    // chart switched it off and where the file weighs it 0. The run fits such a value as a
    // missing one, and none of its choices (start model, LinLog constants, the values
    // interpolated onto the mesh) hangs on it.
    double ObservedTakingPart(const qelt::rxtx &s, int component, int channel) const;
    // Whether the observed curve of each channel is shown on the data chart (read when
    // InvertVisible is set); empty means every curve is shown.
    std::vector<bool> ChannelCurveShown;

    // ---- Filter tables ------------------------------------------------------------------------
    arofdoubleM KernelDistances;
    arofdoubleM KernelLogDistances;
    int KernelDistanceCount = 0;
    double KernelLogStepInverse = 0.0;
    arofdoubleM FilterAbscissas;
    // The wavenumbers of ArrayFilter's rows where they have a grid of their own (the moving
    // loops: the layered-earth engine's time-domain grid, LoopWeights.h); empty when they share
    // FilterAbscissas.
    arofdoubleM HostAbscissas;
    const arofdoubleM &HostFilterAbscissas() const
    {
        return HostAbscissas.empty() ? FilterAbscissas : HostAbscissas;
    }
    int HostFilterLength() const
    {
        return HostAbscissas.empty() ? Settings.BornFilterLength : static_cast<int>(HostAbscissas.size());
    }
    ararofdoubleM ArrayFilter;
    ararofdoubleM DistanceFilter;
    ararofdoubleM DistanceFilter2;
    ararofdoubleM TimeTransformWeights; // [gate][frequency]
    // [gate] of a time-domain line: the share of the transmitter's static field in the gate's value
    // (a current still flowing inside the ramp, em1d::TimeGateTerms); and [sounding] that static
    // field times mu0 (T per ampere; the coincident loop's flux is infinite). A gate's value is
    // its frequencies' sum plus GateStaticTerm.
    arofdoubleM TimeStaticShare;
    arofdoubleM ReceiverStaticField;
    double GateStaticTerm(int gate, int sounding) const;
    // dB/dt inside a ramp: [gate] the share of the decay's integral below the shortest transform
    // time (em1d::GateTerms::FloorShare), and [field, decay][frequency] the rows whose sums give
    // that integral (em1d::FloorIntegral; empty where no gate needs them). A gate's value adds
    // GateFloorTerm of its sounding's sums, which AddFloorSums gathers over the frequencies, and
    // its sensitivity GateFloorSlopes times the same sums of the kernels (BornGateSums forms both).
    arofdoubleM TimeFloorShare;
    std::array<arofdoubleM, 2> TimeFloorRows;
    // [sounding] the gates of the host data (CalcDataVector) as the sensitivity phase sums them, and
    // once they are finished [sounding][gate] their floor pieces' derivatives by the two floor sums
    // (empty where no gate has a floor piece), by which the sensitivities weigh the kernels' sums.
    // Summed in doubles: a small loop's late gate is 1e-7 to 1e-8 of its terms, which a float's
    // rounding of the running sum put off by percents.
    std::vector<BornGateSums<double>> SoundingGates;
    std::vector<std::vector<std::array<double, 2>>> SoundingFloorSlopes;
    bool HasTimeFloor() const { return !TimeFloorRows[0].empty(); }
    void AddFloorSums(std::array<double, 2> &sums, int f, double im) const
    {
        if (HasTimeFloor())
            for (std::size_t k = 0; k < 2; ++k)
                sums[k] += im * TimeFloorRows[k][static_cast<std::size_t>(f)];
    }
    double GateFloorTerm(int gate, int sounding, const std::array<double, 2> &sums) const;
    // The floor piece's derivatives by the two sums (0, 0 where the gate has none).
    std::array<double, 2> GateFloorSlopes(int gate, int sounding, const std::array<double, 2> &sums) const;
    // [frequency] of a time-domain line: whether a gate weighs it (BuildTimeTransformWeights);
    // the frequency loops skip the others, whose weights are 0. Empty: every frequency counts.
    std::vector<char> FrequencyCounted;
    bool FrequencyCounts(int f) const
    {
        return f < 0 || f >= static_cast<int>(FrequencyCounted.size()) || FrequencyCounted[f] != 0;
    }
    // The line's frequencies that count (FrequencyCounts), in order.
    std::vector<int> CountedFrequencies() const
    {
        std::vector<int> counted;
        for (int f = 0; f < static_cast<int>(Line.AngularFrequencies.size()); ++f)
            if (FrequencyCounts(f))
                counted.push_back(f);
        return counted;
    }

    // ---- Layered-earth responses and kernel tables ---------------------------------------------
    double KernelOmega = 0.0;
    arofdoubleM HostKernelRe, HostKernelIm;           // [wavenumber of HostFilterAbscissas]
    // A moving loop's time-domain line: its gates' transform times, from which each host response
    // takes the window of HostAbscissas the layered-earth engine's rule gives for its layers
    // (em1d::WavenumberWindowOf); [HostWindowBegin, HostWindowEnd) the window of the response that
    // HostResponseSample's jobs fill.
    em1d::WindowSpan HostWindowSpan;
    int HostWindowBegin = 0, HostWindowEnd = std::numeric_limits<int>::max();
    ararofdoubleM LayerAmplitudeRe, LayerAmplitudeIm; // [depth sample][wavenumber]
    ararofdoubleM KernelTransformRe, KernelTransformIm, KernelTransform2Re, KernelTransform2Im;
    ararofdoubleM KernelSplineRe, KernelSplineIm, KernelSpline2Re, KernelSpline2Im;
    // The same spline coefficients arranged for the cell integrals, row by row and within a row
    // interval by interval: [row][interval][sample of the row][c0..c3][lane], the lanes A re,
    // A im and, where the kernel has a second table, B re, B im. A plan node reads one
    // contiguous block per row. A sample's block of one interval is a whole number of cache
    // lines, so the workers that fill neighbouring samples share none.
    em1d::AlignedDoubles CellTable;
    int CellTableLanes = 0;

    // ---- Fixed-loop kernels ---------------------------------------------------------------------
    arofdoubleM LoopFilterAbscissas;
    ararofdoubleM LoopReceiverFilters; // [sounding][wavenumber]
    // [depth sample][frequency][wavenumber] amplitudes of the host stack at the depth samples.
    std::vector<ararofdoubleM> LoopAmplitudeRe, LoopAmplitudeIm;
    // [depth sample] spline tables of the receiver-side (A) and source-side (B) transforms,
    // held only for the depth samples of rows LoopTableFirstRow..LoopTableEndRow-1 (empty
    // elsewhere): a whole mesh's tables would take hundreds of megabytes. Per interval k of the
    // kernel distances, at 8 k LoopFrequencySlots, the cubic coefficients c0..c3 of the real
    // and the imaginary part, each a run over the frequency slots (c0 re, c0 im, c1 re, ...),
    // so that the cell sums take every frequency of a point in one vector pass.
    std::vector<em1d::UnsetAlignedDoubles> LoopSplineA, LoopSplineB;
    // The frequencies the tables hold, in order (those a gate weighs: FrequencyCounts), and
    // the slots per run, a multiple of 8 (the slots beyond them hold zeros).
    arofintM LoopFrequencies;
    int LoopFrequencySlots = 0;
    int LoopTableFirstRow = 0;
    int LoopTableEndRow = 0;
    arofdoubleM LoopNodesX;

    // ---- Sensitivities and host data -----------------------------------------------------------
    std::vector<FloatVector> JacobianColumns; // one per parameter, DataCount entries each
    FloatVector CalcDataVector;
    arofcomplexM HostResponses;                          // [host] at the current frequency
    std::vector<ararofcomplexM> HostKernels;             // [host][column distance][row]
    std::vector<std::vector<ararofdoubleM>> TimeKernels; // [host][gate][column distance][row]
    // The same for the two floor rows (TimeFloorRows), where a gate has a floor piece.
    std::vector<std::array<ararofdoubleM, 2>> TimeFloorKernels; // [host][field, decay][distance][row]
    // A moving loop's time-domain line: [frequency][host] the host responses of the counted
    // frequencies, formed before the kernels, and [host][frequency] whether the host's cell kernels
    // are formed there (SelectKernelFrequencies). Empty elsewhere: every counted frequency.
    std::vector<arofcomplexM> HostResponsesByFrequency;
    std::vector<std::vector<char>> KernelFrequencyCounted;
    // The share of every gate's value (of each host's transform) up to which the frequencies of the
    // smallest host terms are left out of the cell kernels; 0 keeps every counted frequency. The
    // host's terms only stand for the kernels', whose transforms cancel far more at late gates: a
    // share of 1e-8 left the kernels 2e-3 of a gate's largest apart, 1e-10 1.5e-5, 1e-11 1e-7.
    double KernelFrequencyTrim = 1e-11;
    arofcomplexM FreeSpaceResponses;                            // [frequency]
    int CurrentHost = 0;

    // ---- Regularisation and solver ------------------------------------------------------------
    FloatVector DataSlopeVector;                                    // [datum]
    FloatVector ParameterSlopeVector;                               // [cell]
    FloatVector ResidualVector;                                     // [datum]
    arofdoubleM ColumnEnergies;                                     // [cell], first iteration
    arofdoubleM CellScales;                                         // [cell], first iteration
    std::vector<std::vector<BornSmoothingLink>> BornSmoothingLinks; // [cell]
    std::array<arofdoubleM, 5> RoughnessWeights;                    // [0] L1, [1..4] the link kinds
    arofdoubleM StepFactors;                                        // [cell], bounded parameters
    arofdoubleM ReferenceTerm;                                      // [cell]
    double SolverSmoothing = 0.0;
    bool PlainSmoothingPass = false;
    bool StartFromCurrentModel = false;
    // Scales the links that user boundaries cross (set by the caller; none by default).
    std::function<void(BornEngine &)> ApplyBoundaryConstraints;

    // ---- Model update and run state -------------------------------------------------------------
    arofdoubleM MisfitDataWeights;
    ararofdoubleM IterationStartModel;
    arofdoubleM ReferenceParameters; // the run's start model, which the smoothing measures against
    arofdoubleM StartParameters;
    double SavedSmoothingValue = 0.0;
    double DecayingSmoothing = 0.0;
    double DampingBase = 0.0;
    int ProgressTotal = 1;
    int ProgressDone = 0;
    // Width of the mesh cells onto whose grid the soundings are snapped.
    double CellWidth = 0.0;
    // The models of the completed iterations of the last run, each with its misfit
    // (BornForwardMisfit).
    struct IterRec {
        ararofdoubleM Model;
        double Misfit = NoValue;
        // On the lin-log scale: the same on the logarithm (NoValue otherwise).
        double LogMisfit = NoValue;
    };
    std::vector<IterRec> Iterations;
    // Window side of a run (all optional): redraw the section from ModelValues, switch its
    // colour range to automatic, and read value layer 0 of the section.
    std::function<void()> RefreshModelSection;
    std::function<void()> AutoColorRange;
    std::function<ararofdoubleM()> SectionValues;
    // Called after every kept iteration with its number (from 1), its misfit (BornForwardMisfit)
    // and its wall time in seconds.
    std::function<void(int, double, double)> IterationDone;
    // How the last run ended: empty when it ran all its iterations, else why it stopped
    // (a stop request, or an iteration that fitted worse than the best one, which is undone).
    std::string StopReason;
    // Set when the last run ran all its iterations and its fit was still improving at the end:
    // that it stopped at its iteration limit (BestIterationRule::LimitText). Empty otherwise.
    std::string LimitNote;
    // The iteration whose model the section holds at the end (0: the start model) and its misfit.
    int KeptIteration = 0;
    double FinalMisfit = NoValue;
    // The misfit of the kept section's layered-earth column responses (BornDataMisfit).
    double FinalLayeredMisfit = NoValue;
    // On the lin-log scale: FinalMisfit and FinalLayeredMisfit on the logarithm (NoValue otherwise).
    double FinalLogMisfit = NoValue;
    double FinalLayeredLogMisfit = NoValue;
    // Observed values of the last run that take part but cannot be fitted on its data scale
    // (qelt::FittableValue): left out as missing ones (BuildBornDataVector).
    int LeftOutValues = 0;
    // Observed values of the last run fitted with an error widened by the engine's error bound
    // (GateWeightFactors between 0 and 1), and the gates they lie at; values the bound left out
    // (GateWeightFactors 0).
    int WidenedValues = 0;
    qelt::WidenedGateList WidenedGates;
    int EngineLeftOutValues = 0;
    // Per sounding of the line and gate (time domain): the factor its datum's weight takes for the
    // layered-earth engine's error bound, decided from the file before the run and kept for it
    // (WeighGatesByEngineBound, qelt::WeighValuesByTheirFile); empty or missing entries are 1.
    // And the largest part of that bound, where it widens a datum.
    std::vector<arofdoubleM> GateWeightFactors;
    std::vector<std::vector<em1d::GateBoundCause>> GateWeightCauses;
    double GateWeightFactor(std::size_t sounding, int channel) const
    {
        if (sounding >= GateWeightFactors.size() || channel < 0)
            return 1.0;
        const arofdoubleM &f = GateWeightFactors[sounding];
        return channel < static_cast<int>(f.size()) ? f[static_cast<std::size_t>(channel)] : 1.0;
    }

    // ---- Cell integrals -----------------------------------------------------------------------
    std::vector<std::vector<GaussOrderPair>> CellGaussOrders; // [column][strike interval]
    // Dipole pairs: the plan cells in or near which the source or the receiver lies take a rule
    // graded towards the cell's point nearest the dipole (BornPlanRules.h), down to Inner metres.
    struct GradedPlanCell {
        std::int32_t Column = 0, Interval = 0;
        double X = 0.0, Y = 0.0, Inner = 0.0;
    };
    std::vector<GradedPlanCell> GradedPlanCells;
    KernelGeometryRecord KernelGeometry;
    ararofcomplexM *CellKernels = nullptr; // the output of the running ComputeCellKernels
    // The plan nodes of every column located in the kernel distances (CellPlansOf): they hang on
    // the mesh, the reference sounding and the distances alone, so that every frequency and host
    // of a run shares them. A copy of the engine starts without.
    NotCopied<CellPlanSet> CellPlans;
    // The layer stacks of the soundings' last layered responses with those responses and what
    // they were formed from (RecomputeSoundingResponses): restoring the section whose responses
    // were just formed takes them again. A copy of the engine starts without.
    NotCopied<StackResponseMemo> StackResponses;
    // The layered-earth engines that give a coincident line's gates in the loop's transform floor
    // (CoincidentDiscValues), one for each worker of a pool job. A copy of the engine starts
    // without.
    NotCopied<DiscEngineSet> DiscEngines;
};

template <typename Value> void BornGateSums<Value>::Start(const BornEngine &e, int sounding)
{
    sounding_ = sounding;
    values_.resize(e.Line.TimeGates.size());
    for (std::size_t g = 0; g < values_.size(); ++g)
        values_[g] = static_cast<Value>(e.GateStaticTerm(static_cast<int>(g), sounding));
    floorSums_ = {};
}

template <typename Value> void BornGateSums<Value>::Add(const BornEngine &e, int f, double im, double share)
{
    const std::size_t column = static_cast<std::size_t>(f);
    for (std::size_t g = 0; g < values_.size(); ++g)
        values_[g] = static_cast<Value>(values_[g] + im * e.TimeTransformWeights[g][column] * share);
    e.AddFloorSums(floorSums_, f, im * share);
}

template <typename Value> void BornGateSums<Value>::Finish(const BornEngine &e)
{
    if (e.HasTimeFloor())
        for (std::size_t g = 0; g < values_.size(); ++g)
            values_[g] =
                static_cast<Value>(values_[g] + e.GateFloorTerm(static_cast<int>(g), sounding_, floorSums_));
}

template <typename Value>
std::array<double, 2> BornGateSums<Value>::FloorSlopes(const BornEngine &e, int g) const
{
    return e.GateFloorSlopes(g, sounding_, floorSums_);
}

// ---- Host models and layer stacks ----------------------------------------------------------------
void AppendDouble(arofdoubleM &list, double value);
void AppendInteger(arofintM &list, std::int32_t value);
void BuildHalfspaceLayers(BornEngine &e, double height, double resistivity);
void BuildHostLayers(BornEngine &e, const arofdoubleM &rowValues, double height);
void BuildAllHostLayers(BornEngine &e, double height);
void BuildColumnLayers(BornEngine &e, const arofdoubleM &columnValues);
void SetHostPositions(BornEngine &e, int n);
void BuildHostModels(BornEngine &e);

// ---- Set-up of soundings, strike nodes, weights, parameters and data -------------------------------
// Dipole pairs on the grid of step from the first sounding (their data interpolated there), loops
// where they are; the engine's geometry (ColumnX, Column, BornPositions) and working data. The
// soundings keep their measured positions, with their array ends (TxX, RxX, TxY, RxY) around them.
void PrepareBornSoundings(BornEngine &e, double step);
void BuildStrikeNodes(BornEngine &e, double q);
// The soundings on the grid of step, the strike nodes of quarter q, and the kernels' distances,
// filters and quadrature orders of the line's survey type: a run's geometry.
void BuildBornGeometry(BornEngine &e, double step, double q);
void BuildLoopStrikeNodes(BornEngine &e);
void AutoBornLinLogConstant(BornEngine &e);
// Unless LinLogBarrier gives a positive constant: where the time-domain data hold both signs,
// one LinLog constant per gate, GateConstantFraction of the gate's largest |observed value|. The
// logarithm drops the sign of such data, and one constant for the line treats the late gates
// (orders of magnitude smaller than the early ones) as zero. Clears the list otherwise.
void SignedDataGateConstants(BornEngine &e);
inline constexpr double GateConstantFraction = 0.01;
void ModelToParameterVector(const BornEngine &e, const ararofdoubleM &values, arofdoubleM &out);
void ComputeHostWeights(BornEngine &e);
void ModelFromHostModels(BornEngine &e);
// Numbers the used data; a value that cannot be fitted on the run's data scale is left out and
// counted in LeftOutValues. In Re/im mode it first converts the amplitudes and phases into real and
// imaginary parts, once per PrepareBornSoundings: an arctangent phase leaves the field's sign
// open, so each sounding's phases go onto the branch of the current model's response, followed
// along the channels as one curve (PhaseResiduals.h).
void BuildBornDataVector(BornEngine &e);
// Sets GateWeightFactors and GateWeightCauses from the file alone (qelt::WeighValuesByTheirFile,
// the rule the pseudo-2D engine weighs by): where the layered-earth engine's error bound on a
// gate's value, on the half-space of the value's late-time apparent resistivity, exceeds 1 % of
// it, its datum is fitted with an error widened by that bound (qelt::EngineErrorWeightFactor).
// Neither the section the run finds nor its start model moves them. Every gate the engines
// compute is fitted. BuildBornDataVector applies the factors.
void WeighGatesByEngineBound(BornEngine &e);
// Born's own coincident transform has a floor: at the late gates of small loops over resistive
// ground its value is not the loop's. There a coincident line's gate values (values, one per gate,
// unscaled) take the layered-earth engine's value of the ground rows (one resistivity per mesh
// row, the last the half-space below): the field over the loop's disc, as qelt-synth writes it
// (em1d::GateValueRule). Other lines and gates are left as they are.
void CoincidentDiscValues(BornEngine &e, const arofdoubleM &rows, arofdoubleM &values);
// CoincidentDiscValues of *rows[i] into *values[i] for each i, the items on the pool (each
// worker with a layered-earth engine of its own), or in order on the calling thread without one.
void CoincidentDiscValuesOfMany(BornEngine &e, const std::vector<const arofdoubleM *> &rows,
                                const std::vector<arofdoubleM *> &values);
// The LinLog constant of the real and imaginary parts: ten times the geometric mean of the
// numbered data's magnitudes (0.1 without such data). The parts are then fitted almost linearly.
double ReImDataLinLogConstant(const BornEngine &e);
// -amplitude (cos, sin)(phase): the part with a negative real part of the two fields that an
// arctangent phase allows.
double AmpPhaseToReIm(int kind, double phase, double amplitude);
struct QuadrantSigns {
    int Cos = 1;
    int Sin = 1;
};
QuadrantSigns PhaseQuadrantSigns(double phase);

// ---- Filter tables and time transform ----------------------------------------------------------
void BuildKernelDistances(BornEngine &e);
void BuildBornFilters(BornEngine &e);
void BuildTimeTransformWeights(BornEngine &e);

// ---- Layered-earth responses and kernel tables ----------------------------------------------------
// withHostRows false leaves out the host rows of a moving loop's time-domain line (whose host
// responses SelectKernelFrequencies has formed already).
// intervals, where given, are the spline intervals of the kernel distances that the cell integrals
// read (CellPlanIntervals): the cell table is filled there only, and the per-sample transforms
// and splines are left empty.
void BuildKernelTables(BornEngine &e, double omega, bool withHostRows = true,
                       const std::vector<char> *intervals = nullptr);
void HostResponse(BornEngine &e, complex &result, double omega);
// HostResponse for the layer stack rho, h instead of the engine's; touches no engine state, so
// soundings may run side by side.
void HostResponseOfLayers(const BornEngine &e, const arofdoubleM &rho, const arofdoubleM &h, double omega,
                          complex &result);
// HostResponseOfLayers of the stack rho, h with one layer changed at a time: results[c] is that
// of the stack whose layer layers[c] (1 or deeper: a layer of the ground) has the resistivity
// values[c], bit for bit. The recursion below a changed layer is the stack's own, so a change
// costs only the steps above it. Touches no engine state.
void ChangedLayerResponses(const BornEngine &e, const arofdoubleM &rho, const arofdoubleM &h, double omega,
                           const arofintM &layers, const arofdoubleM &values, complex *results);
void KernelSample(BornEngine &e, int k);
// HostResponse at the frequency and layer stack of the last BuildKernelTables, from the host
// kernels its wavenumber pass left (the same values, without a second pass).
void HostResponseOfKernelTables(BornEngine &e, complex &result);
void HostResponseSample(BornEngine &e, int k);
// Spline value at x = ln(distance); position -1 finds the interval and turns x into the
// offset from its knot, a set position reuses both.
double EvaluateKernelTable(const BornEngine &e, const arofdoubleM &table, double &x, std::int32_t &position);
complex LayerTransfer(complex z, complex R);

// ---- Fixed-loop kernels --------------------------------------------------------------------------
void BuildLoopReceiverFilters(BornEngine &e);
void BuildLoopKernelDistances(BornEngine &e);
void SetLoopQuadratureOrders(BornEngine &e);
// Amplitudes of every depth sample and frequency (releases the spline tables).
void BuildLoopAmplitudes(BornEngine &e);
// Spline tables of the depth samples of rows firstRow..endRow-1 from the amplitudes; the
// tables of every other row are released.
void BuildLoopSplines(BornEngine &e, int firstRow, int endRow);
// Amplitudes and the spline tables of every row.
void BuildLoopKernelTables(BornEngine &e);
// Memory the spline tables of one row block may take, in bytes.
inline constexpr double LoopTableBudget = 48.0 * 1024 * 1024;
// The end of the row block that starts at firstRow: at least one row, more while the block's
// tables stay within LoopTableBudget.
int LoopTableBlockEnd(const BornEngine &e, int firstRow);
int LoopFirstSampleOfRow(const BornEngine &e, int row);
// A loop table point: the interval that holds ln(distance) and the offset from the
// interval's knot (as EvaluateKernelTable finds them).
struct LoopTablePoint {
    std::int32_t interval;
    double x;
};
LoopTablePoint LocateLoopTable(const BornEngine &e, double logDistance);
// Real and imaginary part of a loop table (LoopSplineA or LoopSplineB of a depth sample) at a
// point, for the frequency LoopFrequencies[slot].
complex EvaluateLoopTable(const BornEngine &e, const em1d::UnsetAlignedDoubles &table, int slot,
                          const LoopTablePoint &p);
// One complex per sounding: the host response at its receiver (imaginary part only).
void LoopHostResponses(BornEngine &e, int f, arofcomplexM &results);
void LoopHostResponse(BornEngine &e, int f, int sounding, complex &result);
// LoopHostResponses of every frequency, the frequencies on the pool: [frequency][sounding]
// (zero at the frequencies that no gate weighs).
void LoopHostResponsesAtAllFrequencies(BornEngine &e, std::vector<arofcomplexM> &results);
// LoopHostResponse of each sounding s for its own layer stack rho[s], h[s], every frequency:
// hosts[s][f] (zero at the frequencies that no gate weighs). Soundings of equal stacks share a
// receiver kernel; the stacks x frequencies run on the pool. The engine's stack is not read.
void LoopHostResponsesOfLayers(BornEngine &e, const std::vector<arofdoubleM> &rho,
                               const std::vector<arofdoubleM> &h, arofcomplexM &hosts);

// ---- Sensitivities and start models --------------------------------------------------------------
// Sizes JacobianColumns (ParameterCount x DataCount) and CalcDataVector (DataCount), zeroed.
void ClearSensitivities(BornEngine &e);
// After the last frequency of the host data: each sounding's gates (SoundingGates) finished and
// written to CalcDataVector.
void FinishHostGates(BornEngine &e);
void ComputeFreeSpaceResponses(BornEngine &e);
// A moving loop's time-domain line: the host responses at every counted frequency and, per host,
// the frequencies whose terms in every gate add up to less than KernelFrequencyTrim of the gate's
// transform, which its cell kernels leave out. Clears both tables on other lines.
void SelectKernelFrequencies(BornEngine &e);
void HostKernelsAtFrequency(BornEngine &e, int f);
void DipoleSensitivitiesAtFrequency(BornEngine &e, int f);
// The fixed-loop sensitivities of the columns first..end-1 over the rows whose tables are held
// (added to JacobianColumns); the receivers at the same offset from a plan node of different
// columns share their kernel evaluations, and every column's sums are those it has alone.
// Returns the receiver points evaluated (per row, sample and frequency).
int CellSensitivityColumns(BornEngine &e, int first, int end);
void CellSensitivityColumn(BornEngine &e, int column);
double HalfspaceStartValue(BornEngine &e, double height);
double LoopHalfspaceStartValue(BornEngine &e, double height);
// False when a stop was requested (no model then).
bool Born1DStartModels(BornEngine &e, arofdoubleM &out, double startValue);

// ---- Local 1D responses ---------------------------------------------------------------------------
void RecomputeSoundingResponse(BornEngine &e, int sounding);
// RecomputeSoundingResponse for every sounding, soundings x frequencies on the pool (fixed-loop
// lines through LoopHostResponsesOfLayers); the same values, and the engine's layer stack left
// at the last sounding's.
void RecomputeSoundingResponses(BornEngine &e);
void Local1DForward(BornEngine &e, const arofdoubleM &model, arofdoubleM &out);
// The time-domain gate values of the layered host the engine holds now (its column or local
// layers, built by the caller), untransformed: the disc's below a coincident transform's floor for
// the layered model rows.
void HostGateValues(BornEngine &e, const arofdoubleM &rows, arofdoubleM &out);
void BuildLocalLayers(BornEngine &e, const arofdoubleM &model);

// ---- Regularisation and solver -------------------------------------------------------------------
void ComputeBornSlopes(BornEngine &e);
void ComputeColumnEnergies(BornEngine &e);
void ComputeBornResiduals(BornEngine &e);
void RobustWeights(const BornEngine &e, const FloatVector &residuals, const arofdoubleM &baseWeights,
                   int first, int last, double epsilon, arofdoubleM &weights, bool afterFirst);
void BuildBornSmoothing(BornEngine &e);
void LogModelVector(const BornEngine &e, const ararofdoubleM &values, arofdoubleM &out);
// What one model-step solve reads and writes besides the engine's fixed data (slopes,
// residuals, Jacobian, links): the smoothing value, the bounded parameters' step factors, the
// robust roughness weights and whether the pass is the plain one. The damping search gives
// each of its trials its own, so the trials may run side by side.
struct BornStepState {
    double Smoothing = 0.0;
    bool PlainSmoothingPass = false;
    arofdoubleM StepFactors;
    std::array<arofdoubleM, 5> RoughnessWeights;
};
// The engine's own step state (a copy).
BornStepState EngineStepState(const BornEngine &e);
void ComputeRobustModelWeights(BornEngine &e, const arofdoubleM &logValues);
void ComputeRobustModelWeights(const BornEngine &e, BornStepState &st, const arofdoubleM &logValues);
void ApplyAdjointOperator(const BornEngine &e, const FloatVector &v, FloatVector &out);
void ApplyAdjointOperator(const BornEngine &e, const BornStepState &st, const FloatVector &v,
                          FloatVector &out);
void ApplyNormalOperator(const BornEngine &e, const FloatVector &x, FloatVector &out);
void ApplyNormalOperator(const BornEngine &e, const BornStepState &st, const FloatVector &x,
                         FloatVector &out);
// The Jacobian's products of the solver, each value bit for bit that of the plain loop:
// dots[p] = JacobianColumns[p].Dot(t), and b := b + float(coefficients[p]) J_p over the
// parameters in order, skipping the coefficients that are 0. The dots run on the pool by
// parameter ranges when called outside a pool job (a damping trial on a worker runs them in
// order); the combination runs on the calling thread.
void JacobianColumnDots(const BornEngine &e, const FloatVector &t, std::vector<float> &dots);
void AddJacobianCombination(const BornEngine &e, const arofdoubleM &coefficients, FloatVector &b);
// Lets the window breathe when done; the overload with a step state touches nothing shared
// and may run on a worker.
void SolveBornStep(BornEngine &e, arofdoubleM &step, int limit);
void SolveBornStep(const BornEngine &e, const BornStepState &st, arofdoubleM &step, int limit);

// ---- Sensitivity phase, model update and driver -----------------------------------------------------
// Gauge one step further, with the window let breathe.
void AdvanceGauge(BornEngine &e);
void SetStatus(BornEngine &e, const std::string &text);
bool StopRequested(const BornEngine &e);
// Host data and sensitivities of one iteration; false when a stop was requested.
bool BornSensitivityPhase(BornEngine &e);
void ComputeReferenceTerm(BornEngine &e);
double LengthStepSearch(const BornEngine &e, arofdoubleM &F);
// The model step of iteration k; false when a stop was requested.
bool BornModelUpdate(BornEngine &e, int k);
void CopyHostWeights(BornEngine &e);
// The whole run on the calling thread.
void RunBornInversion(BornEngine &e);
// RMS misfit of the soundings' calculated data against the working data over the used data,
// weighted by the initial data weights, as a relative difference in every data mode: natural
// logarithms of amplitudes, phases in radians (wrapped modulo pi), real and imaginary parts
// relative to the observed field's amplitude, time-domain data on the run's lin-log scale.
// Infinite when a datum cannot be scored on the calculated data (NaN, infinity, a
// non-positive amplitude); NaN when there is no datum to score.
double BornDataMisfit(const BornEngine &e);
// The scale those misfits are measured on: signed-log while gate constants are in use, lin-log
// under a LinLog constant (time domain; the barrier on the data file's scale).
qelt::MisfitScale BornMisfitScale(const BornEngine &e);
// On the lin-log scale: BornDataMisfit on the natural logarithm of the time-domain values, as a
// run without the constant measures it. NoValue on the other scales.
double BornDataLogMisfit(const BornEngine &e);
// The misfit (as BornDataMisfit) of the Born forward of model: the host data of the last
// sensitivity phase plus its sensitivities times the change of conductivity from base, the cells
// the hosts give. logMisfit (when given) receives the same on the logarithm, as BornDataLogMisfit.
double BornForwardMisfit(const BornEngine &e, const ararofdoubleM &model, const ararofdoubleM &base,
                         double *logMisfit = nullptr);
// A phase difference wrapped modulo pi into (-pi/2, pi/2]: arctangent phases are known modulo pi.
double WrapPhase(double d);
// The phase residuals of one sounding per channel (NoValue where a channel is not used):
// calculated(c) minus the working datum, followed along the channels and moved as one curve
// (inversion/PhaseResiduals.h). calculated(c) may return NoValue for a channel without a value.
template <class Calculated>
void SoundingBornPhaseResiduals(const BornEngine &e, const qelt::rxtx &snd, Calculated calculated,
                                arofdoubleM &out)
{
    const std::size_t n = snd.DataIndex[1].size();
    out.assign(n, NoValue);
    for (std::size_t c = 0; c < n; ++c) {
        if (snd.DataIndex[1][c] < 0 || c >= snd.BornData[1].size())
            continue;
        const double a = calculated(static_cast<int>(c)), b = snd.BornData[1][c];
        if (a != NoValue)
            out[c] = e.Settings.AbsPhase ? std::fabs(a) - std::fabs(b) : a - b;
    }
    qelt::SoundingPhaseResiduals(out.data(), n, 3.14159265358979323846);
}

// ---- Cell integrals ------------------------------------------------------------------------------
void SetCellQuadratureOrders(BornEngine &e);
void ComputeCellKernels(BornEngine &e, ararofcomplexM &output, double omega);
// [interval] of the kernel distances: nonzero where a plan node of the mesh falls (the plans of
// the engine's present geometry, made if they are not held yet); null for the fixed loops, whose
// cells CellSensitivityColumn integrates.
const std::vector<char> *CellPlanIntervals(BornEngine &e);
void IntegrateCellKernels(BornEngine &e, int column);

} // namespace born

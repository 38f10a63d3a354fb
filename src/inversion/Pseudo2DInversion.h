#pragma once
// The pseudo-2D inversion: every sounding gets a layered 1D model on the rows of the model
// section; the layer values of all soundings are fitted together with the 1D engine's responses
// and sensitivities, tied by smoothing links, and written back into the section after every
// iteration. Plain C++: the line, the section and the window are reached through the small
// types below.
#include "core/FiniteData.h"
#include "core/GateBounds.h"
#include "core/InversionSettings.h"
#include "core/MisfitText.h"
#include "core/Progress.h"
#include "inversion/Pseudo2DTransforms.h"
#include "inversion/UserBoundaries.h"
#include "numerics/EM1d.h"
#include "numerics/SurveyTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelt
{

class ModelSection;

// One sounding as the inversion reads it (component 0, then component 1; phases in radians).
struct Pseudo2DSounding {
    double Position = 0.0;
    qelt::SurveyType SurveyType = qelt::SurveyType::VmdAlongLine;
    std::array<arofdoubleM, 2> Observed;
    std::array<arofdoubleM, 2> Weights;
    std::array<arofboolM, 2> Enabled;
};

// The line's data that a run reads.
struct Pseudo2DLine {
    std::vector<Pseudo2DSounding> Soundings; // ascending by position
    arofdoubleM ActiveChannels;              // gate times (s) or angular frequencies (rad/s)
    bool TimeDomain = true;
    double ArraySize = 0.0;
    double FixedLoopSideY = 0.0;
    double FixedLoopOffset = 0.0;
    double SensorHeight = 0.0;
    double PulseTime = 0.0;
    double RampTime = 0.0;
    bool BFieldData = false;
    // Per channel: whether its observed curve is shown on the data chart (empty: none known).
    arofboolM ShownCurves;
    // The user boundaries drawn on the section (x, depth); they weaken the smoothing links they
    // cross, whether or not the window's boundary mode is on.
    BoundaryList Boundaries;
};

// One used datum.
struct DataPointRecord {
    double Observed = 0.0; // transformed
    double Weight = 0.0;
    double Computed = 0.0;    // transformed
    double RawComputed = 0.0; // as the 1D engine gives it; the transform slopes are taken here
    double CurrentWeight = 0.0;
    std::int32_t Component = 0;
    std::int32_t Channel = 0;
    std::int32_t TimeIndex = 0;
    std::int32_t Station = 0;
    // What the datum's weights take for the engine's error bound (EngineErrorWeightFactor), decided
    // before the run from the file (WeighValuesByTheirFile, FileWeights) and kept for the whole run:
    // 1 where the engine stands behind the value to 1 %, less where the datum's error is widened
    // by the bound, 0 where the bound is not finite (left out). Time domain only; 1 otherwise.
    double BoundFactor = 1.0;
    // The largest part of that bound (where BoundFactor is below 1: why it is widened).
    em1d::GateBoundCause BoundCause = em1d::GateBoundCause::Cancelling;
    // BoundFactor on the last forward pass, or 0 where that pass's model gives the datum no value
    // its data scale can take. Every weight of the fit, its misfit and its sensitivities carries
    // it: the data fitted and their weights stay the same whatever the model.
    double EngineFactor = 1.0;
};

// One unknown: the layer value of one station.
struct ParameterRecord {
    std::int32_t Kind = 0;
    std::int32_t Layer = 0;
    std::int32_t Station = 0;
    double Value = 0.0; // transformed
    double Lower = 0.0, Upper = 0.0;
    double Reference = 0.0; // the smoothing acts on Value - Reference
    double Resistivity = 0.0;
    double StepBase = 0.0; // Value at the start of the iteration; every trial step starts here
    double SavedReference = 0.0;
};

// 1 vertical, 2 lateral, 3 and 4 diagonal; mirrored links add 4 to the kind under the L0 norm.
struct SmoothingLinkRecord {
    std::int32_t Own = 0;
    std::int32_t Neighbour = 0;
    std::int32_t Kind = 0;
    double Weight = 0.0;
};

struct SparseJacobianEntry {
    std::int32_t DataIndex = 0;
    double Derivative = 0.0;
};

// Accumulated products and sums in extended precision; the vectors have equal lengths.
double VectorNormSquared(const arofdoubleM &v);
double VectorDot(const arofdoubleM &a, const arofdoubleM &b);
void VectorAdd(arofdoubleM &y, const arofdoubleM &x);
void VectorScale(arofdoubleM &y, double s);
void VectorAddScaled(arofdoubleM &y, const arofdoubleM &x, double s);

// The automatic LinLog constant of a list of values with their gate times (in list order):
// the smallest of C0/2^i (i = 0..99) at which same-sign neighbours differ by more than
// threshold times what sign changes differ; C0 (the mean of the up to four largest distinct
// magnitudes) when none qualifies; 0 when the values do not change sign.
double AutoLinLogConstantOf(const arofdoubleM &values, const arofdoubleM &times, double threshold);

class Pseudo2DInversion
{
  public:
    Pseudo2DInversion();

    // The whole run: builds the profile from line and section, iterates IterationsNumber times
    // and writes the station models into value layer 0 of section after every iteration
    // (redraw is called after each write). Returns false with LastError set when the run could
    // not start or the engine refused the set-up; the section then still holds a usable model.
    bool RunPseudo2DInversion(const Pseudo2DLine &line, ModelSection &section,
                              const InversionSettings &settings, Progress &progress,
                              const std::function<void()> &redraw);
    std::string LastError;
    // How the last run ended: empty when it ran all its iterations, else why it stopped (a stop
    // request, or an iteration that fitted worse than the best one, which is undone).
    std::string StopReason;
    // Set when the last run ran all its iterations and its fit was still improving at the end:
    // that it stopped at its iteration limit (BestIterationRule::LimitText). Empty otherwise.
    std::string LimitNote;
    // The iteration whose model the section holds at the end (0: the start model) and its misfit.
    std::int32_t KeptIteration = 0;
    double FinalMisfit = NoValue;
    // Observed values of the last run that take part but cannot be fitted on its data scale
    // (FittableValue): left out as missing ones.
    std::int32_t LeftOutValues = 0;
    // Observed values fitted with an error widened by the engine's error bound (BoundFactor
    // between 0 and 1), and the gates they lie at with the bound's largest part; values the bound
    // left out (BoundFactor 0) or that the kept model gives no usable value (EngineFactor 0 there).
    std::int32_t WidenedValues = 0;
    WidenedGateList WidenedGates;
    std::int32_t EngineLeftOutValues = 0;
    // The iterations of the last run that started over from its kept model (its plateau).
    std::vector<std::int32_t> StartOvers;
    // Called after every iteration with its number (from 1), its misfit (RunMisfit) and its
    // wall time in seconds.
    std::function<void(int, double, double)> IterationDone;
    // The scale the run's misfits are measured on: signed-log while gate constants are in use,
    // lin-log under a LinLog constant (time domain; on the data file's scale, as the barrier).
    MisfitScale RunMisfitScale() const
    {
        if (!Pseudo2DGateConstants.empty())
            return MisfitScale::SignedLog;
        if (TimeDomain && Pseudo2DLinLogConstant != 0.0)
            return {MisfitScale::LinLog, Pseudo2DLinLogConstant};
        return MisfitScale::Log;
    }
    // On the lin-log scale: the misfit of the same data on the logarithm (RunMisfit's weights), as
    // a run without the barrier measures it. NoValue on the other scales.
    double RunLogMisfit() const;
    // RunLogMisfit of the model the section holds at the end.
    double FinalLogMisfit = NoValue;
    // Worker threads of the 1D engine; 0: as many as the machine has, at most 8.
    int ThreadCount = 0;
    // RMS of the weighted residuals on the fitted data scale, with the data's own weights (not the
    // re-weighting of the run), so that the misfits of all iterations compare.
    double RunMisfit() const;

    // --- set-up -----------------------------------------------------------------------------
    void BuildProfileData(const Pseudo2DLine &line, const ModelSection &section,
                          const InversionSettings &settings);
    void SetupPseudo2DInversion(const InversionSettings &settings);
    double AutoLinLogConstant(double threshold) const;
    void BuildDataRecords();
    void BuildParameterRecords(const InversionSettings &settings);
    void UpdateReferenceValues();
    void WriteParametersToStations();
    double TransformParameterRecord(const ParameterRecord &r, double x) const;
    double UntransformParameterRecord(const ParameterRecord &r, double p) const;
    double ParameterRecordSlope(const ParameterRecord &r) const;
    double ScaleDatum(const DataPointRecord &d, double x) const;
    double ScaleDatumSlope(const DataPointRecord &d) const;
    // The gate constants of the used time-domain data when they hold both signs, else empty.
    arofdoubleM SignedDataGateConstants() const;

    // --- smoothing links and roughness (norm: 0 L1, 1 L2, 2 L0) -----------------------------
    void BuildSmoothingLinks(double smoothingRatio, std::int32_t smoothnessNorm);
    double ModelRoughness(std::int32_t smoothnessNorm);
    void SmoothingGradient(arofdoubleM &g, std::int32_t smoothnessNorm);
    void AddRoughnessProduct(const arofdoubleM &x, arofdoubleM &y, double lambda,
                             std::int32_t smoothnessNorm);
    std::int32_t ParameterIndexOf(std::int32_t layer, std::int32_t stationPosition) const
    {
        return layer + stationPosition * Pseudo2DLayerCount;
    }
    // Weakens the links that UserBoundaries cross (cells between the midpoints of neighbouring
    // stations, following the surface; the bottom layer has no cell).
    void CutLinksByBoundaries();
    // The cells CutLinksByBoundaries uses.
    std::vector<BoundaryCell> StationBoundaryCells() const;
    BoundaryList UserBoundaries; // taken from the line by BuildProfileData

    // --- forward pass, objective, solver and damping ------------------------------------------
    void Pseudo2DForwardPass();
    double DataMisfit() const;
    double Pseudo2DObjective();
    void DataGradient(arofdoubleM &g) const;
    void JacobianColumnNorms(arofdoubleM &d) const;
    void NormalProduct(const arofdoubleM &x, arofdoubleM &y, double lambda);
    void BiCGStabSolve(const arofdoubleM &b, arofdoubleM &x, std::int32_t maxIterations, double tolerance);
    double DampedStep(double x);
    double DampingSearch(double &bestX, std::int32_t count, double lo, double hi);
    // Step control: a step whose model fits worse (RunMisfit) than baseMisfit, the misfit of the
    // model it starts from, is halved up to MaxStepHalvings times until one fits better; when none
    // does, the trial that fits best stays. Returns the misfit of the model it leaves.
    double ShortenWorseStep(double baseMisfit);
    static constexpr int MaxStepHalvings = 5;

    // --- main loop pieces ---------------------------------------------------------------------
    void Pseudo2DSensitivityPass();
    void MakeSensitivityMask(std::int32_t mode, const ararofdoubleM &obs1, const ararofdoubleM &obs0,
                             ararofdoubleM &mask) const;
    void ReweightDataRobust();
    void ReweightData();
    void WriteStationModelsToSection(ModelSection &section);
    void ReleasePseudo2DArrays();

    // --- engine state -------------------------------------------------------------------------
    em1d::Engine Engine; // its ActiveProfile is the profile of the run; stations outlive runs
    bool TimeDomain = true;
    // Time domain: the factors of the engine's error bound on each station's values, decided by
    // BuildProfileData from the line alone (WeighValuesByTheirFile); empty otherwise.
    BoundWeights FileWeights;
    arofintM Pseudo2DStationList;
    std::vector<DataPointRecord> Pseudo2DData;
    std::int32_t Pseudo2DDataCount = 0;
    std::vector<ParameterRecord> Pseudo2DParams;
    std::int32_t Pseudo2DLayerCount = 0;
    std::int32_t Pseudo2DKindParamCount = 0;
    std::int32_t Pseudo2DParamCount = 0;
    std::int32_t Pseudo2DFirstComponent = 1, Pseudo2DLastComponent = 1;
    ParameterTransform Pseudo2DTransform;
    double Pseudo2DLinLogConstant = 1.0;
    // Time-domain data that hold both signs (a fixed loop's receiver beyond the loop): one
    // constant per gate (by TimeIndex), and the transform sign(v) ln(1 + |v| / C) in place of
    // the logarithm or the LinLog of Pseudo2DLinLogConstant. Empty otherwise.
    arofdoubleM Pseudo2DGateConstants;
    // C of a gate: this fraction of the gate's largest |observed value| over the line.
    static constexpr double GateConstantFraction = 0.01;
    bool Pseudo2DDampingSearchOn = false;
    static constexpr bool ColumnScaling = true;
    arofdoubleM Pseudo2DColumnScale;
    std::vector<std::vector<SmoothingLinkRecord>> Pseudo2DLinks;
    static constexpr double RoughnessFloor = 0.01;
    std::vector<std::vector<SparseJacobianEntry>> Pseudo2DJacobian;
    double Pseudo2DLambda = 0.0;
    std::int32_t Pseudo2DIteration = 0;
    arofdoubleM GradientData, GradientModel; // g_d and g_m of the iteration in hand

    // Settings and reporting of the run in hand (the settings are read where they are used, so a
    // change during a run takes effect at its next use).
    const InversionSettings *Settings = nullptr;
    Progress *Report = nullptr;

  private:
    std::int32_t normKinds(std::int32_t norm) const { return norm == 2 ? 8 : 4; }
    // t := L_k x (kind k of L2/L0, or every link for L1 with k = 0).
    void applyRoughness(const arofdoubleM &x, arofdoubleM &t, std::int32_t kind, std::int32_t kinds) const;
    // u := sum_k L_k^T L_k x (L2, L0) or L x (L1); work is scratch of the same length.
    void roughnessNormal(const arofdoubleM &x, arofdoubleM &u, std::int32_t norm);
    void reportPass(const char *what, std::size_t position);
    bool stopRequested() const { return Report && Report->StopRequested(); }

    // Work vectors, sized once per run so that the solver and the operators do not allocate.
    arofdoubleM work_, work2_, workData_, deviation_;
    arofdoubleM bicgR_, bicgRHat_, bicgP_, bicgV_, bicgT_, bicgBest_;
    arofdoubleM rhs_, step_, medianScratch_;
    arofdoubleM takenStep_; // the step a trial shortens: the clamped values minus StepBase
    // Per pool slot: the sensitivity mask and table of the station in hand.
    std::vector<ararofdoubleM> masks_;
    std::vector<arararofdoubleM> sens_;
    // Data of station s of the list: stationFirst_[s] .. stationFirst_[s + 1].
    std::vector<std::size_t> stationFirst_;
    void stationDataRanges();
    void sizeWork();
};

} // namespace qelt

#pragma once
// The program-wide inversion settings: one struct read by both engines and by the inversion
// controls, with the initial values the program starts with. They are not kept in the settings
// file; the project file stores those marked "stored". Plain C++ so the engines can take it.
//
// The stop request of a running inversion is not here: it travels through the progress-and-stop
// interface (platform/Progress.h) that every run takes.
#include "numerics/EM1d.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelt
{

// Where a Born run's first host model comes from. The values are the project file's numbers and
// the order of the setup dialog's list.
enum class StartModelSource : std::int32_t {
    ApparentResistivity = 0, // "App.res": the half-space of the data's apparent resistivity
    Inversion1D = 1,         // "1D inversion" of the data
    CurrentModel = 2,        // "Current": the model section as it stands
};

// How the Born engine takes frequency-domain data. The values are the project file's numbers.
enum class ReImMode : std::int32_t {
    AmplitudePhase = 0,
    RealImaginary = 1,
};

// The modes a file or dialog numbers n; nothing for a number no mode has.
std::optional<StartModelSource> StartModelSourceFromNumber(std::int64_t n);
std::optional<ReImMode> ReImModeFromNumber(std::int64_t n);
constexpr int StartModelSourceNumber(StartModelSource s)
{
    return static_cast<int>(s);
}
constexpr int ReImModeNumber(ReImMode m)
{
    return static_cast<int>(m);
}

struct InversionSettings {
    // --- Settings the user changes ---------------------------------------------------------

    // Weight of the model roughness term (smoothing or damping factor). Stored.
    double SmoothingValue = 0.05;
    // Ratio of lateral to vertical smoothing (SmoothingRatioUsable). Stored.
    double SmoothingRatio = 0.3;
    // Number of iterations of a run. Stored.
    std::int32_t IterationsNumber = 5;
    // Limits of the model parameter (resistivity, ohm·m). Stored.
    double InversionParamMin = 0.1;
    double InversionParamMax = 100000.0;
    // Start model of a Born run. Stored.
    qelt::StartModelSource StartModelSource = qelt::StartModelSource::ApparentResistivity;
    // Number of 1D host models along the line for the Born sensitivities, 1..5. Stored.
    std::int32_t HostModelsNumber = 1;
    // The Born run derives its initial smoothing value from the data ("Find at start"); ticked by
    // every data read. Stored (project version 110+).
    bool AutoInitialSmoothing = false;
    // Search the damping factor in every iteration (both engines). Stored (project version 101+).
    bool DampingOptimization = false;
    // "Length-step": search the length of the model step in every Born iteration. Stored (107+).
    bool LengthStep = true;
    // The Born run divides the smoothing value by this in every iteration. Not stored.
    double SmoothingDecay = 1.0;
    // Born parameters use the bounded transform between the limits instead of the logarithm.
    bool LimBasedInversion = false;
    // Strength of the Born per-cell step scales, 0..4 ("x 1" .. "x 16"). Stored.
    std::int32_t ResolutionIndex = 0;
    // Norm of the smoothness term: 0 = L1, 1 = L2, 2 = L0. Not stored.
    std::int32_t SmoothnessNorm = 2;
    // Robust (iteratively re-weighted) fitting, and the small constant of the Born norm weights.
    bool RobustWeighting = false;
    double RobustThreshold = 0.01;
    // "Invert only visible graphs": both engines keep only the channels whose curves are shown
    // on the data chart. Stored.
    bool InvertVisible = false;
    // Frequency domain: the Born engine works on real and imaginary parts. Stored.
    qelt::ReImMode ReImMode = qelt::ReImMode::AmplitudePhase;
    // Frequency domain: the phases take part in the Born inversion. Stored.
    bool InvertPhases = true;
    // Frequency domain: the Born engine uses absolute phases (real/imaginary parts in Re/im mode).
    bool AbsPhase = false;
    // Time domain LinLog threshold in data-file units: 0 logarithmic, negative (or NoValue)
    // automatic. Stored.
    double LinLogBarrier = 0.0;
    // Frequency domain in Re/im mode: the Born engine fits untransformed data. Not stored.
    bool LinearNorms = false;
    // The engine the inversion button starts: false "Born inversion", true "Pseudo2D inversion".
    bool PseudoInversionEngine = false;

    // --- Values without a control ------------------------------------------------------------

    // Set by the Born driver at every run ("Linear norms" ticked, frequency domain, Re/im mode).
    bool LinearDataScale = false;
    // Set by the Born driver per iteration.
    double LinLogScale = 1.0;
    // Born LinLog constant; stored in the project.
    double BornLinLogConstant = 0.01;
    // Re/im LinLog constant, reset by the Born driver at every run; stored in the project.
    double ReImLinLogConstant = 0.1;
    // Lengths of the Born filter tables and time transform; never changed.
    std::int32_t BornFilterLength = 180;
    std::int32_t TimeTransformSamples = em1d::TimeGridCount; // the layered-earth engine's
    // Set by File > "Open file", cleared by the first Born run.
    bool AutoRangeOnFirstRun = true;
};

// What the "Program setup" dialog hands back when "Apply" is pressed.
struct SetupTexts {
    std::int32_t Iterations = 5;
    std::string MinText, MaxText, SmoothingText, RatioText;
    std::int32_t StartModel = 0; // index in the start-model list
    std::int32_t HostModels = 1;
};

// The ranges of the "Program setup" dialog's values. The dialog and the project reader both ask
// the tests below, so a project holds no value the dialog could not have made.
inline constexpr double MinSmoothingValue = 0.00001, MaxSmoothingValue = 10.0;
// Every ratio both engines can weight their links by. Far from 1 one kind of link all but
// vanishes and the runs fit as if it were gone (1e10 and 1e75 fit a line alike), which is the
// user's choice; the pseudo-2D solver's products reach the fourth power of the ratio, which leaves
// the range of doubles near 1e77 (or 1e-77) and stops the run. These bounds keep a wide margin
// for a large line's sums.
inline constexpr double MinSmoothingRatio = 1e-50, MaxSmoothingRatio = 1e50;
// The span of the ratio's preview shape; a ratio beyond it leaves the shape as it is.
inline constexpr double RatioPreviewMin = 0.001, RatioPreviewMax = 100.0;
// The model limits: each within its range, the maximum above the minimum.
inline constexpr double LowestParamMin = 0.001, HighestParamMin = 10000.0;
inline constexpr double LowestParamMax = 0.1, HighestParamMax = 1000000.0;

bool SmoothingValueUsable(double value);
bool SmoothingRatioUsable(double ratio);
bool ModelLimitsUsable(double min, double max);

// Validates the dialog's values and stores them all, or none: the start model only when the
// index names one. The result is empty when they were stored; otherwise it names the first value
// that is not usable, as typed, with its field's range.
std::string StoreSetupTexts(InversionSettings &s, const SetupTexts &t);

// The answer to "Set threshold": kept only when 0.0001 < v <= 1.
void StoreRobustThreshold(InversionSettings &s, std::string_view answer);

struct LineState;

// The LinLog barrier a line's runs can use (in data-file units): 0 (the logarithm), a negative
// value or NoValue (automatic), or a positive barrier from Lowest up to, not including, Below.
// At or above the largest observed magnitude every residual scores as almost zero and a broken
// fit looks like a perfect one; the Born run starts with ten times the barrier, so Below is a
// tenth of that magnitude. Lowest keeps the transform's largest value, log10(largest / barrier),
// within 300, where its inverse 10^t still is a number. Only values with a weight above 0 count;
// a line of another domain takes any finite barrier (its runs do not read it).
struct LinLogBarrierRange {
    double Largest = 0.0; // the largest observed magnitude, data-file units
    double Lowest = 0.0, Below = 0.0;
};
LinLogBarrierRange LinLogBarrierRangeOf(const LineState &line);
bool LinLogBarrierUsable(double barrier, const LineState &line);
// The range as a reason gives it: "0 for the logarithm, a negative number for the automatic
// barrier, or from 2.34467e-298 to below 23.4467, a tenth of the largest observed value 234.467".
std::string LinLogBarrierRangeText(const LineState &line);
// What a reader does with a barrier the line cannot use: the default takes its place, and the
// note says so with the range; empty (and nothing changed) when the barrier is usable.
std::string LinLogBarrierNote(InversionSettings &s, const LineState &line);

// The answer to "LinLog barrier": stored when it is a number the line can use. Otherwise nothing
// changes and the result names the field, the answer and the range.
std::string StoreLinLogBarrier(InversionSettings &s, std::string_view answer, const LineState &line);

} // namespace qelt

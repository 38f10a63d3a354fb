#pragma once
// One inversion run of either engine over a line and its model section, shared by the main
// window and the command-line tool: the checks that refuse a run, the run itself with the
// section as the one model of record (the run starts from what the section shows and writes
// its result into it), the calculated data of every iteration into the soundings, and the
// automatic mesh with the mesh constructor's proposed values. No widgets here.
#include "core/GateBounds.h"
#include "core/InversionSettings.h"
#include "core/LineData.h"
#include "core/ModelSection.h"
#include "core/Progress.h"
#include "inversion/BornEngine.h"
#include "inversion/Pseudo2DInversion.h"
#include "linefiles/AutoMesh.h"

#include <functional>
#include <string>
#include <vector>

namespace qelt
{

// Why an inversion of either engine cannot start on this line, section and settings; empty
// when it can. A line whose mesh constructor was never applied has no mesh of its own.
std::string InversionRunRefusal(const LineState &line, const ModelSection &section,
                                const InversionSettings &settings);

// What the window or the tool hands a run besides the line, section and settings.
// The line as the pseudo-2D engine reads it: geometry, channels and every sounding's data.
Pseudo2DLine Pseudo2DLineOf(const LineState &line);

// One kept iteration as a run reports it.
struct IterationFit {
    int Iteration = 0; // from 1
    double Misfit = NoValue;
    double Seconds = 0.0; // wall time
    // The scale Misfit was measured on, and on the lin-log scale the same fit of log data
    // (NoValue otherwise).
    MisfitScale Scale;
    double LogMisfit = NoValue;
};

struct InversionRunHooks {
    Progress *Report = nullptr; // required
    // The section's values changed (redraw it).
    std::function<void()> Redraw;
    // After every kept iteration. The soundings' calculated data are those of the iteration's
    // model at this point.
    std::function<void(const IterationFit &)> IterationDone;
    // Whether each channel's observed curve is shown ("Invert only visible graphs"); empty: all.
    std::vector<bool> ShownCurves;
    // Pseudo-2D: the user boundaries; Born: the constraint of the links they cross.
    BoundaryList Boundaries;
    std::function<void(born::BornEngine &)> BornBoundaryConstraints;
    std::function<void()> AutoColorRange;
    born::BornWorkerPool *Pool = nullptr; // Born; null runs the jobs serially
    // Columns the mesh constructor added at each end of the mesh outside the data.
    int ExtraCells = 0;
    // Pseudo-2D worker threads; 0 as the program.
    int Threads = 0;
};

struct InversionRunResult {
    bool Refused = false; // the run did not start (Message says why)
    bool Failed = false;  // the engine failed part way (Message); everything is as before
    std::string Message;
    std::string StopReason;  // empty when the run ran all its iterations
    std::string LimitNote;   // set when it ran them all with its fit still improving at the end
    int KeptIteration = 0;   // the iteration whose model the section holds (0: start model)
    double Misfit = NoValue; // its misfit
    double CellWidth = 0.0;  // Born: the cell width of the run
    // Born: the fit of the kept section by the layered responses of its columns under the
    // soundings (Misfit is its Born forward's); NoValue without an iteration.
    double LayeredMisfit = NoValue;
    // On the lin-log scale: Misfit and LayeredMisfit on the logarithm (NoValue otherwise).
    double LogMisfit = NoValue;
    double LayeredLogMisfit = NoValue;
    // Observed values the run left out because it cannot fit them on its data scale (a zero
    // under the logarithm, an amplitude not above 0); LeftOutText words it.
    int LeftOut = 0;
    // The data scale the run's misfits were measured on.
    MisfitScale Scale = MisfitScale::Log;
    // Set when the mesh ends above what the line's latest gates see (ShallowMeshNote); the run
    // adds it to its outcome's status text.
    std::string MeshNote;
    // The observed values at gates the engines cannot compute under any model, which both left
    // out (UncomputedGateText); empty when there are none.
    std::string UncomputedNote;
    // The observed values the run fitted with an error widened by the engine's error bound
    // (EngineErrorWeightFactor, decided from the file before the run: WeighValuesByTheirFile).
    int WidenedValues = 0;
    // What the outcome says of them, gate by gate (WidenedErrorText); empty when there are none.
    std::string WidenedNote;
    // The values that bound left out (EngineLeftOutText); empty when there are none.
    std::string EngineLeftOutNote;
    // Per sounding and gate of a time-domain line: the factor the weight of each value the run
    // fitted took for the engine's error bound (1: its file's weight; WeighValuesByTheirFile),
    // NoValue where the run fitted none.
    std::vector<arofdoubleM> WeightFactors;
    // The fitted values the engine cannot give to 1 % on the section found, by the layered columns
    // under the soundings (ValuesBeyondTheEngine), and what the outcome says of them
    // (BeyondTheSectionText); empty when there are none.
    WidenedGateList BeyondTheSection;
    std::string SectionNote;
};

// A note of a run's outcome as a sentence: ending with a full stop.
std::string NoteSentence(const std::string &note);

// The user boundaries a Born run weakens its smoothing links across: all of them while
// boundary mode is on, none otherwise (a pseudo-2D run reads them always).
BoundaryList BornRunBoundaries(bool boundaryMode, const BoundaryList &boundaries);
// The Born run's boundary constraint (InversionRunHooks::BornBoundaryConstraints) over the
// section's mesh; nothing to do without a boundary of two points.
std::function<void(born::BornEngine &)> BornBoundaryConstraintsOf(const ModelSection &section,
                                                                  BoundaryList boundaries);

// Width of the mesh cells the Born soundings are snapped to: the median width of the mesh
// columns (0 without columns).
double MeshCellWidth(const arofdoubleM &nodesX);

// A Born run. iterations receives the kept iterations' models and misfits.
InversionRunResult RunBornOnSection(LineState &line, ModelSection &section, InversionSettings &settings,
                                    const InversionRunHooks &hooks,
                                    std::vector<born::BornEngine::IterRec> *iterations = nullptr);

// A pseudo-2D run with the given engine object (its station set-up is reused between runs).
InversionRunResult RunPseudo2DOnSection(LineState &line, ModelSection &section, InversionSettings &settings,
                                        Pseudo2DInversion &engine, const InversionRunHooks &hooks);

// The pseudo-2D stations' computed data into the soundings' calculated data (line units:
// phases in radians, time-domain values as in the data).
void CopyPseudo2DCalculated(const Pseudo2DInversion &engine, LineState &line);

// The automatic mesh with settings as the mesh constructor's "Apply" builds it: nodes, layer
// depths, relief, and a new model of StartResistivity in section. False (why set) when the
// line cannot have one.
bool ApplyAutomaticMesh(LineState &line, const MeshConstructorSettings &settings, ModelSection &section,
                        std::string *why = nullptr);

// The layered model under a position: the column of section that holds it (the left one on a
// node), neighbouring cells of equal value merged, as "RHO1:THICK1,...,RHON".
std::string LayeredColumnText(const ModelSection &section, double position);
// The same as resistivities and thicknesses (none for a section without a model).
LayeredGround LayeredColumn(const ModelSection &section, double position);

} // namespace qelt

/*
 * Runs either inversion engine over a line and its model section and turns the outcome into an
 * InversionRunResult. Both run functions first ask InversionRunRefusal, then wire the caller's
 * hooks into the engine and run it. They then copy the engine's stop reason, misfits and left-out
 * counts into the result and append each note to the status text through an OutcomeProgress
 * wrapper. The section is the model of record: the run writes its model into section.Values[0] and
 * clears line.ModelValues, so no stale copy is read back over it. A failed Born run restores the
 * line, settings and section from copies taken before it started.
 */
#include "linefiles/InversionRun.h"

#include "core/FiniteData.h"
#include "inversion/UserBoundaries.h"
#include "linefiles/SectionRefresh.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>

namespace qelt
{

namespace
{

// True only when the section's node arrays have the line's node counts and its values form a full
// grid of one cell per mesh interval: 5 X nodes and 4 Z nodes need 4 columns of 3 rows each.
bool sectionFitsMesh(const LineState &line, const ModelSection &section)
{
    if (!section.HasModel())
        return false;
    const ararofdoubleM &v = section.Values[0];
    return section.XNodes.size() == line.NodesX.size() && section.ZNodes.size() == line.NodesZ.size() &&
           v.size() + 1 == line.NodesX.size() &&
           std::all_of(v.begin(), v.end(),
                       [&line](const arofdoubleM &c) { return c.size() + 1 == line.NodesZ.size(); });
}

// "%.10g" keeps ten significant digits and drops trailing zeros, so 100 reads "100" and 1/3 reads
// "0.3333333333".
std::string numberText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Frequency-domain Born responses in Re/im mode hold real and imaginary parts: the chart shows
// amplitudes and phases.
void bornCalculatedToAmplitudePhase(LineState &line, const InversionSettings &settings)
{
    // Time-domain data, and frequency data already held as amplitudes and phases, are left as they
    // are.
    if (line.TimeDomain || settings.ReImMode == ReImMode::AmplitudePhase)
        return;
    for (rxtx &s : line.Soundings) {
        // Both parts are walked only up to the shorter array, so a value without its partner is
        // never read.
        const std::size_t n = std::min(s.Calculated[0].size(), s.Calculated[1].size());
        for (std::size_t j = 0; j < n; ++j) {
            const double re = s.Calculated[0][j], im = s.Calculated[1][j];
            // Example: re 3 and im 4 become amplitude 5 and phase atan(4/3), about 0.927. A zero
            // real part gives phase 0 instead of dividing by zero. Because the phase comes from
            // atan of the ratio, it lies between -π/2 and π/2.
            s.Calculated[0][j] = std::hypot(re, im);
            s.Calculated[1][j] = re != 0.0 ? PortableAtan(im / re) : 0.0;
        }
    }
}

// Passes a run's reports on and keeps its last status text, the outcome, to which the run's
// note on the mesh is added.
class OutcomeProgress final : public Progress
{
  public:
    // to may be null. Each forwarding call checks it, so the wrapper then only records the last
    // text.
    explicit OutcomeProgress(Progress *to) : to_(to) {}
    void SetGauge(int percent) override
    {
        if (to_)
            to_->SetGauge(percent);
    }
    void SetStatusText(const std::string &text) override
    {
        // The text is kept before it is forwarded, so AddNote can extend the latest status.
        // AddNote itself goes through here, so notes added one after another accumulate in last_.
        last_ = text;
        if (to_)
            to_->SetStatusText(text);
    }
    void Breathe() override
    {
        if (to_)
            to_->Breathe();
    }
    // With no target nothing can ask for a stop, so this is false.
    bool StopRequested() const override { return to_ && to_->StopRequested(); }
    // The note as a sentence after the text (after a full stop, a blank alone), ending with one.
    void AddNote(const std::string &note)
    {
        if (note.empty())
            return;
        const std::string sentence = NoteSentence(note);
        // Example: last text "Iteration 5 done" and note "mesh is shallow" give "Iteration 5 done.
        // mesh is shallow." A last text that already ends in "." only gets a blank before the
        // note.
        if (last_.empty())
            SetStatusText(sentence);
        else
            SetStatusText(last_ + (last_.back() == '.' ? " " : ". ") + sentence);
    }

  private:
    Progress *to_;
    std::string last_;
};

// The column of a section with a model that holds a position: the left one on a node, the nearest
// end outside the mesh.
std::size_t columnUnder(const ModelSection &section, double position)
{
    const arofdoubleM &xn = section.XNodes;
    // The default is the last column, used for a position right of the last node. This needs at
    // least two nodes, which LayeredColumn checks before calling.
    std::size_t column = xn.size() - 2;
    if (position <= xn.front())
        column = 0;
    // The first matching interval wins, so a position on an inner node belongs to the column on
    // its left. With nodes 0, 10, 20, position 10 gives column 0 and position 25 gives column 1.
    for (std::size_t c = 0; c + 1 < xn.size(); ++c)
        if (xn[c] <= position && position <= xn[c + 1]) {
            column = c;
            break;
        }
    return column;
}

// The thicknesses of a section's rows above the last.
arofdoubleM thicknessesOf(const ModelSection &section)
{
    arofdoubleM h;
    // The loop stops two short of the node count, so the bottom row, the half-space, gets no
    // thickness: Z nodes 0, 5, 15, 30 give 5 and 10.
    for (std::size_t k = 0; k + 2 < section.ZNodes.size(); ++k)
        h.push_back(std::fabs(section.ZNodes[k + 1] - section.ZNodes[k]));
    return h;
}

// The note on a mesh that ends above what the line's latest gates see.
std::string meshDepthNote(const LineState &line, const ModelSection &section)
{
    // A section with no Z nodes has no bottom depth to judge, so it gets no note.
    return section.ZNodes.empty() ? std::string() : ShallowMeshNote(line, section.ZNodes.back());
}

// The fitted values (result.WeightFactors) that the engine cannot give to 1 % on the section found,
// by the layered columns under the soundings, and the note that names them. stations: where the
// run's last forward pass computed a sounding's column as it stands in the section (the pseudo-2D
// stations of its kept model), its station, which the check reads instead of computing it again.
void noteValuesBeyondTheSection(const LineState &line, const ModelSection &section,
                                InversionRunResult &result, const em1d::arStationData *stations = nullptr)
{
    // Only time-domain runs that recorded weight factors are checked. Otherwise BeyondTheSection
    // and SectionNote keep whatever they held.
    if (!line.TimeDomain || result.WeightFactors.empty())
        return;
    BoundLine bounds = BoundLineOf(line, line.TimeGates);
    std::vector<LayeredGround> grounds(line.Soundings.size());
    // Row thicknesses are only needed to compare against stations, so without stations none are
    // built.
    const arofdoubleM thicknesses = stations ? thicknessesOf(section) : arofdoubleM();
    for (std::size_t i = 0; i < line.Soundings.size() && i < result.WeightFactors.size(); ++i) {
        const rxtx &s = line.Soundings[i];
        bool fitted = false;
        // Each gate the run fitted (its factor is not NoValue) that also has an observed value is
        // copied into the bounds. Only fitted values are judged against the engine.
        for (std::size_t g = 0; g < line.TimeGates.size() && g < result.WeightFactors[i].size(); ++g)
            if (result.WeightFactors[i][g] != NoValue && g < s.Observed[0].size()) {
                bounds.Soundings[i].Values[g] = s.Observed[0][g];
                fitted = true;
            }
        // A sounding with nothing fitted keeps a default ground and is not looked up in the
        // section.
        if (!fitted)
            continue;
        grounds[i] = LayeredColumn(section, s.Position);
        if (stations && i < stations->size()) {
            const em1d::StationData &st = (*stations)[i];
            const std::size_t column = columnUnder(section, s.Position);
            // A station's forward result is reused only when its layer values equal the section
            // column under the sounding and its thicknesses equal the section's rows. Otherwise
            // the ground carries only the merged column.
            if (column < section.Values[0].size() && section.Values[0][column] == st.LayerValues[0] &&
                st.Thicknesses == thicknesses)
                grounds[i].Computed = &st;
        }
    }
    result.BeyondTheSection = ValuesBeyondTheEngine(bounds, grounds);
    result.SectionNote = BeyondTheSectionText(result.BeyondTheSection);
}

} // namespace

std::string NoteSentence(const std::string &note)
{
    // An empty note stays empty, so callers can hand it to AddNote, which drops it.
    return note.empty() || note.back() == '.' ? note : note + ".";
}

double MeshCellWidth(const arofdoubleM &nodesX)
{
    if (nodesX.size() < 2)
        return 0.0;
    // The median of the column widths: nth_element puts the middle width in place with no larger
    // widths before it. For an even count, the lower middle is therefore the largest width before
    // mid.
    arofdoubleM widths(nodesX.size() - 1);
    for (size_t i = 0; i + 1 < nodesX.size(); ++i)
        widths[i] = nodesX[i + 1] - nodesX[i];
    const size_t mid = widths.size() / 2;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(mid), widths.end());
    if (widths.size() % 2 == 1)
        return widths[mid];
    const double upper = widths[mid];
    // Example: nodes 0, 10, 30, 35, 50 give widths 10, 20, 5, 15. mid is 2, so the upper middle is
    // 15 and the lower is 10, and the result is 12.5. Three widths 10, 20, 5 give 10.
    return (*std::max_element(widths.begin(), widths.begin() + std::ptrdiff_t(mid)) + upper) / 2;
}

std::string InversionRunRefusal(const LineState &line, const ModelSection &section,
                                const InversionSettings &settings)
{
    // The checks run in order, so the message names the first problem found: no data, non-finite
    // data, nothing to invert, no mesh, a mismatched section, then the limits.
    if (line.Soundings.empty() || line.ActiveChannels.empty())
        return "No data to invert";
    if (std::string why = NonFiniteDataReason(line.Soundings); !why.empty())
        return why;
    if (std::string why = NothingToInvertReason(line); !why.empty())
        return why;
    if (line.NodesX.size() < 2 || line.NodesZ.size() < 2)
        return "This line has no mesh of its own yet: build one with Options > Mesh constructor (Apply) "
               "before inverting";
    if (!sectionFitsMesh(line, section))
        return "The model section does not match the line's mesh: apply the mesh constructor again";
    // The maximum must exceed both the minimum and 0.001. The negated form also refuses a NaN
    // limit, since every comparison with NaN is false. For example, min 0 with max 0.0005 is
    // refused.
    if (!(settings.InversionParamMax > std::max(0.001, settings.InversionParamMin)))
        return "The resistivity limits are not usable";
    return {};
}

BoundaryList BornRunBoundaries(bool boundaryMode, const BoundaryList &boundaries)
{
    return boundaryMode ? boundaries : BoundaryList{};
}

std::function<void(born::BornEngine &)> BornBoundaryConstraintsOf(const ModelSection &section,
                                                                  BoundaryList boundaries)
{
    // section is captured by reference, so the returned function must not be called after that
    // section is gone. The boundaries are moved into the closure and live as long as it does.
    return [&section, boundaries = std::move(boundaries)](born::BornEngine &e) {
        // Node depths are read from the section each time the function is called, and the
        // constraints are written into the engine's smoothing links.
        BuildBoundaryConstraints(
            e.Line.NodesX, e.RowCount(), [&section](int c, int r) { return section.NodeDepth(c, r); },
            boundaries, e.BornSmoothingLinks);
    };
}

InversionRunResult RunBornOnSection(LineState &line, ModelSection &section, InversionSettings &settings,
                                    const InversionRunHooks &hooks,
                                    std::vector<born::BornEngine::IterRec> *iterations)
{
    InversionRunResult result;
    result.Message = InversionRunRefusal(line, section, settings);
    if (!result.Message.empty()) {
        result.Refused = true;
        return result;
    }
    // A failure part way leaves the line, the settings and the section as they were.
    const LineState lineBefore = line;
    const InversionSettings settingsBefore = settings;
    const ararofdoubleM valuesBefore = section.Values[0];

    born::BornEngine engine(line, settings, hooks.Pool);
    OutcomeProgress outcome(hooks.Report);
    // With no Report the engine gets no progress object at all, not a wrapper that forwards
    // nowhere.
    engine.JobProgress = hooks.Report ? &outcome : nullptr;
    engine.CellWidth = MeshCellWidth(line.NodesX);
    // A negative count from the hooks is clamped to 0.
    engine.ExtraCells = std::max(0, hooks.ExtraCells);
    engine.RefreshModelSection = [&line, &section, &hooks] {
        // The engine works on the line's model array; the section shows it.
        if (line.ModelValues.size() == section.Values[0].size())
            section.Values[0] = line.ModelValues;
        if (hooks.Redraw)
            hooks.Redraw();
    };
    engine.AutoColorRange = hooks.AutoColorRange;
    engine.SectionValues = [&section] { return section.Values[0]; };
    engine.ApplyBoundaryConstraints = hooks.BornBoundaryConstraints;
    engine.ChannelCurveShown = hooks.ShownCurves;
    // The caller's hook must see amplitudes and phases, but the engine goes on from its own real
    // and imaginary parts. The values are therefore converted for the call and put back
    // afterwards.
    engine.IterationDone = [&line, &settings, &hooks, &engine](int k, double misfit, double seconds) {
        if (!hooks.IterationDone)
            return;
        const double logMisfit = engine.Iterations.empty() ? NoValue : engine.Iterations.back().LogMisfit;
        // The engine reads its own form of the calculated data on: the caller sees amplitudes
        // and phases only while it is called.
        std::vector<std::array<arofdoubleM, 2>> own;
        // Only in real-imaginary mode are the engine's values saved, because only then does the
        // conversion below change them.
        if (!line.TimeDomain && settings.ReImMode == ReImMode::RealImaginary)
            for (const rxtx &s : line.Soundings)
                own.push_back(s.Calculated);
        bornCalculatedToAmplitudePhase(line, settings);
        hooks.IterationDone({k, misfit, seconds, born::BornMisfitScale(engine), logMisfit});
        // Restoring after the hook returns hands the engine back the form it computed. The index
        // bound keeps this from overrunning if the hook changed the sounding count.
        for (std::size_t i = 0; i < own.size() && i < line.Soundings.size(); ++i)
            line.Soundings[i].Calculated = std::move(own[i]);
    };
    // Any exception, standard or not, marks the run as failed with its text. It does not leave
    // this function.
    try {
        born::RunBornInversion(engine);
    } catch (const std::exception &e) {
        result.Failed = true;
        result.Message = e.what();
    } catch (...) {
        result.Failed = true;
        result.Message = "unknown error";
    }
    // A run whose misfit is not a number fitted nothing: it failed, and is undone.
    if (!result.Failed && !std::isfinite(engine.FinalMisfit)) {
        result.Failed = true;
        result.Message = NoMisfitText;
    }
    if (result.Failed) {
        // The rollback restores the line, settings and section values together, then redraws, so
        // the window shows the model as it was before the run.
        line = lineBefore;
        // A copy of the model left in the line by an earlier save is stale: the section holds
        // the model as the run found it, and a redraw must not read the copy back over it.
        line.ModelValues.clear();
        settings = settingsBefore;
        section.Values[0] = valuesBefore;
        if (hooks.Redraw)
            hooks.Redraw();
        return result;
    }
    // The final calculated data stay as amplitudes and phases for the caller; unlike the
    // per-iteration hook, nothing is put back.
    bornCalculatedToAmplitudePhase(line, settings);
    // The section holds the result; no copy stays behind to be read back later.
    line.ModelValues.clear();
    result.StopReason = engine.StopReason;
    result.LimitNote = engine.LimitNote;
    result.KeptIteration = engine.KeptIteration;
    result.Misfit = engine.FinalMisfit;
    result.LayeredMisfit = engine.FinalLayeredMisfit;
    result.LogMisfit = engine.FinalLogMisfit;
    result.LayeredLogMisfit = engine.FinalLayeredLogMisfit;
    result.LeftOut = engine.LeftOutValues;
    result.Scale = born::BornMisfitScale(engine);
    result.CellWidth = engine.CellWidth;
    result.MeshNote = meshDepthNote(line, section);
    // Notes are appended in a fixed order: mesh depth, uncomputed gates, widened errors, engine
    // left-outs, then the section check. Each is a sentence after the engine's last status text.
    outcome.AddNote(result.MeshNote);
    result.WidenedValues = engine.WidenedValues;
    result.UncomputedNote = UncomputedGateText(UncomputedGateValues(line));
    outcome.AddNote(result.UncomputedNote);
    result.WidenedNote = WidenedErrorText(engine.WidenedGates);
    outcome.AddNote(result.WidenedNote);
    result.EngineLeftOutNote = EngineLeftOutText(engine.EngineLeftOutValues);
    outcome.AddNote(result.EngineLeftOutNote);
    if (line.TimeDomain) {
        // Each gate starts at NoValue and gets the engine's factor only where the sounding's data
        // index is 0 or more. Gates the run never used stay NoValue.
        result.WeightFactors.assign(line.Soundings.size(), arofdoubleM(line.TimeGates.size(), NoValue));
        for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
            const arofintM &index = line.Soundings[i].DataIndex[0];
            for (std::size_t g = 0; g < line.TimeGates.size() && g < index.size(); ++g)
                if (index[g] >= 0)
                    result.WeightFactors[i][g] = engine.GateWeightFactor(i, static_cast<int>(g));
        }
    }
    // No stations are passed, so the check reads only the merged layered columns.
    noteValuesBeyondTheSection(line, section, result);
    outcome.AddNote(result.SectionNote);
    // The move comes last, after every engine field has been read.
    if (iterations)
        *iterations = std::move(engine.Iterations);
    return result;
}

void CopyPseudo2DCalculated(const Pseudo2DInversion &engine, LineState &line)
{
    const em1d::arStationData &stations = engine.Engine.ActiveProfile.Stations;
    // Turns the frequency-domain phase from degrees into radians: 90 becomes about 1.5708.
    constexpr double degree = 3.14159265358979323846 / 180.0;
    for (std::size_t i = 0; i < line.Soundings.size() && i < stations.size(); ++i) {
        rxtx &s = line.Soundings[i];
        const em1d::StationData &st = stations[i];
        const std::size_t n = line.ActiveChannels.size();
        // Returns value j of the first series of channel c, or NoValue when that series is empty
        // or too short.
        auto at = [&st](int c, std::size_t j) {
            const ararofdoubleM &v = st.RawComputed[std::size_t(c)];
            return !v.empty() && j < v[0].size() ? v[0][j] : NoValue;
        };
        // Both arrays are reset to one NoValue per active channel, which clears stale values. In
        // the time domain, Calculated[1] stays all NoValue.
        s.Calculated[0].assign(n, NoValue);
        s.Calculated[1].assign(n, NoValue);
        for (std::size_t j = 0; j < n; ++j) {
            if (engine.TimeDomain) {
                // Every value the run fitted is drawn, a widened one too: the chart shows the
                // section's own response against each datum.
                const double v = at(1, j);
                // Channel 1 is scaled down by 1e6, e.g. 2.5e6 becomes 2.5, and a missing value
                // stays NoValue.
                s.Calculated[0][j] = v == NoValue ? NoValue : v / 1e6;
            } else {
                // In the frequency domain, channel 0 gives the amplitude and channel 1 the phase.
                s.Calculated[0][j] = at(0, j);
                const double p = at(1, j);
                s.Calculated[1][j] = p == NoValue ? NoValue : p * degree;
            }
        }
    }
}

// Only the geometry, channels and each sounding's observed data, weights and enabled flag are
// copied. Calculated data, nodes and model values are not.
Pseudo2DLine Pseudo2DLineOf(const LineState &line)
{
    Pseudo2DLine p;
    p.ActiveChannels = line.ActiveChannels;
    p.TimeDomain = line.TimeDomain;
    p.ArraySize = line.ArraySize;
    p.FixedLoopSideY = line.FixedLoopSideY;
    p.FixedLoopOffset = line.FixedLoopOffset;
    p.SensorHeight = line.SensorHeight;
    p.PulseTime = line.PulseTime;
    p.RampTime = line.RampTime;
    p.BFieldData = line.BFieldData;
    p.Soundings.reserve(line.Soundings.size());
    for (const rxtx &s : line.Soundings) {
        Pseudo2DSounding q;
        q.Position = s.Position;
        q.SurveyType = s.SurveyType;
        q.Observed = s.Observed;
        q.Weights = s.Weights;
        q.Enabled = s.Enabled;
        p.Soundings.push_back(std::move(q));
    }
    return p;
}

InversionRunResult RunPseudo2DOnSection(LineState &line, ModelSection &section, InversionSettings &settings,
                                        Pseudo2DInversion &engine, const InversionRunHooks &hooks)
{
    InversionRunResult result;
    result.Message = InversionRunRefusal(line, section, settings);
    if (!result.Message.empty()) {
        result.Refused = true;
        return result;
    }
    // This second check is the pseudo-2D engine's own; it follows the common refusal.
    if (line.Soundings.size() < 2) {
        result.Refused = true;
        result.Message = "The pseudo-2D inversion needs at least two soundings";
        return result;
    }
    // Unlike in the Born run, the wrapper is always passed. With a null Report it forwards
    // nothing.
    OutcomeProgress progress(hooks.Report);
    Pseudo2DLine p = Pseudo2DLineOf(line);
    p.ShownCurves.assign(hooks.ShownCurves.begin(), hooks.ShownCurves.end());
    p.Boundaries = hooks.Boundaries;
    engine.ThreadCount = hooks.Threads;
    // The soundings' calculated data are filled before the caller's hook runs, so the hook sees
    // the response of the iteration's model.
    engine.IterationDone = [&engine, &line, &hooks](int k, double misfit, double seconds) {
        CopyPseudo2DCalculated(engine, line);
        if (hooks.IterationDone)
            hooks.IterationDone({k, misfit, seconds, engine.RunMisfitScale(), engine.RunLogMisfit()});
    };
    const bool ok = engine.RunPseudo2DInversion(p, section, settings, progress, hooks.Redraw);
    // The engine object outlives this call, and the callback holds references to line and hooks.
    // It is cleared before either return path.
    engine.IterationDone = nullptr;
    if (!ok) {
        result.Failed = true;
        // A failure passes on only the engine's error text; no snapshot is restored here.
        result.Message = engine.LastError;
        return result;
    }
    CopyPseudo2DCalculated(engine, line);
    // The section holds the result; no copy stays behind to be read back later.
    line.ModelValues.clear();
    result.StopReason = engine.StopReason;
    result.LimitNote = engine.LimitNote;
    result.KeptIteration = engine.KeptIteration;
    result.Misfit = engine.FinalMisfit;
    result.LogMisfit = engine.FinalLogMisfit;
    result.LeftOut = engine.LeftOutValues;
    result.Scale = engine.RunMisfitScale();
    result.MeshNote = meshDepthNote(line, section);
    progress.AddNote(result.MeshNote);
    result.WidenedValues = engine.WidenedValues;
    result.UncomputedNote = UncomputedGateText(UncomputedGateValues(line));
    progress.AddNote(result.UncomputedNote);
    result.WidenedNote = WidenedErrorText(engine.WidenedGates);
    progress.AddNote(result.WidenedNote);
    result.EngineLeftOutNote = EngineLeftOutText(engine.EngineLeftOutValues);
    progress.AddNote(result.EngineLeftOutNote);
    if (line.TimeDomain) {
        result.WeightFactors.assign(line.Soundings.size(), arofdoubleM(line.TimeGates.size(), NoValue));
        // Weight factors come from the engine's data records. A record whose station or gate index
        // falls outside the line's arrays is skipped.
        for (const DataPointRecord &d : engine.Pseudo2DData) {
            const auto i = static_cast<std::size_t>(d.Station), g = static_cast<std::size_t>(d.TimeIndex);
            if (i < result.WeightFactors.size() && g < result.WeightFactors[i].size())
                result.WeightFactors[i][g] = d.BoundFactor;
        }
    }
    // Passing the stations lets the check reuse their forward results wherever they still match
    // the section.
    noteValuesBeyondTheSection(line, section, result, &engine.Engine.ActiveProfile.Stations);
    progress.AddNote(result.SectionNote);
    return result;
}

bool ApplyAutomaticMesh(LineState &line, const MeshConstructorSettings &settings, ModelSection &section,
                        std::string *why)
{
    arofdoubleM X, S;
    // On failure, why carries BuildAutoMesh's reason and nothing on the line has been changed yet.
    if (!BuildAutoMesh(line, settings.ExtraCells, X, S, settings.StepFactor(), why))
        return false;
    line.ReliefValues.clear();
    // The relief is rebuilt from scratch as one complex pair per node: its position and the
    // matching S value.
    for (std::size_t i = 0; i < X.size(); ++i)
        line.ReliefValues.push_back(complex{X[i], S[i]});
    line.NodesX = X;
    line.NodesZ = BuildLayerDepths(settings.FirstThickness, settings.IncrementalFactor, settings.LayerCount);
    // A new mesh gets a new model: no earlier model copy is read back into it.
    line.ModelValues.clear();
    RefreshModelSection(line, settings.StartResistivity, section, false, nullptr);
    return true;
}

LayeredGround LayeredColumn(const ModelSection &section, double position)
{
    LayeredGround ground;
    // This also guarantees the two nodes that columnUnder needs.
    if (!section.HasModel() || section.XNodes.size() < 2 || section.ZNodes.size() < 2)
        return ground;
    // at() throws when the column is outside the values.
    const arofdoubleM &values = section.Values[0].at(columnUnder(section, position));
    const arofdoubleM &zn = section.ZNodes;
    double thickness = 0.0;
    // Rows of equal value merge. Example: values 100, 100, 50, 50, 10 on Z nodes 0, 5, 10, 20, 30,
    // 40 give 100 of thickness 10, 50 of thickness 20, and 10 as the half-space. When the last row
    // equals the one above, those rows merge into the half-space and their thickness is dropped.
    for (std::size_t r = 0; r < values.size(); ++r) {
        const bool last = r + 1 == values.size();
        if (!last)
            thickness += std::fabs(zn[r + 1] - zn[r]);
        if (last) {
            ground.Resistivities.push_back(values[r]);
        } else if (values[r + 1] != values[r]) {
            ground.Resistivities.push_back(values[r]);
            ground.Thicknesses.push_back(thickness);
            thickness = 0.0;
        }
    }
    return ground;
}

std::string LayeredColumnText(const ModelSection &section, double position)
{
    const LayeredGround ground = LayeredColumn(section, position);
    std::string text;
    for (std::size_t r = 0; r < ground.Resistivities.size(); ++r)
        text += numberText(ground.Resistivities[r]) +
                (r < ground.Thicknesses.size() ? ":" + numberText(ground.Thicknesses[r]) + "," : "");
    return text;
}

} // namespace qelt

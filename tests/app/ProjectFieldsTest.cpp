// Every number a project holds against hostile values (NaN, infinities, ±1e308, 2e9, -1, 0, 1/2, a
// denormal), opened as File > Open opens a project (the project commands on a document): a value
// the program could never write is refused with a reason that names the field, and the open line
// stays as it was; a setting outside what its control allows takes its default with a note; the
// borehole limits and medians, which opening rebuilds, never come from the file; every other
// value opens as it is.
#include "app/ProjectCommands.h"
#include "common/FakePrompts.h"
#include "common/ProjectDoubles.h"
#include "geology/PolygonModel.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/LineLimits.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/ProjectFile.h"
#include "modelsection/ModelSectionView.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

// Every pane call does nothing here; these tests check only the document, the reason text and the
// prompts.
struct FieldTestPanes : ProjectPanes {
    void ReleaseLine() override {}
    void ClearLineViews() override {}
    void ShowMeshSettings() override {}
    void ShowKeptDrawings(const QString &) override {}
    void StoreDrawings(ProjectKept &) const override {}
    void ProjectSaved(const QString &) override {}
    void ExportByFilter(const QString &, int) override {}
};

struct FieldTestHost : ModelSectionHost {
    void RefreshModelSection(bool) override {}
    void ShowSectionPane() override {}
};

// A small time-domain line with every section of the file filled, each with values the program
// writes.
ProjectData EveryFieldProject()
{
    ProjectData p;
    p.Mesh.XNodeArray = {0, 100, 200};
    p.Mesh.ZNodeArray = {0, 10, 30};
    p.Mesh.SurfaceElevations = {0, 1, 2};
    LineState &l = p.Line;
    l.TimeDomain = true;
    l.ArraySize = 50;
    l.StationSpacing = 20;
    l.PulseTime = 0.01;
    // A ramp of 0 lets any pulse length in the table's range open, so the pulse length field has
    // no note case.
    l.RampTime = 0; // every pulse length opens with it
    l.TimeGates = {1e-5, 2e-5, 4e-5};
    l.AngularFrequencies = {6.25, 62.5};
    // Relinking after the gates and frequencies are set makes ActiveChannels match TimeGates. For
    // that reason the gate and channel fields below open only the value 2e-5, the second gate,
    // which both already hold.
    l.RelinkActiveChannels();
    l.SensorHeight = 1;
    l.FixedLoopSideY = 30;
    l.FixedLoopOffset = -20;
    l.NodesX = {0, 100, 200};
    l.NodesZ = {0, 10, 30};
    // Three x nodes and three z nodes bound two by two cells, all 100.
    l.ModelValues = {{100, 100}, {100, 100}};
    l.ReliefValues = {{0, 0}, {100, 1}, {200, 2}};
    // Two soundings, at positions 50 and 150, so they ascend as the position field requires.
    for (int k = 0; k < 2; ++k) {
        rxtx s;
        s.Position = 50.0 + 100.0 * k;
        s.TxX = s.RxX = s.ColumnX = s.LoopRxX = s.Position;
        // Comma expressions; each of the three assignments runs in turn.
        s.TxY = -25, s.RxY = 25, s.LoopRxY = 5;
        s.PosExtra = 1;
        s.SurveyType = SurveyType::CentralLoop;
        s.Column = k;
        // Each of the two rows has three switches, observed values and weights, as many as there
        // are time gates.
        for (int c = 0; c < 2; ++c) {
            s.Enabled[c] = {true, true, true};
            s.Observed[c] = {1e-6, 5e-7, 2e-7};
            s.Weights[c] = {1, 1, 1};
        }
        l.Soundings.push_back(s);
    }
    p.Kept.CellWidth = 100;
    p.Kept.StrikeNodes = {-50, 0, 50};
    p.Kept.MeshExtra = 3;
    p.ColorMin = 1;
    p.ColorMax = 1000;
    // Buffer 1 is named "stored"; the reasons for its fields quote that name. It has its own two
    // by two model and node arrays.
    p.Buffers[1] = {"stored", {{50, 60}, {70, 80}}, {0, 100, 200}, {0, 10, 30}, {0, 1, 2}};
    PolygonModel &m = p.Kept.Polygons;
    m.Box = {0, 200, 0, 30};
    // The seven numbers of each polygon node are the X, Z, Fixed, Index, Kind, Extra1 and Extra2
    // fields set in the table below; node 2 has index 1 and kind 5.
    m.Nodes = {{0, 0, true, 0, 1, 0, 0}, {200, 0, false, 1, 5, 0, 0}, {100, 30, false, 2, 3, 0, 0}};
    // One body with one part, made of the three nodes 0, 1 and 2.
    m.Bodies = {{{{{0, 1, 2}, geology::PropsToText(geology::BuiltInPolyProps())}}}};
    m.Lines = {{{{0, 5}, {200, 15}}, {1, 2}, "fault", ""}};
    // The trace's line range, 50 to 150, is what the two last plan trace fields test against.
    p.Kept.LineTrace = {{500000, 6000000}, {500200, 6000000}};
    p.Kept.LineTraceStart = 50;
    p.Kept.LineTraceEnd = 150;
    p.MaxTopography = 2;
    p.DepthShift = -2;
    p.DepthAxisOffset = 0;
    geology::carotagedata b;
    b.Title = "BH1";
    b.Kind = 2;
    b.Position = 120;
    b.ColumnLeft = 1;
    b.ColumnRight = 100;
    b.WidthPercent = 2;
    b.Points = {{0, 10}, {5, 20}, {12, 30}};
    b.LayerPatterns = {1, 2, 3};
    b.LayerColors = {255, 65280, 16711680};
    b.LayerTexts = {"sand", "clay", "rock"};
    b.LayerThicknesses = {5, 7};
    b.LayerBottoms = {5, 12, 20};
    b.Angle = 10;
    b.DataIndex = 1;
    b.CurveColor = 255;
    p.Boreholes = {b};
    // PrepareLogCurves fills the borehole's ValueMin, ValueMax and Median from its points. For the
    // points 10, 20 and 30 these are 10, 30 and 20, the fallbacks of the three Rebuilt fields.
    geology::PrepareLogCurves(p.Boreholes);
    p.Kept.UserBoundaries = {{{0, 5}, {100, 8}, {200, 6}}};
    p.Kept.Background = {true, "/pictures/back.png", false, {0, 0, 200, 30}};
    p.Kept.Elements = {{1, "", {{10, 10}, {50, 12}}, "a line"}};
    return p;
}

// For each field and hostile value, the test opens the file and checks the result code, the
// reason, the notes and the value that is kept, by the outcome chosen here.
enum class Outcome {
    Opened,   // opens with the file's value, without a word
    Refused,  // refused, naming the field; the open line stays
    Noted,    // opens with the field's default, and a note names the field
    Rebuilt,  // opens with the value opening computes, without a word
    Defaulted // opens with the field's default, without a word (a value older files hold)
};

// Expected refuses a switch other than 0 or 1, and an integer that is not whole or does not fit 32
// bits, before a field's own rule is asked.
enum class Type { Real, Integer, Switch };

// set writes a value into a copy of the base project; FieldIndex uses it to find the field's one
// slot in the flat value list.
struct Field {
    const char *says; // what the reason or the note names ("a|b": either)
    Type type;
    std::function<void(ProjectData &, double)> set;
    // What becomes of a value that reads as the field's type.
    std::function<Outcome(double)> expect;
    double fallback = 0.0; // the default of a noted or defaulted field, or the rebuilt value
};

// Every rule below is written as "not within", so NaN, which fails every comparison, counts as
// bad. For example, Within(1e7) gives Refused for NaN.
Outcome Unless(bool bad, Outcome otherwise)
{
    return bad ? otherwise : Outcome::Opened;
}

// |v| must be at most limit. The infinities, ±1e308 and NaN are refused; -1, 0, 0.5 and the
// denormal open.
auto Within(double limit)
{
    return [limit](double v) { return Unless(!(std::fabs(v) <= limit), Outcome::Refused); };
}

// An inclusive range. Settings pass Noted as otherwise, so a value outside the range opens with
// the default and a note.
auto Between(double lo, double hi, Outcome otherwise = Outcome::Refused)
{
    return [=](double v) { return Unless(!(v >= lo && v <= hi), otherwise); };
}

auto Finite()
{
    return [](double v) { return Unless(!std::isfinite(v), Outcome::Refused); };
}

// Used for switches and some integers, where Expected has already refused any value that does not
// fit the type.
auto Any()
{
    return [](double) { return Outcome::Opened; };
}

// The default-built settings give the defaults that noted fields fall back to. pi2·1e9 is the
// frequency bound, so an angular frequency up to 2π·1e9 opens.
std::vector<Field> EveryField()
{
    const InversionSettings inv;
    const MeshConstructorSettings mesh;
    const double pi2 = 2.0 * 3.141592653589793;
    using P = ProjectData;
    const auto noted = Outcome::Noted;
    // Some bounds depend on neighbours in the base project. NodesX[1] opens only strictly between
    // 0 and 200, and NodesZ[1] strictly between 0 and 30, so the nodes still ascend. Where one
    // name appears twice, both slots give the same name in their reason.
    std::vector<Field> f = {
        // Mesh constructor.
        {"start resistivity", Type::Real, [](P &p, double v) { p.Mesh.StartResistivity = v; },
         Between(MinCellValue, MaxCellValue, noted), mesh.StartResistivity},
        {"mesh incremental factor", Type::Real, [](P &p, double v) { p.Mesh.IncrementalFactor = v; },
         Between(MinIncrementalFactor, MaxIncrementalFactor, noted), mesh.IncrementalFactor},
        {"mesh first thickness", Type::Real, [](P &p, double v) { p.Mesh.FirstThickness = v; },
         Between(MinFirstThickness, MaxFirstThickness, noted), mesh.FirstThickness},
        {"target depth", Type::Real, [](P &p, double v) { p.Mesh.TargetDepth = v; },
         Between(-1e6, 1e6, noted), mesh.TargetDepth},
        {"mesh layer count", Type::Integer, [](P &p, double v) { p.Mesh.LayerCount = std::int32_t(v); },
         Between(MinLayerCount, MaxLayerCount, noted), double(mesh.LayerCount)},
        {"mesh extra cells", Type::Integer, [](P &p, double v) { p.Mesh.ExtraCells = std::int32_t(v); },
         Between(MinExtraCells, MaxExtraCells, noted), double(mesh.ExtraCells)},
        {"x node", Type::Real, [](P &p, double v) { p.Mesh.XNodeArray[1] = v; }, Within(1e7)},
        {"z node", Type::Real, [](P &p, double v) { p.Mesh.ZNodeArray[1] = v; }, Within(1e6)},
        {"surface elevation", Type::Real, [](P &p, double v) { p.Mesh.SurfaceElevations[1] = v; },
         Within(1e5)},
        {"kept value", Type::Real, [](P &p, double v) { p.Kept.MeshExtra = v; }, Finite()},
        {"mesh step index", Type::Integer, [](P &p, double v) { p.Mesh.StepIndex = std::int32_t(v); },
         Between(0, 6, noted), double(mesh.StepIndex)},
        // Inversion settings and the line.
        {"smoothing factor", Type::Real, [](P &p, double v) { p.Inversion.SmoothingValue = v; },
         Between(MinSmoothingValue, MaxSmoothingValue, noted), inv.SmoothingValue},
        {"resolution index", Type::Integer,
         [](P &p, double v) { p.Inversion.ResolutionIndex = std::int32_t(v); }, Between(0, 4, noted),
         double(inv.ResolutionIndex)},
        {"smoothness ratio", Type::Real, [](P &p, double v) { p.Inversion.SmoothingRatio = v; },
         Between(MinSmoothingRatio, MaxSmoothingRatio, noted), inv.SmoothingRatio},
        {"model", Type::Real, [](P &p, double v) { p.Line.ModelValues[1][0] = v; },
         Between(MinCellValue, MaxCellValue)},
        {"cell width", Type::Real, [](P &p, double v) { p.Kept.CellWidth = v; }, Between(0, 2e7)},
        {"array size", Type::Real, [](P &p, double v) { p.Line.ArraySize = v; }, Between(0.01, 1e5)},
        {"station spacing", Type::Real, [](P &p, double v) { p.Line.StationSpacing = v; }, Between(0, 1e7)},
        {"mesh nodes", Type::Real, [](P &p, double v) { p.Line.NodesX[1] = v; },
         [](double v) { return Unless(!(v > 0 && v < 200), Outcome::Refused); }},
        {"mesh nodes", Type::Real, [](P &p, double v) { p.Line.NodesZ[1] = v; },
         [](double v) { return Unless(!(v > 0 && v < 30), Outcome::Refused); }},
        {"strike node", Type::Real, [](P &p, double v) { p.Kept.StrikeNodes[1] = v; }, Within(1e7)},
        {"B-field switch", Type::Switch, [](P &p, double v) { p.Line.BFieldData = v != 0; }, Any()},
        {"pulse length", Type::Real, [](P &p, double v) { p.Line.PulseTime = v; }, Between(0, 100)},
        // A ramp shorter than 1e-300 s loses the Born time transform's figures, one longer than the
        // pulse (0.01 s) has no pulse to end; earlier versions wrote both, and they open as no ramp.
        {"ramp", Type::Real, [](P &p, double v) { p.Line.RampTime = v; },
         [](double v) {
             // Outside 0 to 100 the ramp is refused: -1, 2e9, ±1e308, the infinities and NaN.
             if (!(v >= 0 && v <= 100))
                 return Outcome::Refused;
             // Inside that range, 0 opens and 1e-300 to 0.01 opens. The denormal is shorter than
             // 1e-300 and 0.5 is longer than the 0.01 s pulse, so both open as no ramp with a
             // note.
             return Unless(!(v == 0 || (v >= 1e-300 && v <= 0.01)), Outcome::Noted);
         }},
        {"gate time", Type::Real, [](P &p, double v) { p.Line.TimeGates[1] = v; },
         [](double v) { return Unless(v != 2e-5, Outcome::Refused); }}, // the channels in use no longer match
        {"channels in use", Type::Real, [](P &p, double v) { p.Line.ActiveChannels[1] = v; },
         [](double v) { return Unless(v != 2e-5, Outcome::Refused); }},
        {"frequency", Type::Real, [](P &p, double v) { p.Line.AngularFrequencies[1] = v; },
         [pi2](double v) { return Unless(!(v > 0 && v <= pi2 * 1e9), Outcome::Refused); }},
        {"half-strike switch", Type::Switch, [](P &p, double v) { p.Kept.HalfStrikeIntegration = v != 0; },
         Any()},
        // A frequency-domain line cannot hold central-loop soundings.
        {"time-domain switch|survey type", Type::Switch, [](P &p, double v) { p.Line.TimeDomain = v != 0; },
         [](double v) { return Unless(v != 1, Outcome::Refused); }},
        {"iterations number", Type::Integer,
         [](P &p, double v) { p.Inversion.IterationsNumber = std::int32_t(v); }, Between(1, 50, noted),
         double(inv.IterationsNumber)},
        {"Re/im mode", Type::Integer,
         [](P &p, double v) { p.Inversion.ReImMode = static_cast<qelt::ReImMode>(std::int32_t(v)); },
         Between(0, ReImModeNumber(qelt::ReImMode::RealImaginary), noted),
         double(ReImModeNumber(inv.ReImMode))},
        {"Re/im LinLog constant", Type::Real, [](P &p, double v) { p.Inversion.ReImLinLogConstant = v; },
         [](double v) { return Unless(!(std::isfinite(v) && v > 0), Outcome::Noted); },
         inv.ReImLinLogConstant},
        {"Born LinLog constant", Type::Real, [](P &p, double v) { p.Inversion.BornLinLogConstant = v; },
         [](double v) { return Unless(!(std::isfinite(v) && v >= 0), Outcome::Noted); },
         inv.BornLinLogConstant},
        // The line's largest observed value is 1 (in data-file units): a barrier from 1e-300 to
        // below 0.1, 0, or a negative number (automatic).
        {"LinLog barrier", Type::Real, [](P &p, double v) { p.Inversion.LinLogBarrier = v; },
         [](double v) {
             // -1 and 0 open as automatic. 0.5, ±1e308 written as 1e308, the infinities, NaN and
             // the denormal, which is below 1e-300, open with the default and a note.
             return Unless(!(std::isfinite(v) && (v <= 0 || (v >= 1e-300 && v < 0.1))), Outcome::Noted);
         },
         inv.LinLogBarrier},
        // Earlier versions wrote heights below the ground: they open as the array on the ground.
        {"sensor height", Type::Real, [](P &p, double v) { p.Line.SensorHeight = v; },
         [](double v) { return !(std::fabs(v) <= 1e5) ? Outcome::Refused : Unless(v < 0, Outcome::Noted); }},
        {"start model", Type::Integer,
         [](P &p, double v) {
             // The whole number is cast to the enum; the Between rule below limits it to the
             // enum's numbers from 0 to CurrentModel.
             p.Inversion.StartModelSource = static_cast<qelt::StartModelSource>(std::int32_t(v));
         },
         Between(0, StartModelSourceNumber(qelt::StartModelSource::CurrentModel), noted),
         double(StartModelSourceNumber(inv.StartModelSource))},
        {"model limits", Type::Real, [](P &p, double v) { p.Inversion.InversionParamMin = v; },
         [&inv](double v) {
             return Unless(!(v >= LowestParamMin && v <= HighestParamMin && v < inv.InversionParamMax),
                           Outcome::Noted);
         },
         inv.InversionParamMin},
        {"model limits", Type::Real, [](P &p, double v) { p.Inversion.InversionParamMax = v; },
         [&inv](double v) {
             return Unless(!(v >= LowestParamMax && v <= HighestParamMax && v > inv.InversionParamMin),
                           Outcome::Noted);
         },
         inv.InversionParamMax},
        {"host models number", Type::Integer,
         [](P &p, double v) { p.Inversion.HostModelsNumber = std::int32_t(v); }, Between(1, 5, noted),
         double(inv.HostModelsNumber)},
        {"plotted quantity", Type::Integer, [](P &p, double v) { p.PlottedQuantity = std::int32_t(v); },
         Between(0, 1, noted), 0},
        {"relief", Type::Real, [](P &p, double v) { p.Line.ReliefValues[1].re = v; }, Within(1e7)},
        {"relief", Type::Real, [](P &p, double v) { p.Line.ReliefValues[1].im = v; }, Within(1e5)},
        {"damping search switch", Type::Switch,
         [](P &p, double v) { p.Inversion.DampingOptimization = v != 0; }, Any()},
        {"fixed loop's side", Type::Real, [](P &p, double v) { p.Line.FixedLoopSideY = v; }, Within(1e5)},
        {"fixed loop's side", Type::Real, [](P &p, double v) { p.Line.FixedLoopOffset = v; }, Within(1e5)},
        {"visible-data switch", Type::Switch, [](P &p, double v) { p.Inversion.InvertVisible = v != 0; },
         Any()},
        {"phase switch", Type::Switch, [](P &p, double v) { p.Inversion.InvertPhases = v != 0; }, Any()},
        // The second sounding.
        {"Sounding 2: the transmitter x", Type::Real, [](P &p, double v) { p.Line.Soundings[1].TxX = v; },
         Within(1.01e7)},
        {"Sounding 2: the transmitter y", Type::Real, [](P &p, double v) { p.Line.Soundings[1].TxY = v; },
         Within(1.01e7)},
        {"Sounding 2: the receiver x", Type::Real, [](P &p, double v) { p.Line.Soundings[1].RxX = v; },
         Within(1.01e7)},
        {"Sounding 2: the receiver y", Type::Real, [](P &p, double v) { p.Line.Soundings[1].RxY = v; },
         Within(1.01e7)},
        // Not before the first sounding's 50 m: the soundings ascend by position.
        {"Sounding 2: the position", Type::Real, [](P &p, double v) { p.Line.Soundings[1].Position = v; },
         Between(50, 1e7)},
        {"Sounding 2: the column position", Type::Real,
         [](P &p, double v) { p.Line.Soundings[1].ColumnX = v; }, Within(1.01e7)},
        {"Sounding 2: the loop receiver x", Type::Real,
         [](P &p, double v) { p.Line.Soundings[1].LoopRxX = v; }, Within(1.01e7)},
        {"Sounding 2: the loop receiver y", Type::Real,
         [](P &p, double v) { p.Line.Soundings[1].LoopRxY = v; }, Within(1.01e7)},
        {"Sounding 2: the elevation", Type::Real, [](P &p, double v) { p.Line.Soundings[1].PosExtra = v; },
         Within(1e5)},
        {"Sounding 2: the Born switch", Type::Switch,
         [](P &p, double v) { p.Line.Soundings[1].BornActive = v != 0; }, Any()},
        {"Sounding 2: the survey type", Type::Integer,
         [](P &p, double v) { p.Line.Soundings[1].SurveyType = static_cast<SurveyType>(std::int32_t(v)); },
         [](double v) { return Unless(v != 5, Outcome::Refused); }},
        {"Sounding 2: the column", Type::Integer,
         [](P &p, double v) { p.Line.Soundings[1].Column = std::int32_t(v); }, Between(0, 2147483647)},
        {"Sounding 2: the channel switches", Type::Switch,
         [](P &p, double v) { p.Line.Soundings[1].Enabled[0][1] = v != 0; }, Any()},
        {"Sounding 2: the observed value", Type::Real,
         [](P &p, double v) { p.Line.Soundings[1].Observed[0][1] = v; }, Within(1e30)},
        {"Sounding 2: the observed value", Type::Real,
         [](P &p, double v) { p.Line.Soundings[1].Observed[1][1] = v; }, Within(1e30)},
        {"Sounding 2: the weight", Type::Real, [](P &p, double v) { p.Line.Soundings[1].Weights[0][1] = v; },
         Between(0, 1e30)},
        {"Sounding 2: the weight", Type::Real, [](P &p, double v) { p.Line.Soundings[1].Weights[1][1] = v; },
         Between(0, 1e30)},
        // Views and drawings.
        {"colour range", Type::Real, [](P &p, double v) { p.ColorMin = v; },
         [](double v) { return Unless(!(std::isfinite(v) && v <= 1000), Outcome::Refused); }},
        {"colour range", Type::Real, [](P &p, double v) { p.ColorMax = v; },
         [](double v) { return Unless(!(std::isfinite(v) && v >= 1), Outcome::Refused); }},
        {"box", Type::Real, [](P &p, double v) { p.Kept.Polygons.Box[1] = v; }, Within(1e7)},
        {"box", Type::Real, [](P &p, double v) { p.Kept.Polygons.Box[3] = v; }, Within(1e6)},
        {"node", Type::Integer,
         [](P &p, double v) { p.Kept.Polygons.Bodies[0].Parts[0].NodeIndices[1] = std::int32_t(v); },
         Between(0, 2)},
        {"node 2", Type::Real, [](P &p, double v) { p.Kept.Polygons.Nodes[1].X = v; }, Within(1e7)},
        {"node 2", Type::Real, [](P &p, double v) { p.Kept.Polygons.Nodes[1].Z = v; }, Within(1e6)},
        {"Polygon node 2: the fixed switch", Type::Switch,
         [](P &p, double v) { p.Kept.Polygons.Nodes[1].Fixed = v != 0; }, Any()},
        {"node 2", Type::Integer, [](P &p, double v) { p.Kept.Polygons.Nodes[1].Index = std::int32_t(v); },
         Between(0, 2, noted), 0},
        {"node 2", Type::Integer, [](P &p, double v) { p.Kept.Polygons.Nodes[1].Kind = std::int32_t(v); },
         Between(0, 6)},
        {"node 2", Type::Real, [](P &p, double v) { p.Kept.Polygons.Nodes[1].Extra1 = v; }, Finite()},
        {"node 2", Type::Real, [](P &p, double v) { p.Kept.Polygons.Nodes[1].Extra2 = v; }, Finite()},
        {"\"fault\"", Type::Real, [](P &p, double v) { p.Kept.Polygons.Lines[0].Points[1].im = v; },
         Within(1e6)},
        {"\"fault\"", Type::Real, [](P &p, double v) { p.Kept.Polygons.Lines[0].Values[1] = v; }, Finite()},
        {"\"stored\"", Type::Real, [](P &p, double v) { p.Buffers[1].Values[1][0] = v; },
         Between(MinCellValue, MaxCellValue)},
        {"\"stored\"", Type::Real, [](P &p, double v) { p.Buffers[1].NodesX[1] = v; },
         [](double v) { return Unless(!(v > 0 && v < 200), Outcome::Refused); }},
        {"\"stored\"", Type::Real, [](P &p, double v) { p.Buffers[1].SurfaceDepths[1] = v; }, Within(1e5)},
        {"\"stored\"", Type::Real, [](P &p, double v) { p.Buffers[1].NodesZ[1] = v; },
         [](double v) { return Unless(!(v > 0 && v < 30), Outcome::Refused); }},
        {"plan trace", Type::Real, [](P &p, double v) { p.Kept.LineTrace[1].re = v; }, Within(1e8)},
        {"UTM zone", Type::Integer, [](P &p, double v) { p.UtmZone = std::int32_t(v); },
         [](double v) {
             // Zero is the value older files hold and opens silently as DefaultUtmZone. -1 opens.
             // 2e9 passes the integer check, because it is whole and at most 2147483647, but is
             // outside ±60, so it is noted. 0.5 and 1e308 are refused by Expected first.
             return v == 0 ? Outcome::Defaulted : Unless(!(v >= -60 && v <= 60), Outcome::Noted);
         },
         double(DefaultUtmZone)},
        {"topography height", Type::Real, [](P &p, double v) { p.MaxTopography = v; }, Within(1e6)},
        {"depth shift", Type::Real, [](P &p, double v) { p.DepthShift = v; }, Within(1e6)},
        {"depth axis offset", Type::Real, [](P &p, double v) { p.DepthAxisOffset = v; }, Within(1e6)},
        // The borehole.
        {"kind", Type::Integer, [](P &p, double v) { p.Boreholes[0].Kind = std::int32_t(v); },
         Between(0, 3, noted), 0},
        {"Borehole 1: the logarithm switch", Type::Switch,
         [](P &p, double v) { p.Boreholes[0].LogValues = v != 0; }, Any()},
        {"position", Type::Real, [](P &p, double v) { p.Boreholes[0].Position = v; }, Within(1e7)},
        {"column values", Type::Real, [](P &p, double v) { p.Boreholes[0].ColumnLeft = v; }, Within(1e15)},
        {"column values", Type::Real, [](P &p, double v) { p.Boreholes[0].ColumnRight = v; }, Within(1e15)},
        {"width", Type::Real, [](P &p, double v) { p.Boreholes[0].WidthPercent = v; }, Between(0, 100)},
        {"depth", Type::Real, [](P &p, double v) { p.Boreholes[0].Points[1].re = v; }, Within(1e5)},
        {"point", Type::Real, [](P &p, double v) { p.Boreholes[0].Points[1].im = v; }, Finite()},
        {"layer pattern", Type::Integer,
         [](P &p, double v) { p.Boreholes[0].LayerPatterns[1] = std::int32_t(v); }, Between(0, 56, noted), 0},
        {"layer colours", Type::Integer,
         [](P &p, double v) { p.Boreholes[0].LayerColors[1] = std::int32_t(v); }, Any()},
        {"smallest value", Type::Real, [](P &p, double v) { p.Boreholes[0].ValueMin = v; },
         [](double) { return Outcome::Rebuilt; }, 10},
        {"largest value", Type::Real, [](P &p, double v) { p.Boreholes[0].ValueMax = v; },
         [](double) { return Outcome::Rebuilt; }, 30},
        {"norming", Type::Integer, [](P &p, double v) { p.Boreholes[0].Norming = std::int32_t(v); },
         Between(0, 2, noted), 0},
        {"data index", Type::Integer, [](P &p, double v) { p.Boreholes[0].DataIndex = std::int32_t(v); },
         Any()},
        {"curve colour", Type::Integer, [](P &p, double v) { p.Boreholes[0].CurveColor = std::int32_t(v); },
         Any()},
        {"median", Type::Real, [](P &p, double v) { p.Boreholes[0].Median = v; },
         [](double) { return Outcome::Rebuilt; }, 20},
        {"layer depth", Type::Real, [](P &p, double v) { p.Boreholes[0].LayerThicknesses[1] = v; },
         Within(1e5)},
        {"layer depth", Type::Real, [](P &p, double v) { p.Boreholes[0].LayerBottoms[1] = v; }, Within(1e5)},
        {"angle", Type::Real, [](P &p, double v) { p.Boreholes[0].Angle = v; }, Within(360)},
        // The rest.
        {"boundary mode switch", Type::Switch, [](P &p, double v) { p.BoundaryMode = v != 0; }, Any()},
        {"boundary 1", Type::Real, [](P &p, double v) { p.Kept.UserBoundaries[0][1].im = v; }, Within(1e6)},
        {"background switch", Type::Switch, [](P &p, double v) { p.Kept.Background.Shown = v != 0; }, Any()},
        {"background option", Type::Switch, [](P &p, double v) { p.Kept.Background.Option = v != 0; }, Any()},
        {"corner", Type::Real, [](P &p, double v) { p.Kept.Background.Corners[2] = v; }, Within(1e7)},
        {"kind", Type::Integer, [](P &p, double v) { p.Kept.Elements[0].Kind = std::int32_t(v); },
         Between(0, 2)},
        {"element 1", Type::Real, [](P &p, double v) { p.Kept.Elements[0].Points[1].re = v; }, Within(1e7)},
        {"length-step switch", Type::Switch, [](P &p, double v) { p.Inversion.LengthStep = v != 0; }, Any()},
        {"engine switch", Type::Switch, [](P &p, double v) { p.Inversion.PseudoInversionEngine = v != 0; },
         Any()},
        {"automatic initial smoothing switch", Type::Switch,
         [](P &p, double v) { p.Inversion.AutoInitialSmoothing = v != 0; }, Any()},
        // The trace's line positions: a range along the line (here up to 150, from 50).
        {"plan trace", Type::Real, [](P &p, double v) { p.Kept.LineTraceStart = v; },
         [](double v) { return Unless(!(std::fabs(v) <= 1e7 && v < 150), Outcome::Refused); }},
        {"plan trace", Type::Real, [](P &p, double v) { p.Kept.LineTraceEnd = v; },
         [](double v) { return Unless(!(std::fabs(v) <= 1e7 && v > 50), Outcome::Refused); }},
    };
    return f;
}

// Where the field lies in the file: the one value that two projects differing in it differ in.
size_t FieldIndex(const ProjectData &base, const Field &field)
{
    // Switches are compared at 0 and 1, other fields at 1 and 2; the base project accepts both
    // values in each field.
    ProjectData a = base, b = base;
    field.set(a, field.type == Type::Switch ? 0 : 1);
    field.set(b, field.type == Type::Switch ? 1 : 2);
    const std::vector<double> va = ProjectValues(WriteProjectBytes(a)),
                              vb = ProjectValues(WriteProjectBytes(b));
    size_t index = 0, differences = 0;
    for (size_t i = 0; i < va.size() && i < vb.size(); ++i)
        if (std::bit_cast<quint64>(va[i]) != std::bit_cast<quint64>(vb[i])) {
            index = i;
            ++differences;
        }
    // If more than one slot differed, index would be the last of them; these checks make sure each
    // field maps to exactly one value.
    EXPECT_EQ(va.size(), vb.size()) << field.says;
    EXPECT_EQ(differences, 1u) << field.says;
    return index;
}

bool Names(const std::string &text, const std::string &says)
{
    // The loop tries each alternative between bars. For "time-domain switch|survey type" it first
    // looks for "time-domain switch", then moves from past the bar to "survey type". When no bar
    // is left, substr takes the rest of the text.
    size_t from = 0;
    for (size_t bar = says.find('|');; bar = says.find('|', from)) {
        if (text.find(says.substr(from, bar - from)) != std::string::npos)
            return true;
        if (bar == std::string::npos)
            return false;
        from = bar + 1;
    }
}

Outcome Expected(const Field &field, double v)
{
    // For example, 0.5 or -1 on a switch is refused here, as is 0.5, 1e308 or NaN on an integer.
    // 2e9 is whole and fits, so it reaches the field's rule.
    if (field.type == Type::Switch && v != 0 && v != 1)
        return Outcome::Refused;
    if (field.type == Type::Integer && !(v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v)))
        return Outcome::Refused;
    return field.expect(v);
}

struct ProjectFieldsOnDocument : ::testing::Test {
    QTemporaryDir dir;
    LineDocument doc;
    FakePrompts prompts;
    ModelSectionView section;
    FieldTestHost host;
    FieldTestPanes panes;
    // The same setup as the commands test, with panes and host that do nothing.
    ProjectCommands commands{LineCommandContext{doc, prompts, section, host, nullptr}, panes};
};

} // namespace

TEST_F(ProjectFieldsOnDocument, EveryHostileValueIsRefusedNamingTheFieldOrNotedOrHarmless)
{
    const ProjectData base = EveryFieldProject();
    // The flat list of the base project's values; each case changes one slot of a copy.
    const std::vector<double> good = ProjectValues(WriteProjectBytes(base));
    const QString file = dir.filePath(QStringLiteral("hostile.t2d"));
    // Writes the values to the file and clears the prompts, so the only notes seen are this
    // load's, then loads the file the way File > Open does and collects the reason in why.
    auto open = [&](const std::vector<double> &values, std::string &why) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(ProjectBytes(values)) < 0)
            ADD_FAILURE() << "cannot write the test file";
        out.close();
        prompts.said.clear();
        return commands.LoadProjectFile(file, &why);
    };
    std::string why;
    // The base project must open without a word. This also gives the document a loaded project,
    // which later refused loads must leave as it is.
    ASSERT_EQ(open(good, why), 0) << why;
    ASSERT_TRUE(prompts.said.empty()) << prompts.said.front().toStdString();

    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // NaN, both infinities, ±1e308, a whole number beyond 32 bits, -1, 0, a half and the smallest
    // positive denormal.
    const double hostile[] = {nan, inf, -inf, 1e308, -1e308, 2e9, -1, 0, 0.5, 4.9406564584124654e-324};
    const std::vector<Field> fields = EveryField();
    EXPECT_GE(fields.size(), 88u);
    int refused = 0, noted = 0;
    for (const Field &field : fields) {
        // The slot depends only on the field, so it is found once, not for each value.
        const size_t index = FieldIndex(base, field);
        for (double v : hostile) {
            SCOPED_TRACE(std::string(field.says) + " = " + std::to_string(v));
            std::vector<double> values = good;
            values[index] = v;
            // The document's project as a save would write it, taken before this load, so a
            // refusal can be shown to leave it byte for byte.
            const QByteArray before = WriteProjectBytes(commands.CollectProject());
            why.clear();
            const int result = open(values, why);
            const Outcome expected = Expected(field, v);
            if (expected == Outcome::Refused) {
                ++refused;
                // -2 is the result of a refusal; the reason must name the field, and there must be
                // no note.
                EXPECT_EQ(result, -2);
                EXPECT_TRUE(Names(why, field.says)) << why;
                EXPECT_TRUE(prompts.said.empty());
                EXPECT_EQ(WriteProjectBytes(commands.CollectProject()), before) << "the open line changed";
                continue;
            }
            ASSERT_EQ(result, 0) << why;
            if (expected == Outcome::Noted) {
                ++noted;
                ASSERT_EQ(prompts.said.size(), 1u);
                EXPECT_TRUE(Names(prompts.said[0].toStdString(), field.says))
                    << prompts.said[0].toStdString();
            } else {
                EXPECT_TRUE(prompts.said.empty()) << prompts.said.front().toStdString();
            }
            // What the document now holds, as a save writes it.
            ProjectData read;
            // The hostile bytes are read again on their own and written back, and the slot then
            // shows which value reading kept.
            ASSERT_TRUE(ReadProjectBytes(ProjectBytes(values), read));
            // Rebuilt values never come from the file. After PrepareLogCurves the slot holds the
            // fallback, and the document's borehole holds 10, 30 and 20, the values rebuilt from
            // its points.
            if (expected == Outcome::Rebuilt) {
                geology::PrepareLogCurves(read.Boreholes);
                EXPECT_EQ(ProjectValues(WriteProjectBytes(read))[index], field.fallback);
                ASSERT_EQ(doc.Boreholes().size(), 1u);
                EXPECT_EQ(doc.Boreholes()[0].ValueMin, 10);
                EXPECT_EQ(doc.Boreholes()[0].ValueMax, 30);
                EXPECT_EQ(doc.Boreholes()[0].Median, 20);
                continue;
            }
            const double kept = ProjectValues(WriteProjectBytes(read))[index];
            // An opened value must survive unchanged. A noted or defaulted one becomes the field's
            // fallback.
            EXPECT_EQ(kept, expected == Outcome::Opened ? v : field.fallback);
        }
    }
    // Lower bounds on the counts, so the table keeps testing refusals and notes and does not
    // shrink to harmless values.
    EXPECT_GT(refused, 400);
    EXPECT_GT(noted, 50);
}

// A project holds what the dialogs and imports can make, and no more: a model cell opens exactly
// when a 1D model table takes it as a resistivity, and a smoothness ratio opens without a note
// exactly when the setup dialog takes it.
TEST_F(ProjectFieldsOnDocument, ProjectsTakeTheValuesOfTheDialogsAndImports)
{
    const QString file = dir.filePath(QStringLiteral("limits.t2d"));
    // Saves with SaveProjectFile and loads with the commands; noted is true when the load gave any
    // note.
    auto opens = [&](const ProjectData &p, bool &noted) {
        prompts.said.clear();
        std::string why;
        const bool opened = SaveProjectFile(file, p) && commands.LoadProjectFile(file, &why) == 0;
        noted = !prompts.said.empty();
        return opened;
    };
    auto text = [](double v) {
        char t[32];
        // %.17g keeps every bit of a double, so the table and the dialog read the same value that
        // the project holds.
        std::snprintf(t, sizeof t, "%.17g", v);
        return std::string(t);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v :
         {4.9e-324, MinCellValue / 2, MinCellValue, 1.0, MaxCellValue, MaxCellValue * 2, 0.0, -1.0, nan}) {
        SCOPED_TRACE("model cell " + text(v));
        // The cell counts as importable exactly when parsing a two-row table with the value in its
        // second row gives any resistivities.
        const bool imported = !ParseModelTable({"100 0", text(v) + " 10"}).Resistivities.empty();
        ProjectData p = EveryFieldProject();
        p.Line.ModelValues[1][0] = v;
        bool noted = false;
        EXPECT_EQ(opens(p, noted), imported);
        // A model cell is never noted: it either opens or is refused.
        EXPECT_FALSE(noted);
    }
    for (double v : {1e308, 2e9, 200.0, 0.0005, MaxSmoothingRatio * 2, MaxSmoothingRatio, 0.3,
                     MinSmoothingRatio, MinSmoothingRatio / 2, 0.0, -1.0, nan}) {
        SCOPED_TRACE("smoothness ratio " + text(v));
        InversionSettings dialog;
        SetupTexts t;
        // The other texts are fixed at values the dialog takes, so only the ratio decides; an
        // empty result from StoreSetupTexts means the dialog took it.
        t.MinText = "1", t.MaxText = "1000", t.SmoothingText = "0.1", t.RatioText = text(v);
        const bool taken = StoreSetupTexts(dialog, t).empty();
        ProjectData p = EveryFieldProject();
        p.Inversion.SmoothingRatio = v;
        bool noted = false;
        // A bad ratio never blocks the open. It is noted exactly when the dialog refuses it, and
        // the default ratio is kept instead.
        ASSERT_TRUE(opens(p, noted));
        EXPECT_EQ(noted, !taken);
        EXPECT_EQ(commands.CollectProject().Inversion.SmoothingRatio,
                  taken ? v : InversionSettings().SmoothingRatio);
    }
}

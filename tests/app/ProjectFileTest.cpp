// The project file: the value layout against a hand-built file, write → read → write
// identity with every section filled, older versions, and refused files that leave the
// project as it was.
#include "linefiles/ProjectFile.h"
#include "common/ProjectDoubles.h"
#include "geology/PolygonModel.h"
#include "linefiles/LineLimits.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

using namespace qelt;

namespace
{

// A file written value by value, independently of the writer.
struct Values {
    std::vector<double> v;
    Values &add(double x)
    {
        v.push_back(x);
        return *this;
    }
    Values &zeros(int n)
    {
        for (int i = 0; i < n; ++i)
            v.push_back(0.0);
        return *this;
    }
    Values &text(const std::string &s)
    {
        add(double(s.size()));
        for (unsigned char c : s)
            add(c);
        return *this;
    }
    QByteArray bytes() const { return ProjectBytes(v); }
};

// A project of the given version with empty lists, the palette text "ab" and a few marked
// values: mesh start resistivity 50, pulse 2, ramp 0.5, B-field data, damping search on,
// fixed-loop side 30 and offset 40, project text 0 "T", "Find at start" ticked.
QByteArray HandBuiltProject(int version, const std::string &infoText = "T")
{
    Values f;
    f.add(999).add(version);
    f.add(50).add(1.15).add(1).add(0); // start resistivity, factor, first thickness, target depth
    f.add(15).add(3);                  // layer count, extra cells
    f.zeros(3);                        // three empty node arrays
    f.add(0).add(3);                   // kept mesh value, step index
    f.text("ab");                      // palette
    f.zeros(1 + 2 + 4);                // section settings, curve set texts, four axis texts
    f.add(0.05).add(0).add(0.3);       // smoothing value, resolution index, smoothing ratio
    f.zeros(1);                        // model values
    f.add(0).add(100).add(20);         // cell width, array size, station spacing
    f.zeros(3);                        // nodes X, Z, strike nodes
    if (version >= 103)
        f.add(1); // B-field data
    f.add(2);     // pulse
    if (version >= 102)
        f.add(0.5);                     // ramp
    f.zeros(3);                         // time gates, active channels, angular frequencies
    f.add(0).add(1);                    // half-strike integration, time domain
    f.add(5).add(0);                    // iterations, Re/Im mode
    f.add(0.1).add(0.01).add(0).add(0); // LinLog constants, barrier, sensor height
    f.add(0);                           // start model source
    f.add(0.1).add(100000);             // parameter limits
    f.add(1).add(0);                    // host models, plotted quantity
    f.zeros(1);                         // relief
    if (version >= 101)
        f.add(1).add(30).add(40).add(0); // damping search, side Y, offset, reserved
    f.add(0).add(1);                     // invert visible only, invert phases
    f.zeros(1);                          // soundings
    f.add(1).add(1000);                  // colour range
    f.zeros(4 + 3);                      // polygon box, bodies, nodes, lines
    for (int k = 1; k <= 5; ++k)
        f.zeros(4).text("Model " + std::to_string(k));
    if (version >= 104)
        f.zeros(2).add(30); // line trace, fence files, UTM zone
    f.zeros(3);             // max topography, depth shift, axis offset
    f.zeros(3);             // boreholes, boundary mode, boundaries
    f.text(infoText);
    f.zeros(99);
    if (version >= 105)
        f.zeros(8); // current file, background
    if (version >= 106)
        f.zeros(1); // elements
    if (version >= 107)
        f.add(1); // length-step
    if (version >= 108)
        f.add(0); // inversion engine: Born
    if (version >= 109)
        f.add(NoValue).add(NoValue); // no plan trace: no line positions
    if (version >= 110)
        f.add(1); // automatic initial smoothing
    return f.bytes();
}

// The same content as HandBuiltProject(ProjectVersion) through the data structure.
ProjectData MinimalProject()
{
    ProjectData p;
    p.Mesh.StartResistivity = 50;
    p.PaletteText = "ab";
    p.Line.ArraySize = 100;
    p.Line.StationSpacing = 20;
    p.Line.BFieldData = true;
    p.Line.PulseTime = 2;
    p.Line.RampTime = 0.5;
    p.Line.TimeDomain = true;
    p.Inversion.DampingOptimization = true;
    p.Line.FixedLoopSideY = 30;
    p.Line.FixedLoopOffset = 40;
    p.ColorMin = 1;
    p.ColorMax = 1000;
    p.ProjectInfoTexts[0] = "T";
    p.Inversion.AutoInitialSmoothing = true;
    return p;
}

// Every section filled, with values that catch swapped or dropped fields.
ProjectData FullProject()
{
    ProjectData p;
    int seed = 1;
    auto next = [&seed] { return 0.5 + seed++ * 1.25; };
    auto array = [&](int n) {
        arofdoubleM a;
        for (int i = 0; i < n; ++i)
            a.push_back(next());
        return a;
    };
    auto points = [&](int n) {
        arofcomplexM a;
        for (int i = 0; i < n; ++i)
            a.push_back({next(), -next()});
        return a;
    };
    p.Mesh = {120, 1.2, 2.5, 300, 12, 2, 4, array(5), array(4), array(5)};
    p.PaletteText = "palette 3 0 255 65280";
    p.SectionSettingsText = "-999 1 0 1";
    p.Inversion.SmoothingValue = 0.02;
    p.Inversion.ResolutionIndex = 3;
    p.Inversion.SmoothingRatio = 2;
    p.Inversion.IterationsNumber = 9;
    p.Inversion.ReImMode = qelt::ReImMode::RealImaginary;
    p.Inversion.ReImLinLogConstant = 0.2;
    p.Inversion.BornLinLogConstant = 0.03;
    p.Inversion.LinLogBarrier = -1;
    p.Inversion.StartModelSource = qelt::StartModelSource::CurrentModel;
    p.Inversion.InversionParamMin = 0.5;
    p.Inversion.InversionParamMax = 5000;
    p.Inversion.HostModelsNumber = 4;
    p.Inversion.DampingOptimization = true;
    p.Inversion.InvertVisible = true;
    p.Inversion.InvertPhases = false;
    p.Inversion.LengthStep = false;
    p.Inversion.PseudoInversionEngine = true;
    p.Kept.CellWidth = 12.5;
    p.Kept.StrikeNodes = array(3);
    p.Kept.HalfStrikeIntegration = true;

    LineState &l = p.Line;
    l.ModelValues = {array(3), array(3)};
    l.ArraySize = 50;
    l.StationSpacing = 10;
    l.NodesX = {-10, 0, 10};
    l.NodesZ = {0, 5, 12, 20};
    l.BFieldData = true;
    l.PulseTime = 0.01;
    l.RampTime = 1e-5;
    l.TimeGates = {1e-5, 2e-5, 4e-5};
    l.AngularFrequencies = {6.28};
    l.ActiveChannels = l.TimeGates;
    l.TimeDomain = true;
    l.SensorHeight = 1.5;
    l.ReliefValues = points(3);
    l.FixedLoopSideY = 60;
    l.FixedLoopOffset = -30;
    for (int k = 0; k < 2; ++k) {
        rxtx s;
        s.TxX = next(), s.TxY = next(), s.RxX = next(), s.RxY = next(), s.Position = 10.0 * k;
        s.ColumnX = next(), s.LoopRxX = next(), s.LoopRxY = next(), s.PosExtra = next();
        s.BornActive = k == 1;
        s.SurveyType = qelt::SurveyType::CentralLoop;
        s.Column = k;
        s.Enabled = {arofboolM{true, false, true}, arofboolM{false, false, true}};
        s.Observed = {array(3), arofdoubleM{NoValue, -1.5, 0}};
        s.Weights = {array(3), array(3)};
        l.Soundings.push_back(s);
    }
    l.CurrentFileName = "/data/line 7.t2d";
    p.PlottedQuantity = 1;
    p.ColorMin = 3;
    p.ColorMax = 3000;
    p.Buffers[1] = {"after 5 iterations", {array(3), array(3)}, {-10, 0, 10}, {0, 5, 12, 20}, array(3)};
    p.Buffers[4].Name = "Äpfel ρ"; // UTF-8 text
    p.MaxTopography = 12;
    p.DepthShift = -12;
    p.DepthAxisOffset = -12;
    p.BoundaryMode = true;
    p.ProjectInfoTexts[0] = "Company";
    p.ProjectInfoTexts[99] = "last";

    ProjectKept &k = p.Kept;
    k.MeshExtra = 7;
    p.CurveSettingsText = "255 65280 32768 16711680 0 0 1 0 0 0 16777215 0 0 4";
    p.CurveStyleText = "style";
    p.AxisTexts = {"a1", "a2", "", "a4"};
    k.Polygons.Box = {-10, 10, 0, 20};
    // Property lines as the geological editor writes them: the defaults (whose user text is one
    // blank) and a user text of three words with a letter beyond ASCII.
    geology::PolyProps named = geology::BuiltInPolyProps();
    named[7] = std::string("Ton und \u00c4pfel");
    k.Polygons.Bodies = {{{{{0, 1, 2}, geology::PropsToText(geology::BuiltInPolyProps())},
                           {{2, 3}, geology::PropsToText(named)}}},
                         {}};
    k.Polygons.Nodes = {{1, 2, true, 2, 4, 5, 6}, {-1, -2, false, 0, 1, 0, 0}, {3, 4}, {5, 6}};
    k.Polygons.Lines = {{points(2), array(2), "fault", "ls"}};
    k.LineTrace = points(2);
    k.LineTraceStart = -5;
    k.LineTraceEnd = 15;
    k.FenceFiles = {"/a.t2d", "/b.t2d"};
    p.UtmZone = -33;
    geology::carotagedata b;
    b.Name = "BH1";
    b.Kind = 2;
    b.LogValues = true;
    b.Position = 5;
    b.ColumnLeft = 4;
    b.ColumnRight = 6;
    b.WidthPercent = 1.5;
    b.Points = points(3);
    b.LayerPatterns = {1, 2};
    b.LayerColors = {255, 65280};
    b.ValueMin = 1;
    b.ValueMax = 100;
    b.Title = "rho";
    b.Norming = 1;
    b.DataIndex = 2;
    b.CurveColor = 16711680;
    b.Median = 30;
    b.LayerTexts = {"sand", "clay"};
    b.LayerThicknesses = array(1);
    b.LayerBottoms = {3, 9};
    b.Angle = 90;
    p.Boreholes = {b, geology::carotagedata{}};
    k.UserBoundaries = {points(3), {}};
    k.Background = {true, "/pics/back.png", true, {-10, 0, 10, 20}};
    k.Elements = {{1, "el style", points(2), "label"}};
    return p;
}

} // namespace

TEST(ProjectFile, ValueLayoutMatchesAHandBuiltFile)
{
    const QByteArray written = WriteProjectBytes(MinimalProject());
    const std::vector<double> values = ProjectValues(written);
    // The string "ab" is its length and one value per character.
    ASSERT_GT(values.size(), 16u);
    EXPECT_EQ((std::vector<double>(values.begin() + 13, values.begin() + 16)),
              (std::vector<double>{2, 97, 98}));
    EXPECT_EQ(ProjectValues(HandBuiltProject(ProjectVersion)), values);

    // Texts of older files are 8-bit; what is not UTF-8 is read as Latin-1.
    ProjectData p;
    ASSERT_TRUE(ReadProjectBytes(HandBuiltProject(107, "caf\xe9"), p));
    EXPECT_EQ(p.ProjectInfoTexts[0], "caf\u00e9");
    ASSERT_TRUE(ReadProjectBytes(HandBuiltProject(107, "caf\u00e9"), p));
    EXPECT_EQ(p.ProjectInfoTexts[0], "caf\u00e9");
}

TEST(ProjectFile, WriteReadWriteGivesTheSameBytes)
{
    const ProjectData full = FullProject();
    const QByteArray first = WriteProjectBytes(full);
    ProjectData read;
    std::string why;
    ASSERT_TRUE(ReadProjectBytes(first, read, &why)) << why;
    EXPECT_EQ(WriteProjectBytes(read), first);

    // Spot checks that fields land where they belong.
    ASSERT_EQ(read.Line.Soundings.size(), 2u);
    EXPECT_EQ(read.Line.Soundings[1].SurveyType, qelt::SurveyType::CentralLoop);
    EXPECT_EQ(read.Line.Soundings[0].Observed[1][0], NoValue);
    EXPECT_EQ(read.Line.Soundings[0].Enabled[1], (arofboolM{false, false, true}));
    EXPECT_EQ(read.Line.ActiveChannels, full.Line.TimeGates);
    EXPECT_EQ(read.Buffers[1].Name, "after 5 iterations");
    EXPECT_EQ(read.Buffers[1].SurfaceDepths, full.Buffers[1].SurfaceDepths);
    EXPECT_EQ(read.Buffers[4].Name, "Äpfel ρ");
    EXPECT_EQ(read.Boreholes[0].LayerTexts, (arofstrM{"sand", "clay"}));
    EXPECT_EQ(read.Boreholes[0].WidthPercent, 1.5);
    EXPECT_EQ(read.UtmZone, -33);
    EXPECT_EQ(read.AxisTexts[3], "a4");
    EXPECT_EQ(read.CurveStyleText, "style");
    EXPECT_TRUE(read.Inversion.PseudoInversionEngine);
    EXPECT_EQ(read.PlottedQuantity, 1);
    EXPECT_EQ(read.Kept.Background.FileName, "/pics/back.png");
    EXPECT_EQ(read.Line.CurrentFileName, "/data/line 7.t2d");
    EXPECT_FALSE(read.Inversion.LengthStep);
    EXPECT_EQ(read.ProjectInfoTexts[99], "last");
    EXPECT_EQ(read.Kept.LineTraceStart, -5);
    EXPECT_EQ(read.Kept.LineTraceEnd, 15);
}

TEST(ProjectFile, OlderVersionsReadOnlyTheirSections)
{
    ProjectData before;
    before.Inversion.DampingOptimization = true;
    before.Line.FixedLoopSideY = 77;
    before.Line.FixedLoopOffset = 88;
    before.Line.RampTime = 9;
    before.Line.BFieldData = true;
    before.Kept.FenceFiles = {"/old.t2d"};
    before.Kept.Elements.resize(1);
    before.Kept.Background.Shown = true;
    before.Inversion.PseudoInversionEngine = true;
    before.UtmZone = -20;

    ProjectData v101 = before;
    std::string why;
    ASSERT_TRUE(ReadProjectBytes(HandBuiltProject(101), v101, &why)) << why;
    EXPECT_EQ(v101.Line.RampTime, 0.0);
    EXPECT_FALSE(v101.Line.BFieldData);
    EXPECT_TRUE(v101.Kept.FenceFiles.empty());
    EXPECT_FALSE(v101.Kept.Background.Shown);
    EXPECT_TRUE(v101.Kept.Elements.empty());
    EXPECT_FALSE(v101.Inversion.LengthStep);
    EXPECT_FALSE(v101.Inversion.PseudoInversionEngine) << "older files run the Born engine";
    EXPECT_EQ(v101.UtmZone, DefaultUtmZone) << "no zone in the file: the default";
    EXPECT_TRUE(v101.Inversion.DampingOptimization);
    EXPECT_EQ(v101.Line.FixedLoopSideY, 30.0);
    EXPECT_EQ(v101.Line.FixedLoopOffset, 40.0);
    EXPECT_EQ(v101.Line.PulseTime, 2.0);
    EXPECT_EQ(v101.ProjectInfoTexts[0], "T");

    // Version 100 has no damping switch or fixed-loop values: they stay as they were.
    ProjectData v100 = before;
    ASSERT_TRUE(ReadProjectBytes(HandBuiltProject(100), v100, &why)) << why;
    EXPECT_TRUE(v100.Inversion.DampingOptimization);
    EXPECT_EQ(v100.Line.FixedLoopSideY, 77.0);
    EXPECT_EQ(v100.Line.FixedLoopOffset, 88.0);
    EXPECT_EQ(v100.ProjectInfoTexts[0], "T");

    for (int version : {102, 103, 104, 105, 106, 107}) {
        ProjectData p = before;
        EXPECT_TRUE(ReadProjectBytes(HandBuiltProject(version), p, &why)) << version << ": " << why;
        EXPECT_EQ(p.Line.RampTime, 0.5) << version;
        EXPECT_EQ(p.Line.BFieldData, version >= 103) << version;
        EXPECT_TRUE(p.Kept.Elements.empty()) << version; // none before 106, none stored in 106
    }

    // "Find at start" is stored from version 110; an older file leaves it as it was.
    for (bool was : {false, true}) {
        ProjectData v109 = before;
        v109.Inversion.AutoInitialSmoothing = was;
        ASSERT_TRUE(ReadProjectBytes(HandBuiltProject(109), v109, &why)) << why;
        EXPECT_EQ(v109.Inversion.AutoInitialSmoothing, was);
        ProjectData v110 = before;
        ASSERT_TRUE(ReadProjectBytes(HandBuiltProject(110), v110, &why)) << why;
        EXPECT_TRUE(v110.Inversion.AutoInitialSmoothing);
    }
}

// Before version 109 a plan trace spanned the line's mesh from end to end: an older project's
// trace stands at the ends of the mesh stored with it, and keeps them when saved again. Without a
// mesh or without a trace there is nothing to stand on.
TEST(ProjectFile, AnOlderTraceStandsAtTheEndsOfItsMesh)
{
    const arofcomplexM trace{{512000, 6203000}, {512800, 6203600}};
    const struct {
        const char *what;
        arofdoubleM nodes;
        arofcomplexM trace;
        double start, end;
    } cases[] = {
        {"a trace and a mesh", {-40, 0, 15, 30, 660}, trace, -40, 660},
        {"a trace without a mesh", {}, trace, NoValue, NoValue},
        {"a mesh without a trace", {-40, 0, 660}, {}, NoValue, NoValue},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectData p = MinimalProject();
        p.Line.NodesX = c.nodes;
        p.Kept.LineTrace = c.trace;
        // The file as version 108 wrote it: the same values without the trace's line positions
        // (and without the switch that follows them).
        std::vector<double> values = ProjectValues(WriteProjectBytes(p));
        values[1] = 108;
        values.resize(values.size() - 3);
        ProjectData read;
        std::string why;
        ASSERT_TRUE(ReadProjectBytes(ProjectBytes(values), read, &why)) << why;
        EXPECT_EQ(read.Kept.LineTrace, c.trace);
        EXPECT_EQ(read.Kept.LineTraceStart, c.start);
        EXPECT_EQ(read.Kept.LineTraceEnd, c.end);
        ProjectData again;
        ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(read), again, &why)) << why;
        EXPECT_EQ(again.Kept.LineTraceStart, c.start);
        EXPECT_EQ(again.Kept.LineTraceEnd, c.end);
    }
}

TEST(ProjectFile, TruncatedFilesAreRefusedAndChangeNothing)
{
    const QByteArray full = WriteProjectBytes(FullProject());
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    for (qsizetype length = 0; length < full.size(); length += (length < 64 ? 1 : 8)) {
        ProjectData p = current;
        ASSERT_FALSE(ReadProjectBytes(full.left(length), p)) << "length " << length;
        ASSERT_EQ(WriteProjectBytes(p), currentBytes) << "length " << length;
    }
}

TEST(ProjectFile, CorruptedFilesAreRefusedAndChangeNothing)
{
    const ProjectData full = FullProject();
    const std::vector<double> good = ProjectValues(WriteProjectBytes(full));
    // Index of the sounding count: after the reserved value and the two menu switches that
    // follow the fixed-loop offset 60, -30.
    size_t soundingCount = 0;
    for (size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 60 && good[i + 1] == -30) {
            soundingCount = i + 5;
            break;
        }
    ASSERT_EQ(good.at(soundingCount), 2.0);
    const size_t firstSurveyType = soundingCount + 1 + 10;
    ASSERT_EQ(good.at(firstSurveyType), 5.0);
    const size_t paletteLength = 13 + 5 + 4 + 5; // after the three node arrays of 5, 4, 5 values
    ASSERT_EQ(good.at(paletteLength), double(full.PaletteText.size()));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        size_t index;
        double value;
    } cases[] = {
        {"signature", 0, 998},
        {"version 99", 1, 99},
        {"version 111, later than this reader", 1, 111},
        {"version 1001", 1, 1001},
        {"version not a number", 1, nan},
        {"huge sounding count", soundingCount, 1e9},
        {"negative sounding count", soundingCount, -1},
        {"count not a number", soundingCount, nan},
        {"count beyond 32 bits", soundingCount, 1e12},
        {"unknown survey type", firstSurveyType, 9},
        {"huge text length", paletteLength, 2147483647.0},
        {"no character", paletteLength + 1, 300},
        {"fraction as character", paletteLength + 1, 65.5},
        {"channel count of a sounding", firstSurveyType + 2, 2},
        {"plan trace ending before it starts", good.size() - 2, -5},
        {"plan trace starting beyond the line", good.size() - 3, -1e8},
        {"automatic initial smoothing neither on nor off", good.size() - 1, 2},
    };
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    for (const auto &c : cases) {
        Values f;
        f.v = good;
        f.v[c.index] = c.value;
        ProjectData p = current;
        std::string why;
        EXPECT_FALSE(ReadProjectBytes(f.bytes(), p, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(WriteProjectBytes(p), currentBytes) << c.what;
    }
    // A length that is not a whole number of values.
    ProjectData p = current;
    EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(full) + "x", p));
}

TEST(ProjectFile, SaveAndLoadThroughFiles)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("line.t2d");
    const ProjectData full = FullProject();
    ASSERT_TRUE(SaveProjectFile(name, full));
    // Saving again over the file replaces it whole.
    ASSERT_TRUE(SaveProjectFile(name, MinimalProject()));
    ProjectData read;
    ASSERT_EQ(LoadProjectFile(name, read), 0);
    EXPECT_EQ(WriteProjectBytes(read), WriteProjectBytes(MinimalProject()));

    std::string why;
    EXPECT_FALSE(SaveProjectFile(dir.filePath("missing/line.t2d"), full, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(LoadProjectFile(dir.filePath("none.t2d"), read), -1);

    // A text data file is not a project.
    QFile text(dir.filePath("data.t2d"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("4\n100\n1e-5 2e-5\n1\npos 0\nmod 1 2\n");
    text.close();
    EXPECT_EQ(LoadProjectFile(text.fileName(), read), -1);
}

// Values that would reach the mesh, the pictures or the engines outside their physical range:
// the whole file is refused with a reason, and the project stays as it was.
TEST(ProjectFile, ValuesOutsidePhysicalRangesAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        std::function<void(ProjectData &)> change;
    } cases[] = {
        {"huge position", [](ProjectData &p) { p.Line.Soundings[1].Position = 1e30; }},
        {"huge station elevation", [](ProjectData &p) { p.Line.Soundings[0].PosExtra = 3e9; }},
        {"elevation not a number", [nan](ProjectData &p) { p.Line.Soundings[0].PosExtra = nan; }},
        {"huge relief", [](ProjectData &p) { p.Line.ReliefValues[1].im = -2.5e9; }},
        {"relief not a number", [nan](ProjectData &p) { p.Line.ReliefValues[0].re = nan; }},
        {"huge loop", [](ProjectData &p) { p.Line.ArraySize = 1e12; }},
        {"no loop", [](ProjectData &p) { p.Line.ArraySize = 0; }},
        {"huge fixed loop side", [](ProjectData &p) { p.Line.FixedLoopSideY = 1e20; }},
        {"zero gate", [](ProjectData &p) { p.Line.TimeGates[0] = 0; }},
        {"gates out of order",
         [](ProjectData &p) {
             p.Line.TimeGates = {1e-5, 4e-5, 2e-5};
         }},
        {"negative pulse", [](ProjectData &p) { p.Line.PulseTime = -1; }},
        {"cell of 1.7e308", [](ProjectData &p) { p.Line.ModelValues[1][2] = 1.7e308; }},
        {"negative cell", [](ProjectData &p) { p.Line.ModelValues[0][0] = -5; }},
        {"cell not a number", [nan](ProjectData &p) { p.Line.ModelValues[0][1] = nan; }},
        {"buffer cell zero", [](ProjectData &p) { p.Buffers[1].Values[0][0] = 0; }},
        {"borehole far away", [](ProjectData &p) { p.Boreholes[0].Position = 1e30; }},
    };
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    for (const auto &c : cases) {
        ProjectData bad = FullProject();
        c.change(bad);
        ProjectData p = current;
        std::string why;
        EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(bad), p, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(WriteProjectBytes(p), currentBytes) << c.what;
    }

    // Values after the last section are a damaged file.
    ProjectData p = current;
    std::string why;
    EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(FullProject()) + Values().add(0).bytes(), p, &why));
    EXPECT_NE(why.find("after its last section"), std::string::npos) << why;
}

// The line is held ascending by position, as the data reader sorts it; a project whose
// soundings are out of order (a position edited in the middle) would draw every curve back
// across the chart, so it is refused naming the sounding. Equal positions keep their order.
TEST(ProjectFile, SoundingsOutOfOrderAreRefusedNamingTheSounding)
{
    const struct {
        arofdoubleM positions;
        const char *says; // empty: the project opens
    } cases[] = {
        {{0, 20, 40, 60}, ""},
        {{0, 20, 20, 60}, ""},
        {{-5, -5, -5, -5}, ""},
        {{0, 20, -1, 60}, "Sounding 3: the position -1 m lies before sounding 2's position 20 m"},
        {{0, 20, 40, 39.999}, "Sounding 4: the position 39.999 m lies before sounding 3's position 40 m"},
        {{60, 40, 20, 0}, "Sounding 2: the position 40 m lies before sounding 1's position 60 m"},
    };
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.positions));
        ProjectData edited = FullProject();
        const rxtx first = edited.Line.Soundings.front();
        edited.Line.Soundings.clear();
        for (double x : c.positions) {
            edited.Line.Soundings.push_back(first);
            edited.Line.Soundings.back().Position = x;
        }
        ProjectData p = current;
        std::string why;
        const bool opened = ReadProjectBytes(WriteProjectBytes(edited), p, &why);
        if (std::string(c.says).empty()) {
            ASSERT_TRUE(opened) << why;
            ASSERT_EQ(p.Line.Soundings.size(), c.positions.size());
            for (size_t k = 0; k < c.positions.size(); ++k)
                EXPECT_EQ(p.Line.Soundings[k].Position, c.positions[k]) << k;
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_EQ(why.rfind(c.says, 0), 0u) << why;
        EXPECT_EQ(WriteProjectBytes(p), currentBytes) << "the project changed";
    }
}

// A rectangular fixed loop's second side is the data file's, from 0.01 m like the first; the
// other survey types do not read it, and any side within range opens with them.
TEST(ProjectFile, ARectangularLoopWithoutItsSecondSideIsRefused)
{
    using qelt::SurveyType;
    const struct {
        SurveyType type;
        double side;
        bool opens;
    } cases[] = {
        {SurveyType::FixedRectangularLoop, 60, true},     {SurveyType::FixedRectangularLoop, 0.01, true},
        {SurveyType::FixedRectangularLoop, 0.005, false}, {SurveyType::FixedRectangularLoop, 0, false},
        {SurveyType::FixedRectangularLoop, -60, false},   {SurveyType::FixedCircularLoop, 0, true},
        {SurveyType::FixedCircularLoop, -60, true},       {SurveyType::CentralLoop, 0, true},
    };
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    for (const auto &c : cases) {
        SCOPED_TRACE("survey type " + std::to_string(SurveyTypeNumber(c.type)) + ", side " +
                     std::to_string(c.side));
        ProjectData edited = FullProject();
        for (rxtx &s : edited.Line.Soundings)
            s.SurveyType = c.type;
        edited.Line.FixedLoopSideY = c.side;
        ProjectData p = current;
        std::string why;
        if (c.opens) {
            ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(edited), p, &why)) << why;
            EXPECT_EQ(p.Line.FixedLoopSideY, c.side);
            continue;
        }
        EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(edited), p, &why));
        EXPECT_NE(why.find("The fixed loop's side"), std::string::npos) << why;
        EXPECT_NE(why.find("is below 0.01 m"), std::string::npos) << why;
        EXPECT_EQ(WriteProjectBytes(p), currentBytes) << "the project changed";
    }
}

// Observed values and weights are what a data file can give, and a line is one survey: an
// infinite datum or a sounding of another survey type would reach the engines (a Born run does
// not end on an infinite datum), so the file is refused, naming the value.
TEST(ProjectFile, DataNoDataFileCanGiveAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // The line as a coaxial line of these frequencies (Hz).
    auto frequencyLine = [](ProjectData &p, const arofdoubleM &hz) {
        p.Line.TimeDomain = false;
        p.Line.AngularFrequencies.clear();
        for (double f : hz)
            p.Line.AngularFrequencies.push_back(2.0 * std::numbers::pi * f);
        p.Line.ActiveChannels = p.Line.AngularFrequencies;
        for (rxtx &s : p.Line.Soundings)
            s.SurveyType = qelt::SurveyType::HmdAcrossLine;
    };
    const struct {
        const char *what;
        std::function<void(ProjectData &)> change;
        const char *says;
    } cases[] = {
        {"observed +Inf", [inf](ProjectData &p) { p.Line.Soundings[1].Observed[0][2] = inf; },
         "Sounding 2: the observed value Inf of channel 3"},
        {"observed -Inf phase", [inf](ProjectData &p) { p.Line.Soundings[0].Observed[1][0] = -inf; },
         "observed value -Inf"},
        {"observed NaN", [nan](ProjectData &p) { p.Line.Soundings[0].Observed[0][1] = nan; },
         "observed value NaN"},
        {"observed 1e308", [](ProjectData &p) { p.Line.Soundings[0].Observed[0][0] = 1e308; },
         "Sounding 1: the observed value 1e+308 of channel 1"},
        {"weight NaN", [nan](ProjectData &p) { p.Line.Soundings[1].Weights[0][0] = nan; },
         "Sounding 2: the weight NaN of channel 1"},
        {"weight +Inf", [inf](ProjectData &p) { p.Line.Soundings[1].Weights[1][2] = inf; }, "weight Inf"},
        {"weight -1", [](ProjectData &p) { p.Line.Soundings[0].Weights[0][1] = -1; }, "weight -1"},
        {"weight 1e308", [](ProjectData &p) { p.Line.Soundings[0].Weights[0][1] = 1e308; }, "weight 1e+308"},
        {"two survey types",
         [](ProjectData &p) { p.Line.Soundings[1].SurveyType = qelt::SurveyType::CoincidentLoops; },
         "Sounding 2: the survey type 4 is not the line's (5)"},
        {"frequency survey on a time-domain line",
         [](ProjectData &p) {
             for (rxtx &s : p.Line.Soundings)
                 s.SurveyType = qelt::SurveyType::VmdAlongLine;
         },
         "Sounding 1: the survey type 0 is no time-domain survey"},
        {"a frequency listed twice",
         [&](ProjectData &p) {
             frequencyLine(p, {3750, 600, 600});
         },
         "The frequency 600 Hz is listed twice"},
    };
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    for (const auto &c : cases) {
        ProjectData bad = FullProject();
        c.change(bad);
        ProjectData p = current;
        std::string why;
        EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(bad), p, &why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(WriteProjectBytes(p), currentBytes) << c.what;
    }
    // The missing mark, 0 and large weights are data a file gives.
    ProjectData edge = FullProject();
    edge.Line.Soundings[0].Observed[0] = {NoValue, -MaxDatum, MaxDatum};
    edge.Line.Soundings[0].Weights[0] = {0, NoValue, MaxDatum};
    ProjectData p;
    std::string why;
    EXPECT_TRUE(ReadProjectBytes(WriteProjectBytes(edge), p, &why)) << why;
    // Frequencies in any order, however close, as the data reader takes them.
    frequencyLine(edge, {3750, 10, 10.000000001});
    EXPECT_TRUE(ReadProjectBytes(WriteProjectBytes(edge), p, &why)) << why;
}

// The drawings and view values a project carries beside the line are refused whole, with a
// reason, when no editor or dialog can make them: they would sit in the document and be written
// back on save.
TEST(ProjectFile, DrawingsTheEditorsCannotMakeAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *what;
        std::function<void(ProjectData &)> change;
        const char *says;
    } cases[] = {
        {"ring names node 99", [](ProjectData &p) { p.Kept.Polygons.Bodies[0].Parts[0].NodeIndices[1] = 99; },
         "node 99"},
        {"ring names node -1", [](ProjectData &p) { p.Kept.Polygons.Bodies[0].Parts[1].NodeIndices[0] = -1; },
         "node -1"},
        {"polygon node NaN", [nan](ProjectData &p) { p.Kept.Polygons.Nodes[1].Z = nan; }, "polygon node 2"},
        {"polygon node 1e308", [](ProjectData &p) { p.Kept.Polygons.Nodes[0].X = 1e308; }, "polygon node 1"},
        {"polygon box NaN", [nan](ProjectData &p) { p.Kept.Polygons.Box[3] = nan; }, "box"},
        {"polygon line point NaN", [nan](ProjectData &p) { p.Kept.Polygons.Lines[0].Points[1].re = nan; },
         "\"fault\""},
        {"property line of two words",
         [](ProjectData &p) { p.Kept.Polygons.Bodies[0].Parts[1].Properties = "props 2"; },
         "The polygon 1's part 2 has a property line that cannot be read: property line of fewer than 15 "
         "values."},
        {"shape that is no integer",
         [](ProjectData &p) {
             std::string &line = p.Kept.Polygons.Bodies[0].Parts[0].Properties;
             line = "1.5" + line.substr(line.find(' '));
         },
         "part 1 has a property line that cannot be read: '1.5' is not a valid integer value."},
        {"element kind 99", [](ProjectData &p) { p.Kept.Elements[0].Kind = 99; }, "kind 99"},
        {"element kind -1", [](ProjectData &p) { p.Kept.Elements[0].Kind = -1; }, "kind -1"},
        {"element point NaN", [nan](ProjectData &p) { p.Kept.Elements[0].Points[0].im = nan; }, "element 1"},
        {"element point 1e308", [](ProjectData &p) { p.Kept.Elements[0].Points[1].re = 1e308; }, "element 1"},
        {"borehole width NaN", [nan](ProjectData &p) { p.Boreholes[0].WidthPercent = nan; }, "\"rho\""},
        {"borehole angle NaN", [nan](ProjectData &p) { p.Boreholes[0].Angle = nan; }, "angle NaN"},
        {"borehole point NaN", [nan](ProjectData &p) { p.Boreholes[0].Points[2].im = nan; }, "\"rho\""},
        {"background corner NaN", [nan](ProjectData &p) { p.Kept.Background.Corners[2] = nan; },
         "corner NaN"},
        {"colour range NaN", [nan](ProjectData &p) { p.ColorMax = nan; }, "colour range"},
        {"colour range reversed", [](ProjectData &p) { p.ColorMin = 5000; }, "colour range 5000"},
        {"depth shift NaN", [nan](ProjectData &p) { p.DepthShift = nan; }, "depth shift NaN"},
        {"user boundary 1e308", [](ProjectData &p) { p.Kept.UserBoundaries[0][1].im = -1e308; },
         "boundary 1"},
        {"plan trace 1e300", [](ProjectData &p) { p.Kept.LineTrace[0].re = 1e300; }, "plan trace"},
        {"loop of 1e-20 m", [](ProjectData &p) { p.Line.ArraySize = 1e-20; }, "array size"},
    };
    const ProjectData current = MinimalProject();
    const QByteArray currentBytes = WriteProjectBytes(current);
    ProjectData good = current;
    std::string why;
    ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(FullProject()), good, &why)) << why;
    for (const auto &c : cases) {
        ProjectData bad = FullProject();
        c.change(bad);
        ProjectData p = current;
        why.clear();
        EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(bad), p, &why)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(WriteProjectBytes(p), currentBytes) << c.what;
    }
}

// A part's property line reads back as the editor wrote it: its blank marks (byte 166, no UTF-8
// on its own) stay marks beside letters beyond ASCII, so the user text keeps its blanks and its
// letters; the 8-bit line of an older file reads as Latin-1.
TEST(ProjectFile, PropertyLinesKeepTheirUserTexts)
{
    geology::PolyProps named = geology::BuiltInPolyProps();
    named[7] = std::string("Ton und \u00c4pfel");
    const std::string editors = geology::PropsToText(named);
    named[7] = std::string("LATIN1");
    std::string older = geology::PropsToText(named);
    older.replace(older.find("LATIN1"), 6, "\xc4pfel\xa6Ton");
    const struct {
        const char *what;
        std::string line;
        const char *userText;
    } cases[] = {{"the editor's", editors, "Ton und \u00c4pfel"},
                 {"an older file's", older, "\u00c4pfel Ton"}};
    for (const auto &c : cases) {
        ProjectData written = FullProject();
        written.Kept.Polygons.Bodies[0].Parts[0].Properties = c.line;
        ProjectData read;
        std::string why;
        ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(written), read, &why)) << c.what << ": " << why;
        const geology::PolyProps props = geology::TextToProps(
            read.Kept.Polygons.Bodies[0].Parts[0].Properties, geology::BuiltInPolyProps());
        EXPECT_EQ(std::get<std::string>(props[7]), c.userText) << c.what;
    }
}

// Settings outside what their controls allow take their defaults, and the reader says which.
TEST(ProjectFile, SettingsOutsideTheirRangesTakeTheirDefaults)
{
    const InversionSettings d;
    const struct {
        const char *what;
        std::function<void(ProjectData &)> change;
        std::function<bool(const ProjectData &)> defaulted;
    } cases[] = {
        {"host models", [](ProjectData &p) { p.Inversion.HostModelsNumber = 2000000000; },
         [&d](const ProjectData &p) { return p.Inversion.HostModelsNumber == d.HostModelsNumber; }},
        {"iterations", [](ProjectData &p) { p.Inversion.IterationsNumber = -7; },
         [&d](const ProjectData &p) { return p.Inversion.IterationsNumber == d.IterationsNumber; }},
        {"start model",
         [](ProjectData &p) { p.Inversion.StartModelSource = static_cast<qelt::StartModelSource>(9); },
         [&d](const ProjectData &p) { return p.Inversion.StartModelSource == d.StartModelSource; }},
        {"plotted quantity", [](ProjectData &p) { p.PlottedQuantity = 42; },
         [](const ProjectData &p) { return p.PlottedQuantity == 0; }},
        {"resolution", [](ProjectData &p) { p.Inversion.ResolutionIndex = 5; },
         [&d](const ProjectData &p) { return p.Inversion.ResolutionIndex == d.ResolutionIndex; }},
        {"smoothing", [](ProjectData &p) { p.Inversion.SmoothingValue = 50; },
         [&d](const ProjectData &p) { return p.Inversion.SmoothingValue == d.SmoothingValue; }},
        {"limits reversed",
         [](ProjectData &p) { std::swap(p.Inversion.InversionParamMin, p.Inversion.InversionParamMax); },
         [&d](const ProjectData &p) {
             return p.Inversion.InversionParamMin == d.InversionParamMin &&
                    p.Inversion.InversionParamMax == d.InversionParamMax;
         }},
        {"mesh layers", [](ProjectData &p) { p.Mesh.LayerCount = 1000; },
         [](const ProjectData &p) { return p.Mesh.LayerCount == MeshConstructorSettings().LayerCount; }},
        {"UTM zone", [](ProjectData &p) { p.UtmZone = 61; },
         [](const ProjectData &p) { return p.UtmZone == DefaultUtmZone; }},
        {"smoothness ratio 0", [](ProjectData &p) { p.Inversion.SmoothingRatio = 0; },
         [&d](const ProjectData &p) { return p.Inversion.SmoothingRatio == d.SmoothingRatio; }},
        {"Born LinLog constant", [](ProjectData &p) { p.Inversion.BornLinLogConstant = -0.5; },
         [&d](const ProjectData &p) { return p.Inversion.BornLinLogConstant == d.BornLinLogConstant; }},
    };
    for (const auto &c : cases) {
        ProjectData changed = FullProject();
        c.change(changed);
        ProjectData p;
        std::vector<std::string> notes;
        std::string why;
        ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(changed), p, &why, &notes)) << c.what << ": " << why;
        EXPECT_TRUE(c.defaulted(p)) << c.what;
        EXPECT_EQ(notes.size(), 1u) << c.what;
        // Everything else is read as it was.
        EXPECT_EQ(p.Inversion.IterationsNumber == 9, std::string(c.what) != "iterations") << c.what;
    }
    std::vector<std::string> notes{"stale"};
    ProjectData p;
    ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(FullProject()), p, nullptr, &notes));
    EXPECT_TRUE(notes.empty());
    // A time-domain Born run with the default barrier leaves the constant at 0 (the plain
    // logarithm): a project saved after it reads back without a note.
    ProjectData afterBorn = FullProject();
    afterBorn.Inversion.BornLinLogConstant = 0.0;
    ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(afterBorn), p, nullptr, &notes));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(p.Inversion.BornLinLogConstant, 0.0);
}

// Earlier versions took any sensor height within 1e5 m and any ramp from 0 to 100 s, and saved
// them in the format this version reads (version 109, the same fields). Where the newer ranges
// refuse such a value, the project opens with a value every run can use in its place, the array
// on the ground or no ramp, each noted; the model, the boundaries, the boreholes and everything
// else are read as written. Values no version wrote are still refused.
TEST(ProjectFile, ValuesAnEarlierVersionWroteOpenReplacedWithANote)
{
    const struct {
        const char *what;
        double height, ramp; // as saved; the pulse is 0.01 s
        std::vector<std::string> notes;
    } cases[] = {
        {"height below the ground",
         -0.5,
         1e-5,
         {"The sensor height -0.5 m is below the ground; 0 m is used."}},
        {"height at the old limit",
         -1e5,
         1e-5,
         {"The sensor height -100000 m is below the ground; 0 m is used."}},
        {"ramp of 1e-310 s",
         1.5,
         1e-310,
         {"The ramp 1e-310 s is out of range (0 or from 1e-300 s to the pulse length 0.01 s); no ramp (0 s) "
          "is used."}},
        {"ramp longer than the pulse",
         1.5,
         0.5,
         {"The ramp 0.5 s is out of range (0 or from 1e-300 s to the pulse length 0.01 s); no ramp (0 s) is "
          "used."}},
        {"both",
         -2,
         100,
         {"The sensor height -2 m is below the ground; 0 m is used.",
          "The ramp 100 s is out of range (0 or from 1e-300 s to the pulse length 0.01 s); no ramp (0 s) is "
          "used."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProjectData saved = FullProject();
        ASSERT_EQ(saved.Line.PulseTime, 0.01);
        saved.Line.SensorHeight = c.height;
        saved.Line.RampTime = c.ramp;
        ProjectData read = MinimalProject();
        std::vector<std::string> notes;
        std::string why;
        ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(saved), read, &why, &notes)) << why;
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(read.Line.SensorHeight, std::max(c.height, 0.0));
        EXPECT_EQ(read.Line.RampTime, c.ramp <= 0.01 && c.ramp >= 1e-300 ? c.ramp : 0.0);
        EXPECT_EQ(read.Line.ModelValues, saved.Line.ModelValues);
        EXPECT_EQ(read.Kept.UserBoundaries, saved.Kept.UserBoundaries);
        ASSERT_EQ(read.Boreholes.size(), saved.Boreholes.size());
        EXPECT_EQ(read.Boreholes[0].Points, saved.Boreholes[0].Points);
        EXPECT_EQ(read.Boreholes[0].LayerTexts, saved.Boreholes[0].LayerTexts);
        // Everything else, bit for bit: the file saved with the replaced values reads the same.
        saved.Line.SensorHeight = read.Line.SensorHeight;
        saved.Line.RampTime = read.Line.RampTime;
        ProjectData expected = MinimalProject();
        ASSERT_TRUE(ReadProjectBytes(WriteProjectBytes(saved), expected, &why)) << why;
        EXPECT_TRUE(WriteProjectBytes(read) == WriteProjectBytes(expected));
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &[height, ramp] :
         {std::pair{-1.5e5, 0.0}, {nan, 0.0}, {0.0, -1e-6}, {0.0, 200.0}, {0.0, nan}}) {
        ProjectData saved = FullProject(), read = MinimalProject();
        saved.Line.SensorHeight = height;
        saved.Line.RampTime = ramp;
        std::string why;
        EXPECT_FALSE(ReadProjectBytes(WriteProjectBytes(saved), read, &why)) << height << " " << ramp;
        EXPECT_TRUE(
            why.starts_with(std::isfinite(height) && height >= -1e5 ? "The ramp " : "The sensor height "))
            << why;
    }
}

// Projects that 725c6fa saved (its project writer, on FullProject() above), one with a sensor height
// of -0.5 m and one with a ramp of 1e-310 s, were refused as a whole. They open with the array on
// the ground or no ramp and a note; everything else reads as from the same file with 0 written in
// the value's place: the soundings, the model, the boundaries and the boreholes among it.
TEST(ProjectFile, ProjectsThePreviousVersionSavedOpenWithANote)
{
    const struct {
        const char *file;
        double value;
        double height, ramp; // as opened
        const char *note;
    } cases[] = {
        {"earlier-version-height-below-ground.t2d", -0.5, 0.0, 1e-5,
         "The sensor height -0.5 m is below the ground; 0 m is used."},
        {"earlier-version-ramp-1e-310.t2d", 1e-310, 1.5, 0.0,
         "The ramp 1e-310 s is out of range (0 or from 1e-300 s to the pulse length 0.01 s); no ramp (0 s) "
         "is "
         "used."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(QStringLiteral(QELT_TEST_DATA_DIR "/") + QString::fromLatin1(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ProjectData read = MinimalProject();
        std::vector<std::string> notes;
        std::string why;
        ASSERT_TRUE(ReadProjectBytes(bytes, read, &why, &notes)) << why;
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
        EXPECT_EQ(read.Line.SensorHeight, c.height);
        EXPECT_EQ(read.Line.RampTime, c.ramp);
        ASSERT_EQ(read.Line.Soundings.size(), 2u);
        ASSERT_EQ(read.Line.ModelValues.size(), 2u);
        EXPECT_EQ(read.Line.ModelValues[1].size(), 3u);
        ASSERT_EQ(read.Kept.UserBoundaries.size(), 2u);
        EXPECT_EQ(read.Kept.UserBoundaries[0].size(), 3u);
        ASSERT_EQ(read.Boreholes.size(), 2u);
        EXPECT_EQ(read.Boreholes[0].Name, "BH1");
        EXPECT_EQ(read.Boreholes[0].Points.size(), 3u);

        // The file with 0 in the place of the value's one copy.
        double le = c.value;
        qToLittleEndian(std::bit_cast<quint64>(c.value), &le);
        const QByteArray value(reinterpret_cast<const char *>(&le), sizeof le);
        const qsizetype at = bytes.indexOf(value);
        ASSERT_GE(at, 0);
        ASSERT_EQ(bytes.indexOf(value, at + 1), -1);
        QByteArray zeroed = bytes;
        zeroed.replace(at, value.size(), QByteArray(value.size(), '\0'));
        ProjectData expected = MinimalProject();
        ASSERT_TRUE(ReadProjectBytes(zeroed, expected, &why, &notes)) << why;
        EXPECT_TRUE(notes.empty());
        EXPECT_TRUE(WriteProjectBytes(read) == WriteProjectBytes(expected));
    }
}

// The automatic mesh: step checks, X nodes, layer depths, mesh defaults after a read, and the
// fixed-loop quadrature tables.
#include "linefiles/AutoMesh.h"
#include "common/LoopReference.h"
#include "common/SyntheticLine.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

using namespace qelt;

namespace
{

LineState Stations(std::initializer_list<double> positions, int type = 5, double arraySize = 100)
{
    return test::SyntheticLine{.Type = type, .ArraySize = arraySize, .Positions = positions}.Make();
}

LineState EvenStations(double first, double step, int count, int type, double arraySize)
{
    LineState line = test::SyntheticLine{.Type = type,
                                         .ArraySize = arraySize,
                                         .Positions = test::StationRow(first, step, count)}
                         .Make();
    line.StationSpacing = step;
    return line;
}

double Sum(const arofdoubleM &v, size_t from, size_t to)
{
    return std::accumulate(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to), 0.0);
}

// Each segment [from, to) of a table must sum to the length of its interval and keep its
// abscissas inside it.
void ExpectSegment(const arofdoubleM &nodes, const arofdoubleM &weights, size_t from, size_t to, double a,
                   double b, const char *what)
{
    ASSERT_GE(nodes.size(), to) << what;
    ASSERT_EQ(nodes.size(), weights.size()) << what;
    EXPECT_NEAR(Sum(weights, from, to), std::fabs(b - a), 1e-6 * std::fabs(b - a)) << what;
    for (size_t i = from; i < to; ++i) {
        EXPECT_GT(nodes[i], std::min(a, b)) << what << " entry " << i;
        EXPECT_LT(nodes[i], std::max(a, b)) << what << " entry " << i;
    }
}

} // namespace

TEST(AutoMesh, StationsSitInColumnMiddles)
{
    LineState line = Stations({0, 10, 20, 30});
    line.Soundings[0].PosExtra = 100;
    line.Soundings[3].PosExtra = 130;
    line.Soundings[1].PosExtra = 110;
    line.Soundings[2].PosExtra = 120;
    line.StationSpacing = 10;
    arofdoubleM X, S;
    ASSERT_TRUE(BuildAutoMesh(line, 2, X, S, MeshConstructorSettings::StepFactor(3)));
    EXPECT_EQ(X, (arofdoubleM{-25, -15, -5, 5, 15, 25, 35, 45, 55}));
    EXPECT_EQ(line.MeshStep, 10.0);
    // Surface: the station elevations, linear between stations, end values outside.
    EXPECT_EQ(S, (arofdoubleM{100, 100, 100, 105, 115, 125, 130, 130, 130}));
    EXPECT_TRUE(line.ColumnQuadratureKind.empty()) << "only fixed-loop lines get quadrature kinds";
}

TEST(AutoMesh, StepTooBigCountsShorterGaps)
{
    const LineState line = Stations({0, 10, 20, 30, 32});
    double fraction = -1;
    EXPECT_TRUE(StepTooBig(line, 5, &fraction));
    EXPECT_DOUBLE_EQ(fraction, 0.25);
    EXPECT_FALSE(StepTooBig(line, 2, &fraction)) << "a step equal to a gap is not shorter";
    EXPECT_DOUBLE_EQ(fraction, 0.0);
    EXPECT_FALSE(StepTooBig(Stations({5}), 1000));
    // Gaps below 0.01 (soundings at one place) do not count.
    EXPECT_FALSE(StepTooBig(Stations({0, 0.001, 0.002, 10}), 5));
}

TEST(AutoMesh, DefaultStepIndex)
{
    LineState even = EvenStations(0, 10, 12, 5, 100);
    EXPECT_EQ(DefaultMeshStepIndex(even), 3) << "the step 2 × spacing is the first too big";
    even.StationSpacing = 100;
    EXPECT_EQ(DefaultMeshStepIndex(even), 0) << "1/8 × 100 already too big";
    even.StationSpacing = 0.1;
    EXPECT_EQ(DefaultMeshStepIndex(even), 5) << "no trial rejected";
    EXPECT_FALSE(DefaultMeshStepIndex(Stations({7})).has_value());
}

TEST(AutoMesh, LayerDepths)
{
    EXPECT_EQ(BuildLayerDepths(1, 2, 3), (arofdoubleM{0, 1, 3, 7}));
    EXPECT_EQ(MaximalDepth(1, 2, 3), 7.0);
    EXPECT_EQ(BuildLayerDepths(2, 1.5, 15).size(), 16u);
}

TEST(AutoMesh, MeshDefaultsAfterARead)
{
    // 12 central-loop soundings 10 m apart, loop 100 m.
    LineState line = EvenStations(0, 10, 12, 5, 100);
    line.StationSpacing = 0;
    line.TimeDomain = true;
    line.TimeGates = {1e-4, 1e-3};
    MeshConstructorSettings mesh;
    SetMeshDefaultsFromStations(line, mesh);
    EXPECT_EQ(line.StationSpacing, 10.0);
    EXPECT_EQ(line.ActiveChannels, line.TimeGates);
    EXPECT_EQ(mesh.StartResistivity, 100.0);
    EXPECT_EQ(mesh.LayerCount, 15);
    EXPECT_EQ(mesh.IncrementalFactor, 1.15);
    EXPECT_EQ(mesh.StepIndex, 2) << "one step finer than the proposed 1";
    EXPECT_EQ(mesh.TargetDepth, 175.0);
    EXPECT_EQ(mesh.ExtraCells, 3);
    // 1.2^8 = 4.2998: the first 1 × 1.2^k whose 15 layers (factor 1.15) pass 175 m, rounded up
    // to three significant digits.
    EXPECT_EQ(mesh.FirstThickness, 4.3);

    // Fewer than three gaps above 0.01: the array size is the spacing. Fixed loop defaults.
    LineState few = Stations({0, 0.005, 20, 40}, 7, 1000);
    SetMeshDefaultsFromStations(few, mesh);
    EXPECT_EQ(few.StationSpacing, 1000.0);
    EXPECT_EQ(mesh.TargetDepth, 1500.0);
    EXPECT_EQ(mesh.ExtraCells, 2);
    EXPECT_EQ(mesh.FirstThickness, 20.0) << "clamped to 20";

    LineState small = EvenStations(0, 1, 10, 0, 2);
    SetMeshDefaultsFromStations(small, mesh);
    EXPECT_EQ(mesh.FirstThickness, 0.5) << "clamped to 0.5";
    EXPECT_EQ(mesh.TargetDepth, 3.0);
}

// The proposed first layer reads short, at most three significant digits, as the mesh
// constructor shows it, and no thinner than the growth from a hundredth of the loop: its 15 layers
// still pass 1.75 loop sizes. Where the nearest three digits lie below the growth (1.5909 → 1.59,
// 14.318 → 14.3), the proposal is the next one up.
TEST(AutoMesh, ProposedFirstLayerIsShortAndPassesTheTargetDepth)
{
    const struct {
        double loop;
        double grown; // loop / 100 × 1.2^k, the first k whose layers pass 1.75 loops
        const char *text;
    } cases[] = {
        {20, 0.2 * 4.299816959999999, "0.86"}, // 1.2^8
        {37, 0.37 * 4.299816959999999, "1.6"},
        {100, 4.299816959999999, "4.3"},
        {333, 3.33 * 4.299816959999999, "14.4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loop);
        LineState line = EvenStations(0, 10, 12, 5, c.loop);
        MeshConstructorSettings mesh;
        SetMeshDefaultsFromStations(line, mesh);
        const std::string text = FloatToTextExact(0, 1, mesh.FirstThickness);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(TextToFloatChecked(text, false, 0, 0), mesh.FirstThickness) << "the text reads back";
        std::string digits;
        for (const char ch : text)
            if (std::isdigit(static_cast<unsigned char>(ch)) && (ch != '0' || !digits.empty()))
                digits += ch;
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        EXPECT_LE(digits.size(), 3u) << text;
        EXPECT_GE(mesh.FirstThickness, c.grown);
        EXPECT_LT(mesh.FirstThickness, c.grown * 1.01) << "rounded up by less than a unit of its third digit";
        EXPECT_GT(MaximalDepth(mesh.FirstThickness, mesh.IncrementalFactor, mesh.LayerCount), 1.75 * c.loop);
    }
}

TEST(AutoMesh, RefusesStepsThatCannotBuildAMesh)
{
    LineState line = Stations({0, 10, 20, 30});
    line.StationSpacing = 10;
    arofdoubleM X{1, 2}, S{3, 4};
    std::string why;
    EXPECT_FALSE(BuildAutoMesh(line, 2, X, S, MeshConstructorSettings::StepFactor(7), &why))
        << "an unknown step index gives factor 0";
    EXPECT_FALSE(why.empty());
    line.StationSpacing = 1e-9;
    EXPECT_FALSE(BuildAutoMesh(line, 2, X, S, 1.0, &why)) << "a tiny spacing gives too many columns";
    line.StationSpacing = 30.0 / (MaxMeshColumns - 6);
    EXPECT_FALSE(BuildAutoMesh(line, 4, X, S, 1.0)) << "limit counts the extra cells";
    EXPECT_TRUE(BuildAutoMesh(line, 2, X, S, 1.0));
    EXPECT_LE(X.size() - 1, static_cast<size_t>(MaxMeshColumns));
    LineState none;
    none.StationSpacing = 10;
    arofdoubleM X2{1, 2};
    EXPECT_FALSE(BuildAutoMesh(none, 2, X2, S, 1.0));
    EXPECT_EQ(X2, (arofdoubleM{1, 2})) << "a refusal leaves the nodes alone";
}

// A step below the spacing of doubles at the station once passed the column count and looped
// for ever: steps below a millimetre are refused, whatever the line gives, and nothing changes.
TEST(AutoMesh, StepsBelowAMillimetreAreRefusedWithoutLooping)
{
    for (const double position : {0.0, 1000.0, 1e7}) {
        for (const double spacing : {1e-20, 1e-12, 1e-4, MinMeshStep / 1.01}) {
            LineState line = Stations({position}, 5, spacing);
            line.StationSpacing = spacing;
            line.MeshStep = 7;
            arofdoubleM X{1, 2}, S{3, 4};
            std::string why;
            EXPECT_FALSE(BuildAutoMesh(line, 3, X, S, 1.0, &why)) << position << " " << spacing;
            EXPECT_NE(why.find("below 1 mm"), std::string::npos) << why;
            EXPECT_EQ(X, (arofdoubleM{1, 2}));
            EXPECT_EQ(line.MeshStep, 7);
        }
        // The smallest step still builds a mesh around the station.
        LineState line = Stations({position}, 5, 0.01);
        line.StationSpacing = MinMeshStep;
        arofdoubleM X, S;
        ASSERT_TRUE(BuildAutoMesh(line, 3, X, S, 1.0)) << position;
        EXPECT_EQ(X.size(), 8u) << position;
        for (size_t i = 1; i < X.size(); ++i)
            EXPECT_GT(X[i], X[i - 1]);
    }
}

TEST(AutoMesh, QuadratureRulesIntegrateExactly)
{
    // Gauss rules integrate low-order polynomials; the logarithmic rule integrates dx.
    const QuadratureRule lin = LinearRule(7, -3, 5);
    double m0 = 0, m3 = 0;
    for (size_t i = 0; i < lin.nodes.size(); ++i) {
        m0 += lin.weights[i];
        m3 += lin.weights[i] * std::pow(lin.nodes[i], 3);
    }
    EXPECT_NEAR(m0, 8, 1e-6);
    EXPECT_NEAR(m3, (std::pow(5, 4) - std::pow(-3, 4)) / 4, 1e-4);
    const QuadratureRule lg = LogarithmicRule(7, 150, 350, true);
    EXPECT_NEAR(Sum(lg.weights, 0, 7), 200, 1e-5);
    double inv = 0;
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_LT(lg.nodes[i], 0) << "left side abscissas are negated";
        inv += lg.weights[i] / std::fabs(lg.nodes[i]);
    }
    EXPECT_NEAR(inv, std::log(350.0 / 150.0), 1e-6);
}

TEST(AutoMesh, FixedLoopEdgesInsideTheMesh)
{
    // Loop 100 m (edges ±50); columns 7 m wide, nodes -65, -58, -51, -44, ..., 54, 61.
    LineState line = EvenStations(-54.5, 7, 16, 6, 100);
    arofdoubleM X, S;
    ASSERT_TRUE(BuildAutoMesh(line, 1, X, S, 1.0));
    ASSERT_EQ(X.size(), 19u);
    EXPECT_EQ(X[1], -58.0) << "8 m from the edge: stays";
    EXPECT_EQ(X[2], -50.0) << "-51 is 1 m < 0.15 × 7 from the edge: snapped";
    EXPECT_EQ(X[16], 47.0) << "3 m from the right edge: stays";
    EXPECT_EQ(X[17], 54.0);

    const arofintM &k = line.ColumnQuadratureKind;
    ASSERT_EQ(k.size(), 18u);
    EXPECT_EQ(k[0], -14) << "first column ends inside -A";
    EXPECT_EQ(k[1], 6);
    EXPECT_EQ(k[2], 6) << "both columns beside the node on the edge";
    EXPECT_EQ(k[3], 5);
    EXPECT_EQ(k[16], 10) << "the column that holds the right edge";
    EXPECT_EQ(k[17], 14);

    ExpectSegment(line.QuadNodesM14, line.QuadWeightsM14, 0, 7, -150, -58, "M14 linear");
    ExpectSegment(line.QuadNodesM14, line.QuadWeightsM14, 7, 14, -350, -150, "M14 logarithmic");
    ExpectSegment(line.QuadNodesP10, line.QuadWeightsP10, 0, 5, 47, 50, "P10 left of the edge");
    ExpectSegment(line.QuadNodesP10, line.QuadWeightsP10, 5, 10, 50, 54, "P10 right of the edge");
    ExpectSegment(line.QuadNodesP14, line.QuadWeightsP14, 0, 7, 61 - 7, 150, "P14 linear");
    ExpectSegment(line.QuadNodesP14, line.QuadWeightsP14, 7, 14, 150, 350, "P14 logarithmic");
    EXPECT_TRUE(line.QuadNodesM10.empty()) << "a node on the left edge needs no split column";
}

TEST(AutoMesh, FixedLoopLargerThanTheMesh)
{
    // Loop 1000 m around a 100 m line: both edges beyond the mesh.
    LineState line = EvenStations(0, 10, 11, 7, 1000);
    arofdoubleM X, S;
    ASSERT_TRUE(BuildAutoMesh(line, 2, X, S, 1.0));
    const size_t n = X.size() - 1;
    EXPECT_EQ(line.ColumnQuadratureKind.front(), -21);
    EXPECT_EQ(line.ColumnQuadratureKind.back(), 21);
    ExpectSegment(line.QuadNodesM21, line.QuadWeightsM21, 0, 7, -1500, -500, "M21 linear outside");
    ExpectSegment(line.QuadNodesM21, line.QuadWeightsM21, 7, 14, -3500, -1500, "M21 logarithmic");
    ExpectSegment(line.QuadNodesM21, line.QuadWeightsM21, 14, 21, -500, X[1], "M21 linear inside");
    ExpectSegment(line.QuadNodesP21, line.QuadWeightsP21, 0, 7, 500, 1500, "P21 linear outside");
    ExpectSegment(line.QuadNodesP21, line.QuadWeightsP21, 7, 14, 1500, 3500, "P21 logarithmic");
    ExpectSegment(line.QuadNodesP21, line.QuadWeightsP21, 14, 21, X[n - 1], 500, "P21 linear inside");
}

TEST(AutoMesh, FixedLoopSmallerThanTheMesh)
{
    // Loop 100 m, line from -300 to 300: the outer columns reach beyond ±A.
    LineState line = EvenStations(-300, 10, 61, 6, 100);
    arofdoubleM X, S;
    ASSERT_TRUE(BuildAutoMesh(line, 2, X, S, 1.0));
    const size_t n = X.size() - 1;
    const arofintM &k = line.ColumnQuadratureKind;
    EXPECT_EQ(k.front(), 7);
    EXPECT_EQ(k.back(), 7);
    // Edges at ±50 fall in the middle of 10 m columns: split columns of kinds -10 and 10.
    EXPECT_EQ(std::count(k.begin(), k.end(), -10), 1);
    EXPECT_EQ(std::count(k.begin(), k.end(), 10), 1);
    ExpectSegment(line.QuadNodesM10, line.QuadWeightsM10, 0, 5, -55, -50, "M10 left part");
    ExpectSegment(line.QuadNodesM10, line.QuadWeightsM10, 5, 10, -50, -45, "M10 right part");
    const double p = std::fabs(X[1]), q = std::fabs(X[n - 1]);
    ExpectSegment(line.QuadNodesM7, line.QuadWeightsM7, 0, 7, -(p + 200), -p, "M7");
    ExpectSegment(line.QuadNodesP7, line.QuadWeightsP7, 0, 7, q, q + 200, "P7");
}

namespace
{

namespace lr = qelt::test::loopref;

// A line of three 100 m central loops over the ground, gates a decade apart up to the latest, each
// value the independent reference's under the waveform.
LineState ReferenceLine(const lr::Ground &ground, double latest, lr::Waveform wave, lr::Data data)
{
    const arofdoubleM gates = {latest / 1000, latest / 100, latest / 10, latest};
    const auto [lo, hi] = lr::TimesAsked(gates, wave);
    const lr::LayeredLoop ref = lr::LayeredLoop::Circle(ground, 50, 0, lo, hi);
    arofdoubleM values;
    for (const double t : gates) {
        const lr::Value v = lr::GateValue(ref, wave, data, t);
        EXPECT_TRUE(v.Within(0.02)) << t << ": " << v.V << " +- " << v.Err;
        values.push_back(v.V);
    }
    LineState line = test::SyntheticLine{.Type = 5,
                                         .ArraySize = 100,
                                         .Channels = gates,
                                         .Positions = {0, 20, 40},
                                         .Components = 1,
                                         .Values = [&](int, int, int k) { return values[std::size_t(k)]; }}
                         .Make();
    line.PulseTime = wave.Pulse;
    line.RampTime = wave.Ramp;
    line.BFieldData = data == lr::Data::B;
    return line;
}

} // namespace

// Behind a pulse the switch-on takes most of a late gate's value away: read by the step-off
// formula it gave a ground 2.6 times too resistive (527 against 201 ohm-m) and a depth 1.6 times
// too deep. The late-time resistivity under the file's waveform gives a half-space back under any
// pulse and ramp, and a layered ground's within 20 % of its step-off line's.
TEST(AutoMesh, LateTimeResistivityTakesTheWaveform)
{
    struct Case {
        const char *what;
        lr::Ground ground;
        double latest;
        lr::Waveform wave;
        lr::Data data;
    };
    const lr::Ground halfspace{{100}, {}};
    const Case halfspaces[] = {
        {"step-off", halfspace, 0.01, {0, 0}, lr::Data::DBdt},
        {"1 ms pulse, 0.1 ms ramp", halfspace, 0.01, {1e-3, 1e-4}, lr::Data::DBdt},
        {"B, 1 ms pulse, 0.1 ms ramp", halfspace, 0.01, {1e-3, 1e-4}, lr::Data::B},
        {"8 ms pulse as long as its ramp", halfspace, 0.01, {8e-3, 8e-3}, lr::Data::DBdt},
    };
    for (const auto &c : halfspaces) {
        SCOPED_TRACE(c.what);
        const GatesReach r = LatestGatesReach(ReferenceLine(c.ground, c.latest, c.wave, c.data));
        EXPECT_NEAR(r.ApparentResistivity, 100, 1);
    }

    const lr::Ground conductor{{100, 10, 300}, {40, 40}}, cover{{3, 300}, {100}};
    const Case layered[] = {
        {"10 ms pulse, gates to 0.1 s", conductor, 0.1, {0.01, 0}, lr::Data::DBdt},
        {"10 ms pulse, 2 ms ramp", conductor, 0.1, {0.01, 0.002}, lr::Data::DBdt},
        {"B, 10 ms pulse, 2 ms ramp", conductor, 0.1, {0.01, 0.002}, lr::Data::B},
        {"1 ms pulse, gates to 0.8 s", cover, 0.8, {1e-3, 0}, lr::Data::DBdt},
    };
    for (const auto &c : layered) {
        SCOPED_TRACE(c.what);
        const GatesReach step = LatestGatesReach(ReferenceLine(c.ground, c.latest, {0, 0}, c.data));
        const GatesReach pulse = LatestGatesReach(ReferenceLine(c.ground, c.latest, c.wave, c.data));
        std::printf("%s: %.4g ohm-m and %.4g m, after a step-off %.4g ohm-m and %.4g m\n", c.what,
                    pulse.ApparentResistivity, pulse.Depth, step.ApparentResistivity, step.Depth);
        ASSERT_NE(step.ApparentResistivity, NoValue);
        EXPECT_EQ(pulse.Time, c.latest);
        EXPECT_NEAR(pulse.ApparentResistivity, step.ApparentResistivity, 0.2 * step.ApparentResistivity);
    }
}

// The note compares the depths as it shows them: a mesh of 15 layers from 1.9928 m by 1.2 ends at
// 143.55 m, and a gate that sees 144.3 m deep once gave "The mesh ends at 144 m ... from below 144 m".
TEST(AutoMesh, TheShallowMeshNoteNeverNamesOneDepthTwice)
{
    // A step-off line whose depth goes as its value to the power -1/3: scaled to the depth asked.
    const auto lineReaching = [](double depth) {
        LineState line = test::SyntheticLine{.Type = 5,
                                             .ArraySize = 100,
                                             .Channels = {1e-3, 1e-2},
                                             .Positions = {0, 20},
                                             .Components = 1,
                                             .Value = 1e-12}
                             .Make();
        line.PulseTime = 0;
        const double scale = std::pow(LatestGatesReach(line).Depth / depth, 3);
        for (rxtx &s : line.Soundings)
            for (double &v : s.Observed[0])
                v *= scale;
        EXPECT_NEAR(LatestGatesReach(line).Depth, depth, 1e-9 * depth);
        return line;
    };
    // The figures the note names: after "ends at " and after "from below ".
    const auto figures = [](const std::string &note) {
        const auto after = [&](const std::string &lead) {
            const std::size_t at = note.find(lead) + lead.size();
            return note.substr(at, note.find(" m", at) - at);
        };
        return std::make_pair(after("ends at "), after("from below "));
    };
    const double bottom = MaximalDepth(1.9928, 1.2, 15);
    ASSERT_NEAR(bottom, 143.55, 0.01);
    EXPECT_EQ(ShallowMeshNote(lineReaching(144.3), bottom), "");
    const std::string note = ShallowMeshNote(lineReaching(144.6), bottom);
    EXPECT_EQ(figures(note), std::make_pair(std::string("144"), std::string("145"))) << note;

    // Across the rounding of both figures, from whole metres down to three digits below 100 m.
    for (const double depth : {144.3, 99.96, 23.84}) {
        const LineState line = lineReaching(depth);
        for (double b = 0.9 * depth; b < 1.01 * depth; b += 0.001 * depth) {
            const std::string text = ShallowMeshNote(line, b);
            if (text.empty())
                continue;
            const auto [ends, below] = figures(text);
            EXPECT_LT(TextToFloatChecked(ends, false, 0, 0), TextToFloatChecked(below, false, 0, 0)) << text;
        }
    }
}

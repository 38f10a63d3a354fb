#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "numerics/LinLog.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>

using namespace born;

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct SetupFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    // Soundings of one survey type at the positions, every channel present.
    void makeLine(int type, const arofdoubleM &positions, int channels)
    {
        line.TimeGates.clear();
        line.AngularFrequencies.clear();
        arofdoubleM channelValues;
        for (int c = 0; c < channels; ++c)
            channelValues.push_back(1e-4 * (c + 1));
        qelt::test::SyntheticLine{.Type = type,
                                  .ArraySize = line.ArraySize, // set by each test
                                  .Channels = channelValues,
                                  .Positions = positions,
                                  .Values =
                                      [&positions](int i, int comp, int c) {
                                          const double x = positions[std::size_t(i)];
                                          return comp == 0 ? 1.0 + 0.01 * x * x + c : 0.3 + 0.001 * x;
                                      }}
            .FillInto(line);
    }
};

} // namespace

TEST_F(SetupFixture, DipolesSnapToTheGridAndShareNoNode)
{
    line.NodesX = {-20, -10, 0, 10, 20, 30, 40, 50};
    line.ArraySize = 20;
    const arofdoubleM measured = {0.0, 13.0, 19.98, 20.02, 36.0};
    makeLine(0, measured, 2);
    PrepareBornSoundings(e, 10.0);
    const double expectX[] = {0, 10, 20, 20, 40};
    const bool expectActive[] = {true, true, true, false, true};
    const int expectColumn[] = {1, 2, 3, 3, 5}; // a node between two columns belongs to the left one
    for (int i = 0; i < 5; ++i) {
        const auto &s = line.Soundings[i];
        // The engine works on the grid; the line keeps where the soundings were measured.
        EXPECT_DOUBLE_EQ(e.BornPosition(std::size_t(i)), expectX[i]) << i;
        EXPECT_EQ(s.Position, measured[std::size_t(i)]) << i;
        EXPECT_EQ(s.BornActive, expectActive[i]) << i;
        // The array's ends stand around the measured position: a project keeps them.
        EXPECT_EQ(s.TxX, measured[std::size_t(i)] - 10) << i;
        EXPECT_EQ(s.RxX, measured[std::size_t(i)] + 10) << i;
        EXPECT_EQ(s.Column, expectColumn[i]) << i;
    }
    EXPECT_TRUE(e.HalfStrikeIntegration);

    // Dipoles across the line: source and receiver at -a/2 and a/2 along strike.
    makeLine(1, {4.9, 15.2}, 1);
    PrepareBornSoundings(e, 10.0);
    EXPECT_DOUBLE_EQ(e.BornPosition(1), 14.9);
    EXPECT_EQ(line.Soundings[1].Position, 15.2);
    EXPECT_EQ(line.Soundings[1].TxX, 15.2);
    EXPECT_EQ(line.Soundings[1].RxX, 15.2);
    EXPECT_DOUBLE_EQ(line.Soundings[1].TxY, -10);
    EXPECT_DOUBLE_EQ(line.Soundings[1].RxY, 10);
}

TEST_F(SetupFixture, ChannelsInterpolateLinearlyBelowSixPointsAndByAkimaFromSix)
{
    line.NodesX = {0, 10, 20, 30, 40, 50, 60, 70};
    for (int count : {5, 6}) {
        arofdoubleM pos;
        for (int i = 0; i < count; ++i)
            pos.push_back(3.0 + 11.3 * i);
        makeLine(5, pos, 1);
        line.Soundings[2].Observed[0][0] = NoValue;
        arofdoubleM xs, ys;
        for (const auto &s : line.Soundings)
            if (s.Observed[0][0] != NoValue)
                xs.push_back(s.Position), ys.push_back(s.Observed[0][0]);
        PrepareBornSoundings(e, 10.0);
        for (int i = 0; i < count; ++i) {
            const auto &s = line.Soundings[i];
            const double snapped = 3.0 + std::nearbyint(11.3 * i / 10.0) * 10.0;
            EXPECT_DOUBLE_EQ(s.ColumnX, snapped);
            EXPECT_DOUBLE_EQ(s.Position, pos[i]) << "loops keep their positions";
            if (i == 2) {
                EXPECT_EQ(s.BornData[0][0], NoValue) << "its own datum is missing";
                continue;
            }
            const double expected =
                xs.size() >= 6 ? EvaluateAkimaSpline(BuildAkimaSpline(xs, ys, int(xs.size())), snapped)
                               : InterpolateInTable(xs, ys, snapped);
            EXPECT_DOUBLE_EQ(s.BornData[0][0], expected) << count << " " << i;
        }
    }
}

TEST_F(SetupFixture, FixedLoopsKeepPositionsAndCopyData)
{
    line.NodesX = {0, 10, 20};
    line.FixedLoopOffset = 7;
    makeLine(6, {3.0, 17.0}, 2);
    PrepareBornSoundings(e, 10.0);
    EXPECT_FALSE(e.HalfStrikeIntegration);
    EXPECT_EQ(line.Soundings[1].BornData[0], line.Soundings[1].Observed[0]);
    EXPECT_DOUBLE_EQ(line.Soundings[1].LoopRxY, 7);
    EXPECT_EQ(line.Soundings[1].Column, 1);
}

TEST_F(SetupFixture, StrikeNodes)
{
    line.ArraySize = 500;
    makeLine(5, {0.0}, 1);
    struct Case {
        double width, s1, s2, s3;
    } cases[] = {{10, 12.5, 87.5, 150}, {20, 125, 162.5, 211.25}};
    for (const Case &c : cases) {
        line.NodesX = {0, c.width, 2 * c.width, 3 * c.width};
        e.HalfStrikeIntegration = true;
        BuildStrikeNodes(e, 125);
        ASSERT_EQ(e.StrikeNodes.size(), 11u);
        EXPECT_DOUBLE_EQ(e.StrikeNodes[1], c.s1);
        EXPECT_DOUBLE_EQ(e.StrikeNodes[2] - e.StrikeNodes[1], c.s2);
        EXPECT_DOUBLE_EQ(e.StrikeNodes[3] - e.StrikeNodes[2], c.s3);
    }
    e.HalfStrikeIntegration = false;
    BuildStrikeNodes(e, 125);
    ASSERT_EQ(e.StrikeNodes.size(), 21u);
    EXPECT_DOUBLE_EQ(e.StrikeNodes[0], -e.StrikeNodes[20]);

    // Fixed loop without side and offset: -w/2, 0, w/2 and the offset collapse into one 0.
    makeLine(7, {0.0}, 1);
    line.NodesZ = {0, 50, 200};
    line.ArraySize = 100;
    line.FixedLoopSideY = 0;
    line.FixedLoopOffset = 0;
    BuildStrikeNodes(e, 25);
    EXPECT_EQ(e.StrikeNodes, (arofdoubleM{-500, -300, -150, 0, 150, 300, 500}));
    line.NodesZ = {0, 600}; // a deep mesh: p = depth / 2
    line.FixedLoopSideY = 80;
    line.FixedLoopOffset = 40.01;
    BuildLoopStrikeNodes(e);
    EXPECT_EQ(e.StrikeNodes, (arofdoubleM{-1500, -900, -450, -40, 0, 40, 450, 900, 1500}));
}

TEST_F(SetupFixture, HostWeightsAndModelFromHosts)
{
    line.NodesX = {0, 10, 20, 30, 40};
    line.NodesZ = {0, 10, 30};
    makeLine(0, {-5.0, 15.0, 35.0}, 1);
    // One host: nothing changes and every column is the host model.
    e.HostPositions = {0};
    e.HostModels = {{10, 20}};
    line.Soundings[1].HostWeights[0] = {0.25, 0.75};
    ComputeHostWeights(e);
    EXPECT_EQ(line.Soundings[1].HostWeights[0][0], 0.25);
    ModelFromHostModels(e);
    for (const auto &col : line.ModelValues)
        EXPECT_EQ(col, (arofdoubleM{10, 20}));

    e.HostPositions = {0, 20, 40};
    e.HostModels = {{10, 10}, {40, 40}, {100, 100}};
    ComputeHostWeights(e);
    EXPECT_EQ(line.Soundings[0].HostIndex, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(line.Soundings[0].HostWeights[0], (std::array<double, 2>{1, 0}));
    EXPECT_EQ(line.Soundings[1].HostIndex, (std::array<std::int32_t, 2>{0, 1}));
    EXPECT_DOUBLE_EQ(line.Soundings[1].HostWeights[0][0], 0.25);
    EXPECT_DOUBLE_EQ(line.Soundings[1].HostWeights[0][1], 0.75);
    ASSERT_EQ(e.ColumnHostWeights.size(), 4u);
    EXPECT_EQ(e.ColumnHostWeights[3].LeftIndex, 1);
    ModelFromHostModels(e);
    // Column centre 5: three quarters host 0, one quarter host 1, blended as conductivities.
    EXPECT_DOUBLE_EQ(line.ModelValues[0][0], 1.0 / (0.75 / 10 + 0.25 / 40));
}

TEST_F(SetupFixture, ParameterVectorRunsColumnByColumn)
{
    line.NodesX = {0, 10, 20};
    line.NodesZ = {0, 5, 10, 20};
    e.ParameterCount = 6;
    arofdoubleM p;
    ModelToParameterVector(e, {{1, 2, 3}, {4, 5, 6}}, p);
    ASSERT_EQ(p.size(), 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(p[k], std::log(k + 1.0));
    EXPECT_THROW(ModelToParameterVector(e, {{1, 2}, {4, 5}}, p), RangeError);
}

TEST_F(SetupFixture, AmplitudeAndPhaseToRealAndImaginary)
{
    const struct {
        double phi;
        int sc, ss;
    } cases[] = {{0, 1, 1},    {-Pi / 2, 1, -1}, {Pi / 2, 1, 1}, {-2.5, -1, -1},
                 {2.5, -1, 1}, {0.4, 1, 1},      {-0.4, 1, -1}};
    for (const auto &c : cases) {
        const QuadrantSigns s = PhaseQuadrantSigns(c.phi);
        EXPECT_EQ(s.Cos, c.sc) << c.phi;
        EXPECT_EQ(s.Sin, c.ss) << c.phi;
        EXPECT_NEAR(AmpPhaseToReIm(0, c.phi, 3.0), -3.0 * std::cos(c.phi), 1e-15);
        EXPECT_NEAR(AmpPhaseToReIm(1, c.phi, 3.0), -3.0 * std::sin(c.phi), 1e-15);
    }
}

TEST_F(SetupFixture, DataVectorNumbersUsableDataComponentByComponent)
{
    line.NodesX = {0, 10, 20, 30};
    makeLine(0, {0.0, 10.0, 20.0}, 3);
    PrepareBornSoundings(e, 10.0);
    line.Soundings[0].BornData[0][1] = NoValue;
    line.Soundings[1].Enabled[1][2] = false;
    line.Soundings[2].BornActive = false;
    line.Soundings[1].Weights[0][0] = -4.0;
    settings.InvertPhases = false;
    BuildBornDataVector(e);
    EXPECT_EQ(e.DataCount, 5);
    EXPECT_EQ(e.FirstComponentEnd, 4);
    EXPECT_EQ(line.Soundings[0].DataIndex[0], (arofintM{0, -1, 1}));
    EXPECT_EQ(line.Soundings[1].DataIndex[0], (arofintM{2, 3, 4}));
    EXPECT_EQ(line.Soundings[2].DataIndex[0], (arofintM{-1, -1, -1}));
    EXPECT_EQ(e.DataWeights[2], 4.0);

    settings.InvertPhases = true;
    BuildBornDataVector(e);
    EXPECT_EQ(e.FirstComponentEnd, 4);
    EXPECT_EQ(e.DataCount, 10);
    EXPECT_EQ(line.Soundings[1].DataIndex[1], (arofintM{8, 9, -1}));
    EXPECT_EQ(e.InitialDataWeights, e.DataWeights);

    // Only the channels whose curves are shown, when asked.
    settings.InvertVisible = true;
    e.ChannelCurveShown = {true, false, true};
    BuildBornDataVector(e);
    EXPECT_EQ(line.Soundings[1].DataIndex[0], (arofintM{2, -1, 3}));

    // Re/im mode converts the working values; a pair with a missing half is dropped.
    settings.InvertVisible = false;
    settings.ReImMode = qelt::ReImMode::RealImaginary;
    const double A = line.Soundings[1].BornData[0][0], phi = line.Soundings[1].BornData[1][0];
    BuildBornDataVector(e);
    EXPECT_NEAR(line.Soundings[1].BornData[0][0], -A * std::cos(phi), 1e-12);
    EXPECT_NEAR(line.Soundings[1].BornData[1][0], -A * std::sin(phi), 1e-12);
    EXPECT_EQ(line.Soundings[0].BornData[1][1], NoValue);
}

TEST_F(SetupFixture, LinLogConstantFromDataAndBarrier)
{
    makeLine(5, {0.0, 10.0}, 4);
    for (auto &s : line.Soundings)
        s.Observed[0] = {1e-2, 1e-4, 1e-6, 1e-9};
    settings.LinLogBarrier = -1;
    AutoBornLinLogConstant(e);
    // Starts at lo / 5 = 2e-7 and doubles until the variation has dropped by 5 %.
    const double C = settings.BornLinLogConstant;
    auto variation = [&](double c) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            v += std::fabs(ValueToLinLog(line.Soundings[0].Observed[0][k], c) -
                           ValueToLinLog(line.Soundings[0].Observed[0][k + 1], c));
        return v;
    };
    EXPECT_GT(C, 2e-7);
    EXPECT_NEAR(std::log2(C / 2e-7), std::round(std::log2(C / 2e-7)), 1e-9);
    EXPECT_LT(variation(C) / variation(2e-7), 0.95);
    EXPECT_GE(variation(C / 2) / variation(2e-7), 0.95);

    settings.LinLogBarrier = 0;
    AutoBornLinLogConstant(e);
    EXPECT_EQ(settings.BornLinLogConstant, 0.0);
    settings.LinLogBarrier = 5e4;
    AutoBornLinLogConstant(e);
    EXPECT_DOUBLE_EQ(settings.BornLinLogConstant, 0.05);
    settings.LinLogBarrier = NoValue;
    AutoBornLinLogConstant(e);
    EXPECT_DOUBLE_EQ(settings.BornLinLogConstant, C);
}

TEST_F(SetupFixture, LinLogConstantOfALineWithoutNeighbouringValues)
{
    // A line of one gate, or one whose neighbouring gates never both hold a value: the variation
    // the search measures was 0 at every constant, the ratio 0 / 0, and the constant doubled past
    // every datum (which the fit then scores as almost 0). It stays where the search starts, a
    // fifth of the least |value|: every datum on the logarithmic part of the scale. The values the
    // search starts from are those above 1e-8, or every one other than 0 where none is (the
    // search started at 2e29).
    settings.LinLogBarrier = -1;
    const struct {
        const char *what;
        int gates;
        std::vector<arofdoubleM> values; // per sounding
        double start;                    // lo / 5
        bool searched;                   // neighbours hold values: the search goes on from start
    } cases[] = {
        {"one gate", 1, {{3e-6}, {5e-6}, {4e-6}}, 3e-6 / 5, false},
        {"no neighbours",
         4,
         {{1e-2, NoValue, 1e-6, NoValue}, {NoValue, 1e-4, NoValue, 1e-9}},
         1e-6 / 5,
         false},
        {"all below 1e-8", 4, {{5e-9, 2e-10, 1e-11, 3e-12}, {4e-9, 1e-10, 2e-11, 0.0}}, 3e-12 / 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        makeLine(5, arofdoubleM(c.values.size(), 0.0), c.gates);
        double hi = 0;
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            line.Soundings[k].Observed[0] = c.values[k];
            for (double v : c.values[k])
                if (v != NoValue)
                    hi = std::max(hi, std::fabs(v));
        }
        settings.BornLinLogConstant = 0.01;
        AutoBornLinLogConstant(e);
        const double C = settings.BornLinLogConstant;
        EXPECT_TRUE(std::isfinite(C));
        if (c.searched) {
            EXPECT_GE(C, c.start);
            EXPECT_LE(C, 2 * hi);
            EXPECT_NEAR(std::log2(C / c.start), std::round(std::log2(C / c.start)), 1e-9);
        } else {
            EXPECT_DOUBLE_EQ(C, c.start);
        }
    }
}

TEST_F(SetupFixture, GateConstantsForDataOfBothSigns)
{
    // A fixed loop's receiver beyond the loop: each gate's constant is 1 % of its largest
    // |value| over the line, unless the barrier gives a constant; data of one sign keep one.
    makeLine(7, {0.0, 10.0}, 4);
    line.Soundings[0].Observed[0] = {2e-2, 1e-4, -1e-6, -1e-9};
    line.Soundings[1].Observed[0] = {-5e-2, 3e-4, NoValue, 2e-9};
    const arofdoubleM want = {5e-4, 3e-6, 1e-8, 2e-11};
    for (const double barrier : {0.0, -1.0, NoValue}) {
        SCOPED_TRACE(barrier);
        settings.LinLogBarrier = barrier;
        SignedDataGateConstants(e);
        ASSERT_EQ(e.GateLinLogConstants.size(), want.size());
        for (std::size_t g = 0; g < want.size(); ++g) {
            EXPECT_NEAR(e.GateLinLogConstants[g], want[g], 1e-12 * want[g]);
            EXPECT_EQ(e.TimeLinLogConstant(g), e.GateLinLogConstants[g]);
        }
    }
    settings.LinLogBarrier = 5e4;
    SignedDataGateConstants(e);
    EXPECT_TRUE(e.GateLinLogConstants.empty());
    EXPECT_EQ(e.TimeLinLogConstant(0), settings.BornLinLogConstant);

    settings.LinLogBarrier = 0;
    for (auto &s : line.Soundings)
        for (double &v : s.Observed[0])
            if (v != NoValue)
                v = std::fabs(v);
    SignedDataGateConstants(e);
    EXPECT_TRUE(e.GateLinLogConstants.empty());
}

TEST_F(SetupFixture, LinLogConstantLeavesOutValuesThatAreNotFinite)
{
    // An infinite value made the doubling search endless (its upper bound infinite, the ratio of
    // variations NaN). Such a value now takes no part, as a missing one does: the constant is
    // the one of the same data with NoValue in its place.
    makeLine(5, {0.0, 10.0}, 4);
    settings.LinLogBarrier = -1;
    for (auto &s : line.Soundings)
        s.Observed[0] = {1e-2, 1e-4, 1e-6, 1e-9};
    line.Soundings[1].Observed[0][1] = NoValue;
    AutoBornLinLogConstant(e);
    const double expected = settings.BornLinLogConstant;
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        line.Soundings[1].Observed[0][1] = bad;
        settings.BornLinLogConstant = 0.01;
        // A search that never ends fails here rather than at the suite's timeout.
        auto done = std::async(std::launch::async, [this] { AutoBornLinLogConstant(e); });
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            std::fprintf(stderr, "AutoBornLinLogConstant did not end with the value %g\n", bad);
            std::_Exit(1);
        }
        EXPECT_EQ(settings.BornLinLogConstant, expected) << bad;
    }
}

#include "common/SyntheticLine.h"
#include "inversion/BestIteration.h"
#include "inversion/BornEngine.h"
#include "numerics/ComplexMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <future>

using namespace born;

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct CountingProgress : qelt::Progress {
    int gauge = -1, stopAfter = -1, polls = 0;
    std::vector<std::string> texts;
    void SetGauge(int p) override { gauge = p; }
    void SetStatusText(const std::string &t) override { texts.push_back(t); }
    void Breathe() override {}
    bool StopRequested() const override
    {
        return stopAfter >= 0 && ++const_cast<CountingProgress *>(this)->polls > stopAfter;
    }
};

// A frequency-domain dipole line (type 0) over a half-space; observed data from the host
// response of the half-space itself.
struct DriverFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    BornEngine e{line, settings, &pool};
    CountingProgress progress;

    void SetUp() override
    {
        pool.StartBornWorkers(4);
        e.JobProgress = &progress;
        e.CellWidth = 20;
        qelt::test::SyntheticLine{.Type = 0,
                                  .ArraySize = 40,
                                  .Channels = {2 * Pi * 500, 2 * Pi * 2000, 2 * Pi * 8000},
                                  .Positions = qelt::test::StationRow(90, 20, 9)}
            .FillInto(line);
        for (int i = 0; i <= 16; ++i)
            line.NodesX.push_back(20.0 * i);
        line.NodesZ = {0, 8, 18, 30, 45, 65, 90};
        line.ModelValues.assign(16, arofdoubleM(6, 100.0));
        // Half-space data.
        qelt::LineState probeLine = line;
        BornEngine probe(probeLine, settings);
        PrepareBornSoundings(probe, 20);
        BuildStrikeNodes(probe, 10);
        BuildKernelDistances(probe);
        ComputeFreeSpaceResponses(probe);
        for (int f = 0; f < 3; ++f) {
            BuildHalfspaceLayers(probe, 0.0, 50.0);
            complex H;
            HostResponse(probe, H, line.AngularFrequencies[f]);
            const complex q = RealMinusComplex(1.0, ComplexDiv(H, probe.FreeSpaceResponses[f]));
            for (auto &s : line.Soundings) {
                s.Observed[0][f] = ComplexAbs(q);
                s.Observed[1][f] = std::atan(q.im / q.re);
            }
        }
    }
};

} // namespace

TEST_F(DriverFixture, HalfspaceDataKeepAHalfspaceModel)
{
    settings.IterationsNumber = 2;
    settings.StartModelSource = qelt::StartModelSource::ApparentResistivity;
    settings.SmoothingValue = 0.05;
    int refreshes = 0;
    e.RefreshModelSection = [&] { ++refreshes; };
    RunBornInversion(e);
    ASSERT_EQ(e.Iterations.size(), 2u);
    // The start value recovers the half-space; the updates keep the inner cells near it.
    for (int i = 3; i < 13; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(std::log(line.ModelValues[i][j]), std::log(50.0), 0.15) << i << " " << j;
    EXPECT_EQ(settings.SmoothingValue, 0.05) << "restored after the run";
    EXPECT_EQ(progress.gauge, 0);
    // The run is judged by its Born forward; the status also names the layered columns' fit. (A
    // run whose misfit still fell at its last iteration says that it stopped at its limit; the
    // start fits the half-space to about 1e-7, so that the second iteration may fit no better.)
    const std::string &outcome = progress.texts.back();
    EXPECT_TRUE(outcome.rfind("Inversion done, Born forward: RMS misfit of log data ", 0) == 0 ||
                (outcome.find("iteration limit") != std::string::npos &&
                 outcome.find("Born-forward misfit") != std::string::npos) ||
                outcome.find("fitted worse (Born-forward misfit") != std::string::npos)
        << outcome;
    EXPECT_NE(progress.texts.back().find("; layered columns "), std::string::npos) << progress.texts.back();
    EXPECT_LT(e.FinalLayeredMisfit, 0.05);
    ASSERT_GE(e.KeptIteration, 1);
    EXPECT_LT(e.FinalMisfit, 0.01);
    EXPECT_EQ(e.Iterations[static_cast<std::size_t>(e.KeptIteration - 1)].Misfit, e.FinalMisfit)
        << "the iteration store keeps the misfit";
    EXPECT_GE(refreshes, 3);
    EXPECT_FALSE(line.Soundings[4].Calculated[0].empty());
    EXPECT_NEAR(line.Soundings[4].Calculated[0][1], line.Soundings[4].Observed[0][1],
                0.05 * line.Soundings[4].Observed[0][1]);
    EXPECT_TRUE(e.JacobianColumns.empty()) << "the run's vectors are released";
}

TEST_F(DriverFixture, StopRequestEndsTheRunWithoutStoringTheIteration)
{
    settings.IterationsNumber = 3;
    settings.SmoothingValue = 0.07;
    progress.stopAfter = 3; // after the host models of the first iteration
    RunBornInversion(e);
    EXPECT_TRUE(e.Iterations.empty());
    EXPECT_EQ(settings.SmoothingValue, 0.07);
    EXPECT_EQ(progress.gauge, 0);
    EXPECT_EQ(progress.texts.back(),
              "Inversion stopped before the first iteration; the section holds the start model");
}

TEST_F(DriverFixture, IterationsAreShownWithTheirOwnCalculatedData)
{
    // With two hosts the sensitivity phase computes the hosts' cells' responses; an iteration is
    // reported with its own section's responses all the same.
    settings.IterationsNumber = 2;
    settings.HostModelsNumber = 2;
    settings.SmoothingValue = 0.05;
    for (std::size_t c = 0; c < line.ModelValues.size(); ++c)
        for (double &v : line.ModelValues[c])
            v = c < 8 ? 30.0 : 300.0;
    settings.StartModelSource = qelt::StartModelSource::CurrentModel;
    std::vector<std::vector<std::array<arofdoubleM, 2>>> shown;
    e.IterationDone = [&](int, double, double) {
        shown.emplace_back();
        for (const auto &s : line.Soundings)
            shown.back().push_back(s.Calculated);
    };
    RunBornInversion(e);
    ASSERT_EQ(e.Iterations.size(), 2u);
    ASSERT_EQ(shown.size(), 2u);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        line.ModelValues = e.Iterations[k].Model;
        RecomputeSoundingResponses(e);
        for (std::size_t i = 0; i < line.Soundings.size(); ++i)
            EXPECT_EQ(shown[k][i], line.Soundings[i].Calculated)
                << "iteration " << k + 1 << " sounding " << i;
    }
}

TEST_F(DriverFixture, StopBeforeTheFirstJudgementLeavesTheCurrentSectionAsItWas)
{
    // A section that changes along the line: its hosts' cells (a lateral average) differ from it.
    settings.IterationsNumber = 3;
    settings.StartModelSource = qelt::StartModelSource::CurrentModel;
    for (std::size_t c = 0; c < line.ModelValues.size(); ++c)
        for (double &v : line.ModelValues[c])
            v = c < 8 ? 30.0 : 300.0;
    const ararofdoubleM start = line.ModelValues;
    progress.stopAfter = 3; // in the first sensitivity phase
    RunBornInversion(e);
    EXPECT_TRUE(e.Iterations.empty());
    EXPECT_EQ(line.ModelValues, start);
    EXPECT_EQ(
        progress.texts.back().rfind("Inversion stopped before the first iteration; the section holds the "
                                    "start model",
                                    0),
        0u)
        << progress.texts.back();
}

TEST_F(DriverFixture, CurrentModelMovesTowardsTheData)
{
    // Start from 200 ohm-m over data of 50 ohm-m: the iterations must lower the resistivity.
    settings.IterationsNumber = 3;
    settings.StartModelSource = qelt::StartModelSource::CurrentModel;
    settings.SmoothingValue = 0.01;
    line.ModelValues.assign(16, arofdoubleM(6, 200.0));
    RunBornInversion(e);
    ASSERT_EQ(e.Iterations.size(), 3u);
    double first = 0, last = 0;
    for (int i = 4; i < 12; ++i)
        for (int j = 0; j < 3; ++j) {
            first += std::log(e.Iterations[0].Model[i][j]);
            last += std::log(e.Iterations[2].Model[i][j]);
        }
    first /= 24, last /= 24;
    EXPECT_LT(first, std::log(200.0));
    EXPECT_LT(std::fabs(last - std::log(50.0)), std::fabs(first - std::log(50.0)));
    EXPECT_LT(std::fabs(last - std::log(50.0)), 0.5);
}

namespace
{

// The fixture's line numbered as a run numbers it, without cells (the Born forward of any model
// is then the host data in CalcDataVector), and the host data set by calc(sounding, component,
// channel, working datum).
template <class Calc> void setBornForward(BornEngine &e, qelt::InversionSettings &settings, Calc calc)
{
    auto &line = e.Line;
    const ararofdoubleM model = line.ModelValues;
    line.ModelValues.clear(); // Re/im: the parts by the data's own phases
    PrepareBornSoundings(e, 20);
    BuildBornDataVector(e);
    line.ModelValues = model;
    e.ParameterCount = 0;
    // The run's constant for real and imaginary parts: ten times the typical datum.
    double sum = 0;
    int n = 0;
    for (const auto &snd : line.Soundings)
        for (int comp = 0; comp < 2; ++comp)
            for (std::size_t c = 0; c < snd.DataIndex[comp].size(); ++c)
                if (snd.DataIndex[comp][c] >= 0)
                    sum += std::log(std::fabs(snd.BornData[comp][c])), ++n;
    settings.ReImLinLogConstant = 10 * std::exp(sum / n);
    e.CalcDataVector = FloatVector(e.DataCount);
    for (std::size_t i = 0; i < line.Soundings.size(); ++i)
        for (int comp = 0; comp < 2; ++comp)
            for (std::size_t c = 0; c < line.Soundings[i].DataIndex[comp].size(); ++c)
                if (const int k = line.Soundings[i].DataIndex[comp][c]; k >= 0)
                    e.CalcDataVector.Set(k, static_cast<float>(calc(int(i), comp, int(c))));
}

} // namespace

TEST_F(DriverFixture, BornForwardMisfitReadsAsARelativeDifferenceInEveryMode)
{
    // Fields 5 % too large and turned by 0.05 rad: as amplitudes and phases, and as real and
    // imaginary parts, the misfit is the RMS of ln 1.05 and 0.05, about 0.05. On the lin-log
    // scale of the fit (its constant ten times the typical datum) the real and imaginary parts
    // read some 30 times less.
    const std::complex<double> change = std::polar(1.05, 0.05);
    const double expected = std::sqrt((std::pow(std::log(1.05), 2) + 0.05 * 0.05) / 2);
    struct Case {
        qelt::ReImMode mode;
        double expected;
    } const cases[] = {{qelt::ReImMode::AmplitudePhase, expected}, {qelt::ReImMode::RealImaginary, expected}};
    for (const Case &c : cases) {
        settings.ReImMode = c.mode;
        settings.InvertPhases = true;
        const bool reIm = c.mode == qelt::ReImMode::RealImaginary;
        setBornForward(e, settings, [&](int i, int comp, int ch) {
            const auto &b = line.Soundings[std::size_t(i)].BornData;
            if (!reIm)
                return comp == 0 ? 1.05 * b[0][std::size_t(ch)] : b[1][std::size_t(ch)] + 0.05;
            const std::complex<double> z =
                std::complex<double>(b[0][std::size_t(ch)], b[1][std::size_t(ch)]) * change;
            return comp == 0 ? z.real() : z.imag();
        });
        ASSERT_GT(e.DataCount, 20);
        EXPECT_NEAR(BornForwardMisfit(e, line.ModelValues, line.ModelValues), c.expected, 1e-5)
            << (reIm ? "Re/im" : "amplitude and phase");
    }
}

TEST(BornTimeDomainMisfit, ReadsAsARelativeDifferenceWithOrWithoutASignChange)
{
    // Time-domain values 5 % too large score about ln 1.05 whether the line's data keep one sign
    // (the logarithm) or change sign (each gate's lin-log constant, 1 % of its largest value);
    // the lin-log scale counts decades and read 2.3 times less.
    for (const bool bothSigns : {false, true}) {
        qelt::LineState line;
        qelt::InversionSettings settings;
        BornEngine e{line, settings};
        qelt::test::SyntheticLine{.Type = 5,
                                  .ArraySize = 100,
                                  .Channels = {1e-5, 1e-4, 1e-3},
                                  .Positions = qelt::test::StationRow(10, 20, 8),
                                  .Components = 1,
                                  .Values =
                                      [&](int i, int, int k) {
                                          const double v = std::pow(10.0, -k) * (1 + 0.1 * i);
                                          return bothSigns && i % 2 ? -v : v;
                                      }}
            .FillInto(line);
        for (int i = 0; i <= 10; ++i)
            line.NodesX.push_back(20.0 * i);
        line.NodesZ = {0, 10, 30, 60};
        line.ModelValues.assign(10, arofdoubleM(3, 100.0));
        PrepareBornSoundings(e, 20);
        AutoBornLinLogConstant(e);
        SignedDataGateConstants(e);
        ASSERT_EQ(e.GateLinLogConstants.empty(), !bothSigns);
        BuildBornDataVector(e);
        ASSERT_EQ(e.DataCount, 24);
        e.ParameterCount = 0;
        e.CalcDataVector = FloatVector(e.DataCount);
        for (const auto &snd : line.Soundings)
            for (std::size_t c = 0; c < snd.DataIndex[0].size(); ++c)
                e.CalcDataVector.Set(snd.DataIndex[0][c], static_cast<float>(1.05 * snd.BornData[0][c]));
        EXPECT_NEAR(BornForwardMisfit(e, line.ModelValues, line.ModelValues), std::log(1.05), 0.001)
            << (bothSigns ? "both signs" : "one sign");
    }
}

TEST_F(DriverFixture, BornForwardThatCannotBeScoredIsNeverTheBest)
{
    // The judge used to pass over a datum it could not score and to give 0 when none was left:
    // an iteration whose forward went non-physical could beat every other. A model that cannot
    // be scored on every datum the start model was scored on now scores infinity (NaN when
    // nothing at all is scored), which the keep-best rule never keeps.
    struct Case {
        const char *name;
        int sounding, channel; // -1: every datum
        double factor;         // of the amplitude; NaN for a NaN forward
    } const cases[] = {{"a NaN amplitude", 4, 1, NAN},
                       {"a negative amplitude", 4, 1, -1.0},
                       {"an infinite amplitude", 2, 0, INFINITY},
                       {"every amplitude NaN", -1, -1, NAN}};
    settings.ReImMode = qelt::ReImMode::AmplitudePhase;
    settings.InvertPhases = true;
    setBornForward(e, settings, [&](int i, int comp, int ch) {
        const double b = line.Soundings[std::size_t(i)].BornData[std::size_t(comp)][std::size_t(ch)];
        return comp == 0 ? 1.1 * b : b;
    });
    const double start = BornForwardMisfit(e, line.ModelValues, line.ModelValues);
    ASSERT_NEAR(start, std::log(1.1) / std::sqrt(2.0), 1e-5);
    for (const Case &c : cases) {
        // Every other datum fits exactly: passing over the bad ones would score 0.
        for (std::size_t i = 0; i < line.Soundings.size(); ++i)
            for (int comp = 0; comp < 2; ++comp)
                for (std::size_t ch = 0; ch < line.Soundings[i].DataIndex[comp].size(); ++ch) {
                    const int k = line.Soundings[i].DataIndex[comp][ch];
                    if (k < 0)
                        continue;
                    const double b = line.Soundings[i].BornData[comp][ch];
                    const bool bad =
                        comp == 0 && (c.sounding < 0 || (int(i) == c.sounding && int(ch) == c.channel));
                    e.CalcDataVector.Set(k, static_cast<float>(bad ? b * c.factor : b));
                }
        const double misfit = BornForwardMisfit(e, line.ModelValues, line.ModelValues);
        EXPECT_FALSE(std::isfinite(misfit)) << c.name << ": " << misfit;
        qelt::BestIterationRule rule;
        rule.Start(start);
        EXPECT_FALSE(rule.Record(1, misfit)) << c.name;
    }
}

namespace
{
// Six central-loop soundings (50 m loop, four gates) 25 m apart over a mesh of 12 x 4 cells.
void FillCentralLoopLine(qelt::LineState &line)
{
    qelt::test::SyntheticLine{.Type = 5,
                              .ArraySize = 50,
                              .Channels = {2e-5, 6e-5, 2e-4, 6e-4},
                              .Positions = qelt::test::StationRow(87.5, 25, 6)}
        .FillInto(line);
    for (int i = 0; i <= 12; ++i)
        line.NodesX.push_back(25.0 * i);
    line.NodesZ = {0, 10, 25, 45, 70};
}
} // namespace

TEST(BornDriverTimeDomain, CentralLoopCurrentModelMovesTowardsTheData)
{
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    BornEngine e(line, settings, &pool);
    e.CellWidth = 25;
    FillCentralLoopLine(line);
    // Data of a 50 ohm-m half-space through the same time transform.
    {
        qelt::LineState probeLine = line;
        BornEngine probe(probeLine, settings);
        PrepareBornSoundings(probe, 25);
        BuildStrikeNodes(probe, 12.5);
        BuildKernelDistances(probe);
        arofdoubleM v(4, 0.0);
        for (int f = 0; f < static_cast<int>(probeLine.AngularFrequencies.size()); ++f) {
            BuildHalfspaceLayers(probe, 0.0, 50.0);
            complex H;
            HostResponse(probe, H, probeLine.AngularFrequencies[f]);
            for (int g = 0; g < 4; ++g)
                v[g] += H.im * probe.TimeTransformWeights[g][f];
        }
        for (auto &s : line.Soundings)
            s.Observed[0] = v;
    }
    settings.IterationsNumber = 2;
    settings.StartModelSource = qelt::StartModelSource::CurrentModel;
    settings.SmoothingValue = 0.01;
    settings.LinLogBarrier = 0; // logarithmic data
    line.ModelValues.assign(12, arofdoubleM(4, 200.0));
    RunBornInversion(e);
    ASSERT_EQ(e.Iterations.size(), 2u);
    double first = 0, last = 0;
    for (int i = 3; i < 9; ++i)
        for (int j = 0; j < 3; ++j) {
            first += std::log(e.Iterations[0].Model[i][j]) / 18;
            last += std::log(e.Iterations[1].Model[i][j]) / 18;
        }
    EXPECT_LT(first, std::log(200.0));
    EXPECT_LT(std::fabs(last - std::log(50.0)), std::fabs(first - std::log(50.0)));
    EXPECT_EQ(line.Soundings[2].Calculated[0].size(), 4u);
}

TEST(BornDriverTimeDomain, DataThatAreNotFiniteAreNotInvertedAndTheRunSaysWhy)
{
    // One infinite datum hung the run in the LinLog constant's search; a NaN weight changed the
    // result and infinite ones left an infinite misfit. The run now ends before it starts,
    // names the value, and leaves the section and the settings as they were.
    struct Case {
        int kind; // 0 observed value, 1 weight
        double value;
        const char *why;
    } const cases[] = {{0, INFINITY,
                        "Inversion ended: the data cannot be inverted: Sounding 3: the observed value of "
                        "channel 2 is not a finite number"},
                       {0, -INFINITY,
                        "Inversion ended: the data cannot be inverted: Sounding 3: the observed value of "
                        "channel 2 is not a finite number"},
                       {1, NAN,
                        "Inversion ended: the data cannot be inverted: Sounding 3: the weight of channel 2 "
                        "is not a finite number"},
                       {1, INFINITY,
                        "Inversion ended: the data cannot be inverted: Sounding 3: the weight of channel 2 "
                        "is not a finite number"}};
    for (const Case &c : cases) {
        qelt::LineState line;
        qelt::InversionSettings settings;
        BornEngine e(line, settings);
        CountingProgress progress;
        e.JobProgress = &progress;
        e.CellWidth = 25;
        FillCentralLoopLine(line);
        line.ModelValues.assign(12, arofdoubleM(4, 200.0));
        (c.kind == 0 ? line.Soundings[2].Observed[0] : line.Soundings[2].Weights[0])[1] = c.value;
        settings.IterationsNumber = 2;
        settings.StartModelSource = qelt::StartModelSource::CurrentModel;
        settings.SmoothingValue = 0.01;
        int refreshes = 0;
        e.RefreshModelSection = [&] { ++refreshes; };
        // A run that never ends fails here rather than at the suite's timeout.
        auto done = std::async(std::launch::async, [&e] { RunBornInversion(e); });
        if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            std::fprintf(stderr, "the Born run did not end: %s\n", c.why);
            std::_Exit(1);
        }
        EXPECT_EQ(progress.texts.back(), c.why);
        EXPECT_TRUE(e.Iterations.empty()) << c.why;
        EXPECT_EQ(refreshes, 0) << c.why;
        EXPECT_EQ(line.ModelValues, ararofdoubleM(12, arofdoubleM(4, 200.0))) << c.why;
        EXPECT_EQ(settings.SmoothingValue, 0.01) << c.why;
        EXPECT_EQ(progress.gauge, 0) << c.why;
    }
}

TEST(BornDriverFixedLoop, OneIterationFromTheHalfspaceStartValue)
{
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    BornEngine e(line, settings, &pool);
    e.CellWidth = 25;
    qelt::test::SyntheticLine{.Type = 6,
                              .ArraySize = 100,
                              .Channels = {5e-5, 2e-4},
                              .Positions = qelt::test::StationRow(-40, 40, 3)}
        .FillInto(line);
    line.FixedLoopSideY = 100;
    line.NodesX = {-150, -75, -25, 25, 75, 150};
    line.NodesZ = {0, 20, 50, 100};
    line.ModelValues.assign(5, arofdoubleM(3, 100.0));
    // Data of an 80 ohm-m half-space at every receiver.
    {
        qelt::LineState probeLine = line;
        BornEngine probe(probeLine, settings);
        PrepareBornSoundings(probe, 25);
        BuildLoopStrikeNodes(probe);
        BuildLoopReceiverFilters(probe);
        BuildLoopKernelDistances(probe);
        BuildHalfspaceLayers(probe, 0.0, 80.0);
        arofcomplexM r;
        for (int f = 0; f < static_cast<int>(probeLine.AngularFrequencies.size()); ++f) {
            LoopHostResponses(probe, f, r);
            for (int s = 0; s < 3; ++s)
                for (int g = 0; g < 2; ++g)
                    line.Soundings[s].Observed[0][g] += r[s].im * probe.TimeTransformWeights[g][f];
        }
    }
    settings.IterationsNumber = 1;
    settings.StartModelSource = qelt::StartModelSource::ApparentResistivity;
    settings.LinLogBarrier = 0;
    RunBornInversion(e);
    ASSERT_EQ(e.Iterations.size(), 1u);
    for (const auto &col : line.ModelValues)
        for (double v : col) {
            EXPECT_GE(v, settings.InversionParamMin);
            EXPECT_LE(v, settings.InversionParamMax);
        }
    // The start value finds the half-space; one step keeps the shallow cells under the loop near it.
    EXPECT_NEAR(std::log(line.ModelValues[2][0]), std::log(80.0), 0.3);
    EXPECT_NEAR(line.Soundings[1].Calculated[0][0], line.Soundings[1].Observed[0][0],
                0.1 * std::fabs(line.Soundings[1].Observed[0][0]));
}

TEST_F(DriverFixture, LocalResponsesOnThePoolAreTheSerialOnes)
{
    // A model that changes from row to row, and from column to column after column 7: the
    // first three soundings (columns 4 to 6) have the same layer stack and share one pass.
    for (std::size_t c = 0; c < line.ModelValues.size(); ++c)
        for (std::size_t r = 0; r < line.ModelValues[c].size(); ++r)
            line.ModelValues[c][r] = 50.0 + 10.0 * std::max<double>(c, 7) + 30.0 * std::sin(0.7 * r);
    qelt::LineState serialLine = line;
    BornEngine serial(serialLine, settings);
    for (BornEngine *x : {&e, &serial}) {
        PrepareBornSoundings(*x, 20);
        BuildStrikeNodes(*x, 10);
        BuildKernelDistances(*x);
        ComputeFreeSpaceResponses(*x);
    }
    RecomputeSoundingResponses(e);
    for (int s = 0; s < static_cast<int>(serialLine.Soundings.size()); ++s)
        RecomputeSoundingResponse(serial, s);
    for (std::size_t s = 0; s < line.Soundings.size(); ++s)
        for (int comp = 0; comp < 2; ++comp) {
            ASSERT_EQ(line.Soundings[s].Calculated[comp].size(), 3u);
            EXPECT_EQ(line.Soundings[s].Calculated[comp], serialLine.Soundings[s].Calculated[comp]) << s;
        }
    // The engine's layer stack is the last sounding's, as after the serial loop.
    EXPECT_EQ(e.LayerResistivities, serial.LayerResistivities);
    EXPECT_NE(line.Soundings[0].Calculated[0], line.Soundings[8].Calculated[0]);
    EXPECT_NE(line.Soundings[2].Calculated[0], line.Soundings[3].Calculated[0]);
}

// The soundings' layered responses are taken again for the stacks whose responses were just
// formed, but not once what else they hang on has moved: after a change of the spacing or of a
// frequency the same stacks give what each sounding's own pass gives on the changed line.
TEST_F(DriverFixture, LocalResponsesOfTheSameStacksFollowTheLine)
{
    for (std::size_t c = 0; c < line.ModelValues.size(); ++c)
        for (std::size_t r = 0; r < line.ModelValues[c].size(); ++r)
            line.ModelValues[c][r] = 50.0 + 10.0 * c + 30.0 * std::sin(0.7 * r);
    PrepareBornSoundings(e, 20);
    BuildStrikeNodes(e, 10);
    BuildKernelDistances(e);
    ComputeFreeSpaceResponses(e);
    RecomputeSoundingResponses(e);
    const auto first = line.Soundings[3].Calculated;
    RecomputeSoundingResponses(e);
    EXPECT_EQ(line.Soundings[3].Calculated, first);
    const std::function<void(qelt::LineState &)> changes[] = {
        [](qelt::LineState &l) { l.ArraySize = 50; },
        [](qelt::LineState &l) { l.AngularFrequencies[1] *= 1.5; },
    };
    for (const auto &change : changes) {
        change(line);
        RecomputeSoundingResponses(e);
        std::vector<std::array<arofdoubleM, 2>> together;
        for (const auto &sounding : line.Soundings)
            together.push_back(sounding.Calculated);
        for (int s = 0; s < static_cast<int>(line.Soundings.size()); ++s) {
            RecomputeSoundingResponse(e, s);
            EXPECT_EQ(together[s], line.Soundings[s].Calculated) << s;
        }
        EXPECT_NE(line.Soundings[3].Calculated, first);
    }
}

// The damping search runs its trials' solves side by side on the pool: one iteration with the
// search must give the same model, bit for bit, at any thread count, with the plain solve, the
// robust (re-weighted) solve and bounded parameters, whose per-trial state differs.
TEST(BornDriverDampingSearch, SameIterationAtOneAndEightThreads)
{
    struct Case {
        const char *name;
        bool robust, bounded;
    };
    struct Line : DriverFixture {
        void TestBody() override {}
    };
    const Case cases[] = {{"plain", false, false}, {"robust", true, false}, {"bounded", false, true}};
    for (const Case &c : cases) {
        ararofdoubleM start(16, arofdoubleM(6));
        for (std::size_t i = 0; i < start.size(); ++i)
            for (std::size_t j = 0; j < start[i].size(); ++j)
                start[i][j] = 100.0 + 5.0 * std::sin(0.9 * i + 0.4 * j);
        std::vector<ararofdoubleM> models;
        std::vector<double> smoothing;
        for (int threads : {1, 3, 8}) {
            Line f;
            f.SetUp();
            f.pool.StopBornWorkers();
            f.pool.StartBornWorkers(threads);
            f.settings.IterationsNumber = 1;
            f.settings.StartModelSource = qelt::StartModelSource::CurrentModel;
            f.settings.DampingOptimization = true;
            f.settings.RobustWeighting = c.robust;
            f.settings.LimBasedInversion = c.bounded;
            if (c.bounded) {
                f.settings.InversionParamMin = 70; // the 50 ohm-m data pull the cells onto it
                f.settings.InversionParamMax = 1000;
            }
            f.line.ModelValues = start;
            RunBornInversion(f.e);
            ASSERT_EQ(f.e.Iterations.size(), 1u) << c.name << " " << f.e.StopReason;
            int trials = 0;
            for (const auto &t : f.progress.texts)
                trials += t.rfind("Optimization", 0) == 0;
            EXPECT_EQ(trials, 8) << c.name;
            models.push_back(f.e.Iterations[0].Model);
            smoothing.push_back(f.settings.SmoothingValue);
            f.pool.StopBornWorkers();
        }
        EXPECT_NE(models[0], start) << c.name;
        if (c.bounded) {
            for (const auto &column : models[0])
                for (double v : column)
                    EXPECT_GE(v, 70.0) << c.name;
        }
        for (std::size_t k = 1; k < models.size(); ++k) {
            EXPECT_EQ(models[k], models[0]) << c.name << " run " << k;
            EXPECT_EQ(smoothing[k], smoothing[0]) << c.name << " run " << k;
        }
    }
}

TEST_F(DriverFixture, CurrentStartModelIsIterationZeroOfTheKeepBestRule)
{
    // The section already holds the truth (its Born forward is the data to rounding): no
    // iteration can beat it by more than rounding, so the run ends with the section it started
    // from, or with an iteration equal to it.
    settings.IterationsNumber = 2;
    settings.StartModelSource = qelt::StartModelSource::CurrentModel;
    settings.SmoothingValue = 0.05;
    line.ModelValues.assign(16, arofdoubleM(6, 50.0));
    const ararofdoubleM start = line.ModelValues;
    RunBornInversion(e);
    ASSERT_EQ(e.Iterations.size(), 2u);
    EXPECT_LT(e.FinalMisfit, 1e-6);
    for (std::size_t c = 0; c < start.size(); ++c)
        for (std::size_t k = 0; k < start[c].size(); ++k)
            EXPECT_NEAR(line.ModelValues[c][k], start[c][k], 1e-6 * start[c][k])
                << "the section holds the start model";
    if (e.KeptIteration == 0) {
        EXPECT_NE(e.StopReason.find("the section holds the start model"), std::string::npos) << e.StopReason;
    }
}

TEST_F(DriverFixture, RunLeavesTheUsersSmoothingSettingsAsTheyWere)
{
    // The derived initial value, the schedule and the damping search's choice are the run's own.
    struct Case {
        const char *name;
        bool autoInitial, damping;
        double decay;
    } cases[] = {{"derived initial value", true, false, 1.0},
                 {"decaying schedule", false, false, 2.0},
                 {"damping search", false, true, 1.0}};
    for (const Case &c : cases) {
        line.ModelValues.assign(16, arofdoubleM(6, 100.0));
        settings.IterationsNumber = 2;
        settings.StartModelSource = qelt::StartModelSource::ApparentResistivity;
        settings.SmoothingValue = 0.05;
        settings.AutoInitialSmoothing = c.autoInitial;
        settings.DampingOptimization = c.damping;
        settings.SmoothingDecay = c.decay;
        RunBornInversion(e);
        EXPECT_FALSE(e.Iterations.empty()) << c.name;
        EXPECT_EQ(settings.SmoothingValue, 0.05) << c.name;
        EXPECT_EQ(settings.AutoInitialSmoothing, c.autoInitial) << c.name;
        EXPECT_EQ(settings.DampingOptimization, c.damping) << c.name;
    }
}

// A Born run fits the data of its file, with the weights its file decides, whatever model it
// starts from: behind a 1 ms pulse a 100 m loop's late gates cancel against the switch-on, and
// which of them the layered-earth engine gives to 1 % moves with the ground (qelt-synth writes
// 0.8 s as "*" over 3 ohm-m, 100 m thick, on 300, 0.6 and 0.8 s over 1 ohm-m on 3). From two start
// models every value takes part, numbered alike, and every one keeps the same weight: those the
// engine's bound widens less than the file's, none 0.
TEST(BornDriverTimeDomain, FitsTheSameDataFromTwoStartModels)
{
    arofdoubleM gates;
    for (int k = 0; k < 12; ++k)
        gates.push_back(1e-5 * std::pow(10.0, k / 3.0));
    for (double t : {0.2, 0.4, 0.6, 0.8})
        gates.push_back(t);
    struct Fitted {
        int count = 0;
        std::vector<std::vector<int>> indices;
        int widened = 0;
        arofdoubleM weights;
    };
    // A layer of top ohm-m to 100 m on base ohm-m.
    auto fittedFrom = [&](double top, double base) {
        qelt::LineState line;
        qelt::InversionSettings settings;
        BornWorkerPool pool;
        pool.StartBornWorkers(2);
        BornEngine e(line, settings, &pool);
        e.CellWidth = 100;
        qelt::test::SyntheticLine{.Type = 5,
                                  .ArraySize = 100,
                                  .Channels = gates,
                                  .Positions = qelt::test::StationRow(250, 100, 3),
                                  .Components = 1,
                                  .Values =
                                      [&](int, int, int k) {
                                          // The late values: what is left of the cancelling parts.
                                          return 1e-12 * std::pow(gates[k], -1.5) *
                                                 (gates[k] > 0.1 ? 1e-8 : 1.0);
                                      }}
            .FillInto(line);
        line.PulseTime = 1e-3;
        line.RampTime = 1e-5;
        for (int i = 0; i <= 6; ++i)
            line.NodesX.push_back(100.0 * i);
        line.NodesZ = {0, 20, 50, 100, 200, 400};
        settings.IterationsNumber = 1;
        settings.StartModelSource = qelt::StartModelSource::CurrentModel;
        settings.LinLogBarrier = 0;
        line.ModelValues.assign(6, arofdoubleM{top, top, top, base, base});
        RunBornInversion(e);
        Fitted f;
        f.count = e.DataCount;
        for (const auto &s : line.Soundings)
            f.indices.push_back(s.DataIndex[0]);
        f.widened = e.WidenedValues;
        f.weights = e.InitialDataWeights;
        int below = 0;
        for (int k = 0; k < e.DataCount; ++k) {
            EXPECT_GT(e.DataWeights[k], 0.0) << k; // the file's weights are 1
            EXPECT_LE(e.DataWeights[k], 1.0) << k;
            below += e.DataWeights[k] < 1.0 ? 1 : 0;
        }
        EXPECT_EQ(below, f.widened);
        EXPECT_EQ(qelt::WidenedValueCount(e.WidenedGates), f.widened);
        EXPECT_EQ(e.EngineLeftOutValues, 0);
        return f;
    };
    const Fitted truth = fittedFrom(3, 300), conductive = fittedFrom(1, 3);
    std::printf("widened: %d from 3 ohm-m on 300, %d from 1 ohm-m on 3\n", truth.widened, conductive.widened);
    EXPECT_EQ(truth.count, 3 * 16);
    EXPECT_EQ(truth.count, conductive.count);
    EXPECT_EQ(truth.indices, conductive.indices);
    EXPECT_EQ(truth.weights, conductive.weights);
    EXPECT_GT(truth.widened, 0);
}

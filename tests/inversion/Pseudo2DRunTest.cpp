#include "core/MisfitText.h"
#include "core/ModelSection.h"
#include "inversion/BestIteration.h"
#include "inversion/Pseudo2DInversion.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace
{

using namespace qelt;

// Counts what a run reports; asks to stop once it has breathed stopAfter times.
class RecordingProgress final : public Progress
{
  public:
    int stopAfter = -1;
    int breathes = 0;
    std::vector<int> gauges;
    std::vector<std::string> texts;
    void SetGauge(int p) override { gauges.push_back(p); }
    void SetStatusText(const std::string &t) override { texts.push_back(t); }
    void Breathe() override { ++breathes; }
    bool StopRequested() const override { return stopAfter >= 0 && breathes >= stopAfter; }
    int count(const std::string &text) const
    {
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }
    bool sawText(const std::string &part) const
    {
        for (const std::string &t : texts)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
};

const arofdoubleM kZNodes = {0, 10, 22, 36, 52, 70, 92, 120, 160};
const arofdoubleM kTruth = {100, 100, 100, 10, 10, 100, 100, 100}; // per section row

// A central-loop line over a layered earth with a conductor in rows 3 and 4, its data made by
// the 1D engine on the section's own layering, and a uniform 100 ohm-m start section.
struct CentralLoopLine {
    Pseudo2DLine line;
    ModelSection section;

    explicit CentralLoopLine(int soundings)
    {
        arofdoubleM xNodes;
        for (double x = -50; x <= 350; x += 25)
            xNodes.push_back(x);
        section.CreateModel(xNodes, kZNodes, 100.0, {});

        line.TimeDomain = true;
        line.ArraySize = 50;
        line.PulseTime = 0.0;
        for (int j = 0; j < 12; ++j)
            line.ActiveChannels.push_back(1e-5 * std::pow(100.0, j / 11.0));
        arofdoubleM h;
        for (std::size_t k = 0; k + 2 < kZNodes.size(); ++k)
            h.push_back(kZNodes[k + 1] - kZNodes[k]);

        em1d::Engine engine;
        engine.Settings.DomainIsTime = true;
        engine.ActiveProfile.Channels = line.ActiveChannels;
        engine.ActiveProfile.PulseTimes.assign(line.ActiveChannels.size(), 0.0);
        for (int s = 0; s < soundings; ++s) {
            const double pos = 300.0 * s / std::max(1, soundings - 1);
            const em1d::StationGeometry g =
                em1d::SurveyStationGeometry(qelt::SurveyType::CentralLoop, 50, 0, 0, pos, 0);
            em1d::StationData st =
                em1d::MakeSurveyStation(g, true, line.ActiveChannels.size(), kTruth, h, {}, pos);
            em1d::ForwardStation(engine, st);
            Pseudo2DSounding snd;
            snd.Position = pos;
            snd.SurveyType = qelt::SurveyType::CentralLoop;
            for (double v : st.Computed[1][0])
                snd.Observed[0].push_back(v / 1e6); // stored values, as the data reader keeps them
            snd.Weights[0].assign(snd.Observed[0].size(), 1.0);
            snd.Enabled[0].assign(snd.Observed[0].size(), true);
            line.Soundings.push_back(snd);
        }
    }

    // Mean |ln(model / truth)| in the conductor's rows (what the gates resolve) of the columns
    // that hold a sounding.
    double modelError() const
    {
        double sum = 0;
        int n = 0;
        for (const Pseudo2DSounding &s : line.Soundings) {
            std::size_t c = 0;
            while (c + 1 < section.XNodes.size() &&
                   !(section.XNodes[c] <= s.Position && s.Position <= section.XNodes[c + 1]))
                ++c;
            for (std::size_t k = 3; k <= 4; ++k, ++n)
                sum += std::fabs(std::log(section.Values[0][c][k] / kTruth[k]));
        }
        return sum / n;
    }
};

// Data misfit with the data's own weights (the run re-weights its CurrentWeights).
double plainMisfit(const Pseudo2DInversion &inv)
{
    double s = 0;
    for (const DataPointRecord &d : inv.Pseudo2DData)
        s += std::pow((d.Observed - d.Computed) * d.Weight, 2);
    return s / std::max<std::size_t>(1, inv.Pseudo2DData.size());
}

double startMisfit(const CentralLoopLine &f, const InversionSettings &settings)
{
    Pseudo2DInversion inv;
    inv.Settings = &settings;
    inv.BuildProfileData(f.line, f.section, settings);
    inv.SetupPseudo2DInversion(settings);
    inv.WriteParametersToStations();
    inv.Pseudo2DForwardPass();
    return plainMisfit(inv);
}

TEST(Pseudo2DRun, FitsSyntheticDataAndMovesTowardTheTruth)
{
    for (bool search : {false, true}) {
        SCOPED_TRACE(search);
        CentralLoopLine f(4);
        InversionSettings settings;
        settings.IterationsNumber = 3;
        settings.DampingOptimization = search;
        const double misfit0 = startMisfit(f, settings);
        const double error0 = f.modelError();

        Pseudo2DInversion inv;
        RecordingProgress progress;
        int redraws = 0;
        ASSERT_TRUE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, [&] { ++redraws; }))
            << inv.LastError;

        EXPECT_EQ(inv.Pseudo2DDataCount, 4 * 12);
        EXPECT_EQ(inv.Pseudo2DParamCount, 4 * 8);
        EXPECT_LT(plainMisfit(inv), 0.2 * misfit0);
        EXPECT_LT(f.modelError(), 0.5 * error0);
        // The conductor shows up below every sounding.
        EXPECT_LT(f.section.Values[0][6][3], 60.0);
        // Written after each iteration and once at the end; gauge 33, 67, 100, then 0.
        EXPECT_EQ(redraws, settings.IterationsNumber + 1);
        EXPECT_EQ(progress.gauges, (std::vector<int>{33, 67, 100, 0}));
        // The outcome: complete, or (as here, still falling) stopped at its iteration limit.
        EXPECT_EQ(progress.texts.back(), inv.LimitNote.empty()
                                             ? "Inversion complete, " + MisfitInWords(inv.FinalMisfit)
                                             : StoppedRunText(inv.LimitNote));
        EXPECT_EQ(inv.KeptIteration, settings.IterationsNumber);
        EXPECT_TRUE(inv.StopReason.empty());
        for (const char *t : {"Iter: 1/3 Sensitivity 0% complete", "Iter: 3/3 Sensitivity 100% complete",
                              "Iter: 2/3 Sensitivity 33.3% complete", "Iter: 1/3 FP 100% complete"})
            EXPECT_TRUE(progress.sawText(t)) << t;
        // Forward passes: the start model counts as iteration 1; a search tries 10 dampings in the
        // first iteration and 5 later, then recomputes the chosen one.
        EXPECT_EQ(progress.count("Iter: 1/3 FP 100% complete"), search ? 1 + 11 : 2);
        EXPECT_EQ(progress.count("Iter: 2/3 FP 100% complete"), search ? 6 : 1);
        EXPECT_EQ(inv.Pseudo2DIteration, 0);
        // The run's own smoothing value is untouched.
        EXPECT_EQ(settings.SmoothingValue, 0.05);
    }
}

TEST(Pseudo2DRun, StopRequestEndsCleanly)
{
    // Stop at once: no step; the section keeps the start model. Stop after the first
    // iteration: the second never starts.
    for (int stopAfter : {0, 2}) {
        SCOPED_TRACE(stopAfter);
        CentralLoopLine f(3);
        InversionSettings settings;
        settings.IterationsNumber = 4;
        Pseudo2DInversion inv;
        RecordingProgress progress;
        progress.stopAfter = stopAfter;
        int redraws = 0;
        ASSERT_TRUE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, [&] { ++redraws; }));
        // The status says that the run was stopped, after which iteration, and what the section holds.
        EXPECT_EQ(progress.texts.back(),
                  stopAfter == 0
                      ? "Inversion stopped before the first iteration; the section holds the start model"
                      : "Inversion stopped after iteration 1; the section holds that iteration's model");
        EXPECT_EQ(progress.gauges.back(), 0);
        EXPECT_EQ(inv.Pseudo2DIteration, 0);
        EXPECT_FALSE(progress.sawText("Iter: 2/4"));
        if (stopAfter == 0) {
            EXPECT_EQ(redraws, 1);
            EXPECT_FALSE(progress.sawText("Sensitivity"));
            for (const arofdoubleM &col : f.section.Values[0])
                for (double v : col)
                    EXPECT_NEAR(v, 100.0, 1e-9);
        } else {
            EXPECT_EQ(redraws, 2);
            EXPECT_TRUE(progress.sawText("Iter: 1/4 Sensitivity 100% complete"));
            EXPECT_LT(f.modelError(), 0.9 * std::log(10.0));
        }
    }
}

TEST(Pseudo2DRun, RefusesWhatCannotRun)
{
    CentralLoopLine f(2);
    InversionSettings settings;
    Pseudo2DInversion inv;
    NoProgress progress;
    settings.InversionParamMin = settings.InversionParamMax = 0;
    EXPECT_FALSE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, {}));
    EXPECT_FALSE(inv.LastError.empty());

    // An engine refusal (no array size) leaves the section as it was.
    settings = InversionSettings{};
    f.section.Values[0][2][1] = 33.0;
    f.line.ArraySize = 0;
    EXPECT_FALSE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, {}));
    EXPECT_EQ(f.section.Values[0][2][1], 33.0);
    EXPECT_EQ(f.section.Values[0][3][1], 100.0);
}

TEST(Pseudo2DRun, RefusesDataThatAreNotFinite)
{
    // One infinite or NaN value or weight used to end the run with a NaN or infinite misfit and
    // a section computed from it: the run does not start, says which value, and leaves the
    // section as it was.
    struct Case {
        int kind; // 0 observed value, 1 weight
        double value;
        const char *why;
    } const cases[] = {{0, INFINITY, "Sounding 2: the observed value of channel 4 is not a finite number"},
                       {0, NAN, "Sounding 2: the observed value of channel 4 is not a finite number"},
                       {1, NAN, "Sounding 2: the weight of channel 4 is not a finite number"},
                       {1, -INFINITY, "Sounding 2: the weight of channel 4 is not a finite number"}};
    for (const Case &c : cases) {
        CentralLoopLine f(3);
        (c.kind == 0 ? f.line.Soundings[1].Observed[0] : f.line.Soundings[1].Weights[0])[3] = c.value;
        InversionSettings settings;
        settings.IterationsNumber = 2;
        Pseudo2DInversion inv;
        NoProgress progress;
        EXPECT_FALSE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, {})) << c.why;
        EXPECT_EQ(inv.LastError, c.why);
        for (const arofdoubleM &col : f.section.Values[0])
            for (double v : col)
                EXPECT_EQ(v, 100.0) << c.why;
    }
}

TEST(Pseudo2DSetup, ProfileFromSoundingsAndSection)
{
    CentralLoopLine f(3);            // soundings at 0, 150, 300; column nodes every 25 m from -50
    f.section.Values[0][1][0] = 7.0; // column -25..0 holds the sounding at 0 (on its right node)
    f.line.Soundings[1].Position = 160.0;
    f.line.Soundings[1].Enabled[0][2] = false;
    f.line.Soundings[0].Observed[0][0] = 0.0025;
    f.line.Soundings[2].Observed[0][7] = 0.0; // kept under LinLog, left out under the logarithm
    f.line.ShownCurves.assign(12, true);
    f.line.ShownCurves[5] = false;
    InversionSettings settings;
    settings.InvertVisible = true;
    settings.LinLogBarrier = 5.0;
    Pseudo2DInversion inv;
    inv.BuildProfileData(f.line, f.section, settings);
    inv.SetupPseudo2DInversion(settings);
    const em1d::arStationData &st = inv.Engine.ActiveProfile.Stations;
    ASSERT_EQ(st.size(), 3u);
    EXPECT_EQ(st[0].LayerValues[0][0], 7.0);
    EXPECT_EQ(st[0].Observed[1][0][0], 2500.0);
    EXPECT_EQ(st[0].Setup.DataMode, 0);
    EXPECT_EQ(st[1].Observed[1][0][2], NoValue);
    EXPECT_EQ(st[1].Weights[1][0][2], 0.0);
    for (const auto &s : st)
        EXPECT_EQ(s.Observed[1][0][5], NoValue); // hidden curve left out
    EXPECT_EQ(st[2].Thicknesses.size(), kZNodes.size() - 2);
    EXPECT_EQ(st[2].Depths.back(), 120.0);
    EXPECT_EQ(inv.Pseudo2DDataCount, 3 * 11 - 1);
    EXPECT_EQ(inv.Pseudo2DLinLogConstant, 5.0);
    EXPECT_EQ(inv.Pseudo2DFirstComponent, 1);

    settings.LinLogBarrier = 0.0;
    inv.SetupPseudo2DInversion(settings);
    EXPECT_EQ(inv.Pseudo2DLinLogConstant, 0.0);
    EXPECT_NEAR(inv.Pseudo2DData[0].Observed, std::log(2500.0), 1e-12);
    EXPECT_EQ(inv.Pseudo2DDataCount, 3 * 11 - 2);
    // Automatic: a 0 counts as a change of sign; data of one sign give the logarithm.
    settings.LinLogBarrier = -1.0;
    inv.SetupPseudo2DInversion(settings);
    EXPECT_GT(inv.Pseudo2DLinLogConstant, 0.0);
    inv.Engine.ActiveProfile.Stations[2].Observed[1][0][7] = 3.0;
    inv.SetupPseudo2DInversion(settings);
    EXPECT_EQ(inv.Pseudo2DLinLogConstant, 0.0);

    // Frequency domain: both components; phases (radians in the soundings) enter in degrees.
    f.line.TimeDomain = false;
    f.line.ActiveChannels = {100.0, 1000.0};
    for (auto &s : f.line.Soundings) {
        s.SurveyType = qelt::SurveyType::VmdAlongLine;
        s.Observed[0] = {0.5, 0.25};
        s.Observed[1] = {std::atan(1.0), 0.1};
        s.Weights[1] = {1.0, 1.0};
        s.Enabled[0] = {true, true};
    }
    f.line.ShownCurves.clear();
    inv.BuildProfileData(f.line, f.section, settings);
    inv.SetupPseudo2DInversion(settings);
    EXPECT_NEAR(inv.Engine.ActiveProfile.Channels[0], 2 * std::acos(-1.0) / 100.0, 1e-15);
    EXPECT_EQ(inv.Pseudo2DLinLogConstant, 0.0);
    ASSERT_EQ(inv.Pseudo2DDataCount, 3 * 4);
    EXPECT_EQ(inv.Pseudo2DData[2].Component, 1);
    EXPECT_NEAR(inv.Pseudo2DData[2].Observed, 0.5, 1e-12);
    EXPECT_NEAR(inv.Pseudo2DData[0].Observed, std::log(0.5), 1e-12);
    EXPECT_EQ(inv.Engine.ActiveProfile.Stations[0].Setup.DataMode, 7);
}

TEST(Pseudo2DRun, StationModelsIntoTheSection)
{
    ModelSection section;
    section.CreateModel({-25, 25, 75, 125}, {0, 10, 30, 60}, 50.0, {});
    Pseudo2DInversion inv;
    auto &stations = inv.Engine.ActiveProfile.Stations;
    stations.resize(2);
    stations[0].Position = 0;
    stations[0].LayerValues[0] = {10, 10, 10};
    stations[1].Position = 100;
    stations[1].LayerValues[0] = {1000, 2}; // fewer layers: the last one repeats
    inv.WriteStationModelsToSection(section);
    const auto &v = section.Values[0];
    EXPECT_EQ(v[0], (arofdoubleM{10, 10, 10})); // centred on station 0
    EXPECT_NEAR(v[1][0], 100.0, 1e-9);          // halfway, log-linear
    EXPECT_NEAR(v[1][2], std::sqrt(20.0), 1e-9);
    EXPECT_EQ(v[2], (arofdoubleM{1000, 2, 2})); // right of every station
}

} // namespace

namespace
{

// Every Jacobian entry is the derivative of the weighted transformed datum by the transformed
// parameter: checked by central differences of the forward pass, in the time domain with the
// logarithm, with LinLog and with the gate constants of data that change sign, and in the
// frequency domain (amplitude and phase).
// The stations' soundings go to the threads whole, each on the frequencies its gates carry: two
// iterations give the same section, bit for bit, at one thread and at eight, behind a step and
// behind a ramp (whose gates take the floor piece's frequencies as well).
TEST(Pseudo2DRun, SameSectionForOneAndEightThreads)
{
    for (const double ramp : {0.0, 2e-5}) {
        SCOPED_TRACE(ramp);
        std::vector<ModelSection> sections;
        for (const int threads : {1, 8}) {
            CentralLoopLine f(6);
            f.line.PulseTime = ramp > 0 ? 0.01 : 0.0;
            f.line.RampTime = ramp;
            InversionSettings settings;
            settings.IterationsNumber = 2;
            Pseudo2DInversion inv;
            inv.ThreadCount = threads;
            NoProgress progress;
            ASSERT_TRUE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, {})) << inv.LastError;
            sections.push_back(f.section);
        }
        EXPECT_EQ(sections[0].Values, sections[1].Values);
        EXPECT_NE(sections[0].Values[0][6][3], 100.0); // the run moved the model
    }
}

TEST(Pseudo2DJacobian, MatchesFiniteDifferencesOfTheForwardPass)
{
    struct Case {
        const char *name;
        bool time;
        double barrier;
        bool signedData = false;
    };
    for (const Case &c : {Case{"log", true, 0.0}, Case{"linlog", true, 50.0}, Case{"signed", true, 0.0, true},
                          Case{"frequency", false, 0.0}}) {
        SCOPED_TRACE(c.name);
        CentralLoopLine f(2);
        if (c.signedData) // one datum of the other sign: every gate gets its own constant
            f.line.Soundings[1].Observed[0][3] *= -1;
        if (!c.time) {
            f.line.TimeDomain = false;
            f.line.ArraySize = 40;
            f.line.SensorHeight = 1.0;
            f.line.ActiveChannels = {2 * M_PI * 400, 2 * M_PI * 3200, 2 * M_PI * 25600};
            for (Pseudo2DSounding &s : f.line.Soundings) {
                s.SurveyType = qelt::SurveyType::VmdAlongLine;
                s.Observed[0] = {0.01, 0.05, 0.2};
                s.Observed[1] = {1.2, 1.0, 0.7};
                s.Weights[0] = s.Weights[1] = {1.0, 0.5, 2.0};
                s.Enabled[0] = {true, true, true};
            }
        }
        for (std::size_t col = 0; col < f.section.Values[0].size(); ++col)
            for (std::size_t k = 0; k < kTruth.size(); ++k)
                f.section.Values[0][col][k] = kTruth[k] * (1.0 + 0.1 * k);
        InversionSettings settings;
        settings.LinLogBarrier = c.barrier;
        NoProgress progress;
        Pseudo2DInversion inv;
        inv.Settings = &settings;
        inv.Report = &progress;
        inv.BuildProfileData(f.line, f.section, settings);
        inv.SetupPseudo2DInversion(settings);
        EXPECT_EQ(inv.Pseudo2DGateConstants.empty(), !c.signedData);
        inv.WriteParametersToStations();
        inv.Pseudo2DForwardPass();
        for (DataPointRecord &d : inv.Pseudo2DData)
            d.CurrentWeight = d.Weight * 1.5; // the current weights enter the entries
        inv.Pseudo2DSensitivityPass();

        const std::size_t nd = inv.Pseudo2DData.size();
        ASSERT_GT(nd, 0u);
        int compared = 0;
        for (int q : {1, 3, 4, 6, 8 + 2, 8 + 4}) {
            SCOPED_TRACE(q);
            const double p0 = inv.Pseudo2DParams[q].Value, h = 1e-4;
            std::vector<double> up(nd), down(nd);
            inv.Pseudo2DParams[q].Value = p0 + h;
            inv.WriteParametersToStations();
            inv.Pseudo2DForwardPass();
            for (std::size_t d = 0; d < nd; ++d)
                up[d] = inv.Pseudo2DData[d].Computed;
            inv.Pseudo2DParams[q].Value = p0 - h;
            inv.WriteParametersToStations();
            inv.Pseudo2DForwardPass();
            for (std::size_t d = 0; d < nd; ++d)
                down[d] = inv.Pseudo2DData[d].Computed;
            inv.Pseudo2DParams[q].Value = p0;
            inv.WriteParametersToStations();
            inv.Pseudo2DForwardPass();

            const auto &column = inv.Pseudo2DJacobian[q];
            std::vector<double> fromColumn(nd, 0.0);
            for (const SparseJacobianEntry &e : column) {
                EXPECT_EQ(inv.Pseudo2DData[e.DataIndex].Station, inv.Pseudo2DParams[q].Station);
                fromColumn[e.DataIndex] = e.Derivative;
            }
            double scale = 0;
            for (std::size_t d = 0; d < nd; ++d)
                scale = std::max(scale,
                                 std::fabs((up[d] - down[d]) / (2 * h) * inv.Pseudo2DData[d].CurrentWeight));
            for (std::size_t d = 0; d < nd; ++d) {
                const double fd = (up[d] - down[d]) / (2 * h) * inv.Pseudo2DData[d].CurrentWeight;
                EXPECT_NEAR(fromColumn[d], fd, 2e-4 * scale + 1e-4 * std::fabs(fd)) << "datum " << d;
                ++compared;
            }
        }
        EXPECT_GT(compared, 0);
    }
}

} // namespace

namespace
{

// Frequency domain: amplitudes and phases of engine-made coplanar-dipole data (phases stored in
// radians, as the data reader keeps them) are fitted from a uniform start.
TEST(Pseudo2DRun, FitsFrequencyDomainData)
{
    CentralLoopLine f(3); // its section and positions; the data are replaced
    f.line.TimeDomain = false;
    f.line.ArraySize = 60;
    f.line.SensorHeight = 1.0;
    f.line.ActiveChannels.clear();
    // Phases stay clear of -90 degrees, where the engine's arctangent phase jumps to +90.
    for (double hz : {100.0, 400.0, 1600.0, 6400.0})
        f.line.ActiveChannels.push_back(2 * M_PI * hz);
    em1d::Engine engine;
    engine.Settings.DomainIsTime = false;
    for (double w : f.line.ActiveChannels)
        engine.ActiveProfile.Channels.push_back(2 * M_PI / w);
    engine.ActiveProfile.PulseTimes.assign(4, 0.0);
    arofdoubleM h;
    for (std::size_t k = 0; k + 2 < kZNodes.size(); ++k)
        h.push_back(kZNodes[k + 1] - kZNodes[k]);
    for (Pseudo2DSounding &s : f.line.Soundings) {
        em1d::StationData st = em1d::MakeSurveyStation(
            em1d::SurveyStationGeometry(qelt::SurveyType::VmdAlongLine, 60, 0, 0, s.Position, 1.0), false, 4,
            kTruth, h, {}, s.Position);
        em1d::ForwardStation(engine, st);
        s.SurveyType = qelt::SurveyType::VmdAlongLine;
        s.Observed[0] = st.Computed[0][0];
        s.Observed[1].clear();
        for (double deg : st.Computed[1][0])
            s.Observed[1].push_back(deg * M_PI / 180.0);
        s.Weights[0] = s.Weights[1] = arofdoubleM(4, 1.0);
        s.Enabled[0] = s.Enabled[1] = arofboolM(4, true);
    }
    InversionSettings settings;
    settings.IterationsNumber = 3;
    const double misfit0 = startMisfit(f, settings);
    // Phases are known modulo 180 degrees: the same data with every other phase moved by 180
    // degrees fit as well.
    const ararofdoubleM start = f.section.Values[0];
    for (double shift : {0.0, M_PI}) {
        SCOPED_TRACE(shift);
        f.section.Values[0] = start;
        for (Pseudo2DSounding &s : f.line.Soundings)
            for (std::size_t j = 1; j < s.Observed[1].size(); j += 2)
                s.Observed[1][j] += shift;
        Pseudo2DInversion inv;
        NoProgress progress;
        ASSERT_TRUE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, {})) << inv.LastError;
        EXPECT_EQ(inv.Pseudo2DDataCount, 3 * 8);
        EXPECT_LT(plainMisfit(inv), 0.2 * misfit0);
    }
}

} // namespace

TEST(Pseudo2DRun, StartModelIsIterationZeroOfTheKeepBestRule)
{
    // The section already holds the layering the data were made on: no iteration can fit better,
    // so the run ends with the section it started from and says so.
    CentralLoopLine f(4);
    for (arofdoubleM &column : f.section.Values[0])
        column = kTruth;
    const ararofdoubleM start = f.section.Values[0];
    InversionSettings settings;
    settings.IterationsNumber = 3;
    Pseudo2DInversion inv;
    RecordingProgress progress;
    ASSERT_TRUE(inv.RunPseudo2DInversion(f.line, f.section, settings, progress, {})) << inv.LastError;
    EXPECT_EQ(inv.KeptIteration, 0);
    EXPECT_NE(inv.StopReason.find("the section holds the start model"), std::string::npos) << inv.StopReason;
    for (std::size_t c = 0; c < start.size(); ++c)
        for (std::size_t k = 0; k < start[c].size(); ++k)
            EXPECT_NEAR(f.section.Values[0][c][k], start[c][k], 1e-9 * start[c][k]) << c << " " << k;
}

// The data a run fits and their weights are decided once, before the run, by the file, the
// geometry, the waveform and the engine's bound on the ground the file's values give, never by the
// section it starts from nor by the model of the moment: behind a 1 ms pulse a 100 m loop's late
// gates cancel against the switch-on, and which of them the engine gives to 1 % moves with the
// ground (qelt-synth writes 0.8 s as "*" over 3 ohm-m, 100 m thick, on 300, 0.6 and 0.8 s over
// 1 ohm-m on 3). Runs set up on either section weigh every datum alike, and a run that starts
// under one model and passes to the other keeps every datum and every weight; none is weightless
// under either.
TEST(Pseudo2DFittedData, KeepTheirWeightsWhateverTheModelOfTheMoment)
{
    // The late values observed: what is left of the two cancelling parts, 1e-8 of the early trend.
    const double lateShare = 1e-8;
    Pseudo2DLine line;
    line.TimeDomain = true;
    line.ArraySize = 100;
    line.PulseTime = 1e-3;
    line.RampTime = 1e-5;
    for (int k = 0; k < 12; ++k)
        line.ActiveChannels.push_back(1e-5 * std::pow(10.0, k / 3.0));
    for (double t : {0.2, 0.4, 0.6, 0.8})
        line.ActiveChannels.push_back(t);
    for (int s = 0; s < 3; ++s) {
        Pseudo2DSounding snd;
        snd.Position = 100.0 * s;
        snd.SurveyType = qelt::SurveyType::CentralLoop;
        for (double t : line.ActiveChannels)
            snd.Observed[0].push_back(1e-12 * std::pow(t, -1.5) * (t > 0.1 ? lateShare : 1.0));
        snd.Weights[0].assign(line.ActiveChannels.size(), 1.0);
        snd.Enabled[0].assign(line.ActiveChannels.size(), true);
        line.Soundings.push_back(snd);
    }
    struct Fitted {
        std::vector<std::tuple<int, int, double>> data; // station, gate, weight factor
        int widened = 0;
    };
    // A layer of top ohm-m to 100 m on base ohm-m (rows 0-2 of the mesh are the layer).
    ModelSection section;
    section.CreateModel({-50, 50, 150, 250}, {0, 20, 50, 100, 200, 400}, 300, {});
    for (auto &column : section.Values[0])
        for (std::size_t k = 0; k < 3; ++k)
            column[k] = 3;
    InversionSettings settings;
    settings.LinLogBarrier = 0.0;
    Pseudo2DInversion inv;
    inv.Engine.Settings.PoolThreadCount = 2;
    em1d::WorkerPoolRun pool(inv.Engine);
    inv.BuildProfileData(line, section, settings);
    inv.SetupPseudo2DInversion(settings);
    auto passUnder = [&](double top, double base) {
        for (ParameterRecord &r : inv.Pseudo2DParams)
            r.Value = inv.TransformParameterRecord(r, r.Layer < 3 ? top : base);
        inv.WriteParametersToStations();
        inv.Pseudo2DForwardPass();
        Fitted f;
        for (const DataPointRecord &d : inv.Pseudo2DData) {
            f.data.emplace_back(d.Station, d.TimeIndex, d.EngineFactor);
            EXPECT_GT(d.EngineFactor, 0.0);
            EXPECT_TRUE(std::isfinite(d.Computed));
        }
        f.widened = inv.WidenedValues;
        EXPECT_EQ(WidenedValueCount(inv.WidenedGates), f.widened);
        EXPECT_EQ(inv.EngineLeftOutValues, 0);
        return f;
    };
    const Fitted truth = passUnder(3, 300), conductive = passUnder(1, 3), back = passUnder(3, 300);
    // Set up on the conductive section, before any forward pass: the same weights.
    {
        ModelSection other = section;
        for (auto &column : other.Values[0])
            for (std::size_t k = 0; k < column.size(); ++k)
                column[k] = k < 3 ? 1 : 3;
        Pseudo2DInversion second;
        second.BuildProfileData(line, other, settings);
        second.SetupPseudo2DInversion(settings);
        ASSERT_EQ(second.Pseudo2DData.size(), inv.Pseudo2DData.size());
        for (std::size_t d = 0; d < inv.Pseudo2DData.size(); ++d) {
            EXPECT_EQ(second.Pseudo2DData[d].BoundFactor, inv.Pseudo2DData[d].BoundFactor) << d;
            EXPECT_EQ(second.Pseudo2DData[d].BoundFactor, std::get<2>(truth.data[d])) << d;
        }
    }
    std::printf("widened: %d under 3 ohm-m on 300, then %d under 1 ohm-m on 3\n", truth.widened,
                conductive.widened);
    EXPECT_EQ(truth.data.size(), 3u * 16u);
    EXPECT_EQ(truth.data, conductive.data);
    EXPECT_EQ(truth.data, back.data);
    // Some late gates are widened, each at every sounding: the bound's share of the observed value
    // exceeds 1 % there.
    EXPECT_GT(truth.widened, 0);
    EXPECT_EQ(truth.widened % 3, 0);

    // The models differ in what the engine gives to 1 %: deciding on the model of the moment would
    // have weighed these data otherwise.
    passUnder(1, 3);
    const em1d::arStationData &stations = inv.Engine.ActiveProfile.Stations;
    int differ = 0;
    for (const DataPointRecord &d : inv.Pseudo2DData) {
        const em1d::StationData &st = stations[static_cast<std::size_t>(d.Station)];
        const double now = EngineErrorWeightFactor(
            d.Weight, ObservedBoundShare(st.BoundShares[0][d.TimeIndex],
                                         st.Computed[d.Component][d.Channel][d.TimeIndex],
                                         st.Observed[d.Component][d.Channel][d.TimeIndex]));
        differ += now != d.EngineFactor ? 1 : 0;
    }
    std::printf("%d weights the conductive model of the moment would change\n", differ);
    EXPECT_GT(differ, 0);
}

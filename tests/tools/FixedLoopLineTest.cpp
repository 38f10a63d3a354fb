// Fixed-loop lines (a large loop laid once, the receiver carried from inside it to four loop
// radii beyond it) inverted by both engines. Beyond the loop the transient changes sign; the
// logarithm of the data dropped that sign, and both engines ended far from the data (true misfits
// 0.6-0.9 on such lines). Every sounding is recomputed by qelt-synth from the layered column the
// run leaves under it, and judged there.
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string w; in >> w;)
        v.push_back(w);
    return v;
}

// 100 ohm-m over a 10 ohm-m conductor from 30 to 70 m over 300 ohm-m, gates 10 us to 5 ms; the
// loops are 200 m across, centred at x = 0, the line through the centre. Stations from -50 m
// (inside) to 510 m (4.1 loop radii beyond the wire); none on the wire.
const char *const Model = "100:30,10:40,300";
const char *const Positions = "-50:80:510";
const char *const Gates = " --channels 1e-5,2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3,5e-3";
constexpr double ConductorTop = 30.0;

struct FixedLoopLine {
    std::string common; // the qelt-synth arguments but --model and --positions
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;

    // noise: the qelt-synth noise arguments of the observed data ("--noise F --seed N"), if any;
    // the recomputed soundings are noise-free.
    explicit FixedLoopLine(const std::string &survey, const std::string &positions = Positions,
                           const std::string &noise = std::string())
        : common(survey + Gates)
    {
        std::ostringstream text;
        WriteSynthData(ParseSynthArguments(
                           words(common + " --model " + Model + " --positions " + positions + " " + noise)),
                       text);
        std::string why;
        DataReadEffects effects;
        EXPECT_TRUE(ReadDataText(text.str(), line, &why, &effects)) << why;
        EXPECT_TRUE(effects.FixedLoop);
        // As the program reads a fixed-loop data file: the Born run starts from the 1D inversion.
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        settings.StartModelSource = StartModelSource::Inversion1D;
        SetMeshDefaultsFromStations(line, mesh);
        EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    }

    // Whether the data hold both signs (they must, or the line shows nothing).
    bool changesSign() const
    {
        bool positive = false, negative = false;
        for (const rxtx &s : line.Soundings)
            for (double v : s.Observed[0]) {
                positive = positive || v > 0;
                negative = negative || v < 0;
            }
        return positive && negative;
    }

    // RMS over the data of (calc - obs) / (|obs| + 1 % of the gate's largest |obs| on the line),
    // calc recomputed by qelt-synth from the section's layered column under each sounding: data
    // near the change of sign count by their size.
    double trueMisfit() const
    {
        return misfitOf([this](double x) { return LayeredColumnText(section, x); });
    }

    // The same measure for the model the data were made from: on noisy data, the noise as the
    // measure sees it.
    double noiseMisfit() const
    {
        return misfitOf([](double) { return std::string(Model); });
    }

    // The measure with calc recomputed from columnAt(position), a qelt-synth --model text.
    template <class ColumnAt> double misfitOf(ColumnAt columnAt) const
    {
        std::vector<double> largest(line.ActiveChannels.size(), 0.0);
        for (const rxtx &s : line.Soundings)
            for (std::size_t j = 0; j < s.Observed[0].size() && j < largest.size(); ++j)
                largest[j] = std::max(largest[j], std::fabs(s.Observed[0][j]));
        double sum = 0;
        int n = 0;
        for (const rxtx &s : line.Soundings) {
            char pos[32];
            std::snprintf(pos, sizeof pos, "%.10g", s.Position);
            std::ostringstream text;
            WriteSynthData(ParseSynthArguments(words(common + " --model " + columnAt(s.Position) +
                                                     " --positions " + pos + ":1:" + pos)),
                           text);
            LineState one;
            std::string why;
            EXPECT_TRUE(ReadDataText(text.str(), one, &why)) << why;
            const rxtx &c = one.Soundings.at(0);
            for (std::size_t j = 0; j < s.Observed[0].size(); ++j) {
                const double o = s.Observed[0][j];
                const double r = (c.Observed[0].at(j) - o) / (std::fabs(o) + 0.01 * largest[j]);
                sum += r * r;
                ++n;
            }
        }
        return n > 0 ? std::sqrt(sum / n) : 0.0;
    }

    double conductorTop(double x) const { return ConductorTopUnder(section, x); }

    // The worst relative error of the conductor's top over the soundings (1 where none is seen).
    double worstTopError() const
    {
        double worst = 0;
        for (const rxtx &s : line.Soundings) {
            const double e = std::fabs(conductorTop(s.Position) / ConductorTop - 1);
            worst = std::max(worst, std::isnan(e) ? 1.0 : e);
        }
        return worst;
    }
};

// Born on lines from inside the loop to four loop radii beyond it, noise-free and with 2 % noise.
// The Born run starts from a 1D inversion of the whole line; that inversion stopped after
// max(5, the run's iterations) steps while its smoothing was still large, and a run of 4 started
// the circle's line at 0.025 noise-free and 0.030 with 2 % noise.
struct BornLine {
    const char *name;
    const char *survey;
    const char *positions;
    const char *noise; // qelt-synth arguments; empty: noise-free
    // The start model's true misfit and the kept section's must stay under these.
    double startBound, keptBound;
};

// Fifteen iterations asked, as the manual advises for these lines: the 1D start inversion takes
// as many (at least 5), and with 4 it is still smoothed (0.025-0.047 against 0.005-0.020); the
// run stops by itself after one or two. At 2 % noise the start model fits within 1.3 times the noise (0.026,
// against the noisy data the run saw). Born's iterations then fit their own forward better and the layered
// columns worse, although they change no cell by more than a few per cent: beyond the loop a column that
// differs from its neighbours by 1-2 % is recomputed as if the ground under the loop had changed
// with it. So the kept section is held to twice the noise.
const BornLine BornLines[] = {
    {"Circle", "--type 7 --size 200 --offset 0", Positions, "", 0.02, 0.05},
    {"Rectangle", "--type 6 --size 200 --side-y 200 --offset 0", Positions, "", 0.02, 0.05},
    {"Circle31", "--type 7 --size 200 --offset 0", "-290:20:310", "", 0.02, 0.05},
    {"Rectangle40", "--type 6 --size 200 --side-y 200 --offset 0", "5:20:785", "", 0.02, 0.05},
    {"CircleNoise", "--type 7 --size 200 --offset 0", Positions, "--noise 0.02 --seed 1", 0.026, 0.04},
    {"RectangleNoise", "--type 6 --size 200 --side-y 200 --offset 0", Positions, "--noise 0.02 --seed 2",
     0.026, 0.04},
    {"Circle31Noise", "--type 7 --size 200 --offset 0", "-290:20:310", "--noise 0.02 --seed 3", 0.026, 0.04},
};

struct BornFarBeyondTheLoop : ::testing::TestWithParam<BornLine> {
};

} // namespace

TEST_P(BornFarBeyondTheLoop, FitsEverySounding)
{
    const BornLine &c = GetParam();
    FixedLoopLine t(c.survey, c.positions, c.noise);
    ASSERT_TRUE(t.changesSign());
    t.settings.IterationsNumber = 15;
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.ExtraCells = t.mesh.ExtraCells;
    // The first redraw shows the start model.
    double start = -1;
    hooks.Redraw = [&] {
        if (start < 0)
            start = t.trueMisfit();
    };
    born::BornWorkerPool pool;
    pool.StartBornWorkers(2);
    hooks.Pool = &pool;
    const InversionRunResult r = RunBornOnSection(t.line, t.section, t.settings, hooks);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    const double misfit = t.trueMisfit(), top = t.worstTopError();
    std::printf("%s, Born: start model's true misfit %.4f; kept iteration %d, Born-forward misfit %.4f, true "
                "misfit %.4f, conductor's top within %.0f %%\n",
                c.name, start, r.KeptIteration, r.Misfit, misfit, 100 * top);
    EXPECT_GE(start, 0) << "the start model was never shown";
    EXPECT_LT(start, c.startBound);
    EXPECT_LT(misfit, c.keptBound);
    EXPECT_LT(top, 0.15);
}

INSTANTIATE_TEST_SUITE_P(FixedLoopLine, BornFarBeyondTheLoop, ::testing::ValuesIn(BornLines),
                         [](const ::testing::TestParamInfo<BornLine> &i) {
                             return std::string(i.param.name);
                         });

namespace
{

// Pseudo-2D on lines from inside the loop to beyond it, noise-free and with 2 % noise. The run
// stops by itself once its fit stops improving; these lines take 15-20 iterations.
struct Pseudo2DCase {
    const char *name;
    const char *survey;
    const char *positions;
    const char *noise;  // qelt-synth arguments; empty: noise-free
    double smoothing;   // "Smoothing value"; 0: the default
    double misfitBound; // the kept section's true misfit (against the data the run saw)
    double topBound;    // the worst relative error of the conductor's top
};

const char *const Circle = "--type 7 --size 200 --offset 0";
const char *const Rectangle = "--type 6 --size 200 --side-y 200 --offset 0";

// The eight-station lines and the 31-station line across the loop fit to about 0.029 with the
// default smoothing; the 40-station lines (to 6.9 loop radii beyond the wire) to 0.040-0.041, with
// the conductor's top lifted at their far end. The data re-weighting after every step (each datum
// by 1 / sqrt(r + 0.01), an L1 norm) leaves the worst-fitted data, those near the change of sign,
// as they are. With 2 % noise the circle's line fits to 0.031 with the default smoothing, and with
// "Smoothing value" 0.02 the fit reaches 0.021-0.024; the noise itself scores 0.017-0.018 on this
// measure, where data near the change of sign count by their size rather than as 2 %. The bounds
// hold these figures against unintended change.
const Pseudo2DCase Pseudo2DCases[] = {
    {"Circle", Circle, Positions, "", 0, 0.05, 0.15},
    {"Rectangle", Rectangle, Positions, "", 0, 0.05, 0.15},
    {"Circle31", Circle, "-290:20:310", "", 0, 0.05, 0.15},
    {"Circle40", Circle, "5:20:785", "", 0, 0.066, 0.55},
    {"Rectangle40", Rectangle, "5:20:785", "", 0, 0.066, 0.55},
    {"CircleNoiseDefaultSmoothing", Circle, Positions, "--noise 0.02 --seed 1", 0, 0.04, 0.15},
    {"CircleNoise", Circle, Positions, "--noise 0.02 --seed 1", 0.02, 0.034, 0.15},
    {"RectangleNoise", Rectangle, Positions, "--noise 0.02 --seed 2", 0.02, 0.034, 0.15},
};

struct Pseudo2DFarBeyondTheLoop : ::testing::TestWithParam<Pseudo2DCase> {
};

} // namespace

TEST_P(Pseudo2DFarBeyondTheLoop, FitsEverySounding)
{
    const Pseudo2DCase &c = GetParam();
    FixedLoopLine t(c.survey, c.positions, c.noise);
    ASSERT_TRUE(t.changesSign());
    t.settings.IterationsNumber = 20;
    if (c.smoothing > 0)
        t.settings.SmoothingValue = c.smoothing;
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.ExtraCells = t.mesh.ExtraCells;
    hooks.Threads = 2;
    Pseudo2DInversion engine;
    const InversionRunResult r = RunPseudo2DOnSection(t.line, t.section, t.settings, engine, hooks);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    const double misfit = t.trueMisfit(), top = t.worstTopError();
    std::printf("%s, pseudo-2D: kept iteration %d, engine misfit %.4f, true misfit %.4f, conductor's top "
                "within %.0f %%",
                c.name, r.KeptIteration, r.Misfit, misfit, 100 * top);
    if (*c.noise)
        std::printf("; the noise scores %.4f", t.noiseMisfit());
    std::printf("\n");
    EXPECT_GT(r.KeptIteration, 0);
    EXPECT_LT(misfit, c.misfitBound);
    EXPECT_LT(top, c.topBound);
}

INSTANTIATE_TEST_SUITE_P(FixedLoopLine, Pseudo2DFarBeyondTheLoop, ::testing::ValuesIn(Pseudo2DCases),
                         [](const ::testing::TestParamInfo<Pseudo2DCase> &i) {
                             return std::string(i.param.name);
                         });

// Born inversions of qelt-synth lines, judged by the layered-earth engine: the model the run
// ends with is cut into the layered columns under the soundings, qelt-synth recomputes every
// sounding from them, and the misfit against the data is measured there.
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace qelt;

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct SynthLine {
    std::string common; // the qelt-synth arguments but --model and --positions
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;

    SynthLine(const std::string &arguments, const std::string &model, const std::string &positions)
        : common(arguments)
    {
        std::ostringstream text;
        WriteSynthData(
            ParseSynthArguments(SynthWords(common + " --model " + model + " --positions " + positions)),
            text);
        std::string why;
        DataReadEffects effects;
        EXPECT_TRUE(ReadDataText(text.str(), line, &why, &effects)) << why;
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        SetMeshDefaultsFromStations(line, mesh);
        EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    }

    InversionRunResult invert(int iterations)
    {
        settings.IterationsNumber = iterations;
        NoProgress progress;
        InversionRunHooks hooks;
        hooks.Report = &progress;
        hooks.ExtraCells = mesh.ExtraCells;
        return RunBornOnSection(line, section, settings, hooks);
    }

    double layeredEarthMisfit() const { return LayeredEarthMisfit(line, section, common); }
};

} // namespace

TEST(BornInversion, TwoLayerCentralLoopLineFitsByTheLayeredEarthEngine)
{
    // 200 ohm-m over 20 ohm-m at 60 m, central loop 100 m, no noise.
    SynthLine t("--type 5 --size 100 --channels 1e-5,2e-5,4e-5,8e-5,1.6e-4,3.2e-4,6.4e-4,1.28e-3,2.56e-3 "
                "--pulse 0.01",
                "200:60,20", "0:50:200");
    const InversionRunResult r = t.invert(5);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    const double misfit = t.layeredEarthMisfit();
    std::printf("two-layer central loop: engine misfit %g, layered-earth misfit %g, kept iteration %d\n",
                r.Misfit, misfit, r.KeptIteration);
    EXPECT_LT(misfit, 0.05);

    // Cell by cell, in every column: the top layer above 40 m and the conductor below 90 m (the
    // rows between hold the smoothed interface at 60 m).
    const ModelSection &m = t.section;
    int checked = 0;
    double worstTop = 0, worstDeep = 0;
    for (std::size_t c = 0; c < m.Values[0].size(); ++c)
        for (std::size_t row = 0; row + 1 < m.ZNodes.size(); ++row) {
            const double v = m.Values[0][c][row];
            if (m.ZNodes[row + 1] <= 40) {
                EXPECT_NEAR(v, 200.0, 40.0) << "column " << c << " row " << row;
                worstTop = std::max(worstTop, std::fabs(v / 200.0 - 1));
                ++checked;
            }
            if (m.ZNodes[row] >= 90) {
                EXPECT_NEAR(v, 20.0, 4.0) << "column " << c << " row " << row;
                worstDeep = std::max(worstDeep, std::fabs(v / 20.0 - 1));
                ++checked;
            }
        }
    EXPECT_GT(checked, 0);
    std::printf("worst cell error: %.3f above 40 m, %.3f below 90 m\n", worstTop, worstDeep);
}

TEST(BornInversion, SmallCoincidentLoopLineFitsByTheLayeredEarthEngine)
{
    // A 5 m coincident loop on 300 ohm-m from 10 us: the early gates see wavenumbers far beyond
    // 1 / loop size. The run starts from its automatic half-space and must find the ground.
    SynthLine t("--type 4 --size 5 --channels 1e-5,1.6e-5,2.5e-5,4e-5,6.3e-5,1e-4,1.6e-4,2.5e-4,4e-4,6.3e-4,"
                "1e-3,1.6e-3,2.5e-3,4e-3 --pulse 0.01",
                "300", "0:20:100");
    const InversionRunResult r = t.invert(3);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    const double misfit = t.layeredEarthMisfit();
    std::printf(
        "5 m coincident loop: engine misfit %g, layered %g, layered-earth misfit %g, kept iteration %d\n",
        r.Misfit, r.LayeredMisfit, misfit, r.KeptIteration);
    EXPECT_LT(misfit, 0.05);
}

TEST(BornInversion, HcpLineWithPhasesConverges)
{
    // 40 m spacing, 500 Hz to 64 kHz, 100 ohm-m over 10 ohm-m at 15 m, phases inverted.
    SynthLine t("--type 0 --size 40 --height 1 --channels 500,1000,2000,4000,8000,16000,32000,64000",
                "100:15,10", "0:40:240");
    t.settings.InvertPhases = true;
    const double before = t.layeredEarthMisfit();
    const InversionRunResult r = t.invert(8);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    const double after = t.layeredEarthMisfit();
    std::printf("HCP with phases: layered-earth misfit %g -> %g, kept iteration %d\n", before, after,
                r.KeptIteration);
    EXPECT_LT(after, 0.2);
    // No runaway at the surface.
    for (const arofdoubleM &column : t.section.Values[0])
        EXPECT_LT(column[0], 1000.0);
}

TEST(BornInversion, ReImModeShowsAmplitudesAndPhases)
{
    // In Re/im mode the engine fits real and imaginary parts; what the caller sees after every
    // iteration and at the end are amplitudes and phases like the observed data.
    SynthLine t("--type 0 --size 40 --height 1 --channels 1000,4000,16000,64000", "100:15,10", "0:40:160");
    t.settings.ReImMode = qelt::ReImMode::RealImaginary;
    t.settings.IterationsNumber = 3;
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    int calls = 0;
    // Amplitudes of the observed size and arctangent phases (the Re/im fit of three iterations is
    // rough, so only the form is checked).
    auto amplitudePhase = [&t] {
        for (const rxtx &s : t.line.Soundings)
            for (std::size_t j = 0; j < s.Observed[0].size(); ++j) {
                EXPECT_GT(s.Calculated[0][j], 0.5 * s.Observed[0][j]) << j;
                EXPECT_LT(s.Calculated[0][j], 2.0 * s.Observed[0][j]) << j;
                EXPECT_LE(std::fabs(s.Calculated[1][j]), Pi / 2) << j;
            }
    };
    hooks.IterationDone = [&](const IterationFit &) {
        ++calls;
        amplitudePhase();
    };
    const InversionRunResult r = RunBornOnSection(t.line, t.section, t.settings, hooks);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    EXPECT_GE(calls, 1);
    amplitudePhase();
}

TEST(BornInversion, ReImModeFitsCoaxialLinesFromEitherStart)
{
    // Coaxial dipoles on the ground over resistive-over-conductive ground, noise-free: most
    // fields have a positive real part, whose sign the data's arctangent phases do not carry;
    // converted as if it were negative, the runs ended at 0.57 (App.res) and 1.99 (Current,
    // worse than the start). From "Current" the data were also converted twice (once for the
    // start model's fit, once for the run), and the run kept its start (1.06). The levels
    // reached (the Re/im fit is rougher than the amplitude and phase fit of the same lines):
    // from "Current" the run keeps its second iteration at 0.07 or 0.22 as the first layer is
    // 0.7166 or 0.717 m, so both starts are held to the same bound, well below those faults.
    for (const auto start : {StartModelSource::ApparentResistivity, StartModelSource::CurrentModel}) {
        SynthLine t("--type 3 --size 20 --height 0 --channels 1000,2000,4000,8000,16000,32000,64000",
                    "200:15,20", "0:20:200");
        t.settings.ReImMode = qelt::ReImMode::RealImaginary;
        t.settings.StartModelSource = start;
        for (arofdoubleM &column : t.section.Values[0])
            std::fill(column.begin(), column.end(), 100.0);
        const double before = t.layeredEarthMisfit();
        const InversionRunResult r = t.invert(8);
        ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
        const double after = t.layeredEarthMisfit();
        std::printf("coaxial Re/im from %s: layered-earth misfit %g -> %g, kept iteration %d\n",
                    start == StartModelSource::CurrentModel ? "Current" : "App.res", before, after,
                    r.KeptIteration);
        EXPECT_LT(after, 0.3);
        EXPECT_GT(r.KeptIteration, 0);
    }
}

TEST(BornInversion, ReImMisfitAgreesWithTheKeptModelRecomputed)
{
    // The misfit a Re/im run reports is that of its kept model: qelt-synth recomputes the
    // model's layered columns under the soundings, and the RMS of ln(amplitude ratio) and phase
    // difference there agrees with it within 20 %. Compared on the fit's lin-log scale (its
    // constant ten times the typical datum) the real and imaginary parts read some 30 times
    // smaller than that ("Born-forward misfit 0.0115" for a model that recomputed to 0.38).
    // Layered ground, so the Born forward of a section close to it is its columns' response.
    struct Case {
        const char *name, *synth, *model, *positions;
        StartModelSource start;
        int iterations;
    } const cases[] = {
        {"coaxial, App.res start",
         "--type 3 --size 20 --height 0 --channels 1000,2000,4000,8000,16000,32000,64000", "200:15,20",
         "0:20:200", StartModelSource::ApparentResistivity, 8},
        {"coaxial, Current start, one iteration",
         "--type 3 --size 20 --height 0 --channels 1000,2000,4000,8000,16000,32000,64000", "200:15,20",
         "0:20:200", StartModelSource::CurrentModel, 1},
        {"HCP, App.res start", "--type 0 --size 40 --height 1 --channels 500,1000,2000,4000,8000,16000,32000",
         "100:15,10", "0:40:240", StartModelSource::ApparentResistivity, 4},
    };
    for (const Case &c : cases) {
        SynthLine t(c.synth, c.model, c.positions);
        t.settings.ReImMode = qelt::ReImMode::RealImaginary;
        t.settings.StartModelSource = c.start;
        for (arofdoubleM &column : t.section.Values[0])
            std::fill(column.begin(), column.end(), 100.0);
        const InversionRunResult r = t.invert(c.iterations);
        ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
        const double recomputed = t.layeredEarthMisfit();
        std::printf("%s: reported %g, recomputed %g, kept iteration %d\n", c.name, r.Misfit, recomputed,
                    r.KeptIteration);
        EXPECT_NEAR(r.Misfit / recomputed, 1.0, 0.2)
            << c.name << ": reported " << r.Misfit << ", recomputed " << recomputed;
    }
}

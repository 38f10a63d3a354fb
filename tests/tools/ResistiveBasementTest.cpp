// Pseudo-2D on coaxial frequency-domain lines over a resistive basement. Only the low
// frequencies' phases tell a conductive basement from a resistive one (the amplitudes fit both),
// and they are the worst-fitted data on the way there: the re-weighting after every iteration
// discounts them most, and the fit creeps by about 1 % an iteration. The run must not take that
// creep for the end of its improvement. Judged by the layered-earth engine on the kept section's
// columns.
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

using namespace qelt;

namespace
{

// Coaxial dipoles 50 m apart, 1 m up, 10 Hz to 10 kHz; six soundings.
const std::string CoaxialSurvey = "--type 3 --size 50 --height 1 --channels 10,30,100,300,1000,3000,10000";
const std::string CoaxialPositions = "0:20:100";
constexpr double CoaxialTopThickness = 80.0;

struct BasementCase {
    const char *name;
    double top, basement; // ohm-m
};

const BasementCase BasementCases[] = {
    {"Top20Basement300", 20, 300},   {"Top20Basement1000", 20, 1000},   {"Top20Basement3000", 20, 3000},
    {"Top50Basement300", 50, 300},   {"Top50Basement1000", 50, 1000},   {"Top50Basement3000", 50, 3000},
    {"Top200Basement300", 200, 300}, {"Top200Basement1000", 200, 1000}, {"Top200Basement3000", 200, 3000},
};

struct ResistiveBasement : ::testing::TestWithParam<BasementCase> {
};

} // namespace

TEST_P(ResistiveBasement, FitsInOneRun)
{
    const BasementCase &c = GetParam();
    char model[64];
    std::snprintf(model, sizeof model, "%g:%g,%g", c.top, CoaxialTopThickness, c.basement);
    std::ostringstream text;
    WriteSynthData(ParseSynthArguments(
                       SynthWords(CoaxialSurvey + " --model " + model + " --positions " + CoaxialPositions)),
                   text);
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;
    std::string why;
    DataReadEffects effects;
    ASSERT_TRUE(ReadDataText(text.str(), line, &why, &effects)) << why;
    settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
    SetMeshDefaultsFromStations(line, mesh);
    ASSERT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    settings.IterationsNumber = 30;
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.ExtraCells = mesh.ExtraCells;
    hooks.Threads = 2;
    Pseudo2DInversion engine;
    const InversionRunResult r = RunPseudo2DOnSection(line, section, settings, engine, hooks);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    const double misfit = LayeredEarthMisfit(line, section, CoaxialSurvey);
    std::printf("%s: kept iteration %d, engine misfit %.4f, layered-earth misfit %.4f\n", c.name,
                r.KeptIteration, r.Misfit, misfit);
    EXPECT_LT(misfit, 0.05) << r.StopReason;
    // The section's bottom cells (the half-space of each column) must not call the basement a
    // conductor: under a conductive one the low frequencies' phases would not be those observed.
    for (const rxtx &s : line.Soundings) {
        std::size_t col = 0;
        while (col + 2 < section.XNodes.size() && section.XNodes[col + 1] <= s.Position)
            ++col;
        EXPECT_GT(section.Values[0][col].back(), c.top) << "under " << s.Position << " m";
    }
}

INSTANTIATE_TEST_SUITE_P(CoaxialLine, ResistiveBasement, ::testing::ValuesIn(BasementCases),
                         [](const ::testing::TestParamInfo<BasementCase> &i) {
                             return std::string(i.param.name);
                         });

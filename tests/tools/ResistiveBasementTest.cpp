// Pseudo-2D on coaxial frequency-domain lines over a resistive basement. Only the low
// frequencies' phases tell a conductive basement from a resistive one (the amplitudes fit both),
// and they are the worst-fitted data on the way there: the re-weighting after every iteration
// discounts them most, and the fit creeps by about 1 % an iteration. The run must not take that
// creep for the end of its improvement. Judged by the layered-earth engine on the kept section's
// columns. On its plateau a run starts over from its kept model: such an iteration is reported,
// printed and kept like any other.
#include "InvertTool.h"
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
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

std::string coaxialLine(double top, double basement)
{
    char model[64];
    std::snprintf(model, sizeof model, "%g:%g,%g", top, CoaxialTopThickness, basement);
    std::ostringstream text;
    WriteSynthData(ParseSynthArguments(
                       SynthWords(CoaxialSurvey + " --model " + model + " --positions " + CoaxialPositions)),
                   text);
    return text.str();
}

// The iterations a run announces as it starts them ("Iter: 3/30 Sensitivity ...") and its last
// status text.
class IterationWatch final : public Progress
{
  public:
    int Started = 0;
    std::string Last;
    void SetGauge(int) override {}
    void SetStatusText(const std::string &text) override
    {
        Last = text;
        static const std::regex iter(R"(Iter: (\d+)/\d+ .*)");
        std::smatch m;
        if (std::regex_match(text, m, iter))
            Started = std::max(Started, std::stoi(m[1]));
    }
    void Breathe() override {}
    bool StopRequested() const override { return false; }
};

// The coaxial line read as a data file, on the mesh the mesh constructor proposes for it, with the
// smoothing a data file sets.
struct CoaxialRun {
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;
};

bool prepare(double top, double basement, CoaxialRun &run)
{
    std::string why;
    DataReadEffects effects;
    if (!ReadDataText(coaxialLine(top, basement), run.line, &why, &effects)) {
        ADD_FAILURE() << why;
        return false;
    }
    run.settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
    SetMeshDefaultsFromStations(run.line, run.mesh);
    if (!ApplyAutomaticMesh(run.line, run.mesh, run.section, &why)) {
        ADD_FAILURE() << why;
        return false;
    }
    return true;
}

} // namespace

TEST_P(ResistiveBasement, FitsInOneRun)
{
    const BasementCase &c = GetParam();
    CoaxialRun run;
    ASSERT_TRUE(prepare(c.top, c.basement, run));
    auto &[line, settings, mesh, section] = run;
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

// The last iteration asked runs as the second start-over in a row that gains less than the rule's
// 1 %, yet fits better than the kept model: the window's hook (status, iteration viewer) and
// qelt-invert's lines show it, the section keeps it, and the outcome says the run completed.
TEST(CoaxialLineRun, ALastIterationThatStartsOverIsReportedAndKept)
{
    const struct Case {
        const char *name;
        double top, basement;
        int iterations;
    } cases[] = {
        {"Top50Basement300", 50, 300, 31},
        {"Top100Basement1000", 100, 1000, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CoaxialRun run;
        ASSERT_TRUE(prepare(c.top, c.basement, run));
        auto &[line, settings, mesh, section] = run;
        settings.IterationsNumber = c.iterations;
        IterationWatch watch;
        InversionRunHooks hooks;
        hooks.Report = &watch;
        hooks.ExtraCells = mesh.ExtraCells;
        hooks.Threads = 2;
        std::vector<IterationFit> reported;
        hooks.IterationDone = [&reported](const IterationFit &fit) { reported.push_back(fit); };
        Pseudo2DInversion engine;
        const InversionRunResult r = RunPseudo2DOnSection(line, section, settings, engine, hooks);
        ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
        // The case is one whose last iteration starts over.
        ASSERT_FALSE(engine.StartOvers.empty());
        ASSERT_EQ(engine.StartOvers.back(), c.iterations);
        ASSERT_EQ(watch.Started, c.iterations);

        ASSERT_EQ(reported.size(), std::size_t(c.iterations));
        for (std::size_t k = 0; k < reported.size(); ++k)
            EXPECT_EQ(reported[k].Iteration, int(k) + 1);
        double best = reported.front().Misfit;
        for (std::size_t k = 0; k + 1 < reported.size(); ++k)
            best = std::min(best, reported[k].Misfit);
        EXPECT_LT(reported.back().Misfit, best);
        EXPECT_EQ(r.KeptIteration, c.iterations);
        EXPECT_EQ(r.Misfit, reported.back().Misfit);
        EXPECT_EQ(r.StopReason, "");
        EXPECT_EQ(watch.Last.rfind("Inversion complete, ", 0), 0u) << watch.Last;

        // qelt-invert prints every iteration, then "done".
        QTemporaryDir dir;
        const std::string file = dir.filePath("coaxial.t2d").toStdString();
        std::ofstream(file) << coaxialLine(c.top, c.basement);
        std::ostringstream out, err;
        ASSERT_EQ(RunInvert({file, "--engine", "pseudo2d", "--iterations", std::to_string(c.iterations),
                             "--threads", "2"},
                            out, err),
                  0)
            << err.str();
        std::istringstream printed(out.str());
        int iterLines = 0;
        std::string l, last;
        while (std::getline(printed, l)) {
            iterLines += l.rfind("iter ", 0) == 0;
            last = l;
        }
        EXPECT_EQ(iterLines, c.iterations) << out.str();
        EXPECT_EQ(last.rfind("done misfit ", 0), 0u) << last;
    }
}

// Both engines on a line whose layering changes half way: two qelt-synth runs joined into one data
// file (central loop 100 m, 100 ohm-m over 10 ohm-m, the conductor's top at 30 m left of the join
// and at 60 m right of it, 2 % noise). The fit is measured by the layered-earth engine on the
// columns each run ends with, and Born's also by its own forward (the misfit its run judges).
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

const std::string Survey = "--type 5 --size 100 --pulse 0.01 "
                           "--channels 1e-5,2e-5,4e-5,8e-5,1.6e-4,3.2e-4,6.4e-4,1.28e-3,2.56e-3";

std::string synth(const std::string &model, const std::string &positions, int seed)
{
    std::ostringstream text;
    WriteSynthData(ParseSynthArguments(SynthWords(Survey + " --model " + model + " --positions " + positions +
                                                  " --noise 0.02 --seed " + std::to_string(seed))),
                   text);
    return text.str();
}

// The first file's header and soundings, then the soundings of the second.
std::string joined()
{
    const std::string left = synth("100:30,10", "0:25:375", 1), right = synth("100:60,10", "400:25:775", 2);
    std::size_t at = right.find("\npos");
    if (at == std::string::npos)
        at = right.find("\nPOS");
    EXPECT_NE(at, std::string::npos);
    return left + (left.back() == '\n' ? "" : "\n") + right.substr(at + 1);
}

struct JoinedLine {
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;

    JoinedLine()
    {
        std::string why;
        DataReadEffects effects;
        EXPECT_TRUE(ReadDataText(joined(), line, &why, &effects)) << why;
        EXPECT_EQ(line.Soundings.size(), 32u);
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        SetMeshDefaultsFromStations(line, mesh);
        EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    }

    double conductorTop(double x) const { return ConductorTopUnder(section, x); }

    // The layered-column misfit of the true model on this line's mesh: the level a section
    // closer to the truth can reach by the layered-earth judge.
    double trueModelScore() const
    {
        ModelSection truth = section;
        for (std::size_t c = 0; c + 1 < truth.XNodes.size(); ++c)
            for (std::size_t k = 0; k + 1 < truth.ZNodes.size(); ++k) {
                const double x = (truth.XNodes[c] + truth.XNodes[c + 1]) / 2;
                const double z = (truth.ZNodes[k] + truth.ZNodes[k + 1]) / 2;
                truth.Values[0][c][k] = z < (x < 390 ? 30 : 60) ? 100.0 : 10.0;
            }
        return LayeredEarthMisfit(line, truth, Survey);
    }

    // The worst relative error of the conductor's top over the soundings of each side, away from
    // the join (the two nearest soundings on each side blend the two layerings).
    void topErrors(double &left, double &right) const
    {
        left = right = 0;
        for (const rxtx &s : line.Soundings) {
            if (s.Position > 325 && s.Position < 450)
                continue;
            const double truth = s.Position < 390 ? 30 : 60;
            const double e = std::fabs(conductorTop(s.Position) / truth - 1);
            (s.Position < 390 ? left : right) =
                std::max(s.Position < 390 ? left : right, std::isnan(e) ? 1.0 : e);
        }
    }
};

} // namespace

TEST(JoinedLayeringLine, BothEnginesFitAndPlaceTheConductorOnBothSides)
{
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;

    JoinedLine pseudo;
    pseudo.settings.IterationsNumber = 10;
    hooks.ExtraCells = pseudo.mesh.ExtraCells;
    Pseudo2DInversion engine;
    const InversionRunResult p =
        RunPseudo2DOnSection(pseudo.line, pseudo.section, pseudo.settings, engine, hooks);
    ASSERT_FALSE(p.Refused || p.Failed) << p.Message;
    const double pm = LayeredEarthMisfit(pseudo.line, pseudo.section, Survey);
    double pl, pr;
    pseudo.topErrors(pl, pr);
    std::printf(
        "pseudo-2D: kept iteration %d, misfit %.3f, conductor's top off by %.0f %% (left) and %.0f %% "
        "(right)\n",
        p.KeptIteration, pm, 100 * pl, 100 * pr);
    EXPECT_LT(pm, 0.1);
    EXPECT_LT(pl, 0.15);
    EXPECT_LT(pr, 0.15);

    // Born keeps the best iteration by its own forward. Its fit is limited by the linearisation
    // about host models that cannot follow the layering (see BornApproximation): it stays within
    // reach of pseudo-2D without matching it, and a second host model, one for each layering,
    // brings the conductor's top within 15 % on both sides. Pseudo-2D fits to about the true
    // model's score on this mesh (0.035 against 0.032); one host model leaves Born some 5 times
    // that (0.173 and 0.177 after six iterations, the conductor's top 15 % and 20 % off; the start
    // whose early gates took the first bracket from the resistive end gave 0.166 and 0.165).
    const struct {
        int hosts;
        double bornForward, layered, left, right, ofPseudo2D;
    } cases[] = {{1, 0.18, 0.18, 0.16, 0.25, 5.2}, {2, 0.13, 0.14, 0.15, 0.15, 5}};
    born::BornWorkerPool pool;
    pool.StartBornWorkers(2);
    hooks.Pool = &pool;
    for (const auto &c : cases) {
        JoinedLine born;
        born.settings.IterationsNumber = 6;
        born.settings.HostModelsNumber = c.hosts;
        hooks.ExtraCells = born.mesh.ExtraCells;
        std::vector<born::BornEngine::IterRec> iterations;
        const InversionRunResult b =
            RunBornOnSection(born.line, born.section, born.settings, hooks, &iterations);
        ASSERT_FALSE(b.Refused || b.Failed) << b.Message;
        const double bm = LayeredEarthMisfit(born.line, born.section, Survey);
        double bl, br;
        born.topErrors(bl, br);
        std::printf(
            "Born, %d host model(s): kept iteration %d (%s), Born-forward misfit %.3f, layered-column "
            "misfit %.3f, conductor's top off by %.0f %% (left) and %.0f %% (right)\n",
            c.hosts, b.KeptIteration, b.StopReason.c_str(), b.Misfit, bm, 100 * bl, 100 * br);
        if (c.hosts == 1)
            std::printf("the true model on this mesh: layered-column misfit %.3f\n", born.trueModelScore());
        ASSERT_GT(b.KeptIteration, 0) << c.hosts;
        for (const auto &it : iterations)
            EXPECT_LE(b.Misfit, it.Misfit) << c.hosts;
        EXPECT_LT(b.Misfit, c.bornForward) << c.hosts;
        EXPECT_LT(bm, c.layered) << c.hosts;
        EXPECT_LT(bl, c.left) << c.hosts;
        EXPECT_LT(br, c.right) << c.hosts;
        EXPECT_LT(bm, c.ofPseudo2D * pm) << c.hosts;
    }
}

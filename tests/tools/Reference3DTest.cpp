// Both engines on central-loop data over a 2D conductive block that an independent 3D
// finite-volume code computed (data/block-3d, see its README): a 10 ohm-m block, 100 m wide,
// 40-100 m deep, in 100 ohm-m. The section is judged against the true model; the fit by the
// layered-earth engine on the columns the run ends with, and Born's also by its own forward.
#include "BornTestLines.h"
#include "LayeredEarthMisfit.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

const std::string DataFile = QELT_TEST_DATA_DIR "/block-3d/block-central-loop.t2d";

double trueResistivity(double x, double z)
{
    return std::fabs(x) < 50 && z > 40 && z < 100 ? 10.0 : 100.0;
}

struct BlockResult {
    double misfit = 0, lineError = 0, blockError = 0;
    double top = 0, bottom = 0, width = 0, lowest = 0;
};

struct BlockLine {
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;
    std::string synth; // qelt-synth arguments of the survey

    BlockLine()
    {
        std::string why;
        DataReadEffects effects;
        EXPECT_TRUE(ReadDataFile(DataFile, line, &why, &effects)) << why;
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        SetMeshDefaultsFromStations(line, mesh);
        EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
        synth = "--type 5 --size 100 --pulse 0 --channels ";
        char g[32];
        for (std::size_t i = 0; i < line.TimeGates.size(); ++i) {
            std::snprintf(g, sizeof g, "%s%.10g", i ? "," : "", line.TimeGates[i]);
            synth += g;
        }
    }

    // log10 RMS differences from the true model, over the line to 150 m and inside the block,
    // and where the section puts the block: the cells below the geometric mean of the two
    // resistivities (31.6 ohm-m) in the middle column and at 70 m depth.
    BlockResult judge() const
    {
        BlockResult r;
        r.misfit = LayeredEarthMisfit(line, section, synth);
        const arofdoubleM &X = section.XNodes, &Z = section.ZNodes;
        double lineSum = 0, blockSum = 0;
        int lineCount = 0, blockCount = 0;
        r.top = r.bottom = NAN;
        r.lowest = 1e30;
        double left = 1e30, right = -1e30;
        for (std::size_t c = 0; c + 1 < X.size(); ++c)
            for (std::size_t k = 0; k + 1 < Z.size(); ++k) {
                const double x = (X[c] + X[c + 1]) / 2, z = (Z[k] + Z[k + 1]) / 2;
                if (x < -200 || x > 200 || z > 150)
                    continue;
                const double v = section.Values[0][c][k];
                const double d = std::log10(v / trueResistivity(x, z));
                lineSum += d * d;
                ++lineCount;
                if (trueResistivity(x, z) < 50) {
                    blockSum += d * d;
                    ++blockCount;
                    r.lowest = std::min(r.lowest, v);
                }
                const bool conductive = v < std::sqrt(1000.0);
                if (conductive && X[c] <= 0 && X[c + 1] > 0) {
                    if (std::isnan(r.top))
                        r.top = Z[k];
                    r.bottom = Z[k + 1];
                }
                if (conductive && Z[k] <= 70 && Z[k + 1] > 70) {
                    left = std::min(left, X[c]);
                    right = std::max(right, X[c + 1]);
                }
            }
        r.lineError = std::sqrt(lineSum / std::max(lineCount, 1));
        r.blockError = std::sqrt(blockSum / std::max(blockCount, 1));
        r.width = right > left ? right - left : 0.0;
        return r;
    }
};

void print(const char *engine, const InversionRunResult &run, const BlockResult &r)
{
    std::printf("%s: kept iteration %d (%s); misfit %.3f; log10 RMS model error %.3f over the line, %.3f in "
                "the block; block top %.0f m, bottom %.0f m, width %.0f m, lowest %.1f ohm-m\n",
                engine, run.KeptIteration, run.StopReason.empty() ? "ran all" : run.StopReason.c_str(),
                r.misfit, r.lineError, r.blockError, r.top, r.bottom, r.width, r.lowest);
}

} // namespace

TEST(Reference3DBlock, BothEnginesAgainstTheIndependentSolution)
{
    NoProgress progress;

    BlockLine pseudo;
    pseudo.settings.IterationsNumber = 10;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.ExtraCells = pseudo.mesh.ExtraCells;
    Pseudo2DInversion engine;
    const InversionRunResult p =
        RunPseudo2DOnSection(pseudo.line, pseudo.section, pseudo.settings, engine, hooks);
    ASSERT_FALSE(p.Refused || p.Failed) << p.Message;
    const BlockResult pr = pseudo.judge();
    print("pseudo-2D", p, pr);

    BlockLine born;
    born.settings.IterationsNumber = 4;
    born::BornWorkerPool pool;
    pool.StartBornWorkers(2);
    hooks.Pool = &pool;
    hooks.ExtraCells = born.mesh.ExtraCells;
    hooks.IterationDone = [](const IterationFit &fit) {
        std::printf("Born iteration %d: Born-forward misfit %.3f\n", fit.Iteration, fit.Misfit);
    };
    std::vector<born::BornEngine::IterRec> iterations;
    const InversionRunResult b = RunBornOnSection(born.line, born.section, born.settings, hooks, &iterations);
    ASSERT_FALSE(b.Refused || b.Failed) << b.Message;
    const BlockResult br = born.judge();
    print("Born", b, br);
    std::printf("Born: Born-forward misfit of the kept section %.3f\n", b.Misfit);
    // Where each Born iteration put the block, kept or not.
    for (std::size_t k = 0; k < iterations.size(); ++k) {
        BlockLine shown = born;
        shown.section.Values[0] = iterations[k].Model;
        InversionRunResult it;
        it.KeptIteration = int(k) + 1;
        it.StopReason = "Born-forward misfit " + std::to_string(iterations[k].Misfit);
        print("Born iteration", it, shown.judge());
    }

    // Pseudo-2D fits the 3D data and finds the block below 30 m with its conductive core. Its
    // layered columns fit data they cannot explain by thinning the block: 0.72 in the block at a
    // misfit of 0.057, where a run that stopped on the plateau of its re-weighting (iterations 8
    // and 9) kept 0.67 at 0.071.
    EXPECT_LT(pr.misfit, 0.1);
    EXPECT_LT(pr.lineError, 0.35);
    EXPECT_LT(pr.blockError, 0.76);
    EXPECT_GT(pr.top, 30.0);
    EXPECT_LT(pr.top, 60.0);
    EXPECT_LT(pr.lowest, 31.6);
    // Judged by its own forward, Born keeps an iteration, the best of its run, and its section is
    // truer than pseudo-2D's over the line and inside the block.
    ASSERT_GT(b.KeptIteration, 0) << b.StopReason;
    for (const auto &it : iterations)
        EXPECT_LE(b.Misfit, it.Misfit);
    EXPECT_LT(b.Misfit, 0.16);
    EXPECT_LT(br.lineError, pr.lineError);
    EXPECT_LT(br.blockError, pr.blockError);
    EXPECT_GT(br.top, 30.0);
    EXPECT_LT(br.top, 60.0);
    EXPECT_LT(br.lowest, 31.6);
    // The layered columns of a section of 2D ground fit its data worse than pseudo-2D's do.
    EXPECT_LT(br.misfit, 0.45);
}

TEST(Reference3DBlock, DampingSearchTakesTheTrialTheRunJudgesBest)
{
    // With "DF optimization" an iteration tries eight smoothing values and takes the best. The
    // run judges its iterations by their Born forward, but the trials were scored by their
    // columns' layered responses, which on 2D ground rank them otherwise. Here each trial is
    // solved on its own (the plain step at the trial's smoothing value is the same solve) and
    // scored both ways: the search takes the trial the Born forward scores best.
    BlockLine t;
    LineState &line = t.line;
    InversionSettings &s = t.settings;
    s.AutoInitialSmoothing = false;
    s.SmoothingDecay = 1.0;
    s.StartModelSource = StartModelSource::ApparentResistivity;
    born::BornWorkerPool pool;
    pool.StartBornWorkers(2);
    born::BornEngine e(line, s, &pool);
    // The first iteration of a run from the "App.res" start, as the run prepares it.
    e.CellWidth = MeshCellWidth(line.NodesX);
    e.ExtraCells = t.mesh.ExtraCells;
    line.ModelValues = t.section.Values[0];
    line.RelinkActiveChannels();
    born::PrepareBornSoundings(e, e.CellWidth);
    born::BuildStrikeNodes(e, line.ArraySize / 4);
    born::BuildKernelDistances(e);
    born::SetCellQuadratureOrders(e);
    born::ComputeFreeSpaceResponses(e);
    ASSERT_TRUE(LineariseAboutTheHalfspaceStart(e));
    const ararofdoubleM start = line.ModelValues;

    s.DampingOptimization = true;
    ASSERT_TRUE(born::BornModelUpdate(e, 0));
    const ararofdoubleM picked = line.ModelValues;
    const double D = e.DampingBase;

    s.DampingOptimization = false;
    std::vector<ararofdoubleM> trials;
    int bornBest = -1, layeredBest = -1;
    double bornLeast = INFINITY, layeredLeast = INFINITY;
    for (int m = 0; m < 8; ++m) {
        line.ModelValues = start;
        s.SmoothingValue = born::BornExp(std::log(10 * D) + (1 - m / 7.0) * std::log(D / 100));
        ASSERT_TRUE(born::BornModelUpdate(e, 0));
        trials.push_back(line.ModelValues);
        const double bornMisfit = born::BornForwardMisfit(e, line.ModelValues, start);
        born::RecomputeSoundingResponses(e);
        const double layered = born::BornDataMisfit(e);
        std::printf("trial %d, smoothing %.4g: Born-forward misfit %.4f, layered columns %.4f\n", m,
                    s.SmoothingValue, bornMisfit, layered);
        if (bornMisfit < bornLeast)
            bornLeast = bornMisfit, bornBest = m;
        if (layered < layeredLeast)
            layeredLeast = layered, layeredBest = m;
    }
    std::printf("best trial: %d by the Born forward, %d by the layered columns\n", bornBest, layeredBest);
    ASSERT_GE(bornBest, 0);
    EXPECT_TRUE(picked == trials[std::size_t(bornBest)]) << "the search took another trial than " << bornBest;
}

// How good can the Born approximation be on lines whose ground changes along the line? The
// host models are built from the TRUE model as a run builds them from its section; the Born
// forward (host response plus the sensitivities times the true change of conductivity) is then
// compared with the data, beside the host response alone and the true model's own layered-earth
// responses under the soundings. The figures bound what any Born run can reach on these lines.
#include "inversion/BornEngine.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using namespace qelt;

namespace
{

struct ApproximationFigures {
    double host = 0, born = 0, local = 0;
    double run = 0; // the Born forward of the truth as a run judges its sections
};

// RMS of ln |a / b| over every used datum of a time-domain line.
double logMisfit(const LineState &line, const std::function<double(int, const rxtx &, int)> &value)
{
    double sum = 0;
    int n = 0;
    for (const rxtx &s : line.Soundings)
        for (std::size_t c = 0; c < s.DataIndex[0].size(); ++c) {
            const int k = s.DataIndex[0][c];
            if (k < 0)
                continue;
            const double d = std::log(std::fabs(value(k, s, int(c)) / s.BornData[0][c]));
            sum += d * d;
            ++n;
        }
    return std::sqrt(sum / std::max(n, 1));
}

ApproximationFigures bornOfTheTruth(const std::string &file, int hosts,
                                    const std::function<double(double x, double z)> &truth)
{
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;
    std::string why;
    EXPECT_TRUE(ReadDataFile(file, line, &why)) << why;
    SetMeshDefaultsFromStations(line, mesh);
    EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    settings.HostModelsNumber = hosts;

    born::BornEngine e(line, settings);
    e.CellWidth = MeshCellWidth(line.NodesX);
    e.ExtraCells = mesh.ExtraCells;
    line.RelinkActiveChannels();
    born::PrepareBornSoundings(e, e.CellWidth);
    born::BuildStrikeNodes(e, line.ArraySize / 4);
    born::BuildKernelDistances(e);
    born::SetCellQuadratureOrders(e);
    born::ComputeFreeSpaceResponses(e);
    SetupBoundedTransform(e.BornTransform, true, settings.InversionParamMin, settings.InversionParamMax);
    e.ParameterCount = e.ColumnCount() * e.RowCount();
    born::AutoBornLinLogConstant(e);

    // The true model on the mesh, the host models a run would build from it, and the cells
    // rebuilt from the hosts (the model the run's step starts from).
    ararofdoubleM trueModel(e.ColumnCount(), arofdoubleM(e.RowCount()));
    for (int c = 0; c < e.ColumnCount(); ++c)
        for (int r = 0; r < e.RowCount(); ++r)
            trueModel[c][r] =
                truth((line.NodesX[c] + line.NodesX[c + 1]) / 2, (line.NodesZ[r] + line.NodesZ[r + 1]) / 2);
    line.ModelValues = trueModel;
    born::SetHostPositions(e, hosts);
    e.HostModels.assign(hosts, arofdoubleM(e.RowCount(), 0.0));
    born::BuildHostModels(e);
    born::ComputeHostWeights(e);
    born::CopyHostWeights(e);
    born::ModelFromHostModels(e);
    const ararofdoubleM hostModel = line.ModelValues;
    born::BuildBornDataVector(e);
    born::ClearSensitivities(e);
    EXPECT_TRUE(born::BornSensitivityPhase(e));

    born::FloatVector change(e.DataCount);
    for (int p = 0; p < e.ParameterCount; ++p) {
        const int c = p / e.RowCount(), r = p % e.RowCount();
        change.AddScaled(static_cast<float>(1 / trueModel[c][r] - 1 / hostModel[c][r]), e.JacobianColumns[p]);
    }
    ApproximationFigures f;
    f.host = logMisfit(line, [&](int k, const rxtx &, int) { return double(e.CalcDataVector.Get(k)); });
    f.born = logMisfit(
        line, [&](int k, const rxtx &, int) { return double(e.CalcDataVector.Get(k)) + change.Get(k); });
    f.run = born::BornForwardMisfit(e, trueModel, hostModel);
    line.ModelValues = trueModel;
    born::RecomputeSoundingResponses(e);
    f.local = logMisfit(line, [](int, const rxtx &s, int c) { return s.Calculated[0][c]; });
    return f;
}

} // namespace

TEST(BornApproximation, OfTheTrueModelOnLinesThatChangeAlongTheLine)
{
    struct Case {
        const char *name;
        std::string file;
        int hosts;
        std::function<double(double, double)> truth;
    } cases[] = {
        {"bundled example, 1 host", QELT_SOURCE_DIR "/examples/central-loop-line.t2d", 1,
         [](double x, double z) {
             const double top = x < 390 ? 40 : 80;
             return z < top ? 100.0 : z < top + 40 ? 10.0 : 300.0;
         }},
        {"bundled example, 5 hosts", QELT_SOURCE_DIR "/examples/central-loop-line.t2d", 5,
         [](double x, double z) {
             const double top = x < 390 ? 40 : 80;
             return z < top ? 100.0 : z < top + 40 ? 10.0 : 300.0;
         }},
        {"3D block, 1 host", QELT_TEST_DATA_DIR "/block-3d/block-central-loop.t2d", 1,
         [](double x, double z) { return std::fabs(x) < 50 && z > 40 && z < 100 ? 10.0 : 100.0; }},
    };
    for (const Case &c : cases) {
        const ApproximationFigures f = bornOfTheTruth(c.file, c.hosts, c.truth);
        std::printf("%s: data misfit of the host response %.3f, of the Born forward of the true model %.3f "
                    "(%.3f as a run judges its sections), of the true model's layered-earth responses %.3f\n",
                    c.name, f.host, f.born, f.run, f.local);
        // With one host the sensitivities carry the whole change along the line, and they point
        // the right way: the Born forward of the truth fits better than its host alone. (Hosts
        // close to the local layering leave little for them to add.)
        // The run's judge sums what this test sums on its own (on these lines its data scale is
        // logarithmic).
        EXPECT_NEAR(f.run, f.born, 0.005) << c.name;
        if (c.hosts == 1) {
            EXPECT_LT(f.born, 0.75 * f.host) << c.name;
        }
        // Over the block the 3D data are truly 2D: the Born forward of the truth explains them far
        // better than the truth's own layered columns do.
        if (c.file.find("block-3d") != std::string::npos) {
            EXPECT_LT(f.born, 0.5 * f.local) << c.name;
            // The run's own judge is this forward on the run's data scale. Born's runs on the
            // block (Reference3DBlock) fit it to below 0.16, better than the truth does: a
            // truer section fits Born's forward worse, so the approximation, not the run, limits
            // how close the section comes to the block.
            EXPECT_GT(f.run, 0.16) << c.name;
        }
    }
}

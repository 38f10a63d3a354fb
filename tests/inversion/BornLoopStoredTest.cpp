// Host data and sensitivities of the fixed-loop Born set-ups against figures stored from an
// earlier build: changes to how the loop kernel tables are built and held must leave them as
// they were (1e-9 relative). scripts/store-figures stores them anew.
#include "common/StoredFigures.h"
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace born;

namespace
{

const std::string FiguresFile = QELT_SOURCE_DIR "/tests/inversion/data/fixed-loop-sensitivities.txt";

void compareFigures(const std::string &name, const std::vector<double> &values)
{
    stored_figures::Compare(FiguresFile, name, values);
}

// A fixed loop (type 6: 120 m x 80 m rectangle; type 7: circle of 120 m diameter) with four
// receivers along the line, three gates, a mesh of 7 columns and 4 rows, and two host models
// of different layering; host data and the Jacobian of one sensitivity phase.
std::vector<double> loopSensitivities(int type, int threads)
{
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    if (threads > 1)
        pool.StartBornWorkers(threads);
    BornEngine e(line, settings, threads > 1 ? &pool : nullptr);
    qelt::test::SyntheticLine{.Type = type,
                              .ArraySize = 120,
                              .Channels = {3e-5, 3e-4, 3e-3},
                              .Positions = {-70, -10, 30, 75},
                              .Values =
                                  [](int i, int, int k) {
                                      const double scale[] = {1e-3, 1e-5, 1e-7};
                                      return scale[k] * (i + 1 + k);
                                  }}
        .FillInto(line);
    line.FixedLoopSideY = type == 6 ? 80 : 0;
    line.FixedLoopOffset = 5;
    line.NodesX = {-200, -90, -45, -15, 15, 45, 90, 200};
    line.NodesZ = {0, 15, 40, 80, 140};
    line.ModelValues.assign(7, arofdoubleM(4, 100.0));
    PrepareBornSoundings(e, 0);
    BuildStrikeNodes(e, line.ArraySize / 4);
    BuildLoopReceiverFilters(e);
    BuildLoopKernelDistances(e);
    SetLoopQuadratureOrders(e);
    e.ParameterCount = e.ColumnCount() * e.RowCount();
    e.HostModels = {{150.0, 30.0, 300.0, 60.0}, {40.0, 200.0, 20.0, 500.0}};
    SetHostPositions(e, 2);
    ComputeHostWeights(e);
    CopyHostWeights(e);
    BuildBornDataVector(e);
    ClearSensitivities(e);
    EXPECT_TRUE(BornSensitivityPhase(e));
    std::vector<double> out;
    for (int k = 0; k < e.DataCount; ++k)
        out.push_back(e.CalcDataVector.Get(k));
    for (const FloatVector &column : e.JacobianColumns)
        for (int k = 0; k < e.DataCount; ++k)
            out.push_back(column.Get(k));
    return out;
}

} // namespace

TEST(BornLoopStored, SensitivitiesOfBothLoopsAsStoredForAnyThreadCount)
{
    for (int type : {6, 7}) {
        const std::vector<double> one = loopSensitivities(type, 1);
        ASSERT_GT(one.size(), 12u);
        compareFigures("fixed-loop-type-" + std::to_string(type), one);
        for (int threads : {2, 5})
            EXPECT_EQ(loopSensitivities(type, threads), one) << type << " at " << threads << " threads";
    }
}

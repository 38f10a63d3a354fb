#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

using namespace born;
using cd = std::complex<double>;

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct CellFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    // One sounding at x0 on a mesh of equal columns from 0 to width * columns.
    void makeLine(int type, double arraySize, double x0, int columns, double width, const arofdoubleM &nodesZ)
    {
        line.Soundings.assign(1, qelt::rxtx{});
        line.Soundings[0].SurveyType = *qelt::SurveyTypeFromNumber(type);
        line.Soundings[0].Position = x0;
        line.TimeDomain = false;
        line.ArraySize = arraySize;
        line.NodesX.clear();
        for (int i = 0; i <= columns; ++i)
            line.NodesX.push_back(i * width);
        line.NodesZ = nodesZ;
        line.AngularFrequencies = {1.0};
        line.RelinkActiveChannels();
        for (int c = 0; c < 2; ++c) {
            line.Soundings[0].Observed[c] = {1.0};
            line.Soundings[0].Enabled[c] = {true};
            line.Soundings[0].Weights[c] = {1.0};
        }
        PrepareBornSoundings(e, width);
        BuildStrikeNodes(e, arraySize / 4);
        BuildKernelDistances(e);
        SetCellQuadratureOrders(e);
    }

    complex halfspaceResponse(double rho, double omega)
    {
        BuildHalfspaceLayers(e, 0.0, rho);
        complex h;
        HostResponse(e, h, omega);
        return h;
    }
};

} // namespace

// Summed over every cell of the whole space (the mesh holds the right half; the left half is
// its mirror image), the Born kernels of a homogeneous host are the derivative of the host
// response by the conductivity of the half-space.
TEST_F(CellFixture, KernelsOverTheWholeSpaceGiveTheHalfspaceDerivative)
{
    const struct {
        int type;
        double S, rho, freq, tol;
    } cases[] = {{0, 100, 100, 1000, 1.5e-2}, {1, 100, 100, 1000, 1e-2}, {2, 100, 100, 1000, 2e-3},
                 {3, 100, 100, 1000, 2e-2},   {4, 100, 100, 1000, 5e-3}, {5, 100, 100, 1000, 1e-3},
                 {5, 200, 30, 300, 1e-3},     {0, 50, 300, 5000, 1e-3}};
    for (const auto &c : cases) {
        makeLine(c.type, c.S, 25, 60, 50, {0, 10, 25, 45, 70, 100, 140, 200, 300, 450, 700});
        const double omega = 2 * Pi * c.freq;
        BuildHostLayers(e, arofdoubleM(10, c.rho), 0.0);
        BuildKernelTables(e, omega);
        ararofcomplexM K;
        ComputeCellKernels(e, K, omega);
        cd total = 0;
        for (int d = 0; d < 60; ++d)
            for (int r = 0; r < 10; ++r)
                total += (d == 0 ? 1.0 : 2.0) * cd(K[d][r].re, K[d][r].im);
        const double eps = 1e-3;
        const complex hp = halfspaceResponse(c.rho / (1 + eps), omega),
                      hm = halfspaceResponse(c.rho / (1 - eps), omega);
        const cd dHdSigma = (cd(hp.re, hp.im) - cd(hm.re, hm.im)) / (2 * eps / c.rho);
        EXPECT_LT(std::abs(total / dHdSigma - 1.0), c.tol)
            << "type " << c.type << " ratio " << total / dHdSigma;
    }
}

TEST_F(CellFixture, PooledColumnsEqualSerial)
{
    // Every survey type's integration loop: one column per job, the same sums at any thread count.
    for (int type : {0, 2, 3, 4, 5}) {
        makeLine(type, 60, 25, 12, 20, {0, 10, 30, 60});
        e.Pool = nullptr;
        BuildHostLayers(e, {30, 10, 100}, 0.0);
        const double omega = 2 * Pi * 2000;
        BuildKernelTables(e, omega);
        ararofcomplexM serial, pooled;
        ComputeCellKernels(e, serial, omega);
        BornWorkerPool pool;
        pool.StartBornWorkers(4);
        e.Pool = &pool;
        ComputeCellKernels(e, pooled, omega);
        e.Pool = nullptr;
        ASSERT_EQ(serial.size(), 12u) << type;
        for (int c = 0; c < 12; ++c)
            for (int r = 0; r < 3; ++r) {
                EXPECT_NE(serial[c][r].re, 0.0) << type;
                EXPECT_EQ(serial[c][r].re, pooled[c][r].re) << type;
                EXPECT_EQ(serial[c][r].im, pooled[c][r].im) << type;
            }
        EXPECT_EQ(e.CellKernels, nullptr);
    }
}

TEST_F(CellFixture, PlanOrdersNearTheSingularPointsAndTheLoopWire)
{
    const GaussOrderPair searched[] = {{7, 7}, {7, 8}, {8, 7}, {8, 8}};
    auto isSearched = [&](GaussOrderPair p) {
        for (const auto &s : searched)
            if (s.X == p.X && s.Y == p.Y)
                return true;
        return false;
    };
    // Dipoles centred at x = 25 (offset 5 in column 1): the reference in column 0 has its
    // source at -25 (outside the mesh) and its receiver at 35 in column 1.
    makeLine(0, 60, 25, 10, 20, {0, 10, 30});
    EXPECT_DOUBLE_EQ(e.KernelGeometry.SourceX, -25);
    EXPECT_DOUBLE_EQ(e.KernelGeometry.ReceiverX, 35);
    ASSERT_EQ(e.CellGaussOrders.size(), 10u);
    EXPECT_EQ(e.CellGaussOrders[0][0].X, 7);
    EXPECT_EQ(e.CellGaussOrders[1][0].X, 7);
    EXPECT_EQ(e.CellGaussOrders[0][1].X, 7);
    EXPECT_TRUE(isSearched(e.CellGaussOrders[1][0]));
    EXPECT_EQ(e.CellGaussOrders[4][3].X, 5);
    EXPECT_EQ(e.CellGaussOrders[4][3].Y, 7);

    // Central loop of radius 40 centred at x = 30 (offset 10 in column 1 of width 20).
    makeLine(5, 80, 30, 10, 20, {0, 10, 30});
    EXPECT_DOUBLE_EQ(e.KernelGeometry.SourceX, 10);
    const auto &X = line.NodesX;
    const auto &Y = e.StrikeNodes;
    for (int c = 0; c < 10; ++c)
        for (size_t k = 0; k + 1 < Y.size(); ++k) {
            double lo = 1e300, hi = 0;
            for (double x : {X[c], X[c + 1]})
                for (double y : {Y[k], Y[k + 1]}) {
                    lo = std::min(lo, std::hypot(x - 10, y));
                    hi = std::max(hi, std::hypot(x - 10, y));
                }
            const bool crossed = lo <= 40 && 40 <= hi;
            const bool source = X[c] <= 10 && 10 <= X[c + 1] && k == 0;
            if (crossed || source) {
                EXPECT_TRUE(isSearched(e.CellGaussOrders[c][k])) << c << " " << k;
            } else if (c > 1 || k > 1) {
                EXPECT_EQ(e.CellGaussOrders[c][k].X * 10 + e.CellGaussOrders[c][k].Y, 57) << c << " " << k;
            }
        }
    // A circle through a corner of a cell (distance exactly R) counts as crossing it:
    // centre (10, 0), R = 40, corner (50, 0) is on the circle; the cell right of x = 50 is searched.
    EXPECT_TRUE(isSearched(e.CellGaussOrders[2][0]));
}

// Tables built only where the column plans reach (the transforms at the distances those
// intervals' splines read, the splines of those intervals) give the cell kernels of the whole
// tables bit for bit, for every survey type's integration loop and after the mesh changes.
TEST_F(CellFixture, TablesOfTheReachedIntervalsGiveTheWholeTablesKernels)
{
    for (int type : {0, 2, 3, 4, 5})
        for (double width : {20.0, 35.0}) {
            makeLine(type, 60, 25, 12, width, {0, 10, 30, 60});
            BuildHostLayers(e, {30, 10, 100}, 0.0);
            const double omega = 2 * Pi * 2000;
            BuildKernelTables(e, omega);
            ararofcomplexM whole, some;
            ComputeCellKernels(e, whole, omega);
            const std::vector<char> *reached = CellPlanIntervals(e);
            ASSERT_NE(reached, nullptr);
            const long count = std::count(reached->begin(), reached->end(), 1);
            EXPECT_GT(count, 0) << type;
            EXPECT_LT(count, e.KernelDistanceCount - 1) << type; // the nearest distances are never read
            BuildKernelTables(e, omega, true, reached);
            EXPECT_TRUE(e.KernelSplineRe.empty()) << type;
            ComputeCellKernels(e, some, omega);
            ASSERT_EQ(whole.size(), some.size());
            for (std::size_t c = 0; c < whole.size(); ++c)
                for (std::size_t r = 0; r < whole[c].size(); ++r) {
                    EXPECT_NE(whole[c][r].re, 0.0) << type;
                    EXPECT_EQ(whole[c][r].re, some[c][r].re) << type << " " << width << " " << c << " " << r;
                    EXPECT_EQ(whole[c][r].im, some[c][r].im) << type << " " << width << " " << c << " " << r;
                }
        }
}

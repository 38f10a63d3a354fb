#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

using namespace born;
using cd = std::complex<double>;

namespace
{

constexpr double Pi = 3.14159265358979323846;

struct LoopFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    // Fixed loop of the type with receivers at the positions (offset 'offset' along y).
    void makeLine(int type, double sideX, double sideY, const arofdoubleM &positions, double offset = 0.0)
    {
        qelt::test::SyntheticLine{
            .Type = type, .ArraySize = sideX, .Channels = {1e-4}, .Positions = positions, .Value = 1.0}
            .FillInto(line);
        line.FixedLoopSideY = sideY;
        line.FixedLoopOffset = offset;
        line.NodesX = {-200, -100, -50, 0, 50, 100, 200};
        line.NodesZ = {0, 20, 50, 100};
        PrepareBornSoundings(e, 10);
        BuildStrikeNodes(e, sideX / 4);
    }

    // The gates on every station, the loop geometry and quadrature orders, the data vector and
    // zeroed sensitivities.
    void prepareSensitivities(const arofdoubleM &gates = {3e-5, 3e-4, 2e-3})
    {
        line.TimeGates = gates;
        line.RelinkActiveChannels();
        for (auto &s : line.Soundings)
            for (int c = 0; c < 2; ++c) {
                s.Observed[c].assign(gates.size(), 1.0);
                s.Enabled[c].assign(gates.size(), true);
                s.Weights[c].assign(gates.size(), 1.0);
            }
        PrepareBornSoundings(e, 10);
        BuildStrikeNodes(e, 25);
        BuildLoopReceiverFilters(e);
        BuildLoopKernelDistances(e);
        SetLoopQuadratureOrders(e);
        BuildBornDataVector(e);
        e.ParameterCount = e.ColumnCount() * e.RowCount();
        ClearSensitivities(e);
    }

    // Every station's sensitivity to the cell (c, r) at every gate, summed frequency by
    // frequency in scalar complex arithmetic from the kernel tables, against the Jacobian
    // (within its float storage).
    void expectScalarSums(int type, int c, int r)
    {
        const double a = line.ArraySize, b = line.FixedLoopSideY;
        const auto &X = e.LoopNodesX;
        const auto &Y = e.StrikeNodes;
        // Where each distance falls in the tables is the same at every frequency: found once per
        // distance, then every frequency's kernel is read there.
        auto P = [&](double rho) {
            return LocateLoopTable(e, std::max(std::log(rho), e.KernelLogDistances[0]));
        };
        const int nc = static_cast<int>(e.LoopFrequencies.size());
        const int ns = static_cast<int>(line.Soundings.size()),
                  gates = static_cast<int>(line.TimeGates.size());
        const int d0 = LoopFirstSampleOfRow(e, r), m = e.RowSampleCounts[r];
        const bool bottom = r == e.RowCount() - 1;
        const double dz = bottom ? e.KernelBottomDepth - line.NodesZ[r] : line.NodesZ[r + 1] - line.NodesZ[r];
        const double dx = X[c + 1] - X[c];
        std::vector<cd> S(ns * nc); // [station][frequency]
        std::vector<LoopTablePoint> atReceiver(ns);
        std::vector<double> Rs(ns);
        for (int i = 0; i + 1 < static_cast<int>(Y.size()); ++i) {
            const GaussOrderPair o = e.CellGaussOrders[c][i];
            for (int px = 0; px < std::abs(o.X); ++px)
                for (int py = 0; py < std::abs(o.Y); ++py) {
                    const double x = X[c] + BornGaussNode(px, o.X, &line) * dx;
                    const double y = Y[i] + BornGaussNode(py, o.Y, &line) * (Y[i + 1] - Y[i]);
                    const double w = BornGaussWeight(px, o.X, &line) * BornGaussWeight(py, o.Y, &line) * dx *
                                     (Y[i + 1] - Y[i]) * dz;
                    // The loop's wire: the circle's at its centre's distance, the rectangle's four
                    // sides by five points each.
                    const double rhoC = std::hypot(x, y);
                    const LoopTablePoint atCircle = type == 7 ? P(rhoC) : LoopTablePoint{};
                    std::array<LoopTablePoint, 5> side1{}, side2{}, side3{}, side4{};
                    if (type != 7)
                        for (int q = 0; q < 5; ++q) {
                            const double u = BornGaussNode(q, 5);
                            const double xk = a * u - a / 2, yk = b * u - b / 2;
                            side1[q] = P(std::hypot(x - xk, y + b / 2));
                            side2[q] = P(std::hypot(x - xk, y - b / 2));
                            side3[q] = P(std::hypot(x - a / 2, y - yk));
                            side4[q] = P(std::hypot(x + a / 2, y - yk));
                        }
                    for (int s = 0; s < ns; ++s) {
                        const double xr = line.Soundings[s].LoopRxX, yr = line.Soundings[s].LoopRxY;
                        Rs[s] = std::hypot(x - xr, y - yr);
                        atReceiver[s] = P(Rs[s]);
                    }
                    for (int z = 0; z < m; ++z) {
                        const int d = d0 + z;
                        const double gz = bottom ? e.BottomRowWeights[z] : BornGaussWeight(z, m);
                        for (int slot = 0; slot < nc; ++slot) {
                            auto kb = [&](const LoopTablePoint &at) {
                                const complex k = EvaluateLoopTable(e, e.LoopSplineB[d], slot, at);
                                return cd(k.re, k.im);
                            };
                            cd sx = 0, sy = 0;
                            if (type == 7) {
                                sx = kb(atCircle) * (-y / rhoC);
                                sy = kb(atCircle) * (x / rhoC);
                            } else {
                                for (int q = 0; q < 5; ++q) {
                                    const double wq = BornGaussWeight(q, 5);
                                    sx += kb(side1[q]) * (wq * a) - kb(side2[q]) * (wq * a);
                                    sy += kb(side3[q]) * (wq * b) - kb(side4[q]) * (wq * b);
                                }
                            }
                            for (int s = 0; s < ns; ++s) {
                                const double xr = line.Soundings[s].LoopRxX, yr = line.Soundings[s].LoopRxY;
                                const double R = Rs[s];
                                const complex kr =
                                    EvaluateLoopTable(e, e.LoopSplineA[d], slot, atReceiver[s]);
                                const cd ka(kr.re, kr.im);
                                S[s * nc + slot] += (ka * (-(y - yr) / R) * sx + ka * ((x - xr) / R) * sy) *
                                                    (w * gz) / (16.0 * Pi * Pi);
                            }
                        }
                    }
                }
        }
        for (int s = 0; s < ns; ++s)
            for (int g = 0; g < gates; ++g) {
                double sum = 0;
                for (int slot = 0; slot < nc; ++slot) {
                    const int f = e.LoopFrequencies[slot];
                    const double omega = line.AngularFrequencies[f];
                    sum += (cd(0, -omega * Mu0) * S[s * nc + slot]).imag() * e.TimeTransformWeights[g][f];
                }
                const double J = e.JacobianColumns[c * e.RowCount() + r].Get(s * gates + g);
                EXPECT_NEAR(J, sum, 1e-6 * std::fabs(sum) + 1e-30)
                    << "type " << type << " column " << c << " row " << r << " station " << s << " gate "
                    << g;
            }
    }
};

cd centralLoopClosedForm(double sigma, double omega, double a)
{
    const cd k = std::sqrt(omega * Mu0 * sigma / 2) * cd(1, -1);
    const cd x = cd(0, 1) * k * a;
    return -(3.0 - (3.0 + 3.0 * x + x * x) * std::exp(-x)) / (k * k * a * a * a);
}

} // namespace

TEST_F(LoopFixture, CircularLoopResponseAtTheCentreAgainstTheClosedForm)
{
    makeLine(7, 100, 0, {0.0, 30.0});
    BuildLoopReceiverFilters(e);
    ASSERT_EQ(e.LoopReceiverFilters.size(), 2u);
    line.AngularFrequencies = {2 * Pi * 100, 2 * Pi * 1000, 2 * Pi * 10000};
    for (double rho : {10.0, 100.0}) {
        BuildHalfspaceLayers(e, 0.0, rho);
        for (int f = 0; f < 3; ++f) {
            arofcomplexM r;
            LoopHostResponses(e, f, r);
            const cd exact = centralLoopClosedForm(1 / rho, line.AngularFrequencies[f], 50);
            EXPECT_EQ(r[0].re, 0.0);
            EXPECT_NEAR(r[0].im, exact.imag(), 3e-3 * std::abs(exact)) << rho << " " << f;
            complex one;
            LoopHostResponse(e, f, 1, one);
            EXPECT_EQ(one.im, r[1].im);
        }
    }
}

TEST_F(LoopFixture, SquareAndCircleOfEqualAreaAgreeFarAway)
{
    // Far from the loop both act as the same vertical dipole.
    const double side = 20, diameter = 2 * std::sqrt(side * side / Pi);
    line.AngularFrequencies = {2 * Pi * 1000};
    double im[2];
    for (int t = 0; t < 2; ++t) {
        if (t == 0)
            makeLine(6, side, side, {250.0}, 100.0);
        else
            makeLine(7, diameter, 0, {250.0}, 100.0);
        BuildLoopReceiverFilters(e);
        BuildHalfspaceLayers(e, 0.0, 30.0);
        arofcomplexM r;
        LoopHostResponses(e, 0, r);
        im[t] = r[0].im;
    }
    EXPECT_NEAR(im[0] / im[1], 1.0, 5e-3);
}

TEST_F(LoopFixture, KernelTablesOfAHomogeneousHostAtALowFrequency)
{
    // S = e^(-lambda z) at a low frequency: A = J1 transform of lambda S = r/(r^2+z^2)^1.5 and,
    // for the rectangle, B = J0 transform of S = 1/sqrt(r^2+z^2).
    makeLine(6, 100, 60, {0.0});
    BuildLoopKernelDistances(e);
    ASSERT_EQ(e.KernelDistanceCount, 500);
    EXPECT_NEAR(e.KernelDistances[0], 0.05, 1e-12);
    line.AngularFrequencies.assign(2, 1e-6);
    e.FrequencyCounted.clear(); // both frequencies count
    BuildHostLayers(e, {100, 100, 100}, 0.0);
    BuildLoopKernelTables(e);
    ASSERT_EQ(e.LoopFrequencies, (arofintM{0, 1}));
    ASSERT_EQ(e.LoopSplineA.size(), e.DepthSampleLayers.size());
    for (int d : {2, 8, int(e.DepthSampleLayers.size()) - 1}) {
        const double z = e.LayerTops[e.DepthSampleLayers[d]];
        for (double r : {3.0, 40.0, 300.0}) {
            const LoopTablePoint p = LocateLoopTable(e, std::log(r));
            const double a = EvaluateLoopTable(e, e.LoopSplineA[d], 1, p).re;
            const double b = EvaluateLoopTable(e, e.LoopSplineB[d], 1, p).re;
            EXPECT_NEAR(a, r / std::pow(r * r + z * z, 1.5), 2e-3 * r / std::pow(r * r + z * z, 1.5))
                << d << " " << r;
            EXPECT_NEAR(b, 1 / std::hypot(r, z), 2e-3 / std::hypot(r, z)) << d << " " << r;
        }
    }
}

TEST_F(LoopFixture, PlanOrdersOfTheLoopCase)
{
    makeLine(6, 100, 60, {-120.0, 25.0, 150.0}, 10.0);
    SetLoopQuadratureOrders(e);
    // Outer nodes moved out by max(dX/2, 2S) = 200 beyond max(S/2, inner node).
    EXPECT_DOUBLE_EQ(e.LoopNodesX.front(), -100 - 200);
    EXPECT_DOUBLE_EQ(e.LoopNodesX.back(), 100 + 200);
    const int columns = 6, intervals = static_cast<int>(e.StrikeNodes.size()) - 1;
    ASSERT_EQ(e.CellGaussOrders.size(), size_t(columns));
    // Outer columns keep their 16-point x rules unless they touch the rectangle.
    for (int k = 0; k < intervals; ++k)
        EXPECT_GE(e.CellGaussOrders[0][k].X, 16);
    // The receiver at (25, 10) in column 3 is searched with orders 7/8.
    int k10 = 0;
    while (!(e.StrikeNodes[k10] <= 10 && 10 <= e.StrikeNodes[k10 + 1]))
        ++k10;
    const GaussOrderPair p = e.CellGaussOrders[3][k10];
    EXPECT_TRUE((p.X == 7 || p.X == 8) && (p.Y == 7 || p.Y == 8));
    // The receiver at -120 lies in the first column: no receiver search there.
    // A cell far from the wire and the receivers keeps (5, 7).
    EXPECT_EQ(e.CellGaussOrders[4][0].X * 10 + e.CellGaussOrders[4][0].Y, 57);
    EXPECT_EQ(e.KernelGeometry.SourceX, 0.0);
}

// Summed over every cell, the fixed-loop sensitivities of a homogeneous host are the
// derivative of the time-domain response by the half-space conductivity.
TEST_F(LoopFixture, CellSensitivitiesSumToTheHalfspaceDerivative)
{
    for (int type : {7, 6}) {
        makeLine(type, 100, 100, {20.0}, 10.0);
        line.NodesX = {-300, -150, -75, -25, 25, 75, 150, 300};
        line.NodesZ = {0, 15, 35, 60, 100, 160, 250};
        prepareSensitivities({1e-4, 4e-4});
        ASSERT_EQ(e.DataCount, 2);
        BornWorkerPool pool;
        pool.StartBornWorkers(4);
        e.Pool = &pool;
        const double rho = 50;
        BuildHostLayers(e, arofdoubleM(6, rho), 0.0);
        BuildLoopKernelTables(e);
        e.RunJobs(JobSensitivityColumn, e.ColumnCount());
        auto response = [&](double r, int g) {
            BuildHalfspaceLayers(e, 0.0, r);
            double v = 0;
            for (int f = 0; f < static_cast<int>(e.Line.AngularFrequencies.size()); ++f) {
                complex h;
                LoopHostResponse(e, f, 0, h);
                v += h.im * e.TimeTransformWeights[g][f];
            }
            return v;
        };
        for (int g = 0; g < 2; ++g) {
            double sum = 0;
            for (const FloatVector &J : e.JacobianColumns)
                sum += J.Get(g);
            const double eps = 1e-3;
            const double d = (response(rho / (1 + eps), g) - response(rho / (1 - eps), g)) / (2 * eps / rho);
            EXPECT_NEAR(sum / d, 1.0, 0.02)
                << "type " << type << " gate " << g << " sum " << sum << " d " << d;
        }
    }
}

// Each station's fixed-loop cell sensitivity, summed directly frequency by frequency in scalar
// arithmetic from the kernel tables (the plan nodes, wire points and receivers of the cell as
// the engine's quadrature places them), against the engine's column sums, which take eight
// frequencies of a point in one vector pass over the nodes of all stations at once.
// Lines through the loop's centre (offset 0) sum the nodes of y > 0 twice over in place of
// both halves: the scalar sums run over every node of both halves.
TEST_F(LoopFixture, CellSensitivitiesOfEachStationAsItsOwnScalarSum)
{
    for (const auto &[type, offset] :
         {std::pair{7, 10.0}, std::pair{6, 10.0}, std::pair{7, 0.0}, std::pair{6, 0.0}}) {
        SCOPED_TRACE(offset);
        makeLine(type, 100, 60, {-130.0, -20.0, 35.0, 140.0}, offset);
        line.NodesZ = {0, 15, 35, 60, 100};
        prepareSensitivities();
        ASSERT_EQ(e.DataCount, 12);
        BornWorkerPool pool;
        pool.StartBornWorkers(3);
        e.Pool = &pool;
        BuildHostLayers(e, {30, 30, 200, 200}, 0.0);
        BuildLoopKernelTables(e);
        ASSERT_LT(static_cast<int>(e.LoopFrequencies.size()), e.LoopFrequencySlots + 1);
        e.RunJobs(JobSensitivityColumn, e.ColumnCount());
        for (int c : {0, 3})
            for (int r = 0; r < e.RowCount(); ++r)
                expectScalarSums(type, c, r);
        e.Pool = nullptr;
    }
}

// A band of columns shares the receivers' kernel evaluations between its columns wherever a
// plan node and a receiver meet at the same offset again: every column's sensitivities must be
// those it has when summed alone, bit for bit, and each station's own scalar sum. Stations on
// the cell grid (which share), off it, and one off the line (the x offsets of another), for
// both loop shapes.
TEST_F(LoopFixture, ColumnBandsShareReceiverKernelsAndSumAsEachColumnAlone)
{
    struct Case {
        int type;
        double sideY, offset;
        bool offLine; // the last station off the line
    };
    for (const Case &k :
         {Case{7, 0, 0, true}, Case{6, 60, 10, true}, Case{7, 0, 0, false}, Case{6, 60, 0, false}}) {
        SCOPED_TRACE(k.type);
        // Beyond the loop, where the nodes of neighbouring columns lie at offsets of equal bits.
        makeLine(k.type, 100, k.sideY,
                 {270, 290, 310, 330, 350, 370, 390, 410, 430, 450, 470, 490, 333.7, 461.3, 390}, k.offset);
        line.NodesX.clear();
        for (int i = 0; i <= 14; ++i)
            line.NodesX.push_back(240.0 + 20.0 * i);
        line.NodesZ = {0, 15, 35, 60};
        prepareSensitivities();
        ASSERT_EQ(line.Soundings.back().LoopRxX, line.Soundings[6].LoopRxX);
        if (k.offLine)
            line.Soundings.back().LoopRxY += 7.5;
        BuildHostLayers(e, {30, 30, 200, 200}, 0.0);
        BuildLoopKernelTables(e);
        const int columns = e.ColumnCount();
        ASSERT_EQ(columns, 14);

        int alone = 0;
        for (int c = 0; c < columns; ++c)
            alone += CellSensitivityColumns(e, c, c + 1);
        const std::vector<FloatVector> expected = e.JacobianColumns;
        for (int width : {columns, 5}) {
            ClearSensitivities(e);
            int shared = 0;
            for (int c = 0; c < columns; c += width)
                shared += CellSensitivityColumns(e, c, std::min(c + width, columns));
            if (width == columns) {
                EXPECT_LT(shared, alone * 3 / 4) << "the band shares few receiver evaluations";
            }
            for (int p = 0; p < e.ParameterCount; ++p)
                for (int d = 0; d < e.DataCount; ++d)
                    ASSERT_EQ(e.JacobianColumns[p].Get(d), expected[p].Get(d))
                        << "bands of " << width << ", parameter " << p << ", datum " << d;
        }
        for (int c : {4, 7, 11})
            for (int r = 0; r < e.RowCount(); ++r)
                expectScalarSums(k.type, c, r);
    }
}

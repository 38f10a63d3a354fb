// Born runs on lines of loops whose early gates lie inside the turn-off ramp, against data from the
// independent reference (common/LoopReference.h). Over a 5 m loop the field has left the ground
// within the transforms' shortest time, so a gate inside the ramp is almost all the floor piece:
// each path that forms a gate (the host data, the half-space start ladders, the local responses of
// the layered columns, the 1D start's forward) is seen in the run's result.
#include "common/LoopReference.h"
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace born;
namespace lr = qelt::test::loopref;

namespace
{

struct RampedLine {
    int type;    // 5 central loop, 7 fixed circle centred at x = 0
    double size; // loop diameter, m
    arofdoubleM positions;
    double rho;         // the half-space
    arofdoubleM gates;  // s
    double pulse, ramp; // s
    arofdoubleM nodesZ;
    std::string name;
};

struct RunResult {
    double start; // the automatic start's half-space
    double misfit, layeredMisfit;
    double worstCell; // |ln(cell / rho)| over the cells under the stations, down to the third row
};

RunResult runBorn(const RampedLine &c, qelt::StartModelSource start, int iterations = 3)
{
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    BornEngine e(line, settings, &pool);
    const double cell = c.positions[1] - c.positions[0];
    e.CellWidth = cell;
    const lr::Loop centred = lr::Loop::Circle(c.size / 2);
    std::vector<double> values;
    for (double x : c.positions) {
        const lr::HalfspaceLoop ref(c.rho, centred, lr::Receiver::At(c.type == 5 ? 0.0 : x, 0.0));
        for (double t : c.gates) {
            const lr::Value v = lr::GateValue(ref, {c.pulse, c.ramp}, lr::Data::DBdt, t);
            EXPECT_TRUE(v.Within(1e-3)) << c.name << ": the reference at x " << x << ", t " << t;
            values.push_back(v.V);
        }
    }
    const std::size_t ng = c.gates.size();
    qelt::test::SyntheticLine{.Type = c.type,
                              .ArraySize = c.size,
                              .Channels = c.gates,
                              .Positions = c.positions,
                              .Components = 1,
                              .Values = [&](int s, int, int g) { return values[s * ng + g]; }}
        .FillInto(line);
    line.PulseTime = c.pulse;
    line.RampTime = c.ramp;
    if (c.type == 7)
        line.FixedLoopSideY = c.size;
    const double first = c.positions.front() - 2 * cell, last = c.positions.back() + 2 * cell;
    for (double x = first; x <= last + cell / 2; x += cell)
        line.NodesX.push_back(x);
    line.NodesZ = c.nodesZ;
    line.ModelValues.assign(line.NodesX.size() - 1, arofdoubleM(c.nodesZ.size(), 100.0));
    settings.IterationsNumber = iterations;
    settings.StartModelSource = start;
    settings.LinLogBarrier = 0; // logarithmic data
    RunBornInversion(e);
    RunResult r{c.type == 7 ? LoopHalfspaceStartValue(e, 0.0) : HalfspaceStartValue(e, 0.0), e.FinalMisfit,
                e.FinalLayeredMisfit, 0.0};
    for (std::size_t j = 2; j + 2 < line.ModelValues.size(); ++j)
        for (std::size_t i = 0; i < 3; ++i)
            r.worstCell = std::max(r.worstCell, std::fabs(std::log(line.ModelValues[j][i] / c.rho)));
    return r;
}

} // namespace

TEST(BornRampedLoopLine, SmallLoopsInsideTheirRampInvertToTheirHalfspace)
{
    // The gates from 3 us to 1 ms of a 0.1 ms ramp; a 5 m central loop, whose gates inside the ramp
    // are nearly all the floor piece, a 20 m one from 30 ns, where the decay is still constant and
    // the floor piece is a third of the first gate, and a 40 m fixed circle with receivers inside
    // and outside it.
    const arofdoubleM gates = {3e-6, 1e-5, 3e-5, 6e-5, 2e-4, 4e-4, 1e-3};
    const RampedLine lines[] = {
        {5,
         20,
         qelt::test::StationRow(0, 10, 9),
         100,
         {3e-8, 1e-7, 3e-7, 1e-6, 1e-5, 2e-4},
         0.01,
         1e-4,
         {0, 1, 2.5, 4.5, 7, 10, 14, 19, 25, 35, 50},
         "20 m central loops over 100 ohm-m"},
        {5,
         5,
         qelt::test::StationRow(0, 5, 11),
         100,
         gates,
         0.01,
         1e-4,
         {0, 1, 2.5, 4.5, 7, 10, 14, 19, 25},
         "5 m central loops over 100 ohm-m"},
        {7,
         40,
         qelt::test::StationRow(-60, 15, 9),
         30,
         gates,
         0.01,
         1e-4,
         {0, 3, 7, 12, 18, 26, 36, 50, 70},
         "a 40 m fixed circle over 30 ohm-m"},
    };
    for (const RampedLine &c : lines)
        for (auto start :
             {qelt::StartModelSource::ApparentResistivity, qelt::StartModelSource::Inversion1D}) {
            SCOPED_TRACE(c.name +
                         (start == qelt::StartModelSource::Inversion1D ? ", 1D start" : ", automatic start"));
            const RunResult r = runBorn(c, start);
            std::printf("%s, start %d: start value %.4g, misfit %.3g, layered %.3g, worst cell %.3g\n",
                        c.name.c_str(), int(start), r.start, r.misfit, r.layeredMisfit, r.worstCell);
            // Measured: the start within 0.1 %, misfits below 1e-4, the cells within 0.02 %.
            EXPECT_NEAR(r.start / c.rho, 1.0, 0.005);
            EXPECT_LT(r.misfit, 3e-4);
            EXPECT_LT(r.layeredMisfit, 3e-4);
            EXPECT_LT(r.worstCell, 0.01);
        }
}

TEST(BornRampedLoopLine, TheAutomaticStartOfLargeCentralLoopsOverAConductorIsItsResistivity)
{
    // 11 central loops of 500 and 1000 m over 1 and 3 ohm-m, a 20 ms pulse with a 0.1 ms ramp, 16
    // gates from 1 us to 0.1 s. The early gates' value first rises with the resistivity and then
    // falls: they meet the data on both sides of the bend, and only the conductive side is what the
    // sounding's late gates say.
    arofdoubleM gates;
    for (int k = 0; k < 16; ++k)
        gates.push_back(1e-6 * std::pow(10.0, k / 3.0));
    const arofdoubleM nodesZ = {0, 10, 25, 50, 90, 150, 240, 370, 550};
    for (double A : {500.0, 1000.0})
        for (double rho : {1.0, 3.0}) {
            const RampedLine c{
                5,
                A,
                qelt::test::StationRow(0, A / 10, 11),
                rho,
                gates,
                0.02,
                1e-4,
                nodesZ,
                std::to_string(int(A)) + " m central loops over " + std::to_string(int(rho)) + " ohm-m"};
            SCOPED_TRACE(c.name);
            const RunResult r = runBorn(c, qelt::StartModelSource::ApparentResistivity, 5);
            std::printf("%s: start value %.4g, misfit %.3g, layered %.3g, worst cell %.3g\n", c.name.c_str(),
                        r.start, r.misfit, r.layeredMisfit, r.worstCell);
            EXPECT_NEAR(r.start / rho, 1.0, 0.1);
            EXPECT_LT(r.misfit, 0.1);
            EXPECT_LT(r.layeredMisfit, 0.1);
        }
}

TEST(BornRampedLoopLine, SensitivitiesInsideTheRampSumToTheReferencesDerivative)
{
    // One sensitivity phase about a 100 ohm-m half-space: the sensitivities of every cell of a deep
    // and wide mesh sum to the derivative of the gate by the ground's conductivity, which the
    // reference gives by a central difference. Inside the ramp the floor piece's share of that
    // derivative is most of it for these loops (their field leaves the ground within the shortest
    // transform time): without it the sums have the wrong sign. Within a factor of 1.7 either way,
    // what the cell quadrature of a mesh of a quarter loop's width gives behind the ramp too.
    struct Case {
        int type;
        double size, x; // m, the receiver of a fixed circle centred at 0 at x along the line
    };
    const arofdoubleM gates = {3e-8, 1e-7, 3e-7, 1e-6, 3e-6, 1e-5, 3e-5, 2e-4};
    const double rho = 100, pulse = 0.01, ramp = 1e-4;
    for (const Case &c : {Case{5, 5, 0}, Case{5, 20, 0}, Case{7, 5, 0}, Case{7, 10, 2.5}, Case{7, 10, 10}}) {
        qelt::LineState line;
        qelt::InversionSettings settings;
        BornWorkerPool pool;
        pool.StartBornWorkers(4);
        BornEngine e(line, settings, &pool);
        const double cell = c.size / 4;
        e.CellWidth = cell;
        qelt::test::SyntheticLine{.Type = c.type,
                                  .ArraySize = c.size,
                                  .Channels = gates,
                                  .Positions = {c.x},
                                  .Components = 1,
                                  .Value = 1.0}
            .FillInto(line);
        line.PulseTime = pulse;
        line.RampTime = ramp;
        if (c.type == 7)
            line.FixedLoopSideY = c.size;
        for (double x = -40 * cell; x <= 40 * cell + cell / 2; x += cell)
            line.NodesX.push_back(x);
        line.NodesZ = {0};
        for (double dz = 0.25; line.NodesZ.back() < 20 * c.size; dz *= 1.3)
            line.NodesZ.push_back(line.NodesZ.back() + dz);
        line.ModelValues.assign(line.NodesX.size() - 1, arofdoubleM(line.NodesZ.size(), rho));
        PrepareBornSoundings(e, cell);
        if (c.type == 7) {
            BuildLoopStrikeNodes(e);
            BuildLoopReceiverFilters(e);
            BuildLoopKernelDistances(e);
            SetLoopQuadratureOrders(e);
        } else {
            BuildStrikeNodes(e, c.size / 4);
            BuildKernelDistances(e);
            SetCellQuadratureOrders(e);
        }
        BuildBornDataVector(e);
        e.ParameterCount = e.ColumnCount() * e.RowCount();
        e.HostModels.assign(1, arofdoubleM(e.RowCount(), rho));
        SetHostPositions(e, 1);
        BuildAllHostLayers(e, 0.0);
        ASSERT_TRUE(BornSensitivityPhase(e));
        auto reference = [&](double r, double t) {
            const lr::HalfspaceLoop ref(r, lr::Loop::Circle(c.size / 2),
                                        lr::Receiver::At(c.type == 7 ? c.x : 0.0, 0.0));
            return lr::GateValue(ref, {pulse, ramp}, lr::Data::DBdt, t).V;
        };
        for (std::size_t g = 0; g < gates.size(); ++g) {
            SCOPED_TRACE("type " + std::to_string(c.type) + ", A " + std::to_string(c.size) + " m, x " +
                         std::to_string(c.x) + " m, t " + std::to_string(gates[g]));
            const int k = line.Soundings[0].DataIndex[0][g];
            double sum = 0;
            for (const FloatVector &J : e.JacobianColumns)
                sum += J.Get(k);
            const double eps = 1e-3;
            const double d = (reference(rho / (1 + eps), gates[g]) - reference(rho / (1 - eps), gates[g])) /
                             (2 * eps / rho);
            EXPECT_GT(sum / d, 1 / 1.7) << "sum " << sum << ", derivative " << d;
            EXPECT_LT(sum / d, 1.7) << "sum " << sum << ", derivative " << d;
        }
    }
}

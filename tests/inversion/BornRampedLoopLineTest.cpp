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

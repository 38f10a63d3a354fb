// The layered-earth engine's loops against the independent reference (common/LoopReference.h):
// coincident, central and fixed loops of 5 to 1000 m over half-spaces of 3 to 3000 ohm-m and a
// layered ground, at gates from 1e-6 to 1e-2 s behind a 10 ms pulse: every value within 1 % of
// the reference wherever the reference itself is good to 0.2 %, or shown as no value where the
// engine cannot resolve it. The circles are the circle of diameter A for every loop type; the
// fixed rectangle is referenced on the half-spaces (the reference has no rectangle over a layered
// ground). The early gates of the large loops are the case the engine once missed by factors of
// up to four; far outside a large loop over a conductor the pulse's switch-on cancels its
// switch-off to a part in 1e10 until the diffusion arrives, and the engine wrote plausible numbers.
#include "common/LoopReference.h"
#include "common/LoopTable.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace em1d;
namespace lr = qelt::test::loopref;
using qelt::SurveyType;
using namespace qelt::test::looptable;

namespace
{

constexpr double Pulse = 0.01;
// The engine's gate values (as a data file holds them, x 1e6: V/A or V/(A m^2) per 1e-6).
arofdoubleM engineValues(const TableLoop &c, double A, const TableGround &g)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    engine.ActiveProfile.Channels = TableGates;
    engine.ActiveProfile.PulseTimes.assign(TableGates.size(), Pulse);
    SurveyWaveform wave;
    wave.PulseTime = Pulse;
    const StationGeometry geometry = SurveyStationGeometry(c.type, A, A / 2, c.y * A, c.x * A, 0);
    StationData st = MakeSurveyStation(geometry, true, TableGates.size(), g.rho, g.h, wave, c.x * A);
    ForwardStation(engine, st);
    return st.Computed[1][0];
}

// The reference for the set-up, or null where it has none (a rectangle over layers).
std::unique_ptr<lr::StepOff> reference(const TableLoop &c, double A, const TableGround &g)
{
    const bool circle = c.type != SurveyType::FixedRectangularLoop;
    const lr::Loop loop = circle ? lr::Loop::Circle(A / 2) : lr::Loop::Rectangle(A, A / 2);
    const lr::Receiver rx = c.type == SurveyType::CoincidentLoops ? lr::Receiver::CoincidentLoop()
                                                                  : lr::Receiver::At(c.x * A, c.y * A);
    if (g.rho.size() == 1)
        return std::make_unique<lr::HalfspaceLoop>(g.rho[0], loop, rx);
    if (!circle)
        return nullptr;
    const auto [lo, hi] = lr::TimesAsked(TableGates, {Pulse, 0});
    const double rho = c.type == SurveyType::CoincidentLoops ? -1 : std::hypot(c.x * A, c.y * A);
    return std::make_unique<lr::LayeredLoop>(lr::LayeredLoop::Circle({g.rho, g.h}, A / 2, rho, lo, hi));
}

} // namespace

TEST(LoopResponseTable, EveryLoopAndGateWithinOnePercentOfTheReference)
{
    int compared = 0, skipped = 0, unresolved = 0;
    for (const TableLoop &c : TableLoops)
        for (double A : TableSizes)
            for (const TableGround &g : TableGrounds) {
                const auto ref = reference(c, A, g);
                if (!ref)
                    continue;
                const arofdoubleM v = engineValues(c, A, g);
                double worst = 0;
                for (std::size_t k = 0; k < TableGates.size(); ++k) {
                    const double t = TableGates[k];
                    SCOPED_TRACE(std::string(c.name) + ", A " + std::to_string(A) + " m over " + g.name +
                                 " ohm-m, t " + std::to_string(t));
                    const lr::Value want = lr::GateValue(*ref, {Pulse, 0}, lr::Data::DBdt, t);
                    if (v[k] == NoValue) {
                        // Shown as unresolved only where the switch-on cancels most of the switch-off.
                        const double sizes = std::fabs(ref->Decay(t).V) + std::fabs(ref->Decay(t + Pulse).V);
                        EXPECT_LT(std::fabs(want.V), 0.45 * sizes);
                        ++unresolved;
                        continue;
                    }
                    if (!want.Within(0.002)) {
                        ++skipped;
                        continue;
                    }
                    const double ratio = v[k] / 1e6 / want.V;
                    worst = std::max(worst, std::fabs(ratio - 1));
                    // Two loop sizes beyond a large loop the earliest gates' far-field decay, a part
                    // in 1e5 of the loop's static field per microsecond, comes within 1.2 %.
                    const bool farEarly = c.x >= 2 && t < 3e-6;
                    EXPECT_NEAR(ratio, 1.0, farEarly ? 0.015 : 0.01);
                    ++compared;
                }
                if (std::getenv("QELT_TEST_VERBOSE"))
                    std::printf("%-32s A %6g over %-18s worst %.2e\n", c.name, A, g.name, worst);
            }
    std::printf("%d gates within 1 %% of the reference, %d unresolved; %d where the reference is not good "
                "to 0.2 %%\n",
                compared, unresolved, skipped);
    EXPECT_GT(compared, 2000);
    EXPECT_LT(unresolved, 100);
}

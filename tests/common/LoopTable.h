// The loop table both engines are held to: coincident, central and fixed loops of 5 to 1000 m,
// over half-spaces of 3 to 3000 ohm-m and a layered ground, at gates from 1e-6 to 1e-2 s.
#pragma once

#include "common/LoopReference.h"
#include "numerics/NumTypes.h"
#include "numerics/SurveyTypes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace qelt::test::looptable
{

struct TableGround {
    const char *name;
    arofdoubleM rho, h;
};
inline const TableGround TableGrounds[] = {{"3", {3}, {}},
                                           {"30", {30}, {}},
                                           {"300", {300}, {}},
                                           {"3000", {3000}, {}},
                                           {"100:30,10:40,300", {100, 10, 300}, {30, 40}}};

// One loop and its receiver: a survey type, and the receiver of a fixed loop as a share of the
// loop's size (x along the line, y the offset).
struct TableLoop {
    SurveyType type;
    const char *name;
    double x = 0, y = 0;
};
inline const TableLoop TableCoincident{SurveyType::CoincidentLoops, "coincident"};
inline const TableLoop TableCentral{SurveyType::CentralLoop, "central"};
inline const TableLoop TableCircleNearTheWire{SurveyType::FixedCircularLoop, "circle, near the wire inside",
                                              0.47};
inline const TableLoop TableRectangleCentre{SurveyType::FixedRectangularLoop, "rectangle, centre", 0.0};
inline const TableLoop TableLoops[] = {
    TableCoincident,
    TableCentral,
    {SurveyType::FixedCircularLoop, "circle, inside", 0.25},
    TableCircleNearTheWire,
    {SurveyType::FixedCircularLoop, "circle, outside", 0.6, 0.1},
    {SurveyType::FixedCircularLoop, "circle, far outside", 2.0, 0.5},
    TableRectangleCentre,
    {SurveyType::FixedRectangularLoop, "rectangle, near the wire inside", 0.47, 0.1},
    {SurveyType::FixedRectangularLoop, "rectangle, outside", 0.6, 0.1},
    {SurveyType::FixedRectangularLoop, "rectangle, far outside", 2.0, 1.0},
};

inline const double TableSizes[] = {5.0, 20.0, 100.0, 500.0, 1000.0};

inline const std::vector<double> TableGates = {1e-6,    2.15e-6, 4.64e-6, 1e-5,    2.15e-5,
                                               4.64e-5, 1e-4,    4.64e-4, 2.15e-3, 1e-2};

// The independent reference of a table loop of size A over the ground of layers rho and
// thicknesses h, for the gates and the waveform asked; null where it has none (a rectangle over
// layers).
inline std::unique_ptr<loopref::StepOff> TableReference(const TableLoop &c, double A, const arofdoubleM &rho,
                                                        const arofdoubleM &h, const std::vector<double> &gates,
                                                        const loopref::Waveform &wave)
{
    namespace lr = loopref;
    const bool circle = c.type != SurveyType::FixedRectangularLoop;
    const lr::Loop loop = circle ? lr::Loop::Circle(A / 2) : lr::Loop::Rectangle(A, A / 2);
    const lr::Receiver rx = c.type == SurveyType::CoincidentLoops ? lr::Receiver::CoincidentLoop()
                                                                  : lr::Receiver::At(c.x * A, c.y * A);
    if (rho.size() == 1)
        return std::make_unique<lr::HalfspaceLoop>(rho[0], loop, rx);
    if (!circle)
        return nullptr;
    const auto [lo, hi] = lr::TimesAsked(gates, wave);
    const double r = c.type == SurveyType::CoincidentLoops ? -1 : std::hypot(c.x * A, c.y * A);
    return std::make_unique<lr::LayeredLoop>(lr::LayeredLoop::Circle({rho, h}, A / 2, r, lo, hi));
}

// Runs the cases on a few threads, each case's outcome in its own slot.
template <class Case, class Outcome, class Run>
std::vector<Outcome> RunCases(const std::vector<Case> &cases, Run run)
{
    std::vector<Outcome> outcomes(cases.size());
    std::atomic<std::size_t> next{0};
    const unsigned threads = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            for (std::size_t k; (k = next.fetch_add(1)) < cases.size();)
                outcomes[k] = run(cases[k]);
        });
    for (std::thread &th : pool)
        th.join();
    return outcomes;
}

} // namespace qelt::test::looptable

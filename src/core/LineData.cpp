#include "core/LineData.h"
#include "numerics/PortableMath.h"

#include <cmath>
#include <numbers>

namespace qelt
{

double LateTimeApparentResistivity(bool dBdtData, double v, double t, double loopMoment)
{
    if (v == NoValue || v == 0.0 || t == 0.0)
        return NoValue;
    constexpr double mu0 = 4e-7 * std::numbers::pi;
    if (dBdtData)
        return (4e-7 / t) * PortablePow(mu0 * loopMoment / (20.0 * t * std::fabs(v)), 2.0 / 3.0);
    return mu0 * PortablePow(mu0 * loopMoment / (30.0 * std::fabs(v)), 2.0 / 3.0) / (t * std::numbers::pi);
}

double LoopMomentTerm(const LineState &line)
{
    if (line.Soundings.empty())
        return 0.0;
    const double a = line.ArraySize;
    const double area = std::numbers::pi * (a / 2) * (a / 2);
    switch (line.Soundings.front().SurveyType) {
    case SurveyType::CoincidentLoops:
        return area * area;
    case SurveyType::CentralLoop:
    case SurveyType::FixedCircularLoop:
        return area;
    case SurveyType::FixedRectangularLoop:
        return a * line.FixedLoopSideY;
    default: // dipoles
        return 0.0;
    }
}

} // namespace qelt

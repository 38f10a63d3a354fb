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

namespace
{

// A late gate's value under the waveform over the value of a step-off at the same time, for a
// ground whose step response goes as s^-a. 0 for a gate inside the ramp. Written in expm1 and
// log1p so that a short ramp or pulse keeps its digits.
double waveformShare(double t, double pulse, double ramp, double a)
{
    if (!(t > ramp))
        return 0.0;
    // The ramp's mean of (s / t)^-a, less 1.
    const double x = ramp / t;
    const double rampPart = x < 1e-4 ? x * (a / 2 + x * a * (a + 1) / 6)
                                     : PortableExpm1((1 - a) * PortableLog1p(-x)) / ((a - 1) * x) - 1;
    if (!(pulse > 0.0))
        return 1.0 + rampPart;
    return rampPart - PortableExpm1(-a * PortableLog1p((pulse - ramp) / t));
}

} // namespace

double WaveformApparentResistivity(bool dBdtData, double v, double t, double pulse, double ramp,
                                   double loopMoment)
{
    if (v == NoValue)
        return NoValue;
    const double share = waveformShare(t, pulse, ramp, dBdtData ? 2.5 : 1.5);
    return share > 0.0 ? LateTimeApparentResistivity(dBdtData, v / share, t, loopMoment) : NoValue;
}

double LoopMomentTerm(const LineState &line)
{
    if (line.Soundings.empty())
        return 0.0;
    return LoopMomentTerm(line.Soundings.front().SurveyType, line.ArraySize, line.FixedLoopSideY);
}

double LoopMomentTerm(SurveyType type, double arraySize, double sideY)
{
    const double a = arraySize;
    const double area = std::numbers::pi * (a / 2) * (a / 2);
    switch (type) {
    case SurveyType::CoincidentLoops:
        return area * area;
    case SurveyType::CentralLoop:
    case SurveyType::FixedCircularLoop:
        return area;
    case SurveyType::FixedRectangularLoop:
        return a * sideY;
    default: // dipoles
        return 0.0;
    }
}

} // namespace qelt

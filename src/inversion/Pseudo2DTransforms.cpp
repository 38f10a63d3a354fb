/*
 * Maps layer values through the bounded transform, inverting with the FactorOfSum mid rounding,
 * and computes the data transforms and their derivatives directly. Each slope function takes the
 * same raw value as its transform, and no call depends on any other.
 */
#include "inversion/Pseudo2DTransforms.h"

#include "numerics/LinLog.h"
#include "numerics/PortableMath.h"

#include <cmath>

namespace qelt
{

void SetupParameterTransform(ParameterTransform &t, bool isLog, double lower, double upper)
{
    SetupBoundedTransform(t, isLog, lower, upper);
}

double TransformParameter(const ParameterTransform &t, double x)
{
    return BoundedToParameter(t, x);
}

double UntransformParameter(const ParameterTransform &t, double p)
{
    return BoundedFromParameter(t, p, BoundedMidRounding::FactorOfSum);
}

double TransformParameterSlope(const ParameterTransform &t, double x)
{
    return BoundedSlope(t, x);
}

double Pseudo2DScaleDatum(bool timeDomain, double linLogConstant, std::int32_t component, double x)
{
    if (timeDomain)
        return linLogConstant == 0.0 ? PortableLog(std::fabs(x)) : ValueToLinLog(x, linLogConstant);
    return component == 0 ? PortableLog(std::fabs(x)) : x / 90.0;
}

double Pseudo2DScaleDatumSlope(bool timeDomain, double linLogConstant, std::int32_t component, double v)
{
    if (timeDomain) {
        // The slope of ln|v| is 1/v for either sign of v, so no absolute value is taken here.
        if (linLogConstant == 0.0)
            return 1.0 / v;
        // 2.3026 as the program has always used it (not ln 10 to full precision).
        return 1.0 / ((std::fabs(v) / linLogConstant + 1.0) * linLogConstant * 2.3026);
    }
    return component == 0 ? 1.0 / v : 1.0 / 90.0;
}

double SignedLogDatum(double v, double C)
{
    // For v = -2C: t = ln(1 + 2) = ln 3, returned as -ln 3; v = 0 gives 0.
    const double t = PortableLog1p(std::fabs(v) / C);
    return v < 0.0 ? -t : t;
}

double SignedLogDatumSlope(double v, double C)
{
    return 1.0 / (std::fabs(v) + C);
}

} // namespace qelt

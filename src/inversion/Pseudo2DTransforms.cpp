#include "inversion/Pseudo2DTransforms.h"

#include "numerics/LinLog.h"

#include <cmath>

namespace qelt
{

namespace
{

double arcTanhArgument(const ParameterTransform &t, double y)
{
    return (y - t.Lower) * 2.0 * t.Factor / (t.Upper - t.Lower) - t.Factor;
}

} // namespace

void SetupParameterTransform(ParameterTransform &t, bool isLog, double lower, double upper)
{
    t.IsLog = isLog;
    t.Factor = 0.9;
    t.Lower = isLog ? std::log(lower) : lower;
    t.Upper = isLog ? std::log(upper) : upper;
    const double w = t.Upper - t.Lower;
    const double f = t.Factor;
    auto fn = [&](double y) { return std::atanh((y - t.Lower) * 2.0 * f / w - f); };
    const double y1 = t.Lower + w / 5.0, y2 = t.Upper - w / 5.0;
    t.Scale = (y2 - y1) / (fn(y2) - fn(y1));
    const double mid = t.Lower + w / 2.0;
    t.Offset = mid - fn(mid) * t.Scale;
}

double TransformParameter(const ParameterTransform &t, double x)
{
    const double y = t.IsLog ? std::log(x) : x;
    double b = arcTanhArgument(t, y);
    if (!(b > -1.0))
        b = -0.9999;
    else if (b >= 1.0)
        b = 0.9999;
    return std::atanh(b) * t.Scale + t.Offset;
}

double UntransformParameter(const ParameterTransform &t, double p)
{
    const double a = std::tanh((p - t.Offset) / t.Scale);
    const double y = (a * (t.Upper - t.Lower) + t.Factor * (t.Lower + t.Upper)) / (2.0 * t.Factor);
    return t.IsLog ? std::exp(y) : y;
}

double TransformParameterSlope(const ParameterTransform &t, double x)
{
    const double y = t.IsLog ? std::log(x) : x;
    const double b = arcTanhArgument(t, y);
    const double dydp = (1.0 - b * b) * (t.Upper - t.Lower) / (2.0 * t.Factor * t.Scale);
    return t.IsLog ? x * dydp : dydp;
}

double Pseudo2DScaleDatum(bool timeDomain, double linLogConstant, std::int32_t component, double x)
{
    if (timeDomain)
        return linLogConstant == 0.0 ? std::log(std::fabs(x)) : ValueToLinLog(x, linLogConstant);
    return component == 0 ? std::log(std::fabs(x)) : x / 90.0;
}

double Pseudo2DScaleDatumSlope(bool timeDomain, double linLogConstant, std::int32_t component, double v)
{
    if (timeDomain) {
        if (linLogConstant == 0.0)
            return 1.0 / v;
        // 2.3026 as the program has always used it (not ln 10 to full precision).
        return 1.0 / ((std::fabs(v) / linLogConstant + 1.0) * linLogConstant * 2.3026);
    }
    return component == 0 ? 1.0 / v : 1.0 / 90.0;
}

} // namespace qelt

/*
 * Maps data and model values between their physical and inversion scales. Data can be kept linear,
 * scaled by LinLog when C is nonzero (sign-preserving log10(1 + |v|/(C·LinLogScale))), or scaled
 * by natural log, and each scaling has a matching inverse and derivative. Resistivity maps to its
 * log or, in bounded mode, to a qelt bounded parameter, along with the slope the Jacobian chain
 * needs. BornExp sums the exponential series directly.
 */
#include "inversion/BornTransforms.h"
#include "numerics/PortableMath.h"

#include <cmath>

namespace born
{
namespace
{

double sgn(double v)
{
    return v >= 0.0 ? 1.0 : -1.0;
}

// The five-digit ln 10 of the LinLog slope.
constexpr double Ln10Short = 2.3026;

} // namespace

double ScaleDatum(const qelt::InversionSettings &s, double v, double C)
{
    if (s.LinearDataScale)
        return v;
    // Example: C·LinLogScale = 1 and v = 9 give log10(10) = 1, and UnscaleDatum maps 1 back to 9.
    if (C != 0.0)
        return sgn(v) * PortableLog1p(std::fabs(v) / (C * s.LinLogScale)) /
               PortableLog(10.0); // log10(x + 1) without cancellation
    if (v == 0.0)
        return 0.0;
    // The log branch drops the sign, so UnscaleDatum returns only positive values.
    return PortableLog(std::fabs(v));
}

double UnscaleDatum(const qelt::InversionSettings &s, double v, double C)
{
    if (s.LinearDataScale)
        return v;
    if (C != 0.0)
        return sgn(v) * (PortablePow(10.0, std::fabs(v)) - 1.0) * C * s.LinLogScale;
    return PortableExp(v);
}

double ScaleDatumSlope(const qelt::InversionSettings &s, double v, double C)
{
    if (s.LinearDataScale)
        return 1.0;
    if (C != 0.0)
        return 1.0 / ((std::fabs(v) + C * s.LinLogScale) * Ln10Short);
    if (v == 0.0)
        return 0.0;
    // The derivative of ln|v| is 1/v for either sign.
    return 1.0 / v;
}

double ResistivityToParameter(const qelt::InversionSettings &s, const BornTransformRecord &t, double rho)
{
    if (!s.LimBasedInversion)
        return PortableLog(rho);
    return qelt::BoundedToParameter(t, rho);
}

double ParameterToResistivity(const qelt::InversionSettings &s, const BornTransformRecord &t, double p)
{
    if (!s.LimBasedInversion)
        return PortableExp(p);
    return qelt::BoundedFromParameter(t, p, qelt::BoundedMidRounding::SumOfProducts);
}

double ParameterSlope(const qelt::InversionSettings &s, const BornTransformRecord &t, double rho)
{
    // The chain rule of the Jacobian: d(1/rho)/dp = -1 / (rho^2 dp/drho).
    if (!s.LimBasedInversion)
        return -1.0 / rho;
    return -1.0 / (rho * rho * qelt::BoundedParameterDerivative(t, rho));
}

// Always sums terms 0..10 of the series for exp(|x|), then continues up to term 60 until the sum
// changes by less than 1e-10 relative. A negative x returns the reciprocal, so x = -1 gives 1/e.
double BornExp(double x)
{
    const long double a = std::fabs(x);
    double sum = 0.0;
    long double term = 1.0L;
    long double fact = 1.0L;
    for (int n = 0; n <= 10; ++n) {
        if (n > 0)
            fact *= n;
        sum = static_cast<double>(sum + term / fact);
        term *= a;
    }
    bool havePrevious = false;
    double previous = 0.0;
    for (int n = 11; n <= 60; ++n) {
        fact *= n;
        sum = static_cast<double>(sum + term / fact);
        // Term 11 is never tested, because no previous sum is recorded yet.
        if (havePrevious && std::fabs(previous - sum) / previous < 1e-10)
            break;
        term *= a;
        previous = sum;
        havePrevious = true;
    }
    return x >= 0.0 ? sum : 1.0 / sum;
}

} // namespace born

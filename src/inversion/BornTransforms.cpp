#include "inversion/BornTransforms.h"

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
    if (C != 0.0)
        return sgn(v) * std::log1p(std::fabs(v) / (C * s.LinLogScale)) /
               std::log(10.0); // log10(x + 1) without cancellation
    if (v == 0.0)
        return 0.0;
    return std::log(std::fabs(v));
}

double UnscaleDatum(const qelt::InversionSettings &s, double v, double C)
{
    if (s.LinearDataScale)
        return v;
    if (C != 0.0)
        return sgn(v) * (std::pow(10.0, std::fabs(v)) - 1.0) * C * s.LinLogScale;
    return std::exp(v);
}

double ScaleDatumSlope(const qelt::InversionSettings &s, double v, double C)
{
    if (s.LinearDataScale)
        return 1.0;
    if (C != 0.0)
        return 1.0 / ((std::fabs(v) + C * s.LinLogScale) * Ln10Short);
    if (v == 0.0)
        return 0.0;
    return 1.0 / v;
}

void SetupBoundedTransform(BornTransformRecord &t, bool isLog, double min, double max)
{
    t.IsLog = isLog;
    t.Factor = 0.9;
    t.Lower = isLog ? std::log(min) : min;
    t.Upper = isLog ? std::log(max) : max;
    const double L = t.Lower, U = t.Upper, k = t.Factor;
    auto g = [&](double y) { return std::atanh((y - L) * 2.0 * k / (U - L) - k); };
    const double d = U - L;
    const double s1 = L + d / 5.0, s2 = U - d / 5.0, M = L + d / 2.0;
    t.Scale = (s2 - s1) / (g(s2) - g(s1));
    t.Offset = M - t.Scale * g(M);
}

double ResistivityToParameter(const qelt::InversionSettings &s, const BornTransformRecord &t, double rho)
{
    if (!s.LimBasedInversion)
        return std::log(rho);
    const double y = t.IsLog ? std::log(rho) : rho;
    double b = (y - t.Lower) * 2.0 * t.Factor / (t.Upper - t.Lower) - t.Factor;
    if (!(b > -1.0))
        b = -0.9999;
    else if (b >= 1.0)
        b = 0.9999;
    return t.Scale * std::atanh(b) + t.Offset;
}

double ParameterToResistivity(const qelt::InversionSettings &s, const BornTransformRecord &t, double p)
{
    if (!s.LimBasedInversion)
        return std::exp(p);
    const double a = std::tanh((p - t.Offset) / t.Scale);
    const double k = t.Factor;
    const double y = (a * (t.Upper - t.Lower) + k * t.Lower + k * t.Upper) / (2.0 * k);
    return t.IsLog ? std::exp(y) : y;
}

double ParameterSlope(const qelt::InversionSettings &s, const BornTransformRecord &t, double rho)
{
    // The chain rule of the Jacobian: d(1/rho)/dp = -1 / (rho^2 dp/drho).
    if (!s.LimBasedInversion)
        return -1.0 / rho;
    const double L = t.Lower, U = t.Upper, k = t.Factor, A = t.Scale;
    const double q = k * (2.0 * std::log(rho) - L - U);
    const double dpdrho = 2.0 * A * k * (U - L) / (rho * (U - L - q) * (U - L + q));
    return -1.0 / (rho * rho * dpdrho);
}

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
        if (havePrevious && std::fabs(previous - sum) / previous < 1e-10)
            break;
        term *= a;
        previous = sum;
        havePrevious = true;
    }
    return x >= 0.0 ? sum : 1.0 / sum;
}

} // namespace born

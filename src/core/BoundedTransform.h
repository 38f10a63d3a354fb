#pragma once
// The bounded parameter map of both inversion engines: p = Scale * artanh(b) + Offset with
// b = (y - Lower) * 2 Factor / (Upper - Lower) - Factor, y = ln x when IsLog, so b runs from
// -Factor at the lower limit to +Factor at the upper one and every p maps back inside the
// limits. Pure functions: nothing here allocates or reports.

namespace qelt
{

struct BoundedTransform {
    bool IsLog = false;
    double Scale = 1.0;
    double Offset = 0.0;
    double Upper = 1.0;
    double Lower = 0.0;
    double Factor = 0.9;
};

// Fits Scale and Offset so that p follows y with unit slope between the fifths of the range
// and equals y at its middle.
void SetupBoundedTransform(BoundedTransform &t, bool isLog, double lower, double upper);

// Value x to parameter p; beyond the limits (and for NaN) the artanh argument is clamped to
// +-0.9999.
double BoundedToParameter(const BoundedTransform &t, double x);

// The engines have always rounded the middle of the range in the inverse map differently:
// Factor * (Lower + Upper) in the pseudo-2D engine, Factor * Lower + Factor * Upper in the Born
// engine. Both are kept so that each engine's results stay what they were.
enum class BoundedMidRounding { FactorOfSum, SumOfProducts };
double BoundedFromParameter(const BoundedTransform &t, double p,
                            BoundedMidRounding rounding = BoundedMidRounding::FactorOfSum);

// dx/dp at x, from the artanh argument (no clamping).
double BoundedSlope(const BoundedTransform &t, double x);
// dp/dx at x in factored form: 2 Scale Factor (U - L) / ((U - L - q)(U - L + q)) with
// q = Factor (2 y - L - U), divided by x when IsLog. The reciprocal of BoundedSlope, rounded
// as the Born engine's Jacobian has always had it.
double BoundedParameterDerivative(const BoundedTransform &t, double x);

} // namespace qelt

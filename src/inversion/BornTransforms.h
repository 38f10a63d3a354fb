#pragma once
// Scalar transforms of the Born inversion: data to the fitted scale (linear, LinLog or
// logarithmic), resistivity to parameter (logarithm or a bounded arc-tangent-hyperbolic map),
// their inverses and slopes, and the series exponential of the Born kernels.
#include "core/BoundedTransform.h"
#include "core/InversionSettings.h"

namespace born
{

// The bounded map (core/BoundedTransform.h); the engine sets it up on ln(rho).
using BornTransformRecord = qelt::BoundedTransform;

// Data transforms with the LinLog constant C (0 = logarithmic); LinearDataScale makes them
// the identity and LinLogScale multiplies C.
double ScaleDatum(const qelt::InversionSettings &s, double v, double C);
double UnscaleDatum(const qelt::InversionSettings &s, double v, double C);
// Derivative of ScaleDatum at v. Logarithmic mode at v = 0 gives 0 (no usable slope).
double ScaleDatumSlope(const qelt::InversionSettings &s, double v, double C);

using qelt::SetupBoundedTransform;

// ln(rho), or the bounded map when LimBasedInversion is set.
double ResistivityToParameter(const qelt::InversionSettings &s, const BornTransformRecord &t, double rho);
double ParameterToResistivity(const qelt::InversionSettings &s, const BornTransformRecord &t, double p);
// d(1/rho)/dp at rho: the conductivity change per unit parameter that the Jacobian's chain rule
// needs (-1/rho under the logarithm).
double ParameterSlope(const qelt::InversionSettings &s, const BornTransformRecord &t, double rho);

// e^x by its power series (at most 60 terms, relative stop 1e-10); exact reciprocal for x < 0.
double BornExp(double x);

} // namespace born

#pragma once
// The pseudo-2D inversion's two maps: the bounded logarithmic map of the layer values (which
// keeps every value between the inversion limits) and the data transform (logarithm or LinLog
// in the time domain; logarithm of the amplitude and phase / 90 in the frequency domain), with
// their slopes. Pure functions: nothing here allocates or reports.
#include "core/BoundedTransform.h"

#include <cstdint>

namespace qelt
{

// The bounded map of the layer values (core/BoundedTransform.h).
using ParameterTransform = BoundedTransform;

void SetupParameterTransform(ParameterTransform &t, bool isLog, double lower, double upper);
double TransformParameter(const ParameterTransform &t, double x);
double UntransformParameter(const ParameterTransform &t, double p);
// dx/dp at x: the slope of the inverse map.
double TransformParameterSlope(const ParameterTransform &t, double x);

// Data transform of x for a datum of the given component. linLogConstant 0 selects the
// logarithm in the time domain; the frequency domain takes ln|amplitude| (component 0) and
// phase in degrees / 90 (component 1).
double Pseudo2DScaleDatum(bool timeDomain, double linLogConstant, std::int32_t component, double x);
// Derivative of that transform at v (the raw computed value).
double Pseudo2DScaleDatumSlope(bool timeDomain, double linLogConstant, std::int32_t component, double v);

// The transform of time-domain data that change sign: sign(v) ln(1 + |v| / C). It keeps the sign
// that the logarithm drops, passes through zero with a finite slope, and for |v| >> C differs
// from ln |v| by the constant ln C only, so residuals and smoothing weigh as under the logarithm.
double SignedLogDatum(double v, double C);
// Its derivative at v: 1 / (|v| + C).
double SignedLogDatumSlope(double v, double C);

} // namespace qelt

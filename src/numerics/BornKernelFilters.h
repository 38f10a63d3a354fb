#pragma once
// Run-time design of the Born engine's kernel filters: five wavenumber kernel types,
// two of them involving the loop radius FilterKernelRadius, and the cosine/sine
// frequency-to-time filter. Shares its design core with the layered-earth designer;
// has its own cache (locked), emptied by ClearFilterCache.
#include "numerics/FilterDesignCore.h"
#include "numerics/NumTypes.h"

// The second length R of kernel types 2, 3 and 4, read at every request.
extern double FilterKernelRadius;

// Kernel weights on a logarithmic grid of n wavenumbers from first to last (both included),
// one row of n weights per element of args, so that sum_j weights[i][j]*f(grid[j]) gives:
//   type 0: int f(l) J0(l r) dl          type 1: int f(l) J1(l r) dl
//   type 2: int f(l) J1(l r) J1(l R) dl   type 3: the fixed circular loop transform
//   type 4: the coincident-loop transform int f(l) J1(l R)^2 dl (the same for every r)
// with r = args[i] and R = FilterKernelRadius. count must equal n.
void LogGridTransformFilter(int type, int n, int count, long double first, long double last,
                            const arofdoubleM &args, arofdoubleM &grid, ararofdoubleM &weights);

// Cosine (sine = false) or sine (sine = true) weights for time t on n angular frequencies
// from first to last; sum_i weights[i]*F(grid[i]) approximates -(2/pi) int F cos(wt) dw
// (cosine) or +(2/pi) int F sin(wt) dw (sine).
void LogGridGaussFilter(int n, int count, long double first, long double last, double t, bool sine,
                        arofdoubleM &grid, arofdoubleM &weights);

// The same designs for a given grid.
ararofdoubleM DesignTransformFilter(int type, const arofdoubleM &grid, const arofdoubleM &args, int count);
// The same with the second length R given (FilterKernelRadius is not read).
ararofdoubleM DesignTransformFilter(int type, const arofdoubleM &grid, const arofdoubleM &args, int count,
                                    double radius);
arofdoubleM DesignGaussFilter(const arofdoubleM &grid, int count, bool sine, double t);

// The truncated pseudo-inverse of the design core.
araroffloatM FilterPseudoInverse(const araroffloatM &A, double threshold);

// The cache of this designer's pseudo-inverses (number 1 of the built-in tables).
filterdesign::PseudoInverseCache &KernelFilterCache();

// Empties the cached pseudo-inverses of this designer.
void ClearFilterCache();

// 6-point Gauss-Legendre rule over [lo, hi] of g(theta) = cos^2(theta) (1/s^2 + R^2 cos^2(theta))^(-5/2).
long double GaussLegendre6(long double lo, long double hi, long double s, long double R);
// The type-4 analytic side: 3R^2/(4 pi s^2) * int_0^(pi/2) g(theta) dtheta, to a relative 1e-12.
long double AdaptiveQuadrature(long double s, long double R);

// Modified Bessel functions by polynomial approximation (relative error below about 3e-7).
long double BesselI0(long double x);
long double BesselK0(long double x); // x > 0
// e^a * I1(x) for x >= 0, finite whenever the product is, even for large x with a close to -x.
long double BesselI1Scaled(long double x, long double a);

#pragma once
// Run-time design of the layered-earth engine's digital filters: Hankel transforms
// of order 0 and 1 over wavenumber and the cosine/sine frequency-to-time transform.
// Weights are fitted by least squares on a logarithmic grid to test functions with
// known transforms, through a truncated pseudo-inverse in extended precision.
// The pseudo-inverses are cached for the life of the program, keyed by everything
// they depend on (kind, count, cut-off and the grid itself), so a result never
// depends on the order of earlier requests. The cache is locked: any thread may design.
#include "numerics/FilterDesignCore.h"
#include "numerics/NumTypes.h"

// Hankel weights on a logarithmic wavenumber grid from first to last (both included).
// kind 0: J0, kind 1: J1. n grid points, count test functions (count must equal n).
// grid receives the n wavenumbers; weights receives one row of n weights per radius,
// so that sum_j weights[i][j]*f(grid[j]) approximates int_0^inf f(l)*J_kind(l*radii[i]) dl.
// domainIsTime is the engine's domain flag; the J0 cut-off is 1e-10 in either domain.
void HankelFilterOnLogGrid(int kind, int n, int count, long double first, long double last,
                           const arofdoubleM &radii, arofdoubleM &grid, ararofdoubleM &weights,
                           bool domainIsTime = true);

// Cosine (sine = false) or sine (sine = true) weights for time t on a logarithmic grid of n
// angular frequencies from first to last. sum_i weights[i]*F(grid[i]) approximates
// -(2/pi)*int_0^inf F(w)*cos(w*t) dw for the cosine design and
// +(2/pi)*int_0^inf F(w)*sin(w*t) dw for the sine design.
void CosineSineFilterOnLogGrid(int n, int count, long double first, long double last, double t, bool sine,
                               arofdoubleM &grid, arofdoubleM &weights);

// The same designs for a given grid.
ararofdoubleM DesignHankelFilter(int kind, const arofdoubleM &grid, const arofdoubleM &radii, int count,
                                 bool domainIsTime = true);
arofdoubleM DesignCosineSineFilter(const arofdoubleM &grid, int count, bool sine, double t);

// The cache of this module's pseudo-inverses (number 0 of the built-in tables).
filterdesign::PseudoInverseCache &HankelFourierCache();

// Forgets the cached pseudo-inverses of this module (the engine never needs it; benchmarks
// and tests use it to time and compare cold designs).
void ClearHankelFourierCache();

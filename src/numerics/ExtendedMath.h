#pragma once
// Exponential and logarithms of 80-bit reals from additions, multiplications and divisions only.
//
// The C library computes expl, logl, log10l and powl with the x87's transcendental instructions
// (f2xm1, fyl2x, fyl2xp1), whose last bit differs between processor makers; an inversion can
// turn such a bit into a visible change. These routines use IEEE basic operations, which round
// the same on every x86-64 processor, so the engines give the same figures everywhere.
// Accuracy, against libquadmath's 113-bit results: the exponential, the natural logarithm and 10^y
// within one unit in the last place of the 80-bit result, the decimal logarithm within two.

// e^x; +inf above ln(largest), 0 below the smallest subnormal, NaN for NaN.
long double ExtendedExp(long double x);

// Natural logarithm; -inf for 0, NaN below 0 and for NaN, +inf for +inf.
long double ExtendedLog(long double x);

// ln(1 + x) without cancellation for small x; -inf for -1, NaN below -1 and for NaN.
long double ExtendedLog1p(long double x);

// Decimal logarithm, as ExtendedLog.
long double ExtendedLog10(long double x);

// 10^y.
long double ExtendedPow10(long double y);

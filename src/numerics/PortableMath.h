#pragma once
// Elementary functions of doubles that give the same bits on every x86-64 processor.
//
// The C library picks its double exp, log, pow, sin, cos, sincos, tan, atan, atan2 and expm1 (and
// log10 and tanh, which it builds on them) by the processor's features when a program starts: one
// variant for processors with FMA and AVX2, another for those without. The variants differ in the
// last bit for some arguments, and an inversion can turn such a bit into a visible change. The
// engines, their readers and their tools use these routines instead: IEEE basic operations only
// (additions, multiplications, divisions, square roots, conversions), compiled without fused
// multiply-adds, and the C library's 80-bit sinl and cosl, which are computed in software.
//
// Accuracy, measured against libquadmath's 113-bit results (test_numerics, PortableMath.*):
// exp, expm1, sin and cos within 2 units in the last place, tan and tanh within 3; log, log10, pow,
// atan and atan2, formed in 80-bit reals and rounded once, within 1.

// e^x; +inf above ln(largest double), 0 far enough below the smallest subnormal, NaN for NaN.
double PortableExp(double x);

// e^x - 1 without cancellation for small x.
double PortableExpm1(double x);

// Natural logarithm; -inf for 0, NaN below 0 and for NaN, +inf for +inf.
double PortableLog(double x);

// Decimal logarithm, as PortableLog; exact for the powers of ten that doubles hold.
double PortableLog10(double x);

// x^y with the C library's special cases (pow(x, 0) = 1, negative x only with an integer y, ...).
double PortablePow(double x, double y);

double PortableSin(double x);
double PortableCos(double x);
void PortableSinCos(double x, double &sine, double &cosine);
double PortableTan(double x);

double PortableAtan(double x);

// The angle of (x, y) in (-pi, pi], with the C library's signs of zero.
double PortableAtan2(double y, double x);

double PortableTanh(double x);

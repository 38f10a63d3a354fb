#pragma once
// Elementary functions of doubles that give the same bits on every x86-64 processor.
//
// The C library picks many of its double functions by the processor's features when a program
// starts: exp, log, pow, sin, cos, sincos, tan, atan, atan2, expm1, log1p, asin and acos have one
// variant for processors with FMA and AVX2 and another for those without, and log10, tanh, atanh,
// asinh, acosh, sinh, cosh, erf, erfc, exp10 and the complex functions call them inside the
// library. The variants differ in the last bit for some arguments, and an inversion can turn such
// a bit into a visible change. The engines, their readers and their tools take every elementary
// function from here instead (the layer recursions' vector loops from PortableKernels.h): IEEE
// basic operations only (additions, multiplications, divisions, square roots, conversions),
// compiled without fused multiply-adds, and the C library's 80-bit sinl, cosl and tanl, which are
// computed in software and have one variant. tests/tools/NoX87Transcendentals.sh --double lets the
// engines' programs import no other function of the C library's mathematics than those that give
// the same bits on every processor.
//
// Accuracy, against libquadmath's 113-bit results (test_numerics, PortableMath.*, which samples
// 200 000 points a range), in units in the last place: exp within 2 (a polynomial in doubles;
// 1.15 over a million points a range); sin, cos and expm1 within 1 (0.78, 0.77 and 0.93: the
// reduction by pi/2 keeps the bits it cancels, and e^x - 1 is formed in 80-bit reals where it lies
// a binade below e^x); log, log10, log1p, pow, atan, atan2, tan, tanh and atanh, formed in 80-bit
// reals and rounded once, within 1 (at most 0.69).

// e^x; +inf above ln(largest double), 0 far enough below the smallest subnormal, NaN for NaN.
double PortableExp(double x);

// e^x - 1 without cancellation for small x.
double PortableExpm1(double x);

// ln(1 + x) without cancellation for small x; -inf for -1, NaN below -1.
double PortableLog1p(double x);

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

// The inverse of tanh; +-inf for +-1, NaN beyond.
double PortableAtanh(double x);

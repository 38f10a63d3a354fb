#pragma once
// Arithmetic on the `complex` record for the forward engines. Intermediates are formed in
// extended precision and rounded to double when stored. The special cases (0/0 = 1, the
// clamped exponential, the zero angle of real numbers in the logarithm) are deliberate: the
// layer recursion and the kernels rely on them, so use these routines, not std::complex.
#include "numerics/ExtendedMath.h"
#include "numerics/NumTypes.h"
#include "numerics/PortableMath.h"
#include <cmath>

inline complex MakeComplex(double re, double im)
{
    return complex{re, im};
}
inline double ComplexRe(complex z)
{
    return z.re;
}

// |z| formed directly (no scaling); the extended exponent range keeps it from overflowing.
inline double ComplexAbs(complex z)
{
    const long double re = z.re, im = z.im;
    return double(std::sqrt(re * re + im * im));
}

inline complex ComplexNeg(complex z)
{
    return {-z.re, -z.im};
}
inline complex ComplexAdd(complex a, complex b)
{
    return {a.re + b.re, a.im + b.im};
}
inline complex ComplexSub(complex a, complex b)
{
    return {a.re - b.re, a.im - b.im};
}
inline complex RealPlusComplex(double x, complex z)
{
    return {z.re + x, z.im};
}
inline complex ComplexPlusReal(complex z, double x)
{
    return {z.re + x, z.im};
}
inline complex RealMinusComplex(double x, complex z)
{
    return {x - z.re, -z.im};
}
inline complex ComplexMinusReal(complex z, double x)
{
    return {z.re - x, z.im};
}

inline complex ComplexMul(complex a, complex b)
{
    const long double ar = a.re, ai = a.im;
    return {double(ar * b.re - ai * b.im), double(ar * b.im + ai * b.re)};
}

inline complex RealTimesComplex(double x, complex z)
{
    return {x * z.re, x * z.im};
}
inline complex ComplexTimesReal(complex z, double x)
{
    return {x * z.re, x * z.im};
}

// a / b; equal operands (0/0 included) give exactly 1.
inline complex ComplexDiv(complex a, complex b)
{
    if (a.re == b.re && a.im == b.im)
        return {1.0, 0.0};
    const long double br = b.re, bi = b.im;
    const double d = double(1.0L / (br * br + bi * bi));
    return {double((br * a.re + bi * a.im) * d), double((br * a.im - a.re * bi) * d)};
}

inline complex RealDivComplex(double x, complex z)
{
    const long double zr = z.re, zi = z.im;
    const double d = double(1.0L / (zr * zr + zi * zi));
    return {double(x * zr * d), double(-x * zi * d)};
}

inline complex ComplexSquare(complex z)
{
    if (z.re == z.im)
        return {0.0, double(2.0L * z.re * z.re)};
    return ComplexMul(z, z);
}

// Angle in (-pi, pi]; NoValue for 0 + 0i.
inline double ComplexArg(complex z)
{
    if (z.re == 0.0 && z.im == 0.0)
        return NoValue;
    if (z.im == 0.0) // also -0.0: the negative real axis is +pi
        return z.re < 0.0 ? double(3.14159265358979323846264338327950288L) : 0.0;
    return PortableAtan2(z.im, z.re);
}

// ln|z| and the angle; a real number (im = 0) gets angle 0 even when negative.
inline complex ComplexLog(complex z)
{
    const double lnAbs = double(ExtendedLog(ComplexAbs(z)));
    return {lnAbs, z.im != 0.0 ? ComplexArg(z) : 0.0};
}

// e^z with the real part clamped to +-200, so it never overflows.
inline complex ComplexExp(complex z)
{
    const long double a = std::fabs((long double)z.re);
    const long double clamped = a < 200.0L ? a : 200.0L;
    const double m = double(ExtendedExp(z.re >= 0.0 ? clamped : -clamped));
    const long double im = z.im;
    return {double(m * std::cos(im)), double(m * std::sin(im))};
}

inline complex ComplexPower(complex z, complex w)
{
    if (z.re == 0.0 && z.im == 0.0)
        return z;
    return ComplexExp(ComplexMul(w, ComplexLog(z)));
}

inline complex ComplexRoot(complex n, complex z)
{
    return ComplexPower(z, RealDivComplex(1.0, n));
}

// Square root through the logarithm: a negative real x gives sqrt|x| + 0i.
inline complex ComplexSqrt(complex z)
{
    if (z.re == 0.0 && z.im == 0.0)
        return z;
    return ComplexRoot(complex{2.0, 0.0}, z);
}

inline complex ComplexTanh(complex z)
{
    const complex ep = ComplexExp(z);
    const complex em = ComplexExp(ComplexNeg(z));
    return ComplexDiv(ComplexSub(ep, em), ComplexAdd(ep, em));
}

inline complex ComplexCoth(complex z)
{
    if (z.re > 100.0)
        return {1.0, 0.0};
    if (z.re < -100.0)
        return {-1.0, 0.0};
    return RealDivComplex(1.0, ComplexTanh(z));
}

// Principal square root without cancellation.
complex ComplexSqrtStable(complex z);

void ZeroComplexArray(arofcomplexM &values);
void ZeroComplexArray2D(ararofcomplexM &table);

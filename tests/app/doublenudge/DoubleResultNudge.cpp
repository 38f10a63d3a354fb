// Preloaded into a test, this library stands in for the C library's elementary double and float
// functions that the engines could call and that are not exact or single-variant: those that pick
// their code by the processor's features (FMA and AVX2, or not) when a program starts, such as
// exp, log, pow, sin, cos, sincos, tan, atan, atan2, asin, acos, expm1 and log1p, those that call
// them inside the library, such as log10, tanh, atanh, asinh, acosh, sinh, cosh, erf, erfc and
// exp10, and the complex cexp, clog and cpow. For about half of the arguments it returns the next
// value above the C library's result, as the other variant might; figures that do not move under
// it depend on no such function.
#include <bit>
#include <cmath>
#include <cstdint>
#include <dlfcn.h>

extern "C" {
// Looked up by the test, so that it knows the library is in place.
int QeltDoubleNudgeLoaded = 1;
}

namespace
{

// Half of the arguments, by a mix of their bits.
bool nudged(double x)
{
    return ((std::bit_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull) >> 63) != 0;
}

// The next value above a finite non-zero y; zeros, infinities and NaN as they are.
template <typename T> T nextUp(T y)
{
    return std::isfinite(y) && y != 0 ? std::nextafter(y, static_cast<T>(INFINITY)) : y;
}

template <typename F> F original(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

#define QELT_NUDGED_UNARY(type, name)                                                                        \
    extern "C" type name(type x)                                                                             \
    {                                                                                                        \
        static const auto f = original<type (*)(type)>(#name);                                               \
        const type y = f(x);                                                                                 \
        return nudged(x) ? nextUp(y) : y;                                                                    \
    }
#define QELT_NUDGED_BINARY(type, name)                                                                       \
    extern "C" type name(type x, type z)                                                                     \
    {                                                                                                        \
        static const auto f = original<type (*)(type, type)>(#name);                                         \
        const type y = f(x, z);                                                                              \
        return nudged(x + z) ? nextUp(y) : y;                                                                \
    }

QELT_NUDGED_UNARY(double, exp)
QELT_NUDGED_UNARY(double, exp2)
QELT_NUDGED_UNARY(double, exp10)
QELT_NUDGED_UNARY(double, expm1)
QELT_NUDGED_UNARY(double, log)
QELT_NUDGED_UNARY(double, log2)
QELT_NUDGED_UNARY(double, log10)
QELT_NUDGED_UNARY(double, log1p)
QELT_NUDGED_UNARY(double, sin)
QELT_NUDGED_UNARY(double, cos)
QELT_NUDGED_UNARY(double, tan)
QELT_NUDGED_UNARY(double, asin)
QELT_NUDGED_UNARY(double, acos)
QELT_NUDGED_UNARY(double, atan)
QELT_NUDGED_UNARY(double, sinh)
QELT_NUDGED_UNARY(double, cosh)
QELT_NUDGED_UNARY(double, tanh)
QELT_NUDGED_UNARY(double, asinh)
QELT_NUDGED_UNARY(double, acosh)
QELT_NUDGED_UNARY(double, atanh)
QELT_NUDGED_UNARY(double, erf)
QELT_NUDGED_UNARY(double, erfc)
QELT_NUDGED_UNARY(double, cbrt)
QELT_NUDGED_UNARY(double, tgamma)
QELT_NUDGED_UNARY(double, lgamma)
QELT_NUDGED_UNARY(float, expf)
QELT_NUDGED_UNARY(float, exp2f)
QELT_NUDGED_UNARY(float, exp10f)
QELT_NUDGED_UNARY(float, expm1f)
QELT_NUDGED_UNARY(float, logf)
QELT_NUDGED_UNARY(float, log2f)
QELT_NUDGED_UNARY(float, log10f)
QELT_NUDGED_UNARY(float, log1pf)
QELT_NUDGED_UNARY(float, sinf)
QELT_NUDGED_UNARY(float, cosf)
QELT_NUDGED_UNARY(float, tanf)
QELT_NUDGED_UNARY(float, asinf)
QELT_NUDGED_UNARY(float, acosf)
QELT_NUDGED_UNARY(float, atanf)
QELT_NUDGED_UNARY(float, sinhf)
QELT_NUDGED_UNARY(float, coshf)
QELT_NUDGED_UNARY(float, tanhf)
QELT_NUDGED_UNARY(float, asinhf)
QELT_NUDGED_UNARY(float, acoshf)
QELT_NUDGED_UNARY(float, atanhf)
QELT_NUDGED_UNARY(float, erff)
QELT_NUDGED_UNARY(float, erfcf)
QELT_NUDGED_UNARY(float, cbrtf)
QELT_NUDGED_BINARY(double, pow)
QELT_NUDGED_BINARY(double, atan2)
QELT_NUDGED_BINARY(float, powf)
QELT_NUDGED_BINARY(float, atan2f)

// The complex functions: the real part of the result nudged.
namespace
{
using Complex = __complex__ double;
Complex nudgedComplex(Complex y, double key)
{
    if (nudged(key))
        __real__ y = nextUp(__real__ y);
    return y;
}
} // namespace

extern "C" Complex cexp(Complex z)
{
    static const auto f = original<Complex (*)(Complex)>("cexp");
    return nudgedComplex(f(z), __real__ z + __imag__ z);
}
extern "C" Complex clog(Complex z)
{
    static const auto f = original<Complex (*)(Complex)>("clog");
    return nudgedComplex(f(z), __real__ z + __imag__ z);
}
extern "C" Complex cpow(Complex z, Complex w)
{
    static const auto f = original<Complex (*)(Complex, Complex)>("cpow");
    return nudgedComplex(f(z, w), __real__ z + __real__ w);
}

extern "C" void sincos(double x, double *s, double *c)
{
    static const auto f = original<void (*)(double, double *, double *)>("sincos");
    f(x, s, c);
    if (nudged(x)) {
        *s = nextUp(*s);
        *c = nextUp(*c);
    }
}

extern "C" void sincosf(float x, float *s, float *c)
{
    static const auto f = original<void (*)(float, float *, float *)>("sincosf");
    f(x, s, c);
    if (nudged(x)) {
        *s = nextUp(*s);
        *c = nextUp(*c);
    }
}

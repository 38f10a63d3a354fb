// Preloaded into a test, this library stands in for the C library's double (and float) functions
// that pick their code by the processor's features (FMA and AVX2, or not) when a program starts:
// exp, log, pow, sin, cos, sincos, tan, atan, atan2, asin, acos, log2, exp2, expm1, and log10,
// tanh, sinh and cosh, which call them inside the library. For about half of the arguments it
// returns the next value above the C library's result, as the other variant might; figures that
// do not move under it depend on no such function.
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
#define QELT_NUDGED_BINARY(name)                                                                             \
    extern "C" double name(double x, double z)                                                               \
    {                                                                                                        \
        static const auto f = original<double (*)(double, double)>(#name);                                   \
        const double y = f(x, z);                                                                            \
        return nudged(x + z) ? nextUp(y) : y;                                                                \
    }

QELT_NUDGED_UNARY(double, exp)
QELT_NUDGED_UNARY(double, exp2)
QELT_NUDGED_UNARY(double, expm1)
QELT_NUDGED_UNARY(double, log)
QELT_NUDGED_UNARY(double, log2)
QELT_NUDGED_UNARY(double, log10)
QELT_NUDGED_UNARY(double, sin)
QELT_NUDGED_UNARY(double, cos)
QELT_NUDGED_UNARY(double, tan)
QELT_NUDGED_UNARY(double, atan)
QELT_NUDGED_UNARY(double, asin)
QELT_NUDGED_UNARY(double, acos)
QELT_NUDGED_UNARY(double, tanh)
QELT_NUDGED_UNARY(double, sinh)
QELT_NUDGED_UNARY(double, cosh)
QELT_NUDGED_UNARY(float, expf)
QELT_NUDGED_UNARY(float, exp2f)
QELT_NUDGED_UNARY(float, logf)
QELT_NUDGED_UNARY(float, log2f)
QELT_NUDGED_UNARY(float, sinf)
QELT_NUDGED_UNARY(float, cosf)
QELT_NUDGED_BINARY(pow)
QELT_NUDGED_BINARY(atan2)

extern "C" void sincos(double x, double *s, double *c)
{
    static const auto f = original<void (*)(double, double *, double *)>("sincos");
    f(x, s, c);
    if (nudged(x)) {
        *s = nextUp(*s);
        *c = nextUp(*c);
    }
}

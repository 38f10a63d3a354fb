// Preloaded into a test, this library stands in for the C library's 80-bit functions that the
// x87's transcendental instructions compute (expl, logl, log10l, powl and their kin), whose last
// bit may differ between processor makers. For about half of the arguments it returns the next
// 80-bit real above the C library's result, as another maker's processor might; figures that
// do not move under it do not depend on those instructions.
#include <bit>
#include <cstdint>
#include <dlfcn.h>

extern "C" {
// Looked up by the test, so that it knows the library is in place.
int QeltX87NudgeLoaded = 1;
}

namespace
{

struct ExtendedBits {
    std::uint64_t significand;
    std::uint16_t signAndExponent;
    std::uint16_t padding[3];
};

// Half of the arguments, by a mix of their bits.
bool nudged(long double x)
{
    const ExtendedBits b = std::bit_cast<ExtendedBits>(x);
    const std::uint64_t h =
        (b.significand ^ (std::uint64_t(b.signAndExponent) << 48)) * 0x9E3779B97F4A7C15ull;
    return (h >> 63) != 0;
}

// The next 80-bit real above a normal y; zeros, subnormals, infinities and NaN as they are.
long double nextUp(long double y)
{
    ExtendedBits b = std::bit_cast<ExtendedBits>(y);
    const unsigned exponent = b.signAndExponent & 0x7fffu;
    if (exponent == 0 || exponent == 0x7fffu)
        return y;
    if ((b.signAndExponent & 0x8000u) == 0) {
        if (++b.significand == 0) { // 1.111... up to the next power of two
            b.significand = std::uint64_t{1} << 63;
            ++b.signAndExponent;
        }
    } else if (b.significand == std::uint64_t{1} << 63) { // -2^k up to -(2^k less its half-ulp)
        if (exponent == 1)
            return y;
        b.significand = ~std::uint64_t{0};
        --b.signAndExponent;
    } else {
        --b.significand;
    }
    return std::bit_cast<long double>(b);
}

template <typename F> F original(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

#define QELT_NUDGED_UNARY(name)                                                                              \
    extern "C" long double name(long double x)                                                               \
    {                                                                                                        \
        static const auto f = original<long double (*)(long double)>(#name);                                 \
        const long double y = f(x);                                                                          \
        return nudged(x) ? nextUp(y) : y;                                                                    \
    }
#define QELT_NUDGED_BINARY(name)                                                                             \
    extern "C" long double name(long double x, long double z)                                                \
    {                                                                                                        \
        static const auto f = original<long double (*)(long double, long double)>(#name);                    \
        const long double y = f(x, z);                                                                       \
        return nudged(x + z) ? nextUp(y) : y;                                                                \
    }

QELT_NUDGED_UNARY(expl)
QELT_NUDGED_UNARY(exp2l)
QELT_NUDGED_UNARY(exp10l)
QELT_NUDGED_UNARY(expm1l)
QELT_NUDGED_UNARY(logl)
QELT_NUDGED_UNARY(log10l)
QELT_NUDGED_UNARY(log2l)
QELT_NUDGED_UNARY(log1pl)
QELT_NUDGED_UNARY(atanl)
QELT_NUDGED_BINARY(powl)
QELT_NUDGED_BINARY(atan2l)

#pragma once
// The exponential and the sine and cosine kernels of the engine's vector loops; PortableExp shares
// the exponential (PortableSinCos reduces more carefully, keeping the bits the reduction cancels).
// Built only from IEEE additions, multiplications and conversions, and compiled without fused
// multiply-adds, so they give the same bits on every x86-64 processor and in vector and scalar
// code. No library calls and no branches, so that loops vectorise.
#include <bit>
#include <cstdint>

namespace portable_kernels
{

// exp(x) for x in [-700, 0] (for the engine's loops; PortableExp takes the whole range): Cody-Waite
// reduction by ln 2 and a degree-13 Taylor polynomial on |r| <= ln2/2 (relative error below
// 2e-16). In three stages (the reduction with the polynomial's first Horner steps; the middle
// steps; the last steps with the scaling), so that a loop can run each stage over many arguments
// before the next: the Horner chain is long, and split in loops the processor overlaps more
// arguments. expLast(expMiddle(expFirst(x))) is the exponential.
struct ExpStage {
    double p, r, kd;
};
[[gnu::always_inline]] inline ExpStage expReduce(double x)
{
    constexpr double invLn2 = 1.4426950408889634;
    constexpr double ln2Hi = 6.93147180369123816490e-01;
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
    const double kd = x * invLn2 + shifter;
    const double n = kd - shifter;
    const double r = (x - n * ln2Hi) - n * ln2Lo;
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    return {p, r, kd};
}
[[gnu::always_inline]] inline ExpStage expFirst(double x)
{
    return expReduce(x < -700.0 ? -700.0 : x);
}
[[gnu::always_inline]] inline ExpStage expMiddle(ExpStage e)
{
    double p = e.p;
    const double r = e.r;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    return {p, r, e.kd};
}
// e^r of a reduced argument, before the scaling by 2^n.
[[gnu::always_inline]] inline double expOfReduced(ExpStage e)
{
    double p = e.p;
    const double r = e.r;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    return p * r + 1.0;
}
[[gnu::always_inline]] inline double expLast(ExpStage e)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(e.kd);
    const double scale = std::bit_cast<double>((bits + 1023u) << 52);
    return expOfReduced(e) * scale;
}

// sin and cos of b for |b| <= 1e6 (larger values are clamped: the engine meets them only where the
// factor e^a has already underflowed; PortableSinCos takes them exactly). Cody-Waite reduction by
// pi/2 in three parts and the classic minimax kernels on [-pi/4, pi/4]. In stages like the
// exponential: the reduction, the kernels' first Horner steps, the rest.
struct SinCosStage {
    double r, kd, ts, tc;
};
[[gnu::always_inline]] inline SinCosStage sinCosReduce(double b)
{
    b = b > 1e6 ? 1e6 : (b < -1e6 ? -1e6 : b);
    constexpr double invPio2 = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00;
    constexpr double pio2_2 = 6.07710050630396597660e-11;
    constexpr double pio2_3 = 2.02226624879595063154e-21;
    constexpr double shifter = 6755399441055744.0;
    const double kd = b * invPio2 + shifter;
    const double n = kd - shifter;
    const double r = ((b - n * pio2_1) - n * pio2_2) - n * pio2_3;
    return {r, kd, 0.0, 0.0};
}
[[gnu::always_inline]] inline void sinCosKernelsFirst(SinCosStage &a)
{
    const double z = a.r * a.r;
    double ts = -2.50507602534068634195e-08 + z * 1.58969099521155010221e-10;
    ts = 2.75573137070700676789e-06 + z * ts;
    a.ts = -1.98412698298579493134e-04 + z * ts;
    double tc = 2.08757232129817482790e-09 + z * -1.13596475577881948265e-11;
    tc = -2.75573143513906633035e-07 + z * tc;
    a.tc = 2.48015872894767294178e-05 + z * tc;
}
[[gnu::always_inline]] inline void sinCosLast(const SinCosStage &a, double &s, double &c)
{
    const double r = a.r;
    const double z = r * r;
    const double sp = -1.66666666666666324348e-01 + z * (8.33333333332248946124e-03 + z * a.ts);
    const double sr = r + r * z * sp;
    const double cp = 4.16666666666666019037e-02 + z * (-1.38888888888741095749e-03 + z * a.tc);
    const double cr = 1.0 - 0.5 * z + z * z * cp;
    const std::uint64_t q = std::bit_cast<std::uint64_t>(a.kd);
    const std::uint64_t swap = 0 - (q & 1u);
    const std::uint64_t sinSign = (q & 2u) << 62;
    const std::uint64_t cosSign = ((q + 1u) & 2u) << 62;
    const std::uint64_t sb = std::bit_cast<std::uint64_t>(sr);
    const std::uint64_t cb = std::bit_cast<std::uint64_t>(cr);
    s = std::bit_cast<double>(((sb & ~swap) | (cb & swap)) ^ sinSign);
    c = std::bit_cast<double>(((cb & ~swap) | (sb & swap)) ^ cosSign);
}

} // namespace portable_kernels

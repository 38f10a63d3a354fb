#include "numerics/EM1dKernels.h"

#include "numerics/EM1dPool.h"
#include "numerics/PortableKernels.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The hot loops are built for AVX-512, AVX2 and the baseline; the loader picks one
// per machine. Without FMA contraction all give the same bits. Sanitizer builds use the baseline
// only: their run-time is not ready when the loader calls the clone resolver.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QELT_CLONES
#else
#define QELT_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

namespace
{

using namespace portable_kernels;

// Complex helpers on separate parts; a / b uses one reciprocal of |b|^2.
struct C {
    double re, im;
};
[[gnu::always_inline]] inline C cmul(C a, C b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
[[gnu::always_inline]] inline C cadd(C a, C b)
{
    return {a.re + b.re, a.im + b.im};
}
[[gnu::always_inline]] inline C csub(C a, C b)
{
    return {a.re - b.re, a.im - b.im};
}
[[gnu::always_inline]] inline C cscale(C a, double x)
{
    return {a.re * x, a.im * x};
}
[[gnu::always_inline]] inline C cdiv(C a, C b)
{
    const double d = 1.0 / (b.re * b.re + b.im * b.im);
    return {(a.re * b.re + a.im * b.im) * d, (a.im * b.re - a.re * b.im) * d};
}
[[gnu::always_inline]] inline C crecip(C b)
{
    const double d = 1.0 / (b.re * b.re + b.im * b.im);
    return {b.re * d, -b.im * d};
}

// Principal root of lambda^2 + i*kappa with kappa >= 0: both parts non-negative,
// formed without cancellation.
[[gnu::always_inline]] inline C vertical(double lambda2, double kappa)
{
    const double mod = std::sqrt(lambda2 * lambda2 + kappa * kappa);
    const double w = std::sqrt(0.5 * (mod + lambda2));
    return {w, kappa / (2.0 * w)}; // w > 0: lambda is never 0
}

} // namespace

namespace em1d
{

void RecursionBuffers::Resize(int layerCount, int count, bool withDerivatives)
{
    const int stride = (count + 7) / 8 * 8;
    count_ = count;
    const bool grow = layerCount > layers_ || stride != stride_;
    if (grow) {
        layers_ = layerCount > layers_ ? layerCount : layers_;
        stride_ = stride;
    }
    const std::size_t one = static_cast<std::size_t>(stride_);
    const std::size_t all = one * static_cast<std::size_t>(layers_);
    auto derivativeRows = {&teRhoRe, &teRhoIm, &teHRe,    &teHIm,    &tmRhoRe,  &tmRhoIm,
                           &tmHRe,   &tmHIm,   &chainYRe, &chainYIm, &chainZRe, &chainZIm};
    if (grow) {
        for (auto *v : {&yRe, &yIm, &zRe, &zIm})
            v->assign(one, 0.0);
        for (auto *v : derivativeRows)
            v->resize(all); // unset: zeroed below once a pass with derivatives needs them
        derivativesZeroed_ = false;
    }
    if (withDerivatives && !derivativesZeroed_) {
        for (auto *v : derivativeRows)
            std::fill(v->begin(), v->end(), 0.0);
        derivativesZeroed_ = true;
    }
}

complex VerticalWavenumber(double lambda, double omega, double resistivity)
{
    const C u = vertical(lambda * lambda, omega * mu0 / resistivity);
    return {u.re, u.im};
}

namespace
{

// Wavenumbers per chunk of a layer step (the scratch of one chunk stays in the first-level cache).
constexpr int Chunk = 128;

// The recursion with the TM and derivative choices fixed at compile time, so that
// every wavenumber loop is free of branches and vectorises.
template <bool tm, bool deriv, bool perOmega = false>
[[gnu::always_inline]] inline void recursion(const RecursionInput &in, const double *lambda, int begin,
                                             int end, RecursionBuffers &out)
{
    const int n = in.LayerCount;
    const std::size_t stride = static_cast<std::size_t>(out.Stride());
    const double wmu = in.Omega * mu0;
    // With a frequency per wavenumber (perOmega), omega mu0 and each layer's kappa and g are formed per
    // wavenumber, by the same operations as from one frequency.
    const double *__restrict omegaAt = in.OmegaPerWavenumber;
    auto kappaOf = [&](double kappa, double rho, int k) {
        if constexpr (perOmega)
            return omegaAt[k] * mu0 / rho;
        else
            return kappa;
    };
    auto gOf = [&](double g, double rho, int k) {
        if constexpr (perOmega)
            return -0.5 * (omegaAt[k] * mu0) / (rho * rho);
        else
            return g;
    };

    double *__restrict yRe = out.yRe.data();
    double *__restrict yIm = out.yIm.data();
    double *__restrict zRe = out.zRe.data();
    double *__restrict zIm = out.zIm.data();

    // Wavenumbers [begin, limit(j)) see layer j; the rest lie below the attenuation cut there.
    auto limit = [&](int j) {
        if (!in.CutIndex)
            return end;
        const int c = in.CutIndex[j];
        return c < begin ? begin : (c > end ? end : c);
    };
    // Derivatives of a layer below the cut are zero (and so is its chain factor).
    auto clearCut = [&](std::size_t off, int from, bool chain) {
        if constexpr (deriv) {
            for (auto *v : {&out.teRhoRe, &out.teRhoIm, &out.teHRe, &out.teHIm})
                std::fill(v->data() + off + from, v->data() + off + end, 0.0);
            if (chain)
                for (auto *v : {&out.chainYRe, &out.chainYIm})
                    std::fill(v->data() + off + from, v->data() + off + end, 0.0);
            if constexpr (tm) {
                for (auto *v : {&out.tmRhoRe, &out.tmRhoIm, &out.tmHRe, &out.tmHIm})
                    std::fill(v->data() + off + from, v->data() + off + end, 0.0);
                if (chain)
                    for (auto *v : {&out.chainZRe, &out.chainZIm})
                        std::fill(v->data() + off + from, v->data() + off + end, 0.0);
            }
        }
    };

    // Half-space: Y = u, Z = u*rho.
    {
        const double rho = in.Resistivity[n - 1];
        const double kappa = wmu / rho;
        const double g = -0.5 * wmu / (rho * rho); // du/drho = i*g/u
        const std::size_t off = static_cast<std::size_t>(n - 1) * stride;
        double *__restrict aYRe = out.teRhoRe.data() + off;
        double *__restrict aYIm = out.teRhoIm.data() + off;
        double *__restrict aZRe = out.tmRhoRe.data() + off;
        double *__restrict aZIm = out.tmRhoIm.data() + off;
        double *__restrict bYRe = out.teHRe.data() + off;
        double *__restrict bYIm = out.teHIm.data() + off;
        double *__restrict bZRe = out.tmHRe.data() + off;
        double *__restrict bZIm = out.tmHIm.data() + off;
        const int stop = limit(n - 1);
        clearCut(off, stop, false);
#pragma GCC ivdep
        for (int k = begin; k < stop; ++k) {
            const double l = lambda[k];
            const C u = vertical(l * l, kappaOf(kappa, rho, k));
            yRe[k] = u.re;
            yIm[k] = u.im;
            if constexpr (tm) {
                zRe[k] = u.re * rho;
                zIm[k] = u.im * rho;
            }
            if constexpr (deriv) {
                const double m2 = 1.0 / (u.re * u.re + u.im * u.im);
                const double gk = gOf(g, rho, k);
                const C du = {gk * u.im * m2, gk * u.re * m2};
                aYRe[k] = du.re;
                aYIm[k] = du.im;
                bYRe[k] = 0.0;
                bYIm[k] = 0.0;
                if constexpr (tm) {
                    aZRe[k] = u.re + rho * du.re;
                    aZIm[k] = u.im + rho * du.im;
                    bZRe[k] = 0.0;
                    bZIm[k] = 0.0;
                }
            }
        }
    }

    // A pass over a block of one chunk also forms, in each layer's step, the vertical wavenumbers
    // u of the layer above it, in the exponential's first loop, whose own work leaves the
    // square-root unit idle; the next step starts from them. uBuf[cur] holds this layer's u when
    // haveU.
    const bool pipelined = end - begin <= Chunk;
    alignas(64) double uBuf[2][2][Chunk];
    int cur = 0;
    bool haveU = false;

    // Layers from the one above the half-space up to the top.
    for (int j = n - 2; j >= 0; --j) {
        const double rho = in.Resistivity[j];
        const double h = in.Thickness[j];
        const double kappa = wmu / rho;
        const bool uReady = haveU;
        haveU = false;
        const double g = -0.5 * wmu / (rho * rho);
        const double invRho = 1.0 / rho;
        const std::size_t off = static_cast<std::size_t>(j) * stride;
        double *__restrict aYRe = out.teRhoRe.data() + off;
        double *__restrict aYIm = out.teRhoIm.data() + off;
        double *__restrict bYRe = out.teHRe.data() + off;
        double *__restrict bYIm = out.teHIm.data() + off;
        double *__restrict cYRe = out.chainYRe.data() + off;
        double *__restrict cYIm = out.chainYIm.data() + off;
        double *__restrict aZRe = out.tmRhoRe.data() + off;
        double *__restrict aZIm = out.tmRhoIm.data() + off;
        double *__restrict bZRe = out.tmHRe.data() + off;
        double *__restrict bZIm = out.tmHIm.data() + off;
        double *__restrict cZRe = out.chainZRe.data() + off;
        double *__restrict cZIm = out.chainZIm.data() + off;

        // Wavenumbers whose deepest layer is this one start here, as on a half-space of it.
        const int stop = limit(j);
        for (int k = limit(j + 1); k < stop; ++k) {
            const double l = lambda[k];
            const C u = vertical(l * l, kappaOf(kappa, rho, k));
            yRe[k] = u.re;
            yIm[k] = u.im;
            if constexpr (tm) {
                zRe[k] = u.re * rho;
                zIm[k] = u.im * rho;
            }
        }
        clearCut(off, stop, true);

        if (h == 0.0) {
            // t = 0: nothing changes; only the thickness derivative is non-zero.
            if (!deriv)
                continue;
#pragma GCC ivdep
            for (int k = begin; k < stop; ++k) {
                const double l = lambda[k];
                const C u = vertical(l * l, kappaOf(kappa, rho, k));
                const C u2 = cmul(u, u);
                const C y = {yRe[k], yIm[k]};
                const C b = csub(u2, cmul(y, y));
                aYRe[k] = 0.0;
                aYIm[k] = 0.0;
                bYRe[k] = b.re;
                bYIm[k] = b.im;
                cYRe[k] = 1.0;
                cYIm[k] = 0.0;
                if constexpr (tm) {
                    const C z = {zRe[k], zIm[k]};
                    const C bz = csub(cscale(u2, rho), cscale(cmul(z, z), invRho));
                    aZRe[k] = 0.0;
                    aZIm[k] = 0.0;
                    bZRe[k] = bz.re;
                    bZIm[k] = bz.im;
                    cZRe[k] = 1.0;
                    cZIm[k] = 0.0;
                }
            }
            continue;
        }

        // The step in chunks of wavenumbers and in phases, each a loop of its own over the chunk:
        // u, then e^(-2uh), then what depends on Y. Each phase's chain of latencies (two square roots
        // and a division; a degree-13 polynomial and the sine and cosine) is short enough for the
        // processor to overlap many wavenumbers, where one loop over the whole step would wait on
        // each wavenumber's chain. The same operations in the same order: the same bits.
        for (int c0 = begin; c0 < stop; c0 += Chunk) {
            const int c1 = stop - c0 < Chunk ? stop : c0 + Chunk;
            const int m = c1 - c0;
            const double *__restrict lc = lambda + c0;
            double *__restrict uRe = uBuf[cur][0];
            double *__restrict uIm = uBuf[cur][1];
            // u of the layer above (j - 1), when that layer has a thickness (a zero-thickness layer
            // forms its own).
            const bool next = pipelined && j >= 1 && in.Thickness[j - 1] != 0.0;
            const double kappaNext = next ? wmu / in.Resistivity[j - 1] : 0.0;
            double *__restrict nRe = uBuf[cur ^ 1][0];
            double *__restrict nIm = uBuf[cur ^ 1][1];
            alignas(64) double eRe[Chunk], eIm[Chunk]; // E of the chunk
            if (!(pipelined && uReady)) {
#pragma GCC ivdep
                for (int i = 0; i < m; ++i) {
                    const C u = vertical(lc[i] * lc[i], kappaOf(kappa, rho, c0 + i));
                    uRe[i] = u.re;
                    uIm[i] = u.im;
                }
            }
            {
                // E = exp(-2uh) = e^a (cos b - i sin b), the exponential and the sine and cosine in
                // stages: the reductions and first Horner steps, the middle steps, then the rest.
                alignas(64) double pA[Chunk], rA[Chunk], kA[Chunk], rB[Chunk], kB[Chunk], sB[Chunk],
                    cB[Chunk];
#pragma GCC ivdep
                for (int i = 0; i < m; ++i) {
                    const ExpStage a = expFirst(-2.0 * uRe[i] * h);
                    const SinCosStage b = sinCosReduce(2.0 * uIm[i] * h);
                    pA[i] = a.p;
                    rA[i] = a.r;
                    kA[i] = a.kd;
                    rB[i] = b.r;
                    kB[i] = b.kd;
                    if (next) {
                        const C un =
                            vertical(lc[i] * lc[i], kappaOf(kappaNext, in.Resistivity[j - 1], c0 + i));
                        nRe[i] = un.re;
                        nIm[i] = un.im;
                    }
                }
#pragma GCC ivdep
                for (int i = 0; i < m; ++i) {
                    pA[i] = expMiddle({pA[i], rA[i], kA[i]}).p;
                    SinCosStage b = {rB[i], kB[i], 0.0, 0.0};
                    sinCosKernelsFirst(b);
                    sB[i] = b.ts;
                    cB[i] = b.tc;
                }
#pragma GCC ivdep
                for (int i = 0; i < m; ++i) {
                    double sb, cb;
                    sinCosLast({rB[i], kB[i], sB[i], cB[i]}, sb, cb);
                    const double ea = expLast({pA[i], rA[i], kA[i]});
                    eRe[i] = ea * cb;
                    eIm[i] = -ea * sb;
                }
            }
            double *__restrict yr = yRe + c0;
            double *__restrict yi = yIm + c0;
            double *__restrict zr = zRe + c0;
            double *__restrict zi = zIm + c0;
            if constexpr (!deriv) {
#pragma GCC ivdep
                for (int i = 0; i < m; ++i) {
                    const C u = {uRe[i], uIm[i]};
                    const C e = {eRe[i], eIm[i]};
                    // t = tanh(uh) = (1 - E) / (1 + E).
                    const C onePlus = {1.0 + e.re, e.im};
                    const C oneMinus = {1.0 - e.re, -e.im};
                    // Y := (Y + u t) / (1 + Y t / u) = u (Y(1+E) + u(1-E)) / (u(1+E) + Y(1-E))
                    const C y = {yr[i], yi[i]};
                    const C uOneMinus = cmul(u, oneMinus);
                    const C num = cmul(u, cadd(cmul(y, onePlus), uOneMinus));
                    const C den = cadd(cmul(u, onePlus), cmul(y, oneMinus));
                    const C yn = cdiv(num, den);
                    yr[i] = yn.re;
                    yi[i] = yn.im;
                    if constexpr (tm) {
                        // Z := (Z + rho u t) / (1 + Z t / (rho u))
                        const C z = {zr[i], zi[i]};
                        const C ru = cscale(u, rho);
                        const C zn = cdiv(cmul(ru, cadd(cmul(z, onePlus), cmul(ru, oneMinus))),
                                          cadd(cmul(ru, onePlus), cmul(z, oneMinus)));
                        zr[i] = zn.re;
                        zi[i] = zn.im;
                    }
                }
                continue;
            }

            // What does not depend on Y: t = tanh(uh), 1 - t^2, t / u, 1 / u and du/drho.
            alignas(64) double tRe[Chunk], tIm[Chunk], s2Re[Chunk], s2Im[Chunk], tuRe[Chunk], tuIm[Chunk],
                iuRe[Chunk], iuIm[Chunk], duRe[Chunk], duIm[Chunk];
#pragma GCC ivdep
            for (int i = 0; i < m; ++i) {
                const C u = {uRe[i], uIm[i]};
                const C e = {eRe[i], eIm[i]};
                const C onePlus = {1.0 + e.re, e.im};
                const C inv = crecip(onePlus);
                const C t = cmul({1.0 - e.re, -e.im}, inv);
                const C s2 = cscale(cmul(e, cmul(inv, inv)), 4.0); // 1 - t^2 without cancellation
                const C invU = crecip(u);
                const C tu = cmul(t, invU);
                const double m2 = 1.0 / (u.re * u.re + u.im * u.im);
                tRe[i] = t.re;
                tIm[i] = t.im;
                s2Re[i] = s2.re;
                s2Im[i] = s2.im;
                tuRe[i] = tu.re;
                tuIm[i] = tu.im;
                iuRe[i] = invU.re;
                iuIm[i] = invU.im;
                const double gi = gOf(g, rho, c0 + i);
                duRe[i] = gi * u.im * m2;
                duIm[i] = gi * u.re * m2;
            }

            double *__restrict ayr = aYRe + c0;
            double *__restrict ayi = aYIm + c0;
            double *__restrict byr = bYRe + c0;
            double *__restrict byi = bYIm + c0;
            double *__restrict cyr = cYRe + c0;
            double *__restrict cyi = cYIm + c0;
            double *__restrict azr = aZRe + c0;
            double *__restrict azi = aZIm + c0;
            double *__restrict bzr = bZRe + c0;
            double *__restrict bzi = bZIm + c0;
            double *__restrict czr = cZRe + c0;
            double *__restrict czi = cZIm + c0;
#pragma GCC ivdep
            for (int i = 0; i < m; ++i) {
                const C u = {uRe[i], uIm[i]};
                const C t = {tRe[i], tIm[i]};
                const C s2 = {s2Re[i], s2Im[i]};
                const C tu = {tuRe[i], tuIm[i]};
                const C invU = {iuRe[i], iuIm[i]};
                const C du = {duRe[i], duIm[i]};
                const C s2h = cscale(s2, h);

                // TE step
                const C y = {yr[i], yi[i]};
                const C q = cadd(y, cmul(u, t));
                const C invM = crecip(cadd({1.0, 0.0}, cmul(y, tu)));
                const C yn = cmul(q, invM);
                const C chain = cmul(invM, csub({1.0, 0.0}, cmul(yn, tu)));
                const C dh = cmul(cmul(s2, invM), csub(cmul(u, u), cmul(yn, y)));
                // dY/drho = du/m [ (t + u s2 h) - Yn Y' (s2 h / u - t / u^2) ]
                const C inner =
                    csub(cadd(t, cmul(u, s2h)), cmul(cmul(yn, y), csub(cmul(s2h, invU), cmul(tu, invU))));
                const C dr = cmul(cmul(du, invM), inner);
                yr[i] = yn.re;
                yi[i] = yn.im;
                ayr[i] = dr.re;
                ayi[i] = dr.im;
                byr[i] = dh.re;
                byi[i] = dh.im;
                cyr[i] = chain.re;
                cyi[i] = chain.im;

                if constexpr (tm) {
                    const C z = {zr[i], zi[i]};
                    const C ru = cscale(u, rho);
                    const C bq = cadd(z, cmul(ru, t));
                    const C ztr = cscale(cmul(z, tu), invRho); // Z' t / (rho u)
                    const C invA = crecip(cadd({1.0, 0.0}, ztr));
                    const C zn = cmul(bq, invA);
                    const C chainZ = cmul(invA, csub({1.0, 0.0}, cscale(cmul(zn, tu), invRho)));
                    const C dhz =
                        cmul(cmul(s2, invA), csub(cscale(cmul(u, u), rho), cscale(cmul(zn, z), invRho)));
                    // dB = u t + rho t du + rho u s2 h du
                    const C dB = cadd(cmul(u, t), cscale(cadd(cmul(t, du), cmul(cmul(u, s2h), du)), rho));
                    // dA = Z' (s2 h du / (rho u) - t / (rho^2 u) - t du / (rho u^2))
                    const C duOverU = cmul(du, invU);
                    const C dA =
                        cmul(z, cscale(csub(csub(cmul(s2h, duOverU), cscale(tu, invRho)), cmul(tu, duOverU)),
                                       invRho));
                    const C drz = cmul(csub(dB, cmul(zn, dA)), invA);
                    zr[i] = zn.re;
                    zi[i] = zn.im;
                    azr[i] = drz.re;
                    azi[i] = drz.im;
                    bzr[i] = dhz.re;
                    bzi[i] = dhz.im;
                    czr[i] = chainZ.re;
                    czi[i] = chainZ.im;
                }
            }
        }
        if (pipelined && j >= 1 && in.Thickness[j - 1] != 0.0) {
            // The wavenumbers the layer above sees beyond this layer's cut.
            const double kappaNext = wmu / in.Resistivity[j - 1];
            double *__restrict nRe = uBuf[cur ^ 1][0];
            double *__restrict nIm = uBuf[cur ^ 1][1];
            const int from = stop - begin, to = limit(j - 1) - begin;
            const double *__restrict lb = lambda + begin;
#pragma GCC ivdep
            for (int i = from; i < to; ++i) {
                const C un = vertical(lb[i] * lb[i], kappaOf(kappaNext, in.Resistivity[j - 1], begin + i));
                nRe[i] = un.re;
                nIm[i] = un.im;
            }
            haveU = true;
            cur ^= 1;
        }
    }

    if (!deriv)
        return;

    // Chain the local partials from the top down: layer j's derivative of Y0 is
    // its own partial times the chain factors of every layer above it.
    // The running products are kept in the slots of the half-space's chain.
    double *__restrict pYRe = out.chainYRe.data() + static_cast<std::size_t>(n - 1) * stride;
    double *__restrict pYIm = out.chainYIm.data() + static_cast<std::size_t>(n - 1) * stride;
    double *__restrict pZRe = out.chainZRe.data() + static_cast<std::size_t>(n - 1) * stride;
    double *__restrict pZIm = out.chainZIm.data() + static_cast<std::size_t>(n - 1) * stride;
#pragma GCC ivdep
    for (int k = begin; k < end; ++k) {
        pYRe[k] = 1.0;
        pYIm[k] = 0.0;
        pZRe[k] = 1.0;
        pZIm[k] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        const std::size_t off = static_cast<std::size_t>(j) * stride;
        double *__restrict aYRe = out.teRhoRe.data() + off;
        double *__restrict aYIm = out.teRhoIm.data() + off;
        double *__restrict bYRe = out.teHRe.data() + off;
        double *__restrict bYIm = out.teHIm.data() + off;
        const double *__restrict cYRe = out.chainYRe.data() + off;
        const double *__restrict cYIm = out.chainYIm.data() + off;
        const bool last = j == n - 1;
        const int stop = limit(j);
#pragma GCC ivdep
        for (int k = begin; k < stop; ++k) {
            const C p = {pYRe[k], pYIm[k]};
            const C a = cmul({aYRe[k], aYIm[k]}, p);
            const C b = cmul({bYRe[k], bYIm[k]}, p);
            aYRe[k] = a.re;
            aYIm[k] = a.im;
            bYRe[k] = b.re;
            bYIm[k] = b.im;
            if (!last) {
                const C np = cmul(p, {cYRe[k], cYIm[k]});
                pYRe[k] = np.re;
                pYIm[k] = np.im;
            }
        }
        if (!tm)
            continue;
        double *__restrict aZRe = out.tmRhoRe.data() + off;
        double *__restrict aZIm = out.tmRhoIm.data() + off;
        double *__restrict bZRe = out.tmHRe.data() + off;
        double *__restrict bZIm = out.tmHIm.data() + off;
        const double *__restrict cZRe = out.chainZRe.data() + off;
        const double *__restrict cZIm = out.chainZIm.data() + off;
#pragma GCC ivdep
        for (int k = begin; k < stop; ++k) {
            const C p = {pZRe[k], pZIm[k]};
            const C a = cmul({aZRe[k], aZIm[k]}, p);
            const C b = cmul({bZRe[k], bZIm[k]}, p);
            aZRe[k] = a.re;
            aZIm[k] = a.im;
            bZRe[k] = b.re;
            bZIm[k] = b.im;
            if (!last) {
                const C np = cmul(p, {cZRe[k], cZIm[k]});
                pZRe[k] = np.re;
                pZIm[k] = np.im;
            }
        }
    }
}

} // namespace

QELT_CLONES void LayerRecursionBlock(const RecursionInput &in, const double *lambda, int begin, int end,
                                     RecursionBuffers &out)
{
    if (in.OmegaPerWavenumber) {
        if (in.NeedsTM)
            throw RangeError("layer recursion: a frequency per wavenumber takes no TM kernels");
        if (in.WithDerivatives)
            recursion<false, true, true>(in, lambda, begin, end, out);
        else
            recursion<false, false, true>(in, lambda, begin, end, out);
        return;
    }
    if (in.NeedsTM) {
        if (in.WithDerivatives)
            recursion<true, true>(in, lambda, begin, end, out);
        else
            recursion<true, false>(in, lambda, begin, end, out);
    } else {
        if (in.WithDerivatives)
            recursion<false, true>(in, lambda, begin, end, out);
        else
            recursion<false, false>(in, lambda, begin, end, out);
    }
}

LayerRecursionResult LayerRecursion(bool withDerivatives, const arofdoubleM &resistivities,
                                    const arofdoubleM &thicknesses, bool needsTM, double omega, double lambda)
{
    const int n = static_cast<int>(resistivities.size());
    if (n < 1 || thicknesses.size() + 1 < resistivities.size())
        throw RangeError("layer recursion: a model needs one resistivity per layer and one thickness per "
                         "layer above the half-space");
    RecursionBuffers buf;
    buf.Resize(n, 1, withDerivatives);
    RecursionInput in;
    in.LayerCount = n;
    in.Resistivity = resistivities.data();
    in.Thickness = thicknesses.data();
    in.Omega = omega;
    in.NeedsTM = needsTM;
    in.WithDerivatives = withDerivatives;
    LayerRecursionBlock(in, &lambda, 0, 1, buf);
    LayerRecursionResult res;
    res.Y0 = buf.TopAdmittance(0);
    res.Z0 = needsTM ? buf.TopImpedance(0) : complex{};
    if (withDerivatives) {
        res.TEByResistivity.resize(n);
        res.TEByThickness.resize(n);
        res.TMByResistivity.resize(n);
        res.TMByThickness.resize(n);
        for (int j = 0; j < n; ++j) {
            res.TEByResistivity[j] = buf.TEByResistivity(j, 0);
            res.TEByThickness[j] = j < n - 1 ? buf.TEByThickness(j, 0) : complex{};
            if (needsTM) {
                res.TMByResistivity[j] = buf.TMByResistivity(j, 0);
                res.TMByThickness[j] = j < n - 1 ? buf.TMByThickness(j, 0) : complex{};
            }
        }
    }
    return res;
}

// ---------------------------------------------------------------------------
// Pool life cycle and workspace

KernelWorkspace &Workspace(Engine &engine)
{
    if (!engine.Pool)
        engine.Pool = std::make_shared<WorkerPool>();
    if (!engine.Pool->KernelState)
        engine.Pool->KernelState = std::make_shared<KernelWorkspace>();
    return *static_cast<KernelWorkspace *>(engine.Pool->KernelState.get());
}

void WeightSetTablesFor(const Engine &engine, KernelWorkspace &ws)
{
    if (ws.WeightSetTablesEngine == engine.Id)
        return;
    ws.WeightSetTablesEngine = engine.Id;
    const arofdoubleM &omega = engine.TimeFrequencies;
    const std::vector<timepulserecord> &sets = engine.TimePulseList;
    auto check = [&](auto &tables, std::size_t perSet) {
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const std::size_t set = t / perSet;
            if (!tables[t].Known())
                continue;
            if (set >= sets.size())
                tables[t] = {};
            else
                tables[t].Of(omega, perSet == 1 ? sets[set].Weights : sets[set].GroupWeights[t % perSet]);
        }
    };
    check(ws.RelaxationSups, 1);
    check(ws.GroupRelaxationSups, 2);
    check(ws.RelaxationSupsBelow, 1);
    check(ws.GroupRelaxationSupsBelow, 2);
    // The loop filters may be others too.
    ++ws.AboveTopContext;
    ws.LowEndRowSums.clear();
    ws.TrimWeightShares.clear();
}

void StartWorkerPool(Engine &engine)
{
    KernelWorkspace &ws = Workspace(engine);
    ws.PrimaryValid = false;
    engine.PrimaryField.clear();
    engine.PrimaryField2.clear();
    engine.Pool->Start(engine.Settings.PoolThreadCount);
}

void StopWorkerPool(Engine &engine)
{
    if (engine.Pool)
        engine.Pool->Stop();
}

// ---------------------------------------------------------------------------
// Wavenumber sums

namespace
{

// The pool hands out blocks of eight wavenumbers (one cache line of each output
// list), so that no two workers write into the same line.
constexpr int WavenumbersPerBlock = 8;

void recursionChunk(void *context, int begin, int end)
{
    auto *ws = static_cast<KernelWorkspace *>(context);
    const int n = ws->BatchEnd;
    const int first = ws->BatchBegin + begin * WavenumbersPerBlock;
    const int last = std::min(ws->BatchBegin + end * WavenumbersPerBlock, n);
    if (first < last)
        LayerRecursionBlock(ws->Batch, ws->BatchWavenumbers, first, last, ws->Recursion);
}

// Layers lying deeper than an attenuation of e^-700 (1e-304) below the surface at a
// wavenumber change its kernel, and the derivatives it yields, by less than that
// relative amount: the recursion leaves them out there. (A smaller bound would be
// safe for the kernels, but the pseudo-2D column scaling magnifies even such tiny
// sensitivities of layers the data barely see.) The attenuation down to the
// top of layer j is at least the sum of 2 h_i max(lambda, sqrt(kappa_i / 2)) over
// the layers above it (Re u >= both). A layer is cut from the first index after
// which every wavenumber lies below the cut, so the choice is the same for any
// split of the wavenumbers among workers.
constexpr double CutAttenuation = 700.0;

const int *attenuationCut(KernelWorkspace &ws, const arofdoubleM &lambda, const arofdoubleM &rho,
                          const arofdoubleM &h, double wmu, int n, int lo, int hi)
{
    const int nk = static_cast<int>(lambda.size());
    ws.CutIndex.assign(static_cast<std::size_t>(n), nk);
    // Per layer above the one being placed: 2 h_i and sqrt(kappa_i / 2).
    ws.CutAttenuation.resize(2 * static_cast<std::size_t>(n));
    double *twoH = ws.CutAttenuation.data();
    double *root = twoH + n;
    const double *l = lambda.data();
    // Only the wavenumbers [lo, hi) are evaluated: the cut is searched among them, from the top
    // down. The attenuation down to layer j is summed where the search reads it, layer by layer
    // from the top (the sum it had when kept per wavenumber, at a fraction of the cost).
    int cut = hi;
    for (int j = 1; j < n && cut > lo; ++j) {
        const double hj = h[static_cast<std::size_t>(j - 1)];
        const double s = std::sqrt(0.5 * wmu / rho[static_cast<std::size_t>(j - 1)]);
        if (!(hj >= 0.0) || !(s >= 0.0))
            break; // no bound for such a layer: nothing below it is cut
        twoH[j - 1] = 2.0 * hj;
        root[j - 1] = s;
        auto attenuation = [&](int k) {
            double a = 0.0;
            for (int i = 0; i < j; ++i)
                a += twoH[i] * (l[k] > root[i] ? l[k] : root[i]);
            return a;
        };
        while (cut > lo && attenuation(cut - 1) > CutAttenuation)
            --cut;
        ws.CutIndex[static_cast<std::size_t>(j)] = cut;
    }
    // A layer under a cut one is cut too (also after a layer without a bound).
    for (int j = 1; j < n; ++j)
        ws.CutIndex[static_cast<std::size_t>(j)] =
            std::min(ws.CutIndex[static_cast<std::size_t>(j)], ws.CutIndex[static_cast<std::size_t>(j - 1)]);
    return ws.CutIndex.data();
}

// Sizes a [7][width] table; returns false when it had to be rebuilt (all zero).
bool shapeSums(ararofcomplexM &sums, std::size_t width)
{
    bool same = sums.size() == 7;
    for (std::size_t r = 0; same && r < 7; ++r)
        same = sums[r].size() == width;
    if (same)
        return true;
    sums.assign(7, arofcomplexM(width, complex{}));
    return false;
}

// Rows 0..5 at the station's distances and row 6 at its receivers; where every receiver is
// loop-filtered, row 6 alone (rows 0..5 are then neither summed nor read).
void zeroEntries(ararofcomplexM &sums, const multireceiver &setup, std::size_t receivers)
{
    if (!setup.AllLoopFiltered)
        for (std::size_t r = 0; r < 6; ++r)
            for (const std::int32_t m : setup.UsedRadii)
                sums[r][static_cast<std::size_t>(m)] = complex{};
    for (std::size_t b = 0; b < receivers; ++b)
        sums[6][b] = complex{};
}

// The dot products accumulate in eight independent lanes (k mod 8), added in a
// fixed order at the end: the loops vectorise, and the result does not depend on
// the machine or the thread count.
constexpr int Lanes = 8;

inline double laneSum(const double (&acc)[Lanes])
{
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// The eight lanes as two vectors of four (lanes 0-3 and 4-7), the width every instruction set
// keeps in registers: element-wise operations (no contraction into fused multiply-adds) give each
// lane the bits of the scalar loop, on every instruction set.
using FourLanes = double __attribute__((vector_size(32)));

// (Vectors go by reference: passed by value they would depend on the instruction set's ABI.)
[[gnu::always_inline]] inline void load(FourLanes &v, const double *p)
{
    std::memcpy(&v, p, sizeof v);
}

// Eight values as lanes 0-3 and 4-7.
[[gnu::always_inline]] inline void loadEight(FourLanes &lo, FourLanes &hi, const double *p)
{
    load(lo, p);
    load(hi, p + 4);
}

// The eight lanes of the real parts (re0: lanes 0-3, re1: 4-7) and of the imaginary parts as arrays.
[[gnu::always_inline]] inline void unpackLanes(const FourLanes &re0, const FourLanes &re1,
                                               const FourLanes &im0, const FourLanes &im1,
                                               double (&re)[Lanes], double (&im)[Lanes])
{
    std::memcpy(re, &re0, sizeof re0);
    std::memcpy(re + 4, &re1, sizeof re1);
    std::memcpy(im, &im0, sizeof im0);
    std::memcpy(im + 4, &im1, sizeof im1);
}

// sum_k a_k w_k, in the lanes of laneSum: lane l takes the k = l mod 8 in order (the rest after the
// last whole group of eight from lane 0 on).
QELT_CLONES complex dotWeights(const double *__restrict aRe, const double *__restrict aIm,
                               const double *__restrict w, int n)
{
    const int full = n / Lanes * Lanes;
    FourLanes re0 = {}, re1 = {}, im0 = {}, im1 = {};
    for (int k = 0; k < full; k += Lanes) {
        FourLanes w0, w1, ar0, ar1, ai0, ai1;
        loadEight(w0, w1, w + k);
        loadEight(ar0, ar1, aRe + k);
        loadEight(ai0, ai1, aIm + k);
        re0 += ar0 * w0;
        re1 += ar1 * w1;
        im0 += ai0 * w0;
        im1 += ai1 * w1;
    }
    double re[Lanes], im[Lanes];
    unpackLanes(re0, re1, im0, im1, re, im);
    for (int l = 0, k = full; k < n; ++k, ++l) {
        re[l] += aRe[k] * w[k];
        im[l] += aIm[k] * w[k];
    }
    return {laneSum(re), laneSum(im)};
}

// sum_k b_k x_k for the R rows x (complex products), in the lanes of dotWeights: the rows share
// the loads of b, each row's lanes take the operations of a row alone.
template <int R>
[[gnu::always_inline]] inline void dotRows(const double *__restrict bRe, const double *__restrict bIm,
                                           const double *const *xRe, const double *const *xIm, int n,
                                           complex *out)
{
    const int full = n / Lanes * Lanes;
    FourLanes re0[R] = {}, re1[R] = {}, im0[R] = {}, im1[R] = {};
    for (int k = 0; k < full; k += Lanes) {
        FourLanes br0, br1, bi0, bi1;
        loadEight(br0, br1, bRe + k);
        loadEight(bi0, bi1, bIm + k);
        for (int r = 0; r < R; ++r) {
            FourLanes xr0, xr1, xi0, xi1;
            loadEight(xr0, xr1, xRe[r] + k);
            loadEight(xi0, xi1, xIm[r] + k);
            re0[r] += br0 * xr0 - bi0 * xi0;
            re1[r] += br1 * xr1 - bi1 * xi1;
            im0[r] += br0 * xi0 + bi0 * xr0;
            im1[r] += br1 * xi1 + bi1 * xr1;
        }
    }
    for (int r = 0; r < R; ++r) {
        double re[Lanes], im[Lanes];
        unpackLanes(re0[r], re1[r], im0[r], im1[r], re, im);
        for (int l = 0, k = full; k < n; ++k, ++l) {
            re[l] += bRe[k] * xRe[r][k] - bIm[k] * xIm[r][k];
            im[l] += bRe[k] * xIm[r][k] + bIm[k] * xRe[r][k];
        }
        out[r] = {laneSum(re), laneSum(im)};
    }
}

// out[j] = sum_k b_k d_jk (complex products) for every layer j of a per-layer list (rows of stride),
// two rows at a time.
QELT_CLONES void layerDots(const double *__restrict bRe, const double *__restrict bIm, const double *dRe,
                           const double *dIm, std::size_t stride, int layers, int n, complex *out)
{
    int j = 0;
    for (; j + 2 <= layers; j += 2) {
        const double *xRe[2] = {dRe + j * stride, dRe + (j + 1) * stride};
        const double *xIm[2] = {dIm + j * stride, dIm + (j + 1) * stride};
        dotRows<2>(bRe, bIm, xRe, xIm, n, out + j);
    }
    if (j < layers) {
        const double *xRe[1] = {dRe + j * stride};
        const double *xIm[1] = {dIm + j * stride};
        dotRows<1>(bRe, bIm, xRe, xIm, n, out + j);
    }
}

} // namespace

QELT_CLONES void AddScaledParts(complex *z, double f, const double *w, std::size_t n)
{
    static_assert(sizeof(complex) == 2 * sizeof(double), "a complex is its two parts, re first");
    const FourLanes fv = {f, f, f, f};
    std::size_t m = 0;
    for (; m + 2 <= n; m += 2) {
        FourLanes o, x;
        std::memcpy(&o, z + m, sizeof o);
        load(x, w + 2 * m);
        o += fv * x;
        std::memcpy(static_cast<void *>(z + m), &o, sizeof o);
    }
    for (; m < n; ++m) {
        z[m].re += f * w[2 * m];
        z[m].im += f * w[2 * m + 1];
    }
}

namespace
{

inline bool flag(const arofboolM &v, std::size_t i)
{
    return i < v.size() && v[i];
}

// Raised source or receiver: per wavenumber the direct part P = e^(-lambda (hs - hr)) / 2 and the
// height factor e^(-lambda (hs + hr)) of the reflected part, kept for the heights and grid they
// were formed for (they do not depend on the frequency or the model).
void heightFactors(KernelWorkspace &ws, const arofdoubleM &lambda, double hs, double hr)
{
    if (ws.HeightSource == hs && ws.HeightReceiver == hr && ws.HeightWavenumbers == lambda)
        return;
    const std::size_t nk = lambda.size();
    ws.HeightP.resize(nk);
    ws.HeightFactor.resize(nk);
    for (std::size_t k = 0; k < nk; ++k) {
        const double l = lambda[k];
        ws.HeightP[k] = 0.5 * PortableExp(-l * (hs - hr));
        const double a = -l * (hs + hr);
        ws.HeightFactor[k] = PortableExp(a < 0.0 ? -std::min(-a, 5000.0) : std::min(a, 5000.0));
    }
    ws.HeightSource = hs;
    ws.HeightReceiver = hr;
    ws.HeightWavenumbers = lambda;
}

// What the row coefficients of one frequency are formed from (SumKernels, step 4).
struct RowFactorInput {
    const double *Lambda, *YRe, *YIm, *ZRe, *ZIm;
    const double *P = nullptr, *HeightFactor = nullptr; // null: source and receiver on the ground
    double Wmu = 0.0;
    int Lo = 0, Hi = 0;
    std::size_t Stride = 0;
    bool Wire = false, Vmd = false, Hmd = false; // which rows 0..5 are summed
    bool TM = false, LoopRow = false;
    bool Derivatives = true; // false: the beta rows (read by the derivatives only) are not formed
};

// The row coefficients alpha and beta of the wavenumbers [Lo, Hi) ([row * Stride + k]): the
// reflected part S = r_TE / 2 x height factor and its derivative dS by Y0 first, then each row a
// loop of its own, so that every loop vectorises. scratch: 6 * Stride. Without deriv the beta rows
// and dS are left out; the alpha rows are the same.
template <bool raised, bool deriv>
[[gnu::always_inline]] inline void rowFactorsOf(const RowFactorInput &in, double *__restrict aRe,
                                                double *__restrict aIm, double *__restrict bRe,
                                                double *__restrict bIm, double *__restrict scratch)
{
    const std::size_t st = in.Stride;
    const int lo = in.Lo, hi = in.Hi;
    const double *__restrict lambda = in.Lambda;
    const double *__restrict yRe = in.YRe;
    const double *__restrict yIm = in.YIm;
    const double *__restrict pv = in.P;
    const double *__restrict hv = in.HeightFactor;
    double *__restrict svRe = scratch;
    double *__restrict svIm = scratch + st;
    double *__restrict dsRe = scratch + 2 * st;
    double *__restrict dsIm = scratch + 3 * st;
    double *__restrict iwRe = scratch + 4 * st;
    double *__restrict iwIm = scratch + 5 * st;
    auto put = [&](int row, int k, C alpha, C beta) {
        const std::size_t i = static_cast<std::size_t>(row) * st + static_cast<std::size_t>(k);
        aRe[i] = alpha.re;
        aIm[i] = alpha.im;
        if constexpr (deriv) {
            bRe[i] = beta.re;
            bIm[i] = beta.im;
        }
    };
    // At wavenumber k: S = r_TE hfac / 2, its derivative by Y0 (zero without deriv) and
    // 1 / (lambda + Y0).
    struct Surface {
        C sv, ds, iw;
    };
    auto surface = [&](int k) {
        const double l = lambda[k];
        const C y = {yRe[k], yIm[k]};
        const C w = {l + y.re, y.im};
        const C iw = crecip(w);
        const C r = cmul({l - y.re, -y.im}, iw);
        const double hfac = raised ? hv[k] : 1.0;
        Surface out{cscale(r, 0.5 * hfac), {0.0, 0.0}, iw};
        if constexpr (deriv)
            out.ds = cscale(cmul(iw, iw), -l * hfac);
        return out;
    };
    if (in.LoopRow && !in.Wire && !in.Vmd && !in.Hmd) {
        // Row 6 alone (every receiver loop-filtered): S and dS go straight into it.
#pragma GCC ivdep
        for (int k = lo; k < hi; ++k) {
            const Surface t = surface(k);
            put(6, k, cscale(t.sv, lambda[k]), cscale(t.ds, lambda[k]));
        }
        return;
    }
#pragma GCC ivdep
    for (int k = lo; k < hi; ++k) {
        const Surface t = surface(k);
        svRe[k] = t.sv.re;
        svIm[k] = t.sv.im;
        if constexpr (deriv) {
            dsRe[k] = t.ds.re;
            dsIm[k] = t.ds.im;
        }
        iwRe[k] = t.iw.re;
        iwIm[k] = t.iw.im;
    }
    // dS at k (zero, unread, without deriv).
    auto dsAt = [&](int k) -> C {
        if constexpr (deriv)
            return {dsRe[k], dsIm[k]};
        else
            return {0.0, 0.0};
    };
    if (in.Wire) {
#pragma GCC ivdep
        for (int k = lo; k < hi; ++k) {
            const double l = lambda[k];
            const C sv = {svRe[k], svIm[k]}, ds = dsAt(k);
            const C ps = {(raised ? pv[k] : 0.5) + sv.re, sv.im};
            put(2, k, cscale(ps, 1.0 / l), cscale(ds, 1.0 / l));
            put(3, k, ps, ds);
            put(4, k, sv, ds);
            put(5, k, cscale(sv, l), cscale(ds, l));
        }
        if (in.TM) {
            const double wmu = in.Wmu;
            const double *__restrict zRe = in.ZRe;
            const double *__restrict zIm = in.ZIm;
#pragma GCC ivdep
            for (int k = lo; k < hi; ++k) {
                const C z = {zRe[k], zIm[k]};
                const C iw = {iwRe[k], iwIm[k]};
                const C iw2 = cmul(iw, iw);
                put(0, k, z, {0.0, 0.0});
                // T = Z0 - i w mu0 / W; dT = dZ + i w mu0 dY / W^2
                put(1, k, {z.re + wmu * iw.im, z.im - wmu * iw.re}, cmul({0.0, wmu}, iw2));
            }
        }
    } else if (in.Vmd || in.Hmd) {
#pragma GCC ivdep
        for (int k = lo; k < hi; ++k) {
            const double l = lambda[k];
            const double l2 = l * l;
            const C sv = {svRe[k], svIm[k]}, ds = dsAt(k);
            const double l0 = in.Vmd ? l : -l;
            put(0, k, cscale(sv, l0), cscale(ds, l0));
            put(1, k, cscale(sv, -l2), cscale(ds, -l2));
            put(2, k, cscale(sv, l2), cscale(ds, l2));
        }
    }
    // Row 6 (loop-optimised filters): S*lambda, dS*lambda.
    if (in.LoopRow) {
#pragma GCC ivdep
        for (int k = lo; k < hi; ++k) {
            const double l = lambda[k];
            put(6, k, cscale({svRe[k], svIm[k]}, l), cscale(dsAt(k), l));
        }
    }
}

QELT_CLONES void rowFactors(const RowFactorInput &in, double *aRe, double *aIm, double *bRe, double *bIm,
                            double *scratch)
{
    if (in.Derivatives) {
        if (in.P)
            rowFactorsOf<true, true>(in, aRe, aIm, bRe, bIm, scratch);
        else
            rowFactorsOf<false, true>(in, aRe, aIm, bRe, bIm, scratch);
    } else {
        if (in.P)
            rowFactorsOf<true, false>(in, aRe, aIm, bRe, bIm, scratch);
        else
            rowFactorsOf<false, false>(in, aRe, aIm, bRe, bIm, scratch);
    }
}

} // namespace

void SumKernels(Engine &engine, bool withDerivatives, const multireceiver &setup,
                const arofdoubleM &layerValues, const arofdoubleM &thicknesses, double omega,
                ararofcomplexM &kernelSums, arararofcomplexM &resistivityKernelSums,
                arararofcomplexM &thicknessKernelSums)
{
    const int n = static_cast<int>(layerValues.size());
    const int nk = static_cast<int>(engine.Wavenumbers.size());
    if (n < 1)
        throw RangeError("kernel sums: the model has no layers");
    if (thicknesses.size() + 1 < layerValues.size())
        throw RangeError("kernel sums: fewer thicknesses than layers above the half-space");
    if (nk < 1)
        throw RangeError("kernel sums: no wavenumber grid");
    for (const std::int32_t m : setup.UsedRadii)
        if (m < 0 || static_cast<std::size_t>(m) >= engine.RadiusList.size() ||
            static_cast<std::size_t>(m) >= engine.J0Weights.size() ||
            static_cast<std::size_t>(m) >= engine.J1Weights.size())
            throw RangeError("kernel sums: a distance index outside the distance list");

    KernelWorkspace &ws = Workspace(engine);
    const std::size_t receivers = setup.Receivers.size();
    const std::size_t width = std::max(engine.RadiusList.size(), receivers);

    // 1. Shape and zero the outputs.
    if (shapeSums(kernelSums, width))
        zeroEntries(kernelSums, setup, receivers);
    if (withDerivatives) {
        for (arararofcomplexM *table : {&resistivityKernelSums, &thicknessKernelSums}) {
            if (table->size() != static_cast<std::size_t>(n))
                table->resize(static_cast<std::size_t>(n));
            for (ararofcomplexM &layer : *table)
                if (shapeSums(layer, width))
                    zeroEntries(layer, setup, receivers);
        }
    }
    const double wmu = omega * mu0;
    engine.DerivativeFactor = {0.0, -0.5 * wmu};

    // The wavenumbers evaluated at this frequency.
    const int lo = std::clamp(ws.WindowBegin, 0, nk);
    const int hi = std::clamp(ws.WindowEnd, lo, nk);
    ws.KernelEvaluations += static_cast<std::uint64_t>(hi - lo);

    // 2./3. The recursion for every wavenumber, on the pool when it has workers.
    ws.Recursion.Resize(n, nk, withDerivatives);
    ws.Batch.LayerCount = n;
    ws.Batch.Resistivity = layerValues.data();
    ws.Batch.Thickness = thicknesses.data();
    ws.Batch.Omega = omega;
    // The TM kernels feed rows 0 and 1 only, which a station whose receivers are all loop-filtered
    // does not sum (a coincident loop).
    ws.Batch.NeedsTM = setup.NeedsTM && !setup.AllLoopFiltered;
    ws.Batch.WithDerivatives = withDerivatives;
    ws.BatchWavenumbers = engine.Wavenumbers.data();
    ws.BatchBegin = lo;
    ws.BatchEnd = hi;
    ws.Batch.CutIndex = attenuationCut(ws, engine.Wavenumbers, layerValues, thicknesses, wmu, n, lo, hi);
    if (engine.Settings.PoolThreadCount >= 2 && engine.Pool->WorkerCount() > 0)
        engine.Pool->RunBatch((hi - lo + WavenumbersPerBlock - 1) / WavenumbersPerBlock, recursionChunk, &ws);
    else
        LayerRecursionBlock(ws.Batch, ws.BatchWavenumbers, lo, hi, ws.Recursion);

    const RecursionBuffers &rec = ws.Recursion;
    if (engine.TopAdmittance.size() != static_cast<std::size_t>(nk)) {
        engine.TopAdmittance.resize(static_cast<std::size_t>(nk));
        engine.TopImpedance.resize(static_cast<std::size_t>(nk));
    }
    for (int k = lo; k < hi; ++k) {
        engine.TopAdmittance[k] = {rec.yRe[k], rec.yIm[k]};
        if (ws.Batch.NeedsTM)
            engine.TopImpedance[k] = {rec.zRe[k], rec.zIm[k]};
    }

    // 4. Per-wavenumber factors: reflected part S, direct part P, T and dS.
    const std::size_t stride = static_cast<std::size_t>(nk);
    const std::size_t recStride = static_cast<std::size_t>(rec.Stride());
    ws.AlphaRe.resize(7 * stride);
    ws.AlphaIm.resize(7 * stride);
    ws.BetaRe.resize(7 * stride);
    ws.BetaIm.resize(7 * stride);
    ws.LayerSums.resize(2 * static_cast<std::size_t>(n));
    const double hs = setup.SourceHeight, hr = setup.ReceiverHeight;
    const bool raised = hs > 0.0 || hr > 0.0;
    // Row coefficient tables, filled per source type below.
    double *aRe = ws.AlphaRe.data();
    double *aIm = ws.AlphaIm.data();
    double *bRe = ws.BetaRe.data();
    double *bIm = ws.BetaIm.data();
    const int type = setup.SourceType;
    const bool wire = type == SourceHED || type == SourceWire || type == SourceLoop;
    bool tmRow[7] = {false, false, false, false, false, false, false};
    const bool sumRows = !setup.AllLoopFiltered; // rows 0..5 are summed at all
    {
        RowFactorInput in;
        in.Lambda = engine.Wavenumbers.data();
        in.YRe = rec.yRe.data();
        in.YIm = rec.yIm.data();
        in.ZRe = rec.zRe.data();
        in.ZIm = rec.zIm.data();
        in.Wmu = wmu;
        in.Lo = lo;
        in.Hi = hi;
        in.Stride = stride;
        in.Wire = sumRows && wire;
        in.Vmd = sumRows && type == SourceVMD;
        in.Hmd = sumRows && type == SourceHMD;
        in.TM = setup.NeedsTM;
        in.LoopRow = setup.AnyLoopFiltered;
        in.Derivatives = withDerivatives;
        if (raised) {
            heightFactors(ws, engine.Wavenumbers, hs, hr);
            in.P = ws.HeightP.data();
            in.HeightFactor = ws.HeightFactor.data();
        }
        ws.Scratch.resize(6 * stride);
        rowFactors(in, aRe, aIm, bRe, bIm, ws.Scratch.data());
    }
    if (wire && setup.NeedsTM) {
        tmRow[0] = true;
        tmRow[1] = true;
    }

    // Which rows an entry of UsedRadii takes, and with which Bessel order.
    struct RowUse {
        bool on;
        bool j1;
    };
    auto rowsFor = [&](std::size_t i, RowUse(&use)[6]) {
        const bool ex = flag(setup.WantEx, i), ey = flag(setup.WantEy, i);
        const bool hx = flag(setup.WantHx, i), hy = flag(setup.WantHy, i), hz = flag(setup.WantHz, i);
        const bool endR = flag(setup.EndRadius, i), seg = flag(setup.SegmentRadius, i);
        for (auto &u : use)
            u = {false, true};
        if (wire) {
            use[0] = {ex && endR, true};
            use[1] = {ey && endR, true};
            use[2] = {ex && seg, true};
            use[3] = {ex && seg, false};
            use[4] = {hx || hy, true};
            use[5] = {hy && seg, false};
        } else if (type == SourceVMD) {
            use[0] = {seg && (ex || ey), true};
            use[1] = {seg && (hx || hy), true};
            use[2] = {seg && hz, false};
        } else if (type == SourceHMD) {
            use[0] = {seg && (hx || hy), true};
            use[1] = {seg && (hx || hy), false};
            use[2] = {seg && hz, true};
        }
    };

    auto addDerivatives = [&](int row, std::size_t col, const double *w) {
        // beta_k * w_k once, then one complex dot product per layer.
        double *bwRe = ws.Scratch.data();
        double *bwIm = bwRe + stride;
        const double *rowBRe = bRe + row * stride;
        const double *rowBIm = bIm + row * stride;
        for (int k = lo; k < hi; ++k) {
            bwRe[k] = rowBRe[k] * w[k];
            bwIm[k] = rowBIm[k] * w[k];
        }
        complex *te = ws.LayerSums.data();
        complex *teH = te + n;
        layerDots(bwRe + lo, bwIm + lo, rec.teRhoRe.data() + lo, rec.teRhoIm.data() + lo, recStride, n,
                  hi - lo, te);
        layerDots(bwRe + lo, bwIm + lo, rec.teHRe.data() + lo, rec.teHIm.data() + lo, recStride, n - 1,
                  hi - lo, teH);
        for (int j = 0; j < n; ++j) {
            const std::size_t off = static_cast<std::size_t>(j) * recStride + static_cast<std::size_t>(lo);
            complex d = te[j];
            if (tmRow[row]) {
                const complex z =
                    dotWeights(rec.tmRhoRe.data() + off, rec.tmRhoIm.data() + off, w + lo, hi - lo);
                d.re += z.re;
                d.im += z.im;
            }
            complex &outR = resistivityKernelSums[j][row][col];
            outR.re += d.re;
            outR.im += d.im;
            if (j == n - 1)
                continue;
            complex e = teH[j];
            if (tmRow[row]) {
                const complex z = dotWeights(rec.tmHRe.data() + off, rec.tmHIm.data() + off, w + lo, hi - lo);
                e.re += z.re;
                e.im += z.im;
            }
            complex &outH = thicknessKernelSums[j][row][col];
            outH.re += e.re;
            outH.im += e.im;
        }
    };

    // Row 6: loop-optimised receivers.
    if (setup.AnyLoopFiltered) {
        for (std::size_t b = 0; b < receivers; ++b) {
            const ABCDMNOPrecords &rx = setup.Receivers[b];
            if (!rx.LoopFiltered)
                continue;
            if (rx.LoopFilterIndex < 0 ||
                static_cast<std::size_t>(rx.LoopFilterIndex) >= engine.LoopFilters.size())
                throw RangeError("kernel sums: a loop filter index outside the filter list");
            const arofdoubleM &f = engine.LoopFilters[rx.LoopFilterIndex].Weights;
            if (f.size() < stride)
                throw RangeError("kernel sums: a loop filter shorter than the wavenumber grid");
            const complex v =
                dotWeights(aRe + 6 * stride + lo, aIm + 6 * stride + lo, f.data() + lo, hi - lo);
            kernelSums[6][b].re += v.re;
            kernelSums[6][b].im += v.im;
            if (withDerivatives)
                addDerivatives(6, b, f.data());
        }
    }

    // Rows 0..5 per distance.
    if (!setup.AllLoopFiltered) {
        RowUse use[6];
        for (std::size_t i = 0; i < setup.UsedRadii.size(); ++i) {
            rowsFor(i, use);
            const std::size_t m = static_cast<std::size_t>(setup.UsedRadii[i]);
            for (int row = 0; row < 6; ++row) {
                if (!use[row].on)
                    continue;
                const arofdoubleM &wrow = use[row].j1 ? engine.J1Weights[m] : engine.J0Weights[m];
                if (wrow.size() < stride)
                    throw RangeError("kernel sums: a filter row shorter than the wavenumber grid");
                const complex v =
                    dotWeights(aRe + row * stride + lo, aIm + row * stride + lo, wrow.data() + lo, hi - lo);
                kernelSums[row][m].re += v.re;
                kernelSums[row][m].im += v.im;
                if (withDerivatives)
                    addDerivatives(row, m, wrow.data());
            }
        }
    }

    // 5. Free-space terms.
    if (setup.AnyLoopFiltered)
        for (std::size_t b = 0; b < receivers; ++b) {
            const ABCDMNOPrecords &rx = setup.Receivers[b];
            if (rx.LoopFiltered)
                kernelSums[6][b].re += engine.LoopFilters[rx.LoopFilterIndex].Sum;
        }
    if (!setup.AllLoopFiltered) {
        const double delta = hs - hr;
        for (std::size_t i = 0; i < setup.UsedRadii.size(); ++i) {
            const std::size_t m = static_cast<std::size_t>(setup.UsedRadii[i]);
            const double rho = engine.RadiusList[m];
            const double bigR = std::sqrt(delta * delta + rho * rho);
            const double r3 = bigR * bigR * bigR, r5 = r3 * bigR * bigR;
            const bool ex = flag(setup.WantEx, i), ey = flag(setup.WantEy, i);
            const bool hx = flag(setup.WantHx, i), hy = flag(setup.WantHy, i), hz = flag(setup.WantHz, i);
            const bool seg = flag(setup.SegmentRadius, i);
            if (wire) {
                if (hx || hy)
                    kernelSums[4][m].re += 0.5 * (bigR - delta) / (bigR * rho);
                if (hy && seg)
                    kernelSums[5][m].re += 0.5 * delta / r3;
            } else if (type == SourceVMD) {
                if (seg && (ex || ey))
                    kernelSums[0][m].re += 0.5 * rho / r3;
                if (seg && (hx || hy))
                    kernelSums[1][m].re += 1.5 * delta * rho / r5;
                if (seg && hz)
                    kernelSums[2][m].re += 0.5 * (2.0 * delta * delta - rho * rho) / r5;
            } else if (type == SourceHMD) {
                if (seg && (hx || hy)) {
                    kernelSums[0][m].re += 0.5 * rho / r3;
                    kernelSums[1][m].re += 0.5 * (2.0 * delta * delta - rho * rho) / r5;
                }
                if (seg && hz)
                    kernelSums[2][m].re += 1.5 * delta * rho / r5;
            }
        }
    }
}

} // namespace em1d

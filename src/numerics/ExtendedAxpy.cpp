#include "numerics/ExtendedAxpy.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace filterdesign
{

namespace
{

void addScalar(double *w, const double *hi, const double *lo, std::size_t n, long double c)
{
    for (std::size_t i = 0; i < n; ++i)
        AddScaledTermExtended(w[i], c, hi[i], lo[i]);
}

// Let X = w + c v exactly, with c = ch + cl and v = vh + vl. The x87 gives Z = RN64(w + RN64(c v))
// and stores RN53(Z); |Z - X| <= 2^-64 (|c v| + |Z|) < 2^-63.9 (|p| + |s|) with p = RN(ch vh) and
// s = RN(w + p) (where the check below passes, |Z| and |s| differ by a few units in the last
// place). Below, X is formed as s + t in double-double, with an error below 2^-100 (|p| + |s|).
// When s + t - d and s + t + d round to the same double for d = 2^-63 (|p| + |s|) + 2^-1010, every
// value between does, Z among them, so the x87 stores that double: rounding is monotonic, to
// infinity too. The 2^-1010 covers results below the normal range, which the engines'
// flush-to-zero turns into 0 (at most 2^-1022 for each of the few operations), and makes the
// interval wider than the whole subnormal range. Otherwise (ties, cancellation, zeros, subnormals;
// NaN, which an infinite w or an overflowing w + p gives in the exact sum) the term is left to the
// x87, after the vector pass: a load from a lane just written by a masked store would wait for it.
__attribute__((target("avx512f"))) void addAvx512(double *w, const double *hi, const double *lo, std::size_t n,
                                                   long double c)
{
    const double ch = static_cast<double>(c);
    const double cl = static_cast<double>(c - ch);
    const __m512d vch = _mm512_set1_pd(ch), vcl = _mm512_set1_pd(cl);
    const __m512d margin = _mm512_set1_pd(0x1p-63), floor = _mm512_set1_pd(0x1p-1010);
    constexpr std::size_t Block = 64; // vectors whose doubtful lanes are kept before the x87 takes them
    __mmask8 doubtful[Block];
    for (std::size_t start = 0; start < n; start += 8 * Block) {
        const std::size_t end = std::min(n, start + 8 * Block);
        for (std::size_t i = start; i < end; i += 8) {
            const __mmask8 lanes = end - i >= 8 ? __mmask8(0xff) : __mmask8((1u << (end - i)) - 1);
            const __m512d vh = _mm512_maskz_loadu_pd(lanes, hi + i);
            const __m512d vl = _mm512_maskz_loadu_pd(lanes, lo + i);
            const __m512d wv = _mm512_maskz_loadu_pd(lanes, w + i);
            // c v = p + low, low's error below 2^-103 |p| (cl vl < 2^-106 |p| is left out).
            const __m512d p = _mm512_mul_pd(vch, vh);
            __m512d low = _mm512_fmsub_pd(vch, vh, p);
            low = _mm512_fmadd_pd(vch, vl, low);
            low = _mm512_fmadd_pd(vcl, vh, low);
            // w + p = s + err exactly.
            const __m512d s = _mm512_add_pd(wv, p);
            const __m512d z = _mm512_sub_pd(s, wv);
            const __m512d err = _mm512_add_pd(_mm512_sub_pd(wv, _mm512_sub_pd(s, z)), _mm512_sub_pd(p, z));
            const __m512d t = _mm512_add_pd(err, low);
            const __m512d d = _mm512_fmadd_pd(_mm512_add_pd(_mm512_abs_pd(p), _mm512_abs_pd(s)), margin, floor);
            const __m512d r = _mm512_add_pd(s, _mm512_add_pd(t, d));
            const __m512d below = _mm512_add_pd(s, _mm512_sub_pd(t, d));
            const __mmask8 sure = _mm512_mask_cmp_pd_mask(lanes, r, below, _CMP_EQ_OQ);
            _mm512_mask_storeu_pd(w + i, sure, r);
            doubtful[(i - start) / 8] = lanes & ~sure;
        }
        for (std::size_t i = start; i < end; i += 8)
            for (unsigned rest = doubtful[(i - start) / 8]; rest != 0; rest &= rest - 1) {
                const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(rest));
                AddScaledTermExtended(w[j], c, hi[j], lo[j]);
            }
    }
}

bool hasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

} // namespace

void AddScaledSplitRow(double *w, const double *hi, const double *lo, std::size_t n, long double c)
{
    // The factor must split into two normal doubles with its low part exact; and the vector path
    // must see the values themselves, not subnormal inputs read as zero.
    constexpr unsigned DenormalsAreZero = 0x0040;
    const long double ac = std::fabs(c);
    if (hasAvx512() && ac >= 0x1p-900L && ac <= 0x1p900L && (_mm_getcsr() & DenormalsAreZero) == 0)
        addAvx512(w, hi, lo, n, c);
    else
        addScalar(w, hi, lo, n, c);
}

} // namespace filterdesign

// Built with -O3 -ffp-contract=off as AVX-512, AVX2 and baseline clones chosen at load time:
// each slot is one lane of an eight-wide vector, the same operations in the same order in every
// clone.
#include "inversion/BornLoopCellSums.h"

// Sanitizer builds use the baseline only: their run-time is not ready when the loader calls
// the clone resolver.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QELT_CLONES
#else
#define QELT_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

namespace born
{
namespace
{

// Eight slots; loads and stores through a type that may sit anywhere and alias doubles (no
// function returns a vector, whose registers would differ between the clones).
using Lanes = double __attribute__((vector_size(64)));
using LanesAt = double __attribute__((vector_size(64), aligned(8), may_alias));
#define QELT_LOAD(p) (*reinterpret_cast<const LanesAt *>(p))
#define QELT_STORE(p) (*reinterpret_cast<LanesAt *>(p))
#define QELT_BROADCAST(d)                                                                                    \
    Lanes                                                                                                    \
    {                                                                                                        \
        d, d, d, d, d, d, d, d                                                                               \
    }

} // namespace

QELT_CLONES void LoopSourceField(const double *table, const LoopCellPoint *points, int count, int slots,
                                 double *out)
{
    const int n = slots & ~7;
    for (int j = 0; j < n; j += 8) {
        Lanes xr = {}, xi = {}, yr = {}, yi = {};
        for (int w = 0; w < count; ++w) {
            const LoopCellPoint &p = points[w];
            const double *c = table + p.offset + j;
            const Lanes x = QELT_BROADCAST(p.x), fx = QELT_BROADCAST(p.fx), fy = QELT_BROADCAST(p.fy);
            const Lanes kr =
                ((QELT_LOAD(c + 6 * n) * x + QELT_LOAD(c + 4 * n)) * x + QELT_LOAD(c + 2 * n)) * x +
                QELT_LOAD(c);
            const Lanes ki =
                ((QELT_LOAD(c + 7 * n) * x + QELT_LOAD(c + 5 * n)) * x + QELT_LOAD(c + 3 * n)) * x +
                QELT_LOAD(c + n);
            xr += kr * fx;
            xi += ki * fx;
            yr += kr * fy;
            yi += ki * fy;
        }
        QELT_STORE(out + j) = xr;
        QELT_STORE(out + n + j) = xi;
        QELT_STORE(out + 2 * n + j) = yr;
        QELT_STORE(out + 3 * n + j) = yi;
    }
}

QELT_CLONES void LoopReceiverSums(const double *const *tables, const double *sources, const double *V,
                                  int samples, const LoopCellPoint *points, int count, int slots, double *acc)
{
    const int n = slots & ~7;
    for (int s = 0; s < count; ++s) {
        const LoopCellPoint &p = points[s];
        double *a = acc + static_cast<std::size_t>(s) * n;
        const Lanes x = QELT_BROADCAST(p.x), fx = QELT_BROADCAST(p.fx), fy = QELT_BROADCAST(p.fy);
        for (int j = 0; j < n; j += 8) {
            Lanes sum = QELT_LOAD(a + j);
            for (int z = 0; z < samples; ++z) {
                const double *c = tables[z] + p.offset + j;
                const double *source = sources + 4 * static_cast<std::size_t>(n) * z + j;
                const Lanes kr =
                    ((QELT_LOAD(c + 6 * n) * x + QELT_LOAD(c + 4 * n)) * x + QELT_LOAD(c + 2 * n)) * x +
                    QELT_LOAD(c);
                const Lanes ki =
                    ((QELT_LOAD(c + 7 * n) * x + QELT_LOAD(c + 5 * n)) * x + QELT_LOAD(c + 3 * n)) * x +
                    QELT_LOAD(c + n);
                const Lanes erx = kr * fx, erxi = ki * fx, ery = kr * fy, eryi = ki * fy;
                const Lanes t = erx * QELT_LOAD(source) - erxi * QELT_LOAD(source + n) +
                                ery * QELT_LOAD(source + 2 * n) - eryi * QELT_LOAD(source + 3 * n);
                sum = sum + t * QELT_BROADCAST(V[z]);
            }
            QELT_STORE(a + j) = sum;
        }
    }
}

} // namespace born

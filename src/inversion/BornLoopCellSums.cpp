// Built with -O3 -ffp-contract=off as AVX-512, AVX2 and baseline clones chosen at load time:
// each slot is one lane of an eight-wide vector, the same operations in the same order in every
// clone.
#include "inversion/BornLoopCellSums.h"

// Sanitizer builds use the baseline only: their run-time is not ready when the loader calls
// the clone resolver.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QELT_CLONES
#else
// Each function marked with this macro is built once per listed target and chosen through a
// resolver at load time. Under the sanitizers the macro is empty, so only one plain build exists.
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
// A load through LanesAt needs only 8-byte alignment, so a group of eight slots can start at any
// slot that is a multiple of 8 in a row of `slots` doubles.
#define QELT_LOAD(p) (*reinterpret_cast<const LanesAt *>(p))
#define QELT_STORE(p) (*reinterpret_cast<LanesAt *>(p))
#define QELT_BROADCAST(d)                                                                                    \
    Lanes                                                                                                    \
    {                                                                                                        \
        d, d, d, d, d, d, d, d                                                                               \
    }

} // namespace

// For each depth sample the accumulators start at zero and add each wire point's contribution in
// index order. Each sample writes 32 doubles, so samples = 2 fills out[0..63] and sample 1 starts
// at out + 32.
QELT_CLONES void LoopSourceFields(const double *const *tables, int samples, const LoopCellPoint *points,
                                  int count, int slots, int first, double *out)
{
    // Stride in doubles between the eight coefficient rows of one interval's run, the layout that
    // BuildLoopSplines writes as index (8k + row) * slots + slot.
    const std::size_t n = static_cast<std::size_t>(slots);
    for (int z = 0; z < samples; ++z) {
        Lanes xr = {}, xi = {}, yr = {}, yi = {};
        for (int w = 0; w < count; ++w) {
            const LoopCellPoint &p = points[w];
            const double *c = tables[z] + p.offset + first;
            const Lanes x = QELT_BROADCAST(p.x), fx = QELT_BROADCAST(p.fx), fy = QELT_BROADCAST(p.fy);
            // Horner's rule on the real cubic. The even rows 0, 2, 4, 6 hold the real coefficients
            // from the term without x up to the x cubed term, and the odd rows hold the imaginary
            // ones, as EvaluateLoopTable reads them. At x = 0 this gives kr = c[0], the value at
            // the knot.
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
        // Output layout is out[z][component][lane], with components in the order Re K fx, Im K fx,
        // Re K fy, Im K fy.
        double *o = out + 32 * z;
        QELT_STORE(o) = xr;
        QELT_STORE(o + 8) = xi;
        QELT_STORE(o + 16) = yr;
        QELT_STORE(o + 24) = yi;
    }
}

// Nothing is summed here: each point gets its own block of samples * 32 doubles. With samples = 3,
// point u = 2 starts at out + 192.
QELT_CLONES void LoopReceiverFields(const double *const *tables, int samples, const LoopCellPoint *points,
                                    int count, int slots, int first, double *out)
{
    const std::size_t n = static_cast<std::size_t>(slots);
    for (int u = 0; u < count; ++u) {
        const LoopCellPoint &p = points[u];
        const Lanes x = QELT_BROADCAST(p.x), fx = QELT_BROADCAST(p.fx), fy = QELT_BROADCAST(p.fy);
        double *o = out + 32 * static_cast<std::size_t>(samples) * u;
        for (int z = 0; z < samples; ++z, o += 32) {
            const double *c = tables[z] + p.offset + first;
            const Lanes kr =
                ((QELT_LOAD(c + 6 * n) * x + QELT_LOAD(c + 4 * n)) * x + QELT_LOAD(c + 2 * n)) * x +
                QELT_LOAD(c);
            const Lanes ki =
                ((QELT_LOAD(c + 7 * n) * x + QELT_LOAD(c + 5 * n)) * x + QELT_LOAD(c + 3 * n)) * x +
                QELT_LOAD(c + n);
            QELT_STORE(o) = kr * fx;
            QELT_STORE(o + 8) = ki * fx;
            QELT_STORE(o + 16) = kr * fy;
            QELT_STORE(o + 24) = ki * fy;
        }
    }
}

namespace
{

// LoopReceiverSums for a fixed number of samples: the loop's field and the volume weights stay
// in registers while the receivers go by.
template <int M>
__attribute__((always_inline)) inline void
receiverSumsOf(const double *fields, const std::int32_t *receiverOf, const double *sources, const double *V,
               int count, double *acc)
{
    // The M source fields and volume weights are loaded once per call instead of once per
    // receiver. For M = 6 that is 30 eight-lane values.
    Lanes source[M][4], v[M];
    for (int z = 0; z < M; ++z) {
        for (int i = 0; i < 4; ++i)
            source[z][i] = QELT_LOAD(sources + 32 * z + 8 * i);
        v[z] = QELT_BROADCAST(V[z]);
    }
    for (int s = 0; s < count; ++s) {
        // Several soundings can name the same field block through receiverOf, and each block holds
        // M * 32 doubles. With M = 2 and receiverOf[s] = 3, the block starts at fields + 192.
        const double *f = fields + 32 * static_cast<std::size_t>(M) * receiverOf[s];
        double *a = acc + 8 * static_cast<std::size_t>(s);
        Lanes sum = QELT_LOAD(a);
        for (int z = 0; z < M; ++z, f += 32) {
            // Re(Ex_r Ex_s) + Re(Ey_r Ey_s), with Re(a b) = a_re b_re - a_im b_im. It is evaluated
            // left to right in this exact order, and the generic loop below repeats that order.
            const Lanes t = QELT_LOAD(f) * source[z][0] - QELT_LOAD(f + 8) * source[z][1] +
                            QELT_LOAD(f + 16) * source[z][2] - QELT_LOAD(f + 24) * source[z][3];
            // The running sum starts from the stored acc value and adds the samples in z order.
            // With fp-contract off, each product and sum is rounded separately.
            sum = sum + t * v[z];
        }
        QELT_STORE(a) = sum;
    }
}

} // namespace

QELT_CLONES void LoopReceiverSums(const double *fields, const std::int32_t *receiverOf, const double *sources,
                                  const double *V, int samples, int count, double *acc)
{
    // Sample counts 1 to 6 use the template with the loop fully known. Any other count, including
    // 0 or negatives, falls to the generic loop below. Both paths perform the same operations in
    // the same order, so they give the same bits.
    switch (samples) {
    case 1:
        return receiverSumsOf<1>(fields, receiverOf, sources, V, count, acc);
    case 2:
        return receiverSumsOf<2>(fields, receiverOf, sources, V, count, acc);
    case 3:
        return receiverSumsOf<3>(fields, receiverOf, sources, V, count, acc);
    case 4:
        return receiverSumsOf<4>(fields, receiverOf, sources, V, count, acc);
    case 5:
        return receiverSumsOf<5>(fields, receiverOf, sources, V, count, acc);
    case 6:
        return receiverSumsOf<6>(fields, receiverOf, sources, V, count, acc);
    default:
        break;
    }
    // In the generic path the source field is reloaded from memory for every receiver and sample.
    for (int s = 0; s < count; ++s) {
        const double *f = fields + 32 * static_cast<std::size_t>(samples) * receiverOf[s];
        double *a = acc + 8 * static_cast<std::size_t>(s);
        Lanes sum = QELT_LOAD(a);
        for (int z = 0; z < samples; ++z, f += 32) {
            const double *source = sources + 32 * z;
            const Lanes t = QELT_LOAD(f) * QELT_LOAD(source) - QELT_LOAD(f + 8) * QELT_LOAD(source + 8) +
                            QELT_LOAD(f + 16) * QELT_LOAD(source + 16) -
                            QELT_LOAD(f + 24) * QELT_LOAD(source + 24);
            sum = sum + t * QELT_BROADCAST(V[z]);
        }
        QELT_STORE(a) = sum;
    }
}

// The volume weight V[z] is folded into the source kernel here, once per plan node.
// CircleReceiverSums then needs no multiply by V per receiver.
QELT_CLONES void CircleSourceKernels(const double *const *tables, int samples, const LoopCellPoint &p,
                                     int slots, int first, const double *V, double *out)
{
    const std::size_t n = static_cast<std::size_t>(slots);
    const Lanes x = QELT_BROADCAST(p.x);
    for (int z = 0; z < samples; ++z) {
        const double *c = tables[z] + p.offset + first;
        const Lanes kr =
            ((QELT_LOAD(c + 6 * n) * x + QELT_LOAD(c + 4 * n)) * x + QELT_LOAD(c + 2 * n)) * x + QELT_LOAD(c);
        const Lanes ki = ((QELT_LOAD(c + 7 * n) * x + QELT_LOAD(c + 5 * n)) * x + QELT_LOAD(c + 3 * n)) * x +
                         QELT_LOAD(c + n);
        const Lanes v = QELT_BROADCAST(V[z]);
        // Each sample takes 16 doubles: eight lanes of V Re K, then eight lanes of V Im K.
        QELT_STORE(out + 16 * z) = kr * v;
        QELT_STORE(out + 16 * z + 8) = ki * v;
    }
}

// This is the circle's counterpart of LoopReceiverFields without the direction factors fx and fy.
// Each (u, z) pair takes 16 doubles, so point u starts at out + 16 * samples * u.
QELT_CLONES void CircleReceiverKernels(const double *const *tables, int samples, const LoopCellPoint *points,
                                       int count, int slots, int first, double *out)
{
    const std::size_t n = static_cast<std::size_t>(slots);
    for (int u = 0; u < count; ++u) {
        const LoopCellPoint &p = points[u];
        const Lanes x = QELT_BROADCAST(p.x);
        double *o = out + 16 * static_cast<std::size_t>(samples) * u;
        for (int z = 0; z < samples; ++z, o += 16) {
            const double *c = tables[z] + p.offset + first;
            QELT_STORE(o) =
                ((QELT_LOAD(c + 6 * n) * x + QELT_LOAD(c + 4 * n)) * x + QELT_LOAD(c + 2 * n)) * x +
                QELT_LOAD(c);
            QELT_STORE(o + 8) =
                ((QELT_LOAD(c + 7 * n) * x + QELT_LOAD(c + 5 * n)) * x + QELT_LOAD(c + 3 * n)) * x +
                QELT_LOAD(c + n);
        }
    }
}

namespace
{

// CircleReceiverSums for a fixed number of samples: the loop's weighted kernels stay in
// registers while the receivers go by.
template <int M>
__attribute__((always_inline)) inline void circleSumsOf(const double *kernels, const std::int32_t *receiverOf,
                                                        const double *directions, const double *sources,
                                                        int count, double *acc)
{
    // These are the weighted source kernels of CircleSourceKernels, held per sample as real and
    // imaginary lanes.
    Lanes wr[M], wi[M];
    for (int z = 0; z < M; ++z) {
        wr[z] = QELT_LOAD(sources + 16 * z);
        wi[z] = QELT_LOAD(sources + 16 * z + 8);
    }
    for (int s = 0; s < count; ++s) {
        const std::int32_t u = receiverOf[s];
        const double *k = kernels + 16 * static_cast<std::size_t>(M) * u;
        // The sum starts from the z = 0 term rather than from zero. Unlike LoopReceiverSums, the
        // whole sample sum is formed first and then scaled once by the direction product before it
        // is added to acc.
        Lanes t = QELT_LOAD(k) * wr[0] - QELT_LOAD(k + 8) * wi[0];
        for (int z = 1; z < M; ++z)
            t = t + (QELT_LOAD(k + 16 * z) * wr[z] - QELT_LOAD(k + 16 * z + 8) * wi[z]);
        double *a = acc + 8 * static_cast<std::size_t>(s);
        // acc[s] += t * (d_u . d_n). One multiply per receiver replaces the per-sample fx and fy
        // products of the loop case.
        QELT_STORE(a) = QELT_LOAD(a) + t * QELT_BROADCAST(directions[s]);
    }
}

} // namespace

QELT_CLONES void CircleReceiverSums(const double *kernels, const std::int32_t *receiverOf,
                                    const double *directions, const double *sources, int samples, int count,
                                    double *acc)
{
    // Same dispatch as LoopReceiverSums. The generic loop below keeps the identical order of
    // operations, so every samples value gives the same bits as its template would.
    switch (samples) {
    case 1:
        return circleSumsOf<1>(kernels, receiverOf, directions, sources, count, acc);
    case 2:
        return circleSumsOf<2>(kernels, receiverOf, directions, sources, count, acc);
    case 3:
        return circleSumsOf<3>(kernels, receiverOf, directions, sources, count, acc);
    case 4:
        return circleSumsOf<4>(kernels, receiverOf, directions, sources, count, acc);
    case 5:
        return circleSumsOf<5>(kernels, receiverOf, directions, sources, count, acc);
    case 6:
        return circleSumsOf<6>(kernels, receiverOf, directions, sources, count, acc);
    default:
        break;
    }
    for (int s = 0; s < count; ++s) {
        const std::int32_t u = receiverOf[s];
        const double *k = kernels + 16 * static_cast<std::size_t>(samples) * u;
        Lanes t = QELT_LOAD(k) * QELT_LOAD(sources) - QELT_LOAD(k + 8) * QELT_LOAD(sources + 8);
        for (int z = 1; z < samples; ++z)
            t = t + (QELT_LOAD(k + 16 * z) * QELT_LOAD(sources + 16 * z) -
                     QELT_LOAD(k + 16 * z + 8) * QELT_LOAD(sources + 16 * z + 8));
        double *a = acc + 8 * static_cast<std::size_t>(s);
        QELT_STORE(a) = QELT_LOAD(a) + t * QELT_BROADCAST(directions[s]);
    }
}

} // namespace born

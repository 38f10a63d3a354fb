/*
 * Serves the quadrature rules that the Born engine reads node by node, and the dot products its
 * sums are built from. BornGaussNode and BornGaussWeight both go through ruleEntry, which tries
 * the fixed tables first (tableRule) and then the lists held in the line state (specialList).
 * DotProductRows chooses among three loops over eight lanes (pairs, quads, octs) by the
 * processor's features. Each wider loop hands the rows it leaves over to the next narrower one,
 * and every lane gets the same products in the same order as in DotProduct. FindOrAppendValue and
 * SortAscending keep lists of distinct values.
 */
#include "inversion/BornQuadrature.h"

#include "core/LineData.h"
#include "numerics/Numerics.h"

#include <cmath>

namespace born
{
namespace
{

// Nodes on [0, 1] ascending; the weights of 3..7 are on [0, 1], those of 8, 16 and 17 are
// stored for [-1, 1] and halved when read.
const double Nodes3[] = {0.1127017, 0.5, 0.8872983};
const double Weights3[] = {0.2777778, 0.4444444, 0.2777778};
const double Nodes4[] = {0.0694318, 0.3300095, 0.6699905, 0.9305682};
const double Weights4[] = {0.1739274, 0.3260726, 0.3260726, 0.1739274};
const double Nodes5[] = {0.0469101, 0.2307653, 0.5, 0.7692347, 0.9530899};
const double Weights5[] = {0.1184634, 0.2393143, 0.2844444, 0.2393143, 0.1184634};
const double Nodes6[] = {0.0337652, 0.1693953, 0.3806904, 0.6193096, 0.8306047, 0.9662348};
const double Weights6[] = {0.0856622, 0.1803808, 0.2339570, 0.2339570, 0.1803808, 0.0856622};
const double Nodes7[] = {0.0254460, 0.1292344, 0.2970774, 0.5, 0.7029226, 0.8707656, 0.9745540};
const double Weights7[] = {0.0647425, 0.1398527, 0.1909150, 0.2089796, 0.1909150, 0.1398527, 0.0647425};
const double Nodes8[] = {0.019855072, 0.101666761, 0.237233795, 0.408282679,
                         0.591717321, 0.762766205, 0.898333239, 0.980144928};
const double Weights8[] = {0.101228536, 0.222381034, 0.313706646, 0.362683783,
                           0.362683783, 0.313706646, 0.222381034, 0.101228536};
const double Nodes16[] = {0.005299532504, 0.02771248846, 0.06718439881, 0.1222977958,
                          0.1910618778,   0.2709916112,  0.3591982246,  0.4524937451,
                          0.5475062549,   0.6408017754,  0.7290083888,  0.8089381222,
                          0.8777022042,   0.9328156012,  0.9722875115,  0.9947004675};
const double Weights16[] = {0.02715245941, 0.06225352394, 0.09515851168, 0.1246289713,
                            0.1495959888,  0.1691565194,  0.182603415,   0.1894506105,
                            0.1894506105,  0.182603415,   0.1691565194,  0.1495959888,
                            0.1246289713,  0.09515851168, 0.06225352394, 0.02715245941};
const double Nodes17[] = {0.004712262343, 0.02466223912, 0.05988042314, 0.1092429981, 0.1711644204,
                          0.2436547315,   0.3243841183,  0.4107579093,  0.5,          0.5892420907,
                          0.6756158817,   0.7563452685,  0.8288355796,  0.8907570019, 0.9401195769,
                          0.9753377609,   0.9952877377};
const double Weights17[] = {0.02414830287, 0.05545952937, 0.08503614832, 0.1118838472, 0.1351363685,
                            0.1540457611,  0.1680041022,  0.1765627054,  0.1794464704, 0.1765627054,
                            0.1680041022,  0.1540457611,  0.1351363685,  0.1118838472, 0.08503614832,
                            0.05545952937, 0.02414830287};

// A table rule. weightFactor is 1 for weight tables stored on [0, 1] and 0.5 for those stored on
// [-1, 1], so weights[i] * weightFactor is a weight on [0, 1] in both cases.
struct Rule {
    const double *nodes;
    const double *weights;
    int count;
    double weightFactor;
};

// Fills r and returns true only for n = 3..8, 16 and 17. Any other n, negative ones included,
// leaves r untouched and returns false, so ruleEntry goes on to the special lists.
bool tableRule(int n, Rule &r)
{
    switch (n) {
    case 3:
        r = {Nodes3, Weights3, 3, 1.0};
        return true;
    case 4:
        r = {Nodes4, Weights4, 4, 1.0};
        return true;
    case 5:
        r = {Nodes5, Weights5, 5, 1.0};
        return true;
    case 6:
        r = {Nodes6, Weights6, 6, 1.0};
        return true;
    case 7:
        r = {Nodes7, Weights7, 7, 1.0};
        return true;
    case 8:
        r = {Nodes8, Weights8, 8, 0.5};
        return true;
    case 16:
        r = {Nodes16, Weights16, 16, 0.5};
        return true;
    case 17:
        r = {Nodes17, Weights17, 17, 0.5};
        return true;
    default:
        return false;
    }
}

// Its size of 0 makes any index fail ruleEntry's range check, so the orders that get this list
// always throw instead of reading.
const arofdoubleM EmptyList;

// The mesh builder's list of a special order, or null for an order that has none.
const arofdoubleM *specialList(int n, bool weights, const qelt::LineState *line)
{
    switch (n) {
    case 10:
    case -10:
    case 14:
    case -14:
    case 21:
    case -21:
    case 12:
    case -12:
        break;
    default:
        return nullptr;
    }
    // Order +-12 has no list in the line state, and without a line state no list can be read; both
    // cases end in the empty list.
    if (!line || n == 12 || n == -12)
        return &EmptyList;
    // Negative orders take the M lists and positive orders the P lists; only 21 reaches the
    // default.
    switch (n) {
    case -10:
        return weights ? &line->QuadWeightsM10 : &line->QuadNodesM10;
    case 10:
        return weights ? &line->QuadWeightsP10 : &line->QuadNodesP10;
    case -14:
        return weights ? &line->QuadWeightsM14 : &line->QuadNodesM14;
    case 14:
        return weights ? &line->QuadWeightsP14 : &line->QuadNodesP14;
    case -21:
        return weights ? &line->QuadWeightsM21 : &line->QuadNodesM21;
    default:
        return weights ? &line->QuadWeightsP21 : &line->QuadNodesP21;
    }
}

// Table orders take priority over special lists. An order that neither knows gives 0.0 for any i,
// with no range check.
double ruleEntry(int i, int n, bool weight, const qelt::LineState *line)
{
    Rule r;
    if (tableRule(n, r)) {
        if (i < 0 || i >= r.count)
            throw RangeError("Gauss rule: index beyond the rule");
        // For example, i = 0 and n = 8 give the weight 0.101228536 * 0.5 = 0.050614268. Nodes are
        // read as stored, since every table's nodes already lie on [0, 1].
        return weight ? r.weights[i] * r.weightFactor : r.nodes[i];
    }
    const arofdoubleM *list = specialList(n, weight, line);
    if (!list)
        return 0.0;
    // The special lists are read as stored, with no weight factor.
    if (i < 0 || i >= static_cast<int>(list->size()))
        throw RangeError("Gauss rule: index beyond the special rule list");
    return (*list)[i];
}

} // namespace

double BornGaussNode(int i, int n, const qelt::LineState *line)
{
    return ruleEntry(i, n, false, line);
}

double BornGaussWeight(int i, int n, const qelt::LineState *line)
{
    return ruleEntry(i, n, true, line);
}

// Negative n is rejected as well, so the inline pointer version, which has no checks of its own,
// only ever sees a length within both arrays.
double DotProduct(const arofdoubleM &a, const arofdoubleM &b, int n)
{
    if (n < 0 || n > static_cast<int>(a.size()) || n > static_cast<int>(b.size()))
        throw RangeError("DotProduct: length beyond the arrays");
    return DotProduct(a.data(), b.data(), n);
}

namespace
{

// The rows of DotProductRows by their first elements.
inline const double *rowData(const arofdoubleM *rows, int i)
{
    return rows[i].data();
}
inline const double *rowData(const double *const *rows, int i)
{
    return rows[i];
}

// The DotProductRows loop in double-lane pairs: what every x86-64 processor has.
template <class Rows>
void dotProductRowsPairs(const double *re, const double *im, Rows rows, int count, int n, double *outRe,
                         double *outIm)
{
    // Named accumulators: an array of them would live in memory at -O2.
    for (int i = 0; i < count; ++i) {
        // One row at a time: the four pairs of b serve both the real and the imaginary sum, but
        // the amplitudes are loaded again for every row.
        const double *b = rowData(rows, i);
        DotPair r0 = {}, r1 = {}, r2 = {}, r3 = {}, m0 = {}, m1 = {}, m2 = {}, m3 = {};
        int k = 0;
        // k stops at the last multiple of 8 that does not pass n, and FinishDotLanes adds the
        // remaining elements (fewer than 8) into lanes 0 and up. With n = 13, the loop runs once
        // and elements 8..12 land in lanes 0..4.
        for (; k + 8 <= n; k += 8) {
            const DotPair w0 = LoadDotPair(b + k), w1 = LoadDotPair(b + k + 2), w2 = LoadDotPair(b + k + 4),
                          w3 = LoadDotPair(b + k + 6);
            r0 += LoadDotPair(re + k) * w0;
            m0 += LoadDotPair(im + k) * w0;
            r1 += LoadDotPair(re + k + 2) * w1;
            m1 += LoadDotPair(im + k + 2) * w1;
            r2 += LoadDotPair(re + k + 4) * w2;
            m2 += LoadDotPair(im + k + 4) * w2;
            r3 += LoadDotPair(re + k + 6) * w3;
            m3 += LoadDotPair(im + k + 6) * w3;
        }
        outRe[i] = FinishDotLanes(r0, r1, r2, r3, re, b, k, n);
        outIm[i] = FinishDotLanes(m0, m1, m2, m3, im, b, k, n);
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
// Tells dotProductRows that the wider loops exist, before it asks the processor for their
// features.
#define QELT_BORN_AVX2_ROWS 1

// A product held apart from the sum it enters: a caller built for AVX-512 (which brings fused
// multiply-add) must round it as the pairs do.
template <class T> inline T unfused(T product)
{
    // The empty asm with the "+x" constraint hands back the product as a finished value in a
    // vector register, so the compiler cannot fuse it into the addition that follows.
    asm("" : "+x"(product));
    return product;
}

// The eight lanes of one sum held as two quads: lanes 0-3 and 4-7.
inline double finishQuads(const double *quads, const double *a, const double *b, int k, int n)
{
    // The quads are copied out as eight doubles so that the tail can be added by lane index:
    // element k + l goes into lane l, as in FinishDotLanes.
    double lane[8];
    __builtin_memcpy(lane, quads, sizeof lane);
    for (int l = 0; k < n; ++k, ++l)
        lane[l] += unfused(a[k] * b[k]);
    // This is the same tree of additions as in FinishDotLanes; adding the eight lanes in any other
    // order could change the last bit.
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

// The same loop in four-lane registers, two filter rows at a time sharing the amplitudes'
// loads. Each lane gets the same products in the same order as in the pairs (AVX2 without
// fused multiply-add), so the sums are bit for bit those of dotProductRowsPairs.
using Quad = double __attribute__((vector_size(32)));

// Going through memcpy lets p have any alignment.
__attribute__((target("avx2"))) inline Quad loadQuad(const double *p)
{
    Quad v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class Rows>
__attribute__((target("avx2"))) void dotProductRowsQuads(const double *re, const double *im, Rows rows,
                                                         int count, int n, double *outRe, double *outIm)
{
    double lanes[4][8];
    int i = 0;
    // Two rows at a time: ra, rb, ia and ib are loaded once for every eight elements and used for
    // both rows.
    for (; i + 2 <= count; i += 2) {
        const double *b0 = rowData(rows, i), *b1 = rowData(rows, i + 1);
        Quad r0a = {}, r0b = {}, m0a = {}, m0b = {}, r1a = {}, r1b = {}, m1a = {}, m1b = {};
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            const Quad ra = loadQuad(re + k), rb = loadQuad(re + k + 4), ia = loadQuad(im + k),
                       ib = loadQuad(im + k + 4);
            const Quad w0a = loadQuad(b0 + k), w0b = loadQuad(b0 + k + 4);
            r0a += ra * w0a;
            r0b += rb * w0b;
            m0a += ia * w0a;
            m0b += ib * w0b;
            const Quad w1a = loadQuad(b1 + k), w1b = loadQuad(b1 + k + 4);
            r1a += ra * w1a;
            r1b += rb * w1b;
            m1a += ia * w1a;
            m1b += ib * w1b;
        }
        // The order sets what lanes[0..3] hold: the real and imaginary sums of row i, then those
        // of row i + 1. Each is eight doubles, with quad a in 0-3 and quad b in 4-7.
        const Quad all[8] = {r0a, r0b, m0a, m0b, r1a, r1b, m1a, m1b};
        __builtin_memcpy(lanes, all, sizeof all);
        outRe[i] = finishQuads(lanes[0], re, b0, k, n);
        outIm[i] = finishQuads(lanes[1], im, b0, k, n);
        outRe[i + 1] = finishQuads(lanes[2], re, b1, k, n);
        outIm[i + 1] = finishQuads(lanes[3], im, b1, k, n);
    }
    // An odd count leaves one row, which the pairs loop takes with the same lanes and order.
    if (i < count)
        dotProductRowsPairs(re, im, rows + i, count - i, n, outRe + i, outIm + i);
}

// The same eight lanes of a sum in one register, four rows at a time sharing the amplitudes'
// loads (AVX-512F without fused multiply-add: the products and sums of the quads, bit for bit).
using Oct = double __attribute__((vector_size(64)));

__attribute__((target("avx512f"))) inline Oct loadOct(const double *p)
{
    Oct v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx512f"))) inline Oct unfusedWide(Oct product)
{
    // The "+v" constraint admits every vector register of AVX-512, where "+x" would not.
    asm("" : "+v"(product));
    return product;
}

template <class Rows>
__attribute__((target("avx512f"))) void dotProductRowsOcts(const double *re, const double *im, Rows rows,
                                                           int count, int n, double *outRe, double *outIm)
{
    double lanes[8][8];
    int i = 0;
    // Four rows share the two loads of amplitudes. Each Oct holds all eight lanes of one sum, with
    // lane l taking element k + l.
    for (; i + 4 <= count; i += 4) {
        const double *b0 = rowData(rows, i), *b1 = rowData(rows, i + 1), *b2 = rowData(rows, i + 2),
                     *b3 = rowData(rows, i + 3);
        Oct r0 = {}, m0 = {}, r1 = {}, m1 = {}, r2 = {}, m2 = {}, r3 = {}, m3 = {};
        int k = 0;
        for (; k + 8 <= n; k += 8) {
            const Oct a = loadOct(re + k), c = loadOct(im + k);
            const Oct w0 = loadOct(b0 + k), w1 = loadOct(b1 + k), w2 = loadOct(b2 + k), w3 = loadOct(b3 + k);
            r0 += unfusedWide(a * w0);
            m0 += unfusedWide(c * w0);
            r1 += unfusedWide(a * w1);
            m1 += unfusedWide(c * w1);
            r2 += unfusedWide(a * w2);
            m2 += unfusedWide(c * w2);
            r3 += unfusedWide(a * w3);
            m3 += unfusedWide(c * w3);
        }
        // Because of this order, lanes[2r] and lanes[2r + 1] are the real and imaginary sums of
        // row i + r.
        const Oct all[8] = {r0, m0, r1, m1, r2, m2, r3, m3};
        __builtin_memcpy(lanes, all, sizeof all);
        const double *b[4] = {b0, b1, b2, b3};
        for (int r = 0; r < 4; ++r) {
            outRe[i + r] = finishQuads(lanes[2 * r], re, b[r], k, n);
            outIm[i + r] = finishQuads(lanes[2 * r + 1], im, b[r], k, n);
        }
    }
    // Up to three rows are left over. The quads loop takes them and in turn hands an odd last one
    // to the pairs.
    if (i < count)
        dotProductRowsQuads(re, im, rows + i, count - i, n, outRe + i, outIm + i);
}
#endif

} // namespace

namespace
{

template <class Rows>
void dotProductRows(const double *re, const double *im, Rows rows, int count, int n, double *outRe,
                    double *outIm)
{
#ifdef QELT_BORN_AVX2_ROWS
    // Static locals: each instantiation of the template asks the processor only once. AVX-512F is
    // preferred over AVX2.
    static const bool octs = __builtin_cpu_supports("avx512f");
    if (octs) {
        dotProductRowsOcts(re, im, rows, count, n, outRe, outIm);
        return;
    }
    static const bool quads = __builtin_cpu_supports("avx2");
    if (quads) {
        dotProductRowsQuads(re, im, rows, count, n, outRe, outIm);
        return;
    }
#endif
    // Reached on other compilers or targets, and on x86-64 processors that have neither feature.
    dotProductRowsPairs(re, im, rows, count, n, outRe, outIm);
}

} // namespace

void DotProductRows(const double *re, const double *im, const arofdoubleM *rows, int count, int n,
                    double *outRe, double *outIm)
{
    dotProductRows(re, im, rows, count, n, outRe, outIm);
}

void DotProductRows(const double *re, const double *im, const double *const *rows, int count, int n,
                    double *outRe, double *outIm)
{
    dotProductRows(re, im, rows, count, n, outRe, outIm);
}

int FindOrAppendValue(arofdoubleM &list, double value, double tolerance)
{
    // The relative test skips a pair whose sum is 0, since sum > 0 fails, as well as NaN. For
    // example, a = 1.0, value = 1.001 and tolerance 1e-3 give 0.001 / 2.001 ≈ 0.0005, so a's index
    // is returned.
    for (int k = static_cast<int>(list.size()) - 1; k >= 0; --k) {
        const double a = list[k];
        // 0 and -0 compare equal, so each zero matches the other here; the relative test below
        // could not match them, because their sum is 0.
        if (a == value && a == 0.0)
            return k;
        const double sum = std::fabs(a + value);
        if (sum > 0.0 && std::fabs(a - value) / sum < tolerance)
            return k;
    }
    // The new index is always the last one, size - 1.
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
}

void SortAscending(arofdoubleM &list)
{
    // Neighbour swaps take time quadratic in the list's length.
    BubbleSortDoubles(list);
}

} // namespace born

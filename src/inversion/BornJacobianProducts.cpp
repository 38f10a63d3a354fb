// The Jacobian's products of the Born solver: the dot products of the columns on the pool by
// parameter ranges, and a combination of the columns (each value that of the plain loop at any
// thread count).
#include "inversion/BornEngine.h"

#include <algorithm>

namespace born
{
namespace
{

// Work below this many multiplications runs on the calling thread.
constexpr long long SerialWork = 1 << 16;

} // namespace

void JacobianColumnDots(const BornEngine &e, const FloatVector &t, std::vector<float> &dots)
{
    const int n = e.ParameterCount;
    dots.resize(std::max(n, 0));
    constexpr int Chunk = 64;
    const int chunks = static_cast<long long>(n) * t.Size() < SerialWork ? 1 : (n + Chunk - 1) / Chunk;
    const int step = chunks == 1 ? n : Chunk;
    RunClaimed(e.Pool, chunks, [&](int c) {
        for (int p = c * step, end = std::min(n, (c + 1) * step); p < end; ++p)
            dots[p] = e.JacobianColumns[p].Dot(t);
    });
}

void AddJacobianCombination(const BornEngine &e, const arofdoubleM &coefficients, FloatVector &b)
{
    const int n = std::min(e.ParameterCount, static_cast<int>(coefficients.size()));
    for (int p = 0; p < n; ++p)
        if (e.JacobianColumns[p].Size() != b.Size())
            throw RangeError("float vector: lengths differ");
    // On the calling thread: every datum must sum the columns in parameter order, and split
    // into data ranges the workers read each column in short pieces (measured eight times the
    // CPU of the plain pass, and no faster).
    const int padded = (b.Size() + 7) / 8 * 8;
    float *y = b.Data();
    for (int p = 0; p < n; ++p) {
        if (coefficients[p] == 0.0)
            continue;
        // Four elements at a time (whole blocks of eight), each the scalar y + a x.
        using Quad = float __attribute__((vector_size(16)));
        const float a = static_cast<float>(coefficients[p]);
        const float *x = e.JacobianColumns[p].Data();
        for (int k = 0; k < padded; k += 4) {
            Quad xv, yv;
            __builtin_memcpy(&xv, x + k, sizeof xv);
            __builtin_memcpy(&yv, y + k, sizeof yv);
            yv += a * xv;
            __builtin_memcpy(y + k, &yv, sizeof yv);
        }
    }
}

} // namespace born

/*
 * Pure computations behind the section buffer viewer, with no widgets or shared state.
 * ResampleToGrid turns a C by R cell grid into a C+1 by R+1 node grid by averaging the four cells
 * around each node. AverageAndMisfit takes several such grids, keeps only those shaped like the
 * first, and returns their node-wise geometric mean with each node's mean relative deviation in
 * percent. PageStart picks the first item of a page of at most four, moving back from the end of
 * the list so a page is filled when it can be.
 */
#include "contour/SectionBufferModel.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

ararofdoubleM ResampleToGrid(const ararofdoubleM &cells, bool logarithmic)
{
    const int C = int(cells.size());
    if (C == 0 || cells[0].empty())
        return {};
    // The row count comes from the first column only; shorter or longer columns are absorbed by
    // the clamped lookup below.
    const int R = int(cells[0].size());
    ararofdoubleM nodes(std::size_t(C + 1), arofdoubleM(std::size_t(R + 1), 0.0));
    // Clamping both indices lets the border nodes reuse edge cells. Corner node (0,0) reads cell
    // (0,0) four times. For edge node (1,0), the row -1 clamps to 0, so it averages cells [0][0]
    // and [1][0] twice each.
    const auto cell = [&](int i, int j) {
        const arofdoubleM &col = cells[std::size_t(std::clamp(i, 0, C - 1))];
        // A ragged column repeats its last cell.
        return col.empty() ? 0.0 : col[std::size_t(std::clamp(j, 0, int(col.size()) - 1))];
    };
    for (int i = 0; i <= C; ++i)
        for (int j = 0; j <= R; ++j) {
            const double v[4] = {cell(i - 1, j - 1), cell(i, j - 1), cell(i - 1, j), cell(i, j)};
            double s = 0.0;
            for (double x : v)
                s += logarithmic ? std::log(x) : x;
            nodes[std::size_t(i)][std::size_t(j)] = logarithmic ? std::exp(s / 4.0) : s / 4.0;
        }
    return nodes;
}

AverageGrids AverageAndMisfit(const std::vector<const ararofdoubleM *> &grids)
{
    AverageGrids out;
    // A null or empty first grid gives an empty result with Count 0, and callers test Count.
    if (grids.empty() || !grids[0] || grids[0]->empty())
        return out;
    const ararofdoubleM &first = *grids[0];
    const auto sameShape = [&first](const ararofdoubleM &g) {
        if (g.size() != first.size())
            return false;
        for (std::size_t i = 0; i < g.size(); ++i)
            if (g[i].size() != first[i].size())
                return false;
        return true;
    };
    // The first grid always passes its own shape test, so used holds at least one grid and q below
    // is never zero.
    std::vector<const ararofdoubleM *> used;
    for (const ararofdoubleM *g : grids)
        if (g && sameShape(*g))
            used.push_back(g);
    const double q = double(used.size());
    out.Count = int(used.size());
    out.Mean = first;
    out.Misfit = first;
    for (std::size_t i = 0; i < first.size(); ++i)
        for (std::size_t j = 0; j < first[i].size(); ++j) {
            double s = 0.0;
            for (const ararofdoubleM *g : used)
                s += std::log((*g)[i][j]);
            const double m = std::exp(s / q);
            double e = 0.0;
            for (const ararofdoubleM *g : used) {
                const double v = (*g)[i][j];
                // Each term divides by the larger of |m| and |v|, with 1e-7 as a floor against
                // division by zero. For non-negative values each term is therefore at most 1 and
                // the percentage stays within 0..100. For m = 10 and v = 20 the term is 10/20 =
                // 0.5, which is 50 %.
                e += std::fabs(v - m) / std::max({std::fabs(m), std::fabs(v), 1e-7});
            }
            out.Mean[i][j] = m;
            out.Misfit[i][j] = e / q * 100.0;
        }
    return out;
}

int PageStart(int first, int lowest, int itemCount, int &count)
{
    // first is forced into lowest .. max(lowest, itemCount), so an empty list still returns lowest
    // with count 0.
    first = std::clamp(first, lowest, std::max(lowest, itemCount));
    count = std::max(0, itemCount - first);
    // This steps back only while the page has fewer than four items. For lowest 0, itemCount 10
    // and first 8, count starts at 2 and first moves to 6, giving count 4. For itemCount 3 it
    // stops at 0 with count 3.
    while (count < 4 && first > lowest) {
        --first;
        ++count;
    }
    // Moving forward can leave more than four items after first; only four of them form the page.
    count = std::min(count, 4);
    return first;
}

} // namespace qelt

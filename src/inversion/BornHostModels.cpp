// Host models of the Born engine and the layer stacks built from them.
#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>

namespace born
{
namespace
{

// Layer k's thickness is the gap from its top to the next top, so this list is one shorter than
// the tops and the deepest layer, open below, gets none.
void thicknessesFromTops(BornEngine &e)
{
    e.LayerThicknesses.clear();
    for (size_t k = 0; k + 1 < e.LayerTops.size(); ++k)
        e.LayerThicknesses.push_back(e.LayerTops[k + 1] - e.LayerTops[k]);
}

// Every builder starts here, so a stack left from an earlier call never carries over: one air
// layer with its top at AirTop.
void startWithAir(BornEngine &e)
{
    e.LayerTops.assign(1, AirTop);
    e.LayerResistivities.assign(1, AirResistivity);
}

// A column with fewer values than the mesh has rows throws RangeError instead of reading past its
// end.
double rowValue(const arofdoubleM &values, int r)
{
    if (r < 0 || r >= static_cast<int>(values.size()))
        throw RangeError("layer stack: model column shorter than the mesh rows");
    return values[r];
}

} // namespace

void AppendDouble(arofdoubleM &list, double value)
{
    list.push_back(value);
}

void AppendInteger(arofintM &list, std::int32_t value)
{
    list.push_back(value);
}

// A nonzero height adds an air layer from -height down to the ground at 0. Example: height 30
// gives tops {AirTop, -30, 0}, resistivities {air, air, resistivity} and thicknesses {-30 -
// AirTop, 30}.
void BuildHalfspaceLayers(BornEngine &e, double height, double resistivity)
{
    startWithAir(e);
    if (height != 0.0) {
        AppendDouble(e.LayerTops, -height);
        AppendDouble(e.LayerResistivities, AirResistivity);
    }
    AppendDouble(e.LayerTops, 0.0);
    AppendDouble(e.LayerResistivities, resistivity);
    thicknessesFromTops(e);
}

void BuildColumnLayers(BornEngine &e, const arofdoubleM &columnValues)
{
    startWithAir(e);
    // One layer per mesh row and no depth samples: with DepthSampleLayers emptied, a later
    // KernelSample writes no layer amplitudes.
    e.DepthSampleLayers.clear();
    const double height = e.ArrayHeight();
    if (height != 0.0) {
        AppendDouble(e.LayerTops, -height);
        AppendDouble(e.LayerResistivities, AirResistivity);
    }
    const auto &z = e.Line.NodesZ;
    for (int r = 0; r < e.RowCount(); ++r) {
        AppendDouble(e.LayerTops, z[r]);
        AppendDouble(e.LayerResistivities, rowValue(columnValues, r));
    }
    thicknessesFromTops(e);
}

// Each mesh row becomes its top layer plus m sample layers of the same resistivity at Gauss nodes
// inside the row; their indices go to DepthSampleLayers, and KernelSample fills one amplitude row
// for each of them.
void BuildHostLayers(BornEngine &e, const arofdoubleM &v, double height)
{
    e.RowSampleCounts.clear();
    e.DepthSampleLayers.clear();
    startWithAir(e);
    const bool fixedLoop = IsFixedLoop(e.SurveyType());
    const double a = e.Line.ArraySize;
    double E = 0.0;
    int counts[3], bottomCount;
    // Fixed loops take fewer samples and no air layer for the height, and their bottom row reaches
    // twice the larger loop side.
    if (fixedLoop) {
        counts[0] = 5, counts[1] = 4, counts[2] = 3, bottomCount = 6;
        E = 2.0 * std::max(a, e.Line.FixedLoopSideY);
    } else {
        counts[0] = 7, counts[1] = 6, counts[2] = 5, bottomCount = 17;
        // The bottom row's extent: ten array sizes for moving loops, two for the other set-ups.
        E = IsMovingLoop(e.SurveyType()) ? 10.0 * a : 2.0 * a;
        if (height != 0.0) {
            AppendDouble(e.LayerTops, -height);
            AppendDouble(e.LayerResistivities, AirResistivity);
        }
    }
    const auto &z = e.Line.NodesZ;
    const int rows = e.RowCount();
    for (int r = 0; r < rows; ++r) {
        const double value = rowValue(v, r);
        AppendDouble(e.LayerTops, z[r]);
        AppendDouble(e.LayerResistivities, value);
        const bool bottom = r == rows - 1;
        // Example for a moving loop with four rows: 7, 6, 5 and 17 samples; any further row above
        // the bottom also takes 5.
        const int m = bottom ? bottomCount : counts[std::min(r, 2)];
        AppendInteger(e.RowSampleCounts, m);
        if (bottom) {
            // Only the bottom row keeps its nodes and weights, since its samples spread over E
            // below its top, not over a row thickness.
            e.BottomRowDepths.assign(m, 0.0);
            e.BottomRowWeights.assign(m, 0.0);
            e.KernelBottomDepth = z[r] + E;
        }
        for (int j = 0; j < m; ++j) {
            double depth;
            if (bottom) {
                depth = z[r] + BornGaussNode(j, m) * E;
                e.BottomRowDepths[j] = depth;
                e.BottomRowWeights[j] = BornGaussWeight(j, m);
            } else {
                // Needs NodesZ to hold the next row's top; the bottom row never takes this branch.
                depth = z[r] + BornGaussNode(j, m) * (z[r + 1] - z[r]);
            }
            AppendDouble(e.LayerTops, depth);
            AppendDouble(e.LayerResistivities, value);
            AppendInteger(e.DepthSampleLayers, static_cast<std::int32_t>(e.LayerTops.size()) - 1);
        }
    }
    thicknessesFromTops(e);
}

// Only each host's resistivities are kept; the tops, thicknesses and sample lists left in e are
// the last host's, and they match every host because they depend on the mesh, set-up and height
// alone.
void BuildAllHostLayers(BornEngine &e, double height)
{
    e.HostLayerResistivities.resize(e.HostModels.size());
    for (size_t i = 0; i < e.HostModels.size(); ++i) {
        BuildHostLayers(e, e.HostModels[i], height);
        e.HostLayerResistivities[i] = e.LayerResistivities;
    }
}

// Hosts lie evenly from the first sounding's position to the last; example: n = 3 between 0 and
// 100 gives 0, 50, 100. With no soundings every entry stays 0.
void SetHostPositions(BornEngine &e, int n)
{
    e.HostPositions.assign(std::max(n, 0), 0.0);
    if (n <= 0 || e.Line.Soundings.empty())
        return;
    const double x0 = e.BornPosition(0);
    const double x1 = e.BornPosition(e.Line.Soundings.size() - 1);
    if (n == 1) {
        e.HostPositions[0] = x0;
        return;
    }
    for (int i = 0; i < n; ++i)
        e.HostPositions[i] = x0 + (x1 - x0) * i / (n - 1);
}

// Each row gets a vertically smoothed conductivity per inner column; one host takes the inverse of
// their median, several hosts a distance-weighted average over their zones blended with that
// median.
void BuildHostModels(BornEngine &e)
{
    const auto &x = e.Line.NodesX;
    const auto &rho = e.Line.ModelValues;
    const int columns = e.ColumnCount();
    const int hosts = static_cast<int>(e.HostModels.size());
    if (columns == 0 || hosts == 0)
        return;
    if (hosts > 1 && static_cast<int>(e.HostPositions.size()) < hosts)
        throw RangeError("host models: fewer host positions than host models");

    // Needs NodesX to hold columns + 1 edges.
    arofdoubleM widths(columns);
    for (int k = 0; k < columns; ++k)
        widths[k] = std::fabs(x[k + 1] - x[k]);
    // Half the median column width is the distance scale of the zone weights.
    const double w = MedianOfArray(widths) / 2.0;

    int first = e.ExtraCells, last = columns - 1 - e.ExtraCells;
    if (first > last) { // the extra cells leave no inner column: use them all
        first = 0;
        last = columns - 1;
    }
    if (static_cast<int>(rho.size()) < columns)
        throw RangeError("host models: fewer model columns than mesh columns");
    const int rows = static_cast<int>(rho[first].size());
    for (auto &h : e.HostModels)
        h.resize(rows);

    arofdoubleM g(last - first + 1);
    for (int s = 0; s < rows; ++s) {
        for (int c = first; c <= last; ++c) {
            const arofdoubleM &col = rho[c];
            // Example for an inner row: (10/rho[s] + 1/rho[s-1] + 1/rho[s+1]) / 12; the top and
            // bottom rows divide by 11.
            double sum = 10.0 / rowValue(col, s);
            double count = 10.0;
            if (s > 0)
                sum += 1.0 / rowValue(col, s - 1), count += 1.0;
            if (s < rows - 1)
                sum += 1.0 / rowValue(col, s + 1), count += 1.0;
            g[c - first] = sum / count;
        }
        const double gm = MedianOfArray(g);
        if (hosts == 1) {
            e.HostModels[0][s] = 1.0 / gm;
            continue;
        }
        for (int j = 0; j < hosts; ++j) {
            const double p = e.HostPositions[j];
            double sw = 0.0, swg = 0.0;
            for (int c = first; c <= last; ++c) {
                const double xc = (x[c] + x[c + 1]) / 2.0;
                // A host's zone runs between the midpoints to its neighbours; a centre exactly on
                // a midpoint counts in both zones.
                if (j < hosts - 1 && xc > (p + e.HostPositions[j + 1]) / 2.0)
                    continue;
                if (j > 0 && xc < (e.HostPositions[j - 1] + p) / 2.0)
                    continue;
                // Example: a column centre w away weighs 1/2, one 3w away 1/4.
                const double W = 1.0 / (std::fabs(p - xc) / w + 1.0);
                sw += W;
                swg += W * g[c - first];
            }
            // A zone without a column centre holds the line median alone.
            const double h = sw > 0.0 ? swg / sw : gm;
            // Three parts zone average to one part line median, in conductivity, then inverted.
            // Example: h = 0.02, gm = 0.01 gives 0.0175, about 57.1 ohm-m.
            e.HostModels[j][s] = 1.0 / ((3.0 * h + gm) / 4.0);
        }
    }
}

} // namespace born

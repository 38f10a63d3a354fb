/*
 * Turns a SectionRenderer's cells or layered model into a SmoothScene of pixel vertices that carry
 * colour-scale positions. In cell mode, SmoothNodeValues averages cell values onto mesh nodes, and
 * buildCells makes one fan per cell whose corners take those node values. In layered mode,
 * buildLayers makes quads, top lines and labels for each layer. BuildSmoothScene chooses between
 * the two modes.
 */
#include "modelsection/SmoothImageGeometry.h"

#include "numerics/LinLog.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

void AddDistinctValue(arofdoubleM &list, double value, double tolerance)
{
    if (value == NoValue)
        return;
    // A value within tolerance of any listed one counts as a duplicate: with tolerance 0.00001,
    // 10.000005 is dropped when 10 is listed.
    for (double v : list)
        if (std::fabs(v - value) < tolerance)
            return;
    list.push_back(value);
}

// Bubble sort, ascending, repeated until a pass makes no swap; equal values never swap, so their
// order is kept.
void SortValues(arofdoubleM &list)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i] > list[i + 1]) {
                std::swap(list[i], list[i + 1]);
                swapped = true;
            }
    }
}

ararofdoubleM SmoothNodeValues(const SectionRenderer &s)
{
    const std::int32_t nx = std::int32_t(s.XNodes.size()), nz = std::int32_t(s.ZNodes.size());
    ararofdoubleM n(size_t(std::max(0, nx)), arofdoubleM(size_t(std::max(0, nz)), 0.0));
    // Without values or cells every node stays 0; this return also keeps the clamp bounds below
    // non-negative, as std::clamp needs lo <= hi.
    if (s.Values.empty() || s.LastColumn < 0 || s.LastRow < 0)
        return n;
    const auto &v = s.Values[0];
    const double c = s.LinLogConstant;
    // Averaging happens in the scale's transform: in mode 1, cells 1, 100, 1, 100 give exp(ln100 /
    // 2) = 10 instead of 50.5.
    const auto to = [&](double x) {
        return s.ScaleMode == 1 ? std::log(x) : s.ScaleMode == 2 ? ValueToLinLog(x, c) : x;
    };
    const auto from = [&](double t) {
        return s.ScaleMode == 1 ? std::exp(t) : s.ScaleMode == 2 ? LinLogToValue(t, c) : t;
    };
    for (std::int32_t i = 0; i < nx; ++i)
        for (std::int32_t j = 0; j < nz; ++j) {
            double sum = 0;
            for (int di = -1; di <= 0; ++di)
                for (int dj = -1; dj <= 0; ++dj) {
                    // Node i lies between cells i-1 and i; clamping makes edge nodes repeat the
                    // nearest cell, so node (0,0) takes cell (0,0) four times.
                    const std::int32_t ci = std::clamp(i + di, 0, s.LastColumn);
                    const std::int32_t cj = std::clamp(j + dj, 0, s.LastRow);
                    sum += to(v[size_t(ci)][size_t(cj)]);
                }
            n[size_t(i)][size_t(j)] = from(sum / 4);
        }
    return n;
}

namespace
{

SmoothVertex vertex(const SectionRenderer &s, double x, double depth, double value)
{
    return {s.XValueToColumn(x), s.YValueToRow(depth), s.ScaleFraction(value)};
}

void buildCells(const SectionRenderer &s, SmoothScene &scene)
{
    // Cell (i, j) reads nodes i and i+1 across and j and j+1 down, so nodes up to LastColumn + 1
    // and LastRow + 1 are read.
    const ararofdoubleM n = SmoothNodeValues(s);
    for (std::int32_t i = 0; i <= s.LastColumn; ++i)
        for (std::int32_t j = 0; j <= s.LastRow; ++j) {
            SmoothFan f;
            const auto corner = [&](std::int32_t a, std::int32_t b) {
                return vertex(s, s.XNodes[size_t(a)], s.NodeDepth(a, b), n[size_t(a)][size_t(b)]);
            };
            f.corners = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            // The centre, texture coordinate included, is the plain mean of the corners.
            for (const SmoothVertex &c : f.corners) {
                f.centre.column += c.column / 4;
                f.centre.row += c.row / 4;
                f.centre.tex += c.tex / 4;
            }
            scene.fans.push_back(f);
        }
}

void buildLayers(const SectionRenderer &s, double axisMax, SmoothScene &scene)
{
    const alayers &L = s.Layers;
    if (L.empty() || s.XNodes.size() < 2)
        return;
    // A single layer has no layer 1: it uses its own boundary where layer 1's is asked for.
    const layer &second = L.size() > 1 ? L[1] : L[0];
    // Each layer is sampled at the x nodes plus the x of layer 1's boundary points, so that
    // boundary's kinks fall on quad edges.
    arofdoubleM xs = s.XNodes;
    for (const complex &p : second.Boundary)
        AddDistinctValue(xs, p.re, 0.00001);
    SortValues(xs);
    // With either non-linear scale, values are interpolated between their logarithms and then
    // exponentiated, so halfway between 1 and 100 lies 10.
    const bool nonLinear = s.ScaleMode != 0;
    const double x0 = s.XNodes.front(), xl = s.XNodes.back();
    const auto boundaryAt = [](const layer &l, double x) {
        return l.Boundary.empty() ? 0.0 : InterpolateInPairs(l.Boundary, x);
    };
    const auto surfaceAt = [&](double x) {
        return s.SurfaceDepths.empty() ? 0.0 : InterpolateInTable(s.XNodes, s.SurfaceDepths, x);
    };
    for (size_t q = 0; q < L.size(); ++q) {
        const arofdoubleM &values = L[q].Values[0];
        if (values.empty())
            continue;
        const arofdoubleM r = nonLinear ? LnArray(values) : values;
        const size_t nv = r.size();
        // Values are spread evenly over the x nodes' range: 3 values over 0..100 sit at 0, 50 and
        // 100, and a single value holds everywhere.
        arofdoubleM sk(nv);
        for (size_t k = 0; k < nv; ++k)
            sk[k] = nv == 1 ? x0 : x0 + (xl - x0) * double(k) / double(nv - 1);
        const auto valueAt = [&](double x) {
            const double t = nv == 1 ? r[0] : InterpolateInTable(sk, r, x);
            return nonLinear ? std::exp(t) : t;
        };
        const bool last = q + 1 == L.size();
        std::vector<SmoothVertex> top, bottom;
        for (double x : xs) {
            const double d = q == 0 ? surfaceAt(x) : boundaryAt(L[q], x);
            top.push_back(vertex(s, x, d, valueAt(x)));
        }
        for (auto it = xs.rbegin(); it != xs.rend(); ++it) {
            const double x = *it;
            // The last layer reaches 100 below its own boundary or ZMax, whichever is larger.
            const double d = !last ? boundaryAt(L[q + 1], x) : std::max(boundaryAt(L[q], x) + 100, s.ZMax);
            bottom.push_back(vertex(s, x, d, valueAt(x)));
        }
        std::reverse(bottom.begin(), bottom.end()); // ascending x like the top
        // Each pair of neighbouring samples gives one quad and one segment of the top line; layers
        // without values give neither.
        for (size_t k = 0; k + 1 < top.size(); ++k)
            scene.quads.push_back({{top[k], top[k + 1], bottom[k + 1], bottom[k]}});
        for (size_t k = 0; k + 1 < top.size(); ++k)
            scene.lines.push_back({top[k].column, top[k].row, top[k + 1].column, top[k + 1].row});
    }
    // Value labels in the middle of each layer.
    const double a = axisMax;
    // Labels spread over XMin..XMax, at the middle of their layer with both bounds cut at axisMax:
    // a last layer with boundary 40 and axisMax 100 is labelled at depth 70.
    for (size_t i = 0; i < L.size(); ++i) {
        const arofdoubleM &values = L[i].Values[0];
        const size_t n = values.size();
        for (size_t j = 0; j < n; ++j) {
            const double x =
                n == 1 ? (s.XMin + s.XMax) / 2 : s.XMin + (s.XMax - s.XMin) * double(j) / double(n - 1);
            double depth;
            if (i == 0)
                depth = (surfaceAt(x) + std::min(boundaryAt(second, x), a)) / 2;
            else if (i + 1 == L.size())
                depth = (std::min(boundaryAt(L[i], x), a) + a) / 2;
            else
                depth = (std::min(boundaryAt(L[i], x), a) + std::min(boundaryAt(L[i + 1], x), a)) / 2;
            SmoothLabel label;
            label.text = FloatToTextAuto(1, 1, values[j]);
            label.column = s.XValueToColumn(x);
            label.row = s.YValueToRow(depth);
            // A lone value counts as first and aligns left.
            label.align = j == 0 ? 0 : j + 1 == n ? 2 : 1;
            label.flagged = j < L[i].ValueFlags[0].size() && L[i].ValueFlags[0][j];
            scene.labels.push_back(label);
        }
    }
}

} // namespace

SmoothScene BuildSmoothScene(const SectionRenderer &s, double depthAxisMaximum)
{
    SmoothScene scene;
    // Layered mode takes precedence; if neither mode is usable, the scene stays empty.
    if (s.LayeredMode)
        buildLayers(s, depthAxisMaximum, scene);
    else if (!s.Values.empty() && s.LastColumn >= 0 && s.LastRow >= 0)
        buildCells(s, scene);
    return scene;
}

} // namespace qelt

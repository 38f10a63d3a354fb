/*
 * Holds a cell mesh whose columns hang below a topography line, with value layers stacked over it.
 * CreateModel and SetTopography keep a fixed order: take the topography, set the X nodes, drape
 * (which sizes SurfaceDepths to the X nodes and finds MaxSurfaceDepth), then set ZMax and the Z
 * nodes. That way LastColumn and LastRow are known before the cell tables and layers are sized
 * from them. Edits report through OnNotice, OnChangingGrid and OnAfterChangingParameter.
 */
#include "core/ModelSection.h"

#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// Resizes a [column][row] table, keeping entries that exist in both sizes.
template <class Table, class T>
void resizeTable(Table &t, std::size_t columns, std::size_t rows, const T &fill)
{
    t.resize(columns);
    for (auto &col : t)
        col.resize(rows, fill);
}

// A usable bottom of the mesh: the draping divides by the last Z node.
bool zNodesUsable(const arofdoubleM &z)
{
    return !z.empty() && std::isfinite(z.back()) && z.back() != 0.0;
}

} // namespace

void ModelSection::CreateModel(const arofdoubleM &xNodes, const arofdoubleM &zNodes, double halfSpace,
                               const arofcomplexM &topography)
{
    // Returns with no change and no notice when there is no X node, or when the last Z node is
    // zero or not finite.
    if (xNodes.empty() || !zNodesUsable(zNodes))
        return;
    takeTopography(topography);
    // Only the first model resets the colour range to a decade on each side of the half-space; a
    // rebuilt model keeps its range.
    if (Values.empty())
        SetColorRange(1, halfSpace / 10, halfSpace * 10, 0);
    else
        ClearSelection();
    Values.clear();
    LayerOrder.clear();
    ActiveLayer = 0;
    XMin = xNodes.front();
    XMax = xNodes.back();
    ZMin = zNodes.front();
    if (halfSpace != 0)
        HalfSpace = halfSpace;
    CursorValue = HalfSpace;
    SetXNodes(0, xNodes);
    DrapeTopography();
    // ZMax must come after DrapeTopography, since it adds the deepest surface point below the
    // reference.
    ZMax = zNodes.back() + MaxSurfaceDepth;
    SetZNodes(0, zNodes);
    resizeCellArrays();
    AddValueLayer();
    UpdateLinLogConstant();
    ActiveLayer = 0;
    notify(ModelNotice::ExtentChanged);
}

void ModelSection::SetTopography(const arofcomplexM &topography)
{
    if (XNodes.empty() || !zNodesUsable(ZNodes))
        return;
    takeTopography(topography);
    XMin = XNodes.front();
    XMax = XNodes.back();
    ZMin = ZNodes.front();
    SetXNodes(0, arofdoubleM(XNodes));
    DrapeTopography();
    ZMax = ZNodes.back() + MaxSurfaceDepth;
    SetZNodes(0, arofdoubleM(ZNodes));
    notify(ModelNotice::ExtentChanged);
    CursorValue = HalfSpace;
    ClearSelection();
    LayerOrder = {0};
    ActiveLayer = 0;
    UpdateLinLogConstant();
    notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::ClearSelection()
{
    for (auto &col : SelectedCells)
        std::fill(col.begin(), col.end(), false);
    SelectionPolygon.clear();
}

// A new topography line: editing mode back to cells, no hovered cell.
void ModelSection::takeTopography(const arofcomplexM &topography)
{
    EditMode = 1;
    FollowsTopo = false;
    TopoX.clear();
    TopoZ.clear();
    for (const complex &p : topography) {
        TopoX.push_back(p.re);
        TopoZ.push_back(p.im);
    }
    HoverColumn = -1;
    HoverRow = -1;
}

void ModelSection::resizeCellArrays()
{
    const std::size_t cols = std::size_t(std::max(0, LastColumn + 1));
    const std::size_t rows = std::size_t(std::max(0, LastRow + 1));
    resizeTable(SelectedCells, cols, rows, false);
    resizeTable(FixedCells, cols, rows, false);
    resizeTable(CellBounds, cols, rows, complex{});
}

void ModelSection::DrapeTopography()
{
    SurfaceDepths.assign(XNodes.size(), 0.0);
    if (TopoX.empty() || XNodes.empty()) {
        FollowsTopo = false;
        MaxTopography = 0.0;
    } else {
        FollowsTopo = true;
        const arofdoubleM e = ResampleTable(XNodes, TopoX, TopoZ);
        const double x0 = XNodes.front(), x1 = XNodes.back();
        bool found = false;
        double h = 0.0;
        for (std::size_t k = 0; k < TopoX.size(); ++k)
            if (TopoX[k] >= x0 && TopoX[k] <= x1 && (!found || TopoZ[k] > h)) {
                h = TopoZ[k];
                found = true;
            }
        // No topography point over the mesh: take the highest ground over the nodes,
        // so the surface still touches depth 0.
        if (!found)
            h = *std::max_element(e.begin(), e.end());
        MaxTopography = h;
        // Depth below the reference is h minus the ground, so the highest point sits at 0.
        // Example: ground at 100 mid-line and 90 at the ends gives depths 0 and 10.
        for (std::size_t i = 0; i < XNodes.size(); ++i)
            SurfaceDepths[i] = h - e[i];
    }
    MaxSurfaceDepth = SurfaceDepths.empty() ? 0.0 : MaxOfArray(SurfaceDepths, 0);
    notify(ModelNotice::ReferenceElevationChanged);
}

double ModelSection::drape(double s, double z) const
{
    const double m = MaxSurfaceDepth;
    const double l = ZNodes.back();
    // With DrapeFactor 0 each node sits z below its own surface (s + z). With 1, the last node z =
    // l lands at m + l in every column, so the bottom is flat. For 0 <= z <= l and DrapeFactor up
    // to 1, the first term never exceeds m + z.
    return std::min(s + z * (1.0 + DrapeFactor * (m - s) / l), m + z);
}

double ModelSection::NodeDepth(std::int32_t i, std::int32_t j) const
{
    const double z = ZNodes.at(std::size_t(j));
    if (!FollowsTopo)
        return z;
    return drape(SurfaceDepths.at(std::size_t(i)), z);
}

double ModelSection::DepthAt(double x, double z) const
{
    if (!FollowsTopo)
        return z;
    return drape(InterpolateInTable(XNodes, SurfaceDepths, x), z);
}

double ModelSection::UndrapeDepth(std::int32_t i, double d) const
{
    if (!FollowsTopo)
        return d;
    const double s = SurfaceDepths.at(std::size_t(i));
    // Solves the uncapped expression of drape for z, so it reverses NodeDepth wherever the cap in
    // drape did not bind.
    return (d - s) / (1.0 + DrapeFactor * (MaxSurfaceDepth - s) / ZNodes.back());
}

bool ModelSection::SetXNodes(std::int32_t count, const arofdoubleM &nodes)
{
    if (!nodes.empty()) {
        XNodes = nodes;
    } else {
        if (count < 2 || XNodes.empty())
            return false;
        const double x0 = XNodes.front(), xl = XNodes.back();
        XNodes.resize(std::size_t(count));
        for (std::int32_t k = 0; k < count; ++k)
            XNodes[std::size_t(k)] = x0 + (xl - x0) * k / (count - 1);
        XNodes.back() = xl;
    }
    XExtent = XMax - XMin;
    LastColumn = std::int32_t(XNodes.size()) - 2;
    fireGridChanged();
    return true;
}

bool ModelSection::SetZNodes(std::int32_t count, const arofdoubleM &nodes)
{
    if (!nodes.empty()) {
        if (!zNodesUsable(nodes))
            return false;
        ZNodes = nodes;
    } else {
        // Undoes ZMax = last node + MaxSurfaceDepth, so the even nodes end where the old bottom
        // did. ZMin + depth is that last node, hence the zero check.
        const double depth = ZMax - ZMin - MaxSurfaceDepth;
        if (count < 2 || !std::isfinite(depth) || ZMin + depth == 0.0)
            return false;
        ZNodes.resize(std::size_t(count));
        for (std::int32_t k = 0; k < count; ++k)
            ZNodes[std::size_t(k)] = ZMin + depth * k / (count - 1);
    }
    ZExtent = ZMax - ZMin;
    LastRow = std::int32_t(ZNodes.size()) - 2;
    fireGridChanged();
    return true;
}

void ModelSection::ClampToLimits(double &v)
{
    // The negated comparison also sends NaN to the lower limit.
    if (!(v >= ParameterMinLimit))
        v = ParameterMinLimit;
    if (v > ParameterMaxLimit)
        v = ParameterMaxLimit;
}

double ModelSection::GetCellValue(std::int32_t c, std::int32_t r) const
{
    const double w = Values.at(std::size_t(ActiveLayer)).at(std::size_t(c)).at(std::size_t(r));
    // A cell still at the half-space value counts as unset in the active layer, so layer 0 shows
    // through. A layer therefore cannot hold exactly the half-space value over a different value
    // in layer 0.
    if (w != HalfSpace)
        return w;
    return Values.at(0).at(std::size_t(c)).at(std::size_t(r));
}

bool ModelSection::SetCellValue(std::int32_t c, std::int32_t r, double &v)
{
    // v is clamped in place, so the caller sees the value that was stored.
    ClampToLimits(v);
    double &cell = Values.at(std::size_t(ActiveLayer)).at(std::size_t(c)).at(std::size_t(r));
    // A fixed cell's bounds widen to include v. From the unset (0, 0), v = 5 gives (0, 5).
    if (FixedCells.at(std::size_t(c)).at(std::size_t(r))) {
        complex &b = CellBounds.at(std::size_t(c)).at(std::size_t(r));
        if (b.re > v)
            b.re = v;
        if (b.im < v)
            b.im = v;
    }
    const bool changed = cell != v;
    cell = v;
    return changed;
}

void ModelSection::SetHalfspaceValue(double v)
{
    if (ViewOnly)
        return;
    ClampToLimits(v);
    const double old = HalfSpace;
    for (auto &lay : Values)
        for (auto &col : lay)
            for (double &cell : col)
                if (cell == old)
                    cell = v;
    HalfSpace = v;
    ColorMin = std::min(ColorMin, v);
    ColorMax = std::max(ColorMax, v);
    fireParameterChanged();
}

bool ModelSection::SetColorRange(int mode, double min, double max, double factor)
{
    double lo, hi;
    if (mode == 0) {
        if (!(factor > 1.0))
            return false;
        lo = HalfSpace / factor;
        hi = HalfSpace * factor;
    } else if (mode == 1) {
        if (!(min < max) || (ScaleMode == 1 && !(min > 0)))
            return false;
        lo = min;
        hi = max;
    } else {
        return false;
    }
    ClampToLimits(lo);
    ClampToLimits(hi);
    // Clamping both ends into the limits can close the range.
    if (!(lo < hi))
        return false;
    ColorMin = lo;
    ColorMax = hi;
    return true;
}

void ModelSection::AddValueLayer()
{
    const std::size_t cols = std::size_t(std::max(0, LastColumn + 1));
    const std::size_t rows = std::size_t(std::max(0, LastRow + 1));
    Values.emplace_back(cols, arofdoubleM(rows, HalfSpace));
    // The new layer's index goes to the front of LayerOrder and becomes active: {1, 0} turns into
    // {2, 1, 0}.
    LayerOrder.insert(LayerOrder.begin(), std::int32_t(LayerOrder.size()));
    ActiveLayer = LayerOrder[0];
    notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::MergeValueLayers()
{
    if (Values.empty())
        return;
    for (std::int32_t c = 0; c <= LastColumn; ++c)
        for (std::int32_t r = 0; r <= LastRow; ++r)
            Values[0][std::size_t(c)][std::size_t(r)] = GetCellValue(c, r);
    Values.resize(1);
    ActiveLayer = 0;
    LayerOrder = {0};
    fireParameterChanged();
}

void ModelSection::UpdateLinLogConstant()
{
    const auto decade = [](double v) { return v == 0.0 ? -100.0 : std::ceil(PortableLog10(std::fabs(v))); };
    // decade is ceil(log10|v|), with zero counting as -100; the constant sits three decades below
    // the larger end. Example: ColorMin 0.5 and ColorMax 2000 give decades 0 and 4, so the
    // constant is 10.
    LinLogConstant = PortablePow(10.0, std::max(decade(ColorMax), decade(ColorMin)) - 3.0);
}

} // namespace qelt

// The pseudo-2D inversion's cells for the user boundaries: one per listed station and layer
// (the bottom layer excepted), reaching halfway to the neighbouring stations and following the
// surface from edge to edge.
#include "inversion/Pseudo2DInversion.h"

namespace qelt
{

// Returns ns * (nl - 1) cells in station-major order, matching ParameterIndexOf. The result is
// empty when the list has no station, the layer count is below 2, or the first station has fewer
// depths than layers.
std::vector<BoundaryCell> Pseudo2DInversion::StationBoundaryCells() const
{
    std::vector<BoundaryCell> cells;
    const em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    const std::int32_t ns = static_cast<std::int32_t>(Pseudo2DStationList.size());
    const std::int32_t nl = Pseudo2DLayerCount;
    if (ns < 1 || nl < 2)
        return cells;
    // The first listed station's depths serve every station. They are measured from D[0], so each
    // cell hangs below the surface at its two edges.
    const em1d::StationData &first = stations.at(static_cast<std::size_t>(Pseudo2DStationList[0]));
    const arofdoubleM &D = first.Depths;
    if (D.size() < static_cast<std::size_t>(nl))
        return cells;

    // Column edges and the surface depths at them: the end stations, then the midpoints.
    arofdoubleM x(static_cast<std::size_t>(ns) + 1), surface(static_cast<std::size_t>(ns) + 1);
    auto st = [&](std::int32_t k) -> const em1d::StationData & {
        return stations.at(static_cast<std::size_t>(Pseudo2DStationList[static_cast<std::size_t>(k)]));
    };
    // There are ns + 1 edges: stations at 0, 10 and 30 give x = 0, 5, 20, 30, so the end columns
    // start at the end stations.
    x[0] = st(0).Position;
    surface[0] = st(0).SurfaceDepth;
    for (std::int32_t k = 1; k < ns; ++k) {
        x[k] = (st(k - 1).Position + st(k).Position) / 2.0;
        surface[k] = (st(k - 1).SurfaceDepth + st(k).SurfaceDepth) / 2.0;
    }
    x[ns] = st(ns - 1).Position;
    surface[ns] = st(ns - 1).SurfaceDepth;

    const std::int32_t cellLayers = nl - 1;
    // Neighbours outside the station range or the cell layers get -1.
    auto param = [&](std::int32_t s, std::int32_t k) {
        return k >= 0 && k < ns && s >= 0 && s < cellLayers ? ParameterIndexOf(s, k) : -1;
    };
    cells.reserve(static_cast<std::size_t>(ns) * cellLayers);
    for (std::int32_t k = 0; k < ns; ++k)
        for (std::int32_t s = 0; s < cellLayers; ++s) {
            BoundaryCell c;
            c.Parameter = ParameterIndexOf(s, k);
            // With D = {0.5, 2, 5} and s = 1, the cell spans 1.5 to 4.5 below the surface at each
            // edge.
            const double top = D[s] - D[0], bottom = D[s + 1] - D[0];
            c.F = {x[k], surface[k] + top};
            c.G = {x[k + 1], surface[k + 1] + top};
            c.H = {x[k + 1], surface[k + 1] + bottom};
            c.I = {x[k], surface[k] + bottom};
            c.Right = param(s, k + 1);
            c.Left = param(s, k - 1);
            c.Above = param(s - 1, k);
            c.Below = param(s + 1, k);
            c.AboveLeft = param(s - 1, k - 1);
            c.AboveRight = param(s - 1, k + 1);
            c.BelowRight = param(s + 1, k + 1);
            c.BelowLeft = param(s + 1, k - 1);
            cells.push_back(c);
        }
    return cells;
}

void Pseudo2DInversion::CutLinksByBoundaries()
{
    if (!HasUsableBoundary(UserBoundaries))
        return;
    // Without a usable boundary the links keep their weights.
    ApplyLinkFactors(BoundaryLinkFactors(StationBoundaryCells(), Pseudo2DKindParamCount, UserBoundaries),
                     Pseudo2DLinks);
}

} // namespace qelt

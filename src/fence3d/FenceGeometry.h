#pragma once
// Turning 2D models into the fence's 3D geometry: a model's keys into a line, the line's
// preparation, the section mesh laid along the plan polyline and cut to the model's outline,
// and the scene's extents.
#include "fence3d/FenceLines.h"

#include <string>

namespace qelt
{

// What a MOD2D file gives the fence (lengths as in the file, in its units).
struct FenceModelKeys {
    std::string Units = "m";
    arofstrM Names;
    arararofdoubleM Values; // [parameter][column][row]
    arofdoubleM XGrid, ZGrid, TopoGrid;
    double TopoShift = 0.0;
    double TopoC = 0.0;
    arofcomplexM GeoCoord;
    arofcomplexM Cutting;
};

// The viewer's state that the geometry reads.
struct FenceScene {
    FenceLineList Lines; // 0 the slice plane, 1 the current line
    int ActiveParameter = 0;
    arofboolM ParamLogScale{true, false};
    bool LogVertical = false; // the 3D chart's vertical axis is logarithmic
    double MinX = 1e19, MaxX = -1e19, MinY = 1e19, MaxY = -1e19, MinZ = 1e19, MaxZ = -1e19;
};

// The most mesh nodes (x nodes times z nodes) a fence line may have: its 3D points are built
// node by node, so larger grids are refused before anything is allocated.
inline constexpr double MaxFenceGridNodes = 4e6;

// A line from a model's keys; false (line unchanged, why set) when the first parameter is not
// "rho" or the grid has more than MaxFenceGridNodes nodes.
// kilometreProgram: the program works in kilometres.
bool LineFromModelKeys(const FenceModelKeys &keys, const QString &fileName, bool kilometreProgram,
                       FenceLine &line, std::string *why = nullptr);

void PrepareLineData(FenceScene &scene, int i);
void BuildLineGeometry(FenceScene &scene, int i);
void RebuildAllLines(FenceScene &scene);
void ComputeExtents(FenceScene &scene);

// Vertical coordinate of a node at depth below ground g under the line's draping.
double NodeDepth(const FenceScene &scene, const FenceLine &line, double ground, double depth);
// The plan point at fraction f of the polyline's length (extrapolated on the end segment beyond
// its end). The polyline needs 2 vertices.
complex PointAlongPolyline(const arofcomplexM &polyline, double f);

// Geometry of the outline cut.
bool PointInCutPolygon(complex p, const arofcomplexM &polygon);
bool SegmentsCross(complex a, complex b, complex c, complex d);
complex LineIntersection(complex a, complex b, complex c, complex d);
void AppendUniquePair(arofcomplexM &list, complex pair);

} // namespace qelt

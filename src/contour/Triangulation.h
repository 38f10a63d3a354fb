#pragma once
// Delaunay triangulation of scattered section points and the geometry helpers of the
// boundary trimming. No Qt: plain vectors in, vertex-index triangles out.
#include "contour/ContourTypes.h"
#include "numerics/NumTypes.h"

#include <array>
#include <functional>
#include <vector>

namespace qelt::contour
{

struct DelaunayResult {
    // Triangles as vertex indices, each turning clockwise with x to the right and z upwards
    // (negative SignedArea).
    std::vector<std::array<int, 3>> triangles;
    // Per vertex (index 0 unused): the vertex that stands for it in the triangulation.
    // Points at one position are merged into the one of smallest index.
    std::vector<int> representative;
};

// Triangulates points 1..n given as x[i], z[i] (index 0 unused; both vectors n + 1 long).
// Exact predicates; the result is that of inserting the points in the order of increasing x,
// then z, with a point on a circumcircle counting as inside it (each set of cocircular points
// fanned from its last point in that order), so it does not depend on the input order.
// Expected time n log n, collinear rows included.
// All points on one line give no triangle. progress (optional) hears every 100th insertion.
DelaunayResult DelaunayTriangulate(const std::vector<double> &x, const std::vector<double> &z,
                                   const std::function<void(int done, int total)> &progress = {});

// The coordinates the triangulation works in: x as given, z mapped onto the x range so
// that both directions weigh alike (unless keepZ). Without an extent in x or z, z stays.
void TriangulationCoordinates(const std::vector<dVertex3d> &vertices, int n, bool keepZ,
                              std::vector<double> &x, std::vector<double> &z);

// Links triangles 1..count across shared edges and sets the outline marks.
void LinkNeighbours(std::vector<ContourTriangle> &triangles, int count);

// ((b.x - a.x)(c.z - a.z) - (c.x - a.x)(b.z - a.z)) / 2: positive for counter-clockwise
// order with z upwards.
double SignedArea(const complex &a, const complex &b, const complex &c);

// Ray-crossing test; a point within 1e-10 of a polygon vertex is outside.
bool PointInOutline(const complex &p, const complex *polygon, int m);

} // namespace qelt::contour

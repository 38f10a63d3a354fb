#pragma once
// Perpendicular projection of plan points onto the profile's plan trace, and the inverse
// mapping from a profile position to a plan point.
#include "numerics/NumTypes.h"

#include <array>
#include <vector>

namespace qelt
{

// One point to project: 0 x, 1 y (plan), 3 x and 4 y of the projected point, 5 its signed
// distance along the trace, 7 the distance from the point to the trace; 2 and 6 unused.
using ProjectionPoint = std::array<double, 8>;
using ar3a = std::vector<ProjectionPoint>;

// False without a trace of 2 points, on a trace without length, with a missing coordinate, or
// when the points lie on average more than 10 trace lengths from the trace's middle.
bool CanProjectPoints(const arofcomplexM &trace, const ar3a &points);

// Fills fields 3, 4, 5 and 7 of every point. The first and last segments count as extended
// by 100000 beyond the trace's ends; a point whose foot misses every segment takes the
// nearest vertex.
void ProjectOntoProfile(const arofcomplexM &trace, ar3a &points);

// The plan point of profile position p, the positions x0..xn being spread over the whole trace
// in proportion to length. Positions beyond either end extrapolate along the end segment.
// (NoValue, NoValue) with fewer than 2 trace points.
complex ProfilePositionToMap(const arofcomplexM &trace, double x0, double xn, double p);

// A trace whose ends stand at the profile positions first and last (the end stations) turned into
// one that spans the mesh x0..xn, as ProfilePositionToMap reads every trace: each end moves along
// its end segment by its share, so that every position keeps the plan point it had on the
// original trace. The trace itself when there is nothing to span.
arofcomplexM TraceOverMesh(const arofcomplexM &trace, double first, double last, double x0, double xn);

} // namespace qelt

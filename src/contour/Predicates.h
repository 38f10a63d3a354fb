#pragma once
// Exact orientation and in-circle signs for double coordinates: a floating-point
// filter first, exact expansion arithmetic when the filter cannot decide.

namespace qelt::contour
{

// Sign of ((b - a) x (c - a)): +1 counter-clockwise, -1 clockwise, 0 collinear.
int orient2d(double ax, double ay, double bx, double by, double cx, double cy);

// For a counter-clockwise triangle a, b, c: +1 when d lies inside its circumcircle,
// 0 on it, -1 outside.
int incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy);

} // namespace qelt::contour

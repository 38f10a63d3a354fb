#pragma once
// The smooth image of a contour section without OpenGL: the palette coordinate of a value
// and the scene of visible triangles in picture pixels.
#include "contour/PseudoSectionModel.h"
#include "modelsection/SmoothImageGeometry.h"

#include <functional>

namespace qelt
{

// The palette coordinate of a value on the section's scale, clamped to 0.01 .. 0.99.
double ScaleFraction(double value, double rangeMin, double rangeMax, bool logScale);

// The visible triangles; column and row turn DataX and DataZ into picture pixels.
SmoothScene ContourSmoothScene(const PseudoSectionModel &m, const std::function<double(double)> &column,
                               const std::function<double(double)> &row);

} // namespace qelt

#pragma once
// The print page's location map: the line's plan trace in red over a square map picture
// around it.
#include "fence3d/AerialMap.h"
#include "numerics/NumTypes.h"

#include <QImage>

#include <functional>

namespace qelt
{

// Gives the aerial picture of the square window (x and y limits in plan metres), or a null
// image when there is none.
using AerialMapSource =
    std::function<QImage(int width, int height, double xMin, double yMin, double xMax, double yMax)>;

// A null image for a trace of fewer than two points; without a source (or when it gives no
// picture) the red trace on white.
QImage DrawLocationMap(const arofcomplexM &trace, int width, int height, const AerialMapSource &aerial = {});

// The aerial-map client as a picture source for plan coordinates in UTM zone, metresPerUnit
// metres each (1000 in a kilometre program); an empty source without a key (then nothing is
// asked). A failed fetch gives a null picture.
AerialMapSource AerialLocationMapSource(const AerialMapSettings &settings, int zone, double metresPerUnit = 1.0);

} // namespace qelt

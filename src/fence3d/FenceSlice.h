#pragma once
// The horizontal slice of the fence: where the sections' vertical mesh edges cross a plane,
// triangulated in plan coordinates by the contour section's triangulation; its outline and the
// three slice files.
#include "fence3d/FenceGeometry.h"

#include <QString>

#include <functional>
#include <string>

namespace qelt
{

struct SlicePlane {
    bool Visible = true;
    double Value = 0.0;    // the typed value
    bool DepthMode = true; // depth below the ground; otherwise a constant level (elevation)
    double Level() const { return DepthMode ? Value : -Value; }
};

// Called every 100 points with the percentage done; empty text at the end.
using SliceProgress = std::function<void(const QString &status)>;

// Builds entry 0 of the scene from the plane: true when a triangulated slice was made. Lines
// from 1 up with HighParameter >= parameter take part (hidden ones too); a node column (X, Y)
// gives its first crossing only. With a base file name the slice files are written (a file
// that cannot be written sets why and the result stays true).
bool BuildXYSlice(FenceScene &scene, const SlicePlane &plane, int parameter, const QString &baseFileName = {},
                  const SliceProgress &progress = {}, std::string *why = nullptr);

// Number of slice points (entries 1..n; the enclosing triangle's three vertices follow).
std::size_t SlicePointCount(const FenceLine &slice);

// The outline of the slice's triangles as a chain of plan points; closed chains repeat their
// first point.
arofcomplexM SliceOutline(const FenceLine &slice);

// The slice files' texts.
std::string SliceDepthText(const FenceLine &slice);   // .dat1
std::string SliceValueText(const FenceLine &slice);   // .dat2
std::string SliceOutlineText(const FenceLine &slice); // .bln

} // namespace qelt

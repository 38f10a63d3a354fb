#pragma once
// The fence's export to the outside mapping program: horizontal slices at several depths are
// written as point and outline files with a level file and a script that grids, blanks and draws
// them, either as contour maps side by side or as a 3D stack of surfaces.
#include "fence3d/FenceGeometry.h"
#include "fence3d/FenceScene3d.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace qelt
{

// The depth range the slice dialog offers: in level mode (constant elevation) the typed values
// -Z over the points of lines 1..; below the ground 0 .. the largest |Z - Surface| over the
// points named by the lines' cells.
struct SliceDepthSpan {
    double Min = 0, Max = 0;
};
SliceDepthSpan SliceDepthRange(const FenceScene &scene, bool belowGround);
// n evenly spaced depths strictly inside the range.
arofdoubleM FillSliceDepths(const SliceDepthSpan &span, int n);
// The table's texts read back: numbers inside the range (ends included), others dropped.
arofdoubleM AcceptSliceDepths(const QStringList &texts, const SliceDepthSpan &span);
// The slices' order: reversed below the ground for the 3D stack and in level mode for the maps.
arofdoubleM OrderSliceDepths(arofdoubleM depths, bool belowGround, bool threeD);

// The level file's values and colours: -100000 first, then 100 levels (continuous palette) or
// steps - 1 levels (stepped) inside the colour-scale limits, on a logarithmic scale in log steps.
struct SurferLevelSet {
    arofdoubleM Values;
    arofintM Colors;
    bool Stepped = false;
};
SurferLevelSet SurferLevelsOf(ColourScale3d &scale);
std::string SurferLevelText(const SurferLevelSet &levels);

struct SurferSliceRequest {
    QString Folder; // ends with "/"
    int Columns = 100, Rows = 100;
    arofdoubleM Depths; // in script order
    bool ThreeD = true;
    // Builds the slice at a depth and writes base.dat1, .dat2 and .bln; false when no slice.
    std::function<bool(double depth, const QString &base)> BuildSlice;
};

// Writes cont.lvl, the slices' files, box.dat (3D with two or more depths) and tmp.bas (CR LF
// line ends) into the folder. Nothing is written with fewer than two lines besides the slice
// plane. False with why set when a file cannot be written.
bool WriteSurferSliceScript(const FenceScene &scene, const SurferLevelSet &levels,
                            const SurferSliceRequest &request, QString *why = nullptr);

} // namespace qelt

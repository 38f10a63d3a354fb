#pragma once
// Drawing of the fence on the 3D chart: the lines and the slice as textured polygons (opaque,
// or sorted and blended when the opacity curve asks for it), the boreholes, the aerial picture
// on the floor and the colour legend.
#include "fence3d/FenceGeometry.h"
#include "fence3d/FenceScene3d.h"
#include "fence3d/Plot3d.h"

#include <QRect>

namespace qelt
{

struct FenceDrawState {
    FenceScene *Scene = nullptr;
    ColourScale3d Colours;
    QImage PaletteTexture;
    arofcomplexM OpacityCurve = DefaultOpacityCurve();
    const geology::arcar *Boreholes = nullptr;
    bool ShowBoreholes = true;
    QImage GroundTexture;
    arofcomplexM GroundCorners;
    // Legend place in chart pixels.
    int LegendLeft = 10, LegendRight = 60, LegendTop = 10, LegendBottom = 200;

    SceneLists Lists;
    // Cached borehole column pictures (rebuilt when the vertical axis's length changes).
    std::vector<QImage> BoreholePictures;
    int BoreholePictureHeight = -1;

    // Statistics of the last frame, for tests.
    bool LastTransparent = false;
    int LastTriangles = 0;
    int LastPolygons = 0;
    int LastBackFacing = 0;

    void BuildPaletteTexture() { PaletteTexture = Colours.BuildPaletteTexture(); }
};

// The scene hook of the 3D chart.
void Draw3DScene(FenceDrawState &state, const Plot3dFrame &frame);
// The colour legend at (left, top) .. bottom in chart pixels; nothing with fewer than two lines.
void DrawColorLegend(FenceDrawState &state, QPainter &p);

} // namespace qelt

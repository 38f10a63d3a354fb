#pragma once
// Everything of the 3D fence picture that is not a GL call: the axis mapping of the 3D chart,
// the camera, the colour scale and its palette texture, the opacity curve, the polygon lists
// with their depth order, the legend ticks and the borehole column pictures. Model code: no
// widgets, no GL.
#include "chart/AxisScale.h"
#include "fence3d/FenceLines.h"
#include "linefiles/Boreholes.h"
#include "modelsection/GradPalette.h"
#include "numerics/NumTypes.h"

#include <QImage>
#include <QMargins>
#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>
#include <QVector3D>

#include <array>
#include <vector>

namespace qelt
{

// The three axes of the 3D chart: bottom = plan x, depth = plan y, left = vertical coordinate
// (inverted: larger values lower; may be logarithmic). Pixel spans start at 0.
struct Axes3d {
    AxisScale Bottom;
    AxisScale Depth;
    AxisScale Left;

    Axes3d();
    // Sets the limits and the pixel lengths of the three axes.
    void SetRanges(double minX, double maxX, double minY, double maxY, double minZ, double maxZ);
    void SetLengths(int bottom, int depth, int left);
    int BottomLength() const { return Bottom.endPos() - Bottom.startPos(); }
    int DepthLength() const { return Depth.endPos() - Depth.startPos(); }
    int LeftLength() const { return Left.endPos() - Left.startPos(); }

    // Chart-canvas coordinates of a plan point: (bottom pos of x, left pos of z, depth pos of y).
    QVector3D ToCanvas(double x, double y, double z) const;
    // OpenGL coordinates of a plan point: the canvas point mapped to (x, -y, -z).
    QVector3D ToGL(double x, double y, double z) const;
    static QVector3D CanvasToGL(const QVector3D &c) { return {c.x(), -c.y(), -c.z()}; }
};

// Pixel lengths of the depth and vertical axes relative to the bottom axis when individual
// scales are on: factors (fx, fy, fz) are 1/ScaleX, 1/ScaleY, 1/ScaleZ. Degenerate ranges give
// the bottom length.
struct AxisLengths {
    int Bottom, Depth, Left;
};
AxisLengths ScaledAxisLengths(int bottomLength, double rangeX, double rangeY, double rangeZ, double fx,
                              double fy, double fz);

// The 3D chart's camera: perspective in percent (0 orthogonal), rotation and elevation in
// degrees, zoom in percent (the picture's scale is 1 + Zoom / 100, at least 0.05), pan offsets
// in pixels.
struct Camera3d {
    int Perspective = 50;
    double Rotation = 360;
    double Elevation = 360;
    double Zoom = 20;
    double PanX = 0;
    double PanY = 0;

    // Projection and model-view matrices of a box centred on centre with the given radius,
    // seen in a viewport of w x h pixels; fit scales the picture on the screen about its centre
    // (see BoxFitFactor).
    QMatrix4x4 Projection(int w, int h, float radius, float fit = 1) const;
    QMatrix4x4 ModelView(const QVector3D &centre, float radius) const;
    // The scale that the zoom gives.
    double ZoomScale() const;

    // The first view: oblique, turned off the lines and looking down on the box.
    static constexpr double StartZoom = 20;
    static constexpr double StartRotation = 330;
    static constexpr double StartElevation = 340;
    // The elevations that keep the box upright run from level (360) to straight down (270): an
    // angle past level is taken as level, one past straight down as straight down.
    static double UprightElevation(double elevation);
};

// The screen factor of Projection that keeps a box of size (bottom, left, depth lengths) centred
// on centre inside the w x h viewport less margins (pixels), at the camera's elevation and
// perspective and the first view's zoom, whatever its rotation: a box turning about its vertical
// axis keeps its corners on two circles, and those are fitted. The factor does not change while
// the box turns, so a rotating picture keeps its size.
float BoxFitFactor(const Camera3d &camera, const QVector3D &centre, float radius, const QVector3D &size, int w,
                   int h, const QMarginsF &margins);
// GL depth of the back wall: of the box's two walls across the depth axis (z = 0 and z = -depth),
// the one on the far side of the box from the camera, which then never stands between the
// camera and anything in the box.
float BackWallDepth(const Camera3d &camera, const QVector3D &centre, float radius, float depth);

// The box edges that carry the axes, seen from the camera, for a box of size (bottom, left, depth
// lengths) spanning x in [0, bottom], z in [-depth, 0], centred on centre: the bottom (x) and
// depth axes on the floor's edges nearest the camera, the left (vertical) axis on a vertical
// edge at a side of the box's outline. Each comes with the direction its ticks point out of the
// box. Labels beyond such edges stay off the box's picture and the fence inside it.
struct BoxAxisEdges {
    float BottomAxisZ = 0;
    QVector3D BottomOutward{0, 0, 1};
    float DepthAxisX = 0;
    QVector3D DepthOutward{1, 0, 0};
    float LeftAxisX = 0;
    float LeftAxisZ = 0;
    QVector3D LeftOutward{-1, 0, 0};
};
BoxAxisEdges AxisEdgesFacingCamera(const Camera3d &camera, const QVector3D &centre, float radius,
                                   const QVector3D &size);

// How far a w x h rectangle centred on from must move along the unit direction d to leave the
// convex outline of the points: the end of the stretch of its path on which the two overlap,
// 0 when they do not overlap from there on.
double OutlineClearance(const std::vector<QPointF> &points, const QPointF &from, const QPointF &d,
                        const QSizeF &size);

// gluProject: window x, y measured downward from the top (viewport height - window y), depth.
QVector3D ProjectToWindow(const QMatrix4x4 &mvp, const QVector3D &p, int w, int h);

// One polygon of the scene.
struct ele {
    arofintM Indices;
    std::array<double, 3> Normal{0, 0, 1};
};
struct float3d {
    double X = 0, Y = 0, Z = 0, W = 0;
};
using aroffloat3dM = std::vector<float3d>;

struct SceneLists {
    aroffloat3dM SceneVertices;
    std::vector<ele> ScenePolygons;
    aroffloat3dM PolygonCentroids;
    arofintM DrawOrder;
};

// Unit normal of (p0 - p1) x (p2 - p1); collinear or coincident points give (0, 0, 1).
std::array<double, 3> PolygonNormal(const float3d &p0, const float3d &p1, const float3d &p2);
// (x1 - x0)(y2 - y0) - (x2 - x0)(y1 - y0) > 0 over window points (y downward).
bool IsFrontFacing(const float3d &p0, const float3d &p1, const float3d &p2);
// Stable ascending order of the indices by W: bubble sort up to 100 items, otherwise the
// three-level block selection sort.
arofintM SortByDepthKey(const aroffloat3dM &keys);
arofintM BubbleSortByDepthKey(const aroffloat3dM &keys);

// The polygon lists of every drawn line (entry 0 the slice, drawn without the cell test).
void BuildPolygonLists(const FenceLineList &lines, int activeParameter, const Axes3d &axes, SceneLists &out);

// The opacity curve: 20 pairs (parameter value, opacity in percent).
inline constexpr int OpacityPoints = 20;
arofcomplexM DefaultOpacityCurve();
// True when any opacity is below 90.
bool IsTransparentMode(const arofcomplexM &curve);

// The viewer's colour scale.
struct ColourScale3d {
    arofcomplexM ColorLimits = arofcomplexM(4, complex{1e10, -1e10});
    arofboolM ParamLogScale = {true, false, false, false};
    int ActiveParameter = 0;
    GradPalette Palette;
    arofintM ColorTable; // 512 entries

    ColourScale3d();
    // Fraction of the scale at v; 0 where the scale or the value cannot give one (equal
    // limits, a non-positive limit or value on a logarithmic scale, NaN).
    double Fraction(double v) const;
    double ValueToTexCoord(double v) const;
    std::int32_t ValueToColor(double v) const;
    // The colour table (512 entries) and the 512 x 1 texture picture.
    QImage BuildPaletteTexture();
    bool LogScale() const;
    complex Limits() const;
};

// The automatic limits over every point of entries 1.. (when automatic or never computed);
// equal limits are widened by magnitude: (v - w, v + w) with w = |v| / 2, or (v / 2, 2 v) for
// a positive value on a logarithmic scale, or (-1, 1) around 0.
void UpdateColorScaleLimits(ColourScale3d &scale, const FenceLineList &lines, bool automatic);

// The legend's tick values for a bar of n pixels and a text height h.
arofdoubleM LegendTickValues(int n, int h, double m, double M, bool logScale, bool stepped, int steps);
// Fraction of a tick value on the legend (0 bottom, 1 top); 0 for undefined.
double LegendFraction(double v, double m, double M, bool logScale);
// Rounds the label values in place (see the legend); fewer than 2 values stay.
void RoundLegendValues(arofdoubleM &values, double factor, bool logScale);

// The axis-scale controls: a scale slider position (0..100) to its factor; "a:b:c" into up to three
// factors (each at least 0.01); false when the text holds no number.
double ScaleSliderFactor(int position);
bool ParseScaleText(const QString &text, double &sx, double &sy, double &sz);

// Value histograms of the palette dialog (50 bins) and of the opacity editor (20 bins).
arofintM PaletteHistogram(const FenceLineList &lines, double lo, double hi, bool logScale);
arofintM OpacityHistogram(const FenceLineList &lines, int activeParameter, double lo, double hi,
                          bool logScale);
// The opacity editor's positions: x_i spread over the limits (exponentials on a log scale).
arofdoubleM OpacityPositions(double lo, double hi, bool logScale);
// Ctrl-drag spread of point k's opacity to its side of the curve.
void SpreadOpacity(arofcomplexM &curve, int k, double opacity, bool spread);

// The column picture of a borehole of kind > 0 (hp x hp pixels); the value colour function
// for kind 3 is the viewer's.
QImage BoreholeColumnPicture(const geology::carotagedata &b, int hp, double m, double M,
                             const ColourScale3d &scale);
// The value range of a borehole: its own, or shared with the others of its data index and kind.
complex BoreholeValueRange(const geology::arcar &list, int i);
// Vertical fraction of a depth along a borehole: 0 when first and last depths are equal.
double BoreholeDepthFraction(double d, double first, double last);

} // namespace qelt

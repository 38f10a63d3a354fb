#pragma once
// The data model of a contour section: the vertices or grid given by a host, the
// triangles, the value ranges, the levels with their colours, the rendered picture, the
// settings line and the XYZ export. No widgets: the view (PseudoSection2d) drives it.
#include "contour/ContourTypes.h"
#include "modelsection/GradPalette.h"
#include "numerics/NumTypes.h"

#include <QPicture>
#include <QPointF>
#include <QRect>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QImage;
class QPainter;

namespace qelt
{

// Where a contour section sends its messages ("Very large nodes number!"): the view shows
// them, tests and benchmarks count them.
class ContourReporter
{
  public:
    virtual ~ContourReporter() = default;
    virtual void showMessage(const QString &text) = 0;
};

// Keeps the triangulation in true z instead of mapping z onto the x range (horizontal slices
// are contoured in plan coordinates).
extern bool NoTriangulationRescale;
// Picture units per reference unit. Our picture format is measured in its own units.
extern double MetafileUnitScale;

// Largest level count a settings line may set (the 3D slice uses 100).
inline constexpr int MaxLevelCount = 1000;
// Largest number of grid nodes that a grid input keeps.
inline constexpr int MaxGridNodes = 40000;

// How the view's axes show values; used by the XYZ export and the mouse read-out.
struct AxisDisplay {
    double DisplayScale = 1.0;
    double DisplayOffset = 0.0;
    bool Inverted = false;
};

// One traced isoline in picture units. A closed line ends with its start point twice.
struct IsolinePath {
    std::vector<QPointF> Points;
    bool Closed = false;
};

// One labelled isoline level: its index, text and colour.
struct LevelLabel {
    int Level = 0;
    QString Text;
    std::int32_t Color = 0;
};

class PseudoSectionModel
{
  public:
    PseudoSectionModel();

    // ---- fields, defaults as after construction ----
    double ValueFactor = 1.0;
    bool SmoothMode = false;
    bool LevelsFixed = false;
    int MetafileWidth = 1000000;
    int MetafileHeight = 1000000;
    std::vector<dVertex3d> Vertices;        // entry 0 unused; vertices 1 .. VertexCount - 1
    std::vector<ContourTriangle> Triangles; // entry 0 unused; triangles 1 .. TriangleCount
    GradPalette BandPalette;
    GradPalette LinePalette;
    int LevelCount = 15;
    double RangeMax = 0.0, RangeMin = 0.0;
    double UserMax = NoValue, UserMin = NoValue;
    double DataMax = 0.0, DataMin = 0.0;
    bool UseUserRange = false;
    bool IsolinesVisible = true;
    bool LogScale = false;
    bool ColorBarVisible = true;
    QPicture Metafile;
    arofboolM LevelFlags;
    arofintM BandColors; // LevelCount + 1; band k lies below level k
    arofintM LineColors; // LevelCount
    int TrimMode = -1;   // -1 none, 0 linear z, 1 cube of ln z, 2 ln z
    arofdoubleM Levels;
    double ZTop = 0.0, ZBottom = 0.0, XMax = 0.0, XMin = 0.0, XRange = 0.0, ZRange = 0.0;
    int TriangleCount = 0;
    int VertexCount = 1;
    double XScale = 0.0, ZScale = 0.0;
    bool GridMode = false;
    arofdoubleM GridX, GridZ, GridTop;
    ararofdoubleM GridValues; // [column][row]
    double DrapeFactor = 0.0;
    bool LabelsVisible = false;
    int LabelGeometry[4] = {0, 0, 0, 0};
    std::vector<tmet> LabelPlacements;

    // View state that travels in the settings line.
    int MarginLeft = 25, MarginRight = 70, MarginTop = 1, MarginBottom = 20;
    bool GridPointsVisible = true;
    // Plot size in pixels, for the aspect of the boundary trimming.
    int PlotWidth = 0, PlotHeight = 0;
    ContourReporter *Reporter = nullptr;

    // ---- input and building ----
    void AddVertex(bool border, double x, double z, double value);
    void BuildSection(bool full);
    // Turns the grid into vertices and triangles. False, nothing changed, for a grid that
    // cannot be built (fewer than two rows, a last row depth of 0, values of another shape).
    bool GridToVertices(const arofdoubleM &x, const arofdoubleM &z, bool full, const ararofdoubleM &values,
                        const arofdoubleM &top);
    void DataRange(int n);
    int Triangulate(int n, bool full);
    void TriangleNeighbours(int count);
    void TrimBoundaryTriangles(int mode, int count);
    double TrimScaleZ(double z, int mode, double factor) const;

    // The value the contouring reads at a vertex: points merged at one position carry the
    // mean of their values.
    double ContourValue(int vertex) const { return contourValue_[std::size_t(vertex)]; }
    // The vertex that stands for `vertex` in the triangulation.
    int Representative(int vertex) const { return representative_[std::size_t(vertex)]; }

    // ---- levels ----
    void UpdateLevels();
    static void RoundContourLevels(arofdoubleM &levels, bool logScale, double step = 0.05);
    static QString FormatLevelLabel(double v);
    // Labelled levels with their texts and LineColors entries.
    std::vector<LevelLabel> LevelLabelTexts() const;
    void IsolineColors();

    // ---- rendering ----
    void RenderToMetafile();
    // Paints bands and isolines in picture units.
    void PaintSection(QPainter &p);
    void FillAllBands(QPainter &p) const;
    void FillContourBands(QPainter &p, int t) const;
    void DrawIsolines(QPainter &p);
    // The lines of level i: open lines (from outline to outline) first, then closed ones.
    std::vector<IsolinePath> TraceLevel(int i);
    // 12 points of the smoothed curve of level `level` across triangle t, in picture units.
    void SmoothLevelCurve(int t, int e1, int e2, double level, QPointF *out) const;
    // Finds label places on an image of the section (drawn without antialiasing, isolines in
    // their LineColors); returns the placements in the image's pixels.
    std::vector<tmet> PlaceIsolineLabels(const QImage &image) const;
    static void DrawRotatedText(QPainter &p, const std::vector<tmet> &placements, int left, int top,
                                int right, int bottom, bool mirrored);
    // After a chart paint: places the labels anew when the picture rectangle moved or the
    // section was rendered again, then draws them on the chart canvas.
    void DrawIsolineLabels(QPainter &canvas, const QRect &pictureRect, const QRect &plotRect, bool mirrored);

    // ---- settings line and export ----
    std::string SettingsToText();
    // Applies a settings line and recomputes the levels. False, nothing changed, for a line
    // that cannot be read.
    bool TextToSettings(std::string_view line);
    // Writes the vertices as text; false when the file cannot be written.
    bool SaveXYZ(const QString &fileName, const AxisDisplay &bottom, const AxisDisplay &left) const;

  private:
    void SetVertexCapacity(int entries);
    void RefreshContourValues(int n);
    bool ApplyUserRange();
    // Appends the crossing where the line leaves triangle t; returns the next triangle
    // and its entry edge, or 0 when the trace stops.
    int TraceIsoline(int t, int entry, double level, std::vector<QPointF> &points, int &nextEntry);
    QPointF EdgeCrossing(int t, int edge, double level) const;
    bool NeighbourCrossing(int t, int edge, double level, QPointF &out) const;
    double XToMeta(double x) const;
    double ZToMeta(double z) const;
    static void DrawIsolinePolyline(QPainter &p, std::vector<QPointF> pts, bool closed);

    std::vector<double> contourValue_;
    std::vector<int> representative_;
};

} // namespace qelt

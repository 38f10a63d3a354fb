#pragma once
// Drawing a borehole list on a chart for a visible x range: log curves as line series beside
// the borehole, lithology and value columns as pictures painted row by row, hung from the
// surface of the model section; the layer hint and the parsing of the width and shift inputs.
#include "chart/Chart.h"
#include "chart/PictureTool.h"
#include "linefiles/Boreholes.h"

#include <QBrush>
#include <QImage>
#include <functional>
#include <optional>

namespace geology
{

// What the drawing takes from the model section.
struct SectionColors {
    std::function<double(double x)> surfaceDepth; // depth of the surface at a position
    arofintM colorTable;                          // the section palette's table (ColorCount + 1)
    std::int32_t colorCount = 1023;
    std::function<std::int32_t(double value)> valueToColor; // the section's value colour
};

// Drawing limits: common to the boreholes in view of the same kind and data index (norming 0
// and 1), or the borehole's own (norming 2).
void BoreholeLimits(const arcar &list, int index, double xmin, double xmax, double &lo, double &hi);
// Chart points of a log curve; a turned borehole also gets its axis and the first point again.
arofcomplexM BoreholeCurvePoints(const carotagedata &b, double lo, double hi, double surface);
// The brush of a lithology pattern: 0..7 brush styles ("none" filled solid), 8.. the pattern
// pictures 1..49.
QBrush PatternBrush(int pattern, std::int32_t color);
// The largest side of a column picture in pixels; larger columns are drawn at this size and
// stretched.
inline constexpr int MaxColumnPictureSide = 4096;

// Paints a column picture row by row; depthOfRow gives the depth below the column head of the
// centre of a row. White stays white (transparent on the chart).
void PaintColumnRows(QImage &picture, const carotagedata &b, double lo, double hi,
                     const SectionColors &colors, const std::function<double(int row)> &depthOfRow);
// The layer hint at depth d of a lithology column ("sand H = 2.5"); none when d is in the
// layer shown last or has no caption.
std::optional<QString> LayerHintText(carotagedata &b, double d);
// "Set column width": 0.05 .. 5; "Set boreholes shift": 0 for text that is not a number.
std::optional<double> ParseColumnWidth(const QString &text);
double ParseBoreholeShift(const QString &text);

// The drawing objects of one list on one chart: per borehole a line series (the curve, or
// the invisible anchor of a column picture) and, for columns, its picture tool.
class BoreholeDrawer
{
  public:
    explicit BoreholeDrawer(qelt::Chart &chart);
    ~BoreholeDrawer();
    BoreholeDrawer(const BoreholeDrawer &) = delete;
    BoreholeDrawer &operator=(const BoreholeDrawer &) = delete;

    struct Objects {
        qelt::LineSeries *series = nullptr;
        qelt::PictureTool *tool = nullptr;
    };
    std::vector<Objects> objects;

    // Frees and re-creates the objects of every borehole.
    void CreateBoreholeSeries(const arcar &list);
    void Clear();
    void DrawBoreholeColumns(arcar &list, double xmin, double xmax, const SectionColors &colors);
    // A mouse move over a lithology picture: the hint text at the point (pixel position).
    std::function<void(const QString &text, QPoint at)> OnLayerHint;
    arcar *hintList = nullptr;

  private:
    qelt::Chart &chart_;
};

} // namespace geology

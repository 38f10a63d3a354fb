#pragma once
// Chart series: X and Y values with named extra value lists, per-point colours and labels,
// axis binding, and the line and point series with pointers and error gates.
#include "chart/Axis.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartStyles.h"

#include <QLine>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace qelt
{

class Chart;

// How points are kept: in insertion order or by ascending X.
enum class ValueOrder { None, AscendingX };

// An extra value list owned by a series; it grows and shrinks with the series' points.
struct ValueList {
    QString name;
    std::vector<double> values;
};

enum class MarksStyleKind {
    Value,
    Percent,
    Label,
    LabelPercent,
    LabelValue,
    Legend,
    PercentTotal,
    LabelPercentTotal,
    XValue,
    XY
};

// The callout of point marks; kept for the style texts.
struct MarksCallout {
    int Length = 0;
    bool Visible = false;
    PenStyle Arrow{ColorWhite, 1};
    int ArrowHead = 0; // none, line, solid
    int ArrowHeadSize = 8;
    int Distance = 0;
    PointerShape Style = PointerShape::Rectangle;
    BrushStyle Brush{ColorBlack, BrushFill::Solid};
    int HorizSize = 4;
    PenStyle Pen{ColorBlack, 1};
    int VertSize = 4;
    GradientStyle Gradient{};
};

// Point marks (labels at the points).
struct MarksStyle {
    bool Visible = false;
    MarksStyleKind Style = MarksStyleKind::Label;
    FontStyle Font;
    PenStyle Frame{ColorBlack, 1};
    BrushStyle Brush{0x80FFFF, BrushFill::Solid}; // its colour is also BackColor and Color
    bool Transparent = false;
    int ShapeStyle = 0; // rectangle, round rectangle
    bool Clip = false;
    bool MultiLine = false;
    int DrawEvery = 1;
    // Kept for the style texts.
    int Angle = 0;
    PenStyle Arrow{ColorWhite, 1};
    int ArrowLength = 8;
    MarksCallout Callout;
    int Bevel = 0; // none, lowered, raised, space
    int BevelWidth = 2;
    GradientStyle Gradient{};
    int Transparency = 0;
    ShadowStyle Shadow;
};

class Series
{
  public:
    Series();
    virtual ~Series();
    Series(const Series &) = delete;
    Series &operator=(const Series &) = delete;

    QString title;
    bool active = true;
    bool showInLegend = true;
    std::int32_t SeriesColor = 0x0000FF;
    bool ColorEachPoint = false;
    bool ExcludeFromAutoX = false;
    bool ExcludeFromAutoY = false;
    AxisKind horizAxis = AxisKind::Bottom;
    AxisKind vertAxis = AxisKind::Left;
    ValueOrder order = ValueOrder::AscendingX;
    BrushStyle Brush{ColorWhite, BrushFill::Solid};
    PenStyle Pen{ColorBlack, 1};
    int Cursor = 0; // a cursor code, kept for the style texts
    MarksStyle Marks;
    // The style text restored by the popup item "Default".
    QString DefaultStyleText;

    // The name of the series' kind in style texts and settings keys, and its class name, which
    // a style text's kind must match.
    virtual QString galleryName() const { return className(); }
    virtual QString className() const { return QStringLiteral("Series"); }
    // Whether a calculated series may have a single point (kept for the style texts).
    bool singlePointAllowed = true;

    // Error gates: drawn where both lists exist and the point's two entries differ.
    bool ErrorGates = false;
    ValueList *ErrorValues = nullptr;
    ValueList *ErrorValuesUpper = nullptr;

    // Own click handler (index of the clicked point), and the one for double clicks.
    std::function<void(Series &, int index, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> onClick;
    std::function<void(Series &, int index, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> onDoubleClick;

    // Interaction: the curve group owning the series (opaque here), no style popup or editor,
    // a series whose Active follows this one's in legend toggles, skipped by the hit test, and
    // hit inside the polygon of its points in element-tool mode.
    const void *OwnerGroup = nullptr;
    bool NoStylePopup = false;
    Series *LinkedSeries = nullptr;
    bool IgnoreMouse = false;
    bool HitAsPolygon = false;

    int count() const { return int(x_.size()); }
    double xValue(int i) const { return x_.at(std::size_t(i)); }
    double yValue(int i) const { return y_.at(std::size_t(i)); }
    // The point's own colour, or the series colour where it has none.
    std::int32_t pointColor(int i) const;
    QString pointLabel(int i) const { return labels_.at(std::size_t(i)); }

    // Adds a point at its place in the order; extra lists get `extras` (missing ones 0).
    // Returns its index.
    int addXY(double x, double y, const QString &label = {}, std::int32_t color = ColorDefault,
              std::initializer_list<double> extras = {});
    void setXY(int i, double x, double y);
    void setLabel(int i, const QString &label) { labels_.at(std::size_t(i)) = label; }
    void deletePoint(int i);
    void clear();

    ValueList *addValueList(const QString &name);
    ValueList *valueList(const QString &name) const;
    int valueListCount() const { return int(lists_.size()); }

    // The smallest or largest X (horizontal) or Y value; false when the series has no points.
    bool extent(bool horizontal, bool wantMinimum, double &out) const;

    // Screen position of a point through the series' axes.
    double calcXPos(const Chart &chart, int i) const;
    double calcYPos(const Chart &chart, int i) const;
    QPointF pointPos(const Chart &chart, int i) const { return {calcXPos(chart, i), calcYPos(chart, i)}; }

    // The three segments of a point's gate (bar, lower tick, upper tick), or none.
    std::vector<QLine> errorGateLines(const Chart &chart, int i) const;

    virtual void draw(Chart &chart, ChartCanvas &canvas) = 0;
    virtual void drawLegendSymbol(ChartCanvas &canvas, const QRect &r) const = 0;
    // Index of the point under p, or -1.
    virtual int clickedPoint(const Chart &chart, QPoint p) const = 0;
    // Index of the point whose mark (as last drawn) is under p, or -1.
    int clickedMark(QPoint p) const;
    // The text of a point's mark; the label styles show the point's label (none when empty).
    QString markText(int i) const;
    // Draws the visible marks (every DrawEvery-th point) and keeps their rectangles.
    void drawMarks(Chart &chart, ChartCanvas &canvas);

  protected:
    std::vector<std::pair<int, QRect>> markRects_;
    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<std::int32_t> colors_;
    std::vector<QString> labels_;
    std::vector<std::unique_ptr<ValueList>> lists_;
};

class LineSeries : public Series
{
  public:
    LineSeries();

    PenStyle LinePen{ColorDefault, 1};
    bool lineVisible = true;
    PointerStyle pointer;
    // Per-point pointer shape (for example a cross on excluded data); the pointer's own style
    // when unset.
    std::function<PointerShape(const LineSeries &, int index)> OnGetPointerStyle;

    void draw(Chart &chart, ChartCanvas &canvas) override;
    void drawLegendSymbol(ChartCanvas &canvas, const QRect &r) const override;
    int clickedPoint(const Chart &chart, QPoint p) const override;
    QString galleryName() const override { return QStringLiteral("Line"); }
    QString className() const override { return QStringLiteral("LineSeries"); }

  protected:
    void drawErrorGate(Chart &chart, ChartCanvas &canvas, int i) const;
};

// A line series without its line: markers at the points.
class PointSeries : public LineSeries
{
  public:
    PointSeries();
    QString galleryName() const override { return QStringLiteral("Point"); }
    QString className() const override { return QStringLiteral("PointSeries"); }
};

} // namespace qelt

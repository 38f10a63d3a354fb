#pragma once
// A chart axis: its scale, appearance, LinLog options, labels, ticks, grid, ruler and title
// (plain or HTML-subset), and its drawing on a chart canvas.
#include "chart/AxisScale.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartStyles.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace qelt
{

class Chart;

enum class AxisKind { Left, Right, Top, Bottom };

// The platform's axis error.
class AxisError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

class Axis
{
  public:
    Axis(Chart &chart, AxisKind kind);

    AxisKind kind() const { return kind_; }
    bool isHorizontal() const { return kind_ == AxisKind::Top || kind_ == AxisKind::Bottom; }
    Chart &chart() const { return *chart_; }

    AxisScale scale;

    bool visible = true;
    PenStyle axisPen{ColorBlack, 1};
    bool grid = true;
    PenStyle gridPen{ColorSilver, 1, PenLineStyle::Dot};
    bool minorGrid = false;
    PenStyle minorGridPen{ColorSilver, 1, PenLineStyle::Dot};
    bool ticks = true;
    int TickLength = 4;
    bool TicksInner = false;
    int TickInnerLength = 0;
    bool minorTicks = true;
    int MinorTickCount = 3;
    int MinorTickLength = 2;
    bool TickOnLabelsOnly = true;
    // Tick pens; their visibility follows ticks, TicksInner and minorTicks.
    PenStyle ticksPen{ColorBlack, 1};
    PenStyle ticksInnerPen{ColorBlack, 1};
    PenStyle minorTicksPen{ColorBlack, 1};
    bool GridCentered = false;

    // Kept for the style texts and the editor; the drawing does not use them yet.
    int LabelsAlign = 0; // default, opposite
    int LabelsAngle = 0;
    bool LabelsMultiLine = false;
    bool LabelsOnAxis = true;
    int LabelStyle = 0; // auto, none, value, mark, text
    int MaximumOffset = 0;
    int MinimumOffset = 0;
    double StartPosition = 0;
    double EndPosition = 100;
    double PositionPercent = 0;
    int PositionUnits = 0; // percent, pixels
    bool RoundFirstLabel = true;
    int titleAngle = 0;

    bool labels = true;
    FontStyle LabelsFont;
    bool LabelsExponent = false;
    int LabelsSeparation = 10; // percent of the label size kept free between labels
    int LabelsSize = 0;        // fixed room for the labels (0: measured)
    QString AxisValuesFormat = QStringLiteral("#,##0.###");
    bool FixedLogFormat = false;
    bool dateTime = false; // only for the logarithmic error path
    bool OtherSide = false;

    QString title;
    FontStyle titleFont;
    bool titleVisible = true;
    int TitleSize = 0;
    bool HtmlTitle = false;
    int TitlePlacement = 0;
    bool DrawRuler = false;
    QString DefaultStyleText;
    // 1 on the left and bottom axes: both show the same units per pixel and label increment;
    // 1 on the left axis only: its maximum follows from its minimum and the bottom axis' scale.
    int EqualScaleMode = 0;
    // The label increment shared with the other axis under EqualScaleMode (0: own choice).
    double sharedIncrement = 0;

    // Sets both limits (swapped when reversed, widened to the minimal range) and switches the
    // automatic range off.
    void SetRange(double minimum, double maximum);

    // Called after a change of Logarithmic and by refreshScale().
    std::function<void(Axis &)> OnScaleChanged;

    bool logarithmic() const { return scale.Logarithmic; }
    // Undoes the chart's zoom, refuses date-time axes, stores the flag, applies the fixed log
    // format, adjusts the limits, and notifies when the value changed.
    void setLogarithmic(bool value);
    // Adjusts the limits from the series of the chart (the automatic range ignores series that
    // exclude themselves on this axis' direction).
    void AdjustAxisLimits();
    // adjustLimits, a repaint, then onScaleChanged.
    void RefreshScale();

    // Whether the axis is drawn: visible, and for the right and top axes only when a series uses it.
    bool isShown() const;
    // The side it is drawn on (OtherSide swaps left/right and top/bottom).
    AxisKind drawnSide() const;

    // Layout (done by the chart): room outside the plot, then the final position.
    int outerSize(ChartCanvas &canvas);
    void place(const QRect &plot);
    int position() const { return position_; }
    // Where the labels are anchored: the right edge of left-side labels, the left edge of
    // right-side ones, the top of bottom-side ones, the bottom of top-side ones.
    int labelsPosition() const { return labelsPos_; }

    // Whether p lies on the axis: its line, ticks and labels along its span (as last laid out).
    bool clicked(QPoint p) const;

    const std::vector<double> &labelValues() const { return labelValues_; }
    QString labelText(double v) const;
    double increment() const { return increment_; }

    void draw(ChartCanvas &canvas);
    // Where an HTML title goes for the given placement code (after OtherSide mirroring).
    QPoint htmlTitlePosition(ChartCanvas &canvas, QSize TitleSize) const;
    // The room above the plot, from the top of the chart's bounds, that an HTML title in a top
    // corner needs when no top-side axis carries it; 0 for every other title.
    int htmlTitleRoomAbove(ChartCanvas &canvas) const;

  private:
    void computeLabels(ChartCanvas &canvas);
    int labelWidth(ChartCanvas &canvas, const QString &text) const;
    void drawLabel(ChartCanvas &canvas, double v, const QString &text, int &lastEdge);
    void drawRulerBar(ChartCanvas &canvas);
    void drawTitle(ChartCanvas &canvas);
    int effectivePlacement() const;
    // The axis drawn on the own side: own when shown there, else opposite when moved there.
    const Axis *axisDrawnOn(AxisKind own, AxisKind opposite) const;

    Chart *chart_;
    AxisKind kind_;
    int position_ = 0;
    int labelsPos_ = 0;
    int labelsExtent_ = 0; // measured width (vertical) or height (horizontal) of the labels
    double increment_ = 0;
    std::vector<double> labelValues_;
};

} // namespace qelt

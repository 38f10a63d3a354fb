#pragma once
// The chart: panel, four axes, series, tools, legend and titles, with layout, rendering to any
// QPainter, value/pixel conversions, zoom state and mouse dispatch with the cancel flag.
#include "chart/Axis.h"
#include "chart/ChartCanvas.h"
#include "chart/ChartTool.h"
#include "chart/Legend.h"
#include "chart/Series.h"

#include <QMargins>
#include <QObject>
#include <QPainter>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qelt
{

enum class MarginUnits { Pixels, Percent };
enum class PanningMode { None, Horizontal, Vertical, Both };

class Chart : public QObject
{
    Q_OBJECT
  public:
    explicit Chart(QObject *parent = nullptr);
    ~Chart() override;

    Axis &axis(AxisKind k) { return *axes_[std::size_t(k)]; }
    const Axis &axis(AxisKind k) const { return *axes_[std::size_t(k)]; }
    Axis &leftAxis() { return axis(AxisKind::Left); }
    Axis &rightAxis() { return axis(AxisKind::Right); }
    Axis &topAxis() { return axis(AxisKind::Top); }
    Axis &bottomAxis() { return axis(AxisKind::Bottom); }
    const Axis &leftAxis() const { return axis(AxisKind::Left); }
    const Axis &rightAxis() const { return axis(AxisKind::Right); }
    const Axis &topAxis() const { return axis(AxisKind::Top); }
    const Axis &bottomAxis() const { return axis(AxisKind::Bottom); }

    // Series and tools are owned by the chart; the returned pointer stays valid until removal.
    template <class S> S *addSeries(std::unique_ptr<S> s)
    {
        S *raw = s.get();
        series_.push_back(std::move(s));
        return raw;
    }
    void removeSeries(Series *s);
    // Moves a series to the end of the list (drawn last).
    void moveSeriesToEnd(Series *s);
    const std::vector<std::unique_ptr<Series>> &series() const { return series_; }
    template <class T> T *addTool(std::unique_ptr<T> t)
    {
        T *raw = t.get();
        tools_.push_back(std::move(t));
        return raw;
    }
    void removeTool(ChartTool *t);
    const std::vector<std::unique_ptr<ChartTool>> &tools() const { return tools_; }

    // Panel.
    std::int32_t panelColor = ColorWhite;
    std::int32_t backWallColor = ColorWhite;
    PenStyle backWallPen{ColorBlack, 1};
    MarginUnits marginUnits = MarginUnits::Pixels;
    int marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool AxisBehind = true;
    bool clipPoints = true;
    ChartTitle title;
    ChartTitle foot;
    Legend legend;

    // Hooks: after the whole chart is drawn; mouse events of the chart (the chart sets
    // cancelMouse before calling them, a handler that leaves it set has handled the event).
    std::function<void(Chart &, ChartCanvas &)> OnAfterDraw;
    // The room that what OnAfterDraw draws beside the plot needs (a colour bar with its labels):
    // columns right of the plot's right edge and rows above its top edge, given the plot as first
    // laid out. The plot shrinks until that room lies inside the chart's bounds.
    std::function<QMargins(ChartCanvas &, const QRect &plot)> RoomBesidePlot;
    std::function<void(Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    std::function<void(Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseMove;
    std::function<void(Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
    std::function<void(Chart &)> OnZoom;
    std::function<void(Chart &)> OnUndoZoom;
    bool cancelMouse = false;

    // The platform's click events of the chart's parts (called with cancelMouse set; a handler
    // that leaves it set has handled the click), the active-change event of legend check boxes,
    // and the allow-scroll event (false vetoes; it may change the new limits).
    std::function<void(Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnClickLegend;
    std::function<void(Chart &, Axis &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnClickAxis;
    std::function<void(Chart &, Series &, int index, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)>
        OnClickSeries;
    std::function<void(Chart &, ChartTitle &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnClickTitle;
    std::function<void(Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnClickBackground;
    std::function<void(Chart &, Series &)> OnActiveChange;
    std::function<bool(Axis &, double &lo, double &hi)> OnAllowScroll;

    // The interaction layer's state and events (see ChartInteraction).
    Series *PopupSeries = nullptr;
    Axis *PopupAxis = nullptr;
    bool ShiftRightClick = false;
    bool ZoomGuard = false;
    int ElementToolMode = 0;
    bool MeasuringEnabled = false;
    bool ZoomFromSeriesClick = false;
    LineSeries *MeasuringLine = nullptr;
    int MeasuringStartX = -1;
    int MeasuringStartY = -1;
    bool SuppressSeriesPopup = false;
    bool MouseOverAxis = false;
    int AxisHintCount = 0;
    QString hint; // the chart's hint text
    std::function<void(Axis &)> OnAxisStyleChanged;
    std::function<void(Series &)> OnSeriesStyleChanged;
    std::function<void(Series &)> OnSeriesOptions;
    // Replaces OnClickSeries when assigned; index -999 for a click on the series' marks.
    std::function<void(Chart &, Series &, int index, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>
        OnSeriesClickEx;

    // Zoom and panning.
    bool allowZoom = true;
    PanningMode panning = PanningMode::Both;
    bool zoomed() const { return zoomed_; }
    // The limits saved when the chart left its unzoomed state; false while unzoomed.
    bool savedLimits(AxisKind k, double &minimum, double &maximum) const;
    // Zooms every axis to the pixel rectangle.
    void zoomRect(const QRect &r);
    // Puts back the limits from before the first zoom or pan.
    void undoZoom();
    // Moves the visible range by a pixel offset (content follows the mouse); LinLog-aware.
    void pan(QPoint delta);

    // Layout and drawing.
    void render(QPainter &painter, const QRect &bounds);
    // Draws on a prepared canvas over its bounds.
    void render(ChartCanvas &canvas);
    void layout(ChartCanvas &canvas, const QRect &bounds);
    const QRect &chartRect() const { return chartRect_; }
    const QRect &bounds() const { return bounds_; }
    bool is3D() const { return false; }

    // The automatic extreme of the series drawn on an axis (0 when none qualifies).
    double SeriesExtentForAxis(const Axis &axis, bool wantMinimum, bool horizontal) const;
    // Whether a series is drawn on the axis.
    bool axisUsed(const Axis &axis) const;

    // Mouse dispatch: tools first, then series clicks and the chart's handlers. True when a
    // handler cancelled the event (no zoom or panning follows).
    bool mouseEvent(MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p);

    // Asks the views to repaint.
    void invalidate() { emit changed(); }

  signals:
    void changed();

  private:
    struct SavedScale {
        double Minimum, Maximum;
        bool Automatic, AutomaticMinimum, AutomaticMaximum;
    };

    std::array<std::unique_ptr<Axis>, 4> axes_;
    std::vector<std::unique_ptr<Series>> series_;
    std::vector<std::unique_ptr<ChartTool>> tools_;
    QRect bounds_;
    QRect chartRect_;
    QRect legendRect_;
    bool zoomed_ = false;
    std::array<SavedScale, 4> saved_{};
    void saveScales();
    void applyEqualScale(ChartCanvas &canvas);
};

} // namespace qelt

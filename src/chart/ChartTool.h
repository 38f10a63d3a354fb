#pragma once
// The base of chart tools: hooks into the drawing passes and the mouse.
#include "chart/ChartCanvas.h"

#include <QPoint>

namespace qelt
{

class Chart;

enum class MouseKind { Down, Move, Up };

class ChartTool
{
  public:
    virtual ~ChartTool() = default;
    bool active = true;

    // Drawing passes: before the series, after the series, after the whole chart.
    virtual void beforeSeries(Chart &, ChartCanvas &) {}
    virtual void afterSeries(Chart &, ChartCanvas &) {}
    virtual void afterDraw(Chart &, ChartCanvas &) {}
    // Mouse events; a tool that handles one sets the chart's cancelMouse flag, which stops the
    // broadcast and the chart's own zoom and panning.
    virtual void mouse(Chart &, MouseKind, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}
};

} // namespace qelt

#pragma once
// The chart's editor dialogs opened by the gestures: the one-axis dialog, the one-series
// "Graphic editor" and the title editor. Each writes straight into the element.
#include <QWidget>

namespace qelt
{

class Chart;
class Axis;
class Series;
struct ChartTitle;

// The one-axis dialog; nothing happens when the axis does not belong to the chart.
void EditChartAxis(QWidget *parent, Chart &chart, Axis &axis);
// The "Graphic editor" of one series, modal.
void EditSingleSeries(QWidget *parent, Series &series);
// The title editor, modal.
void EditChartTitle(QWidget *parent, ChartTitle &title);

} // namespace qelt

#include "chart/ChartDialogs.h"

namespace qelt
{

void EditChartAxis(QWidget *, Chart &, Axis &) {}
void EditSingleSeries(QWidget *, Series &) {}
void EditChartTitle(QWidget *, ChartTitle &) {}

} // namespace qelt

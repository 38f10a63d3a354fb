#pragma once
// The aerial picture behind a plan chart, shared by the fence viewer's plan and the projection
// dialog.
#include "fence3d/AerialMap.h"
#include "platform/Prompts.h"

#include <QString>

class QWidget;

namespace qelt
{

class ChartView;
class PictureTool;
class PointSeries;

// The aerial picture behind a plan chart: a picture tool anchored by a two-point series at the
// plot's corners, both made at the first request.
struct ChartAerialMap {
    PictureTool *Tool = nullptr;
    PointSeries *Anchor = nullptr;
    double XLeft = 0, XRight = 0, YTop = 0, YBottom = 0; // the plot's corners at the last request
};

// The map button's tooltip: what it does, or that no service key is set.
QString AerialMapButtonHint(const AerialMapSettings &settings);

// Tells the user (under the owner's title) that no key is set and returns false (then nothing
// is requested).
bool AerialMapKeyIsSet(Prompts &ask, QWidget *owner, const AerialMapSettings &settings);

// Fetches the picture of the chart's plot rectangle (axis values times factor are UTM metres
// of zone) and shows it behind the series. The tool is left as it was when there is no picture.
AerialMapResult ShowAerialMapOnChart(ChartView *view, ChartAerialMap &map, int zone, double factor,
                                     const AerialMapSettings &settings);

} // namespace qelt

/*
 * Connects the aerial-map fetch to a plan chart. The hint and the key check guard the map button
 * so that nothing is requested without a key. ShowAerialMapOnChart reads the plot's axis range and
 * pixel size, fetches the picture for that range multiplied by factor as UTM metres, and shows it
 * behind the series through a PictureTool tied to a hidden two-point series.
 */
#include "fence3d/ChartAerialMap.h"

#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"

#include <QApplication>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace qelt
{

QString AerialMapButtonHint(const AerialMapSettings &settings)
{
    return settings.Key.isEmpty()
               ? QStringLiteral("Aerial map: no map service key is set (setting MapService/Key).")
               : QStringLiteral("Load bing map from internet. Software should be allowed to get data from "
                                "internet.\r\nCheck your firewall settings in case of problems.");
}

bool AerialMapKeyIsSet(Prompts &ask, QWidget *owner, const AerialMapSettings &settings)
{
    if (!settings.Key.isEmpty())
        return true;
    ask.Tell(MessageKind::Information, owner ? owner->windowTitle() : QString(),
             QStringLiteral("No map service key is set. Put the key under MapService/Key "
                            "(and the service address under MapService/BaseAddress) in the "
                            "settings file."));
    return false;
}

AerialMapResult ShowAerialMapOnChart(ChartView *view, ChartAerialMap &map, int zone, double factor,
                                     const AerialMapSettings &settings)
{
    Chart &c = view->chart();
    const AxisScale &bx = c.bottomAxis().scale, &ly = c.leftAxis().scale;
    map.XLeft = bx.cmin();
    map.XRight = bx.cmax();
    map.YBottom = ly.cmin();
    map.YTop = ly.cmax();
    // The axes' pixel lengths give the picture size asked for.
    const int w = std::abs(bx.endPos() - bx.startPos()), h = std::abs(ly.endPos() - ly.startPos());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Top-left and bottom-right corners are passed, so y0 is the top value.
    AerialMapResult r = FetchAerialMap(w, h, zone, factor * map.XLeft, factor * map.YTop, factor * map.XRight,
                                       factor * map.YBottom, settings);
    QApplication::restoreOverrideCursor();
    // Without a picture the tool keeps its old image; the result still carries the reason.
    if (r.Picture.isNull())
        return r;
    // The series and tool are made on the first picture only; later calls move the anchors and
    // replace the image.
    if (!map.Tool) {
        map.Anchor = c.addSeries(std::make_unique<PointSeries>());
        map.Anchor->pointer.visible = false;
        map.Anchor->order = ValueOrder::None;
        map.Tool = c.addTool(std::make_unique<PictureTool>(c));
        map.Tool->series = map.Anchor;
    }
    map.Anchor->clear();
    // The anchor points are the corners the picture was fetched for.
    map.Anchor->addXY(map.XLeft, map.YTop);
    map.Anchor->addXY(map.XRight, map.YBottom);
    map.Tool->setImage(r.Picture);
    map.Tool->active = true;
    view->update();
    return r;
}

} // namespace qelt

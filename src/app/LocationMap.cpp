/*
 * Draws a trace's plan view. Its bounding box becomes a square window a fifth wider than its
 * larger side. An optional aerial picture of that window fills the image, and the trace is drawn
 * over it as a red polyline. The aerial source converts plan units to metres before fetching.
 */
#include "app/LocationMap.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace qelt
{

QImage DrawLocationMap(const arofcomplexM &trace, int width, int height, const AerialMapSource &aerial)
{
    if (trace.size() < 2 || width < 1 || height < 1)
        return {};
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const complex &p : trace) {
        x0 = std::min(x0, p.re);
        x1 = std::max(x1, p.re);
        y0 = std::min(y0, p.im);
        y1 = std::max(y1, p.im);
    }
    // With x from 0 to 10 and y from 0 to 4, s = 12, so the window runs from -1 to 11 in x and
    // from -4 to 8 in y.
    double s = 1.2 * std::max(x1 - x0, y1 - y0);
    if (!(s > 0))
        s = 1.0; // all points in one place: a window of one metre around it
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double xMin = cx - s / 2, yMin = cy - s / 2;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    if (aerial) {
        const QImage map = aerial(width, height, xMin, yMin, xMin + s, yMin + s);
        if (!map.isNull())
            p.drawImage(picture.rect(), map);
    }
    QPolygon line;
    for (const complex &q : trace)
        line << QPoint(RoundToInt((q.re - xMin) * width / s),
                       height - RoundToInt((q.im - yMin) * height / s));
    p.setPen(QPen(Qt::red, 1));
    p.drawPolyline(line);
    return picture;
}

AerialMapSource AerialLocationMapSource(const AerialMapSettings &settings, int zone, double metresPerUnit)
{
    if (settings.Key.isEmpty())
        return {};
    const double m = metresPerUnit;
    return [settings, zone, m](int width, int height, double xMin, double yMin, double xMax, double yMax) {
        // The picture's top row is the north edge; the service takes UTM metres.
        return FetchAerialMap(width, height, zone, xMin * m, yMax * m, xMax * m, yMin * m, settings).Picture;
    };
}

} // namespace qelt

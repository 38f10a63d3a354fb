/*
 * Adds polygon filling and a hit test along segments to the element's line series, and numbers the
 * element-list names per kind. When filling, draw paints the points as a closed polygon with the
 * series pen and brush, then lets the base class draw the rest with its line turned off.
 * clickedPoint tries the base point test first and then measures the distance to each drawn
 * segment, including the closing one when the series is filled.
 */
#include "geology/Elements.h"

#include "chart/Chart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace geology
{

void ElementSeries::draw(qelt::Chart &chart, qelt::ChartCanvas &canvas)
{
    // Fewer than three points make no area, so such a series draws as a plain line even when it
    // fills.
    if (FillAsPolygon && count() >= 3) {
        QPolygonF poly;
        for (int i = 0; i < count(); ++i)
            poly << pointPos(chart, i);
        QPainter &p = canvas.painter();
        p.save();
        p.setBrush(Brush.toQBrush());
        qelt::PenStyle pen = LinePen;
        // A pen left at the default colour takes the series colour, so the outline matches the
        // rest of the series.
        if (pen.color == qelt::ColorDefault)
            pen.color = SeriesColor;
        pen.apply(p);
        p.drawPolygon(poly);
        p.restore();
        // The base draw would stroke an open line over the outline, so its line is off for that
        // one call and the flag is then restored.
        const bool line = lineVisible;
        lineVisible = false;
        qelt::LineSeries::draw(chart, canvas);
        lineVisible = line;
        return;
    }
    qelt::LineSeries::draw(chart, canvas);
}

int ElementSeries::clickedPoint(const qelt::Chart &chart, QPoint q) const
{
    const int i = qelt::LineSeries::clickedPoint(chart, q);
    // A point hit wins. With neither line nor fill drawn there is no segment to hit, and a single
    // point has none.
    if (i >= 0 || (!lineVisible && !FillAsPolygon) || count() < 2)
        return i;
    const QPointF p(q);
    // A filled series also has the closing segment from the last point back to point 0, so n
    // points give n segments instead of n - 1.
    const int n = count(), segments = FillAsPolygon ? n : n - 1;
    for (int k = 0; k < segments; ++k) {
        const QPointF a = pointPos(chart, k), b = pointPos(chart, (k + 1) % n);
        const QPointF d = b - a;
        const double len2 = QPointF::dotProduct(d, d);
        // t is the position of p projected onto the segment, clamped to its ends; a zero-length
        // segment measures from a. For a = (0,0), b = (10,0), p = (7,2): t = 0.7, c = (7,0) and
        // the distance is 2, so point k + 1 is returned.
        const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
        const QPointF c = a + t * d;
        if (std::hypot(p.x() - c.x(), p.y() - c.y()) <= 3)
            return t < 0.5 ? k : (k + 1) % n;
    }
    return -1;
}

std::vector<QString> ElementListNames(const std::vector<comments> &elements)
{
    std::vector<QString> names;
    int counts[3] = {0, 0, 0};
    static const char *stems[] = {"Poly ", "Line ", "Text "};
    for (const comments &e : elements) {
        // Kinds below 0 count as Poly and kinds above 2 as Text; kinds 0, 0, 2 give "Poly 1",
        // "Poly 2", "Text 1".
        const int k = std::clamp(int(e.ElementKind), 0, 2);
        names.push_back(QString::fromLatin1(stems[k]) + QString::number(++counts[k]));
    }
    return names;
}

} // namespace geology

/*
 * Draws the polygon chart's filled parts and its air mask. ShapeSeries keeps shapes in model
 * coordinates, each with a unique id. On every draw it converts them to pixels through its axes,
 * fills them with a gradient or a brush, and then draws the labels over all fills. It hit-tests
 * from the last shape down, so the shape drawn on top is found first. AirMaskSeries fills the area
 * between its points and the Origin line.
 */
#include "geology/PolygonSeries.h"

#include "chart/Chart.h"
#include "platform/ColorInt.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

namespace geology
{

ShapeSeries::ShapeSeries()
{
    order = qelt::ValueOrder::None;
    showInLegend = false;
    labelFont.name = QStringLiteral("DejaVu Sans");
    labelFont.size = 8;
}

int ShapeSeries::addShape(int id)
{
    Shape s;
    // A requested id is used only when it is non-negative and not already taken; otherwise nextId_
    // is used. nextId_ stays above every id handed out, so ids 0 and 5 make the next automatic id
    // 6. The function returns the index, not the id.
    if (id >= 0 && id < std::numeric_limits<int>::max() && indexOfId(id) < 0) {
        s.id = id;
        nextId_ = std::max(nextId_, id + 1);
    } else {
        s.id = nextId_++;
    }
    shapes.push_back(s);
    return int(shapes.size()) - 1;
}

int ShapeSeries::indexOfId(int id) const
{
    // The search runs from the end, matching the later shapes that are drawn on top.
    for (int i = int(shapes.size()) - 1; i >= 0; --i)
        if (shapes[i].id == id)
            return i;
    return -1;
}

void ShapeSeries::swapShapes(int i, int j)
{
    std::swap(shapes.at(i), shapes.at(j));
}

QPolygonF ShapeSeries::pixelPolygon(const qelt::Chart &chart, const Shape &s) const
{
    const qelt::AxisScale &hx = chart.axis(horizAxis).scale, &vz = chart.axis(vertAxis).scale;
    QPolygonF poly;
    for (const QPointF &p : s.points)
        poly << QPointF(hx.ValueToPos(p.x()), vz.ValueToPos(p.y()));
    return poly;
}

void ShapeSeries::draw(qelt::Chart &chart, qelt::ChartCanvas &canvas)
{
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Transparency is a percentage: 30 gives an opacity of 0.7. It is reset before the labels, so
    // they are drawn opaque.
    p.setOpacity(std::clamp(100 - Transparency, 0, 100) / 100.0);
    for (const Shape &s : shapes) {
        if (s.points.size() < 2)
            continue;
        const QPolygonF poly = pixelPolygon(chart, s);
        if (s.gradient.Visible) {
            const QRectF r = poly.boundingRect();
            // The gradient runs from the top to the bottom of the polygon's pixel bounding box.
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, qelt::colorFromInt(s.gradient.StartColor));
            if (s.gradient.MidColor != qelt::ColorNone)
                g.setColorAt(0.5, qelt::colorFromInt(s.gradient.MidColor));
            g.setColorAt(1, qelt::colorFromInt(s.gradient.EndColor));
            p.setBrush(g);
        } else {
            p.setBrush(s.brush.toQBrush());
        }
        if (s.pen.visible)
            p.setPen(s.pen.toQPen());
        else
            p.setPen(Qt::NoPen);
        p.drawPolygon(poly);
    }
    p.setOpacity(1.0);
    // Labels over all shapes: rounded white boxes with a frame at the shape's centre.
    QFont font(labelFont.name);
    // The label size is treated as points at 96 dpi, so 8 gives 10 pixels.
    font.setPixelSize(std::max(1, labelFont.size * 96 / 72));
    p.setFont(font);
    const QFontMetrics fm(font);
    for (const Shape &s : shapes) {
        if (s.points.size() < 3 || s.label.trimmed().isEmpty())
            continue;
        const QPointF c = pixelPolygon(chart, s).boundingRect().center();
        QRectF box = fm.boundingRect(s.label);
        box.adjust(-3, -1, 3, 1);
        box.moveCenter(c);
        p.setPen(QPen(Qt::black));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 3, 3);
        p.drawText(box, Qt::AlignCenter, s.label);
    }
    p.restore();
}

int ShapeSeries::clickedPoint(const qelt::Chart &chart, QPoint pt) const
{
    // Shapes with fewer than three points are never hit. Odd-even filling means a point inside a
    // self-overlap counts as outside.
    for (int i = int(shapes.size()) - 1; i >= 0; --i)
        if (shapes[i].points.size() >= 3 && pixelPolygon(chart, shapes[i]).containsPoint(pt, Qt::OddEvenFill))
            return i;
    return -1;
}

AirMaskSeries::AirMaskSeries()
{
    order = qelt::ValueOrder::None;
    showInLegend = false;
    Brush = {qelt::ColorWhite, qelt::BrushFill::Solid};
    lineVisible = false;
    pointer.visible = false;
}

void AirMaskSeries::draw(qelt::Chart &chart, qelt::ChartCanvas &canvas)
{
    if (count() < 2)
        return;
    const qelt::AxisScale &vz = chart.axis(vertAxis).scale;
    QPolygonF poly;
    for (int i = 0; i < count(); ++i)
        poly << pointPos(chart, i);
    // The polygon is closed down to Origin's pixel row, so the mask fills between the points and
    // that level.
    const double origin = vz.ValueToPos(Origin);
    poly << QPointF(poly.last().x(), origin) << QPointF(poly.first().x(), origin);
    QPainter &p = canvas.painter();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Brush.toQBrush());
    p.drawPolygon(poly);
    p.restore();
}

} // namespace geology

#pragma once
// The two series the polygon chart needs beyond lines: a map series of filled polygon shapes
// with labels, and the air mask, an area filled from its line up to a fixed origin.
#include "chart/Series.h"

#include <QPointF>
#include <vector>

namespace geology
{

class ShapeSeries : public qelt::Series
{
  public:
    struct Shape {
        int id = -1;                 // collection identifier: stays with the shape when others move
        std::vector<QPointF> points; // model coordinates (x, z)
        std::int32_t color = 0;
        qelt::BrushStyle brush{0xC0C0C1, qelt::BrushFill::Solid};
        qelt::PenStyle pen{0x808080, 1};
        qelt::GradientStyle gradient;
        QString label;
    };

    ShapeSeries();
    std::vector<Shape> shapes;

    // Appends an empty shape and returns its index. It takes the identifier given where that is
    // free, else a new one.
    int addShape(int id = -1);
    // Index of the shape with the identifier (the highest-numbered match), or -1.
    int indexOfId(int id) const;
    void swapShapes(int i, int j);
    void clearShapes() { shapes.clear(); }

    qelt::FontStyle labelFont;
    // Percent of see-through of the filled shapes (a background picture shows through them).
    int Transparency = 0;

    void draw(qelt::Chart &chart, qelt::ChartCanvas &canvas) override;
    void drawLegendSymbol(qelt::ChartCanvas &, const QRect &) const override {}
    // Index of the topmost shape containing p, or -1.
    int clickedPoint(const qelt::Chart &chart, QPoint p) const override;
    QString className() const override { return QStringLiteral("MapSeries"); }

  private:
    int nextId_ = 0;
    QPolygonF pixelPolygon(const qelt::Chart &chart, const Shape &s) const;
};

// Fills from its line to Origin (in axis values) in its brush, without lines.
class AirMaskSeries : public qelt::LineSeries
{
  public:
    AirMaskSeries();
    double Origin = -1000.0;
    void draw(qelt::Chart &chart, qelt::ChartCanvas &canvas) override;
    QString className() const override { return QStringLiteral("AreaSeries"); }
};

} // namespace geology

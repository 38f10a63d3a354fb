#pragma once
// Annotation elements drawn over the model section: filled polygons, polylines and text labels,
// each with the one-line style text of its drawing series.
#include "chart/Series.h"
#include "linefiles/ElementKinds.h"
#include "numerics/NumTypes.h"

#include <string>
#include <vector>

namespace geology
{

struct comments {
    std::int32_t ElementKind = ElementPoly;
    std::string StyleText;
    qelt::LineSeries *DrawSeries = nullptr; // run time only
    arofcomplexM ElementPoints;             // (x, z) in the section's axis values
    std::string LabelText;
};

// The elements of the line, in creation order.
class ElementList
{
  public:
    std::vector<comments> Elements;
    int ActiveElement = -1;
};

// The drawing series of an element: a line series that can fill its points as a closed polygon
// in the series brush. Its style text is that of a line series.
class ElementSeries : public qelt::LineSeries
{
  public:
    bool FillAsPolygon = false;
    void draw(qelt::Chart &chart, qelt::ChartCanvas &canvas) override;
    // A point under p; else, near a segment of the drawn line (within 3 pixels), its nearer end.
    int clickedPoint(const qelt::Chart &chart, QPoint p) const override;
};

// The element-list names: "Poly n", "Line n", "Text n", counted per kind from 1.
std::vector<QString> ElementListNames(const std::vector<comments> &elements);

} // namespace geology

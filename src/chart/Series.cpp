/*
 * Keeps a series' points in parallel vectors (X, Y, colour, label) plus owned extra value lists,
 * always inserting and erasing at the same index so that index i names one point in every vector.
 * addXY picks that index by binary search on X when the order is ascending, and otherwise appends.
 * Drawing maps each point through the chart's two axes to pixels, clamped to ±1e6.
 * LineSeries::draw joins consecutive finite points, draws pointers and error gates, then calls
 * drawMarks, which records the mark rectangles that clickedMark searches afterwards.
 */
#include "chart/Series.h"

#include "chart/Chart.h"
#include "chart/FormatFloat.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// NaN goes to -1e6, far off any page, and every other position is held within ±1e6 so the painter
// never receives infinities and the rounding in pixelOf stays inside int range.
double clampPos(double p)
{
    if (std::isnan(p))
        return -1e6;
    return std::clamp(p, -1e6, 1e6);
}

int pixelOf(double p)
{
    return int(std::lround(clampPos(p)));
}

} // namespace

Series::Series() = default;
Series::~Series() = default;

// at() throws on a bad index; ColorDefault stored for a point means it has no colour of its own.
std::int32_t Series::pointColor(int i) const
{
    const std::int32_t c = colors_.at(std::size_t(i));
    return c == ColorDefault ? SeriesColor : c;
}

int Series::addXY(double x, double y, const QString &label, std::int32_t color,
                  std::initializer_list<double> extras)
{
    // With AscendingX, upper_bound places a new X after any equal ones, so ties keep insertion
    // order: X {1, 2, 2, 5} plus X 2 gives index 3. With None the point is appended.
    std::size_t at = x_.size();
    if (order == ValueOrder::AscendingX)
        at = std::size_t(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin());
    x_.insert(x_.begin() + std::ptrdiff_t(at), x);
    y_.insert(y_.begin() + std::ptrdiff_t(at), y);
    colors_.insert(colors_.begin() + std::ptrdiff_t(at), color);
    labels_.insert(labels_.begin() + std::ptrdiff_t(at), label);
    // Extras go to the lists in their creation order; lists beyond the extras get 0, and extras
    // beyond the lists are dropped.
    auto e = extras.begin();
    for (auto &l : lists_) {
        const double v = e != extras.end() ? *e++ : 0.0;
        l->values.insert(l->values.begin() + std::ptrdiff_t(at), v);
    }
    return int(at);
}

// The point keeps its index even when the new X breaks the ascending order that addXY's search
// relies on.
void Series::setXY(int i, double x, double y)
{
    x_.at(std::size_t(i)) = x;
    y_.at(std::size_t(i)) = y;
}

// An index out of range does nothing; an extra list too short to hold the point is left as it is.
void Series::deletePoint(int i)
{
    const auto at = std::ptrdiff_t(i);
    if (i < 0 || i >= count())
        return;
    x_.erase(x_.begin() + at);
    y_.erase(y_.begin() + at);
    colors_.erase(colors_.begin() + at);
    labels_.erase(labels_.begin() + at);
    for (auto &l : lists_)
        if (std::size_t(i) < l->values.size())
            l->values.erase(l->values.begin() + at);
}

void Series::clear()
{
    x_.clear();
    y_.clear();
    colors_.clear();
    labels_.clear();
    for (auto &l : lists_)
        l->values.clear();
}

// The new list gets a zero for each existing point, so its length matches the series from the
// start.
ValueList *Series::addValueList(const QString &name)
{
    auto l = std::make_unique<ValueList>();
    l->name = name;
    l->values.assign(x_.size(), 0.0);
    lists_.push_back(std::move(l));
    return lists_.back().get();
}

// Returns the first list with that name; lists are not checked for duplicate names.
ValueList *Series::valueList(const QString &name) const
{
    for (const auto &l : lists_)
        if (l->name == name)
            return l.get();
    return nullptr;
}

// NaN values are skipped, and out is written only when a value is found. Minimum of {3, NaN, 1}
// gives 1; a series holding only NaN returns false like an empty one.
bool Series::extent(bool horizontal, bool wantMinimum, double &out) const
{
    const auto &v = horizontal ? x_ : y_;
    bool any = false;
    for (double d : v) {
        if (std::isnan(d))
            continue;
        if (!any || (wantMinimum ? d < out : d > out))
            out = d;
        any = true;
    }
    return any;
}

double Series::calcXPos(const Chart &chart, int i) const
{
    return chart.axis(horizAxis).scale.ValueToPos(xValue(i));
}

double Series::calcYPos(const Chart &chart, int i) const
{
    return chart.axis(vertAxis).scale.ValueToPos(yValue(i));
}

// Both ticks are three pixels wide and centred on the bar; equal lower and upper values draw
// nothing.
std::vector<QLine> Series::errorGateLines(const Chart &chart, int i) const
{
    // Both lists are needed: the upper one is read only when it exists too.
    if (!ErrorGates || !ErrorValues || !ErrorValuesUpper)
        return {};
    const auto k = std::size_t(i);
    if (k >= ErrorValues->values.size() || k >= ErrorValuesUpper->values.size())
        return {};
    const double lo = ErrorValues->values[k], hi = ErrorValuesUpper->values[k];
    if (lo == hi)
        return {};
    const AxisScale &vs = chart.axis(vertAxis).scale;
    const int x = pixelOf(calcXPos(chart, i));
    const int ylow = pixelOf(vs.ValueToPos(lo));
    const int yhigh = pixelOf(vs.ValueToPos(hi));
    return {QLine(x, ylow, x, yhigh), QLine(x - 1, ylow, x + 1, ylow), QLine(x - 1, yhigh, x + 1, yhigh)};
}

// Line series start with hidden pointers; PointSeries turns them on and hides the line.
LineSeries::LineSeries()
{
    pointer.visible = false;
    singlePointAllowed = false;
}

PointSeries::PointSeries()
{
    lineVisible = false;
    pointer.visible = true;
    singlePointAllowed = true;
}

// The pen mode is forced to Copy so the gate is drawn plainly whatever mode the pointer pen
// carries.
void LineSeries::drawErrorGate(Chart &chart, ChartCanvas &canvas, int i) const
{
    const std::vector<QLine> lines = errorGateLines(chart, i);
    if (lines.empty())
        return;
    QPainter &p = canvas.painter();
    p.save();
    PenStyle pen = pointer.pen;
    pen.mode = PenMode::Copy;
    pen.apply(p);
    for (const QLine &l : lines)
        p.drawLine(l);
    p.restore();
}

// A segment is drawn only when this point and the one before are both finite, so a NaN point
// breaks the line into two parts instead of joining around it.
void LineSeries::draw(Chart &chart, ChartCanvas &canvas)
{
    QPainter &p = canvas.painter();
    bool havePrev = false;
    QPointF prev;
    for (int i = 0; i < count(); ++i) {
        const bool valid = std::isfinite(xValue(i)) && std::isfinite(yValue(i));
        const QPointF pt(clampPos(calcXPos(chart, i)), clampPos(calcYPos(chart, i)));
        if (lineVisible && valid && havePrev) {
            p.save();
            PenStyle pen = LinePen;
            // With ColorEachPoint each segment takes the colour of its end point; otherwise a
            // default line colour falls back to the series colour.
            if (pen.color == ColorDefault || ColorEachPoint)
                pen.color = ColorEachPoint ? pointColor(i) : SeriesColor;
            pen.apply(p);
            p.drawLine(prev, pt);
            p.restore();
        }
        if (valid) {
            // The handler changes only the shape, on a copy, so the shared pointer style is
            // untouched.
            if (OnGetPointerStyle) {
                PointerStyle own = pointer;
                own.style = OnGetPointerStyle(*this, i);
                own.draw(p, pt.x(), pt.y(), pointColor(i));
            } else {
                pointer.draw(p, pt.x(), pt.y(), pointColor(i));
            }
            drawErrorGate(chart, canvas, i);
        }
        havePrev = valid;
        prev = pt;
    }
    // Marks come after every line and pointer, so they lie on top.
    drawMarks(chart, canvas);
}

void LineSeries::drawLegendSymbol(ChartCanvas &canvas, const QRect &r) const
{
    QPainter &p = canvas.painter();
    const double y = r.center().y();
    if (lineVisible) {
        p.save();
        PenStyle pen = LinePen;
        if (pen.color == ColorDefault)
            pen.color = SeriesColor;
        pen.mode = PenMode::Copy;
        pen.apply(p);
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        p.restore();
    }
    PointerStyle ptr = pointer;
    // The pointer is shrunk to half the legend row's height so it fits; for example, a 10-pixel
    // row limits both sizes to 5.
    ptr.HorizSize = std::min(ptr.HorizSize, r.height() / 2);
    ptr.VertSize = std::min(ptr.VertSize, r.height() / 2);
    ptr.draw(p, r.center().x(), y, SeriesColor);
}

// Searching from the last point makes the one drawn on top win; the hit box is at least 2 pixels
// on each side, even for tiny pointers.
int LineSeries::clickedPoint(const Chart &chart, QPoint q) const
{
    for (int i = count() - 1; i >= 0; --i) {
        const QPointF pt = pointPos(chart, i);
        const int hs = std::max(2, pointer.HorizSize), vs = std::max(2, pointer.VertSize);
        if (std::fabs(q.x() - pt.x()) <= hs && std::fabs(q.y() - pt.y()) <= vs)
            return i;
    }
    return -1;
}

// Styles not handled here (the percent and legend styles) show the label; LabelValue with an empty
// label shows the value alone.
QString Series::markText(int i) const
{
    const double x = xValue(i), y = yValue(i);
    switch (Marks.Style) {
    case MarksStyleKind::XValue:
        return formatGeneral(x);
    case MarksStyleKind::XY:
        return formatGeneral(x) + ' ' + formatGeneral(y);
    case MarksStyleKind::Value:
        return formatGeneral(y);
    case MarksStyleKind::LabelValue:
        return labels_[std::size_t(i)].isEmpty() ? formatGeneral(y)
                                                 : labels_[std::size_t(i)] + ' ' + formatGeneral(y);
    default:
        return labels_[std::size_t(i)];
    }
}

// The rectangles are cleared first so clickedMark always matches the last draw, including one that
// draws no marks.
void Series::drawMarks(Chart &chart, ChartCanvas &canvas)
{
    markRects_.clear();
    if (!Marks.Visible || count() == 0)
        return;
    QPainter &p = canvas.painter();
    // A DrawEvery of zero or below acts as 1, so every point gets a mark.
    const int every = std::max(1, Marks.DrawEvery);
    canvas.font = Marks.Font;
    for (int i = 0; i < count(); i += every) {
        if (!std::isfinite(xValue(i)) || !std::isfinite(yValue(i)))
            continue;
        const QString text = markText(i);
        if (text.isEmpty())
            continue;
        const QPointF pt(clampPos(calcXPos(chart, i)), clampPos(calcYPos(chart, i)));
        const int w = canvas.textWidth(text) + 4, h = canvas.fontHeight() + 2;
        // The box is centred on the point and sits ArrowLength pixels above it: a 40 by 14 box
        // over a point at (100, 200) with length 8 spans x 80..120 and y 178..192.
        const QRect r(int(std::lround(pt.x())) - w / 2, int(std::lround(pt.y())) - Marks.ArrowLength - h, w,
                      h);
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!Marks.Transparent) {
            Marks.Frame.apply(p);
            p.setBrush(Marks.Brush.toQBrush());
            if (Marks.ShapeStyle == 1)
                p.drawRoundedRect(r, 3, 3);
            else
                p.drawRect(r);
        }
        p.restore();
        // Canvas alignment is shared with other drawing, so it is saved and restored around the
        // text.
        const auto savedH = canvas.hAlign;
        const auto savedV = canvas.vAlign;
        canvas.hAlign = ChartCanvas::HAlign::Left;
        canvas.vAlign = ChartCanvas::VAlign::Top;
        canvas.textOut(r.left() + 2, r.top() + 1, text);
        canvas.hAlign = savedH;
        canvas.vAlign = savedV;
        markRects_.emplace_back(i, r);
    }
}

// Marks are searched from the last drawn, so where boxes overlap the one on top is found.
int Series::clickedMark(QPoint p) const
{
    for (auto it = markRects_.rbegin(); it != markRects_.rend(); ++it)
        if (it->second.contains(p))
            return it->first;
    return -1;
}

} // namespace qelt

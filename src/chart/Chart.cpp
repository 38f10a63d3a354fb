/*
 * Owns the four axes, the series and the tools, and turns them into a picture. layout sizes the
 * titles, legend and plot, measuring the axes' label room repeatedly because room and span depend
 * on each other, and then applies the equal scale. render calls layout and draws the wall, axes,
 * series, titles and legend, with the tool hooks around them. zoomRect and pan save the scales
 * only on the first zoom and turn off the automatic limits; undoZoom puts the saved scales back.
 * mouseEvent offers an event to tools, then to series clicks, then to the handlers, with
 * cancelMouse as the shared stop flag.
 */
#include "chart/Chart.h"

#include "chart/HtmlText.h"
#include "chart/StyleText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qelt
{

Chart::Chart(QObject *parent) : QObject(parent)
{
    // The axes are stored at the index of their AxisKind, and the loops over indices 0 to 3 rely
    // on that.
    for (AxisKind k : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom})
        axes_[std::size_t(k)] = std::make_unique<Axis>(*this, k);
}

Chart::~Chart() = default;

// Pointers to the series are cleared before erasing, because erasing destroys the owned series.
void Chart::removeSeries(Series *s)
{
    // No reference to the removed series may stay behind.
    if (MeasuringLine == s)
        MeasuringLine = nullptr;
    if (PopupSeries == s)
        PopupSeries = nullptr;
    for (auto &o : series_)
        if (o->LinkedSeries == s)
            o->LinkedSeries = nullptr;
    series_.erase(std::remove_if(series_.begin(), series_.end(), [s](const auto &p) { return p.get() == s; }),
                  series_.end());
}

void Chart::removeTool(ChartTool *t)
{
    tools_.erase(std::remove_if(tools_.begin(), tools_.end(), [t](const auto &p) { return p.get() == t; }),
                 tools_.end());
}

bool Chart::axisUsed(const Axis &a) const
{
    // Only active series count, matched by the axis' orientation.
    for (const auto &s : series_) {
        if (!s->active)
            continue;
        if ((a.isHorizontal() ? s->horizAxis : s->vertAxis) == a.kind())
            return true;
    }
    return false;
}

double Chart::SeriesExtentForAxis(const Axis &a, bool wantMinimum, bool horizontal) const
{
    // Returns 0 when no series contributes. Inactive, empty, excluded and other-axis series are
    // skipped, as are series whose extent call fails.
    bool any = false;
    double result = 0;
    for (const auto &s : series_) {
        if (!s->active || s->count() == 0)
            continue;
        if ((horizontal ? s->horizAxis : s->vertAxis) != a.kind())
            continue;
        if (horizontal ? s->ExcludeFromAutoX : s->ExcludeFromAutoY)
            continue;
        double v;
        if (!s->extent(horizontal, wantMinimum, v))
            continue;
        // The first contribution is taken as it is, and the rest only replace it by being smaller
        // (or larger).
        if (!any || (wantMinimum ? v < result : v > result))
            result = v;
        any = true;
    }
    return result;
}

void Chart::saveScales()
{
    for (std::size_t i = 0; i < 4; ++i) {
        const AxisScale &s = axes_[i]->scale;
        saved_[i] = {s.Minimum, s.Maximum, s.Automatic, s.AutomaticMinimum, s.AutomaticMaximum};
    }
}

void Chart::zoomRect(const QRect &r)
{
    // Saving only on the first zoom lets undoZoom return to the state before any zoom or pan.
    if (!zoomed_)
        saveScales();
    for (auto &a : axes_) {
        AxisScale &s = a->scale;
        // Pixel rows grow downward, so the bottom row gives the low value. setLimits swaps the
        // pair for inverted axes.
        const double lo = a->isHorizontal() ? s.PosToValue(r.left()) : s.PosToValue(r.bottom());
        const double hi = a->isHorizontal() ? s.PosToValue(r.right()) : s.PosToValue(r.top());
        // With the automatic flags off, the limits are no longer recomputed from the series
        // extents.
        s.Automatic = s.AutomaticMinimum = s.AutomaticMaximum = false;
        s.setLimits(lo, hi);
    }
    zoomed_ = true;
    if (OnZoom)
        OnZoom(*this);
    invalidate();
}

bool Chart::savedLimits(AxisKind k, double &minimum, double &maximum) const
{
    // The saved limits are reported only while zoomed.
    if (!zoomed_)
        return false;
    minimum = saved_[std::size_t(k)].Minimum;
    maximum = saved_[std::size_t(k)].Maximum;
    return true;
}

void Chart::moveSeriesToEnd(Series *s)
{
    auto it = std::find_if(series_.begin(), series_.end(), [s](const auto &p) { return p.get() == s; });
    if (it == series_.end())
        return;
    // The series order is the drawing order, so the moved series is drawn on top and is the first
    // one tested by mouseEvent.
    std::unique_ptr<Series> keep = std::move(*it);
    series_.erase(it);
    series_.push_back(std::move(keep));
    invalidate();
}

void Chart::undoZoom()
{
    if (!zoomed_)
        return;
    for (std::size_t i = 0; i < 4; ++i) {
        AxisScale &s = axes_[i]->scale;
        const SavedScale &v = saved_[i];
        s.Minimum = v.Minimum;
        s.Maximum = v.Maximum;
        s.Automatic = v.Automatic;
        s.AutomaticMinimum = v.AutomaticMinimum;
        s.AutomaticMaximum = v.AutomaticMaximum;
    }
    zoomed_ = false;
    // The restored properties are turned back into current limits.
    for (auto &a : axes_)
        a->AdjustAxisLimits();
    if (OnUndoZoom)
        OnUndoZoom(*this);
    invalidate();
}

void Chart::pan(QPoint delta)
{
    if (panning == PanningMode::None || delta.isNull())
        return;
    if (!zoomed_)
        saveScales();
    for (auto &a : axes_) {
        const bool h = a->isHorizontal();
        // Axes across the panning direction keep their limits.
        if ((h && panning == PanningMode::Vertical) || (!h && panning == PanningMode::Horizontal))
            continue;
        AxisScale &s = a->scale;
        const int d = h ? delta.x() : delta.y();
        // The value under the mouse moves with it: on the LinLog and logarithmic scales too,
        // because the new limits come from the scale's own pixel-to-value mapping.
        const double lo = s.PosToValue(double(s.startPos() - d));
        const double hi = s.PosToValue(double(s.endPos() - d));
        if (!std::isfinite(lo) || !std::isfinite(hi))
            continue;
        double newLo = lo, newHi = hi;
        // The callback may change the new limits or refuse the move for this axis.
        if (OnAllowScroll && !OnAllowScroll(*a, newLo, newHi))
            continue;
        s.Automatic = s.AutomaticMinimum = s.AutomaticMaximum = false;
        s.setLimits(newLo, newHi);
    }
    zoomed_ = true;
    invalidate();
}

void Chart::layout(ChartCanvas &canvas, const QRect &bounds)
{
    bounds_ = bounds;
    QRect r = bounds;
    // Percent margins are taken of the bounds: with width 800, marginLeft 5 gives 40 pixels.
    if (marginUnits == MarginUnits::Percent)
        r.adjust(bounds.width() * marginLeft / 100, bounds.height() * marginTop / 100,
                 -bounds.width() * marginRight / 100, -bounds.height() * marginBottom / 100);
    else
        r.adjust(marginLeft, marginTop, -marginRight, -marginBottom);

    // A hidden title takes no room. A failed HTML measurement falls back to the font height, and 4
    // pixels of padding are added.
    auto titleHeight = [&](ChartTitle &t) {
        if (!t.isShown())
            return 0;
        canvas.font = t.font;
        int h = canvas.fontHeight();
        if (t.html) {
            try {
                h = std::max(h, MeasureHtmlText(canvas, t.text).height());
            } catch (const HtmlTextError &) {
            }
        }
        return h + 4;
    };
    const int th = titleHeight(title);
    title.rect = QRect(r.left(), r.top(), r.width(), th);
    r.setTop(r.top() + th);
    const int fh = titleHeight(foot);
    foot.rect = QRect(r.left(), r.bottom() - fh + 1, r.width(), fh);
    r.setBottom(r.bottom() - fh);

    const QSize ls = legend.measure(*this, canvas);
    // The legend takes a strip on the right, with a 6-pixel gap, only when it resizes the chart.
    if (ls.width() > 0 && legend.resizeChart)
        r.setRight(r.right() - ls.width() - 6);

    // The limits must be current before the labels, and so the room they need, are measured.
    for (auto &a : axes_)
        a->AdjustAxisLimits();

    // Two passes: the label room depends on the span, the span on the label room.
    int room[4] = {0, 0, 0, 0};
    // Each drawn side gets the largest outer size of the axes on it. The top side also gets any
    // HTML title room above the plot beyond the space already above r.
    const auto measureRoom = [&](int(&need)[4]) {
        std::fill(std::begin(need), std::end(need), 0);
        for (auto &a : axes_) {
            int &side = need[std::size_t(a->drawnSide())];
            side = std::max(side, a->outerSize(canvas));
        }
        // An HTML title in a top corner stands above the plot when no top axis carries it.
        const int top = int(AxisKind::Top);
        for (auto &a : axes_)
            need[top] = std::max(need[top], a->htmlTitleRoomAbove(canvas) - (r.top() - bounds.top()));
    };
    QRect plot = r;
    const auto placePlot = [&] {
        plot = r.adjusted(room[int(AxisKind::Left)], room[int(AxisKind::Top)], -room[int(AxisKind::Right)],
                          -room[int(AxisKind::Bottom)]);
        if (plot.width() < 2)
            plot.setWidth(2);
        if (plot.height() < 2)
            plot.setHeight(2);
        for (auto &a : axes_)
            a->place(plot);
    };
    // A first placement on all of r gives the axes a span before the first measurement.
    for (auto &a : axes_)
        a->place(plot);
    for (int pass = 0; pass < 2; ++pass) {
        measureRoom(room);
        placePlot();
    }
    // The callback may change the canvas font, so the font is put back. Only overflow past the
    // right or top of the bounds shrinks r: with plot.right 700, need.right 120 and bounds.right
    // 799, r loses 21 pixels on the right.
    if (RoomBesidePlot) {
        const FontStyle font = canvas.font;
        const QMargins need = RoomBesidePlot(canvas, plot);
        canvas.font = font;
        const int right = plot.right() + need.right() - bounds.right();
        const int top = bounds.top() - (plot.top() - need.top());
        if (right > 0 || top > 0) {
            r.adjust(0, std::max(0, top), -std::max(0, right), 0);
            placePlot();
        }
    }
    // The equal scale widens a range after the room was measured, and the final span may pick
    // other labels: a side whose labels or title no longer fit grows, and the axes are placed again.
    const double savedLimits[2][2] = {{bottomAxis().scale.cmin(), bottomAxis().scale.cmax()},
                                      {leftAxis().scale.cmin(), leftAxis().scale.cmax()}};
    // The rooms only grow, and the loop ends when nothing grows or after four passes. The saved
    // limits are put back before each new placement, so the widening never adds up.
    for (int pass = 0;; ++pass) {
        applyEqualScale(canvas);
        int need[4];
        measureRoom(need); // also the labels for the final span
        bool grown = false;
        for (std::size_t i = 0; i < 4; ++i)
            if (need[i] > room[i]) {
                room[i] = need[i];
                grown = true;
            }
        if (!grown || pass == 3)
            break;
        bottomAxis().scale.setCurrentLimits(savedLimits[0][0], savedLimits[0][1]);
        leftAxis().scale.setCurrentLimits(savedLimits[1][0], savedLimits[1][1]);
        placePlot();
    }
    chartRect_ = plot;
    if (ls.width() <= 0)
        legendRect_ = QRect();
    else if (legend.resizeChart)
        legendRect_ = QRect(r.right() + 6, plot.top(), ls.width(), ls.height());
    else // in the right margin, no taller than the plot; moved left over the plot's edge rather
         // than cut by the chart's own edge where the margin is narrower than the legend
        legendRect_ = QRect(std::max(plot.left(), std::min(plot.right() + 6, bounds.right() - ls.width())),
                            plot.top(), ls.width(), std::min(ls.height(), plot.height()));
}

void Chart::applyEqualScale(ChartCanvas &canvas)
{
    Axis &b = bottomAxis();
    Axis &l = leftAxis();
    // The shared increments are reset on every call, so they stay at 0 whenever the equal scale
    // does not apply.
    b.sharedIncrement = l.sharedIncrement = 0;
    // The equal scale applies only when the left axis has mode 1, the chart is not 3D and both
    // axes are linear.
    if (l.EqualScaleMode != 1 || is3D() || l.scale.Logarithmic)
        return;
    AxisScale &bs = b.scale;
    AxisScale &ls = l.scale;
    const double bpix = std::abs(bs.endPos() - bs.startPos()), lpix = std::abs(ls.endPos() - ls.startPos());
    if (bpix <= 0 || lpix <= 0 || bs.Logarithmic)
        return;
    const double ub = (bs.cmax() - bs.cmin()) / bpix, ul = (ls.cmax() - ls.cmin()) / lpix;
    if (!std::isfinite(ub) || !std::isfinite(ul) || ub <= 0)
        return;
    // If only the left axis is in mode 1, its range takes the bottom axis' units per pixel from
    // its minimum: ub 0.5 and 400 pixels give a range of 200.
    if (b.EqualScaleMode != 1) {
        ls.setCurrentLimits(ls.cmin(), ls.cmin() + lpix * ub);
        return;
    }
    // Widen the axis with fewer units per pixel about its centre.
    if (ub < ul) {
        // With ub 0.5, ul 1 and 600 bottom pixels, h = 300, so the bottom range becomes centre ±
        // 300.
        const double c = (bs.cmin() + bs.cmax()) / 2, h = ul * bpix / 2;
        bs.setCurrentLimits(c - h, c + h);
    } else if (ul < ub) {
        const double c = (ls.cmin() + ls.cmax()) / 2, h = ub * lpix / 2;
        ls.setCurrentLimits(c - h, c + h);
    }
    // outerSize is called on both axes before their increments are read. Both then share the
    // larger increment.
    b.outerSize(canvas);
    l.outerSize(canvas);
    const double inc = std::max(b.increment(), l.increment());
    if (inc > 0 && std::isfinite(inc))
        b.sharedIncrement = l.sharedIncrement = inc;
}

void Chart::render(QPainter &painter, const QRect &bounds)
{
    ChartCanvas canvas(painter, bounds);
    render(canvas);
}

void Chart::render(ChartCanvas &canvas)
{
    // An element's style as first drawn, after its owner set it up, is what the popup item
    // "Default" puts back.
    for (auto &a : axes_)
        if (a->DefaultStyleText.isEmpty())
            SaveDefaultStyle(*a);
    for (auto &s : series_)
        if (s->DefaultStyleText.isEmpty())
            SaveDefaultStyle(*s);
    QPainter &painter = canvas.painter();
    const QRect bounds = canvas.bounds();
    painter.save();
    // A panel colour of ColorNone paints white.
    painter.fillRect(bounds, colorFromInt(panelColor == ColorNone ? ColorWhite : panelColor));
    layout(canvas, bounds);

    painter.save();
    backWallPen.apply(painter);
    painter.setBrush(backWallColor == ColorNone ? QBrush(Qt::NoBrush) : QBrush(colorFromInt(backWallColor)));
    painter.drawRect(chartRect_);
    painter.restore();

    auto drawAxes = [&] {
        for (auto &a : axes_)
            a->draw(canvas);
    };
    // With AxisBehind the axes are drawn before the series; otherwise they are drawn after the
    // tools' afterSeries hooks.
    if (AxisBehind)
        drawAxes();
    for (auto &t : tools_)
        if (t->active)
            t->beforeSeries(*this, canvas);
    painter.save();
    // The clip is widened by one pixel so points on the right and bottom edges still show.
    if (clipPoints)
        painter.setClipRect(chartRect_.adjusted(0, 0, 1, 1));
    for (auto &s : series_)
        if (s->active)
            s->draw(*this, canvas);
    painter.restore();
    for (auto &t : tools_)
        if (t->active)
            t->afterSeries(*this, canvas);
    if (!AxisBehind)
        drawAxes();

    for (ChartTitle *t : {&title, &foot}) {
        if (!t->isShown())
            continue;
        canvas.font = t->font;
        canvas.hAlign = ChartCanvas::HAlign::Left;
        canvas.vAlign = ChartCanvas::VAlign::Top;
        int w = canvas.textWidth(t->text);
        if (t->html) {
            try {
                w = MeasureHtmlText(canvas, t->text).width();
            } catch (const HtmlTextError &) {
            }
        }
        // Titles are centred on the plot rectangle, not on the bounds, and use the HTML width when
        // it can be measured.
        const int x = (chartRect_.left() + chartRect_.right()) / 2 - w / 2;
        canvas.font = t->font;
        canvas.TextOutHtml(x, t->rect.top() + 2, t->html, t->text);
    }
    legend.draw(*this, canvas, legendRect_);

    if (OnAfterDraw)
        OnAfterDraw(*this, canvas);
    for (auto &t : tools_)
        if (t->active)
            t->afterDraw(*this, canvas);
    painter.restore();
}

bool Chart::mouseEvent(MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)
{
    // A tool that sets cancelMouse stops the event there.
    cancelMouse = false;
    for (auto &t : tools_) {
        if (!t->active)
            continue;
        t->mouse(*this, kind, button, mods, p);
        if (cancelMouse)
            return true;
    }
    if (kind == MouseKind::Down) {
        // Series are tried from the topmost, and only the first hit gets onClick. cancelMouse is
        // preset to true, so the event stops unless the callback clears it.
        for (auto it = series_.rbegin(); it != series_.rend(); ++it) {
            Series &s = **it;
            if (!s.active || !s.onClick)
                continue;
            const int i = s.clickedPoint(*this, p);
            if (i < 0)
                continue;
            cancelMouse = true;
            s.onClick(s, i, button, mods, p);
            if (cancelMouse)
                return true;
            break;
        }
    }
    // Any kind other than Down or Move goes to OnMouseUp.
    const auto &handler = kind == MouseKind::Down   ? OnMouseDown
                          : kind == MouseKind::Move ? OnMouseMove
                                                    : OnMouseUp;
    if (handler) {
        // As with clicks, the handler consumes the event unless it sets cancelMouse to false.
        cancelMouse = true;
        handler(*this, button, mods, p);
        if (cancelMouse)
            return true;
    }
    // Reaching this point means nothing consumed the event.
    cancelMouse = false;
    return false;
}

} // namespace qelt

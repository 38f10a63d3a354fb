/*
 * Lists a chart's series as legend items, sizes the legend and paints it with optional check boxes
 * or radio buttons, then maps clicks back to series. items() filters the chart's series and
 * shownItems() drops those scrolled past; measure() and draw() walk the shown list with HTML text
 * when usesHtml() says so. draw() records each item's rectangle and the skipped count, which
 * itemAtPoint() uses to turn a click into an items() index for ToggleItem().
 */
#include "chart/Legend.h"

#include "chart/Chart.h"
#include "chart/HtmlText.h"

#include <algorithm>

namespace qelt
{

namespace
{
constexpr int SymbolWidth = 20;
constexpr int Pad = 4;
constexpr int CheckSize = 9;
} // namespace

bool Legend::usesHtml(const Chart &chart) const
{
    if (html)
        return true;
    for (Series *s : items(chart))
        if (s->title.contains('<'))
            return true;
    return false;
}

bool Legend::ToggleItem(Chart &chart, int index)
{
    const auto list = items(chart);
    // The index counts into items(), not shownItems(), matching what itemAtPoint() returns.
    if (!CheckBoxes || index < 0 || index >= int(list.size()))
        return false;
    const auto setActive = [](Series *s, bool on) {
        s->active = on;
        if (s->LinkedSeries)
            s->LinkedSeries->active = on;
    };
    // Radio style leaves the clicked series as the only active one, e.g. index 1 of three turns 0
    // and 2 off; linked series follow their owner. OnActiveChange is raised in check style only.
    if (checkStyle == CheckStyle::Radio) {
        for (int i = 0; i < int(list.size()); ++i)
            setActive(list[std::size_t(i)], i == index);
    } else {
        Series *s = list[std::size_t(index)];
        setActive(s, !s->active);
        if (chart.OnActiveChange)
            chart.OnActiveChange(chart, *s);
    }
    chart.invalidate();
    return true;
}

std::vector<Series *> Legend::items(const Chart &chart) const
{
    std::vector<Series *> out;
    for (const auto &s : chart.series())
        if (s->showInLegend && (s->active || !activeSeriesOnly))
            out.push_back(s.get());
    return out;
}

std::vector<Series *> Legend::shownItems(const Chart &chart) const
{
    auto list = items(chart);
    // Clamps the scroll position to the last item, so a firstItem past the end still shows one
    // item: with 3 items and firstItem 10 the skip is 2; an empty list skips 0.
    const int skip = std::clamp(firstItem, 0, std::max(0, int(list.size()) - 1));
    list.erase(list.begin(), list.begin() + skip);
    return list;
}

QSize Legend::measure(const Chart &chart, ChartCanvas &canvas) const
{
    const auto list = shownItems(chart);
    if (!visible || list.empty())
        return {0, 0};
    canvas.font = font;
    int w = 0, h = 0;
    const bool htmlItems = usesHtml(chart);
    for (Series *s : list) {
        QSize t(canvas.textWidth(s->title), canvas.fontHeight());
        // A title mentioning "font" is measured as HTML even when the legend is plain; a text the
        // HTML renderer rejects keeps its plain size.
        if (htmlItems || s->title.contains(QLatin1String("font"), Qt::CaseInsensitive)) {
            try {
                t = MeasureHtmlText(canvas, s->title);
            } catch (const HtmlTextError &) {
            }
        }
        w = std::max(w, t.width());
        h += std::max(t.height(), canvas.fontHeight()) + 2;
    }
    // E.g. widest text 50 without check boxes gives 50 + 20 + 12 = 82; each item adds its height
    // plus 2, and the padding adds 8.
    return {w + SymbolWidth + 3 * Pad + (CheckBoxes ? CheckSize + Pad : 0), h + 2 * Pad};
}

void Legend::draw(const Chart &chart, ChartCanvas &canvas, const QRect &r)
{
    rect_ = r;
    itemRects_.clear();
    drawnFirst_ = 0;
    if (!visible || r.isEmpty())
        return;
    QPainter &p = canvas.painter();
    p.save();
    // One pixel larger than r, so the frame's right and bottom lines, which fall just past r, are
    // not clipped.
    p.setClipRect(r.adjusted(0, 0, 1, 1), Qt::IntersectClip);
    p.save();
    frame.apply(p);
    p.setBrush(brush.toQBrush());
    p.drawRect(r);
    p.restore();
    canvas.font = font;
    const auto savedH = canvas.hAlign;
    const auto savedV = canvas.vAlign;
    canvas.hAlign = ChartCanvas::HAlign::Left;
    canvas.vAlign = ChartCanvas::VAlign::Top;
    int y = r.top() + Pad;
    const bool htmlItems = usesHtml(chart);
    const int left = r.left() + (CheckBoxes ? CheckSize + Pad : 0);
    const auto shown = shownItems(chart);
    // The number of items skipped by scrolling, added back by itemAtPoint().
    drawnFirst_ = int(items(chart).size() - shown.size());
    for (Series *s : shown) {
        canvas.font = font;
        int h = canvas.fontHeight();
        if (htmlItems) {
            try {
                h = std::max(h, MeasureHtmlText(canvas, s->title).height());
            } catch (const HtmlTextError &) {
            }
        }
        const QRect item(r.left() + 1, y, r.width() - 2, h + 2);
        // The box is centred on the item: with h 13 it sits (13 - 9) / 2 = 2 pixels below the
        // item's top.
        if (CheckBoxes)
            drawCheck(canvas.painter(), QRect(r.left() + Pad, y + (h - CheckSize) / 2, CheckSize, CheckSize),
                      s->active);
        s->drawLegendSymbol(canvas, QRect(left + Pad, y, SymbolWidth, h));
        canvas.font = font;
        canvas.TextOutHtml(left + 2 * Pad + SymbolWidth, y, htmlItems, s->title);
        itemRects_.push_back(item);
        y += h + 2;
    }
    canvas.hAlign = savedH;
    canvas.vAlign = savedV;
    p.restore();
}

void Legend::drawCheck(QPainter &p, const QRect &r, bool on) const
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    if (checkStyle == CheckStyle::Radio) {
        p.drawEllipse(r);
        if (on) {
            p.setBrush(Qt::black);
            p.drawEllipse(r.adjusted(3, 3, -3, -3));
        }
    } else {
        p.drawRect(r);
        if (on) {
            p.drawLine(r.left() + 2, r.center().y(), r.center().x(), r.bottom() - 2);
            p.drawLine(r.center().x(), r.bottom() - 2, r.right() - 2, r.top() + 2);
        }
    }
    p.restore();
}

int Legend::itemAtPoint(QPoint p) const
{
    // Position among the drawn rectangles plus the skipped count; before any draw, or after a
    // hidden one, the result is -1.
    for (std::size_t i = 0; i < itemRects_.size(); ++i)
        if (itemRects_[i].contains(p))
            return int(i) + drawnFirst_;
    return -1;
}

} // namespace qelt

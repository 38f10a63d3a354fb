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
} // namespace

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
    const std::size_t skip = std::size_t(std::clamp(firstItem, 0, std::max(0, int(list.size()) - 1)));
    list.erase(list.begin(), list.begin() + std::ptrdiff_t(std::min(skip, list.size())));
    return list;
}

QSize Legend::measure(const Chart &chart, ChartCanvas &canvas) const
{
    const auto list = shownItems(chart);
    if (!visible || list.empty())
        return {0, 0};
    canvas.font = font;
    int w = 0, h = 0;
    for (Series *s : list) {
        QSize t(canvas.textWidth(s->title), canvas.fontHeight());
        if (html) {
            try {
                t = MeasureHtmlText(canvas, s->title);
            } catch (const HtmlTextError &) {
            }
        }
        w = std::max(w, t.width());
        h += std::max(t.height(), canvas.fontHeight()) + 2;
    }
    return {w + SymbolWidth + 3 * Pad, h + 2 * Pad};
}

void Legend::draw(const Chart &chart, ChartCanvas &canvas, const QRect &r)
{
    rect_ = r;
    itemRects_.clear();
    if (!visible || r.isEmpty())
        return;
    QPainter &p = canvas.painter();
    p.save();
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
    for (Series *s : shownItems(chart)) {
        canvas.font = font;
        int h = canvas.fontHeight();
        if (html) {
            try {
                h = std::max(h, MeasureHtmlText(canvas, s->title).height());
            } catch (const HtmlTextError &) {
            }
        }
        const QRect item(r.left() + 1, y, r.width() - 2, h + 2);
        s->drawLegendSymbol(canvas, QRect(r.left() + Pad, y, SymbolWidth, h));
        canvas.font = font;
        canvas.TextOutHtml(r.left() + 2 * Pad + SymbolWidth, y, html, s->title);
        itemRects_.push_back(item);
        y += h + 2;
    }
    canvas.hAlign = savedH;
    canvas.vAlign = savedV;
    p.restore();
}

int Legend::itemAtPoint(QPoint p) const
{
    for (std::size_t i = 0; i < itemRects_.size(); ++i)
        if (itemRects_[i].contains(p))
            return int(i);
    return -1;
}

} // namespace qelt

#pragma once
// A chart canvas that draws as usual and keeps, for every text it draws, the rectangle the text
// covers on the device (its full line height, after the painter's rotation), so that layout tests
// can ask whether an axis title stays inside the chart and clear of the tick labels.
#include "chart/ChartCanvas.h"

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <vector>

struct TextBox {
    QString text;
    QRect rect;
};

class TextBoxCanvas : public qelt::ChartCanvas
{
  public:
    using qelt::ChartCanvas::ChartCanvas;
    std::vector<TextBox> boxes;

    void textOut(int x, int y, const QString &text) override
    {
        const QFontMetrics fm(font.toQFont());
        const int w = textWidth(text);
        int left = x, top = y;
        if (hAlign == HAlign::Center)
            left -= w / 2;
        else if (hAlign == HAlign::Right)
            left -= w;
        if (vAlign == VAlign::Baseline)
            top -= fm.ascent();
        else if (vAlign == VAlign::Bottom)
            top -= fm.descent() + fm.ascent();
        const QRectF local(left, top, w, fm.height());
        boxes.push_back({text, painter().worldTransform().mapRect(local).toAlignedRect()});
        ChartCanvas::textOut(x, y, text);
    }

    // What is wrong with a title drawn on this canvas: not drawn once, not inside `area`, or
    // over another text (a tick label); empty when nothing is.
    QString titleProblem(const QString &title, const QRect &area) const
    {
        const TextBox *own = nullptr;
        for (const TextBox &b : boxes)
            if (b.text == title) {
                if (own)
                    return QStringLiteral("drawn twice");
                own = &b;
            }
        if (!own)
            return QStringLiteral("not drawn");
        const auto at = [](const QRect &r) {
            return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        if (!area.contains(own->rect))
            return QStringLiteral("%1 is not inside %2").arg(at(own->rect), at(area));
        for (const TextBox &b : boxes)
            if (&b != own && b.rect.intersects(own->rect))
                return QStringLiteral("%1 overlaps \"%2\" %3").arg(at(own->rect), b.text, at(b.rect));
        return {};
    }
};

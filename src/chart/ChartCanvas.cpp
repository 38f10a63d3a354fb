/*
 * Measures and draws text in the canvas's current font, converting symbol-font text with
 * symbolToGreek both when measuring and when drawing, so that widths match what is painted.
 */
#include "chart/ChartCanvas.h"

#include "chart/HtmlText.h"

#include <QFontMetrics>

namespace qelt
{

int ChartCanvas::textWidth(const QString &text) const
{
    const QFontMetrics fm(font.toQFont());
    return fm.horizontalAdvance(font.isSymbol() ? symbolToGreek(text) : text);
}

int ChartCanvas::textHeight(const QString &) const
{
    return fontHeight();
}

int ChartCanvas::fontHeight() const
{
    return QFontMetrics(font.toQFont()).height();
}

void ChartCanvas::textOut(int x, int y, const QString &text)
{
    const QFont f = font.toQFont();
    const QFontMetrics fm(f);
    const QString shown = font.isSymbol() ? symbolToGreek(text) : text;
    int w = fm.horizontalAdvance(shown);
    if (hAlign == HAlign::Center)
        x -= w / 2;
    else if (hAlign == HAlign::Right)
        x -= w;
    // Top moves the baseline down by the ascent and Bottom moves it up by the descent; Baseline
    // draws at y unchanged.
    int base = y;
    if (vAlign == VAlign::Top)
        base = y + fm.ascent();
    else if (vAlign == VAlign::Bottom)
        base = y - fm.descent();
    // Save and restore leave the caller's font and pen untouched; a font colour of ColorNone is
    // drawn black.
    painter_->save();
    painter_->setFont(f);
    painter_->setPen(colorFromInt(font.color == ColorNone ? ColorBlack : font.color));
    painter_->drawText(x, base, shown);
    painter_->restore();
}

bool ChartCanvas::TextOutHtml(int x, int y, bool html, const QString &text)
{
    if (!html) {
        textOut(x, y, text);
        return true;
    }
    return HtmlTextOutSafe(*this, x, y, text);
}

} // namespace qelt

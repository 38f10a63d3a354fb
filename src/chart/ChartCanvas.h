#pragma once
// The drawing surface of the chart core: a QPainter with the current chart font, text alignment
// and bounds, and the text operations (plain and HTML-subset) that every chart element uses.
#include "chart/ChartStyles.h"

#include <QPainter>
#include <QRect>
#include <QString>

namespace qelt
{

class ChartCanvas
{
  public:
    enum class HAlign { Left, Center, Right };
    enum class VAlign { Top, Baseline, Bottom };

    ChartCanvas(QPainter &painter, const QRect &bounds) : painter_(&painter), bounds_(bounds) {}
    virtual ~ChartCanvas() = default;

    QPainter &painter() const { return *painter_; }
    const QRect &bounds() const { return bounds_; }

    FontStyle font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;

    // Text metrics of the current font: one height for every text, as the chart core's fonts have.
    int textWidth(const QString &text) const;
    int textHeight(const QString &text) const;
    int fontHeight() const; // the height of "W"
    // Plain text at (x, y) with the current alignment and font colour.
    virtual void textOut(int x, int y, const QString &text);
    // Text with an HTML flag: HTML-subset text or plain text. A text the HTML renderer refuses
    // (a bad number or colour) is not drawn; returns false then.
    bool TextOutHtml(int x, int y, bool html, const QString &text);

  private:
    QPainter *painter_;
    QRect bounds_;
};

} // namespace qelt

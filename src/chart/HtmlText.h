#pragma once
// The HTML-subset text renderer: font changes, bold / italic / underline / strike-out, sub- and
// superscripts, headings, line breaks, a rule, pictures and entities, drawn token by token on a
// chart canvas. The same walk without drawing measures a text.
#include "chart/ChartCanvas.h"

#include <QSize>
#include <QString>
#include <deque>
#include <stdexcept>

namespace qelt
{

// A number or colour value the renderer cannot convert; the text is not drawn further.
class HtmlTextError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The font and tag stacks live for the whole run: a tag left open in one text is closed by a
// "</>" in a later one. Each is capped; past the cap the oldest entry is dropped.
struct HtmlStacks {
    std::deque<QString> fonts;
    std::deque<QString> tags;
};
inline constexpr std::size_t HtmlStackDepth = 1000;

// The chart renderer serves every chart; the preview renderer the title preview of the axis
// editor (half-line superscripts, centring about the current X, no baseline adjustment of later
// pieces, and an error on an unknown FONT WEIGHT). Each has its own pair of stacks.
enum class HtmlRenderer { Chart, Preview };
HtmlStacks &htmlStacks(HtmlRenderer renderer = HtmlRenderer::Chart);

// Walks the text from (x, y); draws when draw is set. Returns the largest X reached and the
// largest line height met. Throws HtmlTextError on a bad SIZE / WIDTH / HEIGHT or colour; the
// canvas font is put back in every case.
QSize DrawHtmlText(ChartCanvas &canvas, int x, int y, const QString &text, bool draw,
                   HtmlRenderer renderer = HtmlRenderer::Chart);
QSize MeasureHtmlText(ChartCanvas &canvas, const QString &text);
void HtmlTextOut(ChartCanvas &canvas, int x, int y, const QString &text);
// HtmlTextOut for painting: a text that would fail is not drawn at all (checked by a walk
// without drawing first) and no error leaves the call. Returns false for such a text.
bool HtmlTextOutSafe(ChartCanvas &canvas, int x, int y, const QString &text);

// The font description pushed on the font stack: "<FONT size=8 name=Tahoma color=0 weight=BOLD>".
QString htmlFontDescription(const FontStyle &font);

} // namespace qelt

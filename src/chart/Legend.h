#pragma once
// The chart legend and the chart titles.
#include "chart/ChartCanvas.h"
#include "chart/ChartStyles.h"

#include <QRect>
#include <QString>
#include <vector>

namespace qelt
{

class Chart;
class Series;

struct ChartTitle {
    QString text;
    bool visible = true;
    bool html = false;
    FontStyle font{QStringLiteral("Tahoma"), 10, ColorBlack};
    QRect rect; // where it was drawn

    bool isShown() const { return visible && !text.isEmpty(); }
};

class Legend
{
  public:
    bool visible = true;
    bool html = false;
    bool activeSeriesOnly = false;
    // False: the legend sits in the right margin and leaves the plot its width.
    bool resizeChart = true;
    // The first item shown (the legend scrolls by whole items).
    int firstItem = 0;
    // Check boxes before the items: check style toggles one series, radio style keeps one active.
    enum class CheckStyle { Check, Radio };
    bool CheckBoxes = false;
    CheckStyle checkStyle = CheckStyle::Check;
    FontStyle font{QStringLiteral("Small Fonts"), 7, ColorBlack};
    BrushStyle brush{ColorWhite, BrushFill::Solid};
    PenStyle frame{ColorBlack, 1};

    // The series listed, in chart order.
    std::vector<Series *> items(const Chart &chart) const;
    // The items from firstItem on.
    std::vector<Series *> shownItems(const Chart &chart) const;
    // Room needed on the side of the chart (0 when nothing is listed).
    QSize measure(const Chart &chart, ChartCanvas &canvas) const;
    void draw(const Chart &chart, ChartCanvas &canvas, const QRect &r);
    // Index into items() of the entry under p, or -1.
    int itemAtPoint(QPoint p) const;
    const QRect &rect() const { return rect_; }
    // The check-box click on item `index`: false for -1 or without check boxes.
    bool ToggleItem(Chart &chart, int index);
    // Texts with "<" switch the legend to HTML item texts.
    bool usesHtml(const Chart &chart) const;

  private:
    void drawCheck(QPainter &p, const QRect &r, bool on) const;
    QRect rect_;
    std::vector<QRect> itemRects_;
    int drawnFirst_ = 0; // items(chart) index of the first drawn item
};

} // namespace qelt

/*
 * Lays out, hit-tests and paints one axis of a Chart, keeping its scale in the scale member. A
 * layout pass runs first. outerSize runs computeLabels, which fills labelValues_, increment_ and
 * labelsExtent_ and returns the room the axis needs. place then fixes the scale's pixel span and
 * the position_ and labelsPos_ of the line and labels from the plot rectangle. draw, clicked and
 * the HTML title placement all read that stored state, so they rely on those two calls coming
 * first. Changing the limits or the log mode invalidates the chart, and setLogarithmic and
 * RefreshScale also call OnScaleChanged.
 */
#include "chart/Axis.h"

#include "chart/Chart.h"
#include "chart/FormatFloat.h"
#include "chart/HtmlText.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

const QString LogLabelFormat = QStringLiteral("0\"0\"e-0");

// Pixel positions for painting: far-away values are clamped so QPainter stays sane.
double clampPos(double p)
{
    // A NaN position goes far off the left or top; any other position is held within a million
    // pixels.
    if (std::isnan(p))
        return -1e6;
    return std::clamp(p, -1e6, 1e6);
}

} // namespace

Axis::Axis(Chart &chart, AxisKind kind) : chart_(&chart), kind_(kind)
{
    scale.horizontal = isHorizontal();
    titleFont.size = 8;
    titleAngle = isHorizontal() ? 0 : 90;
}

void Axis::setLogarithmic(bool value)
{
    // The change is taken before anything is altered, so the callback fires only when the flag
    // really flips.
    const bool changed = value != scale.Logarithmic;
    chart_->undoZoom();
    // The throw comes after the zoom is undone but before the flag is set, so a date-time axis
    // stays linear.
    if (value && dateTime)
        throw AxisError("DateTime Axis cannot be Logarithmic");
    scale.Logarithmic = value;
    chart_->invalidate();
    if (FixedLogFormat)
        AxisValuesFormat = QStringLiteral("##0.###");
    // Limits are fitted to the series only when turning logarithmic on; turning it off keeps them.
    if (value)
        AdjustAxisLimits();
    scale.recompute();
    if (changed && OnScaleChanged)
        OnScaleChanged(*this);
}

void Axis::AdjustAxisLimits()
{
    const bool horizontal = isHorizontal();
    // The scale asks the chart for the extent of the series on this axis, one end at a time.
    scale.AdjustAxisLimits(
        [this, horizontal](bool wantMin) { return chart_->SeriesExtentForAxis(*this, wantMin, horizontal); },
        chart_->zoomed());
}

void Axis::RefreshScale()
{
    AdjustAxisLimits();
    scale.recompute();
    chart_->invalidate();
    if (OnScaleChanged)
        OnScaleChanged(*this);
}

bool Axis::isShown() const
{
    if (!visible)
        return false;
    // Left and bottom axes show whenever visible; right and top show only when the chart reports
    // them in use.
    if (kind_ == AxisKind::Left || kind_ == AxisKind::Bottom)
        return true;
    return chart_->axisUsed(*this);
}

AxisKind Axis::drawnSide() const
{
    // OtherSide mirrors the axis onto the opposite edge; placement, hit testing and drawing all go
    // by this side.
    if (!OtherSide)
        return kind_;
    switch (kind_) {
    case AxisKind::Left:
        return AxisKind::Right;
    case AxisKind::Right:
        return AxisKind::Left;
    case AxisKind::Top:
        return AxisKind::Bottom;
    case AxisKind::Bottom:
        return AxisKind::Top;
    }
    return kind_;
}

QString Axis::labelText(double v) const
{
    // Log labels use the fixed format and scale only. Linear labels add the offset before scaling:
    // DisplayScale -2, offset 10 and value 5 give -30.
    if (scale.Logarithmic)
        return formatFloat(LogLabelFormat, scale.DisplayScale * v);
    const double u = std::fabs(scale.DisplayScale) * (v + scale.DisplayOffset);
    return formatFloat(AxisValuesFormat, scale.DisplayScale < 0 ? -u : u);
}

namespace
{

// A label text shown as 10 with a raised exponent: "10e3" -> ("10", "3").
bool splitExponent(const QString &text, QString &base, QString &exp)
{
    const int e = text.indexOf('e', 0, Qt::CaseInsensitive);
    // An "e" at the start or end does not split, so "e5" or "10e" is drawn as plain text.
    if (e <= 0 || e == text.size() - 1)
        return false;
    base = text.left(e);
    exp = text.mid(e + 1);
    return true;
}

bool readsAsZero(const QString &text)
{
    // v starts non-zero so a text that does not read never counts as zero.
    double v = 1;
    return readNumberTolerant(text, v) && v == 0;
}

} // namespace

int Axis::labelWidth(ChartCanvas &canvas, const QString &text) const
{
    canvas.font = LabelsFont;
    QString base, exp;
    // The exponent form is the base at label size plus the exponent at three quarters of it (size
    // 8 gives 6, never under 1). Zero is measured as a plain "0".
    if ((LabelsExponent || scale.Logarithmic) && !readsAsZero(text) && splitExponent(text, base, exp)) {
        int w = canvas.textWidth(base);
        canvas.font.size = std::max(1, LabelsFont.size * 3 / 4);
        w += canvas.textWidth(exp);
        canvas.font = LabelsFont;
        return w;
    }
    return canvas.textWidth(readsAsZero(text) ? QStringLiteral("0") : text);
}

void Axis::computeLabels(ChartCanvas &canvas)
{
    canvas.font = LabelsFont;
    const int fh = canvas.fontHeight();
    const double span = std::abs(scale.endPos() - scale.startPos());
    // A vertical axis spaces labels by font height; a horizontal one by the wider of its two end
    // labels.
    double size = fh;
    if (isHorizontal()) {
        const double lo = scale.Logarithmic ? scale.cmin() : scale.cmin();
        const double hi = scale.cmax();
        size = std::max(labelWidth(canvas, labelText(lo)), labelWidth(canvas, labelText(hi)));
    }
    size = std::max(1.0, size * (1 + LabelsSeparation / 100.0));
    // With a 400-pixel span, a 30-pixel label and separation 100, the size is 60 and at most 6
    // labels fit.
    const int maxLabels = std::max(1, int(span / size));
    // A shared increment overrides the computed one only on a linear axis.
    increment_ = sharedIncrement > 0 && !scale.Logarithmic ? sharedIncrement : scale.calcIncrement(maxLabels);
    labelValues_ = scale.labelValues(increment_);
    if (isHorizontal()) {
        // A horizontal band is one font height, plus a third for raised exponents; a vertical band
        // is the widest label.
        labelsExtent_ = fh + ((LabelsExponent || scale.Logarithmic) ? fh / 3 : 0);
    } else {
        int w = 0;
        for (double v : labelValues_)
            w = std::max(w, labelWidth(canvas, labelText(v)));
        labelsExtent_ = w;
    }
}

int Axis::outerSize(ChartCanvas &canvas)
{
    if (!isShown())
        return 0;
    computeLabels(canvas);
    int size = ticks ? TickLength : 0;
    if (labels)
        size += (LabelsSize > 0 ? LabelsSize : labelsExtent_) + 4;
    if (titleVisible && !title.isEmpty() && !HtmlTitle) {
        canvas.font = titleFont;
        size += (TitleSize > 0 ? TitleSize : canvas.fontHeight()) + 4;
    }
    // HTML titles take no room here. Ticks of 4, a 12-pixel label band and a 10-pixel title give 4
    // + 16 + 14 + 2 = 36.
    return size + 2;
}

void Axis::place(const QRect &plot)
{
    if (isHorizontal())
        scale.setSpan(plot.left(), plot.right());
    else
        scale.setSpan(plot.top(), plot.bottom());
    // The labels start past the outer ticks, 3 pixels further on a vertical axis and 2 on a
    // horizontal one.
    const int outer = ticks ? TickLength : 0;
    switch (drawnSide()) {
    case AxisKind::Left:
        position_ = plot.left();
        labelsPos_ = position_ - outer - 3;
        break;
    case AxisKind::Right:
        position_ = plot.right();
        labelsPos_ = position_ + outer + 3;
        break;
    case AxisKind::Top:
        position_ = plot.top();
        labelsPos_ = position_ - outer - 2;
        break;
    case AxisKind::Bottom:
        position_ = plot.bottom();
        labelsPos_ = position_ + outer + 2;
        break;
    }
}

void Axis::SetRange(double minimum, double maximum)
{
    constexpr double MinAxisRange = 1e-10;
    // Reversed limits are swapped and a span under 1e-10 is widened. Automatic limits are switched
    // off, and no OnScaleChanged follows.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    if (maximum - minimum < MinAxisRange)
        maximum = minimum + MinAxisRange;
    scale.Automatic = scale.AutomaticMinimum = scale.AutomaticMaximum = false;
    scale.setLimits(minimum, maximum);
    chart_->invalidate();
}

bool Axis::clicked(QPoint p) const
{
    if (!isShown())
        return false;
    // The hit band runs along the scale's span only, from 2 pixels inside the line out across
    // ticks and labels; the title is not part of it.
    const int outer =
        (ticks ? TickLength : 0) + 3 + (labels ? (LabelsSize > 0 ? LabelsSize : labelsExtent_) : 0);
    const int lo = std::min(scale.startPos(), scale.endPos()),
              hi = std::max(scale.startPos(), scale.endPos());
    const int along = isHorizontal() ? p.x() : p.y();
    if (along < lo || along > hi)
        return false;
    const int across = isHorizontal() ? p.y() : p.x();
    switch (drawnSide()) {
    case AxisKind::Left:
    case AxisKind::Top:
        return across <= position_ + 2 && across >= position_ - outer;
    default:
        return across >= position_ - 2 && across <= position_ + outer;
    }
}

void Axis::drawLabel(ChartCanvas &canvas, double v, const QString &rawText, int &lastEdge)
{
    // Any text that reads as zero, such as "0e0", is drawn as a plain "0".
    const QString text = readsAsZero(rawText) ? QStringLiteral("0") : rawText;
    canvas.font = LabelsFont;
    const int fh = canvas.fontHeight();
    const int w = labelWidth(canvas, text);
    const double pos = clampPos(scale.ValueToPos(v));
    const QRect plot = chart_->chartRect();
    const AxisKind side = drawnSide();
    const bool exponent = (LabelsExponent || scale.Logarithmic) && text != QLatin1String("0");
    const int raise = exponent ? fh / 3 : 0;
    int x, y;
    if (isHorizontal()) {
        const int centre = int(std::lround(pos));
        x = centre - w / 2;
        // Keep the labels clear of an HTML title at either end of the bottom axis.
        if (kind_ == AxisKind::Bottom && HtmlTitle) {
            // Placements 3 and 4 put the HTML title at the right or left end, so a label reaching
            // that plot edge is dropped.
            if (TitlePlacement == 3 && centre + w / 2 >= plot.right())
                return;
            if (TitlePlacement == 4 && centre - w / 2 <= plot.left())
                return;
        }
        // The first label always draws; a later one must start at least gap after the last one's
        // end. With width 40 and separation 50 the gap is 20, so after an edge at 100 a label at
        // 110 is skipped.
        const int gap = w * LabelsSeparation / 100;
        if (lastEdge != INT_MIN && x < lastEdge + gap)
            return;
        lastEdge = x + w;
        // On the bottom the label hangs below the line, lowered by the exponent's raise; on the
        // top it sits a font height above.
        y = side == AxisKind::Bottom ? labelsPos_ + raise : labelsPos_ - fh;
    } else {
        const int centre = int(std::lround(pos));
        y = centre - fh / 2;
        const int gap = fh * LabelsSeparation / 100;
        // Vertical labels are laid out in pixel order, whichever way the axis runs.
        if (lastEdge != INT_MIN && std::abs(y - lastEdge) < fh + gap)
            return;
        lastEdge = y;
        x = side == AxisKind::Left ? labelsPos_ - w : labelsPos_;
    }
    // The canvas is shared, so its alignment is restored after the label.
    const auto savedH = canvas.hAlign;
    const auto savedV = canvas.vAlign;
    canvas.hAlign = ChartCanvas::HAlign::Left;
    canvas.vAlign = ChartCanvas::VAlign::Top;
    QString base, exp;
    // The exponent goes right after the base, raised by a third of the font height and drawn
    // smaller.
    if (exponent && splitExponent(text, base, exp)) {
        canvas.textOut(x, y, base);
        const int bw = canvas.textWidth(base);
        canvas.font.size = std::max(1, LabelsFont.size * 3 / 4);
        canvas.textOut(x + bw, y - raise, exp);
        canvas.font = LabelsFont;
    } else {
        canvas.textOut(x, y, text);
    }
    canvas.hAlign = savedH;
    canvas.vAlign = savedV;
}

void Axis::drawRulerBar(ChartCanvas &canvas)
{
    // Bars are 2 × pen-width thick, centred on the line, and alternate black and white between
    // consecutive label positions from the start of the span to its end. Labels more than 2 pixels
    // outside the span are dropped.
    if (chart_->is3D() || labelValues_.empty())
        return;
    std::vector<int> ticks;
    const int start = scale.startPos(), end = scale.endPos();
    for (double v : labelValues_) {
        const double p = scale.ValueToPos(v);
        if (!std::isfinite(p) || p <= start - 2 || p >= end + 2)
            continue;
        ticks.push_back(int(std::lround(p)));
    }
    std::sort(ticks.begin(), ticks.end());
    QPainter &p = canvas.painter();
    p.save();
    p.setPen(QPen(Qt::black, 1));
    const int w = std::max(1, axisPen.width);
    int prev = start;
    bool black = true;
    auto bar = [&](int a, int b) {
        p.setBrush(black ? Qt::black : Qt::white);
        if (isHorizontal())
            p.drawRect(QRect(QPoint(a, position_ - w), QPoint(b, position_ + w)));
        else
            p.drawRect(QRect(QPoint(position_ - w, a), QPoint(position_ + w, b)));
        black = !black;
    };
    for (int t : ticks) {
        bar(prev, t);
        prev = t;
    }
    bar(prev, end);
    p.restore();
}

int Axis::effectivePlacement() const
{
    int code = TitlePlacement;
    // Codes are 1 top-left, 2 top-right, 3 bottom-right and 4 bottom-left. A flipped axis moves
    // its corner to its new edge and avoids the other axis's corner: a flipped bottom axis with 3
    // becomes 2, and becomes 1 if the left axis also uses 2.
    if (!OtherSide)
        return code;
    const Chart &c = *chart_;
    if (kind_ == AxisKind::Bottom) {
        if (code == 4)
            code = 1;
        else if (code == 3)
            code = 2;
        const int other = c.axis(AxisKind::Left).TitlePlacement;
        if (code == other)
            code = code == 2 ? 1 : code == 1 ? 2 : code;
    } else if (kind_ == AxisKind::Left) {
        if (code == 4)
            code = 3;
        else if (code == 1)
            code = 2;
        const int other = c.axis(AxisKind::Bottom).TitlePlacement;
        if (code == other)
            code = code == 2 ? 3 : code == 3 ? 2 : code;
    }
    return code;
}

const Axis *Axis::axisDrawnOn(AxisKind own, AxisKind opposite) const
{
    // Gives the axis whose labels are on this edge: the own axis when shown and not flipped,
    // otherwise the opposite one flipped there, or nullptr. The own axis wins when both apply.
    const Axis &a = chart_->axis(own), &o = chart_->axis(opposite);
    const bool ownThere = a.isShown() && !a.OtherSide;
    const bool oppThere = o.isShown() && o.OtherSide;
    if (!ownThere && !oppThere)
        return nullptr;
    return ownThere ? &a : &o;
}

int Axis::htmlTitleRoomAbove(ChartCanvas &canvas) const
{
    if (!isShown() || !HtmlTitle || !titleVisible || title.isEmpty())
        return 0;
    const int code = effectivePlacement();
    // Only an HTML title in a top corner with no axis drawn along the top needs room.
    if ((code != 1 && code != 2) || axisDrawnOn(AxisKind::Top, AxisKind::Bottom))
        return 0;
    // The corner rule puts it up to two title heights over the plot: that room stays inside the
    // chart, so the title is neither clamped onto the top labels nor cut.
    canvas.font = titleFont;
    int h = canvas.fontHeight();
    try {
        h = std::max(h, MeasureHtmlText(canvas, title).height());
    } catch (const HtmlTextError &) {
    }
    // If measuring fails, the height falls back to the title font's line height.
    return 2 * h + 1;
}

QPoint Axis::htmlTitlePosition(ChartCanvas &canvas, QSize size) const
{
    const int w = size.width(), h = size.height();
    const QRect plot = chart_->chartRect();
    const QRect b = chart_->bounds();
    const int W = b.width() + 1, H = b.height() + 1;
    const int code = effectivePlacement();
    // Any code outside 1 to 4 uses the placement-0 rule.
    if (code < 1 || code > 4) {
        // Placement 0: under a horizontal axis at the chart's foot; beside a vertical one.
        canvas.font = LabelsFont;
        const int labelH = canvas.fontHeight();
        if (isHorizontal())
            return {(plot.left() + plot.right()) / 2 - w / 2, b.top() + b.height() - labelH};
        const int givenX = drawnSide() == AxisKind::Left ? labelsPos_ - labelsExtent_ - 4 - h
                                                         : labelsPos_ + labelsExtent_ + 4;
        return {givenX / 2, (plot.top() + plot.bottom()) / 2};
    }
    const auto sideAxis = [this](AxisKind own, AxisKind opposite) { return axisDrawnOn(own, opposite); };
    const bool leftSide = code == 1 || code == 4;
    const bool topSide = code == 1 || code == 2;
    const Axis *vs =
        leftSide ? sideAxis(AxisKind::Left, AxisKind::Right) : sideAxis(AxisKind::Right, AxisKind::Left);
    const Axis *hs =
        topSide ? sideAxis(AxisKind::Top, AxisKind::Bottom) : sideAxis(AxisKind::Bottom, AxisKind::Top);
    // Each corner goes beside the labels of the axis on that edge, or else off the plot's corner.
    // It is then clamped inside the chart: at least 1 pixel from the left or top, and no further
    // than its own size from the right or bottom.
    int x = 0, y = 0;
    switch (code) {
    case 1:
        x = vs ? vs->labelsPosition() - w : (hs ? plot.left() - 2 * w : plot.left() - w - 3);
        y = hs ? hs->labelsPosition() - h : (vs ? plot.top() - 2 * h : plot.top() - h - 3);
        x = std::max(x, 1);
        y = std::max(y, 1);
        break;
    case 2:
        x = vs ? vs->labelsPosition() : int(std::nearbyint(plot.right() + h / 3.0));
        y = hs ? (vs ? hs->labelsPosition() : hs->labelsPosition() - h)
               : (vs ? plot.top() - 2 * h : plot.top() - h - 3);
        x = std::min(x, W - w);
        y = std::max(y, 1);
        break;
    case 3:
        x = vs ? vs->labelsPosition() : int(std::nearbyint(plot.right() + h / 3.0));
        y = hs ? hs->labelsPosition() : plot.bottom() + h;
        x = std::min(x, W - w);
        y = std::min(y, H - h);
        break;
    case 4:
        x = vs ? vs->labelsPosition() - w : plot.left() - 2 * w;
        y = hs ? hs->labelsPosition() : plot.bottom() + h;
        x = std::max(x, 1);
        y = std::min(y, H - h);
        break;
    }
    return {x, y};
}

void Axis::drawTitle(ChartCanvas &canvas)
{
    if (!titleVisible || title.isEmpty())
        return;
    const auto savedH = canvas.hAlign;
    const auto savedV = canvas.vAlign;
    const QRect plot = chart_->chartRect();
    canvas.font = titleFont;
    if (HtmlTitle) {
        canvas.hAlign = ChartCanvas::HAlign::Left;
        canvas.vAlign = ChartCanvas::VAlign::Top;
        const bool savedExp = LabelsExponent;
        // The flag is restored after drawing, so the axis's labels keep their own setting.
        LabelsExponent = false; // titles never show raised exponents
        QSize size;
        try {
            size = MeasureHtmlText(canvas, title);
        } catch (const HtmlTextError &) {
            size = {};
        }
        const QPoint at = htmlTitlePosition(canvas, size);
        canvas.font = titleFont;
        canvas.TextOutHtml(at.x(), at.y(), true, title);
        LabelsExponent = savedExp;
    } else if (TitlePlacement == 10 && isHorizontal()) {
        canvas.hAlign = ChartCanvas::HAlign::Left;
        canvas.vAlign = ChartCanvas::VAlign::Bottom;
        canvas.TextOutHtml(plot.right() + 5, position_, true, title);
    } else {
        const int fh = canvas.fontHeight();
        // A plain title goes beyond the label band. On a vertical axis it is rotated about the
        // middle of the plot, reading upward on the left and downward on the right.
        const int room = labels ? (LabelsSize > 0 ? LabelsSize : labelsExtent_) + 4 : 0;
        canvas.hAlign = ChartCanvas::HAlign::Center;
        canvas.vAlign = ChartCanvas::VAlign::Top;
        switch (drawnSide()) {
        case AxisKind::Bottom:
            canvas.textOut((plot.left() + plot.right()) / 2, labelsPos_ + room, title);
            break;
        case AxisKind::Top:
            canvas.textOut((plot.left() + plot.right()) / 2, labelsPos_ - room - fh, title);
            break;
        case AxisKind::Left:
        case AxisKind::Right: {
            const bool left = drawnSide() == AxisKind::Left;
            const int x = left ? labelsPos_ - room - fh : labelsPos_ + room + fh;
            QPainter &p = canvas.painter();
            p.save();
            p.translate(x, (plot.top() + plot.bottom()) / 2);
            p.rotate(left ? -90 : 90);
            canvas.textOut(0, 0, title);
            p.restore();
            break;
        }
        }
    }
    canvas.hAlign = savedH;
    canvas.vAlign = savedV;
}

void Axis::draw(ChartCanvas &canvas)
{
    if (!isShown())
        return;
    QPainter &p = canvas.painter();
    const QRect plot = chart_->chartRect();
    const bool horiz = isHorizontal();
    const AxisKind side = drawnSide();
    // Ticks point away from the plot: negative for left and top sides, positive otherwise.
    const int outDir = (side == AxisKind::Left || side == AxisKind::Top) ? -1 : 1;
    auto lineAcross = [&](double pos, int from, int to) {
        if (horiz)
            p.drawLine(QPointF(pos, from), QPointF(pos, to));
        else
            p.drawLine(QPointF(from, pos), QPointF(to, pos));
    };
    const int plotFrom = horiz ? plot.top() : plot.left();
    const int plotTo = horiz ? plot.bottom() : plot.right();
    std::vector<double> minor;
    // Minor positions are computed once and shared by the minor grid and the minor ticks.
    if (minorTicks || minorGrid)
        minor = scale.minorTicks(labelValues_, MinorTickCount);

    // Painting order sets what lies on top: minor grid, grid, axis line, ticks, then minor ticks.
    // The painter's state is restored afterwards.
    p.save();
    if (minorGrid) {
        minorGridPen.apply(p);
        for (double v : minor)
            lineAcross(clampPos(scale.ValueToPos(v)), plotFrom, plotTo);
    }
    if (grid) {
        gridPen.apply(p);
        for (double v : labelValues_)
            lineAcross(clampPos(scale.ValueToPos(v)), plotFrom, plotTo);
    }
    axisPen.apply(p);
    if (horiz)
        p.drawLine(scale.startPos(), position_, scale.endPos(), position_);
    else
        p.drawLine(position_, scale.startPos(), position_, scale.endPos());
    if (ticks) {
        // Inner ticks reach into the plot when enabled.
        const int inner = TicksInner ? TickInnerLength : 0;
        for (double v : labelValues_)
            lineAcross(clampPos(scale.ValueToPos(v)), position_ - outDir * inner,
                       position_ + outDir * TickLength);
    }
    if (minorTicks)
        for (double v : minor)
            lineAcross(clampPos(scale.ValueToPos(v)), position_, position_ + outDir * MinorTickLength);
    p.restore();

    // The ruler comes after the line so its bars cover it.
    if (DrawRuler)
        drawRulerBar(canvas);

    if (labels) {
        int lastEdge = INT_MIN;
        // labelValues_ comes from the last computeLabels, so labels drawn before a layout pass are
        // stale or missing.
        std::vector<double> ordered = labelValues_;
        // Draw in increasing pixel order so the overlap test sees neighbours.
        std::sort(ordered.begin(), ordered.end(),
                  [&](double a, double b) { return scale.ValueToPos(a) < scale.ValueToPos(b); });
        for (double v : ordered)
            drawLabel(canvas, v, labelText(v), lastEdge);
    }
    drawTitle(canvas);
}

} // namespace qelt

// The colour bar beside the plot: ramp, frame, ticks and labels in the view's scale,
// the cursor-value marker and the title.
#include "modelsection/SectionRenderer.h"

#include "chart/ChartCanvas.h"
#include "chart/HtmlText.h"
#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// The height of the painter's font line; the text is ignored, so every string gives the same
// height.
int TextHeight(const QPainter &p, const QString &)
{
    return std::abs(QFontMetrics(p.font()).height());
}

int TextWidth(const QPainter &p, const QString &s)
{
    return std::abs(QFontMetrics(p.font()).horizontalAdvance(s));
}

// Saves the painter's state and puts it back, also when a range error stops the drawing.
struct PainterState {
    QPainter &p;
    explicit PainterState(QPainter &painter) : p(painter) { p.save(); }
    ~PainterState() { p.restore(); }
};

// Text with its top-left corner at (x, y).
void TextOut(QPainter &p, int x, int y, const QString &s)
{
    // drawText takes the baseline, so the ascent is added to put the text's top at y.
    p.drawText(x, y + QFontMetrics(p.font()).ascent(), s);
}

// Columns a text covers from its start, its glyphs' overhang included.
int BarTextInkWidth(const QFontMetrics &fm, const QString &s)
{
    return std::max(fm.horizontalAdvance(s), fm.boundingRect(s).right() + 1);
}

// Pixels between the bar's frame and its labels, and between the bar's left edge and the
// marker's value below it.
constexpr int LabelGap = 6, MarkerLabelGap = 5;

QFont TitleFont(const QFont &labels)
{
    QFont title = labels;
    title.setPointSizeF(labels.pointSizeF() + 2);
    return title;
}

} // namespace

// Tries up to seven steps and keeps the one whose label space (n + 1) * h fills closest to 70 % of
// the axis. Odd passes halve or double the step, even passes go a factor of ten from the step
// saved before. Example: low 0, high 100, length 300, h 16: step 100 gives 2 ticks (fill 48/300 =
// 0.16), 50 gives 3 (0.21), 10 gives 11 ticks with fill 192/300 = 0.64, within 0.1 of 0.7, so the
// ticks are 0, 10, ..., 100.
arofdoubleM SectionRenderer::LinearTicks(int length, double low, double high, int h)
{
    arofdoubleM ticks;
    // An empty or reversed range has no ticks.
    if (!(high > low) || !std::isfinite(high - low))
        return ticks;
    const double L = length;
    double step = std::pow(10.0, std::floor(std::log10(high - low)));
    double saved = step, best = 1e30, bestStep = step, e = 0;
    for (int i = 0;; ++i) {
        if (i >= 1) {
            const double d = e / L;
            if (i % 2 == 1) {
                saved = step;
                step = d <= 0.7 ? step / 2 : step * 2;
            } else {
                step = d <= 0.7 ? saved / 10 : saved * 10;
            }
        }
        // The step / 1e10 slack lets a tick that lies on an end of the range up to rounding still
        // be counted.
        const double n = std::floor((high + step / 1e10) / step) - std::ceil((low - step / 1e10) / step) + 1;
        e = (n + 1) * h;
        const double dev = std::fabs(0.7 - e / L);
        if (i == 0 || dev < best) {
            best = dev;
            bestStep = step;
        }
        if ((best < 0.1 && n >= 2) || i == 6 || L <= 3.0 * h)
            break;
    }
    // An axis no longer than three labels gets one tick, at the range's middle; the loop stops at
    // its first pass in that case.
    if (L <= 3.0 * h)
        return {(high + low) / 2};
    const double s = bestStep;
    const double first = std::ceil((low - s / 1e10) / s);
    const double n = std::floor((high + s / 1e10) / s) - first + 1;
    double v = first * s;
    // Values are reached by adding the step again and again; RoundTicks, called by ColorBarTicks,
    // snaps them back to round numbers.
    for (int k = 0; k < n; ++k, v += s)
        ticks.push_back(v);
    return ticks;
}

void SectionRenderer::RoundTicks(arofdoubleM &t, bool logarithmic, double tol)
{
    if (t.size() < 2)
        return;
    // Gaps are measured on this unrounded copy, so snapping one tick never changes the allowance
    // of the next.
    const arofdoubleM raw = t;
    const auto dist = [&](double a, double b) {
        return logarithmic ? std::fabs(std::log(a) - std::log(b)) : std::fabs(a - b);
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const double g = i + 1 < raw.size() ? dist(raw[i + 1], raw[i]) : dist(raw[i], raw[i - 1]);
        const double allowed = g * tol;
        for (int d = 10; d >= -10; --d) {
            // Negative powers divide, so 3 * 0.1 comes out as 0.3 and not 0.30000000000000004.
            const double r = d >= 0 ? std::nearbyint(raw[i] / std::pow(10.0, d)) * std::pow(10.0, d)
                                    : std::nearbyint(raw[i] * std::pow(10.0, -d)) / std::pow(10.0, -d);
            // On the logarithmic scale a rounding to zero has no distance (log of zero), so it is
            // skipped.
            if (logarithmic && r == 0)
                continue;
            if (dist(r, raw[i]) < allowed) {
                t[i] = r;
                break;
            }
        }
    }
    // An inner tick next to a sign change that lies within 5 % of its smaller gap of zero is zero.
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        if (!(t[i - 1] * t[i + 1] < 0))
            continue;
        const double m = std::min(std::fabs(raw[i] - raw[i - 1]), std::fabs(raw[i + 1] - raw[i]));
        if (m > 0 && std::fabs(t[i]) < 0.05 * m)
            t[i] = 0;
    }
}

void SectionRenderer::SectionAfterDraw(QPainter &p, const QRect &plot, const QRect &bounds)
{
    // The whole drawing area is kept for DrawColorBar, which places a long title within it.
    barBounds_ = bounds;
    // The bar is drawn only when neither HoverColumn nor HoverRow is -1, ColorBarGap right of the
    // plot and as tall as it.
    if (HoverColumn != -1 && HoverRow != -1)
        DrawColorBar(p, plot, plot.right() + ColorBarGap, plot.top(), ColorBarWidth,
                     std::abs(plot.top() - plot.bottom()));
}

void SectionRenderer::SettleColorScale()
{
    // Scale mode 1 takes logarithms of ColorMin, so a minimum at or below zero moves the view to
    // mode 2, and the change stays in ScaleMode.
    if (ColorMin <= 0 && ScaleMode == 1) {
        ScaleMode = 2;
        // A LinLog scale without its constant cannot map values: take it from the range.
        if (!(LinLogConstant > 0))
            UpdateLinLogConstant();
    }
}

QString SectionRenderer::MarkerLabel(double value) const
{
    const double shown = value * DisplayFactor;
    // The choice is made on the unscaled value: with DisplayFactor 1000, a value of 5 shows as
    // 5000 but is formatted by the second branch.
    return QString::fromStdString(value >= 10 ? FloatToTextAuto(0, 0, std::nearbyint(shown))
                                              : FloatToTextAuto(0, 1, shown));
}

QMargins SectionRenderer::ColorBarRoom(const QRect &plot)
{
    // Returns the margins the plot must leave: on the right for the gap, the bar and its widest
    // label, above for the title.
    if (!ColorBarVisible || HoverColumn == -1 || HoverRow == -1)
        return {};
    SettleColorScale();
    const QFontMetrics fm(LabelFont);
    // TextHeight ignores its text, so the three heights DrawColorBarTicks measures in LabelFont
    // equal this one font height and the tick layout matches what is drawn.
    const ColorBarTextHeights h{fm.height(), fm.height(), fm.height()};
    const int steps = Palette.Stepped && Palette.SteppedAllowed ? Palette.Steps : 0;
    int right = ColorBarGap + ColorBarWidth;
    for (const ColorBarTick &tick :
         ColorBarTicks(steps, ScaleMode, ColorMin * DisplayFactor, ColorMax * DisplayFactor, plot.top(),
                       std::abs(plot.top() - plot.bottom()), ScaleMode == 2 ? LinLogConstant : 1.0, h))
        if (tick.labelled)
            right = std::max(right, ColorBarGap + ColorBarWidth + LabelGap +
                                        BarTextInkWidth(fm, QString::fromStdString(tick.label)));
    // The marker's value at the range's ends (not under the cursor, whose moves would move the plot).
    if (ColorBarMarker && !ViewOnly)
        for (double v : {ColorMin, ColorMax})
            right = std::max(right, ColorBarGap + MarkerLabelGap + BarTextInkWidth(fm, MarkerLabel(v)));
    // The 3 matches the gap DrawColorBar leaves between the title and the bar's top.
    const int above = ColorBarTitle.empty() ? 0 : QFontMetrics(TitleFont(LabelFont)).height() + 3;
    return QMargins(0, above, right, 0);
}

void SectionRenderer::drawHtmlTitle(QPainter &p, int x, int y, const std::string &html)
{
    // The canvas takes the painter's current font, which DrawColorBar has just set to the title
    // font.
    ChartCanvas canvas(p, p.viewport());
    canvas.font.name = p.font().family();
    canvas.font.size = p.font().pointSize();
    HtmlTextOutSafe(canvas, x, y, QString::fromStdString(html));
}

void SectionRenderer::DrawColorBar(QPainter &p, const QRect &plot, int x0, int y0, int W, int H)
{
    if (!ColorBarVisible)
        return;
    SettleColorScale();
    const PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    const arofintM &table = Palette.ColorTable;
    if (!table.empty() && H > 0) {
        // The ramp is drawn one pixel row at a time from the bottom, row k taking palette entry
        // round(k * ColorCount / H) clamped to the table; with ColorCount 256 and H 128 every
        // second entry is shown.
        const double s = double(ColorCount) / H;
        for (int k = 0; k < H; ++k) {
            const std::size_t idx = std::size_t(std::clamp(RoundToInt(k * s), 0, int(table.size()) - 1));
            p.setPen(colorFromInt(table[idx]));
            if (W > 0)
                p.drawLine(x0, y0 + H - 1 - k, x0 + W - 1, y0 + H - 1 - k);
        }
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The frame is H - 1 high so its lower edge falls on the last ramp row, y0 + H - 1.
    p.drawRect(x0, y0, W, H - 1);
    p.setBrush(Qt::white);
    p.setFont(LabelFont);
    const int steps = Palette.Stepped && Palette.SteppedAllowed ? Palette.Steps : 0;
    // Ticks and labels start at the bar's right edge, x0 + W.
    DrawColorBarTicks(p, steps, ScaleMode, ColorMin * DisplayFactor, ColorMax * DisplayFactor, x0 + W, y0, H,
                      ScaleMode == 2 ? LinLogConstant : 1.0);
    if (ColorBarMarker && !ViewOnly)
        DrawCursorMarker(p, plot, CursorValue);
    p.setFont(TitleFont(LabelFont));
    const int h = TextHeight(p, "123");
    // A title longer than the room right of the plot stands over the plot's corner, whole.
    int left = x0;
    if (!barBounds_.isEmpty()) {
        ChartCanvas canvas(p, barBounds_);
        canvas.font.name = p.font().family();
        canvas.font.size = p.font().pointSize();
        int width = 0;
        try {
            // If measuring throws HtmlTextError, the width stays 0 and the title starts at x0
            // unless that lies past the bounds.
            width = MeasureHtmlText(canvas, QString::fromStdString(ColorBarTitle)).width();
        } catch (const HtmlTextError &) {
        }
        // Example: bounds from 0, 500 wide, x0 450 and a title 120 wide give min(450, 378) = 378,
        // so the title starts at 378.
        left = std::max(barBounds_.left(), std::min(x0, barBounds_.left() + barBounds_.width() - width - 2));
    }
    drawHtmlTitle(p, left, RoundToInt(y0 - h - 3), ColorBarTitle);
}

// Builds tick values in the scale's own coordinate (the value, its log10, or the LinLog transform
// with C), turns them back into values and places them from low at top + L up to high at top.
// Stepped palettes take MakeSpacedValues in modes 0 and 1; mode 2 always uses LinearTicks.
std::vector<ColorBarTick> SectionRenderer::ColorBarTicks(int steps, int scale, double low, double high,
                                                         int top, int L, double C,
                                                         const ColorBarTextHeights &h)
{
    const auto T = [C](double v) { return ValueToLinLog(v, C); };
    arofdoubleM t, e;
    if (scale == 0) {
        t = steps <= 0 ? LinearTicks(L, low, high, h.digits)
                       : MakeSpacedValues(L, steps, h.one, low, high, false);
    } else if (scale == 1) {
        if (steps <= 0) {
            e = LinearTicks(L, std::log10(low), std::log10(high), h.digits);
            for (double x : e)
                t.push_back(std::pow(10.0, x));
        } else {
            t = MakeSpacedValues(L, steps, h.one, low, high, true);
            for (double x : t)
                e.push_back(std::log10(x));
        }
    } else {
        e = LinearTicks(L, T(low), T(high), h.digits);
        for (double x : e)
            t.push_back(LinLogToValue(x, C));
    }
    // In modes 1 and 2 the positions come from e, filled before this rounding, so only the label
    // values are snapped; in mode 0 the rounded value itself is placed.
    RoundTicks(t, scale == 1, scale == 0 ? 0.05 : 0.1);
    // Largest value at the top.
    std::reverse(t.begin(), t.end());
    std::reverse(e.begin(), e.end());
    const int hh = RoundToInt(h.label / 2.0);
    double lastBottom = top;
    std::vector<ColorBarTick> ticks;
    for (std::size_t k = 0; k < t.size(); ++k) {
        ColorBarTick tick;
        tick.value = t[k];
        if (scale == 0)
            tick.pos = InterpolateLinear(t[k], low, high, top + L, top);
        else if (scale == 1)
            tick.pos = InterpolateLinear(e[k], std::log10(low), std::log10(high), top + L, top);
        else
            tick.pos = InterpolateLinear(e[k], T(low), T(high), top + L, top);
        tick.labelTop = RoundToInt(tick.pos - hh);
        // Labels never overlap, except that the first and the last are always written.
        if ((tick.labelTop > lastBottom && tick.pos + hh < top + L) || k == 0 || k + 1 == t.size()) {
            tick.label = FormatAgainstNeighbours(int(k), t, 1.0);
            tick.labelled = true;
            lastBottom = tick.pos + hh;
        }
        ticks.push_back(tick);
    }
    return ticks;
}

void SectionRenderer::DrawColorBarTicks(QPainter &p, int steps, int scale, double low, double high, int xa,
                                        int top, int L, double C)
{
    // A strip as wide as two nine-digit labels plus 6 pixels is whitened first, so labels of an
    // earlier draw vanish.
    p.fillRect(QRect(xa, top, 2 * TextWidth(p, "123456789") + 6, L), Qt::white);
    p.setPen(Qt::black);
    p.drawLine(xa, top, xa, top + L);
    const ColorBarTextHeights h{TextHeight(p, "0123456789"), TextHeight(p, "1"), TextHeight(p, "123456789")};
    const std::vector<ColorBarTick> ticks = ColorBarTicks(steps, scale, low, high, top, L, C, h);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const ColorBarTick &tick = ticks[k];
        if (tick.labelled) {
            const QString label = QString::fromStdString(tick.label);
            p.fillRect(QRect(xa + LabelGap, tick.labelTop, TextWidth(p, label), TextHeight(p, label)),
                       Qt::white);
            TextOut(p, xa + LabelGap, tick.labelTop, label);
        }
        const int row = RoundToInt(tick.pos);
        p.drawLine(xa, row, xa + 4, row);
        if (k > 0) {
            // Between two ticks a shorter 2-pixel mark sits at their midpoint.
            const int m = RoundToInt((tick.pos + ticks[k - 1].pos) / 2);
            p.drawLine(xa, m, xa + 2, m);
        }
    }
}

void SectionRenderer::ClearColorBarArea(QPainter &p, const QRect &plot)
{
    const int R = plot.right(), T = plot.top(), B = plot.bottom();
    // Whitens the gap between the plot and the bar, and a 100 by 100 block at the plot's bottom
    // where the marker's value is written.
    p.fillRect(QRect(R + 1, T, ColorBarGap - 1, std::abs(B - T)), Qt::white);
    p.fillRect(QRect(R + ColorBarGap, B, 100, 100), Qt::white);
}

void SectionRenderer::ColorBarPickValue(QPainter &p, const QRect &plot, int y)
{
    const double T = plot.top(), B = plot.bottom();
    // f runs from 0 at the bottom row to 1 at the top and is interpolated in the scale's
    // coordinate. Example: linear range 0 to 100, top 0, bottom 200, y 50 gives f 0.75 and value
    // 75; the log range 1 to 100 gives 100^0.75, about 31.6.
    const double f = (B - y) / (B - T);
    if (ScaleMode == 1) {
        CursorValue = std::exp(std::log(ColorMin) + std::log(ColorMax / ColorMin) * f);
    } else if (ScaleMode == 2) {
        const double c = LinLogConstant;
        const double t0 = ValueToLinLog(ColorMin, c), t1 = ValueToLinLog(ColorMax, c);
        CursorValue = LinLogToValue(t0 + (t1 - t0) * f, c);
    } else {
        CursorValue = ColorMin + (ColorMax - ColorMin) * f;
    }
    DrawCursorMarker(p, plot, CursorValue);
}

void SectionRenderer::DrawCursorMarker(QPainter &p, const QRect &plot, double v)
{
    if (!ColorBarVisible)
        return;
    const int R = plot.right(), T = plot.top(), B = plot.bottom();
    // On the log scale a value at or below zero has no position, so both the marker and
    // CursorValue fall back to ColorMin.
    if (ScaleMode == 1 && v <= 0) {
        v = ColorMin;
        CursorValue = ColorMin;
    }
    const PainterState keep(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The gap up to the bar's frame, which stays.
    p.fillRect(QRect(R + 1, T, ColorBarGap - 1, B - T), Qt::white);
    const double H = std::abs(B - T);
    double f;
    if (ScaleMode == 1) {
        f = std::log(v / ColorMin) / std::log(ColorMax / ColorMin);
    } else if (ScaleMode == 2) {
        const double c = LinLogConstant;
        f = (ValueToLinLog(v, c) - ValueToLinLog(ColorMin, c)) /
            (ValueToLinLog(ColorMax, c) - ValueToLinLog(ColorMin, c));
    } else {
        f = (v - ColorMin) / (ColorMax - ColorMin);
    }
    // A value far beyond the range still pins the marker to the bar's end.
    const double fy = std::isnan(f) ? 0.0 : std::clamp(H * f, -2.0 * H - 2, 2.0 * H + 2);
    const int y = std::clamp(B - RoundToInt(fy), T, B);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    int t = y - 1;
    // The triangle turns red exactly when the marker sits on the bar's top or bottom row, which
    // includes every value clamped to an end.
    if (t < T) {
        t = T;
        p.setBrush(Qt::red);
    }
    if (y + 1 > B)
        p.setBrush(Qt::red);
    const int tip = R + ColorBarGap - 1;
    // A right-pointing triangle, 5 pixels long and 6 high, with its tip one pixel left of the
    // bar's frame.
    p.drawPolygon(QPolygon({QPoint(tip, t), QPoint(tip - 5, t - 3), QPoint(tip - 5, t + 3)}));
    p.setBrush(Qt::NoBrush);
    p.setFont(LabelFont);
    const QString label = MarkerLabel(CursorValue);
    p.fillRect(QRect(R + ColorBarGap, B + 5, std::max(40, MarkerLabelGap + TextWidth(p, label)), 30),
               Qt::white);
    TextOut(p, R + ColorBarGap + MarkerLabelGap, B + 5, label);
    // The callback runs after every marker draw, including the ones DrawColorBar makes.
    if (OnAfterChangeCB)
        OnAfterChangeCB(*this);
}

} // namespace qelt

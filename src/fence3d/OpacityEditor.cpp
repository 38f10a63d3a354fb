/*
 * Draws and edits an opacity curve whose points pair a parameter value (re) with an opacity
 * percent (im), over a value histogram and the palette's colour band. The four mapping methods
 * convert between curve coordinates and pixels inside PlotRect, and painting and hit-testing both
 * use them, so a point is grabbed exactly where it is drawn. A left press picks the nearest point,
 * moves reshape the curve through SpreadOpacity, and the release clears the drag and calls
 * Changed. The Curve vector is edited in place through its pointer.
 */
#include "fence3d/OpacityEditor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

OpacityChart::OpacityChart(QWidget *parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("Move points to change transparency of parameter"));
    setMinimumSize(300, 200);
}

// Leaves 50 px on each side and 12 above and 48 below for the colour band and value labels;
// neither side drops below 10 px, so the mappings never divide by zero.
QRect OpacityChart::PlotRect() const
{
    return QRect(50, 12, std::max(10, width() - 100), std::max(10, height() - 60));
}

namespace
{
// Non-positive values map to 0, the same place as a value of 1.
double tx(double v, bool logScale)
{
    return logScale ? (v > 0 ? std::log(v) : 0.0) : v;
}
} // namespace

// Interpolates between the curve's first and last values, in log space when LogScale is set: first
// 1, last 100 and value 10 give f = 0.5, the plot's middle. An equal first and last value, or a
// non-finite f, lands on the left edge.
double OpacityChart::ValueToX(double v) const
{
    if (!Curve || Curve->size() < 2)
        return PlotRect().left();
    const double lo = tx(Curve->front().re, LogScale), hi = tx(Curve->back().re, LogScale);
    const QRect r = PlotRect();
    const double f = hi != lo ? (tx(v, LogScale) - lo) / (hi - lo) : 0.0;
    return r.left() + (std::isfinite(f) ? f : 0.0) * r.width();
}

// Inverse of ValueToX; with LogScale the result is the exponential of the interpolated log, so it
// is always positive.
double OpacityChart::XToValue(double px) const
{
    if (!Curve || Curve->size() < 2)
        return 0;
    const double lo = tx(Curve->front().re, LogScale), hi = tx(Curve->back().re, LogScale);
    const QRect r = PlotRect();
    const double t = lo + (px - r.left()) / std::max(1, r.width()) * (hi - lo);
    return LogScale ? std::exp(t) : t;
}

double OpacityChart::OpacityToY(double o) const
{
    const QRect r = PlotRect();
    // The right axis runs from 0 to 100 over 95 % of the plot height.
    return r.bottom() - o / 100.0 * 0.95 * r.height();
}

// Clamped to 0..100, so dragging above the 95 % line or below the plot still yields a valid
// opacity.
double OpacityChart::YToOpacity(double py) const
{
    const QRect r = PlotRect();
    return std::clamp((r.bottom() - py) / (0.95 * r.height()) * 100.0, 0.0, 100.0);
}

void OpacityChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect r = PlotRect();
    if (!Curve || Curve->empty())
        return;
    // Histogram (area) on the left axis.
    int top = 1;
    // top starts at 1 so an empty or all-zero histogram divides by 1; bin i is drawn at curve
    // point i's value, up to the shorter of the two.
    for (std::int32_t c : Histogram)
        top = std::max(top, int(c));
    QPolygonF area;
    area << QPointF(ValueToX(Curve->front().re), r.bottom());
    for (std::size_t i = 0; i < Histogram.size() && i < Curve->size(); ++i)
        area << QPointF(ValueToX((*Curve)[i].re),
                        r.bottom() - double(Histogram[i]) / top * 0.95 * r.height());
    area << QPointF(ValueToX(Curve->back().re), r.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 128, 128, 128));
    p.drawPolygon(area);
    // Colour band of the palette under the plot.
    if (ValueToColor)
        for (int x = r.left(); x <= r.right(); ++x) {
            const std::int32_t c = ValueToColor(XToValue(x));
            // The colour is packed with red in the low byte, then green, then blue.
            p.setPen(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            p.drawLine(x, r.bottom() + 2, x, r.bottom() + 14);
        }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // Axes labels: opacity on the right, values below.
    p.drawText(QRect(r.right() + 4, int(OpacityToY(100)) - 8, 46, 16), Qt::AlignLeft, QStringLiteral("100"));
    p.drawText(QRect(r.right() + 4, int(OpacityToY(0)) - 8, 46, 16), Qt::AlignLeft, QStringLiteral("0"));
    p.drawText(QRect(r.left() - 40, r.bottom() + 16, 80, 16), Qt::AlignCenter,
               QString::number(Curve->front().re, 'g', 4));
    p.drawText(QRect(r.right() - 40, r.bottom() + 16, 80, 16), Qt::AlignCenter,
               QString::number(Curve->back().re, 'g', 4));
    p.drawText(QRect(r.left(), r.bottom() + 16, r.width(), 16), Qt::AlignCenter,
               QStringLiteral("Parameter value"));
    p.save();
    p.translate(width() - 6, r.center().y());
    p.rotate(-90);
    p.drawText(QRect(-60, -12, 120, 14), Qt::AlignCenter, QStringLiteral("Opacity, %"));
    p.restore();
    // The opacity curve.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 2));
    QPolygonF line;
    for (const complex &c : *Curve)
        line << QPointF(ValueToX(c.re), OpacityToY(c.im));
    p.drawPolyline(line);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::red, 1.5));
    for (const QPointF &pt : line)
        p.drawEllipse(pt, 3, 3);
}

void OpacityChart::mousePressEvent(QMouseEvent *e)
{
    if (!Curve || Curve->empty())
        return;
    const QPointF pos = e->position();
    // Ctrl is read once at the press and holds for the whole drag.
    spread_ = e->modifiers() & Qt::ControlModifier;
    // A right click without Shift levels the whole curve and starts no drag; with Shift it falls
    // through to the left-button test and does nothing.
    if (e->button() == Qt::RightButton && !(e->modifiers() & Qt::ShiftModifier)) {
        const double o = YToOpacity(pos.y());
        for (complex &c : *Curve)
            c.im = o;
        update();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    dragged_ = -1;
    // The closest point within 8 px wins, a later point winning a tie; with none that close
    // dragged_ stays -1 and moves are ignored.
    double best = 8.0 * 8.0;
    for (std::size_t i = 0; i < Curve->size(); ++i) {
        const double dx = ValueToX((*Curve)[i].re) - pos.x(), dy = OpacityToY((*Curve)[i].im) - pos.y();
        if (dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            dragged_ = int(i);
        }
    }
}

void OpacityChart::mouseMoveEvent(QMouseEvent *e)
{
    if (dragged_ < 0 || !Curve)
        return;
    // Only opacities change; each point's value stays where it was.
    SpreadOpacity(*Curve, dragged_, YToOpacity(e->position().y()), spread_);
    update();
}

void OpacityChart::mouseReleaseEvent(QMouseEvent *)
{
    // Changed fires on every release, including a levelling right click or a press that grabbed
    // nothing.
    dragged_ = -1;
    if (Changed)
        Changed();
}

OpacityEditor::OpacityEditor(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Opacity vs parameter value"));
    CurveView = new OpacityChart(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CurveView);
    resize(560, 360);
}

} // namespace qelt
